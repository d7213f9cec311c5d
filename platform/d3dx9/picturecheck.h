// Checks that stb_image leaves to its caller, made on a file's bytes before decoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3dx9tex.h"

namespace d3dx9 {

// False for a file that stb_image would decode wrongly or unsafely:
//   - TGA and BMP files shorter than their header says the pixels need: stb_image would read
//     zeros past the end and report a picture of invented texels;
//   - PNG files with a chunk that runs past the end of the file or without an IEND chunk:
//     stb_image allocates whatever a chunk's length claims.
// format is the one the file's first bytes announce (TGA for anything unrecognised). JPEG
// files do not go through stb_image and pass.
bool IsWholePicture(const uint8_t* data, size_t size, D3DXIMAGE_FILEFORMAT format);

}  // namespace d3dx9
