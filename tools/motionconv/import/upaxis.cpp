#include "tools/motionconv/import/upaxis.h"

#include <algorithm>
#include <string>

#include <assimp/scene.h>

#include "tools/motionconv/import/assimpmath.h"
#include "tools/motionconv/importer.h"

namespace Conv
{

namespace
{

// Formats whose files are Z-up by convention while Assimp reads them as they are. (3DS and
// Collada files are Z-up too, but Assimp turns those Y-up itself; FBX says its axis in its
// metadata; DirectX files are Y-up, though a file whose frames turn a Y-up model upright in a
// Z-up world, as exporters from Z-up modellers write them, then needs --up z.)
bool ZUpByConvention(const aiScene& scene)
{
    aiString format;
    if (scene.mMetaData == NULL || !scene.mMetaData->Get("SourceAsset_Format", format))
        return false;
    return std::string(format.C_Str()).find("(STL)") != std::string::npos;
}

} // namespace

void UpAxisConversion(const aiScene& scene, float fScale, float out[16], char cUp)
{
    int32_t iUp = 1, iSign = 1;
    if (cUp == 'y' || cUp == 'z')
        iUp = cUp == 'z' ? 2 : 1;
    else if (ZUpByConvention(scene))
        iUp = 2;
    else if (scene.mMetaData != NULL)
    {
        scene.mMetaData->Get("UpAxis", iUp);
        scene.mMetaData->Get("UpAxisSign", iSign);
    }
    aiMatrix4x4 rotation;
    const float fHalfPi = 1.5707963f;
    switch (iUp)
    {
    case 0: // X up: turn +X onto +Z about Y
        aiMatrix4x4::RotationY(iSign < 0 ? fHalfPi : -fHalfPi, rotation);
        break;
    case 2:
        if (iSign < 0)
            aiMatrix4x4::RotationX(2.0f * fHalfPi, rotation);
        break;
    default: // Y up: turn +Y onto +Z about X
        aiMatrix4x4::RotationX(iSign < 0 ? -fHalfPi : fHalfPi, rotation);
        break;
    }
    aiMatrix4x4 scale;
    aiMatrix4x4::Scaling(aiVector3D(fScale), scale);
    const aiMatrix4x4 root = scale * rotation;
    std::copy(&root.a1, &root.a1 + 16, out);
}

Pose ApplyRoot(const aiMatrix4x4& root, const Pose& pose)
{
    aiVector3D s, t;
    aiQuaternion q;
    root.Decompose(s, q, t);
    const aiQuaternion rotation =
        q * aiQuaternion(pose.qRotation.w, pose.qRotation.x, pose.qRotation.y, pose.qRotation.z);
    const aiVector3D position = root * aiVector3D(pose.vPosition.x, pose.vPosition.y, pose.vPosition.z);
    return Pose{V3(position), Quaternion(rotation.x, rotation.y, rotation.z, rotation.w), pose.vScale * s.x};
}

} // namespace Conv
