// Tiling material textures for the models, one PNG per role: `_d.` diffuse (RGB, alpha =
// opacity), `_b.` height (grey; the renderer derives the normal map), `_e.` emissive (adds
// light and feeds the glow), `_g.` glow mask (multiplies the emissive term).
#pragma once

#include "tools/mediagen/common/bytes.h"
#include "tools/mediagen/common/image.h"

#include <string>

namespace mediagen::textures {

struct Style {
    // Base and vein colours of the diffuse map, emissive tint, and noise character.
    float base[3], vein[3], glow[3];
    double scale; // feature size: noise cells across the tile
    double veins; // 0 none .. 1 strong ridged veins
    double cells; // 0 none .. 1 cellular pattern (membrane, bone pores)
    double alpha; // diffuse alpha (glass keeps the colour faint)
    unsigned seed;
};

enum class Role { Diffuse, Bump, Emissive, Glow };

// The picture of one role of a style; 256 x 256, seamless in both directions.
Image render(const Style& s, Role role);
// Its PNG file (RGBA for the diffuse map, whose alpha is the opacity; RGB otherwise).
Bytes encodePng(const Image& picture, Role role);
// Its 8-bit colour-mapped TGA copy for the software renderer.
Bytes encodeTga(const Image& picture);

} // namespace mediagen::textures
