#include "tools/motionconv/exporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <assimp/scene.h>

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/motion/core/texture.h"
#include "tools/motionconv/convmodel.h"
#include "tools/motionconv/output.h"
#include "tools/motionconv/pictures.h"
#include "tools/motionconv/tracks.h"

namespace Conv
{
namespace
{

namespace fs = std::filesystem;

// Z-up to Y-up for row vectors: (x, y, z) becomes (x, z, -y).
Matrix ToYUp()
{
    Matrix m;
    m.m[5] = 0.0f;
    m.m[6] = -1.0f;
    m.m[9] = 1.0f;
    m.m[10] = 0.0f;
    return m;
}

std::string Number(double f)
{
    if (!std::isfinite(f))
        f = 0.0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", f);
    return buf;
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 32)
        {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Appends text to a comma-separated list.
void Append(std::string& list, const std::string& text)
{
    if (!list.empty() && list.back() != '[' && list.back() != '{')
        list += ',';
    list += text;
}

template <class T>
std::string JoinList(const std::vector<T>& items, std::string (*format)(const T&))
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); i++)
        Append(out, format(items[i]));
    return out + "]";
}

std::string Numbers(const std::vector<double>& values)
{
    std::string out = "[";
    for (size_t i = 0; i < values.size(); i++)
        Append(out, Number(values[i]));
    return out + "]";
}

Pose DecomposeRow(const Matrix& m)
{
    aiMatrix4x4 column;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            (&column.a1)[4 * c + r] = m.m[4 * r + c];
    aiVector3D s, t;
    aiQuaternion q;
    column.Decompose(s, q, t);
    return Pose{Vector3(t.x, t.y, t.z), Quaternion(q.x, q.y, q.z, q.w), Vector3(s.x, s.y, s.z)};
}

bool Mirrors(const Matrix& m)
{
    const Vector3 r1(m.m[0], m.m[1], m.m[2]), r2(m.m[4], m.m[5], m.m[6]), r3(m.m[8], m.m[9], m.m[10]);
    return Dot(Cross(r1, r2), r3) < 0.0f;
}

// The glTF document being built: JSON arrays as lists of object texts, one binary buffer.
class Document
{
public:
    // Appends bytes to the buffer (4-byte aligned) as a buffer view; its index.
    size_t View(const void* pData, size_t size, int iTarget = 0)
    {
        while (m_Bin.size() % 4)
            m_Bin.push_back(0);
        const size_t offset = m_Bin.size();
        m_Bin.insert(m_Bin.end(), static_cast<const uint8_t*>(pData), static_cast<const uint8_t*>(pData) + size);
        std::string view =
            "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(size);
        if (iTarget)
            view += ",\"target\":" + std::to_string(iTarget);
        views.push_back(view + "}");
        return views.size() - 1;
    }

