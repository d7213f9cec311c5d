// viewer: shows a model with its animation in a window, drawn by the software or the Direct3D
// render device, under an interface for the camera, the clock, the effects, the lights and the
// frame's figures. With --frames N -o FILE.png it draws N frames off screen on a fixed 40 ms
// clock, without the interface, and writes the last presented frame.
//
//   viewer MODEL.mm [--anim FILE.ma] [--soft|--d3d] [--size WxH] [--frames N -o FILE.png]
//
// The Direct3D device runs from a folder holding media/shaders/ (the build tree's root).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/render/renderer.h"
#include "tools/viewer/viewerapp.h"

namespace
{

int Usage()
{
    std::fprintf(stderr, "usage: viewer MODEL.mm [--anim FILE.ma] [--soft|--d3d] [--size WxH] "
                         "[--frames N -o|--out FILE.png]\n"
                         "  drag: orbit, right or middle drag: pan, wheel: zoom, F: frame the model, Space: pause,\n"
                         "  Home/End: first/last moment, D: switch device, F12: screenshot beside the model,\n"
                         "  Escape or Q: close; a file dropped on the window opens (.ma: as the animation)\n");
    return 2;
}

bool ParseArguments(int argc, char** argv, ViewerOptions& options, std::string& output)
{
    for (int i = 1; i < argc; i++)
    {
        const char* arg = argv[i];
        const bool bHasValue = i + 1 < argc;
        unsigned width = 0, height = 0;
        if (std::strcmp(arg, "--anim") == 0 && bHasValue)
            options.animation = argv[++i];
        else if (std::strcmp(arg, "--soft") == 0)
            options.bSoft = true;
        else if (std::strcmp(arg, "--d3d") == 0)
            options.bSoft = false;
        else if (std::strcmp(arg, "--size") == 0 && bHasValue &&
                 std::sscanf(argv[++i], "%ux%u", &width, &height) == 2 && width >= 4 && height >= 4 && width <= 4096 &&
                 height <= 4096)
        {
            options.dwWidth = width;
            options.dwHeight = height;
        }
        else if (std::strcmp(arg, "--frames") == 0 && bHasValue)
        {
            const long long llFrames = std::atoll(argv[++i]);
            if (llFrames <= 0 || llFrames > 1000000)
                return false;
            options.dwFrames = static_cast<DWORD>(llFrames);
        }
        else if ((std::strcmp(arg, "--out") == 0 || std::strcmp(arg, "-o") == 0) && bHasValue)
            output = argv[++i];
        else if (arg[0] != '-' && options.model.empty())
            options.model = arg;
        else
            return false;
    }
    // A picture needs a counted run, and a counted run exists to write one.
    return !options.model.empty() && (options.dwFrames > 0) == !output.empty();
}

} // namespace

int main(int argc, char** argv)
{
    ViewerOptions options;
    std::string output;
    if (!ParseArguments(argc, argv, options, output))
        return Usage();
    ViewerApp app(options);
    app.Run();
    if (!app.Succeeded())
        return 1;
    if (output.empty())
        return 0;
    if (app.GetLastFrame().empty())
    {
        std::fprintf(stderr, "viewer: no frame was presented\n");
        return 1;
    }
    if (!Render::WritePng(output, app.GetLastFrame(), options.dwWidth, options.dwHeight))
    {
        std::fprintf(stderr, "viewer: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
