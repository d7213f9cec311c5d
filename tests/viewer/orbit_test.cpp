// The viewer's orbit camera: what a drag, the wheel and framing do to the view.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/common/framing.h"
#include "tools/viewer/orbit.h"

namespace
{

void ExpectNear(const Vector3& expected, const Vector3& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-3f);
    EXPECT_NEAR(expected.y, actual.y, 1e-3f);
    EXPECT_NEAR(expected.z, actual.z, 1e-3f);
}

// The bounding sphere of the box just fills the vertical field of view.
TEST(Orbit, FrameTargetsTheCentreAndFitsTheBoundingSphere)
{
    Orbit orbit;
    orbit.Frame(Vector3(-1.0f, 2.0f, 0.0f), Vector3(3.0f, 4.0f, 4.0f), 60.0f);
    ExpectNear(Vector3(1.0f, 3.0f, 2.0f), orbit.vTarget);
    const float fRadius = std::sqrt(16.0f + 4.0f + 16.0f) * 0.5f;
    EXPECT_NEAR(fRadius / std::sin(30.0f * kDegToRad), orbit.fDistance, 1e-3f);
    EXPECT_NEAR(orbit.fDistance, Length(orbit.Eye() - orbit.vTarget), 1e-3f);
}

// In a view narrower than it is high the width decides: the sphere fills the narrower way.
TEST(Orbit, FrameFitsTheNarrowerWayOfTheView)
{
    const struct
    {
        float fAspect;
        float fHalfAngleDegrees;
    } cases[] = {
        {2.0f, 30.0f},
        {1.0f, 30.0f},
        {0.5f, std::atan(std::tan(30.0f * kDegToRad) * 0.5f) / kDegToRad},
    };
    for (const auto& c : cases)
    {
        Orbit orbit;
        orbit.Frame(Vector3(-1.0f), Vector3(1.0f), 60.0f, c.fAspect);
        EXPECT_NEAR(std::sqrt(3.0f) / std::sin(c.fHalfAngleDegrees * kDegToRad), orbit.fDistance, 1e-3f) << c.fAspect;
    }
}

// The free part of a 640-pixel view beside the interface panel: the wider side, its centre as a
// shift from the middle in half widths.
TEST(Orbit, FreePartIsTheWiderSideOfThePanel)
{
    const struct
    {
        float fLeft, fRight;
        float fShift, fWidth;
    } cases[] = {
        {8.0f, 328.0f, 328.0f / 640.0f, 312.0f},    // the panel where it opens: the right side
        {400.0f, 630.0f, -240.0f / 640.0f, 400.0f}, // moved right: the left side
        {0.0f, 0.0f, 0.0f, 640.0f},                 // none
        {100.0f, 560.0f, 0.0f, 640.0f},             // over most of it: the whole view after all
        {-50.0f, 900.0f, 0.0f, 640.0f},             // over everything
    };
    for (const auto& c : cases)
    {
        const FreePart part = FreePartBeside(640.0f, c.fLeft, c.fRight);
        EXPECT_NEAR(c.fShift, part.fShift, 1e-5f) << c.fLeft << " " << c.fRight;
        EXPECT_NEAR(c.fWidth, part.fWidth, 1e-3f) << c.fLeft << " " << c.fRight;
    }
}

// A shifted projection moves every point across by the shift, after the division by w, and
// leaves its height and depth.
TEST(Orbit, ShiftedProjectionMovesThePictureAcross)
{
    const Matrix proj = PerspectiveFovRH(45.0f, 4.0f / 3.0f, 1.0f, 100.0f);
    const Matrix shifted = Framing::ShiftedProjection(proj, 0.4f);
    for (const Vector3& point : {Vector3(0.0f, 0.0f, -10.0f), Vector3(3.0f, -2.0f, -7.0f)})
    {
        const Vector4 a = TransformPoint4(proj, point), b = TransformPoint4(shifted, point);
        EXPECT_NEAR(a.x / a.w + 0.4f, b.x / b.w, 1e-5f);
        EXPECT_NEAR(a.y / a.w, b.y / b.w, 1e-5f);
        EXPECT_NEAR(a.z / a.w, b.z / b.w, 1e-5f);
    }
}

// Turning keeps the distance; the pitch stops short of the poles, where the view's up would
// flip; a drag to the right moves the eye the other way round (the model turns right).
TEST(Orbit, RotateKeepsTheDistanceAndStopsShortOfThePoles)
{
    Orbit orbit;
    orbit.fYaw = 0.0f;
    orbit.fPitch = 0.0f;
    orbit.fDistance = 5.0f;
    ExpectNear(Vector3(5.0f, 0.0f, 0.0f), orbit.Eye());
    orbit.Rotate(25.0f, 0.0f);
    EXPECT_NEAR(-10.0f, orbit.fYaw, 1e-4f);
    EXPECT_LT(orbit.Eye().y, 0.0f);
    orbit.Rotate(0.0f, 1000.0f);
    EXPECT_FLOAT_EQ(89.0f, orbit.fPitch);
    orbit.Rotate(0.0f, -5000.0f);
    EXPECT_FLOAT_EQ(-89.0f, orbit.fPitch);
    EXPECT_NEAR(5.0f, Length(orbit.Eye() - orbit.vTarget), 1e-4f);
}

// A drag the height of the view moves the target by the height the view covers at its
// distance, so the point under the cursor follows it; right drags move the target left.
TEST(Orbit, PanMovesTheTargetWithTheCursorInTheViewPlane)
{
    Orbit orbit;
    orbit.fYaw = 0.0f; // the eye on +X looks along -X: its right is +Y
    orbit.fPitch = 0.0f;
    orbit.fDistance = 10.0f;
    const float fHeight = 2.0f * 10.0f * std::tan(45.0f * 0.5f * kDegToRad);
    orbit.Pan(0.0f, 480.0f, 45.0f, 480.0f);
    ExpectNear(Vector3(0.0f, 0.0f, fHeight), orbit.vTarget);
    orbit.Pan(480.0f, -480.0f, 45.0f, 480.0f);
    ExpectNear(Vector3(0.0f, -fHeight, 0.0f), orbit.vTarget);
    EXPECT_FLOAT_EQ(10.0f, orbit.fDistance);
}

TEST(Orbit, ZoomStepsAreReversibleAndBounded)
{
    Orbit orbit;
    orbit.fDistance = 10.0f;
    orbit.Zoom(3.0f);
    EXPECT_NEAR(10.0f * std::pow(0.85f, 3.0f), orbit.fDistance, 1e-4f);
    orbit.Zoom(-3.0f);
    EXPECT_NEAR(10.0f, orbit.fDistance, 1e-4f);
    orbit.Zoom(1e4f);
    EXPECT_GT(orbit.fDistance, 0.0f);
    orbit.Zoom(-1e4f);
    EXPECT_TRUE(std::isfinite(orbit.fDistance));
}

} // namespace
