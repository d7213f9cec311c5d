// Pictures for the converter: decoding (files or bytes in memory), the files written beside a
// model (PNG, plus an 8-bit colour-mapped TGA of power-of-two size for the software renderer),
// and the two conversions between tangent-space normal maps and height maps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/motionconv/convmodel.h"

namespace Conv
{

// The bump scale the Direct3D renderer generates its normal maps with (heights 0 to 1, one
// texel apart, times this scale).
constexpr float kBumpScale = 10.0f;

// False (with the decoder's reason) when the bytes or the file are no picture stb_image reads.
bool DecodePicture(const uint8_t* pBytes, size_t size, Picture& picture, std::string& reason);
bool DecodePictureFile(const std::string& path, Picture& picture, std::string& reason);

std::vector<uint8_t> EncodePng(const Picture& picture);
// The TGA copy: sides scaled to the nearest power of two (at most 1024), colours fitted to a
// 255-entry palette by the media generator's quantizer.
std::vector<uint8_t> EncodeTga8(const Picture& picture);
// Same picture under the same name with the extension replaced by ".tga".
std::string TgaName(const std::string& pngName);

// A height map whose generated normal map (central differences times kBumpScale) reproduces
// the tangent-space normal map's shading: the map's gradient field integrated by
// Frankot-Chellappa (least squares over the periodic picture). Normal maps hold +X along
// increasing u and +Y towards the picture's top. Heights fill 0 to 1; a relief taller than that
// is scaled down to fit, and bFlattened tells.
Picture HeightFromNormals(const Picture& normals, bool& bFlattened);
// The normal map the Direct3D renderer would generate from a height map (grey level as height),
// in the same convention as HeightFromNormals reads.
Picture NormalsFromHeight(const Picture& height);

} // namespace Conv
