// The file's first camera as the engine's: the helpers "Camera01" (at the camera) and
// "Camera01.Target" (along its view), both hung below the camera's node so they follow its
// animation.
#pragma once

#include "tools/motionconv/import/sceneimport.h"

namespace Conv
{

void ConvertCamera(SceneImport& s);

} // namespace Conv
