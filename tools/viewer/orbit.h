// The viewer's camera: it circles a target point in the show's Z-up world. Mouse drags turn
// it (orbit) or move the target in the view plane (pan), the wheel changes the distance (zoom),
// and framing fits a bounding box into the view.
#pragma once

#include "game/utils/math/mathdefs.h"

struct Orbit
{
    Vector3 vTarget = Vector3(0.0f);
    float fYaw = 35.0f;   // degrees around Z, 0 looking along -X from +X
    float fPitch = 25.0f; // degrees above the horizon
    float fDistance = 10.0f;

    Vector3 Eye() const;
    // Degrees per pixel of drag; the pitch stops short of the poles.
    void Rotate(float fDxPixels, float fDyPixels);
    // Moves the target so that the point under the cursor follows it, for a view of the given
    // vertical field of view and height in pixels.
    void Pan(float fDxPixels, float fDyPixels, float fFovDegrees, float fViewHeight);
    // Each step forward (positive) brings the eye 15 % closer.
    void Zoom(float fSteps);
    // Targets the box's centre at a distance where its bounding sphere fills the view.
    void Frame(const Vector3& vMin, const Vector3& vMax, float fFovDegrees);
};
