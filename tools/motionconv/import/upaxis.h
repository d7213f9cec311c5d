// The turn from the file's up axis to the engine's +Z, with the scene's scale: put in front of
// the root node, and of its animation.
#pragma once

#include <assimp/matrix4x4.h>

#include "tools/motionconv/tracks.h"

namespace Conv
{

// The root's animated pose with the up-axis rotation and scale in front of it.
Pose ApplyRoot(const aiMatrix4x4& root, const Pose& pose);

} // namespace Conv
