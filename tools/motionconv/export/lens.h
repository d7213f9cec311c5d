// The engine's camera ("Camera01" looking at "Camera01.Target", the world's Z up) as a glTF
// camera on a lens node below the eye, turned so that it looks at the target.
#pragma once

#include "tools/motionconv/export/gltfexport.h"
#include "tools/motionconv/tracks.h"

namespace Conv
{

// The lens's local rotation at the scene's current time.
Pose LensPose(GltfExport& e);

// The camera and its lens node, when the scene has both camera objects.
void AddCameraLens(GltfExport& e);

} // namespace Conv
