#include "tools/motionconv/convert.h"

namespace Conv
{

ConvertStatus ConvertToEngine(const std::string& input, const OutputFiles& files, const ImportOptions& options,
                              Converted& converted, std::string& error)
{
    ImportResult result;
    if (!ImportFile(input, options, result, error))
        return ConvertStatus::Unreadable;
    converted.warnings = result.warnings;
    const size_t drawn = DrawnVertices(result.model);
    if (drawn > 65536)
        converted.warnings.push_back(std::to_string(drawn) +
                                     " vertices in all; the Direct3D renderer draws at most 65,536 a scene (the "
                                     "software renderer has no such limit)");
    const bool bWriteAnimation = result.bAnimated && !files.animation.empty();
    const OutputFiles written{files.model, bWriteAnimation ? files.animation : ""};
    if (!WriteScene(result.model, bWriteAnimation ? &result.animation : NULL, written, error))
        return ConvertStatus::Unwritable;
    converted.meshes = result.model.meshes.size();
    converted.materials = result.model.materials.size();
    converted.lights = result.model.lights.size();
    converted.textures = result.model.pictures.size();
    converted.bAnimated = result.bAnimated;
    converted.bAnimationWritten = bWriteAnimation;
    return ConvertStatus::Written;
}

} // namespace Conv
