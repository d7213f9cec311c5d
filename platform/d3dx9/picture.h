// Decoded pictures and the resampling that texture loading needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "d3dx9tex.h"

namespace d3dx9 {

// A8R8G8B8 texels (0xAARRGGBB values, so B, G, R, A in memory), top row first.
struct Picture {
  UINT width = 0;
  UINT height = 0;
  bool hasAlpha = false;
  D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
  std::vector<uint32_t> texels;
};

// Largest width or height accepted from a file; bigger pictures are refused as invalid data
// rather than taking gigabytes of memory.
constexpr UINT kMaxPictureSize = 8192;

// PNG, JPEG, TGA or BMP; nothing when the bytes are none of these or are damaged.
std::optional<Picture> DecodePicture(const uint8_t* data, size_t size);

// The picture at another size: nearest texels, or bilinear between texel centres.
Picture Resample(const Picture& picture, UINT width, UINT height, bool nearest);

// The next mip level: half the size (at least 1), each texel the mean of the 2x2 block above it.
Picture HalveBox(const Picture& picture);

// Number of levels of a full mip chain down to 1x1.
UINT FullChainLevels(UINT width, UINT height);

}  // namespace d3dx9
