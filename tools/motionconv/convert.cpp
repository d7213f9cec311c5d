/*
 * Imports the source, then writes it. A read failure returns Unreadable and a write failure
 * returns Unwritable. The counts and animation flags are filled only after both steps succeed.
 */
#include "tools/motionconv/convert.h"

namespace Conv
{

ConvertStatus ConvertToEngine(const std::string& input, const OutputFiles& files, const ImportOptions& options,
                              Converted& converted, std::string& error)
{
    ImportResult result;
    if (!ImportFile(input, options, result, error))
        return ConvertStatus::Unreadable;
    // Warnings are copied before writing, so an Unwritable result still carries them.
    converted.warnings = result.warnings;
    const bool bWriteAnimation = result.bAnimated && !files.animation.empty();
    // Without animation to write, the animation name is cleared and the pointer is NULL.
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
