// Text for the glTF document, which JSON requires to be UTF-8.
#pragma once

#include <string>

namespace Conv
{

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsUtf8(const std::string& text);

// The text as UTF-8: valid UTF-8 as it is, anything else read as Windows-1252 (where that code
// page leaves a byte undefined, as Latin-1), the code page old model files were written in.
std::string Utf8(const std::string& text);

} // namespace Conv
