/*
 * Plays morph animations by rewriting a base mesh's vertices in place. A base is a mesh named
 * ..._morph01. Its shapes are the meshes named the same up to the digits, the base included,
 * copied when the Player is made so that every blend starts from unchanged data. Each Play reads
 * the base's "NAME.Blend" track for two shape numbers and a weight, then mixes those shapes'
 * positions, normals and tangent frames into the base. HideLaterShapes keeps _morph02 and later
 * from being drawn; DropLaterShapes also calls FreeGeometry on hidden meshes.
 */
#include "tools/common/morphs.h"

#include <algorithm>
#include <cmath>

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"

namespace Morphs
{

bool IsLaterShape(const std::string& name)
{
    // The last "_morph" counts, and only digits may follow it. "Face_morph02" and "Face_morph010"
    // are later shapes; "Face_morph01", "Face_morph001" and "Face_morph00" are not.
    const size_t at = name.rfind("_morph");
    if (at == std::string::npos)
        return false;
    const std::string digits = name.substr(at + 6);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // A number above 1: something other than zeros is left after the leading zeros, and not "1".
    const size_t first = digits.find_first_not_of('0');
    return first != std::string::npos && digits.compare(first, std::string::npos, "1") != 0;
}

void HideLaterShapes(Scene* pScene)
{
    List<Mesh*>& meshes = pScene->GetMeshes();
    for (List<Mesh*>::Iterator it = meshes.Begin(); it != meshes.End(); it++)
        if (IsLaterShape((*it)->m_Name.CStr()))
            (*it)->m_iVisible = 0;
}

void DropLaterShapes(Scene* pScene)
{
    HideLaterShapes(pScene);
    List<Mesh*>& meshes = pScene->GetMeshes();
    // Every mesh hidden at this point loses its geometry, including any that was hidden for
    // another reason.
    for (List<Mesh*>::Iterator it = meshes.Begin(); it != meshes.End(); it++)
        if ((*it)->m_iVisible == 0)
            (*it)->FreeGeometry();
}

namespace
{

Blend BlendOf(const Key& key)
{
    // A blend key carries the from-shape number in x and the to-shape number in y, each rounded to
    // the nearest integer, and the weight in z.
    return Blend{static_cast<int>(std::lround(key.m_vPosition.x)), static_cast<int>(std::lround(key.m_vPosition.y)),
                 key.m_vPosition.z};
}

template <typename T>
T Mix(const T& a, const T& b, float w)
{
    return a + (b - a) * w;
}

} // namespace

Blend BlendAt(const Track& track, float fTime)
{
    const DWORD n = track.m_aKeys.Size();
    if (n == 0)
        return Blend{};
    if (n == 1)
        return BlendOf(track.m_aKeys[0]);
    const float fLength = track.m_fLength;
    // Past the track's length, time wraps: length 4 and time 9 give 1. A zero length leaves the
    // time as given.
    const float t = fTime > fLength && fLength != 0.0f ? std::fmod(fTime, fLength) : fTime;
    DWORD s = 0;
    // s ends at the first key at or after t. Before the first key or past the last, that end key
    // holds.
    while (s < n && track.m_aKeys[s].m_fTime < t)
        s++;
    if (s == 0)
        return BlendOf(track.m_aKeys[0]);
    if (s == n)
        return BlendOf(track.m_aKeys[n - 1]);
    const Key& keyJ = track.m_aKeys[s - 1];
    const Key& keyK = track.m_aKeys[s];
    const Blend a = BlendOf(keyJ);
    const Blend b = BlendOf(keyK);
    if (t >= keyK.m_fTime)
        return b;
    // Keys naming different shape pairs cannot be blended across, so the earlier key holds until
    // the next key's time, as a step.
    if (a.iFrom != b.iFrom || a.iTo != b.iTo)
        return a;
    // Keys at 0 with (1, 2, 0.0) and at 2 with (1, 2, 1.0), at t 0.5: u is 0.25, and so is the
    // weight.
    const float u = (t - keyJ.m_fTime) / (keyK.m_fTime - keyJ.m_fTime);
    return Blend{a.iFrom, a.iTo, Mix(a.fWeight, b.fWeight, std::clamp(u, 0.0f, 1.0f))};
}

Player::Player(Scene* pScene)
{
    List<Mesh*>& meshes = pScene->GetMeshes();
    for (List<Mesh*>::Iterator it = meshes.Begin(); it != meshes.End(); it++)
    {
        const std::string name = (*it)->m_Name.CStr();
        // Only meshes with vertices and a name ending in "_morph01" are bases. Removing the "01"
        // leaves the stem, and the base is among its own shapes as number 1.
        if (name.size() < 8 || name.compare(name.size() - 8, 8, "_morph01") != 0 || (*it)->m_dwNumVertices == 0)
            continue;
        Morph morph;
        morph.pBase = *it;
        const std::string stem = name.substr(0, name.size() - 2);
        for (List<Mesh*>::Iterator shape = meshes.Begin(); shape != meshes.End(); shape++)
        {
            const Mesh* pMesh = *shape;
            const std::string shapeName = pMesh->m_Name.CStr();
            // Also rejects a name with nothing after the stem.
            if (shapeName.size() <= stem.size() || shapeName.compare(0, stem.size(), stem) != 0 ||
                shapeName.find_first_not_of("0123456789", stem.size()) != std::string::npos)
                continue;
            // A shape that lacks some of the base's vertices cannot be blended with it.
            const DWORD dwCount = morph.pBase->m_dwNumVertices;
            if (pMesh->m_dwNumVertices < dwCount || pMesh->m_TangentFrames.Size() < dwCount)
                continue;
            // Keyed by the number after the stem: "_morph02" and "_morph2" both give 2, and a
            // later mesh replaces an earlier copy under the same number. Only the base's count is
            // copied, so a longer shape is cut to the base's size.
            Shape& copy = morph.shapes[std::stoi(shapeName.substr(stem.size()))];
            copy.vertices.assign(pMesh->m_pVertices, pMesh->m_pVertices + dwCount);
            copy.frames.assign(pMesh->m_TangentFrames.GetData(), pMesh->m_TangentFrames.GetData() + dwCount);
            copy.vMin = pMesh->m_vBoundsMin;
            copy.vMax = pMesh->m_vBoundsMax;
        }
        // With a single shape there is nothing to blend.
        if (morph.shapes.size() > 1)
            m_Morphs.push_back(std::move(morph));
    }
}

std::vector<Mesh*> Player::Play(Animation* pAnimation, float fTime)
{
    std::vector<Mesh*> changed;
    if (pAnimation == nullptr)
        return changed;
    for (Morph& morph : m_Morphs)
    {
        const std::string trackName = std::string(morph.pBase->m_Name.CStr()) + ".Blend";
        const Track* pTrack = pAnimation->FindTrack(trackName.c_str());
        // A morph without a Blend track stays as it is, and so does one whose keys name a shape it
        // lacks.
        if (pTrack == nullptr)
            continue;
        const Blend blend = BlendAt(*pTrack, fTime);
        const auto from = morph.shapes.find(blend.iFrom);
        const auto to = morph.shapes.find(blend.iTo);
        if (from == morph.shapes.end() || to == morph.shapes.end())
            continue;
        const float w = std::clamp(blend.fWeight, 0.0f, 1.0f);
        Mesh* pBase = morph.pBase;
        // Every copied shape holds exactly the base's count of vertices and frames, so indexing b
        // and the base by a's size stays in range.
        for (size_t i = 0; i < from->second.vertices.size(); i++)
        {
            const Vertex& a = from->second.vertices[i];
            const Vertex& b = to->second.vertices[i];
            Vertex& out = pBase->m_pVertices[i];
            out.x = Mix(a.x, b.x, w);
            out.y = Mix(a.y, b.y, w);
            out.z = Mix(a.z, b.z, w);
            out.nx = Mix(a.nx, b.nx, w);
            out.ny = Mix(a.ny, b.ny, w);
            out.nz = Mix(a.nz, b.nz, w);
            const TangentFrame& fa = from->second.frames[i];
            const TangentFrame& fb = to->second.frames[i];
            TangentFrame& frame = pBase->m_TangentFrames[static_cast<DWORD>(i)];
            frame.vNormal = Mix(fa.vNormal, fb.vNormal, w);
            frame.vTangent = Mix(fa.vTangent, fb.vTangent, w);
            frame.vBinormal = Mix(fa.vBinormal, fb.vBinormal, w);
        }
        // The bounds hold every shape, so that framing and culling stay put while it plays.
        if (!morph.bPlayed)
            for (const auto& [number, shape] : morph.shapes)
            {
                Vector3& lo = pBase->m_vBoundsMin;
                Vector3& hi = pBase->m_vBoundsMax;
                lo.Set(std::min(lo.x, shape.vMin.x), std::min(lo.y, shape.vMin.y), std::min(lo.z, shape.vMin.z));
                hi.Set(std::max(hi.x, shape.vMax.x), std::max(hi.y, shape.vMax.y), std::max(hi.z, shape.vMax.z));
            }
        // Set only after a blend was actually written, so the widening happens on the first Play
        // that blends this morph.
        morph.bPlayed = true;
        // Only morphs written in this call are returned; skipped ones are left out.
        changed.push_back(pBase);
    }
    return changed;
}

} // namespace Morphs
