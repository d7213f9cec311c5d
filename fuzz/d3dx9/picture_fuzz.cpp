// Fuzz target of the picture files that texture loading reads: any bytes end in a decoded
// picture or a clean refusal, and a decoded picture goes through everything the loader does
// with it (resampling to another size, the box-filtered mip chain) without a fault.
#include <cstddef>
#include <cstdint>

#include "platform/d3dx9/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
  std::optional<d3dx9::Picture> picture = d3dx9::DecodePicture(pData, size);
  if (!picture) return 0;
  if (picture->texels.size() != size_t{picture->width} * picture->height) __builtin_trap();
  // Only small pictures go on: for the filters it is the size, not the bytes, that matters,
  // and big ones would only slow the search down.
  if (picture->texels.size() > 4096) return 0;
  d3dx9::Resample(*picture, picture->width + 3, picture->height * 2 + 1, false);
  d3dx9::Resample(*picture, (picture->width + 1) / 2, 1, true);
  UINT levels = d3dx9::FullChainLevels(picture->width, picture->height);
  d3dx9::Picture level = std::move(*picture);
  for (UINT i = 1; i < levels; ++i) level = d3dx9::HalveBox(level);
  if (level.width != 1 || level.height != 1) __builtin_trap();
  return 0;
}