    // Floats, n to an element ("SCALAR", "VEC2", ...); bounds when asked (positions, times).
    size_t Floats(const std::vector<float>& data, int n, bool bBounds, int iTarget = 34962)
    {
        static const char* const kTypes[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
        const size_t view = View(data.data(), data.size() * sizeof(float), iTarget);
        std::string accessor = "{\"bufferView\":" + std::to_string(view) +
                               ",\"componentType\":5126,\"count\":" + std::to_string(data.size() / n) + ",\"type\":\"" +
                               kTypes[n] + "\"";
        if (bBounds)
        {
            std::vector<double> lo(n, 1e30), hi(n, -1e30);
            for (size_t i = 0; i < data.size(); i++)
            {
                lo[i % n] = std::min<double>(lo[i % n], data[i]);
                hi[i % n] = std::max<double>(hi[i % n], data[i]);
            }
            accessor += ",\"min\":" + Numbers(lo) + ",\"max\":" + Numbers(hi);
        }
        accessors.push_back(accessor + "}");
        return accessors.size() - 1;
    }

    size_t Indices(const std::vector<uint32_t>& indices, bool bShort)
    {
        size_t view;
        if (bShort)
        {
            std::vector<uint16_t> shorts(indices.begin(), indices.end());
            view = View(shorts.data(), shorts.size() * 2, 34963);
        }
        else
            view = View(indices.data(), indices.size() * 4, 34963);
        accessors.push_back("{\"bufferView\":" + std::to_string(view) +
                            ",\"componentType\":" + (bShort ? "5123" : "5125") +
                            ",\"count\":" + std::to_string(indices.size()) + ",\"type\":\"SCALAR\"}");
        return accessors.size() - 1;
    }

    std::string Json(const std::string& bufferUri) const
    {
        auto array = [](const char* szName, const std::vector<std::string>& items) {
            if (items.empty())
                return std::string();
            std::string out = std::string(",\"") + szName + "\":[";
            for (size_t i = 0; i < items.size(); i++)
                Append(out, items[i]);
            return out + "]";
        };
        std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"motionconv\"}";
        if (!lights.empty())
            json += ",\"extensionsUsed\":[\"KHR_lights_punctual\"]";
        json += ",\"scene\":0,\"scenes\":[{\"nodes\":" +
                JoinList<size_t>(roots, [](const size_t& i) { return std::to_string(i); }) + "}]";
        json += array("nodes", nodes) + array("meshes", meshes) + array("materials", materials);
        json += array("textures", textures) + array("images", images);
        if (!textures.empty())
            json += ",\"samplers\":[{\"magFilter\":9729,\"minFilter\":9987,\"wrapS\":10497,\"wrapT\":10497}]";
        json += array("cameras", cameras) + array("animations", animations) + array("accessors", accessors);
        json += array("bufferViews", views);
        json += ",\"buffers\":[{\"byteLength\":" + std::to_string(m_Bin.size()) +
                (bufferUri.empty() ? "" : ",\"uri\":" + Quoted(bufferUri)) + "}]";
        if (!lights.empty())
            json += ",\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[" + Join(lights) + "]}}";
        return json + "}";
    }

    const std::vector<uint8_t>& Bin() const { return m_Bin; }

    std::vector<std::string> nodes, meshes, materials, textures, images, cameras, animations, accessors, views, lights;
    std::vector<size_t> roots;

private:
    static std::string Join(const std::vector<std::string>& items)
    {
        std::string out;
        for (size_t i = 0; i < items.size(); i++)
        {
            if (i)
                out += ',';
            out += items[i];
        }
        return out;
    }

    std::vector<uint8_t> m_Bin;
};

// One animated property of a node, sampled.
struct Sampled
{
    size_t node;
    std::vector<Key> keys;
};

class Exporter
{
public:
    Exporter(Scene& scene, Animation* pAnim, bool bBinary, const fs::path& output, std::vector<std::string>& warnings)
        : m_Scene(scene),
          m_pAnim(pAnim),
          m_bBinary(bBinary),
          m_Output(output),
          m_Warnings(warnings)
    {
    }

    void Run()
    {
        MeasureScene();
        AddMaterials();
        // Node numbers first, so children can be listed by number.
        for (List<Object*>::Iterator it = m_Scene.GetObjects().Begin(); it != m_Scene.GetObjects().End(); it++)
            if (!IsShapeOfBase(*it))
                m_NodeOf[*it] = m_Objects.size(), m_Objects.push_back(*it);
        for (Object* pObject : m_Objects)
            AddNode(pObject);
        AddCameraLens();
        AddAnimation();
    }

    Document& Doc() { return m_Doc; }
    std::vector<std::pair<std::string, std::vector<uint8_t>>>& Files() { return m_Files; }

private:
    // A morph shape drawn through its base: exported as a morph target of the base's mesh.
    bool IsShapeOfBase(const Object* pObject) const
    {
        if (pObject->m_iKind != OBJECT_MESH || !IsMorphShape(pObject->m_Name.CStr()))
            return false;
        return BaseOf(static_cast<const Mesh*>(pObject)) != NULL;
    }

    Mesh* BaseOf(const Mesh* pShape) const
    {
        const std::string name = pShape->m_Name.CStr();
        const std::string base = name.substr(0, name.rfind("_morph")) + "_morph01";
        Mesh* pBase = m_Scene.FindMesh(base.c_str());
        return pBase != NULL && pBase->m_dwNumVertices == pShape->m_dwNumVertices ? pBase : NULL;
    }

