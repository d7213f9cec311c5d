#include "tools/motionconv/import/materials.h"

#include <algorithm>

#include <assimp/material.h>
#include <assimp/scene.h>

#include "tools/motionconv/import/assimpmath.h"
#include "tools/motionconv/import/textures.h"

namespace Conv
{
namespace
{

void ConvertColours(const aiMaterial& source, MaterialData& mat)
{
    aiColor3D c3;
    float f = 0.0f;
    int iTwoSided = 0;
    if (source.Get(AI_MATKEY_TWOSIDED, iTwoSided) == AI_SUCCESS)
        mat.iDoubleSided = iTwoSided ? 1 : 0;
    if (source.Get(AI_MATKEY_OPACITY, f) == AI_SUCCESS)
        mat.fOpacity = std::clamp(f, 0.0f, 1.0f);
    if (source.Get(AI_MATKEY_COLOR_EMISSIVE, c3) == AI_SUCCESS)
        mat.vEmissive = V3(c3);
    if (source.Get(AI_MATKEY_COLOR_AMBIENT, c3) == AI_SUCCESS)
        mat.vAmbient = V3(c3);
}

// Metallic-roughness: highlights tinted by the base colour as the surface is metal, sharper and
// stronger as it is smooth.
void FromMetallicRoughness(float fMetallic, float fRoughness, MaterialData& mat)
{
    const float fSmooth = 1.0f - std::clamp(fRoughness, 0.0f, 1.0f);
    const float m = std::clamp(fMetallic, 0.0f, 1.0f);
    mat.vSpecular = Vector3(1.0f) * (1.0f - m) + mat.vDiffuse * m;
    mat.fGlossiness = fSmooth;
    mat.fSpecularLevel = 0.5f * fSmooth * fSmooth;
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
    if (bMetallic || bRoughness)
        FromMetallicRoughness(fMetallic, fRoughness, mat);
    else if (bSpecGloss)
        FromSpecularGlossiness(source, fGlossiness, mat);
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
    ConvertColours(source, mat);
    ConvertShading(source, mat);
    AddTextures(s, source, mat);
    return mat;
}

} // namespace

size_t MaterialIndex(SceneImport& s, unsigned iSource)
{
    auto found = s.materials.find(iSource);
    if (found != s.materials.end())
        return found->second;
    s.model.materials.push_back(ConvertMaterial(s, *s.scene.mMaterials[iSource], iSource));
    return s.materials[iSource] = s.model.materials.size() - 1;
}

} // namespace Conv
