// Writing the built document: one binary .glb, or a .gltf with its .bin and pictures beside it;
// all files or none.
#pragma once

#include <string>

#include "tools/motionconv/export/gltfexport.h"

namespace Conv
{

// False with a one-line reason; nothing is left behind then.
bool WriteGltf(GltfExport& e, std::string& error);

} // namespace Conv