    void MeasureScene()
    {
        Vector3 vMin(1e30f), vMax(-1e30f);
        for (List<Mesh*>::Iterator it = m_Scene.GetMeshes().Begin(); it != m_Scene.GetMeshes().End(); it++)
            for (DWORD i = 0; i < (*it)->m_dwNumVertices; i++)
            {
                const Vertex& v = (*it)->m_pVertices[i];
                const Vector3 p = TransformPoint((*it)->m_WorldMatrix, Vector3(v.x, v.y, v.z));
                vMin = Vector3(std::min(vMin.x, p.x), std::min(vMin.y, p.y), std::min(vMin.z, p.z));
                vMax = Vector3(std::max(vMax.x, p.x), std::max(vMax.y, p.y), std::max(vMax.z, p.z));
            }
        m_fExtent = vMax.x >= vMin.x ? std::max(Length(vMax - vMin), 1.0f) : 1.0f;
    }

    // Blinn to metallic-roughness: base colour = Diffuse and Opacity, metallic 0,
    // roughness = 1 - Glossiness, emissive = Emissive; the role-marked textures as base colour,
    // emissive and (from the height map) normal texture.
    void AddMaterials()
    {
        for (List<Material*>::Iterator it = m_Scene.GetMaterials().Begin(); it != m_Scene.GetMaterials().End(); it++)
        {
            if ((*it)->m_iKind != MATERIAL_STANDARD)
                continue;
            const StandardMaterial* m = static_cast<const StandardMaterial*>(*it);
            int iDiffuse = -1, iEmissive = -1, iBump = -1;
            for (List<Texture*>::Iterator t = m->m_Textures.Begin(); t != m->m_Textures.End(); t++)
            {
                const std::string name = (*t)->GetName().CStr();
                if (iEmissive < 0 && name.find("_e.") != std::string::npos)
                    iEmissive = TextureIndex(name, false);
                else if (iDiffuse < 0 && name.find("_d.") != std::string::npos)
                    iDiffuse = TextureIndex(name, false);
                else if (iBump < 0 && name.find("_b.") != std::string::npos)
                    iBump = TextureIndex(name, true);
            }
            const bool bDiffuseMap = iDiffuse >= 0;
            std::string pbr =
                "{\"baseColorFactor\":[" +
                (bDiffuseMap ? std::string("1,1,1,1")
                             : Number(m->m_vDiffuse.x) + "," + Number(m->m_vDiffuse.y) + "," + Number(m->m_vDiffuse.z) +
                                   "," + Number(std::clamp(m->m_fOpacity, 0.0f, 1.0f))) +
                "],\"metallicFactor\":0,\"roughnessFactor\":" + Number(std::clamp(1.0f - m->m_fGlossiness, 0.0f, 1.0f));
            if (bDiffuseMap)
                pbr += ",\"baseColorTexture\":{\"index\":" + std::to_string(iDiffuse) + "}";
            std::string mat = "{\"name\":" + Quoted(m->m_Name.CStr()) + ",\"pbrMetallicRoughness\":" + pbr + "}";
            const Vector3 e = iEmissive >= 0 ? Vector3(1.0f) : m->m_vEmissive;
            mat += ",\"emissiveFactor\":[" + Number(std::clamp(e.x, 0.0f, 1.0f)) + "," +
                   Number(std::clamp(e.y, 0.0f, 1.0f)) + "," + Number(std::clamp(e.z, 0.0f, 1.0f)) + "]";
            if (iEmissive >= 0)
                mat += ",\"emissiveTexture\":{\"index\":" + std::to_string(iEmissive) + "}";
            if (iBump >= 0)
                mat += ",\"normalTexture\":{\"index\":" + std::to_string(iBump) + "}";
            if (!bDiffuseMap && m->m_fOpacity < 1.0f)
                mat += ",\"alphaMode\":\"BLEND\"";
            if (m->m_iDoubleSided)
                mat += ",\"doubleSided\":true";
            m_MaterialOf[m] = m_Doc.materials.size();
            m_Doc.materials.push_back(mat + "}");
        }
    }

