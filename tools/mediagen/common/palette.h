// 8-bit colour-mapped pictures for the software renderer: a palette fitted to the picture and
// the uncompressed colour-mapped TGA file that carries it.
#pragma once

#include "tools/mediagen/common/bytes.h"
#include "tools/mediagen/common/image.h"

#include <array>
#include <cstdint>
#include <vector>

namespace mediagen {

using Rgb8 = std::array<uint8_t, 3>;

struct IndexedPicture {
    int width = 0, height = 0;
    std::array<Rgb8, 256> palette{};
    std::vector<uint8_t> indices; // rows top first
};

// Entry 0 stays unused (black): the software renderer draws nothing for index 0. A picture of
// at most 255 colours keeps them exactly; any other gets 255 colours by median cut refined with
// k-means over its colour histogram, and each pixel the nearest of them. Alpha is dropped.
IndexedPicture quantize(const Image& img);

// TGA image type 1 (uncompressed, colour-mapped): 256 palette entries of 24 bits, 8 bits a pixel,
// rows bottom first. Sides must be powers of two (the renderer masks texel addresses).
Bytes encodeTga8(const IndexedPicture& pic);

} // namespace mediagen
