// motionconv: brings models made elsewhere into the engine's formats, and the engine's models
// out to glTF 2.0.
//
//   motionconv IN -o OUT.mm [--anim OUT.ma] [--scale S] [--fps F] [--up y|z] [--report FILE]
//   motionconv IN.mm [--anim IN.ma] -o OUT.glb|OUT.gltf
//
// Exit codes: 0 written, 1 nothing written (bad input, or a scene the engine would refuse),
// 2 bad command line, 86 out of memory (process::kOutOfMemoryExit).
//
// --report (not in --help) is for the tools that open a model of another program directly and
// run the converter as a process of their own: it writes what the import came to into FILE,
// for a program to read rather than a person (see WriteReport).
#include <sys/prctl.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process/childprocess.h"
#include "tools/common/commandline.h"
#include "tools/common/leakreport.h"
#include "tools/common/outputpath.h"
#include "tools/motionconv/convert.h"
#include "tools/motionconv/exporter.h"

namespace
{

const char* const kMaterialHelp = R"(
Import (any format Assimp reads) into .mm/.ma:
  The scene is turned Z-up by a rotation, so handedness is kept, from the file's up axis: Z for
  STL, Y for other formats unless the file's metadata says otherwise (Assimp turns 3DS and
  Collada files Y-up itself); --up y|z overrides it. --scale multiplies every length.
  Materials become the engine's Blinn material:
    Diffuse = base colour (or diffuse colour); Opacity = its alpha times the opacity
    metallic-roughness (glTF, FBX PBR): Diffuse = base colour, darkened towards a quarter
      as the surface turns metal (the engine has no surroundings for a metal to reflect);
      Specular = white for a non-metal to the base colour for a metal; Glossiness =
      1 - roughness (the inverse of export, so the engine's own materials read back
      unchanged); SpecularLevel = (0.5 + 0.5 * metallic) * (1 - roughness)^2
    specular-glossiness (before the metallic-roughness defaults Assimp adds beside it):
      Specular = specular colour, Glossiness = glossiness, SpecularLevel = 0.5 * glossiness^2
    Phong: Specular = specular colour, Glossiness = shininess / 150 (at most 1),
      SpecularLevel = shininess strength / 8
    Ambient = the file's ambient colour as seen under a 0.2 grey ambient light (0.05 grey
      when the file has none); Emissive and double-sided as in the file.
    Vertex colours, which neither renderer draws, tint Diffuse (their average where they
      vary, with a warning).
  A file without lights gets a key and a fill light aimed from its camera (or the tools'
  default view), placed from the scene's size.
  Textures are written as PNG beside the model, with an 8-bit colour-mapped TGA copy for the
  software renderer: base colour as *_d.png, emissive as *_e.png, a height map as *_b.png;
  a tangent-space normal map becomes a height map (Frankot-Chellappa integration) whose
  generated normal map reproduces it.
  Lights: point -> omni, spot -> spot, directional -> omni far away (with a warning).
  The first camera becomes the helpers Camera01 and Camera01.Target (a 3DS camera's target
  with the key frames of the file's target node).
  Node animations become one track per object, with extra keys wherever the engine's
  interpolation would stray from the source's; --fps samples at a fixed rate instead.
  Camera paths keep the file's keys (the engine plays them as a spline); no track has keys
  less than a millisecond apart. Skinned meshes are written in their bind pose; morph targets
  as <mesh>_morphNN meshes, and their animated weights as the track <mesh>_morph01.Blend: in
  each key's position the shapes blended from and to (1 is _morph01) and the weight.
  A scene whose size lies outside what the renderers' depth range (1 to 10,000) shows is scaled
  by a power of ten into it, with a warning, unless --scale is given.

Export (.mm, with --anim its .ma) to glTF 2.0 (.glb, or .gltf with .bin and pictures):
  The scene is turned Y-up. Blinn materials become metallic-roughness:
    base colour = Diffuse and Opacity (white when a *_d texture is the base colour texture),
    metallic = 0, roughness = 1 - Glossiness, emissive = Emissive (or the *_e texture);
    a *_b height map becomes the normal texture the renderer would generate from it.
  Lights go out as KHR_lights_punctual point and spot lights; Camera01 gets a child node
  Camera01.Lens holding a perspective camera turned towards Camera01.Target. Animations are
  sampled from the engine's own playback (camera paths as they play), with keys wherever
  linear playback of them would stray from it; <name>_morphNN meshes become morph targets of
  <name>_morph01, and its blend track <name>_morph01.Blend a morph-weight animation of its node.
)";