    // The glTF texture of a picture file (a height map becomes a normal map); -1 when the
    // picture cannot be read.
    int TextureIndex(const std::string& file, bool bHeight)
    {
        const std::string key = file + (bHeight ? "|normals" : "");
        auto found = m_Textures.find(key);
        if (found != m_Textures.end())
            return found->second;
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        const bool bPng = bytes.size() > 8 && std::memcmp(bytes.data(), "\x89PNG", 4) == 0;
        const bool bJpeg = bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8;
        if (bHeight || (!bPng && !bJpeg))
        {
            Picture picture;
            std::string reason;
            if (!DecodePicture(bytes.data(), bytes.size(), picture, reason))
            {
                m_Warnings.push_back("texture " + file + " cannot be read (" + reason + "); left out");
                return m_Textures[key] = -1;
            }
            bytes = EncodePng(bHeight ? NormalsFromHeight(picture) : picture);
        }
        const std::string mime = bJpeg && !bHeight ? "image/jpeg" : "image/png";
        std::string image;
        if (m_bBinary)
            image = "{\"bufferView\":" + std::to_string(m_Doc.View(bytes.data(), bytes.size())) + ",\"mimeType\":\"" +
                    mime + "\"}";
        else
        {
            std::string name = m_Output.stem().string() + "_" + fs::path(file).stem().string() +
                               (bHeight ? "_normals" : "") + (mime == "image/jpeg" ? ".jpg" : ".png");
            image = "{\"uri\":" + Quoted(name) + "}";
            m_Files.emplace_back(name, std::move(bytes));
        }
        m_Doc.images.push_back(image);
        m_Doc.textures.push_back("{\"sampler\":0,\"source\":" + std::to_string(m_Doc.images.size() - 1) + "}");
        return m_Textures[key] = static_cast<int>(m_Doc.textures.size() - 1);
    }

    Matrix ExportedLocal(const Object* pObject) const
    {
        return pObject->m_pParent == NULL ? pObject->m_LocalMatrix * ToYUp() : pObject->m_LocalMatrix;
    }

    void AddNode(Object* pObject)
    {
        std::string node = "{\"name\":" + Quoted(pObject->m_Name.CStr());
        std::vector<size_t> children;
        for (List<Object*>::Iterator it = pObject->m_Children.Begin(); it != pObject->m_Children.End(); it++)
            if (m_NodeOf.count(*it))
                children.push_back(m_NodeOf[*it]);
        if (pObject->m_Name == "Camera01" && m_Scene.FindObject("Camera01.Target") != NULL)
            children.push_back(m_NodeOf.size()); // the lens, added after every object
        if (!children.empty())
            node += ",\"children\":" + JoinList<size_t>(children, [](const size_t& i) { return std::to_string(i); });
        const Matrix local = ExportedLocal(pObject);
        if (IsAnimated(pObject))
        {
            const Pose pose = DecomposeRow(local);
            node += ",\"translation\":[" + Number(pose.vPosition.x) + "," + Number(pose.vPosition.y) + "," +
                    Number(pose.vPosition.z) + "],\"rotation\":[" + Number(pose.qRotation.x) + "," +
                    Number(pose.qRotation.y) + "," + Number(pose.qRotation.z) + "," + Number(pose.qRotation.w) +
                    "],\"scale\":[" + Number(pose.vScale.x) + "," + Number(pose.vScale.y) + "," +
                    Number(pose.vScale.z) + "]";
        }
        else
        {
            std::vector<double> m(local.m, local.m + 16); // row vectors, row-major = glTF's column-major
            node += ",\"matrix\":" + Numbers(m);
        }
        if (pObject->m_iKind == OBJECT_MESH)
        {
            const int iMesh = AddMesh(static_cast<Mesh*>(pObject));
            if (iMesh >= 0)
                node += ",\"mesh\":" + std::to_string(iMesh);
        }
        if (pObject->m_iKind == OBJECT_LIGHT)
            node += ",\"extensions\":{\"KHR_lights_punctual\":{\"light\":" +
                    std::to_string(AddLight(static_cast<Light*>(pObject))) + "}}";
        if (pObject->m_pParent == NULL)
            m_Doc.roots.push_back(m_NodeOf[pObject]);
        m_Doc.nodes.push_back(node + "}");
    }

    bool IsAnimated(const Object* pObject) const
    {
        return m_pAnim != NULL && pObject->m_pTrack != NULL && pObject->m_pTrack->m_aKeys.Size() > 1;
    }

