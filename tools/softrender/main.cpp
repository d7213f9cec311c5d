// softrender: draws a .mm model (optionally animated by a .ma file at a given time) with the
// software render device and writes the frame as a PNG picture.
//
// The camera sits at the objects "Camera01" and "Camera01.Target" when the model has them,
// otherwise on an orbit around the model's bounds (yaw and pitch in degrees, default 35 and 25).
// The software device reads only 8-bit colour-mapped TGA textures: the model is drawn from a
// copy whose textures are TGA files (see softcopy.h). Morph shapes other than the base are not
// drawn, as in the show.
// With --repeat the frame is drawn N times and the mean frame time is printed (one core).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/motion/soft/renderdevicesoft.h"
#include "game/utils/system/message.h"
#include "platform/processsetup.h"
#include "tools/common/commandline.h"
#include "tools/common/foreignmodel.h"
#include "tools/common/framing.h"
#include "tools/common/leakreport.h"
#include "tools/common/memoryapp.h"
#include "tools/common/morphs.h"
#include "tools/common/outputpath.h"
#include "tools/common/scratchfolder.h"
#include "tools/common/softcopy.h"
#include "tools/render/renderer.h"

namespace
{

// softrender's settings, with defaults used when an option is not given; w and h are the picture
// size in pixels.
struct Options
{
    std::string model;
    std::string output;
    std::string animation;
    float fTime = 0.0f;
    DWORD w = 640, h = 480;
    // Orbit angles in degrees, passed to Framing::SetSoftwareView together with bOrbit.
    float fYaw = 35.0f, fPitch = 25.0f;
    bool bOrbit = false;
    // Render-state values of 0 or 1 set on the device before drawing; dwFogColor is also the
    // colour every frame is cleared to, so it sets the background even when dwFog stays 0.
    DWORD dwFilter = 1, dwPerspective = 1, dwMipmap = 1, dwFog = 0, dwFogColor = 0x00202030;
    int iRepeat = 1;
};

// A colour as C writes numbers: "0x202030", "2105392".
void SetFogColor(Options& o, const std::string& text)
{
    // Base 0 takes "0x" as hexadecimal, a leading 0 as octal and anything else as decimal:
    // "0x202030" and "2105392" give the same colour.
    char* end = nullptr;
    const unsigned long ulColor = std::strtoul(text.c_str(), &end, 0);
    // Rejects empty text, anything after the number, a leading minus (strtoul would wrap it to a
    // huge value) and values above 24 bits; " -1" passes the minus test but wraps past 0xFFFFFF
    // and is rejected too.
    if (text.empty() || *end != '\0' || text[0] == '-' || ulColor > 0xFFFFFF)
        throw CLI::ValidationError("--fog", "wants a colour 0xRRGGBB, not \"" + text + "\"");
    // Any accepted colour turns fog on, 0 (black) included.
    o.dwFog = 1;
    o.dwFogColor = static_cast<DWORD>(ulColor);
}

// 0 or more to exit with that status, -1 to go on.
int ParseOptions(int argc, char** argv, Options& o)
{
    CLI::App app("Draws a model with the fixed-point software renderer and writes a PNG. Textures that are not "
                 "8-bit colour-mapped TGA files are converted for it.",
                 "softrender");
    // Filled by the positional form; -o is not marked required because either form may give the
    // output.
    std::string bareOutput;
    app.add_option("model", o.model, "the model (.mm, or any file motionconv reads: glTF, OBJ, FBX, ...)")
        ->required()
        ->type_name("MODEL");
    app.add_option("out", bareOutput, "the PNG to write, the older way of giving -o")->type_name("OUT.png");
    app.add_option("-o,--output", o.output, "the PNG to write")->type_name("FILE.png");
    app.add_option("--anim", o.animation, "animation (.ma) to play on the model")->type_name("FILE.ma");
    app.add_option("--time", o.fTime, "animation time in ms (default 0)")->type_name("MS");
    CommandLine::AddSize(app, o.w, o.h, 1, CommandLine::MAX_PICTURE_SIDE);
    std::vector<float> orbit;
    app.add_option("--orbit", orbit, "orbit view at YAW degrees round Z and PITCH above the horizon (default 35 25)")
        ->expected(2)
        ->type_name("DEG");
    app.add_option("--filter", o.dwFilter, "bilinear filtering (default 1)")
        ->check(CLI::Range(0, 1).description(""))
        ->type_name("0|1");
    app.add_option("--perspective", o.dwPerspective, "perspective-correct texturing (default 1)")
        ->check(CLI::Range(0, 1).description(""))
        ->type_name("0|1");
    app.add_option("--mipmap", o.dwMipmap, "mip-mapping (default 1)")
        ->check(CLI::Range(0, 1).description(""))
        ->type_name("0|1");
    app.add_option_function<std::string>(
           "--fog", [&o](const std::string& text) { SetFogColor(o, text); },
           "fog towards this colour, which is also the background")
        ->type_name("0xRRGGBB");
    app.add_option("--repeat", o.iRepeat, "draw N times and print the mean frame time")
        ->check(CLI::PositiveNumber.description(""))
        ->type_name("N");
    const int status = CommandLine::Parse(app, argc, argv);
    if (status >= 0)
        return status;
    // Giving both is refused rather than choosing one.
    if (!bareOutput.empty() && !o.output.empty())
    {
        std::fprintf(stderr, "softrender: the output is given twice (%s and -o %s)\n", bareOutput.c_str(),
                     o.output.c_str());
        return CommandLine::BAD_COMMAND_LINE;
    }
    if (!bareOutput.empty())
    {
        std::fprintf(stderr, "softrender: note: the output as a second bare argument is the older form; use -o %s\n",
                     bareOutput.c_str());
        o.output = bareOutput;
    }
    // Checked here, after parsing, because neither option is required on its own.
    if (o.output.empty())
    {
        std::fprintf(stderr, "softrender: -o FILE.png is required\nRun with --help for the options.\n");
        return CommandLine::BAD_COMMAND_LINE;
    }
    // expected(2) makes orbit either empty or two values, so both indexes are present.
    if (!orbit.empty())
    {
        o.bOrbit = true;
        o.fYaw = orbit[0];
        o.fPitch = orbit[1];
    }
    return -1;
}

// The engine's messages name the file it reads: the scratch copy of the model. The user is told
// of the model they gave instead.
std::string g_ScratchModel;
// Kept global because the message handler receives only the text and cannot carry these names
// itself.
std::string g_UserModel;

void NameUserModel(const char* szText)
{
    std::string text = szText;
    // The next search starts after the inserted user name, so a user name that contains the
    // scratch path is not replaced again; an empty scratch name would match everywhere and is
    // skipped.
    for (size_t at = text.find(g_ScratchModel); !g_ScratchModel.empty() && at != std::string::npos;
         at = text.find(g_ScratchModel, at + g_UserModel.size()))
        text.replace(at, g_ScratchModel.size(), g_UserModel);
    // Prints the text as the engine gave it, adding no newline.
    std::fputs(text.c_str(), stdout);
}

} // namespace

