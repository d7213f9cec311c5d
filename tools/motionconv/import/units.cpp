#include "tools/motionconv/import/units.h"

#include <cmath>
#include <cstdio>

#include <assimp/scene.h>

namespace Conv
{
namespace
{

// The views look from 1 to 10,000 units: a scene longer than the far plane is never seen
// whole (the show's own tunnel, 7,000 units, is flown through from inside), and one much
// smaller than the near plane is a speck wherever the camera stands.
constexpr float kSmallest = 0.5f;
constexpr float kLargest = 10000.0f;

std::string Number(float f)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", f);
    return text;
}

} // namespace

float FittingScale(float fExtent)
{
    if (!(fExtent > 0.0f) || !std::isfinite(fExtent))
        return 1.0f;
    float fScale = 1.0f;
    while (fExtent * fScale > kLargest)
        fScale /= 10.0f;
    while (fExtent * fScale < kSmallest)
        fScale *= 10.0f;
    return fScale;
}

void FitUnits(SceneImport& s)
{
    if (s.options.fScale != 1.0f || s.bounds.Empty())
        return;
    const float fExtent = s.bounds.Extent();
    const float fScale = FittingScale(fExtent);
    if (fScale == 1.0f)
        return;
    aiMatrix4x4 scale;
    aiMatrix4x4::Scaling(aiVector3D(fScale), scale);
    s.root = scale * s.root;
    for (auto& node : s.world)
        node.second = scale * node.second;
    s.bounds.vMin = s.bounds.vMin * fScale;
    s.bounds.vMax = s.bounds.vMax * fScale;
    s.Warn("the scene is " + Number(fExtent) +
           " units across, outside what the renderers' depth range (1 to 10,000) shows; scaled by " + Number(fScale) +
           " (--scale sets another)");
}

} // namespace Conv
