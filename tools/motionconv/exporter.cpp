/*
 * Checks the output's extension and folder before anything is loaded, then has the engine load the
 * model and animation and, inside the loader's callback, builds the glTF document and writes it.
 * The extension picks binary or text output. Each failure sets a one-line error and returns false.
 */
#include "tools/motionconv/exporter.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "tools/motionconv/export/gltfexport.h"
#include "tools/motionconv/export/gltfwriter.h"
#include "tools/motionconv/output.h"

namespace Conv
{

bool ExportGltf(const std::string& model, const std::string& animation, const std::string& output,
                std::vector<std::string>& warnings, std::string& error)
{
    namespace fs = std::filesystem;
    const fs::path out(output);
    std::string ext = out.extension().string();
    // Lower-cased, so "scene.GLB" is accepted as binary.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != ".glb" && ext != ".gltf")
    {
        error = "the output must end in .glb or .gltf";
        return false;
    }
    std::error_code ec;
    // A bare file name is written to the current folder.
    const fs::path folder = out.has_parent_path() ? out.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec))
    {
        error = "folder " + folder.string() + " does not exist";
        return false;
    }
    bool bWritten = false;
    // The scene exists only inside the callback, so the write's result leaves through bWritten.
    const bool bLoaded = LoadWithEngine(model, animation, [&](Scene& scene, Animation* pAnim) {
        GltfExport e(scene, pAnim, ext == ".glb", out, warnings);
        BuildGltf(e);
        bWritten = WriteGltf(e, error);
    });
    if (!bLoaded)
    {
        error = "the engine cannot load it (see the message above)";
        return false;
    }
    return bWritten;
}

} // namespace Conv