    size_t AddLight(const Light* pLight)
    {
        std::string light = "{\"name\":" + Quoted(pLight->m_Name.CStr()) + ",\"type\":\"";
        light += pLight->m_iType == LIGHT_SPOT ? "spot" : "point";
        light += "\",\"color\":[" + Number(std::clamp(pLight->m_vColor.x, 0.0f, 1.0f)) + "," +
                 Number(std::clamp(pLight->m_vColor.y, 0.0f, 1.0f)) + "," +
                 Number(std::clamp(pLight->m_vColor.z, 0.0f, 1.0f)) +
                 "],\"intensity\":" + Number(std::max(pLight->m_fIntensity, 0.0f));
        if (pLight->m_iType == LIGHT_SPOT)
        {
            const float fOuter = std::clamp(pLight->m_fSpotOuterAngle * 0.017453292f, 0.01f, 1.5707963f);
            const float fInner = std::clamp(pLight->m_fSpotInnerAngle * 0.017453292f, 0.0f, fOuter * 0.999f);
            light += ",\"spot\":{\"innerConeAngle\":" + Number(fInner) + ",\"outerConeAngle\":" + Number(fOuter) + "}";
        }
        m_Doc.lights.push_back(light + "}");
        return m_Doc.lights.size() - 1;
    }

    // Positions, normals, texture coordinates and colours; one primitive per sub-material;
    // the "_morphNN" shapes of a "_morph01" base as its morph targets.
    int AddMesh(Mesh* pMesh)
    {
        if (pMesh->m_dwNumVertices == 0 || pMesh->m_dwNumTriangles == 0)
            return -1;
        const DWORD n = pMesh->m_dwNumVertices;
        std::vector<float> positions, normals, uvs, colors;
        bool bColored = false;
        for (DWORD i = 0; i < n; i++)
        {
            const Vertex& v = pMesh->m_pVertices[i];
            positions.insert(positions.end(), {v.x, v.y, v.z});
            Vector3 normal(v.nx, v.ny, v.nz);
            const float fLength = Length(normal);
            if (fLength < 1e-6f)
                normal = Vector3(0.0f, 0.0f, 1.0f);
            else if (std::fabs(fLength - 1.0f) > 1e-3f)
                normal = normal * (1.0f / fLength);
            normals.insert(normals.end(), {normal.x, normal.y, normal.z});
            uvs.insert(uvs.end(), {v.u, v.v});
            colors.insert(colors.end(), {v.r, v.g, v.b});
            bColored = bColored || v.r != 1.0f || v.g != 1.0f || v.b != 1.0f;
        }
        std::string attributes = "{\"POSITION\":" + std::to_string(m_Doc.Floats(positions, 3, true)) +
                                 ",\"NORMAL\":" + std::to_string(m_Doc.Floats(normals, 3, false));
        if (pMesh->m_iTexChannels == 1)
            attributes += ",\"TEXCOORD_0\":" + std::to_string(m_Doc.Floats(uvs, 2, false));
        if (bColored)
            attributes += ",\"COLOR_0\":" + std::to_string(m_Doc.Floats(colors, 3, false));
        attributes += "}";
        const std::string targets = MorphTargets(pMesh);

        // The triangles in the file's order: the loader reversed those of a mirroring matrix.
        const bool bMirrored = Mirrors(pMesh->m_LocalMatrix);
        std::map<WORD, std::vector<uint32_t>> groups;
        for (DWORD t = 0; t < pMesh->m_dwNumTriangles; t++)
        {
            const Triangle& tri = pMesh->m_pTriangles[t];
            std::vector<uint32_t>& indices = groups[tri.wSubMaterial];
            if (bMirrored)
                indices.insert(indices.end(), {tri.i2, tri.i1, tri.i0});
            else
                indices.insert(indices.end(), {tri.i0, tri.i1, tri.i2});
        }
        std::string primitives;
        for (const auto& [wSub, indices] : groups)
        {
            std::string primitive = "{\"attributes\":" + attributes +
                                    ",\"indices\":" + std::to_string(m_Doc.Indices(indices, n < 65535)) + ",\"mode\":4";
            const int iMaterial = MaterialOf(pMesh->m_pMaterial, wSub);
            if (iMaterial >= 0)
                primitive += ",\"material\":" + std::to_string(iMaterial);
            if (!targets.empty())
                primitive += ",\"targets\":" + targets;
            Append(primitives, primitive + "}");
        }
        std::string mesh = "{\"name\":" + Quoted(pMesh->m_Name.CStr()) + ",\"primitives\":[" + primitives + "]";
        if (!targets.empty())
        {
            mesh += ",\"weights\":[";
            for (size_t i = 0; i < m_ShapeCount; i++)
                mesh += i ? ",0" : "0";
            mesh += "]";
        }
        m_Doc.meshes.push_back(mesh + "}");
        return static_cast<int>(m_Doc.meshes.size() - 1);
    }

