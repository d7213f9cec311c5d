// Assimp's vectors, colours and matrices as the engine's types.
#pragma once

#include <assimp/matrix4x4.h>
#include <assimp/types.h>

#include "tools/motionconv/tracks.h"

namespace Conv
{

inline Vector3 V3(const aiVector3D& v)
{
    return Vector3(v.x, v.y, v.z);
}

inline Vector3 V3(const aiColor3D& c)
{
    return Vector3(c.r, c.g, c.b);
}

// Scale, rotation and translation of a node transform (Assimp's column vectors).
Pose Decompose(const aiMatrix4x4& m);

} // namespace Conv
