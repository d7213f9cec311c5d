#include "picturecheck.h"

#include <algorithm>
#include <cstring>

namespace d3dx9 {
namespace {

uint32_t Little16(const uint8_t* bytes) { return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8; }
uint32_t Little32(const uint8_t* bytes) { return Little16(bytes) | Little16(bytes + 2) << 16; }
uint32_t Big32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// Chunks (length, type, data, CRC) up to IEND, each within the file: stb_image would otherwise
// allocate what a damaged length claims, gigabytes for a few bytes of file.
bool IsWholePng(const uint8_t* data, size_t size) {
  constexpr size_t kSignature = 8;
  constexpr size_t kChunkFrame = 12;
  size_t pos = kSignature;
  while (pos + kChunkFrame <= size) {
    uint64_t end = uint64_t{pos} + kChunkFrame + Big32(data + pos);
    if (end > size) return false;
    if (std::memcmp(data + pos + 4, "IEND", 4) == 0) return true;
    pos = static_cast<size_t>(end);
  }
  return false;
}

// Run-length packets: a header byte, then one pixel repeated or up to 128 raw pixels.
bool RunsCoverPixels(const uint8_t* data, size_t size, size_t pos, uint64_t pixels,
                     uint64_t pixelBytes) {
  while (pixels > 0) {
    if (pos >= size) return false;
    uint8_t header = data[pos++];
    uint64_t count = (header & 0x7Fu) + 1u;
    pos += (header & 0x80u) ? pixelBytes : count * pixelBytes;
    if (pos > size) return false;
    pixels -= std::min(count, pixels);
  }
  return true;
}

// Header, image id and colour map, then the pixels, raw or in run-length packets.
bool IsWholeTga(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 18;
  if (size < kHeader) return false;
  uint64_t mapBytes = data[1] ? uint64_t{Little16(data + 5)} * ((data[7] + 7u) / 8u) : 0;
  uint64_t pixels = uint64_t{Little16(data + 12)} * Little16(data + 14);
  uint64_t pixelBytes = (data[16] + 7u) / 8u;
  uint64_t start = kHeader + data[0] + mapBytes;
  if (data[2] >= 9) return start <= size && RunsCoverPixels(data, size, start, pixels, pixelBytes);
  return size >= start + pixels * pixelBytes;
}

// Pixel rows, each padded to four bytes, start at the offset the file header gives.
bool IsWholeBmp(const uint8_t* data, size_t size) {
  if (size < 30) return false;
  uint64_t offset = Little32(data + 10);
  bool core = Little32(data + 14) == 12;  // the old header with 16-bit sizes
  int64_t width = core ? Little16(data + 18) : static_cast<int32_t>(Little32(data + 18));
  int64_t height = core ? Little16(data + 20) : static_cast<int32_t>(Little32(data + 22));
  uint64_t bits = core ? Little16(data + 24) : Little16(data + 28);
  if (width <= 0 || height == 0) return false;
  uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  return size >= offset + rowBytes * static_cast<uint64_t>(height < 0 ? -height : height);
}

}  // namespace

bool IsWholePicture(const uint8_t* data, size_t size, D3DXIMAGE_FILEFORMAT format) {
  switch (format) {
    case D3DXIFF_TGA: return IsWholeTga(data, size);
    case D3DXIFF_BMP: return IsWholeBmp(data, size);
    case D3DXIFF_PNG: return IsWholePng(data, size);
    default: return true;
  }
}

}  // namespace d3dx9
