// Where the tools put their camera: at the model's own camera ("Camera01" looking at
// "Camera01.Target") when it has one, otherwise on an orbit around the bounds of what is drawn.
#pragma once

#include "game/utils/math/mathdefs.h"

class Scene;

// The camera of a view: eye and target in world space.
struct CameraView
{
    Vector3 vEye;
    Vector3 vTarget;
};

// An axis-aligned box in world space.
struct Bounds
{
    Vector3 vMin;
    Vector3 vMax;

    Vector3 Centre() const { return (vMin + vMax) * 0.5f; }
    float Radius() const { return Length(vMax - vMin) * 0.5f; }
};

namespace Framing
{

// Which meshes count: the Direct3D renderer skips hidden ones (m_iVisible 0), the software
// renderer draws every mesh.
enum class Meshes
{
    Visible,
    All
};

// World-space box around the meshes with vertices at their animated places; false (and a box
// from -1 to 1) when there are none.
bool SceneBounds(Scene* pScene, Meshes which, Bounds& bounds);

// An eye on the sphere of fDistance around the centre of the box, fYaw degrees around Z from
// the +X axis and fPitch degrees above the horizon (the show's worlds are Z-up).
CameraView Orbit(const Bounds& bounds, float fYaw, float fPitch, float fDistance);

// The distance from the centre of a sphere of fRadius at which it fits a view of the vertical
// field of view fFovDegrees whose width is fAspect times its height: the narrower way counts,
// so that a tall picture (or a tall model in one) is not cut at its sides.
float FitDistance(float fRadius, float fFovDegrees, float fAspect);

// The model's camera at its animated place; false when it lacks "Camera01" or "Camera01.Target".
bool ModelCamera(Scene* pScene, CameraView& view);

// The projection with its centre fShift across the picture (from -1, the left edge, to 1, the
// right edge) instead of in its middle: the view of a part of a window beside a panel.
Matrix ShiftedProjection(const Matrix& proj, float fShift);

} // namespace Framing

class RenderDevice;

namespace Framing
{

// The view of the software-drawn tools (softrender, the viewer's software mode): the model's
// camera unless bOrbit, otherwise an orbit around every mesh at 2.8 radii, or further when the
// picture is too narrow for the sphere at that distance; a 45-degree lens whose depth range
// follows the distance to the target. Sets view, projection and camera position.
void SetSoftwareView(RenderDevice* pDevice, Scene* pScene, bool bOrbit, float fYaw, float fPitch, float fAspect);

} // namespace Framing
