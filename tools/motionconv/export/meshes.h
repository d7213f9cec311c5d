// The engine's meshes as glTF meshes: positions, normals, texture coordinates and colours, one
// primitive per sub-material, and a morph base's shapes as its morph targets.
#pragma once

#include "tools/motionconv/export/gltfexport.h"

namespace Conv
{

// The mesh's index in the document; -1 for a mesh without triangles.
int AddMesh(GltfExport& e, const Mesh& mesh);

} // namespace Conv
