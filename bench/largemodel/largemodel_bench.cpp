// The generated torus knot of about a million triangles (tests/crossrender/torusknot.h: eight
// meshes, 496,584 vertices, so the Direct3D scene takes 32-bit indices): its load time (the model
// file read into a scene, CPU time), the Direct3D renderer's frame at 640 x 480 (llvmpipe here;
// drawn, presented and read back, so the frame is really done), and the software renderer's frame
// at 640 x 480, which runs on the calling thread alone: one core.
// Run from the build tree's root (media/shaders/), with a display (xvfb-run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "game/motion/core/scene.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/motion/soft/renderdevicesoft.h"
#include "game/utils/system/mem.h"
#include "tests/crossrender/torusknot.h"
#include "tools/common/memoryapp.h"
#include "tools/common/offscreenapp.h"
#include "tools/render/renderer.h"

namespace
{

constexpr DWORD kWidth = 640;
constexpr DWORD kHeight = 480;
constexpr float kFov = 45.0f;

const std::string& ModelPath()
{
    static std::string path;
    if (path.empty())
    {
        path = (std::filesystem::temp_directory_path() / "largemodel_bench_torusknot.mm").string();
        if (!TorusKnot::WriteModel(path))
            std::fprintf(stderr, "largemodel_bench: cannot write %s\n", path.c_str());
    }
    return path;
}

CameraView KnotCamera()
{
    const MotionText::Triple eye = TorusKnot::Shape().vEye;
    return CameraView{Vector3(float(eye.x), float(eye.y), float(eye.z)), Vector3(0.0f)};
}

void Counters(benchmark::State& state)
{
    const TorusKnot::Shape shape;
    state.counters["triangles"] = static_cast<double>(TorusKnot::Triangles(shape));
    state.counters["vertices"] = static_cast<double>(TorusKnot::Vertices(shape));
}

// The text read and the meshes prepared (face normals, bounds, tangent frames): what every
// renderer's scene does before its own preparation.
void BM_Load(benchmark::State& state)
{
    const std::string& path = ModelPath();
    MemoryBufferApp app(kWidth, kHeight);
    RenderDeviceSoft device(&app);
    for (auto _ : state)
    {
        Scene scene(&device);
        if (!scene.Load(path.c_str()))
        {
            state.SkipWithError("the model did not load");
            return;
        }
        benchmark::DoNotOptimize(scene.GetMeshes().Count());
    }
    Counters(state);
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FrameDirect3D(benchmark::State& state)
{
    const std::string& path = ModelPath();
    OffscreenApp app(kWidth, kHeight);
    if (!app.HasDevice())
    {
        state.SkipWithError("no display to open OpenGL on");
        return;
    }
    RenderDeviceD3D* pDevice = static_cast<RenderDeviceD3D*>(Motion::CreateRenderDevice(DEVICE_D3D, &app));
    {
        SceneD3D scene(pDevice);
        if (!scene.Load(path.c_str()) || !scene.PreProcess())
        {
            state.SkipWithError("the model did not load");
            return;
        }
        scene.Animate(0.0f);
        RenderOptions options;
        options.dwWidth = kWidth;
        options.dwHeight = kHeight;
        options.fFov = kFov;
        const CameraView view = KnotCamera();
        for (auto _ : state)
        {
            Render::DrawFrame(pDevice, &scene, view, options);
            app.Present();
            benchmark::DoNotOptimize(app.ReadBackBuffer());
        }
    }
    Motion::DestroyRenderDevice(pDevice);
    Counters(state);
}
BENCHMARK(BM_FrameDirect3D)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_FrameSoftware(benchmark::State& state)
{
    const std::string& path = ModelPath();
    MemoryBufferApp app(kWidth, kHeight);
    RenderDeviceSoft device(&app);
    Scene scene(&device);
    if (!scene.Load(path.c_str()))
    {
        state.SkipWithError("the model did not load");
        return;
    }
    scene.Animate(0.0f);
    const CameraView camera = KnotCamera();
    const Matrix view = LookAtRH(camera.vEye, camera.vTarget, Vector3(0.0f, 0.0f, 1.0f));
    const Matrix proj = PerspectiveFovRH(kFov, static_cast<float>(kWidth) / kHeight, 1.0f, 100.0f);
    device.SetView(&view);
    device.SetProj(&proj);
    device.SetCameraPosition(camera.vEye);
    for (auto _ : state)
    {
        app.ClearBuffers(0);
        device.BeginScene();
        device.RenderScene(&scene);
        device.EndScene();
    }
    Counters(state);
}
BENCHMARK(BM_FrameSoftware)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
