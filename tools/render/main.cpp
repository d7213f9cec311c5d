// render: draws a model file with the Direct3D renderer off screen and writes a PNG.
//
// Runs from any folder: the shaders come from the build's or the install's media folder, or the
// one given with --media. Without "Camera01" and "Camera01.Target" in the model, or with
// --orbit, the camera circles the visible meshes.
#include <cstdio>
#include <string>
#include <vector>

#include "game/motion/core/animation.h"
#include "game/motion/core/renderdevice.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "platform/processsetup.h"
#include "tools/common/commandline.h"
#include "tools/common/datafolder.h"
#include "tools/common/enginemessages.h"
#include "tools/common/foreignmodel.h"
#include "tools/common/leakreport.h"
#include "tools/common/morphs.h"
#include "tools/common/offscreenapp.h"
#include "tools/common/outputpath.h"
#include "tools/render/renderer.h"

namespace
{

// 0 or more to exit with that status, -1 to go on.
int ParseArguments(int argc, char** argv, RenderOptions& options, std::string& output, std::string& media)
{
    CLI::App app("Draws a model with the Direct3D renderer off screen and writes a PNG. Without \"Camera01\" and "
                 "\"Camera01.Target\" in the model, or with --orbit, the camera circles the visible meshes.",
                 "render");
    app.add_option("model", options.model, "the model (.mm, or any file motionconv reads: glTF, OBJ, FBX, ...)")
        ->required()
        ->type_name("MODEL");
    app.add_option("-o,--output", output, "the PNG to write")->required()->type_name("FILE.png");
    app.add_option("--anim", options.animation, "animation (.ma) to play on the model")->type_name("FILE.ma");
    app.add_option("--time", options.fTimeMs, "animation time in ms (default 0)")->type_name("MS");
    CommandLine::AddSize(app, options.dwWidth, options.dwHeight, 4, CommandLine::MAX_PICTURE_SIDE);
    app.add_option("--fov", options.fFov, "vertical field of view in degrees (default 45)")->type_name("DEG");
    std::vector<float> orbit, glow, focus;
    app.add_option("--orbit", orbit, "orbit view at YAW degrees round Z and PITCH above the horizon")
        ->expected(2)
        ->type_name("DEG");
    app.add_option("--glow", glow, "glow with its intensity and pass count")->expected(2)->type_name("VALUE");
    app.add_option("--focus", focus, "focus blur: distance, range, intensity and pass count")
        ->expected(4)
        ->type_name("VALUE");
    app.add_option("--brightness", options.fBrightness, "brightness added to the picture (default 0)")->type_name("B");
    app.add_option("--media", media, "the media folder with the shaders (default: the build's or the install's)")
        ->type_name("DIR");
    const int status = CommandLine::Parse(app, argc, argv);
    if (status >= 0)
        return status;
    if (!orbit.empty())
    {
        options.bOrbit = true;
        options.fOrbitYaw = orbit[0];
        options.fOrbitPitch = orbit[1];
    }
    if (!glow.empty())
    {
        options.bGlow = true;
        options.fGlowIntensity = glow[0];
        options.dwGlowPasses = static_cast<DWORD>(glow[1]);
    }
    if (!focus.empty())
    {
        options.bFocusBlur = true;
        options.fFocusDistance = focus[0];
        options.fFocusRange = focus[1];
        options.fFocusIntensity = focus[2];
        options.dwFocusPasses = static_cast<DWORD>(focus[3]);
    }
    return -1;
}

// The user's files, for messages: the model and animation the tool loads may be the conversion of
// another program's model.
struct UserFiles
{
    std::string model;
    std::string animation; // empty: none given
    std::string output;
};

// Loads, prepares, animates and draws the model, and writes the picture; the objects are gone
// when it returns. A failure is said in one line naming the file at fault, with the first of the
// engine's messages kept so far as the reason; on success they are printed.
bool RenderModel(OffscreenApp& app, const RenderOptions& options, const std::string& output, const UserFiles& user,
                 EngineMessages& messages)
{
    RenderDevice* pDevice = Motion::CreateRenderDevice(DEVICE_D3D, &app);
    if (pDevice == nullptr)
    {
        std::fprintf(stderr, "render: no Direct3D render device\n");
        return false;
    }
    RenderDeviceD3D* pDeviceD3D = static_cast<RenderDeviceD3D*>(pDevice);
    bool bDone = false;
    {
        // The scene's objects point into the animation's tracks: the animation goes last.
        Animation animation("render");
        SceneD3D scene(pDeviceD3D);
        messages.Mark();
        bool bReady = scene.Load(options.model.c_str());
        if (!bReady)
            std::fprintf(stderr, "render: cannot load %s: %s\n", user.model.c_str(),
                         messages.TakeReason(options.model).c_str());
        else
        {
            Morphs::HideLaterShapes(&scene);
            bReady = scene.PreProcess();
            if (!bReady)
                std::fprintf(stderr, "render: cannot prepare %s for drawing: %s\n", user.model.c_str(),
                             messages.TakeReason(options.model).c_str());
        }
        messages.Mark();
        if (bReady && !options.animation.empty() && !animation.Load(options.animation.c_str()))
        {
            bReady = false;
            const std::string name =
                user.animation.empty() ? "the animation converted from " + user.model : user.animation;
            std::fprintf(stderr, "render: cannot load %s: %s\n", name.c_str(),
                         messages.TakeReason(options.animation).c_str());
        }
        if (bReady)
        {
            messages.Release();
            if (!options.animation.empty())
                scene.SetAnimation(&animation);
            scene.Animate(options.fTimeMs);
            for (const Mesh* pMesh : Morphs::Player(&scene).Play(&animation, options.fTimeMs))
                Render::UploadMesh(&scene, pMesh);
            if (!options.bOrbit &&
                (scene.FindObject("Camera01") == nullptr || scene.FindObject("Camera01.Target") == nullptr))
                std::fprintf(stderr, "render: the model has no \"Camera01\" and \"Camera01.Target\": orbit view\n");
            if (!Render::DrawFrame(pDeviceD3D, &scene, Render::ChooseCamera(&scene, options), options))
                std::fprintf(stderr, "render: cannot draw %s: %s\n", user.model.c_str(),
                             messages.TakeReason(options.model).c_str());
            else if (!Render::WritePng(output, app.ReadBackBuffer(), options.dwWidth, options.dwHeight))
                std::fprintf(stderr, "render: cannot write %s\n", user.output.c_str());
            else
                bDone = true;
        }
    }
    Motion::DestroyRenderDevice(pDevice);
    return bDone;
}

} // namespace

