/*
 * Serializes ModelData and AnimationData into the engine's line-based text formats. Every writer
 * appends to one TextOut, which formats each line with printf into a 512-byte buffer and throws on
 * overflow; take() then copies the collected text into Bytes. writeModel emits a header, then all
 * materials, multi-materials, meshes, lights and helpers in that order, and checks each mesh's
 * indices against the sub-material count of the multi-material it names while its triangles are
 * written. writeAnimation requires every track to have keys at strictly increasing times. Any
 * failed check throws std::runtime_error, so no partial file is returned.
 */
#include "tools/mediagen/models/model.h"

#include <cstdarg>
#include <cstdio>
#include <numbers>
#include <stdexcept>

namespace mediagen::models {

namespace {

// Text output with printf formatting; numbers are formatted by the C library, which gives the
// same digits for the same double on every run.
class TextOut {
public:
    // vsnprintf returns the length it wanted, so n >= 512 means the line was cut; the longest
    // accepted line is 511 characters, and the newline is added after.
    void line(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        char buf[512];
        va_list args;
        va_start(args, fmt);
        int n = std::vsnprintf(buf, sizeof buf, fmt, args);
        va_end(args);
        if (n < 0 || static_cast<size_t>(n) >= sizeof buf)
            throw std::runtime_error("model line too long");
        m_text.append(buf, static_cast<size_t>(n));
        m_text.push_back('\n');
    }
    // The text is copied, not cleared, so a second call returns the same text plus any lines
    // written since.
    Bytes take() { return Bytes(m_text.begin(), m_text.end()); }

private:
    std::string m_text;
};

// Names end up between double quotes on a line of their own: a quote or a line break inside
// would shift every following line for the loader.
const char* quoted(const std::string& name)
{
    // The returned pointer lives only as long as `name`, which is enough for the printf call that
    // uses it; the 200 limit keeps a quoted line (tab, two quotes, name) well under TextOut's
    // 512-byte buffer.
    if (name.find_first_of("\"\n\r") != std::string::npos || name.size() > 200)
        throw std::runtime_error("name cannot be written: " + name);
    return name.c_str();
}

// The four matrix rows of an object head; only translations are used by the generated scenes.
void writeHead(TextOut& out, const std::string& name, const std::string& parent, Vec3 pos)
{
    out.line("\t\"%s\"", quoted(name));
    out.line("\t\"%s\"", quoted(parent));
    out.line("\t// local matrix");
    out.line("\t1.000000 0.000000 0.000000");
    out.line("\t0.000000 1.000000 0.000000");
    out.line("\t0.000000 0.000000 1.000000");
    // The three rotation rows are fixed to the identity and only the translation varies; %.6g
    // prints 1.5 as "1.5" and 1234567 as "1.23457e+06".
    out.line("\t%.6g %.6g %.6g", pos.x, pos.y, pos.z);
}

void writeMaterial(TextOut& out, const MaterialData& m)
{
    out.line("Material{");
    out.line("\t\"%s\"", quoted(m.name));
    out.line("\tDoubleSided: %d", m.doubleSided);
    out.line("\tOpacity: %.4f", m.opacity);
    out.line("\tGlossiness: %.4f", m.glossiness);
    out.line("\tSpecularLevel: %.4f", m.specularLevel);
    out.line("\tEmissive: %.4f %.4f %.4f", m.emissive.x, m.emissive.y, m.emissive.z);
    out.line("\tAmbient: %.4f %.4f %.4f", m.ambient.x, m.ambient.y, m.ambient.z);
    out.line("\tDiffuse: %.4f %.4f %.4f", m.diffuse.x, m.diffuse.y, m.diffuse.z);
    out.line("\tSpecular: %.4f %.4f %.4f", m.specular.x, m.specular.y, m.specular.z);
    out.line("\tTextures: %zu", m.textures.size());
    for (const std::string& t : m.textures)
        out.line("\t\"map\" \"%s\"", quoted(t));
    out.line("}");
}

void writeMultiMaterial(TextOut& out, const MultiMaterialData& m)
{
    // With no entries, subMaterialCount would return 0 for any mesh using this material and every
    // one of its triangles would fail writeMesh's range check.
    if (m.subMaterials.empty())
        throw std::runtime_error("multi-material " + m.name + " has no sub-materials");
    out.line("MultiMaterial{");
    out.line("\t\"%s\"", quoted(m.name));
    out.line("\tNumSubMaterials: %zu", m.subMaterials.size());
    for (const std::string& s : m.subMaterials)
        out.line("\t\"%s\"", quoted(s));
    out.line("}");
}

// How many sub-materials the mesh's material offers: a standard material (or none) has one.
size_t subMaterialCount(const ModelData& model, const MeshData& m)
{
    // The first multi-material with the mesh's material name wins; a standard material name, or an
    // empty one, falls through to 1, so only sub-material 0 passes.
    for (const MultiMaterialData& multi : model.multiMaterials)
        if (multi.name == m.material)
            return multi.subMaterials.size();
    return 1;
}

void writeMesh(TextOut& out, const MeshData& m, size_t subMaterialLimit)
{
    // Indices 0 to 65535 fit in 16 bits, so 65536 vertices is the most allowed.
    if (m.vertices.size() > 65536)
        throw std::runtime_error("mesh " + m.name + " has more vertices than 16-bit indices reach");
    if (!m.subMaterials.empty() && m.subMaterials.size() != m.triangles.size())
        throw std::runtime_error("mesh " + m.name + " has sub-material indices for another triangle count");
    out.line("Mesh{");
    writeHead(out, m.name, m.parent, m.position);
    out.line("\t\"%s\"", quoted(m.material));
    out.line("\tNumTexChannels: 1");
    out.line("\tTriangles: %zu", m.triangles.size());
    for (size_t i = 0; i < m.triangles.size(); ++i) {
        const auto& t = m.triangles[i];
        // Because TextOut is local to writeModel, a throw here discards the lines already written
        // for earlier meshes too.
        if (t[0] >= m.vertices.size() || t[1] >= m.vertices.size() || t[2] >= m.vertices.size())
            throw std::runtime_error("mesh " + m.name + " has a triangle index out of range");
        // An index past the material's sub-materials would leave the triangle undrawn.
        if (m.subMaterial(i) >= subMaterialLimit)
            throw std::runtime_error("mesh " + m.name + " has a sub-material index out of range");
        // Each triangle line holds its three vertex indices and then its sub-material index.
        out.line("\t%u %u %u %u", t[0], t[1], t[2], static_cast<unsigned>(m.subMaterial(i)));
    }
    out.line("\tVertices: %zu", m.vertices.size());
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        const Vertex& v = m.vertices[i];
        // Each vertex line repeats its own index first; normals keep 4 decimals, colours 3, and
        // texture coordinates 5 significant digits.
        out.line("\t%zu %.6g %.6g %.6g %.4f %.4f %.4f %.3f %.3f %.3f %.5g %.5g", i, v.p.x, v.p.y, v.p.z, v.n.x, v.n.y,
            v.n.z, v.color.x, v.color.y, v.color.z, v.u, v.v);
    }
    out.line("}");
}

void writeLight(TextOut& out, const LightData& l)
{
    out.line("Light{");
    writeHead(out, l.name, "", l.position);
    out.line("\t\"LIGHT_OMNI\"");
    out.line("\tColor: %.4f %.4f %.4f", l.color.x, l.color.y, l.color.z);
    // Lights are always written as omni lights, so direction, intensity and spot angles are fixed
    // placeholders for the format.
    out.line("\tDirection: 0.000000 0.000000 -1.000000");
    out.line("\tIntensity: 1.000000");
    out.line("\tSpotInnerAngle: 0.000000");
    out.line("\tSpotOuterAngle: 0.000000");
    out.line("\t// decay");
    // Only a positive radius selects inverse decay; zero or a negative radius gives no decay, yet
    // the radius is still written as given.
    out.line("\t\"%s\"", l.decayRadius > 0 ? "DECAY_INVERSE" : "DECAY_NONE");
    out.line("\tDecayRadius: %.4f", l.decayRadius);
    out.line("\tShadowColor: 0.000000 0.000000 0.000000");
    out.line("\tShadowDensity: 1.000000");
    out.line("}");
}

} // namespace

