/*
 * Turns a base mesh's morph targets into sibling meshes of the model. HasShapes and IsMorphBase
 * decide whether a node's meshes form a morph base. AddMorphShapes takes a copy of that base. For
 * each shape index that every source mesh has, it gathers that shape's geometry from all the
 * sources and checks that the vertex count matches the base. It then gives the shape a unique name
 * and reuses the base's triangles.
 */
#include "tools/motionconv/import/morphs.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include <assimp/scene.h>

#include "tools/motionconv/import/meshes.h"

namespace Conv
{

bool HasShapes(const std::vector<const aiMesh*>& sources)
{
    // An empty list also counts as having shapes.
    return std::all_of(sources.begin(), sources.end(), [](const aiMesh* pMesh) { return pMesh->mNumAnimMeshes > 0; });
}

bool IsMorphBase(const std::string& name)
{
    // "_morph01" is 8 characters; the strict comparison keeps a name that is only the suffix from
    // counting as a base.
    return name.size() > 8 && name.compare(name.size() - 8, 8, "_morph01") == 0;
}

void AddMorphShapes(SceneImport& s, const std::vector<const aiMesh*>& sources, const std::vector<size_t>& materials,
                    size_t iBase)
{
    unsigned shapes = UINT_MAX;
    for (const aiMesh* pMesh : sources)
        shapes = std::min(shapes, pMesh->mNumAnimMeshes);
    const MeshData base = s.model.meshes[iBase]; // a copy: the list grows below
    // Drops the trailing "01": "arm_morph01" gives "arm_morph", and k = 0 then names
    // "arm_morph02".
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
            // A shape with another vertex count or no positions is still appended; the whole shape
            // is dropped below.
            bComplete = bComplete && pShape->mNumVertices == pMesh->mNumVertices && pShape->mVertices != NULL;
            AppendGeometry(*pMesh, pShape, SubMaterial(s, materials, *pMesh), shape);
        }
        if (!bComplete || shape.vertices.size() != base.vertices.size())
        {
            s.Warn("morph shape " + std::to_string(k + 1) + " of \"" + base.name +
                   "\" has another vertex count; left out");
            continue;
        }
        // Named only after the check, so a shape that is left out reserves no name.
        shape.name = s.names.Take(shape.name);
        // Shapes differ only in positions and normals, so the base's triangles fit them.
        shape.triangles = base.triangles;
        s.model.meshes.push_back(std::move(shape));
    }
}

} // namespace Conv
