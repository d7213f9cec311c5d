// Morph targets as the engine's morph meshes: the base "<name>_morph01" and one mesh
// "<name>_morphNN" for each shape, which the show blends into the base and never draws itself.
#pragma once

#include <vector>

#include "tools/motionconv/import/sceneimport.h"

namespace Conv
{

// Whether every source mesh has shapes.
bool HasShapes(const std::vector<const aiMesh*>& sources);

// Whether the name is a morph base's already ("..._morph01").
bool IsMorphBase(const std::string& name);

// The shapes of the base at iBase in the model's meshes, beside it: same parent, matrix,
// material and triangles, the shape's positions and normals. Every source mesh of the base (one
// per material, materials their sub-materials) holds its part of each shape.
void AddMorphShapes(SceneImport& s, const std::vector<const aiMesh*>& sources, const std::vector<size_t>& materials,
                    size_t iBase);

} // namespace Conv
