// viewer: shows a model with its animation in a window, drawn by the software or the Direct3D
// render device, under an interface for the camera, the clock, the effects, the lights and the
// frame's figures. With --frames N -o FILE.png it draws N frames off screen on a fixed 40 ms
// clock, without the interface, and writes the last presented frame.
//
// It runs from any folder: the Direct3D device's shaders come from the build's or the install's
// media folder, or the one given with --media.
#include <cstdio>
#include <string>

#include "platform/processsetup.h"
#include "tools/common/commandline.h"
#include "tools/common/datafolder.h"
#include "tools/common/leakreport.h"
#include "tools/common/outputpath.h"
#include "tools/render/renderer.h"
#include "tools/viewer/viewerapp.h"

namespace
{

// 0 or more to exit with that status, -1 to go on.
int ParseArguments(int argc, char** argv, ViewerOptions& options, std::string& output, std::string& media)
{
    CLI::App app("Shows a model with its animation in a window, drawn by the software or the Direct3D render "
                 "device, under an interface. Drag: orbit, right or middle drag: pan, wheel: zoom, F: frame the "
                 "model, Space: pause, Home/End: first/last moment, D: switch device, F12: screenshot beside the "
                 "model, Escape or Q: close; a file dropped on the window opens (.ma: as the animation). With "
                 "--frames N -o FILE.png it draws N frames off screen on a fixed 40 ms clock and writes the last one.",
                 "viewer");
    app.add_option("model", options.model, "the model (.mm, or any file motionconv reads: glTF, OBJ, FBX, ...)")
        ->required()
        ->type_name("MODEL");
    app.add_option("--anim", options.animation, "animation (.ma) to play in a loop")->type_name("FILE.ma");
    bool bSoft = false, bD3D = false;
    CLI::Option* pSoft = app.add_flag("--soft", bSoft, "draw with the software device (the default)");
    app.add_flag("--d3d", bD3D, "draw with the Direct3D device")->excludes(pSoft);
    CommandLine::AddSize(app, options.dwWidth, options.dwHeight, 4, CommandLine::MAX_PICTURE_SIDE);
    CLI::Option* pFrames = app.add_option("--frames", options.dwFrames, "draw N frames off screen, then write -o")
                               ->check(CLI::Range(1, 1000000).description(""))
                               ->type_name("N");
    app.add_option("-o,--output", output, "the PNG the counted run writes")->type_name("FILE.png");
    // The older spelling, kept for the scripts that use it; the other tools say --output.
    app.add_option("--out", output)->group("");
    app.add_option("--media", media, "the media folder with the shaders (default: the build's or the install's)")
        ->type_name("DIR");
    const int status = CommandLine::Parse(app, argc, argv);
    if (status >= 0)
        return status;
    // A picture needs a counted run, and a counted run exists to write one.
    if (pFrames->count() > 0 && output.empty())
    {
        std::fprintf(stderr, "viewer: --frames needs -o FILE.png\nRun with --help for the options.\n");
        return CommandLine::BAD_COMMAND_LINE;
    }
    if (pFrames->count() == 0 && !output.empty())
    {
        std::fprintf(stderr, "viewer: -o needs --frames N\nRun with --help for the options.\n");
        return CommandLine::BAD_COMMAND_LINE;
    }
    options.bSoft = !bD3D;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    PlatformSetUpProcess();
    LeakReport::ForTool();
    ViewerOptions options;
    std::string output;
    std::string media;
    const int status = ParseArguments(argc, argv, options, output, media);
    if (status >= 0)
        return status;
    // The Direct3D device reads its shaders from media/ under the working folder.
    options.model = DataFolder::Absolute(options.model);
    options.animation = DataFolder::Absolute(options.animation);
    const std::string given = output;
    output = DataFolder::Absolute(output);
    // The picture is checked before the window opens and the model loads.
    if (!output.empty() && !OutputPath::CheckFile(output, "viewer"))
        return 1;
    if (!output.empty() && !OutputPath::HasExtension(output, {".png"}))
    {
        std::fprintf(stderr, "viewer: -o %s: the picture is a PNG; give a name ending in .png\n", given.c_str());
        return CommandLine::BAD_COMMAND_LINE;
    }
    // The software device needs no shaders until the view switches to Direct3D.
    if (!DataFolder::UseMedia(media, "viewer") && !options.bSoft)
        return 1;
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