    std::string MorphTargets(const Mesh* pBase)
    {
        m_ShapeCount = 0;
        const std::string name = pBase->m_Name.CStr();
        if (name.size() < 8 || name.compare(name.size() - 8, 8, "_morph01") != 0)
            return "";
        const std::string stem = name.substr(0, name.size() - 2);
        std::string targets;
        for (int k = 2; k < 100; k++)
        {
            char number[8];
            std::snprintf(number, sizeof number, "%02d", k);
            const Mesh* pShape = m_Scene.FindMesh((stem + number).c_str());
            if (pShape == NULL || pShape->m_dwNumVertices != pBase->m_dwNumVertices)
                break;
            std::vector<float> positions, normals;
            for (DWORD i = 0; i < pBase->m_dwNumVertices; i++)
            {
                const Vertex& a = pBase->m_pVertices[i];
                const Vertex& b = pShape->m_pVertices[i];
                positions.insert(positions.end(), {b.x - a.x, b.y - a.y, b.z - a.z});
                normals.insert(normals.end(), {b.nx - a.nx, b.ny - a.ny, b.nz - a.nz});
            }
            Append(targets, std::string("{\"POSITION\":") + std::to_string(m_Doc.Floats(positions, 3, true)) +
                                ",\"NORMAL\":" + std::to_string(m_Doc.Floats(normals, 3, false)) + "}");
            m_ShapeCount++;
        }
        return targets.empty() ? "" : "[" + targets + "]";
    }

    int MaterialOf(Material* pMaterial, WORD wSub)
    {
        if (pMaterial != NULL && pMaterial->m_iKind == MATERIAL_MULTI)
        {
            const MultiMaterial* pMulti = static_cast<MultiMaterial*>(pMaterial);
            pMaterial = wSub < pMulti->m_aSubMaterials.Size() ? pMulti->m_aSubMaterials[wSub] : NULL;
        }
        auto found = m_MaterialOf.find(pMaterial);
        return found == m_MaterialOf.end() ? -1 : static_cast<int>(found->second);
    }

    // The local rotation of a lens node below "Camera01" that looks at "Camera01.Target" with
    // the world's Z up (the engine's camera), at the scene's current time.
    Pose LensPose()
    {
        const Object* pEye = m_Scene.FindObject("Camera01");
        const Object* pTarget = m_Scene.FindObject("Camera01.Target");
        const Vector3 vEye = GetTranslation(pEye->m_AnimWorldMatrix);
        Vector3 vForward = GetTranslation(pTarget->m_AnimWorldMatrix) - vEye;
        Normalize(vForward);
        const Vector3 vUp = std::fabs(vForward.z) > 0.999f ? Vector3(0.0f, 1.0f, 0.0f) : Vector3(0.0f, 0.0f, 1.0f);
        Vector3 vRight = Cross(vForward, vUp);
        Normalize(vRight);
        const Vector3 vLensUp = Cross(vRight, vForward);
        Matrix look; // rows: the lens's x, y and z axes in the world; it looks down its -z
        const Vector3 rows[3] = {vRight, vLensUp, -vForward};
        for (int r = 0; r < 3; r++)
        {
            look.m[4 * r] = rows[r].x;
            look.m[4 * r + 1] = rows[r].y;
            look.m[4 * r + 2] = rows[r].z;
        }
        Matrix eyeRotation = pEye->m_AnimWorldMatrix;
        SetTranslation(eyeRotation, Vector3(0.0f));
        Matrix inverse;
        Inverse(inverse, eyeRotation);
        Pose pose = DecomposeRow(look * inverse);
        pose.vPosition = Vector3(0.0f);
        pose.vScale = Vector3(1.0f);
        return pose;
    }

