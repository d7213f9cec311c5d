#include "tools/motionconv/import/camera.h"

#include <assimp/scene.h>

#include "tools/motionconv/import/assimpmath.h"

namespace Conv
{
namespace
{

// The eye helper below the camera's node, unless that node is the eye itself; its name, or
// empty when the camera is left out.
std::string AddEye(SceneImport& s, const aiCamera& camera, const std::string& node)
{
    // The camera's node may itself be the eye (files written by this converter's export, or
    // 3DS cameras named so); another object of that name leaves the camera out.
    if (node == "Camera01")
        return node;
    if (s.names.Has("Camera01"))
    {
        s.Warn("another object is named \"Camera01\"; the file's camera is left out");
        return "";
    }
    Matrix eye;
    SetTranslation(eye, V3(camera.mPosition));
    const std::string name = s.names.Take("Camera01");
    s.model.helpers.push_back(ObjectHead{name, node, eye});
    return name;
}

// Without a target of its own, the camera looks at a point along its view at the distance of
// the scene's centre.
Matrix TargetAlongView(const SceneImport& s, const aiCamera& camera, const aiNode* pNode)
{
    const aiMatrix4x4& world = s.world.at(pNode);
    const Bounds& b = s.bounds;
    const aiVector3D centre((b.vMin.x + b.vMax.x) * 0.5f, (b.vMin.y + b.vMax.y) * 0.5f, (b.vMin.z + b.vMax.z) * 0.5f);
    const aiVector3D position = world * camera.mPosition;
    float fDistance = (centre - position).Length();
    const float fNodeScale = aiVector3D(world.a1, world.b1, world.c1).Length();
    if (fNodeScale > 0.0f)
        fDistance /= fNodeScale;
    if (!(fDistance > 1e-3f))
        fDistance = 1.0f;
    aiVector3D look = camera.mLookAt;
    look.Normalize();
    Matrix target;
    SetTranslation(target, V3(camera.mPosition + look * fDistance));
    return target;
}

} // namespace

void ConvertCamera(SceneImport& s)
{
    if (s.scene.mNumCameras == 0)
        return;
    if (s.scene.mNumCameras > 1)
        s.Warn(std::to_string(s.scene.mNumCameras) + " cameras in the file; only the first is converted");
    const aiCamera& camera = *s.scene.mCameras[0];
    const aiNode* pNode = s.scene.mRootNode->FindNode(camera.mName);
    if (pNode == NULL)
    {
        s.Warn("camera \"" + std::string(camera.mName.C_Str()) + "\" has no node; left out");
        return;
    }
    const std::string node = s.ObjectName(pNode);
    if (s.names.Has("Camera01") && s.names.Has("Camera01.Target"))
        return; // the file has the engine's camera already (one this converter exported)
    if (AddEye(s, camera, node).empty())
        return;
    if (s.names.Has("Camera01.Target"))
        return;
    // A target node of the file's own (3DS cameras have one) carries the target.
    const aiNode* pTarget = s.scene.mRootNode->FindNode((std::string(camera.mName.C_Str()) + ".Target").c_str());
    if (pTarget != NULL)
    {
        s.model.helpers.push_back(ObjectHead{s.names.Take("Camera01.Target"), s.nodeNames.at(pTarget), Matrix()});
        return;
    }
    s.model.helpers.push_back(ObjectHead{s.names.Take("Camera01.Target"), node, TargetAlongView(s, camera, pNode)});
}

} // namespace Conv
