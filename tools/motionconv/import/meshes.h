// A node's meshes as one engine mesh: several materials make a multi-material, more than
// 65,536 vertices make parts hung below the first, and meshes with shapes make a morph base.
#pragma once

#include <vector>

#include "tools/motionconv/import/sceneimport.h"

namespace Conv
{

// The most vertices one engine mesh holds: its triangles name their vertices in 16 bits (the
// engine's Triangle, which the model loader fills). A scene may hold any number of such meshes;
// the renderers draw past 65,536 vertices in all.
constexpr size_t kMaxMeshVertices = 65536;

// Adds the node's meshes under head (a helper when none has triangles); false with error set
// when a mesh cannot be converted.
bool ConvertMeshes(SceneImport& s, const aiNode* pNode, ObjectHead head, std::string& error);

// Vertices and triangles of one source mesh added to an engine mesh; with pShape, the positions
// and normals of that morph shape instead of the base's.
void AppendGeometry(const aiMesh& source, const aiAnimMesh* pShape, WORD wSub, MeshData& mesh);

// The sub-material of a source mesh within the node's materials (indices in the model).
WORD SubMaterial(const SceneImport& s, const std::vector<size_t>& materials, const aiMesh& mesh);

} // namespace Conv
