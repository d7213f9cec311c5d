/*
 * Converts an Assimp scene into the model in a fixed order. First it names every node, then
 * measures world transforms and bounds. FitUnits runs next and needs those bounds. Lights are then
 * indexed by node name, and one recursive walk turns each node into a light, mesh or helper. The
 * camera, the animation and, if needed, a default light follow. UniqueNames appends numbered
 * suffixes, and Bounds starts inverted so that it reads as empty until its first point.
 */
#include "tools/motionconv/import/sceneimport.h"

#include <algorithm>

#include <assimp/scene.h>

#include "tools/motionconv/import/animation.h"
#include "tools/motionconv/import/camera.h"
#include "tools/motionconv/import/lights.h"
#include "tools/motionconv/import/meshes.h"
#include "tools/motionconv/import/units.h"

namespace Conv
{

std::string UniqueNames::Take(const std::string& wanted)
{
    std::string unique = wanted;
    // The suffix goes on the wanted name each time: "Box" taken gives "Box.2", then "Box.3", never
    // "Box.2.3".
    for (int n = 2; m_Taken.count(unique); n++)
        unique = wanted + "." + std::to_string(n);
    m_Taken.insert(unique);
    return unique;
}

void Bounds::Add(const Vector3& p)
{
    vMin = Vector3(std::min(vMin.x, p.x), std::min(vMin.y, p.y), std::min(vMin.z, p.z));
    vMax = Vector3(std::max(vMax.x, p.x), std::max(vMax.y, p.y), std::max(vMax.z, p.z));
}

float Bounds::Extent() const
{
    // Never zero: 1 for an empty scene and at least 1e-3 for a single point or a flat speck.
    return Empty() ? 1.0f : std::max(Length(vMax - vMin), 1e-3f);
}

SceneImport::SceneImport(const aiScene& source, const std::string& path, const ImportOptions& importOptions,
                         ImportResult& importResult)
    : scene(source),
      folder(std::filesystem::path(path).parent_path()),
      options(importOptions),
      result(importResult),
      model(importResult.model)
{
    // root holds the up-axis rotation and scale in front of the root node; FitUnits may later
    // multiply a further scale in front of it.
    UpAxisConversion(scene, options.fScale, &root.a1, options.cUp);
}

std::string SceneImport::ObjectName(const aiNode* pNode) const
{
    // A morph base's name overrides the node's; an unknown node gives an empty string.
    auto object = objectNames.find(pNode);
    if (object != objectNames.end())
        return object->second;
    auto node = nodeNames.find(pNode);
    return node != nodeNames.end() ? node->second : std::string();
}

namespace
{

// Unique names the model file can hold, in node order.
void NameNodes(SceneImport& s, const aiNode* pNode)
{
    std::string name = SafeName(pNode->mName.C_Str());
    // A name SafeName empties becomes "Node", and repeats become "Node.2" and so on.
    if (name.empty())
        name = "Node";
    s.nodeNames[pNode] = s.names.Take(name);
    for (unsigned i = 0; i < pNode->mNumChildren; i++)
        NameNodes(s, pNode->mChildren[i]);
}

void MeasureScene(SceneImport& s, const aiNode* pNode, const aiMatrix4x4& parent)
{
    // Measuring starts from s.root, so the world transforms and bounds are already in the
    // converted axes and scale.
    const aiMatrix4x4 world = parent * pNode->mTransformation;
    s.world[pNode] = world;
    for (unsigned i = 0; i < pNode->mNumMeshes; i++)
    {
        const aiMesh* pMesh = s.scene.mMeshes[pNode->mMeshes[i]];
        for (unsigned v = 0; v < pMesh->mNumVertices; v++)
        {
            const aiVector3D p = world * pMesh->mVertices[v];
            s.bounds.Add(Vector3(p.x, p.y, p.z));
        }
    }
    for (unsigned i = 0; i < pNode->mNumChildren; i++)
        MeasureScene(s, pNode->mChildren[i], world);
}

Matrix LocalOf(const SceneImport& s, const aiNode* pNode, bool bRoot)
{
    // Only the root node carries the up-axis matrix; every other node keeps its own local
    // transform.
    const aiMatrix4x4 local = bRoot ? s.root * pNode->mTransformation : pNode->mTransformation;
    return FromAssimp(&local.a1);
}

// A node becomes a light (its meshes hung below it), a mesh, or a helper; its children follow.
void ConvertNode(SceneImport& s, const aiNode* pNode, const std::string& parent, bool bRoot, std::string& error)
{
    const std::string name = s.nodeNames[pNode];
    ObjectHead head{name, parent, LocalOf(s, pNode, bRoot)};
    // Lights are matched by the node's Assimp name, not by its unique name.
    auto light = s.lights.find(pNode->mName.C_Str());
    std::string meshParent = name;
    // A converted light is erased, so a second node of the same name becomes a mesh or helper. A
    // mesh node that is not a light clears meshParent so that its meshes take head itself.
    if (light != s.lights.end() && ConvertLight(s, *light->second, head))
        s.lights.erase(light); // one light per name
    else if (pNode->mNumMeshes > 0)
        meshParent.clear();
    else
        s.model.helpers.push_back(head);
    if (pNode->mNumMeshes > 0)
    {
        // A light node keeps its name; its meshes hang below it.
        ObjectHead meshHead = meshParent.empty() ? head : ObjectHead{s.names.Take(name + ".Mesh"), name, Matrix()};
        if (!ConvertMeshes(s, pNode, meshHead, error))
            return;
    }
    // Stops at the first error, and children hang under ObjectName so they follow a renamed morph
    // base.
    for (unsigned i = 0; i < pNode->mNumChildren && error.empty(); i++)
        ConvertNode(s, pNode->mChildren[i], s.ObjectName(pNode), false, error);
}

} // namespace

bool ConvertScene(const aiScene& scene, const std::string& path, const ImportOptions& options, ImportResult& result,
                  std::string& error)
{
    SceneImport s(scene, path, options, result);
    // Naming comes first so that names are given in node order, before any object of the walk
    // takes one.
    NameNodes(s, scene.mRootNode);
    MeasureScene(s, scene.mRootNode, s.root);
    // FitUnits needs the measured bounds and must rescale root and world before any node is
    // converted.
    FitUnits(s);
    for (unsigned i = 0; i < scene.mNumLights; i++)
        s.lights[scene.mLights[i]->mName.C_Str()] = scene.mLights[i];
    ConvertNode(s, scene.mRootNode, "", true, error);
    if (!error.empty())
        return false;
    // A scene with only helpers or lights is refused.
    if (s.model.meshes.empty())
    {
        error = "no triangles in the file";
        return false;
    }
    ConvertCamera(s, path);
    ConvertAnimation(s);
    // The default light is added only when no light of the file was converted.
    if (s.model.lights.empty())
        AddDefaultLight(s);
    return true;
}

} // namespace Conv
