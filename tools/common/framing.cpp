/*
 * Works out where the tools' camera goes: a box around the meshes at their animated world
 * matrices, an eye orbiting its centre, the distance at which the box's sphere fits the lens, or
 * the model's own camera. SetSoftwareView chains these and hands the resulting matrices to the
 * device.
 */
#include "tools/common/framing.h"

#include <algorithm>
#include <cmath>

#include "game/motion/core/mesh.h"
#include "game/motion/core/renderdevice.h"
#include "game/motion/core/scene.h"

namespace Framing
{

bool SceneBounds(Scene* pScene, Meshes which, Bounds& bounds)
{
    bool bAny = false;
    // ±1e30 lets the first corner set both ends. All 8 corners of each mesh's local box are
    // transformed, because after rotation any of them may be the one furthest out.
    bounds.vMin.Set(1e30f);
    bounds.vMax.Set(-1e30f);
    List<Mesh*>& meshes = pScene->GetMeshes();
    for (List<Mesh*>::Iterator it = meshes.Begin(); it != meshes.End(); it++)
    {
        const Mesh* pMesh = *it;
        if (pMesh->m_dwNumVertices == 0 || (which == Meshes::Visible && pMesh->m_iVisible == 0))
            continue;
        for (int c = 0; c < 8; c++)
        {
            // Bit 0 of c picks x, bit 1 y and bit 2 z from the max side: c = 5 is (max.x, min.y,
            // max.z).
            const Vector3 corner(c & 1 ? pMesh->m_vBoundsMax.x : pMesh->m_vBoundsMin.x,
                                 c & 2 ? pMesh->m_vBoundsMax.y : pMesh->m_vBoundsMin.y,
                                 c & 4 ? pMesh->m_vBoundsMax.z : pMesh->m_vBoundsMin.z);
            const Vector3 p = TransformPoint(pMesh->m_AnimWorldMatrix, corner);
            Vector3& lo = bounds.vMin;
            Vector3& hi = bounds.vMax;
            lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            bAny = true;
        }
    }
    if (!bAny)
    {
        // With nothing to bound, the box still gives a usable centre and radius.
        bounds.vMin.Set(-1.0f);
        bounds.vMax.Set(1.0f);
    }
    return bAny;
}

CameraView Orbit(const Bounds& bounds, float fYaw, float fPitch, float fDistance)
{
    const float fYawRad = fYaw * kDegToRad;
    const float fPitchRad = fPitch * kDegToRad;
    // A unit direction with Z up: yaw 0 and pitch 0 give (1, 0, 0), and pitch 90 puts the eye
    // straight above.
    const Vector3 vDirection(std::cos(fPitchRad) * std::cos(fYawRad), std::cos(fPitchRad) * std::sin(fYawRad),
                             std::sin(fPitchRad));
    const Vector3 vCentre = bounds.Centre();
    return CameraView{vCentre + vDirection * fDistance, vCentre};
}

float FitDistance(float fRadius, float fFovDegrees, float fAspect)
{
    const float fHalfTan = std::tan(fFovDegrees * 0.5f * kDegToRad);
    // The tangent of the horizontal half-angle is the vertical one's times the aspect, so only an
    // aspect below 1 narrows it. The distance puts the sphere touching the cone: fov 45 and aspect
    // 1 give a half-angle of 22.5°, sin 0.383, about 2.61 radii.
    const float fHalfAngle = std::atan(fHalfTan * std::min(fAspect, 1.0f));
    return fRadius / std::sin(fHalfAngle);
}

bool ModelCamera(Scene* pScene, CameraView& view)
{
    const Object* pEye = pScene->FindObject("Camera01");
    const Object* pTarget = pScene->FindObject("Camera01.Target");
    if (pEye == nullptr || pTarget == nullptr)
        return false;
    view = CameraView{GetTranslation(pEye->m_AnimWorldMatrix), GetTranslation(pTarget->m_AnimWorldMatrix)};
    return true;
}

void SetSoftwareView(RenderDevice* pDevice, Scene* pScene, bool bOrbit, float fYaw, float fPitch, float fAspect)
{
    Bounds bounds;
    SceneBounds(pScene, Meshes::All, bounds);
    // The floor keeps a flat or single-point scene from a zero distance and a collapsed depth
    // range.
    const float fRadius = std::max(bounds.Radius(), 1e-3f);
    CameraView view;
    if (bOrbit || !ModelCamera(pScene, view))
    {
        // A margin round the sphere, as 2.8 radii leave in a picture at least as wide as high.
        const float fFit = FitDistance(fRadius, 45.0f, fAspect) * 1.07f;
        // At aspect 1 the fit is 2.61 × 1.07, about 2.80 radii, so the fit only wins when the
        // picture is narrower than it is tall.
        view = Orbit(bounds, fYaw, fPitch, std::max(fRadius * 2.8f, fFit));
    }
    const float fDistance = Length(view.vEye - view.vTarget);
    const Matrix viewMatrix = LookAtRH(view.vEye, view.vTarget, Vector3(0, 0, 1));
    const Matrix proj =
        PerspectiveFovRH(45.0f, fAspect, std::max(fDistance * 0.01f, 0.01f), fDistance + fRadius * 4.0f);
    pDevice->SetView(&viewMatrix);
    pDevice->SetProj(&proj);
    pDevice->SetCameraPosition(view.vEye);
}

// Clip x gains fShift times clip w, so that after the division every point lands fShift further
// across: each row's first column (x) takes fShift times its last (w).
Matrix ShiftedProjection(const Matrix& proj, float fShift)
{
    // fShift 0.5 puts the centre three quarters of the way across the picture.
    Matrix shifted = proj;
    for (int row = 0; row < 4; row++)
        shifted.m[row * 4] += fShift * proj.m[row * 4 + 3];
    return shifted;
}

} // namespace Framing
