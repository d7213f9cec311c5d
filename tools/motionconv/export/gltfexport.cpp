#include "tools/motionconv/export/gltfexport.h"

#include "tools/motionconv/export/animation.h"
#include "tools/motionconv/export/enginescene.h"
#include "tools/motionconv/export/lens.h"
#include "tools/motionconv/export/materials.h"
#include "tools/motionconv/export/nodes.h"

namespace Conv
{

void BuildGltf(GltfExport& e)
{
    e.fExtent = SceneExtent(e.scene);
    AddMaterials(e);
    // Node numbers first, so children can be listed by number.
    e.objects = ExportedObjects(e.scene);
    for (size_t i = 0; i < e.objects.size(); i++)
        e.nodeOf[e.objects[i]] = i;
    for (Object* pObject : e.objects)
        AddNode(e, *pObject);
    AddCameraLens(e);
    AddAnimation(e);
}

} // namespace Conv
