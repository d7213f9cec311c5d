// The file's first camera as the engine's: the helpers "Camera01" (at the camera) and
// "Camera01.Target" (along its view), both hung below the camera's node so they follow its
// animation. A 3DS camera's target is a node of the file's own with its own key frames, which
// Assimp drops: that target becomes a root helper with the file's keys.
#pragma once

#include "tools/motionconv/import/sceneimport.h"

namespace Conv
{

// path is the file's (empty for one read from memory): a 3DS camera's target is read from it.
void ConvertCamera(SceneImport& s, const std::string& path);

} // namespace Conv
