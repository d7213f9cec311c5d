#include "tools/motionconv/import/camera.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <assimp/scene.h>

#include "tools/motionconv/import/animation.h"
#include "tools/motionconv/import/assimpmath.h"

namespace Conv
{
namespace
{

// A 3DS camera's target as the file keeps it: the place the camera block gives, and the key
// frames of its target node. Assimp reads neither (it leaves the camera looking down its own
// axis), so they are read from the file's chunks here.
struct TargetTrack
{
    bool bFound = false;
    aiVector3D rest;
    std::vector<std::pair<double, aiVector3D>> keys; // frame, place
    float fRoll = 0.0f;                              // degrees, the largest of the camera block's and its roll track's
    float fFov = 0.0f;                               // degrees across, from the camera's field-of-view track; 0: none
};

class Chunks
{
public:
    explicit Chunks(const std::string& bytes) : m_Bytes(bytes) {}

    // Calls visit(id, begin, end) for each chunk from begin to end; chunks that run past the
    // end (a damaged file) stop the walk.
    template <class VISIT>
    void Walk(size_t begin, size_t end, VISIT visit) const
    {
        while (begin + 6 <= end)
        {
            const uint16_t id = U16(begin);
            const uint32_t length = U32(begin + 2);
            if (length < 6 || length > end - begin)
                return;
            visit(id, begin + 6, begin + length);
            begin += length;
        }
    }
    uint16_t U16(size_t at) const { return at + 2 <= m_Bytes.size() ? Read<uint16_t>(at) : 0; }
    uint32_t U32(size_t at) const { return at + 4 <= m_Bytes.size() ? Read<uint32_t>(at) : 0; }
    float F32(size_t at) const { return at + 4 <= m_Bytes.size() ? Read<float>(at) : 0.0f; }
    aiVector3D Vector(size_t at) const { return aiVector3D(F32(at), F32(at + 4), F32(at + 8)); }
    // A zero-ended name from at, within end; its end is returned past the zero.
    std::string Name(size_t at, size_t end, size_t& after) const
    {
        std::string name;
        while (at < end && at < m_Bytes.size() && m_Bytes[at] != '\0')
            name += m_Bytes[at++];
        after = at + 1;
        return name;
    }
    size_t Size() const { return m_Bytes.size(); }

private:
    template <class T>
    T Read(size_t at) const
    {
        T value;
        std::memcpy(&value, m_Bytes.data() + at, sizeof value);
        return value;
    }
    const std::string& m_Bytes;
};

// The position track of a keyframer node (chunk 0xB020): per key its frame, the flags of the
// spline parameters that follow (one float each), then the place.
std::vector<std::pair<double, aiVector3D>> PositionKeys(const Chunks& c, size_t begin, size_t end)
{
    std::vector<std::pair<double, aiVector3D>> keys;
    const uint32_t count = c.U32(begin + 10);
    size_t at = begin + 14;
    for (uint32_t k = 0; k < count && at + 6 <= end; k++)
    {
        const double fFrame = c.U32(at);
        const uint16_t flags = c.U16(at + 4);
        at += 6;
        for (int bit = 0; bit < 5; bit++)
            if (flags & (1u << bit))
                at += 4;
        if (at + 12 > end)
            break;
        keys.emplace_back(fFrame, c.Vector(at));
        at += 12;
    }
    return keys;
}

// The values of a one-float track (field of view 0xB023, roll 0xB024), laid out as positions.
std::vector<float> FloatKeys(const Chunks& c, size_t begin, size_t end)
{
    std::vector<float> values;
    const uint32_t count = c.U32(begin + 10);
    size_t at = begin + 14;
    for (uint32_t k = 0; k < count && at + 6 <= end; k++)
    {
        const uint16_t flags = c.U16(at + 4);
        at += 6;
        for (int bit = 0; bit < 5; bit++)
            if (flags & (1u << bit))
                at += 4;
        if (at + 4 > end)
            break;
        values.push_back(c.F32(at));
        at += 4;
    }
    return values;
}

TargetTrack Read3dsTarget(const std::string& path, const std::string& camera)
{
    TargetTrack target;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Chunks c(bytes);
    c.Walk(0, c.Size(), [&](uint16_t id, size_t begin, size_t end) {
        if (id != 0x4D4D)
            return;
        c.Walk(begin, end, [&](uint16_t section, size_t b, size_t e) {
            if (section == 0x3D3D) // the editor's objects: the camera block holds its target
                c.Walk(b, e, [&](uint16_t object, size_t ob, size_t oe) {
                    size_t after = 0;
                    if (object != 0x4000 || c.Name(ob, oe, after) != camera)
                        return;
                    c.Walk(after, oe, [&](uint16_t kind, size_t kb, size_t ke) {
                        if (kind == 0x4700 && kb + 28 <= ke)
                        {
                            target.bFound = true;
                            target.rest = c.Vector(kb + 12);
                            target.fRoll = c.F32(kb + 24);
                        }
                    });
                });
            if (section == 0xB000) // the keyframer: the camera's target node (0xB004)
                c.Walk(b, e, [&](uint16_t node, size_t nb, size_t ne) {
                    if (node != 0xB004 && node != 0xB003)
                        return;
                    bool bOurs = false;
                    c.Walk(nb, ne, [&](uint16_t part, size_t pb, size_t pe) {
                        size_t after = 0;
                        if (part == 0xB010)
                            bOurs = c.Name(pb, pe, after) == camera;
                        if (!bOurs)
                            return;
                        if (node == 0xB004 && part == 0xB020)
                            target.keys = PositionKeys(c, pb, pe);
                        const std::vector<float> values = node == 0xB003 && (part == 0xB023 || part == 0xB024)
                                                              ? FloatKeys(c, pb, pe)
                                                              : std::vector<float>();
                        if (part == 0xB023 && !values.empty())
                            target.fFov = values.front();
                        for (float f : part == 0xB024 ? values : std::vector<float>())
                            target.fRoll = std::fabs(f) > std::fabs(target.fRoll) ? f : target.fRoll;
                    });
                });
        });
    });
    return target;
}

bool Is3ds(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return extension == ".3ds";
}

// Assimp's 3DS and glTF readers copy the camera node's translation into the camera's own
// position, which is relative to the node: the eye is the node's origin.
bool EyeAtNode(const aiScene& scene)
{
    aiString format;
    if (scene.mMetaData == NULL || !scene.mMetaData->Get("SourceAsset_Format", format))
        return false;
    const std::string name = format.C_Str();
    return name.find("3DS") != std::string::npos || name.find("glTF") != std::string::npos;
}

// The target's place at a frame, as the engine's linear playback between the keys.
aiVector3D TargetAt(const TargetTrack& target, double fFrame)
{
    const auto& keys = target.keys;
    if (keys.empty())
        return target.rest;
    if (fFrame <= keys.front().first)
        return keys.front().second;
    for (size_t i = 0; i + 1 < keys.size(); i++)
        if (fFrame < keys[i + 1].first)
        {
            const double f = (fFrame - keys[i].first) / (keys[i + 1].first - keys[i].first);
            return keys[i].second + (keys[i + 1].second - keys[i].second) * static_cast<float>(f);
        }
    return keys.back().second;
}

// The 3DS camera's target as a helper of its own at the root, in world space, with its track:
// the file's key frames (or the fixed rate asked for), which the engine plays as a spline as
// the file's own player does. False when the file has none.
bool Add3dsTarget(SceneImport& s, const TargetTrack& target)
{
    if (!target.bFound && target.keys.empty())
        return false;
    // The file's places are those of the root node's children.
    const aiMatrix4x4 toWorld = s.root * s.scene.mRootNode->mTransformation;
    const std::string name = s.names.Take("Camera01.Target");
    Matrix rest;
    SetTranslation(rest, V3(toWorld * TargetAt(target, 0.0)));
    s.model.helpers.push_back(ObjectHead{name, "", rest});
    if (target.keys.size() < 2 || s.scene.mNumAnimations == 0)
        return true;
    const AnimationTime time = TimeOf(*s.scene.mAnimations[0]);
    std::vector<double> times;
    if (s.options.fFps > 0.0f)
        for (double t = 0.0; t < time.fLength; t += 1000.0 / s.options.fFps)
            times.push_back(t);
    else
        for (const auto& key : target.keys)
            times.push_back(key.first * time.fMsPerTick);
    times.push_back(time.fLength);
    PoseSampler sampler = [&](double fMs) {
        return Pose{V3(toWorld * TargetAt(target, fMs / time.fMsPerTick)), Quaternion(0.0f, 0.0f, 0.0f, 1.0f),
                    Vector3(1.0f)};
    };
    AnimationData& out = s.result.animation;
    out.tracks.push_back(TrackData{
        name, BuildKeys(name, static_cast<float>(time.fLength), times, sampler, s.bounds.Extent(), INFINITY)});
    return true;
}

// The eye helper below the camera's node, unless that node is the eye itself; its name, or
// empty when the camera is left out.
std::string AddEye(SceneImport& s, const aiCamera& camera, const std::string& node, bool bAtNode)
{
    // The camera's node may itself be the eye (files written by this converter's export, or
    // 3DS cameras named so); another object of that name leaves the camera out.
    if (node == "Camera01")
        return node;
    if (s.names.Has("Camera01"))
    {
        s.Warn("another object is named \"Camera01\"; the file's camera is left out");
        return "";
    }
    Matrix eye;
    if (!bAtNode)
        SetTranslation(eye, V3(camera.mPosition));
    const std::string name = s.names.Take("Camera01");
    s.model.helpers.push_back(ObjectHead{name, node, eye});
    return name;
}

// Without a target of its own, the camera looks at a point along its view at the distance of
// the scene's centre.
Matrix TargetAlongView(const SceneImport& s, const aiCamera& camera, const aiVector3D& eye, const aiNode* pNode)
{
    const aiMatrix4x4& world = s.world.at(pNode);
    const Bounds& b = s.bounds;
    const aiVector3D centre((b.vMin.x + b.vMax.x) * 0.5f, (b.vMin.y + b.vMax.y) * 0.5f, (b.vMin.z + b.vMax.z) * 0.5f);
    const aiVector3D position = world * eye;
    float fDistance = (centre - position).Length();
    const float fNodeScale = aiVector3D(world.a1, world.b1, world.c1).Length();
    if (fNodeScale > 0.0f)
        fDistance /= fNodeScale;
    if (!(fDistance > 1e-3f))
        fDistance = 1.0f;
    aiVector3D look = camera.mLookAt;
    look.Normalize();
    Matrix target;
    SetTranslation(target, V3(eye + look * fDistance));
    return target;
}

// The engine's views keep +Z up and see 45 degrees high (about 58 across at 4:3): a camera
// rolled, or seeing much wider or narrower, is not shown as its author framed it.
void WarnLens(SceneImport& s, const aiCamera& camera, const TargetTrack& target, bool b3ds)
{
    constexpr float kEngineAcross = 57.8f;
    // Only a 3DS file says its field of view plainly (its track, in degrees across): Assimp's
    // readers fill aiCamera::mHorizontalFOV each its own way (3DS even from the lens's
    // millimetres).
    const float fFov = b3ds ? target.fFov : 0.0f;
    const float fRoll = b3ds ? target.fRoll : std::atan2(-camera.mUp.x, camera.mUp.y) / kDegToRad;
    char text[160];
    if (fFov > 0.0f && std::fabs(fFov - kEngineAcross) > 5.0f)
    {
        std::snprintf(text, sizeof text,
                      "the camera sees %.0f degrees across; the engine's views see %.0f (45 high at 4:3)", fFov,
                      kEngineAcross);
        s.Warn(text);
    }
    if (std::fabs(fRoll) > 0.5f)
    {
        std::snprintf(text, sizeof text, "the camera's roll of %.0f degrees is not kept: the engine's views keep +Z up",
                      fRoll);
        s.Warn(text);
    }
}

} // namespace

void ConvertCamera(SceneImport& s, const std::string& path)
{
    if (s.scene.mNumCameras == 0)
        return;
    if (s.scene.mNumCameras > 1)
        s.Warn(std::to_string(s.scene.mNumCameras) + " cameras in the file; only the first is converted");
    const aiCamera& camera = *s.scene.mCameras[0];
    const aiNode* pNode = s.scene.mRootNode->FindNode(camera.mName);
    if (pNode == NULL)
    {
        s.Warn("camera \"" + std::string(camera.mName.C_Str()) + "\" has no node; left out");
        return;
    }
    const std::string node = s.ObjectName(pNode);
    if (s.names.Has("Camera01") && s.names.Has("Camera01.Target"))
        return; // the file has the engine's camera already (one this converter exported)
    const bool bAtNode = EyeAtNode(s.scene);
    const bool b3ds = !path.empty() && Is3ds(path);
    const TargetTrack target = b3ds ? Read3dsTarget(path, camera.mName.C_Str()) : TargetTrack();
    WarnLens(s, camera, target, b3ds);
    if (AddEye(s, camera, node, bAtNode).empty())
        return;
    if (s.names.Has("Camera01.Target"))
        return;
    if (b3ds && Add3dsTarget(s, target))
        return;
    // A target node of the file's own (3DS cameras have one) carries the target.
    const aiNode* pTarget = s.scene.mRootNode->FindNode((std::string(camera.mName.C_Str()) + ".Target").c_str());
    if (pTarget != NULL)
    {
        s.model.helpers.push_back(ObjectHead{s.names.Take("Camera01.Target"), s.nodeNames.at(pTarget), Matrix()});
        return;
    }
    const aiVector3D eye = bAtNode ? aiVector3D() : camera.mPosition;
    s.model.helpers.push_back(
        ObjectHead{s.names.Take("Camera01.Target"), node, TargetAlongView(s, camera, eye, pNode)});
}

} // namespace Conv