// CLI11's own check names its range, up to the largest double in all its 309 digits.
const CLI::Validator kPositive(
    [](std::string& text) {
        double f = 0.0;
        return CLI::detail::lexical_cast(text, f) && f > 0.0 && std::isfinite(f) ? std::string()
                                                                                 : "must be a positive number";
    },
    "");

bool EndsWith(const std::string& text, const std::string& end)
{
    if (text.size() < end.size())
        return false;
    for (size_t i = 0; i < end.size(); i++)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i])
            return false;
    return true;
}

// Reasons and warnings come from the readers and may hold line breaks; a fact is one line.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// The report of an import: one fact a line, "KIND TEXT": "warning TEXT" for each warning, then
// "written" ("written animated" when the animation file was written too), or "unreadable
// REASON" (the source cannot be read), or "unconvertible REASON" (the engine would refuse the
// result; nothing written). The reasons name no file. Written only once the outcome is known,
// so a converter that crashes or is stopped leaves none, or none with an outcome.
bool WriteReport(const std::string& path, const Conv::Converted& converted, Conv::ConvertStatus status,
                 const std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& warning : converted.warnings)
        out << "warning " << OneLine(warning) << '\n';
    if (status == Conv::ConvertStatus::Unreadable)
        out << "unreadable " << OneLine(error) << '\n';
    else if (status == Conv::ConvertStatus::Unwritable)
        out << "unconvertible " << OneLine(error) << '\n';
    else
        out << (converted.bAnimationWritten ? "written animated\n" : "written\n");
    out.close();
    return static_cast<bool>(out);
}

// Whether every file to write can be written, else the first that cannot and why. Checked
// before the conversion, which would otherwise be done for nothing.
bool Writable(const std::vector<std::string>& paths, std::string& path, std::string& problem)
{
    for (const std::string& wanted : paths)
    {
        problem = wanted.empty() ? "" : OutputPath::FileProblem(wanted);
        if (!problem.empty())
        {
            path = wanted;
            return false;
        }
    }
    return true;
}

