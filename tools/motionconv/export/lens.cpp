/*
 * Works out the lens's rotation from where the eye and target are in the world at the scene's
 * current time, expressed relative to the eye's own world rotation. AddCameraLens animates the
 * scene to time 0, takes that pose for a new camera node and records its index in lensNode.
 * SampleLens in the animation export calls LensPose again after each Animate.
 */
#include "tools/motionconv/export/lens.h"

#include <cmath>

#include "tools/motionconv/export/enginescene.h"

namespace Conv
{

Pose LensPose(GltfExport& e)
{
    // Both objects are dereferenced unchecked; AddCameraLens returns early unless both exist.
    const Object* pEye = e.scene.FindObject("Camera01");
    const Object* pTarget = e.scene.FindObject("Camera01.Target");
    const Vector3 vEye = GetTranslation(pEye->m_AnimWorldMatrix);
    Vector3 vForward = GetTranslation(pTarget->m_AnimWorldMatrix) - vEye;
    Normalize(vForward);
    // World Z is the up vector unless the view is nearly vertical, where its cross product with
    // forward would be near zero, so Y is used instead.
    const Vector3 vUp = std::fabs(vForward.z) > 0.999f ? Vector3(0.0f, 1.0f, 0.0f) : Vector3(0.0f, 0.0f, 1.0f);
    Vector3 vRight = Cross(vForward, vUp);
    Normalize(vRight);
    const Vector3 vLensUp = Cross(vRight, vForward);
    Matrix look; // rows: the lens's x, y and z axes in the world; it looks down its -z
    const Vector3 rows[3] = {vRight, vLensUp, -vForward};
    for (int r = 0; r < 3; r++)
    {
        look.m[4 * r] = rows[r].x;
        look.m[4 * r + 1] = rows[r].y;
        look.m[4 * r + 2] = rows[r].z;
    }
    // Only the eye's rotation is kept. With row vectors, world = local * parent, so multiplying by
    // its inverse gives the look rotation in the eye's frame.
    Matrix eyeRotation = pEye->m_AnimWorldMatrix;
    SetTranslation(eyeRotation, Vector3(0.0f));
    Matrix inverse;
    Inverse(inverse, eyeRotation);
    Pose pose = DecomposeRow(look * inverse);
    // The lens sits at the eye unscaled; only its rotation is kept.
    pose.vPosition = Vector3(0.0f);
    pose.vScale = Vector3(1.0f);
    return pose;
}

void AddCameraLens(GltfExport& e)
{
    if (e.scene.FindObject("Camera01") == NULL || e.scene.FindObject("Camera01.Target") == NULL)
        return;
    e.scene.Animate(0.0f);
    const Pose pose = LensPose(e);
    tinygltf::Camera camera;
    camera.type = "perspective";
    camera.perspective.yfov = 0.785398163;
    camera.perspective.znear = 1.0;
    camera.perspective.zfar = 10000.0;
    e.doc.model.cameras.push_back(camera);
    tinygltf::Node lens;
    lens.name = "Camera01.Lens";
    lens.camera = static_cast<int>(e.doc.model.cameras.size() - 1);
    lens.rotation = Finite({pose.qRotation.x, pose.qRotation.y, pose.qRotation.z, pose.qRotation.w});
    // Read before push_back, so it is the index the new node gets.
    e.lensNode = static_cast<int>(e.doc.model.nodes.size());
    e.doc.model.nodes.push_back(lens);
}

} // namespace Conv
