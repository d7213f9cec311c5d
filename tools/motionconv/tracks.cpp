#include "tools/motionconv/tracks.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Conv
{
namespace
{

constexpr int kRefineRounds = 12;
// No key is added less than a millisecond after another: segments shorter than two are not
// split further.
constexpr double kShortestStep = 1.0;
constexpr double kShortestSegment = 2.0 * kShortestStep;

Key MakeKey(float fTime, const Pose& pose)
{
    Key key;
    key.m_fTime = fTime;
    key.m_vPosition = pose.vPosition;
    key.m_qRotation = pose.qRotation;
    key.m_vScale = pose.vScale;
    return key;
}

// An engine track holding the keys, with the camera path the loader would build.
std::unique_ptr<Track> MakeTrack(const std::string& name, float fLength, const std::vector<Key>& keys)
{
    auto pTrack = std::make_unique<Track>(name.c_str());
    pTrack->m_fLength = fLength;
    pTrack->m_aKeys.Resize(static_cast<DWORD>(keys.size()));
    for (size_t i = 0; i < keys.size(); i++)
        pTrack->m_aKeys[static_cast<DWORD>(i)] = keys[i];
    if (keys.size() > 2)
        pTrack->MakePath();
    return pTrack;
}

Matrix Evaluate(const Track& track, float fTime)
{
    // A one-key track never moves its object.
    if (track.m_aKeys.Size() < 2)
    {
        const Key& k = track.m_aKeys[0];
        return PoseMatrix(Pose{k.m_vPosition, k.m_qRotation, k.m_vScale});
    }
    return track.Evaluate(fTime);
}

} // namespace

Matrix PoseMatrix(const Pose& pose)
{
    Matrix m = Scaling(pose.vScale) * FromQuaternion(pose.qRotation);
    SetTranslation(m, pose.vPosition);
    return m;
}

float MatrixDistance(const Matrix& a, const Matrix& b, float fExtent)
{
    float fWorst = 0.0f;
    for (int i = 0; i < 16; i++)
    {
        const bool bTranslation = i >= 12;
        const float d = std::fabs(a.m[i] - b.m[i]) / (bTranslation ? std::max(fExtent, 1.0f) : 1.0f);
        fWorst = std::max(fWorst, d);
    }
    return fWorst;
}

namespace
{

bool IsCameraPath(const std::string& name)
{
    return name == "Camera01" || name == "Camera01.Target";
}

// The largest difference between the engine's playback of the keys and the sampler, at the
// quarter points of every segment.
float WorstError(const std::string& name, float fLength, const std::vector<Key>& keys, const PoseSampler& sampler,
                 float fExtent)
{
    const std::unique_ptr<Track> pTrack = MakeTrack(name, fLength, keys);
    float fWorst = 0.0f;
    for (size_t i = 0; i + 1 < keys.size() && keys[i + 1].m_fTime <= fLength; i++)
        for (double f : {0.25, 0.5, 0.75})
        {
            const float t = static_cast<float>(keys[i].m_fTime + (keys[i + 1].m_fTime - keys[i].m_fTime) * f);
            fWorst = std::max(fWorst, MatrixDistance(Evaluate(*pTrack, t), PoseMatrix(sampler(t)), fExtent));
        }
    return fWorst;
}

// The spline takes a missing neighbour of the last key as the origin, which bends the last
// segment towards it. One more key a step past the end (never reached: playback wraps at the
// length), continuing the last step, gives the last key its true tangent.
void AddLeadOut(std::vector<Key>& keys)
{
    const Key& last = keys.back();
    const Key& before = keys[keys.size() - 2];
    Key lead = last;
    lead.m_fTime = last.m_fTime + (last.m_fTime - before.m_fTime);
    lead.m_vPosition = last.m_vPosition + (last.m_vPosition - before.m_vPosition);
    keys.push_back(lead);
}

// Camera paths are splines whose tangents count in keys, not in time: they follow a motion
// well only through evenly spaced keys. The rate doubles until the path is close enough, up to
// a limit that a sharp turn of the source (which the spline rounds off) may reach: a number of
// keys, and a key a millisecond.
std::vector<Key> EvenKeys(const std::string& name, float fLength, const std::vector<Key>& first,
                          const PoseSampler& sampler, float fExtent, float fTolerance)
{
    constexpr size_t kMostKeys = 1u << 13;
    const float fStart = first.front().m_fTime, fEnd = first.back().m_fTime;
    std::vector<Key> keys = first;
    AddLeadOut(keys);
    for (size_t n = std::max<size_t>(first.size(), 2); n <= kMostKeys && (fEnd - fStart) / n >= kShortestStep; n *= 2)
    {
        if (WorstError(name, fLength, keys, sampler, fExtent) <= fTolerance)
            break;
        keys.clear();
        for (size_t i = 0; i <= n; i++)
        {
            const float t = i == n ? fEnd : fStart + (fEnd - fStart) * static_cast<float>(i) / static_cast<float>(n);
            if (keys.empty() || t > keys.back().m_fTime)
                keys.push_back(MakeKey(t, sampler(t)));
        }
        AddLeadOut(keys);
    }
    return keys;
}

} // namespace

std::vector<Key> BuildKeys(const std::string& name, float fLength, std::vector<double> times,
                           const PoseSampler& sampler, float fExtent, float fTolerance)
{
    std::vector<float> keyTimes;
    for (double t : times)
        keyTimes.push_back(static_cast<float>(t));
    std::sort(keyTimes.begin(), keyTimes.end());
    keyTimes.erase(std::unique(keyTimes.begin(), keyTimes.end()), keyTimes.end());

    std::vector<Key> keys;
    for (float t : keyTimes)
        keys.push_back(MakeKey(t, sampler(t)));
    if (IsCameraPath(name) && keys.size() > 2)
        return EvenKeys(name, fLength, keys, sampler, fExtent, fTolerance);
    for (int round = 0; round < kRefineRounds && keys.size() > 1; round++)
    {
        const std::unique_ptr<Track> pTrack = MakeTrack(name, fLength, keys);
        std::vector<Key> refined;
        for (size_t i = 0; i + 1 < keys.size(); i++)
        {
            refined.push_back(keys[i]);
            const double t0 = keys[i].m_fTime, t1 = keys[i + 1].m_fTime;
            if (t1 - t0 < kShortestSegment)
                continue;
            bool bOff = false;
            for (double f : {0.25, 0.5, 0.75})
            {
                const float t = static_cast<float>(t0 + (t1 - t0) * f);
                bOff = bOff || MatrixDistance(Evaluate(*pTrack, t), PoseMatrix(sampler(t)), fExtent) > fTolerance;
            }
            const float fMiddle = static_cast<float>(0.5 * (t0 + t1));
            if (bOff && fMiddle > keys[i].m_fTime && fMiddle < keys[i + 1].m_fTime)
                refined.push_back(MakeKey(fMiddle, sampler(fMiddle)));
        }
        refined.push_back(keys.back());
        if (refined.size() == keys.size())
            break;
        keys = std::move(refined);
    }
    return keys;
}

Matrix EvaluateKeys(const std::string& name, float fLength, const std::vector<Key>& keys, float fTimeMs)
{
    return Evaluate(*MakeTrack(name, fLength, keys), fTimeMs);
}

} // namespace Conv