size_t ModelData::visibleVertices(const std::vector<std::string>& hiddenMeshes) const
{
    // Sums vertex counts over meshes whose name appears nowhere in `hiddenMeshes`; a name listed
    // twice still hides once, and every mesh sharing a hidden name is skipped.
    size_t n = 0;
    for (const MeshData& m : meshes) {
        bool hidden = false;
        for (const std::string& h : hiddenMeshes)
            hidden = hidden || h == m.name;
        if (!hidden)
            n += m.vertices.size();
    }
    return n;
}

Quat axisAngle(Vec3 axis, double degrees)
{
    Vec3 a = normalize(axis);
    // Half the angle in radians: degrees·π/180/2. For 90° about (0, 0, 2) the axis becomes (0, 0,
    // 1), h = π/4, giving (0, 0, 0.7071, 0.7071); a zero axis normalizes to Z.
    double h = degrees * std::numbers::pi / 360.0;
    double s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
}

Bytes writeModel(const ModelData& model)
{
    TextOut out;
    out.line("MotionModelASCII");
    out.line("// generated by mediagen");
    out.line("\tVersion: 107");
    out.line("// objects: %zu meshes, %zu lights, %zu helpers", model.meshes.size(), model.lights.size(),
        model.helpers.size());
    // One count covers standard and multi-materials together.
    out.line("// materials: %zu", model.materials.size() + model.multiMaterials.size());
    out.line("// units: Z up");
    for (const MaterialData& m : model.materials)
        writeMaterial(out, m);
    for (const MultiMaterialData& m : model.multiMaterials)
        writeMultiMaterial(out, m);
    for (const MeshData& m : model.meshes)
        writeMesh(out, m, subMaterialCount(model, m));
    for (const LightData& l : model.lights)
        writeLight(out, l);
    for (const HelperData& h : model.helpers) {
        out.line("Helper{");
        writeHead(out, h.name, h.parent, h.position);
        out.line("}");
    }
    return out.take();
}

