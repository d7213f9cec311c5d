// The engine's animation as one glTF animation: every animated object, and the camera's lens,
// sampled from the engine's own playback.
#pragma once

#include "tools/motionconv/export/gltfexport.h"

namespace Conv
{

void AddAnimation(GltfExport& e);

} // namespace Conv
