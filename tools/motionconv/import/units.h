// The scene's size against the renderers' depth range: the show's views (and render's) see from
// 1 to 10,000 units, so a model measured in centimetres, or in kilometres, draws nothing or a
// speck. Such a scene is scaled by a power of ten into the range, with a warning saying so.
#pragma once

#include "tools/motionconv/import/sceneimport.h"

namespace Conv
{

// The power of ten that brings a scene fExtent across (its bounds' diagonal) into the range the
// renderers draw well; 1 when it is in it already.
float FittingScale(float fExtent);

// Scales the scene (its root, the measured world transforms and bounds) by FittingScale when
// no scale was asked for, and warns. Call after the scene is measured, before it is converted.
void FitUnits(SceneImport& s);

} // namespace Conv