Bytes writeAnimation(const AnimationData& anim)
{
    TextOut out;
    out.line("MotionAnimationASCII");
    out.line("// generated by mediagen");
    out.line("\tVersion: 100");
    out.line("// times in milliseconds");
    out.line("// length");
    // The length is written as given and not compared with the keys' times.
    out.line("\tLength: %.3f", anim.length);
    out.line("// tracks: %zu", anim.tracks.size());
    for (const TrackData& t : anim.tracks) {
        if (t.keys.empty())
            throw std::runtime_error("track " + t.name + " has no keys");
        for (size_t i = 1; i < t.keys.size(); ++i)
            if (!(t.keys[i].time > t.keys[i - 1].time))
                throw std::runtime_error("track " + t.name + " has keys out of time order");
        out.line("Track{");
        out.line("\t\"%s\"", quoted(t.name));
        out.line("\tKeys: %zu", t.keys.size());
        for (const Key& k : t.keys)
            out.line("\t%.3f %.6g %.6g %.6g %.6f %.6f %.6f %.6f %.5g %.5g %.5g", k.time, k.position.x, k.position.y,
                k.position.z, k.rotation.x, k.rotation.y, k.rotation.z, k.rotation.w, k.scale.x, k.scale.y, k.scale.z);
        out.line("}");
    }
    return out.take();
}

} // namespace mediagen::models
