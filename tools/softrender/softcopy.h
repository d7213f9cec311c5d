// The software render device reads only 8-bit colour-mapped TGA textures, while models usually
// name PNG or JPEG pictures. A soft copy of a model is the model file copied into a scratch
// folder with every texture line pointing at a TGA there: a TGA the model names is copied; for
// any other picture, a TGA of the same name made beside it (the media generator writes them) is
// copied when there is one, otherwise the picture is converted to a fixed palette of 6 x 7 x 6
// colours and scaled to powers of two.
#pragma once

#include <filesystem>
#include <string>

namespace SoftCopy
{

// Copies the model into folder (created when missing). Returns the copy's path, or an empty
// string when the model cannot be read. Textures that cannot be copied or converted are
// reported on standard error; the model then fails to load them with its own message.
std::string CopyModel(const char* szModel, const std::filesystem::path& folder);

// Writes an 8-bit colour-mapped TGA of the picture at source, scaled (nearest texel) to powers
// of two no larger than 1024. False when the picture cannot be read or the file written.
bool ConvertTexture(const std::string& source, const std::string& target);

} // namespace SoftCopy
