/*
 * Produces the engine's two text formats. ModelWriter collects a model file in m_sText: its
 * constructor writes the header, and each Write call appends one block, in call order.
 * WriteAnimation returns a whole animation file at once. Every line passes through AppendLine,
 * which refuses lines over kMaxLine, and every number passes through Number, which refuses output
 * snprintf would cut, so a bad value throws std::runtime_error rather than leaving a truncated
 * line. Write a multi-material before the meshes that use it, because WriteMesh checks
 * sub-material indices against the counts recorded so far and assumes 1 for any material not yet
 * recorded.
 */
#include "tools/common/motiontext.h"

#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

namespace MotionText
{
namespace
{

// Longer lines are a fault upstream (a value far outside any scene); refuse them rather than
// write a file the loader's line buffer cuts.
const size_t kMaxLine = 511;
// Name refuses longer names, so a name line, with its tab and two quotes, stays far below
// kMaxLine.
const size_t kMaxName = 200;
// The engine's meshes keep 16-bit vertex numbers in their triangles and its loader refuses a
// larger one; a model may hold any number of such meshes.
const size_t kMaxVertices = 65536;

// n is the length snprintf wanted, so a value of sizeof buf or more means the text was cut short
// and throws, as does a format error (negative n). The buffer holds kMaxLine characters plus the
// terminating null.
std::string Number(const char* szFormat, double f)
{
    char buf[kMaxLine + 1];
    const int n = std::snprintf(buf, sizeof buf, szFormat, f);
    if (n < 0 || static_cast<size_t>(n) >= sizeof buf)
        throw std::runtime_error("line too long for the model file");
    return std::string(buf, static_cast<size_t>(n));
}

// The numbers in one format, joined by single spaces.
std::string Numbers(const char* szFormat, std::initializer_list<double> values)
{
    std::string s;
    for (double f : values)
    {
        // The separator goes before each number but the first: {1, 2} with "%g" gives "1 2", with
        // no trailing space.
        if (!s.empty())
            s += ' ';
        s += Number(szFormat, f);
    }
    return s;
}

std::string Numbers(const char* szFormat, const Triple& t)
{
    return Numbers(szFormat, {t.x, t.y, t.z});
}

// Names stand between double quotes on a line of their own: a quote or a line break inside
// would shift every following line for the loader.
const std::string& Name(const std::string& sName)
{
    // Returns the caller's own string by reference, so the result can go straight into a Line
    // piece. An empty name passes.
    if (sName.find_first_of("\"\n\r") != std::string::npos || sName.size() > kMaxName)
        throw std::runtime_error("name cannot be written: " + sName);
    return sName;
}

// A line of several pieces, appended in place.
void AppendLine(std::string& sText, std::initializer_list<std::string_view> pieces)
{
    // The length is summed before anything is appended, so a refused line leaves sText as it was.
    // The limit counts only the pieces, not the newline added after them.
    size_t nLength = 0;
    for (std::string_view piece : pieces)
        nLength += piece.size();
    if (nLength > kMaxLine)
        throw std::runtime_error("line too long for the model file");
    for (std::string_view piece : pieces)
        sText.append(piece);
    sText += '\n';
}

const char* DecayWord(Decay decay)
{
    switch (decay)
    {
    case Decay::Inverse: return "DECAY_INVERSE";
    case Decay::InverseSquare: return "DECAY_INVERSE_SQUARE";
    default: return "DECAY_NONE";
    }
}

void CheckKeys(const Track& track)
{
    if (track.keys.empty())
        throw std::runtime_error("track " + track.sName + " has no keys");
    // Times must rise strictly: 0, 100, 100 throws at the third key. Writing the test as !(a > b)
    // also refuses a NaN time, since any comparison with NaN is false.
    for (size_t i = 1; i < track.keys.size(); i++)
        if (!(track.keys[i].fTime > track.keys[i - 1].fTime))
            throw std::runtime_error("track " + track.sName + " has keys out of time order");
}

} // namespace

ModelWriter::ModelWriter(const NumberFormats& formats, const ModelHeader& header) : m_Formats(formats)
{
    Line({"MotionModelASCII"});
    Line({"// ", header.sOrigin});
    Line({"\tVersion: 107"});
    Line({"// objects: ", std::to_string(header.nMeshes), " meshes, ", std::to_string(header.nLights), " lights, ",
          std::to_string(header.nHelpers), " helpers"});
    Line({"// materials: ", std::to_string(header.nMaterials)});
    Line({"// units: Z up"});
}

void ModelWriter::Line(std::initializer_list<std::string_view> pieces)
{
    AppendLine(m_sText, pieces);
}

// Shared start of the helper, mesh and light blocks: name, parent, then the local matrix as four
// rows. The first three use the axis format and the fourth, the translation, uses its own.
void ModelWriter::Head(const Object& object)
{
    Line({"\t\"", Name(object.sName), "\""});
    Line({"\t\"", Name(object.sParent), "\""});
    Line({"\t// local matrix"});
    for (int r = 0; r < 3; r++)
        Line({"\t", Numbers(m_Formats.szAxis, object.aRows[r])});
    Line({"\t", Numbers(m_Formats.szTranslation, object.aRows[3])});
}

void ModelWriter::WriteMaterial(const Material& mat)
{
    // One format serves every scalar and colour of a material, and the texture count comes before
    // one "map" line per file.
    const char* szF = m_Formats.szMaterial;
    Line({"Material{"});
    Line({"\t\"", Name(mat.sName), "\""});
    Line({"\tDoubleSided: ", std::to_string(mat.iDoubleSided)});
    Line({"\tOpacity: ", Number(szF, mat.fOpacity)});
    Line({"\tGlossiness: ", Number(szF, mat.fGlossiness)});
    Line({"\tSpecularLevel: ", Number(szF, mat.fSpecularLevel)});
    Line({"\tEmissive: ", Numbers(szF, mat.vEmissive)});
    Line({"\tAmbient: ", Numbers(szF, mat.vAmbient)});
    Line({"\tDiffuse: ", Numbers(szF, mat.vDiffuse)});
    Line({"\tSpecular: ", Numbers(szF, mat.vSpecular)});
    Line({"\tTextures: ", std::to_string(mat.textures.size())});
    for (const std::string& sFile : mat.textures)
        Line({"\t\"map\" \"", Name(sFile), "\""});
    Line({"}"});
}

void ModelWriter::WriteMultiMaterial(const MultiMaterial& multi)
{
    // An empty list throws before any line is written.
    if (multi.subMaterials.empty())
        throw std::runtime_error("multi-material " + multi.sName + " has no sub-materials");
    Line({"MultiMaterial{"});
    Line({"\t\"", Name(multi.sName), "\""});
    Line({"\tNumSubMaterials: ", std::to_string(multi.subMaterials.size())});
    for (const std::string& sSub : multi.subMaterials)
        Line({"\t\"", Name(sSub), "\""});
    Line({"}"});
    // A later multi-material of the same name replaces the count that WriteMesh checks against.
    m_SubMaterialCounts[multi.sName] = multi.subMaterials.size();
}

void ModelWriter::WriteHelper(const Object& helper)
{
    Line({"Helper{"});
    Head(helper);
    Line({"}"});
}

// A standard material (or none) offers one sub-material.
size_t ModelWriter::SubMaterialCount(const std::string& sMaterial) const
{
    const auto it = m_SubMaterialCounts.find(sMaterial);
    return it == m_SubMaterialCounts.end() ? 1 : it->second;
}

void ModelWriter::WriteMesh(const Mesh& mesh)
{
    const size_t nVertices = mesh.vertices.size();
    // 16-bit indices reach 0 to 65535, so 65536 vertices is the most a mesh may have.
    if (nVertices > kMaxVertices)
        throw std::runtime_error("mesh " + mesh.sName + " has more vertices than 16-bit indices reach");
    const size_t nSubMaterials = SubMaterialCount(mesh.sMaterial);
    Line({"Mesh{"});
    Head(mesh);
    Line({"\t\"", Name(mesh.sMaterial), "\""});
    Line({"\tNumTexChannels: ", std::to_string(mesh.iTexChannels)});
    Line({"\tTriangles: ", std::to_string(mesh.triangles.size())});
    for (const Triangle& t : mesh.triangles)
    {
        // Triangles come before the vertex list in the file, yet each index is checked against the
        // vertex count here: with 3 vertices, 0 to 2 pass and 3 throws.
        if (t.i0 >= nVertices || t.i1 >= nVertices || t.i2 >= nVertices)
            throw std::runtime_error("mesh " + mesh.sName + " has a triangle index out of range");
        // An index past the material's sub-materials would leave the triangle undrawn.
        if (t.uSubMaterial >= nSubMaterials)
            throw std::runtime_error("mesh " + mesh.sName + " has a sub-material index out of range");
        Line({"\t", std::to_string(t.i0), " ", std::to_string(t.i1), " ", std::to_string(t.i2), " ",
              std::to_string(t.uSubMaterial)});
    }
    Line({"\tVertices: ", std::to_string(nVertices)});
    for (size_t i = 0; i < nVertices; i++)
    {
        const Vertex& v = mesh.vertices[i];
        // Each vertex line starts with its own index, then position, normal, colour and u v, each
        // group with its own format.
        Line({"\t", std::to_string(i), " ", Numbers(m_Formats.szPosition, v.vPosition), " ",
              Numbers(m_Formats.szNormal, v.vNormal), " ", Numbers(m_Formats.szColor, v.vColor), " ",
              Numbers(m_Formats.szTexCoord, {v.u, v.v})});
    }
    Line({"}"});
}

void ModelWriter::WriteLight(const Light& light)
{
    const char* szF = m_Formats.szLight;
    Line({"Light{"});
    Head(light);
    Line({light.bSpot ? "\t\"LIGHT_SPOT\"" : "\t\"LIGHT_OMNI\""});
    // Colour and decay radius use the material format; direction, intensity and the spot angles
    // use the light format.
    Line({"\tColor: ", Numbers(m_Formats.szMaterial, light.vColor)});
    Line({"\tDirection: ", Numbers(szF, light.vDirection)});
    Line({"\tIntensity: ", Number(szF, light.fIntensity)});
    Line({"\tSpotInnerAngle: ", Number(szF, light.fSpotInner)});
    Line({"\tSpotOuterAngle: ", Number(szF, light.fSpotOuter)});
    Line({"\t// decay"});
    Line({"\t\"", DecayWord(light.decay), "\""});
    Line({"\tDecayRadius: ", Number(m_Formats.szMaterial, light.fDecayRadius)});
    // The loader reads a shadow; the renderers cast none.
    Line({"\tShadowColor: ", Numbers(szF, {0.0, 0.0, 0.0})});
    Line({"\tShadowDensity: ", Number(szF, 1.0)});
    Line({"}"});
}

std::string WriteAnimation(const NumberFormats& formats, const std::string& sOrigin, const Animation& anim)
{
    std::string sText;
    const auto Line = [&sText](std::initializer_list<std::string_view> pieces) { AppendLine(sText, pieces); };
    Line({"MotionAnimationASCII"});
    Line({"// ", sOrigin});
    Line({"\tVersion: 100"});
    Line({"// times in milliseconds"});
    Line({"// length"});
    Line({"\tLength: ", Number(formats.szTime, anim.fLength)});
    Line({"// tracks: ", std::to_string(anim.tracks.size())});
    for (const Track& track : anim.tracks)
    {
        // Keys are checked before the track's block starts, so a refused track adds no lines of
        // its own, and the throw discards the whole local result.
        CheckKeys(track);
        Line({"Track{"});
        Line({"\t\"", Name(track.sName), "\""});
        Line({"\tKeys: ", std::to_string(track.keys.size())});
        for (const Key& k : track.keys)
        {
            // The rotation is written as the four doubles of aRotation in their stored order.
            const double* q = k.aRotation;
            Line({"\t", Number(formats.szTime, k.fTime), " ", Numbers(formats.szKeyPosition, k.vPosition), " ",
                  Numbers(formats.szKeyRotation, {q[0], q[1], q[2], q[3]}), " ",
                  Numbers(formats.szKeyScale, k.vScale)});
        }
        Line({"}"});
    }
    return sText;
}

} // namespace MotionText
