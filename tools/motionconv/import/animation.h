// The file's first animation as engine tracks, one for each node it drives.
#pragma once

#include "tools/motionconv/import/sceneimport.h"

struct aiAnimation;

namespace Conv
{

void ConvertAnimation(SceneImport& s);

// The timing of a source animation in milliseconds: a tick's length (25 ticks a second when
// the file gives no rate) and the whole length.
struct AnimationTime
{
    double fMsPerTick = 40.0;
    double fLength = 0.0;
};
AnimationTime TimeOf(const aiAnimation& anim);

} // namespace Conv
