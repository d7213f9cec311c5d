// The fixture cube (a checker texture, one omni light, seen in perspective from its camera) drawn
// by the software device and by the Direct3D device. The two renderers light and filter
// differently, so the pictures are compared by what they cover: the pixels that differ from the
// background. Both pictures are written into the working folder for a look by eye. The texture's
// file name holds "_d." because the Direct3D renderer takes such a texture as the diffuse map;
// the software device takes the material's first texture, an 8-bit colour-mapped TGA.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "game/motion/core/scene.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/motion/soft/renderdevicesoft.h"
#include "tools/common/memoryapp.h"
#include "tools/common/offscreenapp.h"
#include "tools/render/renderer.h"
#include "torusknot.h"

namespace
{

constexpr DWORD kWidth = 320;
constexpr DWORD kHeight = 240;
constexpr float kFov = 45.0f;
// Magenta appears nowhere in the lit grey checker, so a drawn pixel never matches it.
constexpr uint32_t kBackground = 0x00FF00FF;
const std::string kModel = CROSSRENDER_DATA "/cube.mm";

CameraView FixtureCamera(Scene& scene)
{
    const Object* pEye = scene.FindObject("Camera01");
    const Object* pTarget = scene.FindObject("Camera01.Target");
    EXPECT_NE(pEye, nullptr);
    EXPECT_NE(pTarget, nullptr);
    if (pEye == nullptr || pTarget == nullptr)
        return CameraView{Vector3(5.0f), Vector3(0.0f)};
    return CameraView{GetTranslation(pEye->m_AnimWorldMatrix), GetTranslation(pTarget->m_AnimWorldMatrix)};
}

// The software device with texturing, perspective correction, mip-mapping and bilinear filtering.
std::vector<uint32_t> DrawSoftware(const std::string& model)
{
    MemoryBufferApp app(kWidth, kHeight);
    app.ClearBuffers(kBackground);
    RenderDeviceSoft device(&app);
    Scene scene(&device);
    EXPECT_TRUE(scene.Load(model.c_str()));
    scene.Animate(0.0f);
    const CameraView camera = FixtureCamera(scene);
    const Matrix view = LookAtRH(camera.vEye, camera.vTarget, Vector3(0.0f, 0.0f, 1.0f));
    const Matrix proj = PerspectiveFovRH(kFov, static_cast<float>(kWidth) / kHeight, 1.0f, 20.0f);
    device.SetView(&view);
    device.SetProj(&proj);
    device.SetCameraPosition(camera.vEye);
    device.SetRenderState(RS_TEXTURE, 1);
    device.SetRenderState(RS_PERSPECTIVE, 1);
    device.SetRenderState(RS_MIPMAP, 1);
    device.SetRenderState(RS_FILTER, 1);
    EXPECT_TRUE(device.BeginScene());
    EXPECT_TRUE(device.RenderScene(&scene));
    device.EndScene();
    return app.Pixels();
}

// The Direct3D device's frame of the same model from the same camera; empty when it cannot draw.
std::vector<uint32_t> DrawDirect3D(OffscreenApp& app, const std::string& model)
{
    std::vector<uint32_t> pixels;
    RenderDeviceD3D* pDevice = static_cast<RenderDeviceD3D*>(Motion::CreateRenderDevice(DEVICE_D3D, &app));
    EXPECT_NE(pDevice, nullptr);
    if (pDevice == nullptr)
        return pixels;
    {
        SceneD3D scene(pDevice);
        const bool bLoaded = scene.Load(model.c_str()) && scene.PreProcess();
        EXPECT_TRUE(bLoaded);
        if (bLoaded)
        {
            scene.Animate(0.0f);
            RenderOptions options;
            options.dwWidth = kWidth;
            options.dwHeight = kHeight;
            options.fFov = kFov;
            options.dwBackground = 0xFF000000u | kBackground;
            EXPECT_TRUE(Render::DrawFrame(pDevice, &scene, FixtureCamera(scene), options));
            pixels = app.ReadBackBuffer();
        }
    }
    Motion::DestroyRenderDevice(pDevice);
    return pixels;
}

std::vector<bool> Coverage(const std::vector<uint32_t>& pixels)
{
    std::vector<bool> mask(pixels.size());
    for (size_t i = 0; i < pixels.size(); i++)
        mask[i] = (pixels[i] & 0x00FFFFFFu) != kBackground;
    return mask;
}

double IntersectionOverUnion(const std::vector<bool>& a, const std::vector<bool>& b)
{
    size_t both = 0, either = 0;
    for (size_t i = 0; i < a.size(); i++)
    {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either == 0 ? 0.0 : static_cast<double>(both) / either;
}

// Covered pixels with an uncovered 4-neighbour or on the picture's border.
std::vector<std::pair<int, int>> Outline(const std::vector<bool>& mask)
{
    std::vector<std::pair<int, int>> points;
    const int w = kWidth, h = kHeight;
    auto covered = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && mask[y * w + x]; };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (covered(x, y) && !(covered(x - 1, y) && covered(x + 1, y) && covered(x, y - 1) && covered(x, y + 1)))
                points.emplace_back(x, y);
    return points;
}

// Mean distance, in pixels, from each outline point of a to the nearest outline point of b.
double MeanEdgeOffset(const std::vector<std::pair<int, int>>& a, const std::vector<std::pair<int, int>>& b)
{
    if (a.empty() || b.empty())
        return 1e9;
    double sum = 0.0;
    for (const auto& [ax, ay] : a)
    {
        int best = 1 << 30;
        for (const auto& [bx, by] : b)
            best = std::min(best, (ax - bx) * (ax - bx) + (ay - by) * (ay - by));
        sum += std::sqrt(static_cast<double>(best));
    }
    return sum / static_cast<double>(a.size());
}

double MeanLuma(const std::vector<uint32_t>& pixels, const std::vector<bool>& mask)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = 0; i < pixels.size(); i++)
        if (mask[i])
        {
            const uint32_t p = pixels[i];
            sum += 0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF);
            n++;
        }
    return n == 0 ? 0.0 : sum / static_cast<double>(n);
}

