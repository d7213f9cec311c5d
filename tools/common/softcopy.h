// The software render device reads only 8-bit colour-mapped TGA textures (256 colour-map entries
// of 24 bits, uncompressed, power-of-two sides), while models usually name PNG or JPEG pictures
// or other kinds of TGA. A soft copy of a model is the model file copied into a scratch folder
// with every texture line pointing at a TGA there: a TGA the device takes as it is (the one the
// model names, or one of the same name beside its picture: the media generator writes them) is
// copied; any other picture is converted to a fixed palette of 6 x 7 x 6 colours and resampled
// to the nearest powers of two, with a line on standard error saying which file and why.
#pragma once

#include <filesystem>
#include <string>

namespace SoftCopy
{

// Copies the model into folder (created when missing). Returns the copy's path, or an empty
// string when the model cannot be read. Messages start with szTool and name the user's files;
// a texture that cannot be converted keeps its own path in the copy, so that the loader's
// message names it too.
std::string CopyModel(const char* szModel, const std::filesystem::path& folder, const char* szTool);

// Why the software device would refuse the picture file as its texture ("a PNG file, not a TGA",
// "true-colour", "100x64 is not a power of two on each side", ...); empty when it takes it.
std::string RefusalReason(const std::string& path);

// Writes an 8-bit colour-mapped TGA of the picture at source, resampled (nearest texel) to the
// nearest powers of two, at most 1024. False, with the reason in *pError, when the picture cannot
// be read or the file written.
bool ConvertTexture(const std::string& source, const std::string& target, std::string* pError = nullptr);

} // namespace SoftCopy
