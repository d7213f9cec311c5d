// The whole import in one call, for motionconv and for the tools that open a model of another
// program directly: read the file, convert it, write the model (and its animation) with the
// textures beside it.
#pragma once

#include <string>
#include <vector>

#include "tools/motionconv/importer.h"
#include "tools/motionconv/output.h"

namespace Conv
{

enum class ConvertStatus
{
    Written,
    Unreadable, // the source could not be read or converted; the reason names no file
    Unwritable  // the conversion could not be written, or the engine refuses it; nothing written
};

struct Converted
{
    size_t meshes = 0;
    size_t materials = 0;
    size_t lights = 0;
    size_t textures = 0;
    bool bAnimated = false;         // the source has node animation
    bool bAnimationWritten = false; // ... and it went to files.animation
    std::vector<std::string> warnings;
};

// Reads input and writes files.model, and files.animation when the source is animated and that
// name is given. Warnings (vertex count, directional lights, skinned meshes, ...) are collected,
// not printed.
ConvertStatus ConvertToEngine(const std::string& input, const OutputFiles& files, const ImportOptions& options,
                              Converted& converted, std::string& error);

} // namespace Conv
