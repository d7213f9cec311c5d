// The file's first animation as engine tracks, one for each node it drives.
#pragma once

#include "tools/motionconv/import/sceneimport.h"

namespace Conv
{

void ConvertAnimation(SceneImport& s);

} // namespace Conv
