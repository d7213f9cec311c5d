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
    // Targets the box's centre at a distance where its bounding sphere fills a view of the given
    // vertical field of view whose width is fAspect times its height (the narrower way counts).
    void Frame(const Vector3& vMin, const Vector3& vMax, float fFovDegrees, float fAspect = 1.0f);
};

// The part of a view left free beside a panel, where the orbit's target is shown: the wider side
// of the panel. fShift is where its centre lies across the view, from -1 (the left edge) to 1
// (the right edge), fWidth its width in pixels.
struct FreePart
{
    float fShift = 0.0f;
    float fWidth = 0.0f;
};
// A panel covering fPanelLeft to fPanelRight across a view fViewWidth pixels wide; an empty panel
// (right not past left), or one leaving less than a quarter of the view, leaves the whole view.
FreePart FreePartBeside(float fViewWidth, float fPanelLeft, float fPanelRight);
