// Keyframe tracks: the time wrap, the segment search, extrapolation, the order of scale,
// rotation and translation, and the camera path.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/motion/core/animation.h"

namespace
{

// A track whose keys at the given times sit at x = 10 * index, so the evaluated x tells the
// segment and the fraction: x = 10 * (j + u).
Track* MakeTrack(const char* szName, std::initializer_list<float> times, float fLength)
{
    Track* pTrack = new Track(szName);
    pTrack->m_fLength = fLength;
    pTrack->m_aKeys.Resize(static_cast<DWORD>(times.size()));
    DWORD i = 0;
    for (float fTime : times)
    {
        pTrack->m_aKeys[i].m_fTime = fTime;
        pTrack->m_aKeys[i].m_vPosition.Set(10.0f * static_cast<float>(i), 0.0f, 0.0f);
        i++;
    }
    if (times.size() > 2)
        pTrack->MakePath();
    return pTrack;
}

float EvaluatedX(const Track& track, float fTime)
{
    return GetTranslation(track.Evaluate(fTime)).x;
}

} // namespace

TEST(TrackEvaluate, WrapsSearchesAndExtrapolates)
{
    struct Case
    {
        std::initializer_list<float> times;
        float fLength, fTime, fExpectedX;
    };
    const Case cases[] = {
        {{0, 10}, 10, 12.5f, 2.5f},     // beyond the length: evaluated at 2.5
        {{0, 10}, 10, 10, 10},          // equal to the length: not wrapped, u = 1
        {{0, 1, 2}, 3, 0.5f, 5},        // segment (0, 1), u = 0.5
        {{0, 1, 2}, 3, 1, 10},          // the search stops at the first key not below t: u = 1
        {{1, 2}, 3, 0.5f, -5},          // before the first key: u = -0.5
        {{0, 1, 2}, 3, 2.5f, 25},       // after the last key: segment (1, 2), u = 1.5
        {{0, 1, 2}, 3, -1, -10},        // a negative time is used unchanged
        {{0, 100, 200}, 1000, 2050, 5}, // two lengths and 50 more
        {{0, 10}, -10, 12.5f, 2.5f},    // a negative length wraps like its magnitude (fmod)
        {{0, 10}, -10, -5, -5},         // ... and leaves times down to it unchanged
    };
    for (const Case& c : cases)
    {
        Track* pTrack = MakeTrack("Box01", c.times, c.fLength);
        EXPECT_FLOAT_EQ(EvaluatedX(*pTrack, c.fTime), c.fExpectedX) << "time " << c.fTime;
        delete pTrack;
    }
}

TEST(TrackEvaluate, ScalesThenRotatesThenTranslates)
{
    Track track("Box01");
    track.m_fLength = 10.0f;
    track.m_aKeys.Resize(2);
    const float s = std::sqrt(0.5f);
    for (DWORD i = 0; i < 2; i++)
    {
        Key& key = track.m_aKeys[i];
        key.m_fTime = 10.0f * static_cast<float>(i);
        key.m_vPosition.Set(1, 2, 3);
        key.m_qRotation = Quaternion(0, 0, s, s); // 90 degrees about z
        key.m_vScale.Set(2, 2, 2);
    }
    // (1, 0, 0) scaled to (2, 0, 0), turned to (0, 2, 0), moved to (1, 4, 3).
    const Vector3 v = TransformPoint(track.Evaluate(5.0f), Vector3(1, 0, 0));
    EXPECT_NEAR(v.x, 1.0f, 1e-5f);
    EXPECT_NEAR(v.y, 4.0f, 1e-5f);
    EXPECT_NEAR(v.z, 3.0f, 1e-5f);
}

TEST(TrackEvaluate, RotationTakesTheShortWay)
{
    Track track("Box01");
    track.m_fLength = 10.0f;
    track.m_aKeys.Resize(2);
    track.m_aKeys[1].m_fTime = 10.0f;
    // The second key is a quarter turn about z written with a negative sign: the halfway
    // rotation is an eighth turn the short way, not the long way round.
    const float s = std::sqrt(0.5f);
    track.m_aKeys[1].m_qRotation = Quaternion(0, 0, -s, -s);
    const Vector3 v = TransformNormal(track.Evaluate(5.0f), Vector3(1, 0, 0));
    const float fAngle = std::atan2(v.y, v.x);
    EXPECT_NEAR(fAngle, 3.14159265f / 4.0f, 1e-5f);
}

TEST(TrackEvaluate, CameraFollowsTheCurveExceptOnItsFirstSegment)
{
    Track camera("Camera01");
    camera.m_fLength = 100.0f;
    camera.m_aKeys.Resize(4);
    const Vector3 positions[4] = {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10, 10, 0), Vector3(0, 10, 5)};
    for (DWORD i = 0; i < 4; i++)
    {
        camera.m_aKeys[i].m_fTime = 10.0f * static_cast<float>(i);
        camera.m_aKeys[i].m_vPosition = positions[i];
    }
    camera.MakePath();
    ASSERT_NE(camera.m_pPath, nullptr);

    // First segment: straight.
    const Vector3 vFirst = GetTranslation(camera.Evaluate(5.0f));
    EXPECT_FLOAT_EQ(vFirst.x, 5.0f);
    EXPECT_FLOAT_EQ(vFirst.y, 0.0f);

    // Later segments: on the spline, through the keys at both ends.
    for (DWORD j = 1; j < 3; j++)
    {
        const float fStart = 10.0f * static_cast<float>(j);
        const Vector3 vMid = GetTranslation(camera.Evaluate(fStart + 5.0f));
        const Vector3 vCurve = camera.m_pPath->Evaluate(0.5f, j, j + 1);
        EXPECT_EQ(vMid.x, vCurve.x);
        EXPECT_EQ(vMid.y, vCurve.y);
        EXPECT_EQ(vMid.z, vCurve.z);
        const Vector3 vLinear = Lerp(0.5f, positions[j], positions[j + 1]);
        EXPECT_FALSE(NearlyEqual(vMid, vLinear)) << "segment " << j;
        EXPECT_TRUE(NearlyEqual(GetTranslation(camera.Evaluate(fStart + 10.0f)), positions[j + 1]));
    }

    // The target follows its curve too; any other name, even in another letter case, is linear.
    for (const char* szName : {"Camera01.Target", "camera01", "Camera02"})
    {
        Track other(szName);
        other.m_fLength = camera.m_fLength;
        other.m_aKeys.Copy(camera.m_aKeys);
        other.MakePath();
        const bool bCurve = std::string(szName) == "Camera01.Target";
        EXPECT_EQ(NearlyEqual(GetTranslation(other.Evaluate(15.0f)), Lerp(0.5f, positions[1], positions[2])), !bCurve)
            << szName;
    }
}

TEST(Animation, FindsTheFirstTrackOfAName)
{
    Animation anim("Default");
    Track* pFirst = MakeTrack("Box01", {0, 1}, 1);
    anim.AddTrack(pFirst);
    anim.AddTrack(MakeTrack("Box01", {0, 1}, 1));
    EXPECT_EQ(anim.FindTrack("Box01"), pFirst);
    EXPECT_EQ(anim.FindTrack("box01"), nullptr);
    EXPECT_EQ(anim.GetTracks().Count(), 2u);
}
