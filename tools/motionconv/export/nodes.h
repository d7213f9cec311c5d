// The engine's objects as glTF nodes: children, transform (a matrix, or translation, rotation
// and scale for an animated object), the mesh and the light.
#pragma once

#include "tools/motionconv/export/gltfexport.h"

namespace Conv
{

// Adds the node of an exported object (its number is e.nodeOf's).
void AddNode(GltfExport& e, Object& object);

} // namespace Conv
