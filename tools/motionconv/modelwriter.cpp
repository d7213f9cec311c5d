/*
 * Turns the converter's model and animation into the engine's text formats through MotionText. The
 * helpers in the unnamed namespace each copy one kind of record (object head, material, mesh,
 * light, decay) into MotionText's structures. WriteModel and WriteAnimation hand those records to
 * MotionText's writers, with the kExact number formats and the kOrigin text. WriteModel gives the
 * counts first, then writes materials, multi-materials, helpers, meshes and lights in that order.
 */
#include "tools/motionconv/convmodel.h"

#include "tools/common/motiontext.h"

namespace Conv
{
namespace
{

// "%.9g" keeps every float exactly, so a model read back equals the one written.
const MotionText::NumberFormats kExact = {
    .szAxis = "%.9g",
    .szTranslation = "%.9g",
    .szMaterial = "%.6g",
    .szLight = "%.6g",
    .szPosition = "%.9g",
    .szNormal = "%.9g",
    .szColor = "%.6g",
    .szTexCoord = "%.9g",
    .szTime = "%.9g",
    .szKeyPosition = "%.9g",
    .szKeyRotation = "%.9g",
    .szKeyScale = "%.9g",
};
const char* const kOrigin = "written by motionconv";

MotionText::Triple ToTriple(const Vector3& v)
{
    return {v.x, v.y, v.z};
}

// Only the first three columns of each of the four rows go out; m[3], m[7], m[11] and m[15] are
// dropped.
MotionText::Object ToObject(const ObjectHead& head)
{
    MotionText::Object object{head.name, head.parent, {}};
    const float* m = head.local.m;
    for (int r = 0; r < 4; r++)
        object.aRows[r] = {m[4 * r], m[4 * r + 1], m[4 * r + 2]};
    return object;
}

MotionText::Material ToMaterial(const MaterialData& mat)
{
    return {mat.name,
            mat.iDoubleSided,
            mat.fOpacity,
            mat.fGlossiness,
            mat.fSpecularLevel,
            ToTriple(mat.vEmissive),
            ToTriple(mat.vAmbient),
            ToTriple(mat.vDiffuse),
            ToTriple(mat.vSpecular),
            mat.textures};
}

MotionText::Mesh ToMesh(const MeshData& mesh)
{
    MotionText::Mesh out;
    // Fills the Object base (name, parent, rows) through a reference to it, and leaves the mesh's
    // own fields to the lines below.
    static_cast<MotionText::Object&>(out) = ToObject(mesh);
    out.sMaterial = mesh.material;
    // One texture channel or none, while u and v are copied for every vertex either way.
    out.iTexChannels = mesh.bTexCoords ? 1 : 0;
    for (const Triangle& t : mesh.triangles)
        out.triangles.push_back({t.i0, t.i1, t.i2, t.wSubMaterial});
    for (const Vertex& v : mesh.vertices)
        out.vertices.push_back({{v.x, v.y, v.z}, {v.nx, v.ny, v.nz}, {v.r, v.g, v.b}, v.u, v.v});
    return out;
}

// Any value other than the two known decays is written as no decay.
MotionText::Decay ToDecay(int iDecay)
{
    switch (iDecay)
    {
    case DECAY_INVERSE: return MotionText::Decay::Inverse;
    case DECAY_INVERSE_SQUARE: return MotionText::Decay::InverseSquare;
    default: return MotionText::Decay::None;
    }
}

MotionText::Light ToLight(const LightData& light)
{
    MotionText::Light out;
    static_cast<MotionText::Object&>(out) = ToObject(light);
    // Every type other than LIGHT_SPOT goes out as a non-spot light, with its spot angles still
    // copied.
    out.bSpot = light.iType == LIGHT_SPOT;
    out.vColor = ToTriple(light.vColor);
    out.vDirection = ToTriple(light.vDirection);
    out.fIntensity = light.fIntensity;
    out.fSpotInner = light.fSpotInner;
    out.fSpotOuter = light.fSpotOuter;
    out.decay = ToDecay(light.iDecay);
    out.fDecayRadius = light.fDecayRadius;
    return out;
}

} // namespace

// Keeps the first 200 bytes and turns each double quote, each control byte below 32 and DEL into
// '_', so a, quote, b, newline becomes a_b_; bytes from 128 up are kept.
std::string SafeName(const std::string& name)
{
    std::string safe = name.substr(0, 200);
    for (char& c : safe)
        if (c == '"' || static_cast<unsigned char>(c) < 32 || c == 127)
            c = '_';
    return safe;
}

// True when the last "_morph" is followed by at least two characters, all digits, whose value is
// not 1. Face_morph02 and Face_morph012 are shapes; Face_morph01, Face_morph00, Face_morph2 and
// Face_morph1x are not.
bool IsMorphShape(const std::string& name)
{
    const size_t at = name.rfind("_morph");
    if (at == std::string::npos)
        return false;
    const std::string digits = name.substr(at + 6);
    if (digits.size() < 2 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const size_t first = digits.find_first_not_of('0');
    return first != std::string::npos && digits.compare(first, std::string::npos, "1") != 0;
}

// Counts the vertices of every mesh except the extra morph shapes, so a _morph01 mesh counts.
size_t DrawnVertices(const ModelData& model)
{
    size_t n = 0;
    for (const MeshData& mesh : model.meshes)
        if (!IsMorphShape(mesh.name))
            n += mesh.vertices.size();
    return n;
}

std::string WriteModel(const ModelData& model)
{
    // Materials and multi-materials go into one count, because both are written as materials.
    MotionText::ModelWriter out(kExact, {kOrigin, model.meshes.size(), model.lights.size(), model.helpers.size(),
                                         model.materials.size() + model.multiMaterials.size()});
    for (const MaterialData& mat : model.materials)
        out.WriteMaterial(ToMaterial(mat));
    for (const MultiMaterialData& multi : model.multiMaterials)
        out.WriteMultiMaterial({multi.name, multi.subMaterials});
    for (const ObjectHead& helper : model.helpers)
        out.WriteHelper(ToObject(helper));
    for (const MeshData& mesh : model.meshes)
        out.WriteMesh(ToMesh(mesh));
    for (const LightData& light : model.lights)
        out.WriteLight(ToLight(light));
    return out.Take();
}

std::string WriteAnimation(const AnimationData& anim)
{
    MotionText::Animation out{anim.fLength, {}};
    for (const TrackData& track : anim.tracks)
    {
        // Tracks and keys are copied in their order, and each quaternion goes out as x, y, z, w.
        MotionText::Track copy{track.name, {}};
        for (const Key& k : track.keys)
            copy.keys.push_back({k.m_fTime,
                                 ToTriple(k.m_vPosition),
                                 {k.m_qRotation.x, k.m_qRotation.y, k.m_qRotation.z, k.m_qRotation.w},
                                 ToTriple(k.m_vScale)});
        out.tracks.push_back(std::move(copy));
    }
    return MotionText::WriteAnimation(kExact, kOrigin, out);
}

} // namespace Conv
