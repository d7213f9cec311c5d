// Frame time of the Direct3D renderer at 640 x 480 (llvmpipe here): a scene of eight bump-mapped,
// textured spheres of about 7,700 vertices each (61,600 in all), lit by two lights, with and
// without the post effects. A frame is Clear, ClearZ, BeginScene, RenderScene, EndScene and
// Present, then a read of the back buffer, which waits until the frame is really drawn.
// Run from the build tree's root (media/shaders/), with a display (xvfb-run).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/motion/core/mesh.h"
#include "game/motion/core/texture.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/mem.h"
#include "tools/common/offscreenapp.h"
#include "tools/render/renderer.h"

namespace
{

// Shared by the off-screen app and the render options, so the frame that is drawn and the back
// buffer that is read back have the same size.
constexpr DWORD kWidth = 640;
constexpr DWORD kHeight = 480;
constexpr int kSpheres = 8;
constexpr int kSegments = 44;

// Fills a size-by-size picture row by row (texel x, y goes to index y * size + x), writes it as a
// PNG in the temporary folder and returns that path for CreateTexture.
std::string WritePicture(const std::string& name, DWORD size, uint32_t (*texel)(DWORD, DWORD))
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::vector<uint32_t> pixels(size * size);
    for (DWORD y = 0; y < size; y++)
        for (DWORD x = 0; x < size; x++)
            pixels[y * size + x] = texel(x, y);
    Render::WritePng(path, pixels, size, size);
    return path;
}

// A grey height pattern: v stays within 0.25 to 0.75, so g runs from 63 to 191. The same g goes
// into all three colour bytes, and alpha is opaque.
uint32_t BumpTexel(DWORD x, DWORD y)
{
    const float v = 0.5f + 0.25f * std::sin(x * 0.2f) * std::sin(y * 0.15f);
    const uint32_t g = static_cast<uint32_t>(v * 255.0f);
    return 0xFF000000u | (g << 16) | (g << 8) | g;
}

// A checkerboard of 16-texel squares: (0,0) gives 0 and so the second colour, while (16,0) gives 1
// and so the first.
uint32_t SkinTexel(DWORD x, DWORD y)
{
    return ((x / 16 + y / 16) % 2) ? 0xFFC03020u : 0xFFF0A080u;
}

// Vertical stripes 32 texels wide, with one in four lit: x 0 to 31 is lit, 32 to 127 is black, and
// the pattern repeats every 128.
uint32_t GlowTexel(DWORD x, DWORD)
{
    return (x / 32) % 4 == 0 ? 0xFF402010u : 0xFF000000u;
}

// The device, its scene and the camera, made once for every benchmark.
struct Stage
{
    // As a member, the app is built before the constructor body runs, so HasDevice can be asked at
    // once.
    OffscreenApp app{kWidth, kHeight};
    RenderDeviceD3D* pDevice = nullptr;
    SceneD3D* pScene = nullptr;
    DWORD dwVertices = 0;

