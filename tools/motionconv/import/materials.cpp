#include "tools/motionconv/import/materials.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include <assimp/material.h>
#include <assimp/scene.h>

#include "tools/motionconv/import/assimpmath.h"
#include "tools/motionconv/import/textures.h"

namespace Conv
{
namespace
{

// A file's ambient colour is how much of the scene's ambient light a material reflects; the
// engine adds a material's ambient as it is, so it takes the file's under the ambient light of
// fixed-function lighting's default (0.2 grey). A white ambient colour (Assimp's default for
// PLY, and common in 3DS and Collada files) would otherwise draw the model flat white.
constexpr float kSceneAmbient = 0.2f;

// A Collada material whose opacity Assimp took from the transparent colour's alpha (A_ONE, the
// default, or A_ZERO); with RGB_ZERO or RGB_ONE it hands the transparent colour on as well.
bool AlphaTransparency(const aiMaterial& source)
{
    float f = 0.0f;
    aiColor4D transparent;
    return source.Get(AI_MATKEY_OPACITY, f) == AI_SUCCESS &&
           source.Get(AI_MATKEY_COLOR_TRANSPARENT, transparent) != AI_SUCCESS;
}

bool IsCollada(const aiScene& scene)
{
    aiString format;
    return scene.mMetaData != NULL && scene.mMetaData->Get("SourceAsset_Format", format) &&
           std::string(format.C_Str()).find("Collada") != std::string::npos;
}

void ConvertColours(const aiMaterial& source, bool bInvertedTransparency, MaterialData& mat)
{
    aiColor3D c3;
    float f = 0.0f;
    int iTwoSided = 0;
    if (source.Get(AI_MATKEY_TWOSIDED, iTwoSided) == AI_SUCCESS)
        mat.iDoubleSided = iTwoSided ? 1 : 0;
    if (source.Get(AI_MATKEY_OPACITY, f) == AI_SUCCESS)
        mat.fOpacity = std::clamp(f, 0.0f, 1.0f);
    if (bInvertedTransparency && AlphaTransparency(source))
        mat.fOpacity = 1.0f - mat.fOpacity;
    if (source.Get(AI_MATKEY_COLOR_EMISSIVE, c3) == AI_SUCCESS)
        mat.vEmissive = V3(c3);
    if (source.Get(AI_MATKEY_COLOR_AMBIENT, c3) == AI_SUCCESS)
        mat.vAmbient = V3(c3) * kSceneAmbient;
}

// Metallic-roughness: glossiness is 1 - roughness, the exact inverse of what the glTF export
// writes; a metal's highlight takes the base colour and is stronger, and its diffuse darkens to
// a quarter (not to black: the engine has no environment for a metal to reflect, so diffuse light
// stands in for it).
void FromMetallicRoughness(float fMetallic, float fRoughness, MaterialData& mat)
{
    const float fSmooth = 1.0f - std::clamp(fRoughness, 0.0f, 1.0f);
    const float m = std::clamp(fMetallic, 0.0f, 1.0f);
    mat.vSpecular = Vector3(1.0f) * (1.0f - m) + mat.vDiffuse * m;
    if (m > 0.0f)
        mat.vDiffuse = mat.vDiffuse * (1.0f - 0.75f * m);
    mat.fGlossiness = fSmooth;
    mat.fSpecularLevel = (0.5f + 0.5f * m) * fSmooth * fSmooth;
}

void FromSpecularGlossiness(const aiMaterial& source, float fGlossiness, MaterialData& mat)
{
    aiColor3D c3;
    if (source.Get(AI_MATKEY_COLOR_SPECULAR, c3) == AI_SUCCESS)
        mat.vSpecular = V3(c3);
    mat.fGlossiness = std::clamp(fGlossiness, 0.0f, 1.0f);
    mat.fSpecularLevel = 0.5f * mat.fGlossiness * mat.fGlossiness;
}

// Phong / Blinn sources: the exponent over 150 and the highlight strength over 8, the ranges
// the renderer's shaders scale them back by.
void FromPhong(const aiMaterial& source, MaterialData& mat)
{
    aiColor3D c3;
    if (source.Get(AI_MATKEY_COLOR_SPECULAR, c3) == AI_SUCCESS)
        mat.vSpecular = V3(c3);
    float fShininess = 0.0f, fStrength = 1.0f;
    source.Get(AI_MATKEY_SHININESS_STRENGTH, fStrength);
    if (source.Get(AI_MATKEY_SHININESS, fShininess) == AI_SUCCESS)
    {
        mat.fGlossiness = std::clamp(fShininess / 150.0f, 0.0f, 1.0f);
        mat.fSpecularLevel = std::clamp(fStrength, 0.0f, 8.0f) / 8.0f;
    }
}

// glTF's specular-glossiness materials carry metallic-roughness defaults as well (Assimp fills
// them in), so the glossiness factor decides first.
void ConvertShading(const aiMaterial& source, MaterialData& mat)
{
    aiColor4D color;
    float fMetallic = 0.0f, fRoughness = 0.0f, fGlossiness = 0.0f;
    const bool bBase = source.Get(AI_MATKEY_BASE_COLOR, color) == AI_SUCCESS;
    const bool bMetallic = source.Get(AI_MATKEY_METALLIC_FACTOR, fMetallic) == AI_SUCCESS;
    const bool bRoughness = source.Get(AI_MATKEY_ROUGHNESS_FACTOR, fRoughness) == AI_SUCCESS;
    const bool bSpecGloss = source.Get(AI_MATKEY_GLOSSINESS_FACTOR, fGlossiness) == AI_SUCCESS;
    if (source.Get(AI_MATKEY_COLOR_DIFFUSE, color) == AI_SUCCESS || bBase)
    {
        mat.vDiffuse = Vector3(color.r, color.g, color.b);
        if (bBase)
            mat.fOpacity = std::clamp(color.a, 0.0f, 1.0f) * (mat.fOpacity < 1.0f ? mat.fOpacity : 1.0f);
    }
    if (bSpecGloss)
        FromSpecularGlossiness(source, fGlossiness, mat);
    else if (bMetallic || bRoughness)
        FromMetallicRoughness(fMetallic, fRoughness, mat);
    else
        FromPhong(source, mat);
}

MaterialData ConvertMaterial(SceneImport& s, const aiMaterial& source, unsigned iSource)
{
    MaterialData mat;
    std::string name = SafeName(source.GetName().C_Str());
    if (name.empty())
        name = "Material" + std::to_string(iSource);
    mat.name = s.materialNames.Take(name);
    ConvertColours(source, s.iInvertedTransparency == 1, mat);
    ConvertShading(source, mat);
    AddTextures(s, source, mat);
    return mat;
}

std::string Rgb(const Vector3& c)
{
    char sz[64];
    std::snprintf(sz, sizeof(sz), "%.3g %.3g %.3g", c.x, c.y, c.z);
    return sz;
}

// The vertex colours of the triangles of one sub-material: their average, and whether they are
// all that one colour.
struct ColourSum
{
    Vector3 vSum{0.0f}, vFirst{0.0f};
    size_t count = 0;
    bool bUniform = true;

