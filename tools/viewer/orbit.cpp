#include "tools/viewer/orbit.h"

#include <algorithm>
#include <cmath>

#include "tools/common/framing.h"

namespace
{

constexpr float kDegreesPerPixel = 0.4f;
constexpr float kMaxPitch = 89.0f;
constexpr float kZoomStep = 0.85f;
constexpr float kMinDistance = 1e-3f;
constexpr float kMaxDistance = 1e7f;
// The narrowest part of the view beside the panel that the model is shown in, as a share of it.
constexpr float kLeastFreePart = 0.25f;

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

void Orbit::Frame(const Vector3& vMin, const Vector3& vMax, float fFovDegrees, float fAspect)
{
    vTarget = (vMin + vMax) * 0.5f;
    const float fRadius = std::max(Length(vMax - vMin) * 0.5f, kMinDistance);
    fDistance = std::clamp(Framing::FitDistance(fRadius, fFovDegrees, fAspect), kMinDistance, kMaxDistance);
}

FreePart FreePartBeside(float fViewWidth, float fPanelLeft, float fPanelRight)
{
    const float fLeft = std::clamp(fPanelLeft, 0.0f, fViewWidth);
    const float fRight = std::clamp(fPanelRight, 0.0f, fViewWidth);
    if (fRight <= fLeft || fViewWidth <= 0.0f)
        return {0.0f, fViewWidth};
    const bool bRight = fViewWidth - fRight >= fLeft;
    const float fStart = bRight ? fRight : 0.0f, fEnd = bRight ? fViewWidth : fLeft;
    // A panel over most of the view leaves too little to look into: the model goes under it.
    if (fEnd - fStart < fViewWidth * kLeastFreePart)
        return {0.0f, fViewWidth};
    return {(fStart + fEnd) / fViewWidth - 1.0f, fEnd - fStart};
}
