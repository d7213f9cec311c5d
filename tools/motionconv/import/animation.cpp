#include "tools/motionconv/import/animation.h"

#include <algorithm>
#include <cmath>

#include <assimp/scene.h>

#include "tools/motionconv/import/assimpmath.h"
#include "tools/motionconv/import/upaxis.h"

namespace Conv
{
namespace
{

// The times to key at, in milliseconds within the animation: the source's own key times, or
// the fixed rate asked for; both ends always.
std::vector<double> KeyTimes(const SceneImport& s, const aiNodeAnim& channel, double fMsPerTick, double fLength)
{
    std::vector<double> times{0.0, fLength};
    if (s.options.fFps > 0.0f)
        for (double t = 1000.0 / s.options.fFps; t < fLength; t += 1000.0 / s.options.fFps)
            times.push_back(t);
    else
    {
        for (unsigned i = 0; i < channel.mNumPositionKeys; i++)
            times.push_back(channel.mPositionKeys[i].mTime * fMsPerTick);
        for (unsigned i = 0; i < channel.mNumRotationKeys; i++)
            times.push_back(channel.mRotationKeys[i].mTime * fMsPerTick);
        for (unsigned i = 0; i < channel.mNumScalingKeys; i++)
            times.push_back(channel.mScalingKeys[i].mTime * fMsPerTick);
    }
    times.erase(std::remove_if(times.begin(), times.end(), [&](double t) { return t < 0.0 || t > fLength; }),
                times.end());
    return times;
}

void ConvertChannel(SceneImport& s, const aiNodeAnim& channel, double fMsPerTick, double fLength)
{
    const aiNode* pNode = s.scene.mRootNode->FindNode(channel.mNodeName);
    if (pNode == NULL)
    {
        s.Warn("animation channel \"" + std::string(channel.mNodeName.C_Str()) + "\" drives no node; left out");
        return;
    }
    const bool bRoot = pNode == s.scene.mRootNode;
    const Pose rest = Decompose(pNode->mTransformation);
    const aiMatrix4x4 root = s.root;
    PoseSampler sampler = [&channel, rest, bRoot, root, fMsPerTick](double fMs) {
        Pose pose = SampleChannel(channel, rest, fMs / fMsPerTick);
        return bRoot ? ApplyRoot(root, pose) : pose;
    };
    const std::string name = s.ObjectName(pNode);
    // A fixed rate asked for is kept: no keys are added between.
    const float fTolerance = s.options.fFps > 0.0f ? INFINITY : kTrackTolerance;
    AnimationData& out = s.result.animation;
    TrackData track{name, BuildKeys(name, out.fLength, KeyTimes(s, channel, fMsPerTick, fLength), sampler,
                                    s.bounds.Extent(), fTolerance)};
    out.tracks.push_back(std::move(track));
}

} // namespace

void ConvertAnimation(SceneImport& s)
{
    if (s.scene.mNumAnimations == 0)
        return;
    if (s.scene.mNumAnimations > 1)
        s.Warn(std::to_string(s.scene.mNumAnimations) + " animations in the file; only the first is converted");
    const aiAnimation& anim = *s.scene.mAnimations[0];
    const double fTicks = anim.mTicksPerSecond > 0.0 ? anim.mTicksPerSecond : 25.0;
    const double fMsPerTick = 1000.0 / fTicks;
    const double fLength = anim.mDuration * fMsPerTick;
    AnimationData& out = s.result.animation;
    out.fLength = static_cast<float>(fLength > 0.0 ? fLength : 1.0);
    for (unsigned c = 0; c < anim.mNumChannels; c++)
        ConvertChannel(s, *anim.mChannels[c], fMsPerTick, fLength);
    s.result.bAnimated = !out.tracks.empty();
}

} // namespace Conv
