#include "tools/motionconv/export/animation.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "tools/motionconv/export/enginescene.h"
#include "tools/motionconv/export/lens.h"
#include "tools/motionconv/exporter.h"

namespace Conv
{
namespace
{

// One animated node, sampled.
struct Sampled
{
    int node;
    std::vector<Key> keys;
};

// An object's keys where linear playback of the samples follows the engine's within
// kExportTolerance.
Sampled SampleObject(GltfExport& e, const Object& object, float fLength)
{
    const Track* pTrack = object.m_pTrack;
    std::vector<double> times{0.0, fLength};
    for (DWORD i = 0; i < pTrack->m_aKeys.Size(); i++)
        if (pTrack->m_aKeys[i].m_fTime >= 0.0f && pTrack->m_aKeys[i].m_fTime <= fLength)
            times.push_back(pTrack->m_aKeys[i].m_fTime);
    PoseSampler sampler = [pTrack, &object](double fMs) {
        return DecomposeRow(ExportedMatrix(object, pTrack->Evaluate(static_cast<float>(fMs))));
    };
    return Sampled{e.nodeOf[&object], BuildKeys("sampled", fLength, times, sampler, e.fExtent, kExportTolerance)};
}

// The lens turns as eye and target move: sampled where either has keys, refined.
Sampled SampleLens(GltfExport& e, float fLength, const std::set<double>& keyTimes)
{
    std::vector<double> times(keyTimes.begin(), keyTimes.end());
    PoseSampler sampler = [&e](double fMs) {
        e.scene.Animate(static_cast<float>(fMs));
        return LensPose(e);
    };
    return Sampled{e.lensNode, BuildKeys("sampled", fLength, times, sampler, 1.0f, kExportTolerance)};
}

// Times, then translations, rotations and scales of the keys, as accessors; a linear sampler
// and a channel for each of the three.
// The keys that keep glTF's times (seconds, single precision) strictly increasing, and those
// times. Far into a long animation, keys a millisecond apart can round to the same second: such
// a key moves to the next representable time if that is still before the next key's, else it is
// left out; a last key that would collapse takes the place of those before it, so that the
// track still ends on its own time and pose.
std::vector<std::pair<float, const Key*>> TimedKeys(const std::vector<Key>& keys)
{
    std::vector<std::pair<float, const Key*>> timed;
    for (size_t i = 0; i < keys.size(); i++)
    {
        float fTime = keys[i].m_fTime / 1000.0f;
        if (!timed.empty() && fTime <= timed.back().first)
        {
            const float fNext = std::nextafter(timed.back().first, INFINITY);
            if (i + 1 == keys.size())
            {
                while (!timed.empty() && fTime <= timed.back().first)
                    timed.pop_back();
            }
            else if (fNext < keys[i + 1].m_fTime / 1000.0f)
                fTime = fNext;
            else
                continue;
        }
        timed.emplace_back(fTime, &keys[i]);
    }
    return timed;
}

void AddChannels(GltfExport& e, const Sampled& s, tinygltf::Animation& animation)
{
    std::vector<float> times, translations, rotations, scales;
    for (const auto& [fTime, pKey] : TimedKeys(s.keys))
    {
        const Key& k = *pKey;
        times.push_back(fTime);
        translations.insert(translations.end(), {k.m_vPosition.x, k.m_vPosition.y, k.m_vPosition.z});
        rotations.insert(rotations.end(), {k.m_qRotation.x, k.m_qRotation.y, k.m_qRotation.z, k.m_qRotation.w});
        scales.insert(scales.end(), {k.m_vScale.x, k.m_vScale.y, k.m_vScale.z});
    }
    const int input = e.doc.Floats(times, 1, true, 0);
    const int iTranslations = e.doc.Floats(translations, 3, false, 0);
    const int iRotations = e.doc.Floats(rotations, 4, false, 0);
    const int iScales = e.doc.Floats(scales, 3, false, 0);
    const std::pair<const char*, int> outputs[] = {
        {"translation", iTranslations}, {"rotation", iRotations}, {"scale", iScales}};
    for (const auto& [szPath, output] : outputs)
    {
        tinygltf::AnimationSampler sampler;
        sampler.input = input;
        sampler.output = output;
        sampler.interpolation = "LINEAR";
        animation.samplers.push_back(sampler);
        tinygltf::AnimationChannel channel;
        channel.sampler = static_cast<int>(animation.samplers.size() - 1);
        channel.target_node = s.node;
        channel.target_path = szPath;
        animation.channels.push_back(channel);
    }
}

// A morph's blend track as a weight channel of its base's node. A blend from shape a towards
// shape b by w is shape a at 1 - w and shape b at w, each shape past the base (1) being a
// morph target; that is linear in w, so glTF's linear weights play what the engine plays
// between keys of the same shapes. Where the shapes change, the engine holds the earlier key
// up to the later one: a key just before the change holds it here too.
void AddBlendChannel(GltfExport& e, const Object& base, const Track& track, size_t targets, float fLength,
                     tinygltf::Animation& animation)
{
    struct Sample
    {
        float fSeconds;
        const Key* pKey;
    };
    const DWORD n = track.m_aKeys.Size();
    auto shapesOf = [](const Key& k) {
        return std::make_pair(std::lround(k.m_vPosition.x), std::lround(k.m_vPosition.y));
    };
    std::vector<Sample> samples;
    auto add = [&samples](float fSeconds, const Key* pKey) {
        if (samples.empty() || fSeconds > samples.back().fSeconds)
            samples.push_back(Sample{fSeconds, pKey});
    };
    if (track.m_aKeys[0].m_fTime > 0.0f)
        add(0.0f, &track.m_aKeys[0]);
    for (DWORD i = 0; i < n; i++)
    {
        const Key& key = track.m_aKeys[i];
        if (key.m_fTime < 0.0f || key.m_fTime > fLength)
            continue;
        const float fSeconds = key.m_fTime / 1000.0f;
        if (i > 0 && shapesOf(track.m_aKeys[i - 1]) != shapesOf(key))
            add(std::nextafter(fSeconds, 0.0f), &track.m_aKeys[i - 1]);
        add(fSeconds, &key);
    }
    if (track.m_aKeys[n - 1].m_fTime < fLength)
        add(fLength / 1000.0f, &track.m_aKeys[n - 1]);

    std::vector<float> times, weights;
    for (const Sample& sample : samples)
    {
        times.push_back(sample.fSeconds);
        std::vector<float> row(targets, 0.0f);
        const Vector3& v = sample.pKey->m_vPosition;
        const float w = std::clamp(v.z, 0.0f, 1.0f);
        const long from = std::lround(v.x), to = std::lround(v.y);
        if (from >= 2 && static_cast<size_t>(from - 2) < targets)
            row[from - 2] += 1.0f - w;
        if (to >= 2 && static_cast<size_t>(to - 2) < targets)
            row[to - 2] += w;
        weights.insert(weights.end(), row.begin(), row.end());
    }
    tinygltf::AnimationSampler sampler;
    sampler.input = e.doc.Floats(times, 1, true, 0);
    sampler.output = e.doc.Floats(weights, 1, false, 0);
    sampler.interpolation = "LINEAR";
    animation.samplers.push_back(sampler);
    tinygltf::AnimationChannel channel;
    channel.sampler = static_cast<int>(animation.samplers.size() - 1);
    channel.target_node = e.nodeOf[&base];
    channel.target_path = "weights";
    animation.channels.push_back(channel);
}

} // namespace

void AddAnimation(GltfExport& e)
{
    if (e.pAnim == NULL)
        return;
    const float fLength = e.pAnim->GetLength();
    std::vector<Sampled> sampled;
    std::set<double> allTimes{0.0, fLength};
    for (Object* pObject : e.objects)
    {
        if (!IsAnimated(e.pAnim, *pObject))
            continue;
        sampled.push_back(SampleObject(e, *pObject, fLength));
        for (const Key& k : sampled.back().keys)
            allTimes.insert(k.m_fTime);
    }
    if (e.lensNode >= 0)
    {
        Sampled lens = SampleLens(e, fLength, allTimes);
        if (lens.keys.size() > 1)
            sampled.push_back(std::move(lens));
    }
    tinygltf::Animation animation;
    animation.name = "Default";
    for (const Sampled& s : sampled)
        AddChannels(e, s, animation);
    for (Object* pObject : e.objects)
    {
        if (pObject->m_iKind != OBJECT_MESH)
            continue;
        const std::string name = std::string(pObject->m_Name.CStr()) + ".Blend";
        const Track* pTrack = e.pAnim->FindTrack(name.c_str());
        const size_t targets = MorphShapes(e.scene, static_cast<const Mesh&>(*pObject)).size();
        if (pTrack != NULL && pTrack->m_aKeys.Size() > 0 && targets > 0)
            AddBlendChannel(e, *pObject, *pTrack, targets, fLength, animation);
    }
    if (animation.channels.empty())
        return;
    e.doc.model.animations.push_back(animation);
}

} // namespace Conv
