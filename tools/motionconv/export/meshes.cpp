#include "tools/motionconv/export/meshes.h"

#include <cmath>
#include <map>

#include "tools/motionconv/export/enginescene.h"
#include "tools/motionconv/export/materials.h"
#include "tools/motionconv/export/text.h"

namespace Conv
{
namespace
{

// A unit normal: glTF requires them; a zero normal points up.
Vector3 UnitNormal(const Vertex& v)
{
    Vector3 normal(v.nx, v.ny, v.nz);
    const float fLength = Length(normal);
    if (fLength < 1e-6f)
        return Vector3(0.0f, 0.0f, 1.0f);
    if (std::fabs(fLength - 1.0f) > 1e-3f)
        return normal * (1.0f / fLength);
    return normal;
}

// The vertex attributes: their accessors by glTF's names.
std::map<std::string, int> Attributes(GltfExport& e, const Mesh& mesh)
{
    std::vector<float> positions, normals, uvs, colors;
    bool bColored = false;
    for (DWORD i = 0; i < mesh.m_dwNumVertices; i++)
    {
        const Vertex& v = mesh.m_pVertices[i];
        positions.insert(positions.end(), {v.x, v.y, v.z});
        const Vector3 normal = UnitNormal(v);
        normals.insert(normals.end(), {normal.x, normal.y, normal.z});
        uvs.insert(uvs.end(), {v.u, v.v});
        colors.insert(colors.end(), {v.r, v.g, v.b});
        bColored = bColored || v.r != 1.0f || v.g != 1.0f || v.b != 1.0f;
    }
    std::map<std::string, int> attributes;
    attributes["POSITION"] = e.doc.Floats(positions, 3, true);
    attributes["NORMAL"] = e.doc.Floats(normals, 3, false);
    if (mesh.m_iTexChannels == 1)
        attributes["TEXCOORD_0"] = e.doc.Floats(uvs, 2, false);
    if (bColored)
        attributes["COLOR_0"] = e.doc.Floats(colors, 3, false);
    return attributes;
}

// The "_morphNN" shapes of a "_morph01" base as morph targets: each its offsets from the base.
std::vector<std::map<std::string, int>> MorphTargets(GltfExport& e, const Mesh& base)
{
    std::vector<std::map<std::string, int>> targets;
    for (const Mesh* pShape : MorphShapes(e.scene, base))
    {
        std::vector<float> positions, normals;
        for (DWORD i = 0; i < base.m_dwNumVertices; i++)
        {
            const Vertex& a = base.m_pVertices[i];
            const Vertex& b = pShape->m_pVertices[i];
            positions.insert(positions.end(), {b.x - a.x, b.y - a.y, b.z - a.z});
            // From the base's normal as written (unit length) to the shape's made unit length,
            // so that the target at weight 1 shows the shape's normals whatever their length.
            const Vector3 from = UnitNormal(a), to = UnitNormal(b);
            normals.insert(normals.end(), {to.x - from.x, to.y - from.y, to.z - from.z});
        }
        const int iPositions = e.doc.Floats(positions, 3, true);
        targets.push_back({{"POSITION", iPositions}, {"NORMAL", e.doc.Floats(normals, 3, false)}});
    }
    return targets;
}

// The triangles of each sub-material, in the file's order: the loader reversed those of a
// mirroring matrix.
std::map<WORD, std::vector<uint32_t>> TrianglesBySubMaterial(const Mesh& mesh)
{
    const bool bMirrored = Mirrors(mesh.m_LocalMatrix);
    std::map<WORD, std::vector<uint32_t>> groups;
    for (DWORD t = 0; t < mesh.m_dwNumTriangles; t++)
    {
        const Triangle& tri = mesh.m_pTriangles[t];
        std::vector<uint32_t>& indices = groups[tri.wSubMaterial];
        if (bMirrored)
            indices.insert(indices.end(), {tri.i2, tri.i1, tri.i0});
        else
            indices.insert(indices.end(), {tri.i0, tri.i1, tri.i2});
    }
    return groups;
}

} // namespace

int AddMesh(GltfExport& e, const Mesh& mesh)
{
    if (mesh.m_dwNumVertices == 0 || mesh.m_dwNumTriangles == 0)
        return -1;
    const std::map<std::string, int> attributes = Attributes(e, mesh);
    const std::vector<std::map<std::string, int>> targets = MorphTargets(e, mesh);
    tinygltf::Mesh gltf;
    gltf.name = Utf8(mesh.m_Name.CStr());
    for (const auto& [wSub, indices] : TrianglesBySubMaterial(mesh))
    {
        tinygltf::Primitive primitive;
        primitive.attributes = attributes;
        primitive.indices = e.doc.Indices(indices, mesh.m_dwNumVertices < 65535);
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.material = MaterialOf(e, mesh.m_pMaterial, wSub);
        primitive.targets = targets;
        gltf.primitives.push_back(primitive);
    }
    gltf.weights.assign(targets.size(), 0.0);
    e.doc.model.meshes.push_back(gltf);
    return static_cast<int>(e.doc.model.meshes.size() - 1);
}

} // namespace Conv