    void AddCameraLens()
    {
        if (m_Scene.FindObject("Camera01") == NULL || m_Scene.FindObject("Camera01.Target") == NULL)
            return;
        m_Scene.Animate(0.0f);
        const Pose pose = LensPose();
        m_Doc.cameras.push_back(
            "{\"type\":\"perspective\",\"perspective\":{\"yfov\":0.785398163,\"znear\":1,\"zfar\":10000}}");
        m_LensNode = m_Doc.nodes.size();
        m_Doc.nodes.push_back("{\"name\":\"Camera01.Lens\",\"camera\":0,\"rotation\":[" + Number(pose.qRotation.x) +
                              "," + Number(pose.qRotation.y) + "," + Number(pose.qRotation.z) + "," +
                              Number(pose.qRotation.w) + "]}");
    }

    // Every animated object sampled from the engine's playback: keys where linear playback of
    // the samples follows it within kExportTolerance.
    void AddAnimation()
    {
        if (m_pAnim == NULL)
            return;
        const float fLength = m_pAnim->GetLength();
        std::vector<Sampled> sampled;
        std::set<double> allTimes{0.0, fLength};
        for (Object* pObject : m_Objects)
        {
            if (!IsAnimated(pObject))
                continue;
            const Track* pTrack = pObject->m_pTrack;
            std::vector<double> times{0.0, fLength};
            for (DWORD i = 0; i < pTrack->m_aKeys.Size(); i++)
                if (pTrack->m_aKeys[i].m_fTime >= 0.0f && pTrack->m_aKeys[i].m_fTime <= fLength)
                    times.push_back(pTrack->m_aKeys[i].m_fTime);
            const bool bRoot = pObject->m_pParent == NULL;
            PoseSampler sampler = [pTrack, bRoot](double fMs) {
                const Matrix local = pTrack->Evaluate(static_cast<float>(fMs));
                return DecomposeRow(bRoot ? local * ToYUp() : local);
            };
            Sampled s{m_NodeOf[pObject], BuildKeys("sampled", fLength, times, sampler, m_fExtent, kExportTolerance)};
            for (const Key& k : s.keys)
                allTimes.insert(k.m_fTime);
            sampled.push_back(std::move(s));
        }
        if (m_LensNode != SIZE_MAX)
        {
            // The lens turns as eye and target move: sampled where either has keys, refined.
            std::vector<double> times(allTimes.begin(), allTimes.end());
            PoseSampler sampler = [this](double fMs) {
                m_Scene.Animate(static_cast<float>(fMs));
                return LensPose();
            };
            Sampled s{m_LensNode, BuildKeys("sampled", fLength, times, sampler, 1.0f, kExportTolerance)};
            if (s.keys.size() > 1)
                sampled.push_back(std::move(s));
        }
        if (sampled.empty())
            return;
        std::string samplers, channels;
        size_t iSampler = 0;
        for (const Sampled& s : sampled)
        {
            std::vector<float> times, translations, rotations, scales;
            for (const Key& k : s.keys)
            {
                times.push_back(k.m_fTime / 1000.0f);
                translations.insert(translations.end(), {k.m_vPosition.x, k.m_vPosition.y, k.m_vPosition.z});
                rotations.insert(rotations.end(), {k.m_qRotation.x, k.m_qRotation.y, k.m_qRotation.z, k.m_qRotation.w});
                scales.insert(scales.end(), {k.m_vScale.x, k.m_vScale.y, k.m_vScale.z});
            }
            const size_t input = m_Doc.Floats(times, 1, true, 0);
            const std::pair<const char*, size_t> outputs[] = {{"translation", m_Doc.Floats(translations, 3, false, 0)},
                                                              {"rotation", m_Doc.Floats(rotations, 4, false, 0)},
                                                              {"scale", m_Doc.Floats(scales, 3, false, 0)}};
            for (const auto& [szPath, output] : outputs)
            {
                Append(samplers, std::string("{\"input\":") + std::to_string(input) +
                                     ",\"output\":" + std::to_string(output) + ",\"interpolation\":\"LINEAR\"}");
                Append(channels, std::string("{\"sampler\":") + std::to_string(iSampler) + ",\"target\":{\"node\":" +
                                     std::to_string(s.node) + ",\"path\":\"" + szPath + "\"}}");
                iSampler++;
            }
        }
        m_Doc.animations.push_back("{\"name\":\"Default\",\"samplers\":[" + samplers + "],\"channels\":[" + channels +
                                   "]}");
    }

