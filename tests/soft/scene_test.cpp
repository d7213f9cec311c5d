// A small fixture scene drawn by the software device from its model and animation files: a lit,
// textured, perspective-correct, mip-mapped and filtered cube, compared with a reference picture.
// OSTIN_UPDATE_GOLDEN=1 rewrites data/cube_golden.png from the current render.
#include <cstdlib>

#include "stb_image.h"
#include "stb_image_write.h"

#include "game/motion/core/animation.h"
#include "game/motion/core/scene.h"
#include "tests/soft/softtest.h"

namespace
{

constexpr int W = 160, H = 120;

// Renders cube.mm at 250 ms of cube.ma from Camera01 towards Camera01.Target into app.
void RenderCube(BufferApp& app, DWORD dwFilter)
{
    RenderDeviceSoft device(&app);
    Scene scene(&device);
    Animation animation("Cube");
    ASSERT_TRUE(scene.Load(OSTIN_SOFT_DATA "/cube.mm"));
    ASSERT_TRUE(animation.Load(OSTIN_SOFT_DATA "/cube.ma"));
    scene.SetAnimation(&animation);
    scene.Animate(250.0f);
    const Object* pEye = scene.FindObject("Camera01");
    const Object* pTarget = scene.FindObject("Camera01.Target");
    ASSERT_NE(pEye, nullptr);
    ASSERT_NE(pTarget, nullptr);
    const Vector3 eye = GetTranslation(pEye->m_AnimWorldMatrix);
    const Vector3 at = GetTranslation(pTarget->m_AnimWorldMatrix);
    const Matrix view = LookAtRH(eye, at, Vector3(0, 0, 1));
    const Matrix proj = PerspectiveFovRH(45.0f, (float)W / (float)H, 1.0f, 20.0f);
    device.SetView(&view);
    device.SetProj(&proj);
    device.SetCameraPosition(eye);
    device.SetRenderState(RS_TEXTURE, 1);
    device.SetRenderState(RS_PERSPECTIVE, 1);
    device.SetRenderState(RS_MIPMAP, 1);
    device.SetRenderState(RS_FILTER, dwFilter);
    ASSERT_TRUE(device.BeginScene());
    ASSERT_TRUE(device.RenderScene(&scene));
    device.EndScene();
}

std::vector<BYTE> ToRGB(BufferApp& app)
{
    std::vector<BYTE> rgb(W * H * 3);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
        {
            const DWORD c = app.Color(x, y);
            BYTE* p = &rgb[(y * W + x) * 3];
            p[0] = (BYTE)(c >> 16), p[1] = (BYTE)(c >> 8), p[2] = (BYTE)c;
        }
    return rgb;
}

} // namespace

TEST(SoftSceneTest, CubeMatchesItsReferencePicture)
{
    BufferApp app(W, H);
    RenderCube(app, 1);
    ASSERT_TRUE(app.GuardsIntact());
    const std::vector<BYTE> rgb = ToRGB(app);
    const std::string golden = OSTIN_SOFT_DATA "/cube_golden.png";
    const char* szUpdate = std::getenv("OSTIN_UPDATE_GOLDEN");
    if (szUpdate != NULL && std::string(szUpdate) == "1")
    {
        ASSERT_TRUE(stbi_write_png(golden.c_str(), W, H, 3, rgb.data(), W * 3));
    }
    int w = 0, h = 0, n = 0;
    unsigned char* pGolden = stbi_load(golden.c_str(), &w, &h, &n, 3);
    ASSERT_NE(pGolden, nullptr);
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    // Coverage must agree within 1% and colours within a few steps almost everywhere: the
    // fixed-point paths are exact, the floating-point setup may differ in its last bits between
    // compilers.
    int iCoverage = 0, iGoldenCoverage = 0, iDiffering = 0;
    for (int i = 0; i < W * H; i++)
    {
        const BYTE* a = &rgb[3 * i];
        const BYTE* b = &pGolden[3 * i];
        iCoverage += (a[0] | a[1] | a[2]) != 0;
        iGoldenCoverage += (b[0] | b[1] | b[2]) != 0;
        iDiffering += std::abs(a[0] - b[0]) > 4 || std::abs(a[1] - b[1]) > 4 || std::abs(a[2] - b[2]) > 4;
    }
    stbi_image_free(pGolden);
    EXPECT_GT(iGoldenCoverage, W * H / 6);
    EXPECT_NEAR(iCoverage, iGoldenCoverage, W * H / 100);
    EXPECT_LE(iDiffering, W * H / 200);
    if (iDiffering > W * H / 200)
        stbi_write_png((testing::TempDir() + "cube_actual.png").c_str(), W, H, 3, rgb.data(), W * 3);
}

TEST(SoftSceneTest, PointAndBilinearSamplingCoverTheSamePixels)
{
    BufferApp point(W, H), bilinear(W, H);
    RenderCube(point, 0);
    RenderCube(bilinear, 1);
    EXPECT_EQ(point.CountDrawn(), bilinear.CountDrawn());
}
