#include "picture.h"

#include "picturecheck.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

// Static functions: other parts of the program may carry their own copy of stb_image. The
// library's functions this file does not call are then unused, which is expected. Inlined into
// the memory decoder, its file-reading path looks uninitialized to GCC, though a memory context
// never takes it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace d3dx9 {
namespace {

static_assert(STBI_MAX_DIMENSIONS == kMaxPictureSize);

D3DXIMAGE_FILEFORMAT FileFormat(const uint8_t* data, size_t size) {
  static const uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
  static const uint8_t kJpeg[] = {0xFF, 0xD8};
  if (size >= sizeof(kPng) && std::memcmp(data, kPng, sizeof(kPng)) == 0) return D3DXIFF_PNG;
  if (size >= sizeof(kJpeg) && std::memcmp(data, kJpeg, sizeof(kJpeg)) == 0) return D3DXIFF_JPG;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return D3DXIFF_BMP;
  return D3DXIFF_TGA;
}

uint32_t Pack(const uint8_t* rgba) {
  return (uint32_t{rgba[3]} << 24) | (uint32_t{rgba[0]} << 16) | (uint32_t{rgba[1]} << 8) |
         uint32_t{rgba[2]};
}

uint32_t Channel(uint32_t texel, int shift) { return (texel >> shift) & 0xFFu; }

// Weighted mix of four texels, channel by channel, rounded to nearest.
uint32_t Mix(const uint32_t (&texels)[4], const float (&weights)[4]) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) sum += weights[i] * static_cast<float>(Channel(texels[i], shift));
    result |= static_cast<uint32_t>(std::clamp<int64_t>(std::llround(sum), 0, 255)) << shift;
  }
  return result;
}

Picture SameKind(const Picture& picture, UINT width, UINT height) {
  Picture result;
  result.width = width;
  result.height = height;
  result.hasAlpha = picture.hasAlpha;
  result.fileFormat = picture.fileFormat;
  result.texels.resize(size_t{width} * height);
  return result;
}

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to
// the decoder, which gives up the picture. Warnings (corrupt or missing data) are counted, and
// a picture with any is refused like other damaged files rather than shown half made up.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf fatal;
};

[[noreturn]] void JpegFatal(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->fatal, 1);
}

void JpegSilent(j_common_ptr, int) {}

// JPEG goes through libjpeg-turbo: stb_image's JPEG decoder reads freed and out-of-range
// memory on damaged files (found by our fuzzing).
std::optional<Picture> DecodeJpeg(const uint8_t* data, size_t size) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFatal;
  errors.manager.emit_message = JpegSilent;
  // Declared before the jump target: setjmp may leave changed locals undefined.
  std::optional<Picture> picture;
  if (setjmp(errors.fatal) != 0) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  bool fits = info.image_width <= kMaxPictureSize && info.image_height <= kMaxPictureSize &&
              (info.jpeg_color_space == JCS_GRAYSCALE || info.num_components == 3);
  if (fits) {
    info.out_color_space = JCS_EXT_BGRA;  // the texel layout 0xAARRGGBB in memory order
    jpeg_start_decompress(&info);
    picture.emplace();
    picture->width = info.output_width;
    picture->height = info.output_height;
    picture->hasAlpha = false;
    picture->fileFormat = D3DXIFF_JPG;
    picture->texels.resize(size_t{picture->width} * picture->height);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = reinterpret_cast<JSAMPROW>(picture->texels.data() +
                                                size_t{info.output_scanline} * picture->width);
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
  }
  const bool damaged = errors.manager.num_warnings != 0;
  jpeg_destroy_decompress(&info);
  if (!fits || damaged) return std::nullopt;
  return picture;
}

}  // namespace

std::optional<Picture> DecodePicture(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  D3DXIMAGE_FILEFORMAT format = FileFormat(data, size);
  if (format == D3DXIFF_JPG) return DecodeJpeg(data, size);
  if (!IsWholePicture(data, size, format)) return std::nullopt;
  int width = 0, height = 0, channels = 0;
  stbi_uc* rgba =
      stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 4);
  if (rgba == nullptr) return std::nullopt;
  Picture picture;
  picture.width = static_cast<UINT>(width);
  picture.height = static_cast<UINT>(height);
  picture.hasAlpha = channels == 2 || channels == 4;
  picture.fileFormat = format;
  picture.texels.resize(size_t{picture.width} * picture.height);
  for (size_t i = 0; i < picture.texels.size(); ++i) picture.texels[i] = Pack(rgba + 4 * i);
  stbi_image_free(rgba);
  return picture;
}

Picture Resample(const Picture& picture, UINT width, UINT height, bool nearest) {
  Picture result = SameKind(picture, width, height);
  float scaleX = static_cast<float>(picture.width) / static_cast<float>(width);
  float scaleY = static_cast<float>(picture.height) / static_cast<float>(height);
  auto at = [&](int64_t x, int64_t y) {
    x = std::clamp<int64_t>(x, 0, int64_t{picture.width} - 1);
    y = std::clamp<int64_t>(y, 0, int64_t{picture.height} - 1);
    return picture.texels[static_cast<size_t>(y) * picture.width + static_cast<size_t>(x)];
  };
  for (UINT y = 0; y < height; ++y)
    for (UINT x = 0; x < width; ++x) {
      // Position of this texel's centre in the source, in source texels.
      float sx = (static_cast<float>(x) + 0.5f) * scaleX - 0.5f;
      float sy = (static_cast<float>(y) + 0.5f) * scaleY - 0.5f;
      uint32_t& out = result.texels[size_t{y} * width + x];
      if (nearest) {
        out = at(std::llround(sx), std::llround(sy));
        continue;
      }
      int64_t x0 = static_cast<int64_t>(std::floor(sx)), y0 = static_cast<int64_t>(std::floor(sy));
      float fx = sx - static_cast<float>(x0), fy = sy - static_cast<float>(y0);
      const uint32_t texels[4] = {at(x0, y0), at(x0 + 1, y0), at(x0, y0 + 1), at(x0 + 1, y0 + 1)};
      const float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
      out = Mix(texels, weights);
    }
  return result;
}

Picture HalveBox(const Picture& picture) {
  UINT width = std::max(1u, picture.width / 2);
  UINT height = std::max(1u, picture.height / 2);
  Picture result = SameKind(picture, width, height);
  // A side of 1 stays 1: the block then repeats its single row or column.
  UINT stepX = picture.width > 1 ? 1 : 0;
  UINT stepY = picture.height > 1 ? 1 : 0;
  const float quarter[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  for (UINT y = 0; y < height; ++y)
    for (UINT x = 0; x < width; ++x) {
      size_t top = size_t{2 * y * (stepY ? 1u : 0u)} * picture.width;
      size_t bottom = top + size_t{stepY} * picture.width;
      size_t left = size_t{2 * x * (stepX ? 1u : 0u)};
      const uint32_t texels[4] = {picture.texels[top + left], picture.texels[top + left + stepX],
                                  picture.texels[bottom + left],
                                  picture.texels[bottom + left + stepX]};
      result.texels[size_t{y} * width + x] = Mix(texels, quarter);
    }
  return result;
}

UINT FullChainLevels(UINT width, UINT height) {
  UINT levels = 1;
  for (UINT size = std::max(width, height); size > 1; size /= 2) ++levels;
  return levels;
}

}  // namespace d3dx9
