// The engine's Blinn materials as glTF metallic-roughness materials, with their textures.
#pragma once

#include "tools/motionconv/export/gltfexport.h"

namespace Conv
{

// Every standard material of the scene, in order.
void AddMaterials(GltfExport& e);

// The glTF material a mesh's sub-material draws with (multi-materials resolved); -1 for none.
int MaterialOf(const GltfExport& e, Material* pMaterial, WORD wSub);

} // namespace Conv
