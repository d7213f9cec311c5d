// The file's materials as the engine's Blinn materials: colours, highlights from whichever
// shading model the file uses, and the textures.
#pragma once

#include "tools/motionconv/import/sceneimport.h"

namespace Conv
{

// The index in the model of an Assimp material, converted on first use.
size_t MaterialIndex(SceneImport& s, unsigned iSource);

} // namespace Conv