int main(int argc, char** argv)
{
    PlatformSetUpProcess();
    LeakReport::ForTool();
    RenderOptions options;
    std::string output;
    std::string media;
    const int status = ParseArguments(argc, argv, options, output, media);
    if (status >= 0)
        return status;
    // The device reads its shaders from media/ under the working folder: the user's paths are
    // made absolute before it is entered. What is written is checked before anything is
    // converted or drawn.
    options.model = DataFolder::Absolute(options.model);
    options.animation = DataFolder::Absolute(options.animation);
    const std::string given = output;
    output = DataFolder::Absolute(output);
    if (!OutputPath::CheckFile(output, "render"))
        return 1;
    if (!OutputPath::HasExtension(output, {".png"}))
    {
        std::fprintf(stderr, "render: -o %s: the picture is a PNG; give a name ending in .png\n", given.c_str());
        return CommandLine::BAD_COMMAND_LINE;
    }
    const UserFiles user = {options.model, options.animation, output};
    ForeignModel foreign;
    if (!foreign.Open(options.model, options.animation, "render"))
        return 1;
    if (!DataFolder::UseMedia(media, "render"))
        return 1;
    // A failure is one line of this tool's: the application's greeting and the engine's lines
    // are printed only once the model is drawn.
    EngineMessages messages;
    OffscreenApp app(options.dwWidth, options.dwHeight);
    if (!app.HasDevice())
    {
        std::fprintf(stderr, "render: no Direct3D device (is a display reachable?)\n");
        messages.Drop();
        return 1;
    }
    return RenderModel(app, options, output, user, messages) ? 0 : 1;
}