int main(int argc, char** argv)
{
    PlatformSetUpProcess();
    LeakReport::ForTool();
    Options o;
    const int status = ParseOptions(argc, argv, o);
    if (status >= 0)
        return status;
    // The output is checked before any conversion, copy or drawing is done.
    if (!OutputPath::CheckFile(o.output, "softrender"))
        return 1;
    if (!OutputPath::HasExtension(o.output, {".png"}))
    {
        std::fprintf(stderr, "softrender: -o %s: the picture is a PNG; give a name ending in .png\n", o.output.c_str());
        return CommandLine::BAD_COMMAND_LINE;
    }
    // source and o.animation may be replaced by Open with converted files, so the user's animation
    // is saved first; an empty userAnimation beside a non-empty o.animation then means the
    // animation came from the conversion.
    std::string source = o.model;
    const std::string userAnimation = o.animation;
    ForeignModel foreign;
    if (!foreign.Open(source, o.animation, "softrender"))
        return 1;
    std::string error;
    // The scratch folder lives until main returns, so the copied model and textures outlast the
    // drawing.
    const std::unique_ptr<ScratchFolder> scratch = ScratchFolder::Make("softrender", error);
    if (!scratch)
    {
        std::fprintf(stderr, "softrender: no scratch folder for the software renderer's copy of %s (%s)\n",
                     o.model.c_str(), error.c_str());
        return 1;
    }
    // An empty path means the model could not be read.
    const std::string model = SoftCopy::CopyModel(source.c_str(), scratch->Path(), "softrender");
    if (model.empty())
    {
        std::fprintf(stderr, "softrender: cannot read %s\n", o.model.c_str());
        return 1;
    }
    g_ScratchModel = model;
    g_UserModel = o.model;
    // Installed once the scratch name is known, so the engine's messages from loading on name the
    // user's model.
    SetMessageHandler(NameUserModel);
    int iResult = 1;
    MemoryBufferApp app(o.w, o.h);
    RenderDeviceSoft* pDevice = static_cast<RenderDeviceSoft*>(Motion::CreateRenderDevice(DEVICE_SOFTWARE, &app));
    {
        Scene scene(pDevice);
        Animation animation("Animation");
        if (!scene.Load(model.c_str()))
            std::fprintf(stderr, "softrender: cannot load %s\n", o.model.c_str());
        else if (!o.animation.empty() && !animation.Load(o.animation.c_str()))
            std::fprintf(stderr, "softrender: cannot load %s\n",
                         userAnimation.empty() ? ("the animation converted from " + o.model).c_str()
                                               : userAnimation.c_str());
        else
        {
            Morphs::Player morphs(&scene);
            Morphs::DropLaterShapes(&scene);
            // Without an animation the scene is neither animated nor morphed and is drawn as
            // loaded.
            if (!o.animation.empty())
            {
                scene.SetAnimation(&animation);
                scene.Animate(o.fTime);
                morphs.Play(&animation, o.fTime);
            }
            // Texturing is always on; only the settings below come from the command line.
            pDevice->SetRenderState(RS_TEXTURE, 1);
            pDevice->SetRenderState(RS_PERSPECTIVE, o.dwPerspective);
            pDevice->SetRenderState(RS_MIPMAP, o.dwMipmap);
            pDevice->SetRenderState(RS_FILTER, o.dwFilter);
            pDevice->SetRenderState(RS_FOG, o.dwFog);
            pDevice->SetRenderState(RS_FOGCOLOR, o.dwFogColor);
            Framing::SetSoftwareView(pDevice, &scene, o.bOrbit, o.fYaw, o.fPitch, (float)o.w / (float)o.h);
            // The timing covers every repeat, clears included.
            const auto start = std::chrono::steady_clock::now();
            bool bDrawn = true;
            // Stops at the first frame that fails to draw; EndScene still follows each BeginScene
            // attempt.
            for (int i = 0; i < o.iRepeat && bDrawn; i++)
            {
                // Each pass clears to the fog colour, so the background matches the fog.
                app.ClearBuffers(pDevice->GetRenderState(RS_FOGCOLOR));
                bDrawn = pDevice->BeginScene() && pDevice->RenderScene(&scene);
                pDevice->EndScene();
            }
            const double fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Example: 10 repeats in 0.5 s print 50 ms per frame and 20 frames per second.
            if (o.iRepeat > 1)
                std::printf("softrender: %ux%u, %.3f ms per frame, %.1f frames per second\n", o.w, o.h,
                            1000.0 * fSeconds / o.iRepeat, o.iRepeat / fSeconds);
            // The picture is written only when every frame drew; otherwise iResult stays 1 and
            // nothing more is printed here.
            if (bDrawn)
            {
                iResult = app.WritePng(o.output) ? 0 : 1;
                if (iResult != 0)
                    std::fprintf(stderr, "softrender: cannot write %s\n", o.output.c_str());
            }
        }
    }
    Motion::DestroyRenderDevice(pDevice);
    return iResult;
}
