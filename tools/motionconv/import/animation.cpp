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

// 3DS keys are spline keys (tension, continuity, bias): a camera of such a file moves along a
// spline through its keys as the engine's camera paths do, not along Assimp's straight lines.
bool SplineKeyed(const SceneImport& s)
{
    aiString format;
    return s.scene.mMetaData != NULL && s.scene.mMetaData->Get("SourceAsset_Format", format) &&
           std::string(format.C_Str()).find("3DS") != std::string::npos;
}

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
    // A fixed rate asked for is kept: no keys are added between; so are a camera's keys from a
    // file that plays them as a spline itself.
    const bool bKeep = s.options.fFps > 0.0f || ((name == "Camera01" || name == "Camera01.Target") && SplineKeyed(s));
    const float fTolerance = bKeep ? INFINITY : kTrackTolerance;
    AnimationData& out = s.result.animation;
    TrackData track{name, BuildKeys(name, out.fLength, KeyTimes(s, channel, fMsPerTick, fLength), sampler,
                                    s.bounds.Extent(), fTolerance)};
    out.tracks.push_back(std::move(track));
}

// The weights of a key by shape (the anim mesh index), the others 0.
std::vector<double> KeyWeights(const aiMeshMorphKey& key, size_t shapes)
{
    std::vector<double> weights(shapes, 0.0);
    for (unsigned i = 0; i < key.mNumValuesAndWeights; i++)
        if (key.mValues[i] < shapes)
            weights[key.mValues[i]] = key.mWeights[i];
    return weights;
}

// The weights at a time in ticks, linear between the keys, the end keys held.
std::vector<double> WeightsAt(const aiMeshMorphAnim& channel, size_t shapes, double fTicks)
{
    const aiMeshMorphKey* pKeys = channel.mKeys;
    const unsigned n = channel.mNumKeys;
    if (fTicks <= pKeys[0].mTime)
        return KeyWeights(pKeys[0], shapes);
    for (unsigned i = 0; i + 1 < n; i++)
        if (fTicks < pKeys[i + 1].mTime)
        {
            const double f = (fTicks - pKeys[i].mTime) / (pKeys[i + 1].mTime - pKeys[i].mTime);
            std::vector<double> a = KeyWeights(pKeys[i], shapes);
            const std::vector<double> b = KeyWeights(pKeys[i + 1], shapes);
            for (size_t k = 0; k < shapes; k++)
                a[k] += (b[k] - a[k]) * f;
            return a;
        }
    return KeyWeights(pKeys[n - 1], shapes);
}

// A morph-weight channel as the show blends its morphs: at each moment one blend from a shape
// towards another (Morph::Blend), here from the base (shape 1, "_morph01") towards the shape
// of the largest weight (shape NN, "_morphNN"). The track "<base>.Blend" holds in each key's
// position the shape numbers from and to and the weight; between keys of the same two shapes
// the weight goes linearly. No object has that name: the scene leaves the track to whoever
// drives the morph.
void ConvertMorphChannel(SceneImport& s, const aiMeshMorphAnim& channel, const AnimationTime& time)
{
    const aiNode* pNode = s.scene.mRootNode->FindNode(channel.mName);
    const std::string base = pNode != NULL ? s.ObjectName(pNode) : std::string();
    if (channel.mNumKeys == 0 || base.size() < 8 || base.compare(base.size() - 8, 8, "_morph01") != 0)
    {
        s.Warn("morph animation \"" + std::string(channel.mName.C_Str()) + "\" drives no morph; left out");
        return;
    }
    const std::string stem = base.substr(0, base.size() - 2);
    size_t shapes = 0;
    for (const MeshData& mesh : s.model.meshes)
        if (mesh.name.compare(0, stem.size(), stem) == 0 && mesh.name.size() == stem.size() + 2 && mesh.name != base)
            shapes = std::max(shapes, static_cast<size_t>(std::stoi(mesh.name.substr(stem.size())) - 1));
    std::vector<double> times;
    if (s.options.fFps > 0.0f)
        for (double t = 0.0; t < time.fLength; t += 1000.0 / s.options.fFps)
            times.push_back(t);
    else
        for (unsigned i = 0; i < channel.mNumKeys; i++)
            times.push_back(channel.mKeys[i].mTime * time.fMsPerTick);
    times.push_back(time.fLength);
    std::sort(times.begin(), times.end());
    TrackData track{s.names.Take(base + ".Blend"), {}};
    bool bMixed = false;
    for (double t : times)
    {
        const float fTime = static_cast<float>(t);
        if (t < 0.0 || t > time.fLength || (!track.keys.empty() && !(fTime > track.keys.back().m_fTime)))
            continue;
        const std::vector<double> weights = WeightsAt(channel, shapes, t / time.fMsPerTick);
        size_t strongest = 0;
        for (size_t k = 1; k < shapes; k++)
            if (weights[k] > weights[strongest])
                strongest = k;
        for (size_t k = 0; k < shapes; k++)
            bMixed = bMixed || (k != strongest && std::fabs(weights[k]) > 1e-3);
        Key key;
        key.m_fTime = fTime;
        key.m_vPosition = Vector3(1.0f, static_cast<float>(strongest + 2),
                                  shapes > 0 ? std::clamp(static_cast<float>(weights[strongest]), 0.0f, 1.0f) : 0.0f);
        track.keys.push_back(key);
    }
    if (bMixed)
        s.Warn("morph \"" + base + "\" mixes several shapes at once; its blend follows the strongest only");
    s.result.animation.tracks.push_back(std::move(track));
}

} // namespace

AnimationTime TimeOf(const aiAnimation& anim)
{
    const double fTicks = anim.mTicksPerSecond > 0.0 ? anim.mTicksPerSecond : 25.0;
    const double fMsPerTick = 1000.0 / fTicks;
    return AnimationTime{fMsPerTick, anim.mDuration * fMsPerTick};
}

void ConvertAnimation(SceneImport& s)
{
    if (s.scene.mNumAnimations == 0)
        return;
    if (s.scene.mNumAnimations > 1)
        s.Warn(std::to_string(s.scene.mNumAnimations) + " animations in the file; only the first is converted");
    const aiAnimation& anim = *s.scene.mAnimations[0];
    const AnimationTime time = TimeOf(anim);
    const double fMsPerTick = time.fMsPerTick;
    const double fLength = time.fLength;
    AnimationData& out = s.result.animation;
    out.fLength = static_cast<float>(fLength > 0.0 ? fLength : 1.0);
    for (unsigned c = 0; c < anim.mNumChannels; c++)
        ConvertChannel(s, *anim.mChannels[c], fMsPerTick, fLength);
    for (unsigned c = 0; c < anim.mNumMorphMeshChannels; c++)
        ConvertMorphChannel(s, *anim.mMorphMeshChannels[c], time);
    s.result.bAnimated = !out.tracks.empty();
}

} // namespace Conv
