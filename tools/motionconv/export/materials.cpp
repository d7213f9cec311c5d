#include "tools/motionconv/export/materials.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "game/motion/core/texture.h"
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
    const std::string mime = bJpeg && !bHeight ? "image/jpeg" : "image/png";
    std::string image;
    if (e.bBinary)
        image = "{\"bufferView\":" + std::to_string(e.doc.View(bytes.data(), bytes.size())) + ",\"mimeType\":\"" +
                mime + "\"}";
    else
    {
        std::string name = e.output.stem().string() + "_" + fs::path(file).stem().string() +
                           (bHeight ? "_normals" : "") + (mime == "image/jpeg" ? ".jpg" : ".png");
        image = "{\"uri\":" + Quoted(name) + "}";
        e.files.emplace_back(name, std::move(bytes));
    }
    e.doc.images.push_back(image);
    e.doc.textures.push_back("{\"sampler\":0,\"source\":" + std::to_string(e.doc.images.size() - 1) + "}");
    return e.textures[key] = static_cast<int>(e.doc.textures.size() - 1);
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
std::string MaterialJson(const StandardMaterial* m, const MaterialTextures& t)
{
    const bool bDiffuseMap = t.iDiffuse >= 0;
    std::string pbr =
        "{\"baseColorFactor\":[" +
        (bDiffuseMap ? std::string("1,1,1,1")
                     : Number(m->m_vDiffuse.x) + "," + Number(m->m_vDiffuse.y) + "," + Number(m->m_vDiffuse.z) + "," +
                           Number(std::clamp(m->m_fOpacity, 0.0f, 1.0f))) +
        "],\"metallicFactor\":0,\"roughnessFactor\":" + Number(std::clamp(1.0f - m->m_fGlossiness, 0.0f, 1.0f));
    if (bDiffuseMap)
        pbr += ",\"baseColorTexture\":{\"index\":" + std::to_string(t.iDiffuse) + "}";
    std::string mat = "{\"name\":" + Quoted(m->m_Name.CStr()) + ",\"pbrMetallicRoughness\":" + pbr + "}";
    const Vector3 emissive = t.iEmissive >= 0 ? Vector3(1.0f) : m->m_vEmissive;
    mat += ",\"emissiveFactor\":[" + Number(std::clamp(emissive.x, 0.0f, 1.0f)) + "," +
           Number(std::clamp(emissive.y, 0.0f, 1.0f)) + "," + Number(std::clamp(emissive.z, 0.0f, 1.0f)) + "]";
    if (t.iEmissive >= 0)
        mat += ",\"emissiveTexture\":{\"index\":" + std::to_string(t.iEmissive) + "}";
    if (t.iBump >= 0)
        mat += ",\"normalTexture\":{\"index\":" + std::to_string(t.iBump) + "}";
    if (!bDiffuseMap && m->m_fOpacity < 1.0f)
        mat += ",\"alphaMode\":\"BLEND\"";
    if (m->m_iDoubleSided)
        mat += ",\"doubleSided\":true";
    return mat + "}";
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
        e.materialOf[m] = e.doc.materials.size();
        e.doc.materials.push_back(MaterialJson(m, t));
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
    return found == e.materialOf.end() ? -1 : static_cast<int>(found->second);
}

} // namespace Conv
