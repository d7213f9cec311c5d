// Text rasterised with FreeType from a DejaVu face (Debian's fonts-dejavu-core), so pictures
// with lettering are made from the same installed font on every machine.
#pragma once

#include "tools/mediagen/common/image.h"

#include <memory>
#include <string>
#include <string_view>

namespace mediagen {

// Path of a DejaVu face by file name, e.g. "DejaVuSans-Bold.ttf".
std::string dejavuPath(std::string_view file);

class Font {
public:
    // Throws std::runtime_error when the face cannot be opened.
    Font(const std::string& path, int pixelSize);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Coverage mask of one line of text (Latin-1/ASCII), tightly sized to the drawn pixels plus
    // `pad` pixels of margin all round (room for glows and outlines). `baselineRow`, when
    // given, receives the mask row the text's baseline falls on, for aligning lines of text.
    Mask render(std::string_view text, int pad = 0, int* baselineRow = nullptr) const;
    // Pen advance of the line in pixels (kerning included).
    int measure(std::string_view text) const;
    int ascender() const;
    int lineHeight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace mediagen