    Scene& m_Scene;
    Animation* m_pAnim;
    bool m_bBinary;
    fs::path m_Output;
    std::vector<std::string>& m_Warnings;
    Document m_Doc;
    std::vector<Object*> m_Objects;
    std::map<const Object*, size_t> m_NodeOf;
    std::map<const Material*, size_t> m_MaterialOf;
    std::map<std::string, int> m_Textures;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_Files;
    size_t m_ShapeCount = 0;
    size_t m_LensNode = SIZE_MAX;
    float m_fExtent = 1.0f;
};

void Append32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> Glb(const std::string& json, const std::vector<uint8_t>& bin)
{
    std::string text = json;
    while (text.size() % 4)
        text += ' ';
    std::vector<uint8_t> data = bin;
    while (data.size() % 4)
        data.push_back(0);
    std::vector<uint8_t> out;
    Append32(out, 0x46546C67); // "glTF"
    Append32(out, 2);
    Append32(out, static_cast<uint32_t>(12 + 8 + text.size() + 8 + data.size()));
    Append32(out, static_cast<uint32_t>(text.size()));
    Append32(out, 0x4E4F534A); // "JSON"
    out.insert(out.end(), text.begin(), text.end());
    Append32(out, static_cast<uint32_t>(data.size()));
    Append32(out, 0x004E4942); // "BIN\0"
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Each file under a temporary name, then all renamed; on a failure none stays.
bool WriteAll(const std::vector<std::pair<fs::path, std::vector<uint8_t>>>& files, std::string& error)
{
    std::vector<fs::path> temporaries;
    auto discard = [&] {
        std::error_code ec;
        for (const fs::path& path : temporaries)
            fs::remove(path, ec);
    };
    for (const auto& [path, bytes] : files)
    {
        const fs::path temporary = path.string() + ".motionconv-tmp";
        std::ofstream out(temporary, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        temporaries.push_back(temporary);
        if (!out)
        {
            discard();
            error = "cannot write " + path.string();
            return false;
        }
    }
    for (size_t i = 0; i < files.size(); i++)
    {
        std::error_code ec;
        fs::rename(temporaries[i], files[i].first, ec);
        if (ec)
        {
            discard();
            error = "cannot write " + files[i].first.string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

} // namespace

bool ExportGltf(const std::string& model, const std::string& animation, const std::string& output,
                std::vector<std::string>& warnings, std::string& error)
{
    const fs::path out(output);
    std::string ext = out.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != ".glb" && ext != ".gltf")
    {
        error = "the output must end in .glb or .gltf";
        return false;
    }
    std::error_code ec;
    const fs::path folder = out.has_parent_path() ? out.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec))
    {
        error = "folder " + folder.string() + " does not exist";
        return false;
    }
    std::vector<std::pair<fs::path, std::vector<uint8_t>>> files;
    const bool bLoaded = LoadWithEngine(model, animation, [&](Scene& scene, Animation* pAnim) {
        Exporter exporter(scene, pAnim, ext == ".glb", out, warnings);
        exporter.Run();
        Document& doc = exporter.Doc();
        if (ext == ".glb")
            files.emplace_back(out, Glb(doc.Json(""), doc.Bin()));
        else
        {
            const std::string bin = out.stem().string() + ".bin";
            const std::string json = doc.Json(bin);
            files.emplace_back(out, std::vector<uint8_t>(json.begin(), json.end()));
            files.emplace_back(folder / bin, doc.Bin());
            for (auto& [name, bytes] : exporter.Files())
                files.emplace_back(folder / name, std::move(bytes));
        }
    });
    if (!bLoaded)
    {
        error = "the engine cannot load it (see the message above)";
        return false;
    }
    return WriteAll(files, error);
}

} // namespace Conv
