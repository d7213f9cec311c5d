#include "tools/motionconv/importer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <assimp/DefaultLogger.hpp>
#include <assimp/Importer.hpp>
#include <assimp/LogStream.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "tools/motionconv/pictures.h"

namespace Conv
{
namespace
{

namespace fs = std::filesystem;

constexpr size_t kMaxMeshVertices = 65536;

Vector3 V3(const aiVector3D& v)
{
    return Vector3(v.x, v.y, v.z);
}
Vector3 V3(const aiColor3D& c)
{
    return Vector3(c.r, c.g, c.b);
}

Pose Decompose(const aiMatrix4x4& m)
{
    aiVector3D s, t;
    aiQuaternion q;
    m.Decompose(s, q, t);
    return Pose{V3(t), Quaternion(q.x, q.y, q.z, q.w), V3(s)};
}

template <class KEY>
size_t Bracket(const KEY* pKeys, unsigned n, double t)
{
    size_t i = 0;
    while (i + 2 < n && pKeys[i + 1].mTime <= t)
        i++;
    return i;
}

template <class KEY>
double Fraction(const KEY* pKeys, unsigned n, size_t i, double t)
{
    if (n < 2 || t <= pKeys[0].mTime)
        return 0.0;
    if (t >= pKeys[n - 1].mTime)
        return i + 1 == n - 1 ? 1.0 : 0.0;
    const double dt = pKeys[i + 1].mTime - pKeys[i].mTime;
    return dt > 0.0 ? std::clamp((t - pKeys[i].mTime) / dt, 0.0, 1.0) : 0.0;
}

Vector3 SampleVectors(const aiVectorKey* pKeys, unsigned n, double t)
{
    const size_t i = Bracket(pKeys, n, t);
    const double f = Fraction(pKeys, n, i, t);
    if (n < 2 || f <= 0.0)
        return V3(pKeys[i].mValue);
    const aiVector3D v = pKeys[i].mValue + (pKeys[i + 1].mValue - pKeys[i].mValue) * static_cast<float>(f);
    return V3(v);
}

Quaternion SampleRotations(const aiQuatKey* pKeys, unsigned n, double t)
{
    const size_t i = Bracket(pKeys, n, t);
    const double f = Fraction(pKeys, n, i, t);
    aiQuaternion q = pKeys[i].mValue;
    if (n >= 2 && f > 0.0)
        aiQuaternion::Interpolate(q, pKeys[i].mValue, pKeys[i + 1].mValue, static_cast<float>(f));
    q.Normalize();
    return Quaternion(q.x, q.y, q.z, q.w);
}

// Everything one import needs while it walks the Assimp scene.
class Importer
{
public:
    Importer(const aiScene& scene, const std::string& path, const ImportOptions& options, ImportResult& result)
        : m_Scene(scene),
          m_Folder(fs::path(path).parent_path()),
          m_Options(options),
          m_Result(result),
          m_Model(result.model)
    {
        UpAxisConversion(scene, options.fScale, &m_Root.a1);
    }

    bool Run(std::string& error)
    {
        NameNodes(m_Scene.mRootNode);
        MeasureScene(m_Scene.mRootNode, m_Root);
        for (unsigned i = 0; i < m_Scene.mNumLights; i++)
            m_Lights[m_Scene.mLights[i]->mName.C_Str()] = m_Scene.mLights[i];
        ConvertNode(m_Scene.mRootNode, "", true, error);
        if (!error.empty())
            return false;
        if (m_Model.meshes.empty())
        {
            error = "no triangles in the file";
            return false;
        }
        ConvertCamera();
        ConvertAnimation();
        if (m_Model.lights.empty())
            AddDefaultLight();
        return true;
    }

private:
    void Warn(const std::string& text) { m_Result.warnings.push_back(text); }

    // Unique names the model file can hold, in node order.
    void NameNodes(const aiNode* pNode)
    {
        std::string name = SafeName(pNode->mName.C_Str());
        if (name.empty())
            name = "Node";
        std::string unique = name;
        for (int n = 2; m_UsedNames.count(unique); n++)
            unique = name + "." + std::to_string(n);
        m_UsedNames.insert(unique);
        m_NodeNames[pNode] = unique;
        for (unsigned i = 0; i < pNode->mNumChildren; i++)
            NameNodes(pNode->mChildren[i]);
    }

    std::string UniqueName(const std::string& wanted)
    {
        std::string unique = wanted;
        for (int n = 2; m_UsedNames.count(unique); n++)
            unique = wanted + "." + std::to_string(n);
        m_UsedNames.insert(unique);
        return unique;
    }