    void Add(const Vertex& v)
    {
        const Vector3 c(v.r, v.g, v.b);
        if (count == 0)
            vFirst = c;
        else if (c.x != vFirst.x || c.y != vFirst.y || c.z != vFirst.z)
            bUniform = false;
        vSum += c;
        count++;
    }
    Vector3 Colour() const { return bUniform ? vFirst : vSum * (1.0f / static_cast<float>(count)); }
};

// The copy of a material (or of the default one, for none) tinted by a colour; one per material
// and colour.
std::string TintedMaterial(ModelData& model, UniqueNames& names, const std::string& material, const Vector3& vColour,
                           std::map<std::string, std::string>& tinted)
{
    const std::string key = material + "|" + Rgb(vColour);
    auto done = tinted.find(key);
    if (done != tinted.end())
        return done->second;
    MaterialData mat;
    for (const MaterialData& m : model.materials)
        if (m.name == material)
            mat = m;
    mat.name = names.Take((material.empty() ? "VertexColour" : material) + ".Tinted");
    mat.vDiffuse = Vector3(mat.vDiffuse.x * vColour.x, mat.vDiffuse.y * vColour.y, mat.vDiffuse.z * vColour.z);
    model.materials.push_back(mat);
    return tinted[key] = mat.name;
}

void ReadTransparencyConvention(SceneImport& s)
{
    s.iInvertedTransparency = 0;
    if (!IsCollada(s.scene))
        return;
    size_t invisible = 0, opaque = 0;
    for (unsigned i = 0; i < s.scene.mNumMaterials; i++)
    {
        const aiMaterial& source = *s.scene.mMaterials[i];
        float f = 0.0f;
        if (!AlphaTransparency(source) || source.Get(AI_MATKEY_OPACITY, f) != AI_SUCCESS)
            continue;
        invisible += f <= 0.0f;
        opaque += f >= 1.0f;
    }
    s.iInvertedTransparency = invisible > 0 && opaque == 0;
    if (!s.iInvertedTransparency)
        return;
    aiString generator;
    std::string writer;
    if (s.scene.mMetaData != NULL && s.scene.mMetaData->Get("SourceAsset_Generator", generator) && generator.length > 0)
        writer = " (written by \"" + std::string(generator.C_Str()) + "\")";
    s.Warn("the Collada file" + writer + " has no opaque material by the standard's transparency, only " +
           std::to_string(invisible) +
           " invisible; its transparency is read as how transparent a material is (0 opaque)");
}

} // namespace

size_t MaterialIndex(SceneImport& s, unsigned iSource)
{
    if (s.iInvertedTransparency < 0)
        ReadTransparencyConvention(s);
    auto found = s.materials.find(iSource);
    if (found != s.materials.end())
        return found->second;
    s.model.materials.push_back(ConvertMaterial(s, *s.scene.mMaterials[iSource], iSource));
    return s.materials[iSource] = s.model.materials.size() - 1;
}

void TintByVertexColours(ImportResult& result)
{
    ModelData& model = result.model;
    UniqueNames names;
    for (const MaterialData& m : model.materials)
        names.Take(m.name);
    for (const MultiMaterialData& m : model.multiMaterials)
        names.Take(m.name);
    std::map<std::string, std::string> tinted;
    for (MeshData& mesh : model.meshes)
    {
        if (IsMorphShape(mesh.name) || std::all_of(mesh.vertices.begin(), mesh.vertices.end(), [](const Vertex& v) {
                return v.r == 1.0f && v.g == 1.0f && v.b == 1.0f;
            }))
            continue;
        const auto multi = std::find_if(model.multiMaterials.begin(), model.multiMaterials.end(),
                                        [&](const MultiMaterialData& m) { return m.name == mesh.material; });
        const std::vector<std::string> subs =
            multi != model.multiMaterials.end() ? multi->subMaterials : std::vector<std::string>{mesh.material};
        std::vector<ColourSum> sums(subs.size());
        for (const Triangle& t : mesh.triangles)
        {
            ColourSum& sum = sums[subs.size() > 1 && t.wSubMaterial < subs.size() ? t.wSubMaterial : 0];
            for (const auto i : {t.i0, t.i1, t.i2})
                sum.Add(mesh.vertices[i]);
        }
        std::vector<std::string> tintedSubs = subs;
        bool bUniform = true;
        Vector3 vAll{0.0f};
        size_t count = 0;
        for (size_t k = 0; k < subs.size(); k++)
        {
            if (sums[k].count == 0)
                continue;
            const Vector3 c = sums[k].Colour();
            bUniform = bUniform && sums[k].bUniform;
            vAll += sums[k].vSum;
            count += sums[k].count;
            if (c.x != 1.0f || c.y != 1.0f || c.z != 1.0f)
                tintedSubs[k] = TintedMaterial(model, names, subs[k], c, tinted);
        }
        if (subs.size() == 1)
            mesh.material = tintedSubs[0];
        else if (tintedSubs != subs)
        {
            model.multiMaterials.push_back({names.Take(mesh.material + ".Tinted"), tintedSubs});
            mesh.material = model.multiMaterials.back().name;
        }
        if (!bUniform && count > 0)
            result.warnings.push_back("mesh \"" + mesh.name +
                                      "\" has vertex colours, which neither renderer draws; its material is " +
                                      "tinted by their average (" + Rgb(vAll * (1.0f / static_cast<float>(count))) +
                                      ") and their variation is dropped");
    }
}

} // namespace Conv
