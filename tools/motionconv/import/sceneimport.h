// What one conversion of an Assimp scene into the converter's model shares while it walks the
// scene: the source, the model being filled, the names given so far and the scene's bounds.
// The walk itself (ConvertScene) hands each node to the converters of meshes, lights,
// materials, the camera and the animation.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <assimp/matrix4x4.h>

#include "tools/motionconv/importer.h"

struct aiAnimMesh;
struct aiLight;
struct aiMesh;
struct aiNode;

namespace Conv
{

// Names unique among those taken: the wanted name, else with ".2", ".3", ... after it.
class UniqueNames
{
public:
    std::string Take(const std::string& wanted);
    bool Has(const std::string& name) const { return m_Taken.count(name) > 0; }

private:
    std::set<std::string> m_Taken;
};

// The static scene's bounds in world space: the size used for tolerances and distances.
struct Bounds
{
    Vector3 vMin{1e30f}, vMax{-1e30f};

    void Add(const Vector3& p);
    bool Empty() const { return vMax.x < vMin.x; }
    float Extent() const;
};

struct SceneImport
{
    SceneImport(const aiScene& source, const std::string& path, const ImportOptions& importOptions,
                ImportResult& importResult);

    void Warn(const std::string& text) { result.warnings.push_back(text); }
    // The name the node's object has in the model: its own, or the morph base's.
    std::string ObjectName(const aiNode* pNode) const;

    const aiScene& scene;
    std::filesystem::path folder; // where the file's textures are looked for
    const ImportOptions& options;
    ImportResult& result;
    ModelData& model;
    aiMatrix4x4 root; // the up-axis rotation and scale in front of the root node
    Bounds bounds;

    UniqueNames names;                                // objects of every kind
    std::map<const aiNode*, std::string> nodeNames;   // every node's unique name
    std::map<const aiNode*, std::string> objectNames; // where the object's name differs (morph bases)
    std::map<const aiNode*, aiMatrix4x4> world;       // every node's world transform at rest
    std::map<std::string, const aiLight*> lights;     // by node name, until converted
    std::set<const aiMesh*> skinned;                  // warned about once

    UniqueNames materialNames;                   // standard and multi-materials
    std::map<unsigned, size_t> materials;        // Assimp's material index to the model's
    std::set<std::string> pictureFiles;          // picture files written
    std::map<std::string, std::string> pictures; // texture reference and role to picture file
    int iInvertedTransparency = -1;              // unknown until the first material (see MaterialIndex)
};

// Fills result from the scene; false with error set when the scene cannot be converted. path
// is the file's, for the textures it names beside it.
bool ConvertScene(const aiScene& scene, const std::string& path, const ImportOptions& options, ImportResult& result,
                  std::string& error);

} // namespace Conv
