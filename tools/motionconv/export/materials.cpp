#include "tools/motionconv/export/materials.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "game/motion/core/texture.h"
#include "tools/motionconv/export/text.h"
#include "tools/motionconv/pictures.h"

namespace Conv
{
namespace
{

namespace fs = std::filesystem;

// The picture file's bytes as glTF takes them: PNG and JPEG as they are, other formats as PNG,
// and a height map as the normal map the Direct3D renderer would make of it. False with a
// warning when the picture cannot be read.
bool PictureBytes(GltfExport& e, const std::string& file, bool bHeight, std::vector<uint8_t>& bytes, bool& bJpeg)
{
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    const bool bPng = bytes.size() > 8 && std::memcmp(bytes.data(), "\x89PNG", 4) == 0;
    bJpeg = bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8;
    if (!bHeight && (bPng || bJpeg))
        return true;
    Picture picture;
    std::string reason;
    if (!DecodePicture(bytes.data(), bytes.size(), picture, reason))
    {
        e.warnings.push_back("texture " + file + " cannot be read (" + reason + "); left out");
        return false;
    }
    bytes = EncodePng(bHeight ? NormalsFromHeight(picture) : picture);
    return true;
}

// The glTF texture of a picture file (a height map becomes a normal map); -1 when the picture
// cannot be read.
int TextureIndex(GltfExport& e, const std::string& file, bool bHeight)
{
    const std::string key = file + (bHeight ? "|normals" : "");
    auto found = e.textures.find(key);
    if (found != e.textures.end())
        return found->second;
    std::vector<uint8_t> bytes;
    bool bJpeg = false;
    if (!PictureBytes(e, file, bHeight, bytes, bJpeg))
        return e.textures[key] = -1;
    const bool bKeptJpeg = bJpeg && !bHeight;
    tinygltf::Image image;
    if (e.bBinary)
    {
        image.bufferView = e.doc.View(bytes.data(), bytes.size());
        image.mimeType = bKeptJpeg ? "image/jpeg" : "image/png";
    }
    else
    {
        // Written under the name the document gives it, which must be UTF-8 as all JSON.
        image.uri = Utf8(e.output.stem().string() + "_" + fs::path(file).stem().string() + (bHeight ? "_normals" : "") +
                         (bKeptJpeg ? ".jpg" : ".png"));
        e.files[image.uri] = std::move(bytes);
    }
    tinygltf::Model& model = e.doc.model;
    model.images.push_back(image);
    tinygltf::Texture texture;
    texture.sampler = 0;
    texture.source = static_cast<int>(model.images.size() - 1);
    model.textures.push_back(texture);
    return e.textures[key] = static_cast<int>(model.textures.size() - 1);
}

struct MaterialTextures
{
    int iDiffuse = -1, iEmissive = -1, iBump = -1;
};

// The role-marked textures: "_d" colour, "_e" emissive, "_b" height; the first of each.
MaterialTextures TexturesOf(GltfExport& e, const StandardMaterial& m)
{
    MaterialTextures t;
    for (List<Texture*>::Iterator it = m.m_Textures.Begin(); it != m.m_Textures.End(); it++)
    {
        const std::string name = (*it)->GetName().CStr();
        if (t.iEmissive < 0 && name.find("_e.") != std::string::npos)
            t.iEmissive = TextureIndex(e, name, false);
        else if (t.iDiffuse < 0 && name.find("_d.") != std::string::npos)
            t.iDiffuse = TextureIndex(e, name, false);
        else if (t.iBump < 0 && name.find("_b.") != std::string::npos)
            t.iBump = TextureIndex(e, name, true);
    }
    return t;
}

// Blinn to metallic-roughness: base colour = Diffuse and Opacity, metallic 0,
// roughness = 1 - Glossiness, emissive = Emissive; the role-marked textures as base colour,
// emissive and (from the height map) normal texture.
tinygltf::Material GltfMaterial(const StandardMaterial& m, const MaterialTextures& t)
{
    tinygltf::Material mat;
    mat.name = Utf8(m.m_Name.CStr());
    tinygltf::PbrMetallicRoughness& pbr = mat.pbrMetallicRoughness;
    const bool bDiffuseMap = t.iDiffuse >= 0;
    if (bDiffuseMap)
        pbr.baseColorTexture.index = t.iDiffuse;
    else
        pbr.baseColorFactor =
            Finite({m.m_vDiffuse.x, m.m_vDiffuse.y, m.m_vDiffuse.z, std::clamp(m.m_fOpacity, 0.0f, 1.0f)});
    pbr.metallicFactor = 0.0;
    pbr.roughnessFactor = Finite(std::clamp(1.0f - m.m_fGlossiness, 0.0f, 1.0f));
    const Vector3 emissive = t.iEmissive >= 0 ? Vector3(1.0f) : m.m_vEmissive;
    mat.emissiveFactor = Finite(
        {std::clamp(emissive.x, 0.0f, 1.0f), std::clamp(emissive.y, 0.0f, 1.0f), std::clamp(emissive.z, 0.0f, 1.0f)});
    mat.emissiveTexture.index = t.iEmissive;
    mat.normalTexture.index = t.iBump;
    if (!bDiffuseMap && m.m_fOpacity < 1.0f)
        mat.alphaMode = "BLEND";
    mat.doubleSided = m.m_iDoubleSided != 0;
    return mat;
}

} // namespace

void AddMaterials(GltfExport& e)
{
    for (List<Material*>::Iterator it = e.scene.GetMaterials().Begin(); it != e.scene.GetMaterials().End(); it++)
    {
        if ((*it)->m_iKind != MATERIAL_STANDARD)
            continue;
        const StandardMaterial* m = static_cast<const StandardMaterial*>(*it);
        const MaterialTextures t = TexturesOf(e, *m);
        e.materialOf[m] = static_cast<int>(e.doc.model.materials.size());
        e.doc.model.materials.push_back(GltfMaterial(*m, t));
    }
}

int MaterialOf(const GltfExport& e, Material* pMaterial, WORD wSub)
{
    if (pMaterial != NULL && pMaterial->m_iKind == MATERIAL_MULTI)
    {
        const MultiMaterial* pMulti = static_cast<MultiMaterial*>(pMaterial);
        pMaterial = wSub < pMulti->m_aSubMaterials.Size() ? pMulti->m_aSubMaterials[wSub] : NULL;
    }
    auto found = e.materialOf.find(pMaterial);
    return found == e.materialOf.end() ? -1 : found->second;
}

} // namespace Conv
