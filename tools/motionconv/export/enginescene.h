// What the export reads from a model and animation the engine has loaded: which objects become
// nodes, the morph shapes of a base, the scene's size, and the engine's row-vector matrices as
// glTF's Y-up transforms.
#pragma once

#include <vector>

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "tools/motionconv/tracks.h"

namespace Conv
{

// Z-up to Y-up for row vectors: (x, y, z) becomes (x, z, -y).
Matrix ToYUp();

// Scale, rotation and translation of a row-vector matrix.
Pose DecomposeRow(const Matrix& m);

// Whether the matrix turns the space inside out (the loader reversed its triangles).
bool Mirrors(const Matrix& m);

// The objects written as nodes, in the scene's order: all but the morph shapes of a base, which
// go with their base's mesh.
std::vector<Object*> ExportedObjects(Scene& scene);

// The "_morphNN" shapes of a "_morph01" base, in order, up to the first missing or unlike one.
std::vector<const Mesh*> MorphShapes(Scene& scene, const Mesh& base);

// The size of the meshes' world bounds (at least 1): positions are compared relative to it.
float SceneExtent(Scene& scene);

// The object's node transform for a local matrix of it (its own, or one of its animation): a
// spot light turned so that its node's -Z, along which glTF shines, is its direction, a child
// of a spot turned back by as much, a root turned Y-up.
Matrix ExportedMatrix(const Object& object, const Matrix& local);

// The same for the object's own local matrix.
Matrix ExportedLocal(const Object& object);

// Whether the object moves in the animation (it has a track of more than one key).
bool IsAnimated(const Animation* pAnim, const Object& object);

} // namespace Conv
