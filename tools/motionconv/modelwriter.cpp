#include "tools/motionconv/convmodel.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace Conv
{
namespace
{

// printf-style lines; "%.9g" keeps every float exactly, so a model read back equals the one
// written.
class TextOut
{
public:
    void Line(const char* szFormat, ...) __attribute__((format(printf, 2, 3)))
    {
        char buf[512];
        va_list args;
        va_start(args, szFormat);
        const int n = std::vsnprintf(buf, sizeof buf, szFormat, args);
        va_end(args);
        if (n < 0 || static_cast<size_t>(n) >= sizeof buf)
            throw std::runtime_error("line too long for the model file");
        m_Text.append(buf, static_cast<size_t>(n));
        m_Text.push_back('\n');
    }
    std::string Take() { return std::move(m_Text); }

private:
    std::string m_Text;
};

void WriteHead(TextOut& out, const ObjectHead& head)
{
    const float* m = head.local.m;
    out.Line("\t\"%s\"", head.name.c_str());
    out.Line("\t\"%s\"", head.parent.c_str());
    out.Line("\t// local matrix");
    for (int r = 0; r < 4; r++)
        out.Line("\t%.9g %.9g %.9g", m[4 * r], m[4 * r + 1], m[4 * r + 2]);
}

void WriteMaterial(TextOut& out, const MaterialData& mat)
{
    out.Line("Material{");
    out.Line("\t\"%s\"", mat.name.c_str());
    out.Line("\tDoubleSided: %d", mat.iDoubleSided);
    out.Line("\tOpacity: %.6g", mat.fOpacity);
    out.Line("\tGlossiness: %.6g", mat.fGlossiness);
    out.Line("\tSpecularLevel: %.6g", mat.fSpecularLevel);
    out.Line("\tEmissive: %.6g %.6g %.6g", mat.vEmissive.x, mat.vEmissive.y, mat.vEmissive.z);
    out.Line("\tAmbient: %.6g %.6g %.6g", mat.vAmbient.x, mat.vAmbient.y, mat.vAmbient.z);
    out.Line("\tDiffuse: %.6g %.6g %.6g", mat.vDiffuse.x, mat.vDiffuse.y, mat.vDiffuse.z);
    out.Line("\tSpecular: %.6g %.6g %.6g", mat.vSpecular.x, mat.vSpecular.y, mat.vSpecular.z);
    out.Line("\tTextures: %zu", mat.textures.size());
    for (const std::string& file : mat.textures)
        out.Line("\t\"map\" \"%s\"", file.c_str());
    out.Line("}");
}

void WriteMesh(TextOut& out, const MeshData& mesh)
{
    if (mesh.vertices.size() > 65536)
        throw std::runtime_error("mesh " + mesh.name + " has more vertices than 16-bit indices reach");
    out.Line("Mesh{");
    WriteHead(out, mesh);
    out.Line("\t\"%s\"", mesh.material.c_str());
    out.Line("\tNumTexChannels: %d", mesh.bTexCoords ? 1 : 0);
    out.Line("\tTriangles: %zu", mesh.triangles.size());
    for (const Triangle& t : mesh.triangles)
        out.Line("\t%u %u %u %u", t.i0, t.i1, t.i2, t.wSubMaterial);
    out.Line("\tVertices: %zu", mesh.vertices.size());
    for (size_t i = 0; i < mesh.vertices.size(); i++)
    {
        const Vertex& v = mesh.vertices[i];
        out.Line("\t%zu %.9g %.9g %.9g %.9g %.9g %.9g %.6g %.6g %.6g %.9g %.9g", i, v.x, v.y, v.z, v.nx, v.ny, v.nz,
                 v.r, v.g, v.b, v.u, v.v);
    }
    out.Line("}");
}

const char* DecayWord(int iDecay)
{
    switch (iDecay)
    {
    case DECAY_INVERSE: return "DECAY_INVERSE";
    case DECAY_INVERSE_SQUARE: return "DECAY_INVERSE_SQUARE";
    default: return "DECAY_NONE";
    }
}

void WriteLight(TextOut& out, const LightData& light)
{
    out.Line("Light{");
    WriteHead(out, light);
    out.Line("\t\"%s\"", light.iType == LIGHT_SPOT ? "LIGHT_SPOT" : "LIGHT_OMNI");
    out.Line("\tColor: %.6g %.6g %.6g", light.vColor.x, light.vColor.y, light.vColor.z);
    out.Line("\tDirection: %.6g %.6g %.6g", light.vDirection.x, light.vDirection.y, light.vDirection.z);
    out.Line("\tIntensity: %.6g", light.fIntensity);
    out.Line("\tSpotInnerAngle: %.6g", light.fSpotInner);
    out.Line("\tSpotOuterAngle: %.6g", light.fSpotOuter);
    out.Line("\t// decay");
    out.Line("\t\"%s\"", DecayWord(light.iDecay));
    out.Line("\tDecayRadius: %.6g", light.fDecayRadius);
    out.Line("\tShadowColor: 0 0 0");
    out.Line("\tShadowDensity: 1");
    out.Line("}");
}

} // namespace

std::string SafeName(const std::string& name)
{
    std::string safe = name.substr(0, 200);
    for (char& c : safe)
        if (c == '"' || static_cast<unsigned char>(c) < 32 || c == 127)
            c = '_';
    return safe;
}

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
    TextOut out;
    out.Line("MotionModelASCII");
    out.Line("// written by motionconv");
    out.Line("\tVersion: 107");
    out.Line("// objects: %zu meshes, %zu lights, %zu helpers", model.meshes.size(), model.lights.size(),
             model.helpers.size());
    out.Line("// materials: %zu", model.materials.size() + model.multiMaterials.size());
    out.Line("// units: Z up");
    for (const MaterialData& mat : model.materials)
        WriteMaterial(out, mat);
    for (const MultiMaterialData& multi : model.multiMaterials)
    {
        out.Line("MultiMaterial{");
        out.Line("\t\"%s\"", multi.name.c_str());
        out.Line("\tNumSubMaterials: %zu", multi.subMaterials.size());
        for (const std::string& sub : multi.subMaterials)
            out.Line("\t\"%s\"", sub.c_str());
        out.Line("}");
    }
    for (const ObjectHead& helper : model.helpers)
    {
        out.Line("Helper{");
        WriteHead(out, helper);
        out.Line("}");
    }
    for (const MeshData& mesh : model.meshes)
        WriteMesh(out, mesh);
    for (const LightData& light : model.lights)
        WriteLight(out, light);
    return out.Take();
}

std::string WriteAnimation(const AnimationData& anim)
{
    TextOut out;
    out.Line("MotionAnimationASCII");
    out.Line("// written by motionconv");
    out.Line("\tVersion: 100");
    out.Line("// times in milliseconds");
    out.Line("// length");
    out.Line("\tLength: %.9g", anim.fLength);
    out.Line("// tracks: %zu", anim.tracks.size());
    for (const TrackData& track : anim.tracks)
    {
        out.Line("Track{");
        out.Line("\t\"%s\"", track.name.c_str());
        out.Line("\tKeys: %zu", track.keys.size());
        for (const Key& k : track.keys)
            out.Line("\t%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g", k.m_fTime, k.m_vPosition.x,
                     k.m_vPosition.y, k.m_vPosition.z, k.m_qRotation.x, k.m_qRotation.y, k.m_qRotation.z,
                     k.m_qRotation.w, k.m_vScale.x, k.m_vScale.y, k.m_vScale.z);
        out.Line("}");
    }
    return out.Take();
}

} // namespace Conv
