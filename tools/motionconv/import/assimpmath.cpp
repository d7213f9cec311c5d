/*
 * Converts Assimp transforms into the engine's Pose and Matrix types.
 */
#include "tools/motionconv/import/assimpmath.h"

#include "tools/motionconv/importer.h"

namespace Conv
{

Pose Decompose(const aiMatrix4x4& m)
{
    aiVector3D s, t;
    aiQuaternion q;
    m.Decompose(s, q, t);
    return Pose{V3(t), Quaternion(q.x, q.y, q.z, q.w), V3(s)};
}

Matrix FromAssimp(const float* m)
{
    Matrix out;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            out.m[4 * r + c] = m[4 * c + r];
    return out;
}

} // namespace Conv