    // Bounds of the static scene in world space: the size used for tolerances and distances.
    void MeasureScene(const aiNode* pNode, const aiMatrix4x4& parent)
    {
        const aiMatrix4x4 world = parent * pNode->mTransformation;
        m_World[pNode] = world;
        for (unsigned i = 0; i < pNode->mNumMeshes; i++)
        {
            const aiMesh* pMesh = m_Scene.mMeshes[pNode->mMeshes[i]];
            for (unsigned v = 0; v < pMesh->mNumVertices; v++)
            {
                const aiVector3D p = world * pMesh->mVertices[v];
                m_vMin = Vector3(std::min(m_vMin.x, p.x), std::min(m_vMin.y, p.y), std::min(m_vMin.z, p.z));
                m_vMax = Vector3(std::max(m_vMax.x, p.x), std::max(m_vMax.y, p.y), std::max(m_vMax.z, p.z));
            }
        }
        for (unsigned i = 0; i < pNode->mNumChildren; i++)
            MeasureScene(pNode->mChildren[i], world);
    }

    float Extent() const
    {
        const Vector3 d = m_vMax - m_vMin;
        return m_vMax.x >= m_vMin.x ? std::max(Length(d), 1e-3f) : 1.0f;
    }

    Matrix LocalOf(const aiNode* pNode, bool bRoot) const
    {
        const aiMatrix4x4 local = bRoot ? m_Root * pNode->mTransformation : pNode->mTransformation;
        return FromAssimp(&local.a1);
    }

    void ConvertNode(const aiNode* pNode, const std::string& parent, bool bRoot, std::string& error)
    {
        const std::string& name = m_NodeNames[pNode];
        ObjectHead head{name, parent, LocalOf(pNode, bRoot)};
        auto light = m_Lights.find(pNode->mName.C_Str());
        std::string meshParent = name;
        if (light != m_Lights.end() && ConvertLight(*light->second, head))
            m_Lights.erase(light); // one light per name
        else if (pNode->mNumMeshes > 0)
            meshParent.clear();
        else
            m_Model.helpers.push_back(head);
        if (pNode->mNumMeshes > 0)
        {
            // A light node keeps its name; its meshes hang below it.
            ObjectHead meshHead = meshParent.empty() ? head : ObjectHead{UniqueName(name + ".Mesh"), name, Matrix()};
            if (!ConvertMeshes(pNode, meshHead, error))
                return;
        }
        for (unsigned i = 0; i < pNode->mNumChildren && error.empty(); i++)
            ConvertNode(pNode->mChildren[i], m_ObjectNames.count(pNode) ? m_ObjectNames[pNode] : name, false, error);
    }

    bool ConvertLight(const aiLight& source, const ObjectHead& head)
    {
        if (source.mType == aiLightSource_AMBIENT || source.mType == aiLightSource_AREA ||
            source.mType == aiLightSource_UNDEFINED)
        {
            Warn("light \"" + head.name + "\" is of a kind the engine has no equivalent for; left out");
            return false;
        }
        LightData light;
        static_cast<ObjectHead&>(light) = head;
        // The light's own offset in its node, applied before the node's transform.
        Matrix offset;
        Vector3 vPosition = V3(source.mPosition);
        light.vDirection = V3(source.mDirection);
        if (source.mType == aiLightSource_DIRECTIONAL)
        {
            Vector3 d = light.vDirection;
            Normalize(d);
            vPosition = vPosition - d * (100.0f * Extent());
            Warn("directional light \"" + head.name + "\" written as an omni light far away against its direction");
        }
        SetTranslation(offset, vPosition);
        light.local = offset * head.local;
        light.iType = source.mType == aiLightSource_SPOT ? LIGHT_SPOT : LIGHT_OMNI;
        Vector3 vColor = V3(source.mColorDiffuse);
        const float fMax = std::max({vColor.x, vColor.y, vColor.z});
        light.fIntensity = fMax > 1.0f ? fMax : 1.0f;
        light.vColor = vColor * (1.0f / light.fIntensity);
        light.fSpotInner = source.mAngleInnerCone * 57.29578f;
        light.fSpotOuter = source.mAngleOuterCone * 57.29578f;
        m_Model.lights.push_back(light);
        return true;
    }

    // The index of the converted material of an Assimp material, converting it on first use.
    size_t MaterialIndex(unsigned iSource)
    {
        auto found = m_Materials.find(iSource);
        if (found != m_Materials.end())
            return found->second;
        m_Model.materials.push_back(ConvertMaterial(*m_Scene.mMaterials[iSource], iSource));
        return m_Materials[iSource] = m_Model.materials.size() - 1;
    }

