#include "tools/viewer/orbit.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kDegreesPerPixel = 0.4f;
constexpr float kMaxPitch = 89.0f;
constexpr float kZoomStep = 0.85f;
constexpr float kMinDistance = 1e-3f;
constexpr float kMaxDistance = 1e7f;

} // namespace

Vector3 Orbit::Eye() const
{
    const float fYawRad = fYaw * kDegToRad, fPitchRad = fPitch * kDegToRad;
    const Vector3 vDir(std::cos(fPitchRad) * std::cos(fYawRad), std::cos(fPitchRad) * std::sin(fYawRad),
                       std::sin(fPitchRad));
    return vTarget + vDir * fDistance;
}

void Orbit::Rotate(float fDxPixels, float fDyPixels)
{
    // Dragging right turns the model right: the eye goes the other way round.
    fYaw = std::fmod(fYaw - fDxPixels * kDegreesPerPixel, 360.0f);
    fPitch = std::clamp(fPitch + fDyPixels * kDegreesPerPixel, -kMaxPitch, kMaxPitch);
}

void Orbit::Pan(float fDxPixels, float fDyPixels, float fFovDegrees, float fViewHeight)
{
    Vector3 vForward = vTarget - Eye();
    Normalize(vForward);
    Vector3 vRight = Cross(vForward, Vector3(0.0f, 0.0f, 1.0f));
    Normalize(vRight);
    const Vector3 vUp = Cross(vRight, vForward);
    // World units per pixel at the target's distance.
    const float fScale = 2.0f * fDistance * std::tan(fFovDegrees * 0.5f * kDegToRad) / std::max(fViewHeight, 1.0f);
    vTarget = vTarget - vRight * (fDxPixels * fScale) + vUp * (fDyPixels * fScale);
}

void Orbit::Zoom(float fSteps)
{
    fDistance = std::clamp(fDistance * std::pow(kZoomStep, fSteps), kMinDistance, kMaxDistance);
}

void Orbit::Frame(const Vector3& vMin, const Vector3& vMax, float fFovDegrees)
{
    vTarget = (vMin + vMax) * 0.5f;
    const float fRadius = std::max(Length(vMax - vMin) * 0.5f, kMinDistance);
    fDistance = std::clamp(fRadius / std::sin(fFovDegrees * 0.5f * kDegToRad), kMinDistance, kMaxDistance);
}
