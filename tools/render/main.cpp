// render: draws a model file with the Direct3D renderer off screen and writes a PNG.
//
//   render MODEL.mm -o OUT.png [--anim FILE.ma] [--time MS] [--size WxH] [--fov DEG]
//          [--orbit YAW PITCH] [--glow INTENSITY PASSES] [--focus DISTANCE RANGE INTENSITY PASSES]
//          [--brightness B]
//
// Runs from a folder holding media/shaders/ (the build tree's root). Without "Camera01" and
// "Camera01.Target" in the model, or with --orbit, the camera circles the visible meshes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/motion/core/animation.h"
#include "game/motion/core/renderdevice.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "tools/render/offscreenapp.h"
#include "tools/render/renderer.h"

namespace
{

int Usage()
{
    std::fprintf(stderr,
                 "usage: render MODEL.mm -o OUT.png [--anim FILE.ma] [--time MS] [--size WxH] [--fov DEG]\n"
                 "              [--orbit YAW PITCH] [--glow INTENSITY PASSES]\n"
                 "              [--focus DISTANCE RANGE INTENSITY PASSES] [--brightness B]\n");
    return 2;
}

// Parses the arguments; false on anything it does not understand.
bool ParseArguments(int argc, char** argv, RenderOptions& options, std::string& output)
{
    auto need = [&](int i, int count) { return i + count < argc; };
    for (int i = 1; i < argc; i++)
    {
        const char* arg = argv[i];
        if (std::strcmp(arg, "-o") == 0 && need(i, 1))
            output = argv[++i];
        else if (std::strcmp(arg, "--anim") == 0 && need(i, 1))
            options.animation = argv[++i];
        else if (std::strcmp(arg, "--time") == 0 && need(i, 1))
            options.fTimeMs = std::strtof(argv[++i], nullptr);
        else if (std::strcmp(arg, "--size") == 0 && need(i, 1))
        {
            unsigned width = 0, height = 0;
            if (std::sscanf(argv[++i], "%ux%u", &width, &height) != 2 || width < 4 || height < 4 || width > 1024 ||
                height > 1024)
                return false;
            options.dwWidth = width;
            options.dwHeight = height;
        }
        else if (std::strcmp(arg, "--fov") == 0 && need(i, 1))
            options.fFov = std::strtof(argv[++i], nullptr);
        else if (std::strcmp(arg, "--orbit") == 0 && need(i, 2))
        {
            options.bOrbit = true;
            options.fOrbitYaw = std::strtof(argv[++i], nullptr);
            options.fOrbitPitch = std::strtof(argv[++i], nullptr);
        }
        else if (std::strcmp(arg, "--glow") == 0 && need(i, 2))
        {
            options.bGlow = true;
            options.fGlowIntensity = std::strtof(argv[++i], nullptr);
            options.dwGlowPasses = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
        }
        else if (std::strcmp(arg, "--focus") == 0 && need(i, 4))
        {
            options.bFocusBlur = true;
            options.fFocusDistance = std::strtof(argv[++i], nullptr);
            options.fFocusRange = std::strtof(argv[++i], nullptr);
            options.fFocusIntensity = std::strtof(argv[++i], nullptr);
            options.dwFocusPasses = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
        }
        else if (std::strcmp(arg, "--brightness") == 0 && need(i, 1))
            options.fBrightness = std::strtof(argv[++i], nullptr);
        else if (arg[0] != '-' && options.model.empty())
            options.model = arg;
        else
            return false;
    }
    return !options.model.empty() && !output.empty();
}

// Loads, prepares, animates and draws the model; the objects are gone when it returns.
bool RenderModel(OffscreenApp& app, const RenderOptions& options, const std::string& output)
{
    RenderDevice* pDevice = Motion::CreateRenderDevice(DEVICE_D3D, &app);
    if (pDevice == nullptr)
        return false;
    RenderDeviceD3D* pDeviceD3D = static_cast<RenderDeviceD3D*>(pDevice);
    bool bDone = false;
    {
        // The scene's objects point into the animation's tracks: the animation goes last.
        Animation animation("render");
        SceneD3D scene(pDeviceD3D);
        const bool bLoaded = scene.Load(options.model.c_str());
        if (bLoaded)
            Render::HideMorphTargets(&scene);
        if (bLoaded && scene.PreProcess() &&
            (options.animation.empty() || animation.Load(options.animation.c_str())))
        {
            if (!options.animation.empty())
                scene.SetAnimation(&animation);
            scene.Animate(options.fTimeMs);
            if (!options.bOrbit && (scene.FindObject("Camera01") == nullptr || scene.FindObject("Camera01.Target") == nullptr))
                std::fprintf(stderr, "render: the model has no \"Camera01\" and \"Camera01.Target\": orbit view\n");
            bDone = Render::DrawFrame(pDeviceD3D, &scene, Render::ChooseCamera(&scene, options), options) &&
                    Render::WritePng(output, app.ReadBackBuffer(), options.dwWidth, options.dwHeight);
        }
    }
    Motion::DestroyRenderDevice(pDevice);
    return bDone;
}

} // namespace

int main(int argc, char** argv)
{
    RenderOptions options;
    std::string output;
    if (!ParseArguments(argc, argv, options, output))
        return Usage();
    OffscreenApp app(options.dwWidth, options.dwHeight);
    if (!app.HasDevice())
    {
        std::fprintf(stderr, "render: no Direct3D device (is a display reachable?)\n");
        return 1;
    }
    if (!RenderModel(app, options, output))
    {
        std::fprintf(stderr, "render: failed to draw \"%s\"\n", options.model.c_str());
        return 1;
    }
    return 0;
}
