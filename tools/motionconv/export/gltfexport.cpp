#include "tools/motionconv/export/gltfexport.h"

#include "tools/motionconv/export/animation.h"
#include "tools/motionconv/export/enginescene.h"
#include "tools/motionconv/export/lens.h"
#include "tools/motionconv/export/materials.h"
#include "tools/motionconv/export/nodes.h"

namespace Conv
{
namespace
{

// One scene of the root nodes; the one sampler every texture uses.
void AddSceneAndSampler(GltfExport& e)
{
    tinygltf::Model& model = e.doc.model;
    tinygltf::Scene scene;
    scene.nodes = e.roots;
    model.scenes.push_back(scene);
    model.defaultScene = 0;
    if (model.textures.empty())
        return;
    tinygltf::Sampler sampler;
    sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
    sampler.wrapS = TINYGLTF_TEXTURE_WRAP_REPEAT;
    sampler.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
    model.samplers.push_back(sampler);
}

} // namespace

void BuildGltf(GltfExport& e)
{
    e.fExtent = SceneExtent(e.scene);
    AddMaterials(e);
    // Node numbers first, so children can be listed by number.
    e.objects = ExportedObjects(e.scene);
    for (size_t i = 0; i < e.objects.size(); i++)
        e.nodeOf[e.objects[i]] = static_cast<int>(i);
    for (Object* pObject : e.objects)
        AddNode(e, *pObject);
    AddCameraLens(e);
    AddAnimation(e);
    AddSceneAndSampler(e);
}

} // namespace Conv
