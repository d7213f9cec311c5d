// A material's textures as PNG pictures beside the model, named with the role marker the
// engine's materials go by: "_d" colour, "_e" emissive, "_b" height (bump).
#pragma once

#include "tools/motionconv/import/sceneimport.h"

struct aiMaterial;

namespace Conv
{

// Adds the pictures of the material's colour, emissive and bump slots to mat and the model;
// a picture that cannot be read is left out with a warning.
void AddTextures(SceneImport& s, const aiMaterial& source, MaterialData& mat);

} // namespace Conv
