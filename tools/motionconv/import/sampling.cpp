// Assimp's own interpolation of a node channel, which the written tracks must follow.
#include <algorithm>

#include <assimp/anim.h>

#include "tools/motionconv/import/assimpmath.h"
#include "tools/motionconv/importer.h"

namespace Conv
{
namespace
{

// The key at or before t (the last but one at most, so that a next key exists).
template <class KEY>
size_t Bracket(const KEY* pKeys, unsigned n, double t)
{
    size_t i = 0;
    while (i + 2 < n && pKeys[i + 1].mTime <= t)
        i++;
    return i;
}

// How far t is from key i to key i + 1; the end keys are held outside the keyed range.
template <class KEY>
double Fraction(const KEY* pKeys, unsigned n, size_t i, double t)
{
    if (n < 2 || t <= pKeys[0].mTime)
        return 0.0;
    if (t >= pKeys[n - 1].mTime)
        return i + 1 == n - 1 ? 1.0 : 0.0;
    const double dt = pKeys[i + 1].mTime - pKeys[i].mTime;
    return dt > 0.0 ? std::clamp((t - pKeys[i].mTime) / dt, 0.0, 1.0) : 0.0;
}

Vector3 SampleVectors(const aiVectorKey* pKeys, unsigned n, double t)
{
    const size_t i = Bracket(pKeys, n, t);
    const double f = Fraction(pKeys, n, i, t);
    if (n < 2 || f <= 0.0)
        return V3(pKeys[i].mValue);
    const aiVector3D v = pKeys[i].mValue + (pKeys[i + 1].mValue - pKeys[i].mValue) * static_cast<float>(f);
    return V3(v);
}

Quaternion SampleRotations(const aiQuatKey* pKeys, unsigned n, double t)
{
    const size_t i = Bracket(pKeys, n, t);
    const double f = Fraction(pKeys, n, i, t);
    aiQuaternion q = pKeys[i].mValue;
    if (n >= 2 && f > 0.0)
        aiQuaternion::Interpolate(q, pKeys[i].mValue, pKeys[i + 1].mValue, static_cast<float>(f));
    q.Normalize();
    return Quaternion(q.x, q.y, q.z, q.w);
}

} // namespace

Pose SampleChannel(const aiNodeAnim& channel, const Pose& rest, double fTicks)
{
    Pose pose = rest;
    if (channel.mNumPositionKeys > 0)
        pose.vPosition = SampleVectors(channel.mPositionKeys, channel.mNumPositionKeys, fTicks);
    if (channel.mNumRotationKeys > 0)
        pose.qRotation = SampleRotations(channel.mRotationKeys, channel.mNumRotationKeys, fTicks);
    if (channel.mNumScalingKeys > 0)
        pose.vScale = SampleVectors(channel.mScalingKeys, channel.mNumScalingKeys, fTicks);
    return pose;
}

} // namespace Conv