    Stage()
    {
        // Without a device every pointer stays null, and BM_Frame skips on a null pDevice.
        if (!app.HasDevice())
            return;
        pDevice = static_cast<RenderDeviceD3D*>(Motion::CreateRenderDevice(DEVICE_D3D, &app));
        pScene = TRACKED_NEW SceneD3D(pDevice);
        StandardMaterial* pMaterial = TRACKED_NEW StandardMaterial("skin");
        pMaterial->m_vAmbient = Vector3(0.05f);
        pMaterial->m_vSpecular = Vector3(1.0f);
        pMaterial->m_fGlossiness = 0.4f;
        pMaterial->m_fSpecularLevel = 0.2f;
        // Each texture is pushed into m_Textures in the order of this list, so the list's order
        // sets the material's texture slots.
        for (const std::string& path :
             {WritePicture("bench_skin_d.png", 256, SkinTexel), WritePicture("bench_skin_b.png", 256, BumpTexel),
              WritePicture("bench_skin_e.png", 256, GlowTexel)})
        {
            Texture* pTexture = pDevice->CreateTexture(path.c_str());
            pScene->AddTexture(pTexture);
            pMaterial->m_Textures.PushBack(pTexture);
        }
        pScene->AddMaterial(pMaterial);
        for (int i = 0; i < kSpheres; i++)
        {
            Mesh* pMesh = TRACKED_NEW Mesh("ball");
            pMesh->CreateSphere(30.0f, kSegments);
            Render::MapSphere(pMesh);
            pMesh->ComputeTangentFrames();
            pMesh->m_MaterialName = "skin";
            // Spheres sit 45 degrees apart on a circle of radius 120 and rise 250 each. For
            // example, sphere 2 is at angle pi/2, that is (0, 500, 120).
            const float fAngle = i * 6.2831853f / kSpheres;
            SetTranslation(pMesh->m_LocalMatrix,
                           Vector3(120.0f * std::cos(fAngle), 250.0f * i, 120.0f * std::sin(fAngle)));
            pScene->AddMesh(pMesh);
            // The sum of the real vertex counts, reported as the "vertices" counter.
            dwVertices += pMesh->m_dwNumVertices;
        }
        const Vector3 avLights[2] = {Vector3(-300.0f, -200.0f, 300.0f), Vector3(300.0f, 800.0f, -100.0f)};
        for (int i = 0; i < 2; i++)
        {
            Light* pLight = TRACKED_NEW Light(i == 0 ? "Omni01" : "Omni02");
            pLight->m_vColor = Vector3(1.0f, 0.9f, 0.8f);
            SetTranslation(pLight->m_LocalMatrix, avLights[i]);
            pScene->AddLight(pLight);
        }
        // Runs only after every texture, material, mesh and light has been added. A failed
        // PreProcess is only printed, and the benchmarks still run.
        pScene->Resolve();
        pScene->Animate(0.0f);
        if (!pScene->PreProcess())
            std::fprintf(stderr, "d3d_bench: scene preparation failed\n");
    }

    ~Stage()
    {
        // The scene is freed before the device it was made from.
        delete pScene;
        Motion::DestroyRenderDevice(pDevice);
    }
};

Stage& TheStage()
{
    // Built on the first BM_Frame call and shared by all four argument pairs, so the scene is
    // prepared once.
    static Stage s_Stage;
    return s_Stage;
}

void BM_Frame(benchmark::State& state)
{
    Stage& stage = TheStage();
    if (stage.pDevice == nullptr)
    {
        state.SkipWithError("no display to open OpenGL on");
        return;
    }
    RenderOptions options;
    options.dwWidth = kWidth;
    options.dwHeight = kHeight;
    options.fFov = 60.0f;
    // range(0) switches glow and range(1) switches focus blur, as named in ArgNames.
    options.bGlow = state.range(0) != 0;
    options.fGlowIntensity = 1.3f;
    options.dwGlowPasses = 2;
    options.bFocusBlur = state.range(1) != 0;
    options.fFocusDistance = 400.0f;
    options.fFocusRange = 300.0f;
    const CameraView view{Vector3(0.0f, -400.0f, 100.0f), Vector3(0.0f, 600.0f, 0.0f)};
    for (auto _ : state)
    {
        Render::DrawFrame(stage.pDevice, stage.pScene, view, options);
        stage.app.Present();
        // The back-buffer read makes each iteration wait until the frame is drawn. DoNotOptimize
        // keeps that read from being dropped.
        benchmark::DoNotOptimize(stage.app.ReadBackBuffer());
    }
    state.counters["vertices"] = stage.dwVertices;
}
// All four on/off pairs of glow and focus. Real time is measured because the drawing work does not
// show up in this thread's CPU time.
BENCHMARK(BM_Frame)
    ->ArgNames({"glow", "focus"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
