// Writing the built document through tinygltf, which lays out the JSON and the binary container:
// one .glb, or a .gltf (indented for reading) with its .bin and pictures beside it. The files go
// to a scratch folder first, and into place only when all of them are written.
#pragma once

#include <string>

#include "tools/motionconv/export/gltfexport.h"

namespace Conv
{

// False with a one-line reason; nothing is left behind then.
bool WriteGltf(GltfExport& e, std::string& error);

} // namespace Conv