int Import(const std::string& input, const std::string& output, const std::string& animation,
           const Conv::ImportOptions& options, const std::string& report)
{
    if (!EndsWith(output, ".mm"))
    {
        std::fprintf(stderr,
                     "motionconv: %s: the model file must end in .mm (an export, from a .mm, writes .glb or "
                     ".gltf)\n",
                     output.c_str());
        return CommandLine::BAD_COMMAND_LINE;
    }
    if (!animation.empty() && !EndsWith(animation, ".ma"))
    {
        std::fprintf(stderr, "motionconv: %s: the animation file must end in .ma\n", animation.c_str());
        return CommandLine::BAD_COMMAND_LINE;
    }
    std::string unwritable, problem;
    if (!Writable({output, animation}, unwritable, problem))
    {
        if (!report.empty())
            WriteReport(report, Conv::Converted(), Conv::ConvertStatus::Unwritable, problem);
        std::fprintf(stderr, "motionconv: cannot write %s: %s\n", unwritable.c_str(), problem.c_str());
        return 1;
    }
    Conv::Converted converted;
    std::string error;
    const Conv::ConvertStatus status = Conv::ConvertToEngine(input, {output, animation}, options, converted, error);
    if (!report.empty() && !WriteReport(report, converted, status, error))
    {
        std::fprintf(stderr, "motionconv: %s: the report cannot be written\n", report.c_str());
        return 1;
    }
    if (status == Conv::ConvertStatus::Unreadable)
    {
        std::fprintf(stderr, "motionconv: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    for (const std::string& warning : converted.warnings)
        std::fprintf(stderr, "motionconv: warning: %s\n", warning.c_str());
    if (converted.bAnimated && animation.empty())
        std::fprintf(stderr, "motionconv: warning: %s is animated; give --anim FILE.ma to keep the animation\n",
                     input.c_str());
    if (!converted.bAnimated && !animation.empty())
        std::fprintf(stderr, "motionconv: warning: %s has no animation; %s is not written\n", input.c_str(),
                     animation.c_str());
    if (status == Conv::ConvertStatus::Unwritable)
    {
        std::fprintf(stderr, "motionconv: %s: %s; nothing written\n", output.c_str(), error.c_str());
        return 1;
    }
    std::printf("motionconv: %s: %zu meshes, %zu materials, %zu lights, %zu textures%s\n", output.c_str(),
                converted.meshes, converted.materials, converted.lights, converted.textures,
                converted.bAnimationWritten ? ", animated" : "");
    return 0;
}

int Export(const std::string& input, const std::string& animation, const std::string& output)
{
    if (!EndsWith(output, ".glb") && !EndsWith(output, ".gltf"))
    {
        std::fprintf(stderr, "motionconv: %s: an export writes .glb or .gltf\n", output.c_str());
        return CommandLine::BAD_COMMAND_LINE;
    }
    std::string unwritable, problem;
    if (!Writable({output}, unwritable, problem))
    {
        std::fprintf(stderr, "motionconv: cannot write %s: %s\n", unwritable.c_str(), problem.c_str());
        return 1;
    }
    std::vector<std::string> warnings;
    std::string error;
    const bool bDone = Conv::ExportGltf(input, animation, output, warnings, error);
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "motionconv: warning: %s\n", warning.c_str());
    if (!bDone)
    {
        std::fprintf(stderr, "motionconv: %s: %s; nothing written\n", input.c_str(), error.c_str());
        return 1;
    }
    std::printf("motionconv: %s written\n", output.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Assimp's readers take a damaged count at its word; under a tool's memory limit the
    // allocation fails, and the tool is to hear that it was memory, not a crash.
    process::ExitWhenOutOfMemory();
    LeakReport::ForTool();
    CLI::App app{"Converts models to the engine's .mm/.ma formats, and those to glTF 2.0.", "motionconv"};
    app.footer(kMaterialHelp);
    std::string input, output, animation;
    Conv::ImportOptions options;
    app.add_option("input", input, "model file to read")->required()->type_name("IN");
    app.add_option("-o,--output", output, "model file to write (.mm, or .glb/.gltf to export a .mm)")
        ->required()
        ->type_name("OUT");
    app.add_option("--anim", animation, "animation file to write (.ma), or to read when exporting")
        ->type_name("FILE.ma");
    app.add_option("--scale", options.fScale, "uniform scale of the scene")->check(kPositive)->type_name("S");
    app.add_option("--fps", options.fFps, "keys at this fixed rate instead of the source's times")
        ->check(kPositive)
        ->type_name("F");
    std::string up;
    app.add_option("--up", up, "the model's up axis, overriding its file's convention")
        ->check(CLI::IsMember({"y", "z"}))
        ->type_name("y|z");
    std::string report;
    app.add_option("--report", report, "")->group("")->type_name("FILE");
    const int status = CommandLine::Parse(app, argc, argv);
    if (status >= 0)
        return status;
    // A report is for the program that started this one and waits for it: when that program
    // has gone, nobody reads the report, and the conversion stops rather than writing into a
    // scratch folder that its owner has left to be removed.
    if (!report.empty())
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    options.cUp = up.empty() ? 0 : up[0];
    // A .mm is only ever exported: Assimp does not read the engine's format.
    const bool bExport = EndsWith(input, ".mm");
    return bExport ? Export(input, animation, output) : Import(input, output, animation, options, report);
}
