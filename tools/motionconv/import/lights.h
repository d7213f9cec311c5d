// The file's lights as the engine's omni and spot lights, and the light the Direct3D renderer
// needs when the file has none.
#pragma once

#include "tools/motionconv/import/sceneimport.h"

namespace Conv
{

// Adds the light of the node (head: its name, parent and matrix); false, with a warning, for a
// kind the engine has no equivalent for.
bool ConvertLight(SceneImport& s, const aiLight& source, const ObjectHead& head);

// One white omni light above and in front of the scene, well outside it.
void AddDefaultLight(SceneImport& s);

} // namespace Conv
