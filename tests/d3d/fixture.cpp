/*
 * Implements the D3DTest fixture. SetUp opens an off-screen app and skips the test when it has no
 * device. It then snapshots the live Direct3D objects, creates the render device and makes a
 * temporary folder for the test. The helpers write generated PNGs into that folder, build scenes
 * from materials, meshes and lights, prepare them, and draw one frame that is read back from the
 * back buffer. TearDown deletes the fixture's scenes, destroys the device and expects the
 * live-object count to be back at the snapshot, so scenes must be made through NewScene to be
 * released before that check.
 */
#include "fixture.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "game/motion/core/texture.h"
#include "game/utils/system/mem.h"

int Channel(uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

float Luma(uint32_t pixel)
{
    // The weights sum to 1, so an opaque white pixel gives 255 and black gives 0.
    return 0.299f * Channel(pixel, 16) + 0.587f * Channel(pixel, 8) + 0.114f * Channel(pixel, 0);
}

void D3DTest::SetUp()
{
    MessagesOf([&] { m_pApp = std::make_unique<OffscreenApp>(kWidth, kHeight); }); // drops the greeting line
    if (!m_pApp->HasDevice())
        GTEST_SKIP() << "no display to open OpenGL on";
    // The snapshot is taken before the device exists, so TearDown's comparison covers only objects
    // made from here on.
    D3D9GetLiveObjects(&m_LiveBefore);
    m_pDevice = static_cast<RenderDeviceD3D*>(Motion::CreateRenderDevice(DEVICE_D3D, m_pApp.get()));
    ASSERT_NE(m_pDevice, nullptr);
    ASSERT_TRUE(m_pDevice->IsComplete());
    // The process id and test name keep the folders of parallel runs and of separate tests apart.
    m_Dir = std::filesystem::temp_directory_path() /
            ("d3d_" + std::to_string(getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_Dir);
}

void D3DTest::TearDown()
{
    // Scenes are deleted before the device is destroyed and before the live objects are counted.
    for (SceneD3D* pScene : m_Scenes)
        delete pScene;
    m_Scenes.clear();
    Motion::DestroyRenderDevice(m_pDevice);
    m_pDevice = nullptr;
    // A skipped SetUp took no snapshot and made no device, so the comparison is left out.
    if (m_pApp && m_pApp->HasDevice())
    {
        // Nothing the render device made outlives it.
        D3D9LIVEOBJECTS after;
        D3D9GetLiveObjects(&after);
        EXPECT_EQ(after.Objects, m_LiveBefore.Objects);
    }
    m_pApp.reset();
    if (!m_Dir.empty())
        std::filesystem::remove_all(m_Dir);
}

namespace
{

std::string Write(const std::filesystem::path& path, DWORD size, const std::function<uint32_t(DWORD, DWORD)>& texel)
{
    // The texels are stored row by row: texel(x, y) lands at y * size + x.
    std::vector<uint32_t> pixels(size * size);
    for (DWORD y = 0; y < size; y++)
        for (DWORD x = 0; x < size; x++)
            pixels[y * size + x] = texel(x, y);
    EXPECT_TRUE(Render::WritePng(path.string(), pixels, size, size));
    return path.string();
}

uint32_t Grey(float f)
{
    // The value is clamped to 0..1 and rounded, so 0.5 gives lround(127.5) = 128, which is an
    // opaque 0xFF808080.
    const uint32_t v = static_cast<uint32_t>(std::lround(std::fmin(std::fmax(f, 0.0f), 1.0f) * 255.0f));
    return 0xFF000000u | (v << 16) | (v << 8) | v;
}

} // namespace

std::string D3DTest::BumpPicture(const std::string& name)
{
    // Eight by four rounded bumps that tile: heights repeat across the edges.
    return Write(m_Dir / name, 128, [](DWORD x, DWORD y) {
        const float kPi = 3.14159265f;
        // Sampling at texel centres keeps u and v inside (0, 1). Both sines run whole periods over
        // that span, and the heights stay within 0.5 ± 0.25, so Grey never clamps.
        const float u = (x + 0.5f) / 128.0f, v = (y + 0.5f) / 128.0f;
        return Grey(0.5f + 0.25f * std::sin(u * 16.0f * kPi) * std::sin(v * 8.0f * kPi));
    });
}

std::string D3DTest::FlatPicture(const std::string& name, uint32_t color)
{
    return Write(m_Dir / name, 8, [color](DWORD, DWORD) { return color; });
}

std::string D3DTest::StripePicture(const std::string& name)
{
    // The columns are eight texels wide and alternate: x from 0 to 7 gets 0xFFF0C060, and x from 8
    // to 15 gets 0xFFD04020.
    return Write(m_Dir / name, 64, [](DWORD x, DWORD) { return (x / 8) % 2 ? 0xFFD04020u : 0xFFF0C060u; });
}

SceneD3D* D3DTest::NewScene()
{
    m_Scenes.push_back(TRACKED_NEW SceneD3D(m_pDevice));
    return m_Scenes.back();
}

StandardMaterial* D3DTest::AddMaterial(SceneD3D* pScene, const char* szName, const std::vector<std::string>& textures)
{
    StandardMaterial* pMaterial = TRACKED_NEW StandardMaterial(szName);
    pMaterial->m_vAmbient = Vector3(0.05f);
    pMaterial->m_vDiffuse = Vector3(0.8f);
    pMaterial->m_vSpecular = Vector3(1.0f);
    pMaterial->m_fGlossiness = 0.3f;
    pMaterial->m_fSpecularLevel = 0.1f;
    for (const std::string& path : textures)
    {
        Texture* pTexture = m_pDevice->CreateTexture(path.c_str());
        EXPECT_NE(pTexture, nullptr) << path;
        // A texture that fails to load is reported and skipped, so the material ends up with fewer
        // textures.
        if (pTexture == nullptr)
            continue;
        // The scene registers each path once, while every material that names it still gets the
        // texture.
        if (pScene->FindTexture(path.c_str()) == NULL)
            pScene->AddTexture(pTexture);
        pMaterial->m_Textures.PushBack(pTexture);
    }
    pScene->AddMaterial(pMaterial);
    return pMaterial;
}

namespace
{

void Place(Mesh* pMesh, const char* szMaterial, const Vector3& vPosition)
{
    pMesh->m_MaterialName = szMaterial;
    pMesh->m_iTexChannels = 1;
    // Tangent frames are computed after the Map call has set the texture coordinates they depend
    // on.
    pMesh->ComputeTangentFrames();
    SetTranslation(pMesh->m_LocalMatrix, vPosition);
}

} // namespace

Mesh* D3DTest::AddSphere(SceneD3D* pScene, const char* szName, const char* szMaterial, float fRadius,
                         const Vector3& vPosition)
{
    Mesh* pMesh = TRACKED_NEW Mesh(szName);
    pMesh->CreateSphere(fRadius, 32);
    Render::MapSphere(pMesh);
    Place(pMesh, szMaterial, vPosition);
    pScene->AddMesh(pMesh);
    return pMesh;
}

Mesh* D3DTest::AddBox(SceneD3D* pScene, const char* szName, const char* szMaterial, const Vector3& vSize,
                      const Vector3& vPosition)
{
    Mesh* pMesh = TRACKED_NEW Mesh(szName);
    pMesh->CreateBox(vSize);
    Render::MapBox(pMesh);
    Place(pMesh, szMaterial, vPosition);
    pScene->AddMesh(pMesh);
    return pMesh;
}

Light* D3DTest::AddLight(SceneD3D* pScene, const char* szName, const Vector3& vPosition, const Vector3& vColor)
{
    Light* pLight = TRACKED_NEW Light(szName);
    pLight->m_vColor = vColor;
    pLight->m_fIntensity = 1.0f;
    SetTranslation(pLight->m_LocalMatrix, vPosition);
    pScene->AddLight(pLight);
    return pLight;
}

void D3DTest::Prepare(SceneD3D* pScene)
{
    pScene->Resolve();
    pScene->Animate(0.0f);
    // PreProcess runs after resolving and animating to time 0; if it fails, the test stops.
    ASSERT_TRUE(pScene->PreProcess());
}

RenderOptions D3DTest::Options() const
{
    RenderOptions options;
    options.dwWidth = kWidth;
    options.dwHeight = kHeight;
    options.fFov = 40.0f;
    return options;
}

std::vector<uint32_t> D3DTest::Draw(SceneD3D* pScene, const RenderOptions& options, const Vector3& vEye)
{
    EXPECT_TRUE(Render::DrawFrame(m_pDevice, pScene, CameraView{vEye, Vector3(0.0f)}, options));
    // The pixels are read back even when DrawFrame fails, after that failure has been reported.
    return m_pApp->ReadBackBuffer();
}