// The two pictures cover the same pixels within the renderers' own edge rules and are about as
// bright; both are written as szName_d3d.png and szName_soft.png for a look by eye.
void ExpectSamePicture(const std::vector<uint32_t>& gpu, const std::vector<uint32_t>& soft, const std::string& name)
{
    Render::WritePng(name + "_d3d.png", gpu, kWidth, kHeight);
    Render::WritePng(name + "_soft.png", soft, kWidth, kHeight);
    const std::vector<bool> gpuMask = Coverage(gpu), softMask = Coverage(soft);
    const double fIoU = IntersectionOverUnion(gpuMask, softMask);
    const auto gpuOutline = Outline(gpuMask), softOutline = Outline(softMask);
    const double fOffset = std::max(MeanEdgeOffset(gpuOutline, softOutline), MeanEdgeOffset(softOutline, gpuOutline));
    const double fGpuLuma = MeanLuma(gpu, gpuMask), fSoftLuma = MeanLuma(soft, softMask);
    testing::Test::RecordProperty("IoU", std::to_string(fIoU));
    std::printf("%s: coverage IoU %.4f, mean edge offset %.3f px, mean luma Direct3D %.1f software %.1f\n",
                name.c_str(), fIoU, fOffset, fGpuLuma, fSoftLuma);
    EXPECT_GE(fIoU, 0.97);
    // Both follow their own pixel-centre rules; outlines may sit a pixel apart along an edge.
    EXPECT_LT(fOffset, 1.0);
    // Lit the same way, the model is about as bright in both: a missing light or texture would
    // halve it or worse.
    EXPECT_GT(fSoftLuma, fGpuLuma * 0.6);
    EXPECT_LT(fSoftLuma, fGpuLuma / 0.6);
}

size_t Covered(const std::vector<uint32_t>& pixels)
{
    const std::vector<bool> mask = Coverage(pixels);
    return static_cast<size_t>(std::count(mask.begin(), mask.end(), true));
}

} // namespace

TEST(CrossRenderTest, SoftwareAndDirect3DCoverTheSamePixels)
{
    testing::internal::CaptureStdout(); // the application's greeting line
    OffscreenApp app(kWidth, kHeight);
    testing::internal::GetCapturedStdout();
    if (!app.HasDevice())
        GTEST_SKIP() << "no display to open a Direct3D device on";

    const std::vector<uint32_t> gpu = DrawDirect3D(app, kModel);
    ASSERT_EQ(gpu.size(), static_cast<size_t>(kWidth * kHeight));
    const std::vector<uint32_t> soft = DrawSoftware(kModel);
    // The cube fills a good part of the frame and is wholly inside it.
    EXPECT_GT(Covered(gpu), kWidth * kHeight / 8);
    EXPECT_LT(Covered(gpu), kWidth * kHeight / 2);
    ExpectSamePicture(gpu, soft, "crossrender");
}

// About a million triangles in eight meshes of some 62,000 vertices each: the Direct3D scene
// takes 32-bit indices for them, the software device draws mesh by mesh. An index that wrapped
// at 65,536 would draw the later pieces with the first one's vertices, and the pictures would
// part.
TEST(CrossRenderTest, AMillionTrianglesDrawTheSameInBothRenderers)
{
    testing::internal::CaptureStdout();
    OffscreenApp app(kWidth, kHeight);
    testing::internal::GetCapturedStdout();
    if (!app.HasDevice())
        GTEST_SKIP() << "no display to open a Direct3D device on";
    const TorusKnot::Shape shape;
    ASSERT_GT(TorusKnot::Triangles(shape), 950000u);
    ASSERT_GT(TorusKnot::Vertices(shape), 65536u * 7);
    const std::string model = "torusknot.mm";
    ASSERT_TRUE(TorusKnot::WriteModel(model, shape));

    const std::vector<uint32_t> gpu = DrawDirect3D(app, model);
    ASSERT_EQ(gpu.size(), static_cast<size_t>(kWidth * kHeight));
    const std::vector<uint32_t> soft = DrawSoftware(model);
    EXPECT_GT(Covered(gpu), kWidth * kHeight / 8);
    ExpectSamePicture(gpu, soft, "torusknot");
    std::remove(model.c_str());
}