    MaterialData ConvertMaterial(const aiMaterial& source, unsigned iSource)
    {
        MaterialData mat;
        std::string name = SafeName(source.GetName().C_Str());
        if (name.empty())
            name = "Material" + std::to_string(iSource);
        mat.name = name;
        for (int n = 2; m_MaterialNames.count(mat.name); n++)
            mat.name = name + "." + std::to_string(n);
        m_MaterialNames.insert(mat.name);

        aiColor4D color;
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
        {
            // Metallic-roughness: highlights tinted by the base colour as the surface is metal,
            // sharper and stronger as it is smooth.
            const float fSmooth = 1.0f - std::clamp(fRoughness, 0.0f, 1.0f);
            const float m = std::clamp(fMetallic, 0.0f, 1.0f);
            mat.vSpecular = Vector3(1.0f) * (1.0f - m) + mat.vDiffuse * m;
            mat.fGlossiness = fSmooth;
            mat.fSpecularLevel = 0.5f * fSmooth * fSmooth;
        }
        else if (bSpecGloss)
        {
            if (source.Get(AI_MATKEY_COLOR_SPECULAR, c3) == AI_SUCCESS)
                mat.vSpecular = V3(c3);
            mat.fGlossiness = std::clamp(fGlossiness, 0.0f, 1.0f);
            mat.fSpecularLevel = 0.5f * mat.fGlossiness * mat.fGlossiness;
        }
        else
        {
            // Phong / Blinn sources: the exponent over 150 and the highlight strength over 8,
            // the ranges the renderer's shaders scale them back by.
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
        AddTexture(source, mat, {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}, "_d");
        AddTexture(source, mat, {aiTextureType_EMISSIVE}, "_e");
        if (!AddTexture(source, mat, {aiTextureType_NORMALS}, "_b"))
            AddTexture(source, mat, {aiTextureType_HEIGHT}, "_b");
        return mat;
    }

    // Reads the picture of a texture slot: embedded in the file, or a file beside it.
    bool ReadPicture(const std::string& reference, Picture& picture, std::string& reason)
    {
        if (const aiTexture* pEmbedded = m_Scene.GetEmbeddedTexture(reference.c_str()))
        {
            if (pEmbedded->mHeight == 0)
                return DecodePicture(reinterpret_cast<const uint8_t*>(pEmbedded->pcData), pEmbedded->mWidth, picture,
                                     reason);
            picture.width = static_cast<int>(pEmbedded->mWidth);
            picture.height = static_cast<int>(pEmbedded->mHeight);
            picture.rgba.clear();
            for (unsigned i = 0; i < pEmbedded->mWidth * pEmbedded->mHeight; i++)
            {
                const aiTexel& t = pEmbedded->pcData[i];
                picture.rgba.insert(picture.rgba.end(), {t.r, t.g, t.b, t.a});
            }
            return true;
        }
        std::string file = reference;
        std::replace(file.begin(), file.end(), '\\', '/');
        for (const fs::path& candidate : {m_Folder / file, m_Folder / fs::path(file).filename()})
            if (DecodePictureFile(candidate.string(), picture, reason))
                return true;
        return false;
    }

    // Adds the first texture of the given slots as a PNG with the role marker; false when the
    // material has none that can be read.
    bool AddTexture(const aiMaterial& source, MaterialData& mat, std::initializer_list<aiTextureType> types,
                    const std::string& role)
    {
        aiString path;
        aiTextureType type = aiTextureType_NONE;
        for (aiTextureType t : types)
            if (source.GetTextureCount(t) > 0 && source.GetTexture(t, 0, &path) == AI_SUCCESS)
            {
                type = t;
                break;
            }
        if (type == aiTextureType_NONE)
            return false;
        const std::string reference = path.C_Str();
        const std::string key = reference + "|" + role;
        auto done = m_Pictures.find(key);
        if (done != m_Pictures.end())
        {
            mat.textures.push_back(done->second);
            return true;
        }
        Picture picture;
        std::string reason;
        if (!ReadPicture(reference, picture, reason))
        {
            Warn("texture \"" + reference + "\" of material \"" + mat.name + "\" cannot be read (" + reason +
                 "); the material is drawn without it");
            return false;
        }
        if (type == aiTextureType_NORMALS)
        {
            bool bFlattened = false;
            picture = HeightFromNormals(picture, bFlattened);
            if (bFlattened)
                Warn("normal map \"" + reference + "\" holds more relief than the height map's range; written flatter");
        }
        picture.file = PictureName(reference, mat.name, role);
        m_Pictures[key] = picture.file;
        mat.textures.push_back(picture.file);
        m_Model.pictures.push_back(std::move(picture));
        return true;
    }

    // A file name of letters, digits and '_' (no dot before the role marker), unique.
    std::string PictureName(const std::string& reference, const std::string& material, const std::string& role)
    {
        std::string file = reference;
        std::replace(file.begin(), file.end(), '\\', '/');
        std::string base = file.empty() || file[0] == '*' ? material : fs::path(file).stem().string();
        for (char& c : base)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
                c = '_';
        if (base.empty())
            base = "texture";
        std::string name = base + role + ".png";
        for (int n = 2; m_PictureFiles.count(name); n++)
            name = base + "_" + std::to_string(n) + role + ".png";
        m_PictureFiles.insert(name);
        return name;
    }

    // The node's meshes as one engine mesh (several materials make a multi-material), split
    // into parts of at most 65,536 vertices hung below the first part.
    bool ConvertMeshes(const aiNode* pNode, ObjectHead head, std::string& error)
    {
        std::vector<const aiMesh*> sources;
        std::vector<size_t> materials;
        for (unsigned i = 0; i < pNode->mNumMeshes; i++)
        {
            const aiMesh* pMesh = m_Scene.mMeshes[pNode->mMeshes[i]];
            if (!(pMesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
                continue;
            if (pMesh->mNumVertices > kMaxMeshVertices)
            {
                error = "mesh \"" + std::string(pMesh->mName.C_Str()) + "\" cannot be split to 65,536 vertices";
                return false;
            }
            for (unsigned v = 0; v < pMesh->mNumVertices; v++)
                if (!std::isfinite(pMesh->mVertices[v].x) || !std::isfinite(pMesh->mVertices[v].y) ||
                    !std::isfinite(pMesh->mVertices[v].z))
                {
                    error =
                        "mesh \"" + std::string(pMesh->mName.C_Str()) + "\" has vertex positions that are not numbers";
                    return false;
                }
            if (pMesh->HasBones() && m_Skinned.insert(pMesh).second)
                Warn("mesh \"" + std::string(pMesh->mName.C_Str()) +
                     "\" is skinned; written in its bind pose (the engine has no skinning)");
            sources.push_back(pMesh);
            const size_t m = MaterialIndex(pMesh->mMaterialIndex);
            if (std::find(materials.begin(), materials.end(), m) == materials.end())
                materials.push_back(m);
        }
        if (sources.empty())
        {
            m_Model.helpers.push_back(head);
            return true;
        }
        std::string material = m_Model.materials[materials[0]].name;
        if (materials.size() > 1)
        {
            MultiMaterialData multi{UniqueMaterialName(head.name + ".Multi"), {}};
            for (size_t m : materials)
                multi.subMaterials.push_back(m_Model.materials[m].name);
            m_Model.multiMaterials.push_back(multi);
            material = multi.name;
        }
        // Parts: runs of source meshes that fit 16-bit indices together.
        std::vector<std::vector<const aiMesh*>> parts(1);
        size_t vertices = 0;
        for (const aiMesh* pMesh : sources)
        {
            if (vertices + pMesh->mNumVertices > kMaxMeshVertices)
            {
                parts.emplace_back();
                vertices = 0;
            }
            parts.back().push_back(pMesh);
            vertices += pMesh->mNumVertices;
        }
        bool bMorph = parts.size() == 1;
        for (const aiMesh* pMesh : sources)
            bMorph = bMorph && pMesh->mNumAnimMeshes > 0;
        if (bMorph && !IsMorphBase(head.name))
            head.name = UniqueName(head.name + "_morph01");
        m_ObjectNames[pNode] = head.name;
        for (size_t p = 0; p < parts.size(); p++)
        {
            MeshData mesh;
            static_cast<ObjectHead&>(mesh) =
                p == 0 ? head
                       : ObjectHead{UniqueName(head.name + ".Part" + std::to_string(p + 1)), head.name, Matrix()};
            mesh.material = material;
            for (const aiMesh* pMesh : parts[p])
            {
                const size_t iSub = std::find(materials.begin(), materials.end(), m_Materials[pMesh->mMaterialIndex]) -
                                    materials.begin();
                AppendGeometry(*pMesh, NULL, static_cast<WORD>(iSub), mesh);
            }
            m_Model.meshes.push_back(std::move(mesh));
        }
        if (parts.size() > 1)
            Warn("mesh \"" + head.name + "\" has more than 65,536 vertices; split into " +
                 std::to_string(parts.size()) + " meshes");
        if (bMorph)
            AddMorphShapes(sources, materials, m_Model.meshes.size() - 1);
        return true;
    }

    static bool IsMorphBase(const std::string& name)
    {
        return name.size() > 8 && name.compare(name.size() - 8, 8, "_morph01") == 0;
    }

    std::string UniqueMaterialName(const std::string& wanted)
    {
        std::string unique = wanted;
        for (int n = 2; m_MaterialNames.count(unique); n++)
            unique = wanted + "." + std::to_string(n);
        m_MaterialNames.insert(unique);
        return unique;
    }

    // Vertices and triangles of one source mesh added to an engine mesh; with pShape, the
    // positions and normals of that morph shape instead of the base's.
    static void AppendGeometry(const aiMesh& source, const aiAnimMesh* pShape, WORD wSub, MeshData& mesh)
    {
        const size_t first = mesh.vertices.size();
        const aiVector3D* pPositions = pShape && pShape->mVertices ? pShape->mVertices : source.mVertices;
        const aiVector3D* pNormals = pShape && pShape->mNormals ? pShape->mNormals : source.mNormals;
        mesh.bTexCoords = mesh.bTexCoords || source.HasTextureCoords(0);
        for (unsigned i = 0; i < source.mNumVertices; i++)
        {
            Vertex v{};
            v.x = pPositions[i].x;
            v.y = pPositions[i].y;
            v.z = pPositions[i].z;
            if (pNormals)
            {
                v.nx = pNormals[i].x;
                v.ny = pNormals[i].y;
                v.nz = pNormals[i].z;
            }
            v.r = v.g = v.b = 1.0f;
            if (source.HasVertexColors(0))
            {
                v.r = std::clamp(source.mColors[0][i].r, 0.0f, 1.0f);
                v.g = std::clamp(source.mColors[0][i].g, 0.0f, 1.0f);
                v.b = std::clamp(source.mColors[0][i].b, 0.0f, 1.0f);
            }
            if (source.HasTextureCoords(0))
            {
                v.u = source.mTextureCoords[0][i].x;
                v.v = source.mTextureCoords[0][i].y;
            }
            mesh.vertices.push_back(v);
        }
        for (unsigned f = 0; f < source.mNumFaces; f++)
        {
            const aiFace& face = source.mFaces[f];
            if (face.mNumIndices != 3)
                continue;
            mesh.triangles.push_back(Triangle{static_cast<WORD>(first + face.mIndices[0]),
                                              static_cast<WORD>(first + face.mIndices[1]),
                                              static_cast<WORD>(first + face.mIndices[2]), wSub});
        }
    }

    // "<base>_morphNN" meshes beside the base "<name>_morph01": same parent, matrix, material
    // and triangles, the shape's positions and normals. Every source mesh of the base (one per
    // material) holds its part of each shape.
    void AddMorphShapes(const std::vector<const aiMesh*>& sources, const std::vector<size_t>& materials, size_t iBase)
    {
        unsigned shapes = UINT_MAX;
        for (const aiMesh* pMesh : sources)
            shapes = std::min(shapes, pMesh->mNumAnimMeshes);
        const MeshData base = m_Model.meshes[iBase]; // a copy: the list grows below
        const std::string stem = base.name.substr(0, base.name.size() - 2);
        for (unsigned k = 0; k < shapes; k++)
        {
            char number[16];
            std::snprintf(number, sizeof number, "%02u", k + 2);
            MeshData shape;
            static_cast<ObjectHead&>(shape) = ObjectHead{stem + number, base.parent, base.local};
            shape.material = base.material;
            bool bComplete = true;
            for (const aiMesh* pMesh : sources)
            {
                const aiAnimMesh* pShape = pMesh->mAnimMeshes[k];
                bComplete = bComplete && pShape->mNumVertices == pMesh->mNumVertices && pShape->mVertices != NULL;
                const size_t iSub = std::find(materials.begin(), materials.end(), m_Materials[pMesh->mMaterialIndex]) -
                                    materials.begin();
                AppendGeometry(*pMesh, pShape, static_cast<WORD>(iSub), shape);
            }
            if (!bComplete || shape.vertices.size() != base.vertices.size())
            {
                Warn("morph shape " + std::to_string(k + 1) + " of \"" + base.name +
                     "\" has another vertex count; left out");
                continue;
            }
            shape.name = UniqueName(shape.name);
            shape.triangles = base.triangles;
            m_Model.meshes.push_back(std::move(shape));
        }
    }

    // The first camera as "Camera01" (at the camera) and "Camera01.Target" (along its view),
    // both hung below the camera's node so they follow its animation.
    void ConvertCamera()
    {
        if (m_Scene.mNumCameras == 0)
            return;
        if (m_Scene.mNumCameras > 1)
            Warn(std::to_string(m_Scene.mNumCameras) + " cameras in the file; only the first is converted");
        const aiCamera& camera = *m_Scene.mCameras[0];
        const aiNode* pNode = m_Scene.mRootNode->FindNode(camera.mName);
        if (pNode == NULL)
        {
            Warn("camera \"" + std::string(camera.mName.C_Str()) + "\" has no node; left out");
            return;
        }
        const std::string node = m_ObjectNames.count(pNode) ? m_ObjectNames[pNode] : m_NodeNames[pNode];
        if (m_UsedNames.count("Camera01") && m_UsedNames.count("Camera01.Target"))
            return; // the file has the engine's camera already (one this converter exported)
        // The camera's node may itself be the eye (files written by this converter's export, or
        // 3DS cameras named so); another object of that name leaves the camera out.
        std::string eyeName = node;
        if (node != "Camera01")
        {
            if (m_UsedNames.count("Camera01"))
            {
                Warn("another object is named \"Camera01\"; the file's camera is left out");
                return;
            }
            Matrix eye;
            SetTranslation(eye, V3(camera.mPosition));
            eyeName = UniqueName("Camera01");
            m_Model.helpers.push_back(ObjectHead{eyeName, node, eye});
        }
        if (m_UsedNames.count("Camera01.Target"))
            return;
        // A target node of the file's own (3DS cameras have one) carries the target.
        const aiNode* pTarget = m_Scene.mRootNode->FindNode((std::string(camera.mName.C_Str()) + ".Target").c_str());
        if (pTarget != NULL)
        {
            m_Model.helpers.push_back(ObjectHead{UniqueName("Camera01.Target"), m_NodeNames[pTarget], Matrix()});
            return;
        }
        // Otherwise a point along the view at the distance of the scene's centre.
        const aiMatrix4x4& world = m_World[pNode];
        const aiVector3D centre((m_vMin.x + m_vMax.x) * 0.5f, (m_vMin.y + m_vMax.y) * 0.5f,
                                (m_vMin.z + m_vMax.z) * 0.5f);
        const aiVector3D position = world * camera.mPosition;
        float fDistance = (centre - position).Length();
        const float fNodeScale = aiVector3D(world.a1, world.b1, world.c1).Length();
        if (fNodeScale > 0.0f)
            fDistance /= fNodeScale;
        if (!(fDistance > 1e-3f))
            fDistance = 1.0f;
        aiVector3D look = camera.mLookAt;
        look.Normalize();
        Matrix target;
        SetTranslation(target, V3(camera.mPosition + look * fDistance));
        m_Model.helpers.push_back(ObjectHead{UniqueName("Camera01.Target"), node, target});
    }

    // The Direct3D renderer draws nothing without a light: one white omni light above and in
    // front of the scene, well outside it.
    void AddDefaultLight()
    {
        LightData light;
        light.name = UniqueName("DefaultLight");
        const Vector3 vCentre = m_vMax.x >= m_vMin.x ? (m_vMin + m_vMax) * 0.5f : Vector3(0.0f);
        const aiVector3D centre = m_Root * aiVector3D(vCentre.x, vCentre.y, vCentre.z);
        const float fSize = Extent() * m_Options.fScale;
        SetTranslation(light.local,
                       Vector3(centre.x, centre.y, centre.z) + Vector3(0.5f, -1.0f, 1.0f) * (2.0f * fSize));
        m_Model.lights.push_back(light);
        Warn("no light in the file; added the omni light \"" + light.name + "\" (the Direct3D renderer needs one)");
    }

    void ConvertAnimation()
    {
        if (m_Scene.mNumAnimations == 0)
            return;
        if (m_Scene.mNumAnimations > 1)
            Warn(std::to_string(m_Scene.mNumAnimations) + " animations in the file; only the first is converted");
        const aiAnimation& anim = *m_Scene.mAnimations[0];
        const double fTicks = anim.mTicksPerSecond > 0.0 ? anim.mTicksPerSecond : 25.0;
        const double fMsPerTick = 1000.0 / fTicks;
        const double fLength = anim.mDuration * fMsPerTick;
        AnimationData& out = m_Result.animation;
        out.fLength = static_cast<float>(fLength > 0.0 ? fLength : 1.0);
        for (unsigned c = 0; c < anim.mNumChannels; c++)
        {
            const aiNodeAnim& channel = *anim.mChannels[c];
            const aiNode* pNode = m_Scene.mRootNode->FindNode(channel.mNodeName);
            if (pNode == NULL)
            {
                Warn("animation channel \"" + std::string(channel.mNodeName.C_Str()) + "\" drives no node; left out");
                continue;
            }
            const bool bRoot = pNode == m_Scene.mRootNode;
            const Pose rest = Decompose(pNode->mTransformation);
            const aiMatrix4x4 root = m_Root;
            PoseSampler sampler = [&channel, rest, bRoot, root, fMsPerTick](double fMs) {
                Pose pose = SampleChannel(channel, rest, fMs / fMsPerTick);
                return bRoot ? ApplyRoot(root, pose) : pose;
            };
            std::vector<double> times{0.0, fLength};
            if (m_Options.fFps > 0.0f)
                for (double t = 1000.0 / m_Options.fFps; t < fLength; t += 1000.0 / m_Options.fFps)
                    times.push_back(t);
            else
            {
                for (unsigned i = 0; i < channel.mNumPositionKeys; i++)
                    times.push_back(channel.mPositionKeys[i].mTime * fMsPerTick);
                for (unsigned i = 0; i < channel.mNumRotationKeys; i++)
                    times.push_back(channel.mRotationKeys[i].mTime * fMsPerTick);
                for (unsigned i = 0; i < channel.mNumScalingKeys; i++)
                    times.push_back(channel.mScalingKeys[i].mTime * fMsPerTick);
            }
            times.erase(std::remove_if(times.begin(), times.end(), [&](double t) { return t < 0.0 || t > fLength; }),
                        times.end());
            const std::string name = m_ObjectNames.count(pNode) ? m_ObjectNames[pNode] : m_NodeNames[pNode];
            // A fixed rate asked for is kept: no keys are added between.
            const float fTolerance = m_Options.fFps > 0.0f ? INFINITY : kTrackTolerance;
            TrackData track{name, BuildKeys(name, out.fLength, times, sampler, Extent(), fTolerance)};
            out.tracks.push_back(std::move(track));
        }
        m_Result.bAnimated = !out.tracks.empty();
    }

    // The root's pose with the up-axis rotation and scale in front of it.
    static Pose ApplyRoot(const aiMatrix4x4& root, const Pose& pose)
    {
        aiVector3D s, t;
        aiQuaternion q;
        root.Decompose(s, q, t);
        const aiQuaternion rotation =
            q * aiQuaternion(pose.qRotation.w, pose.qRotation.x, pose.qRotation.y, pose.qRotation.z);
        const aiVector3D position = root * aiVector3D(pose.vPosition.x, pose.vPosition.y, pose.vPosition.z);
        return Pose{V3(position), Quaternion(rotation.x, rotation.y, rotation.z, rotation.w), pose.vScale * s.x};
    }

    const aiScene& m_Scene;
    fs::path m_Folder;
    const ImportOptions& m_Options;
    ImportResult& m_Result;
    ModelData& m_Model;
    aiMatrix4x4 m_Root;
    std::map<const aiNode*, std::string> m_NodeNames;   // every node's unique name
    std::map<const aiNode*, std::string> m_ObjectNames; // where the object's name differs (morph bases)
    std::map<const aiNode*, aiMatrix4x4> m_World;
    std::set<std::string> m_UsedNames, m_MaterialNames, m_PictureFiles;
    std::map<std::string, const aiLight*> m_Lights;
    std::map<unsigned, size_t> m_Materials;
    std::map<std::string, std::string> m_Pictures;
    std::set<const aiMesh*> m_Skinned;
    Vector3 m_vMin{1e30f}, m_vMax{-1e30f};
};

// Collects what Assimp reports as errors while it reads. A file it reads only in part (a
// material it cannot find, a face it drops) is refused rather than converted into something
// else; features it says it does not support are only warned about.
class ErrorLog : public Assimp::LogStream
{
public:
    ErrorLog()
    {
        Assimp::DefaultLogger::create("", Assimp::Logger::NORMAL, 0u);
        Assimp::DefaultLogger::get()->attachStream(this, Assimp::Logger::Err);
    }
    ~ErrorLog() override
    {
        Assimp::DefaultLogger::get()->detachStream(this, Assimp::Logger::Err);
        Assimp::DefaultLogger::kill();
    }
    void write(const char* szMessage) override
    {
        std::string text = szMessage;
        // "Error, T0: text\n" -> "text"
        const size_t colon = text.find(": ");
        if (text.compare(0, 5, "Error") == 0 && colon != std::string::npos)
            text = text.substr(colon + 2);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const bool bUnsupported =
            lower.find("not supported") != std::string::npos || lower.find("unsupported") != std::string::npos;
        (bUnsupported ? m_Unsupported : m_Errors).push_back(text);
    }
    const std::vector<std::string>& Errors() const { return m_Errors; }
    const std::vector<std::string>& Unsupported() const { return m_Unsupported; }

private:
    std::vector<std::string> m_Errors, m_Unsupported;
};

// An OFF file declares its vertex and face counts first; Assimp's reader loops over them before
// it notices the file is shorter, which for a damaged count takes hours. Each element needs at
// least two characters, so counts beyond the file's size (fSize bytes) are refused at once.
bool PlausibleOffCounts(std::istream& in, double fSize, std::string& error)
{
    std::string signature;
    double fVertices = 0.0, fFaces = 0.0;
    if (!(in >> signature) || signature.find("OFF") == std::string::npos || !(in >> fVertices >> fFaces))
        return true; // not OFF, or Assimp's own reader will say what is wrong
    if (fVertices + fFaces <= fSize / 2.0)
        return true;
    error = "the header declares " + std::to_string(static_cast<long long>(fVertices)) + " vertices and " +
            std::to_string(static_cast<long long>(fFaces)) + " faces, more than the file holds";
    return false;
}

// Reading a file and reading from memory alike: Assimp set up as the conversion needs it, read
// (which reads with the flags given), then the post-processing and the conversion. Textures the
// file names are looked for relative to path's folder.
bool ImportScene(const std::function<const aiScene*(Assimp::Importer&, unsigned)>& read, const std::string& path,
                 const ImportOptions& options, ImportResult& result, std::string& error)
{
    ErrorLog log;
    Assimp::Importer importer;
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    importer.SetPropertyInteger(AI_CONFIG_PP_SLM_VERTEX_LIMIT, static_cast<int>(kMaxMeshVertices));
    const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals |
                           aiProcess_SortByPType | aiProcess_SplitLargeMeshes | aiProcess_FlipUVs |
                           aiProcess_FindInvalidData | aiProcess_ValidateDataStructure;
    // Reading first, on its own: what the reader reports as errors is damage in the file. The
    // steps after it only report on data they then repair or drop.
    const aiScene* pScene = read(importer, aiProcess_ValidateDataStructure);
    if (pScene != NULL && !log.Errors().empty())
    {
        error = log.Errors().front();
        return false;
    }
    if (pScene != NULL)
        pScene = importer.ApplyPostProcessing(flags);
    if (pScene == NULL)
    {
        error = importer.GetErrorString();
        if (error.empty())
            error = "the file cannot be read";
        return false;
    }
    for (const std::string& text : log.Unsupported())
        result.warnings.push_back(text);
    if ((pScene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || pScene->mRootNode == NULL || pScene->mNumMeshes == 0)
    {
        error = "no triangles in the file";
        return false;
    }
    try
    {
        Importer converter(*pScene, path, options, result);
        return converter.Run(error);
    }
    catch (const std::exception& e)
    {
        error = e.what();
        return false;
    }
}

} // namespace

Matrix FromAssimp(const float* m)
{
    Matrix out;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            out.m[4 * r + c] = m[4 * c + r];
    return out;
}

void UpAxisConversion(const aiScene& scene, float fScale, float out[16])
{
    int32_t iUp = 1, iSign = 1;
    if (scene.mMetaData != NULL)
    {
        scene.mMetaData->Get("UpAxis", iUp);
        scene.mMetaData->Get("UpAxisSign", iSign);
    }
    aiMatrix4x4 rotation;
    const float fHalfPi = 1.5707963f;
    switch (iUp)
    {
    case 0: // X up: turn +X onto +Z about Y
        aiMatrix4x4::RotationY(iSign < 0 ? fHalfPi : -fHalfPi, rotation);
        break;
    case 2:
        if (iSign < 0)
            aiMatrix4x4::RotationX(2.0f * fHalfPi, rotation);
        break;
    default: // Y up: turn +Y onto +Z about X
        aiMatrix4x4::RotationX(iSign < 0 ? -fHalfPi : fHalfPi, rotation);
        break;
    }
    aiMatrix4x4 scale;
    aiMatrix4x4::Scaling(aiVector3D(fScale), scale);
    const aiMatrix4x4 root = scale * rotation;
    std::copy(&root.a1, &root.a1 + 16, out);
}

Pose SampleChannel(const aiNodeAnim& channel, const Pose& rest, double fTicks)
{
    Pose pose = rest;
    if (channel.mNumPositionKeys > 0)
        pose.vPosition = SampleVectors(channel.mPositionKeys, channel.mNumPositionKeys, fTicks);
    if (channel.mNumRotationKeys > 0)
        pose.qRotation = SampleRotations(channel.mRotationKeys, channel.mNumRotationKeys, fTicks);
    if (channel.mNumScalingKeys > 0)
        pose.vScale = SampleVectors(channel.mScalingKeys, channel.mNumScalingKeys, fTicks);
    return pose;
}

bool ImportFile(const std::string& path, const ImportOptions& options, ImportResult& result, std::string& error)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
    {
        error = fs::exists(path, ec) ? "not a file" : "no such file";
        return false;
    }
    {
        std::ifstream in(path, std::ios::binary);
        if (!PlausibleOffCounts(in, static_cast<double>(fs::file_size(path, ec)), error))
            return false;
    }
    return ImportScene([&](Assimp::Importer& importer, unsigned flags) { return importer.ReadFile(path, flags); }, path,
                       options, result, error);
}

bool ImportMemory(const void* pData, size_t size, const std::string& hint, const ImportOptions& options,
                  ImportResult& result, std::string& error)
{
    std::istringstream in(std::string(static_cast<const char*>(pData), size));
    if (!PlausibleOffCounts(in, static_cast<double>(size), error))
        return false;
    return ImportScene([&](Assimp::Importer& importer,
                           unsigned flags) { return importer.ReadFileFromMemory(pData, size, flags, hint.c_str()); },
                       "", options, result, error);
}

} // namespace Conv
