// The file's lights as the engine's omni and spot lights, and a light rig when the file has none
// (the Direct3D renderer draws nothing without a light).
#pragma once

#include "tools/motionconv/import/sceneimport.h"

namespace Conv
{

// Adds the light of the node (head: its name, parent and matrix); false, with a warning, for a
// kind the engine has no equivalent for.
bool ConvertLight(SceneImport& s, const aiLight& source, const ObjectHead& head);

// A key and a fill light placed from the scene's bounds and the direction it is seen from (the
// file's camera, else the tools' default orbit), so that a model without lights shows its shape.
void AddDefaultLight(SceneImport& s);

} // namespace Conv
