/*
 * Turns a node's triangle meshes into engine meshes. CollectSources checks each source mesh and
 * gathers its materials, MeshMaterial names one material or a multi-material of them all,
 * SplitIntoParts groups the sources into runs that fit one engine mesh, and AppendGeometry copies
 * each run's vertices and triangles into that mesh. A node with no triangle mesh becomes a helper
 * instead. The first part keeps the node's head; later parts are named ".PartN", hung below it
 * with a default Matrix. Morph shapes are added only when everything fits one part.
 */
#include "tools/motionconv/import/meshes.h"

#include <algorithm>
#include <cmath>

#include <assimp/scene.h>

#include "tools/motionconv/import/materials.h"
#include "tools/motionconv/import/morphs.h"

namespace Conv
{
namespace
{

// A single NaN or infinite coordinate in any vertex fails the whole mesh.
bool FinitePositions(const aiMesh& mesh)
{
    for (unsigned v = 0; v < mesh.mNumVertices; v++)
        if (!std::isfinite(mesh.mVertices[v].x) || !std::isfinite(mesh.mVertices[v].y) ||
            !std::isfinite(mesh.mVertices[v].z))
            return false;
    return true;
}

// The node's triangle meshes and their materials (indices in the model, each once, in order of
// first use); false with error set for a mesh the engine cannot hold.
bool CollectSources(SceneImport& s, const aiNode* pNode, std::vector<const aiMesh*>& sources,
                    std::vector<size_t>& materials, std::string& error)
{
    for (unsigned i = 0; i < pNode->mNumMeshes; i++)
    {
        const aiMesh* pMesh = s.scene.mMeshes[pNode->mMeshes[i]];
        // A mesh of points or lines only is skipped, not an error; a mixed mesh passes, and
        // AppendGeometry drops its faces that are not triangles.
        if (!(pMesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
            continue;
        const std::string name = pMesh->mName.C_Str();
        // SplitIntoParts only splits between source meshes, so one source mesh over the limit
        // cannot be made to fit.
        if (pMesh->mNumVertices > kMaxMeshVertices)
        {
            error = "mesh \"" + name + "\" cannot be split to 65,536 vertices";
            return false;
        }
        if (!FinitePositions(*pMesh))
        {
            error = "mesh \"" + name + "\" has vertex positions that are not numbers";
            return false;
        }
        // The set holds each skinned mesh once, so a mesh used by several nodes warns only once.
        if (pMesh->HasBones() && s.skinned.insert(pMesh).second)
            s.Warn("mesh \"" + name + "\" is skinned; written in its bind pose (the engine has no skinning)");
        sources.push_back(pMesh);
        // MaterialIndex converts the material on first use; its position in materials becomes the
        // sub-material number that SubMaterial looks up later.
        const size_t m = MaterialIndex(s, pMesh->mMaterialIndex);
        if (std::find(materials.begin(), materials.end(), m) == materials.end())
            materials.push_back(m);
    }
    return true;
}

// The mesh's material: the one standard material, or a multi-material of them all.
std::string MeshMaterial(SceneImport& s, const std::string& mesh, const std::vector<size_t>& materials)
{
    if (materials.size() == 1)
        return s.model.materials[materials[0]].name;
    // Only when the meshes use more than one material; materialNames keeps the ".Multi" name
    // unique.
    MultiMaterialData multi{s.materialNames.Take(mesh + ".Multi"), {}};
    for (size_t m : materials)
        multi.subMaterials.push_back(s.model.materials[m].name);
    s.model.multiMaterials.push_back(multi);
    return multi.name;
}

// Runs of source meshes that fit one engine mesh together. The split stays because an engine
// mesh's triangles keep 16-bit vertex numbers; the parts together may hold any number.
std::vector<std::vector<const aiMesh*>> SplitIntoParts(const std::vector<const aiMesh*>& sources)
{
    std::vector<std::vector<const aiMesh*>> parts(1);
    size_t vertices = 0;
    for (const aiMesh* pMesh : sources)
    {
        // Example, with the 65,536 limit the warning names: meshes of 40,000, 30,000 and 20,000
        // vertices give the parts {40,000} and {30,000, 20,000}. CollectSources rejects any single
        // mesh over the limit, so no part is left empty.
        if (vertices + pMesh->mNumVertices > kMaxMeshVertices)
        {
            parts.emplace_back();
            vertices = 0;
        }
        parts.back().push_back(pMesh);
        vertices += pMesh->mNumVertices;
    }
    return parts;
}

} // namespace

bool ConvertMeshes(SceneImport& s, const aiNode* pNode, ObjectHead head, std::string& error)
{
    std::vector<const aiMesh*> sources;
    std::vector<size_t> materials;
    if (!CollectSources(s, pNode, sources, materials, error))
        return false;
    if (sources.empty())
    {
        s.model.helpers.push_back(head);
        return true;
    }
    const std::string material = MeshMaterial(s, head.name, materials);
    const std::vector<std::vector<const aiMesh*>> parts = SplitIntoParts(sources);
    // Shapes are kept only when the node fits one engine mesh.
    const bool bMorph = parts.size() == 1 && HasShapes(sources);
    // The base is renamed with "_morph01" unless IsMorphBase already accepts its name.
    if (bMorph && !IsMorphBase(head.name))
        head.name = s.names.Take(head.name + "_morph01");
    s.objectNames[pNode] = head.name;
    for (size_t p = 0; p < parts.size(); p++)
    {
        MeshData mesh;
        static_cast<ObjectHead&>(mesh) =
            p == 0 ? head : ObjectHead{s.names.Take(head.name + ".Part" + std::to_string(p + 1)), head.name, Matrix()};
        mesh.material = material;
        for (const aiMesh* pMesh : parts[p])
            AppendGeometry(*pMesh, NULL, SubMaterial(s, materials, *pMesh), mesh);
        s.model.meshes.push_back(std::move(mesh));
    }
    if (parts.size() > 1)
        s.Warn("mesh \"" + head.name + "\" has more than 65,536 vertices; split into " + std::to_string(parts.size()) +
               " meshes");
    if (bMorph)
        AddMorphShapes(s, sources, materials, s.model.meshes.size() - 1);
    return true;
}

WORD SubMaterial(const SceneImport& s, const std::vector<size_t>& materials, const aiMesh& mesh)
{
    // at() throws std::out_of_range for a material never converted; CollectSources has converted
    // every material of the node's meshes.
    const size_t m = s.materials.at(mesh.mMaterialIndex);
    return static_cast<WORD>(std::find(materials.begin(), materials.end(), m) - materials.begin());
}

void AppendGeometry(const aiMesh& source, const aiAnimMesh* pShape, WORD wSub, MeshData& mesh)
{
    const size_t first = mesh.vertices.size();
    // A shape supplies its own positions and normals where it has them; colours, texture
    // coordinates and faces always come from the source mesh.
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
        // White is the no-colour default; TintByVertexColours skips a mesh whose vertices are all
        // white.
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
        // Indices are offset by the vertices already in the mesh; the cast to WORD holds only
        // because each part stays within kMaxMeshVertices.
        mesh.triangles.push_back(Triangle{static_cast<WORD>(first + face.mIndices[0]),
                                          static_cast<WORD>(first + face.mIndices[1]),
                                          static_cast<WORD>(first + face.mIndices[2]), wSub});
    }
}

} // namespace Conv
