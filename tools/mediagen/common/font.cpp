/*
 * Wraps FreeType to measure and rasterise one line of text. The constructor opens a face at a
 * pixel size, and the private layout routine walks the bytes, applies kerning and advances a pen
 * in whole pixels. measure and render both drive layout with different visitors. render runs it
 * twice: once to find the box of the ink, then to draw into a mask of that size. The library and
 * face live in Impl and are released together by the destructor.
 */
#include "tools/mediagen/common/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace mediagen {

std::string dejavuPath(std::string_view file) { return "/usr/share/fonts/truetype/dejavu/" + std::string(file); }

struct Font::Impl {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;

    // Calls `visit(glyphSlot, penX)` for each character in order, applying kerning.
    template <typename F> int layout(std::string_view text, bool render, F&& visit) const
    {
        int pen = 0;
        FT_UInt prev = 0;
        for (unsigned char ch : text) {
            FT_UInt index = FT_Get_Char_Index(face, ch);
            if (prev && index && FT_HAS_KERNING(face)) {
                FT_Vector k;
                FT_Get_Kerning(face, prev, index, FT_KERNING_DEFAULT, &k);
                // FreeType positions are 26.6 fixed point, so shifting right by 6 keeps whole
                // pixels; for example, a kerning of -128 becomes -2 pixels.
                pen += static_cast<int>(k.x >> 6);
            }
            if (FT_Load_Glyph(face, index, render ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) != 0)
                throw std::runtime_error("FreeType could not load a glyph");
            visit(face->glyph, pen);
            pen += static_cast<int>(face->glyph->advance.x >> 6);
            prev = index;
        }
        return pen;
    }
};

Font::Font(const std::string& path, int pixelSize) : m_impl(std::make_unique<Impl>())
{
    if (FT_Init_FreeType(&m_impl->lib) != 0)
        throw std::runtime_error("FreeType did not initialise");
    if (FT_New_Face(m_impl->lib, path.c_str(), 0, &m_impl->face) != 0) {
        // The library has to be freed here, because the destructor does not run when a constructor
        // throws.
        FT_Done_FreeType(m_impl->lib);
        throw std::runtime_error("cannot open font " + path);
    }
    FT_Set_Pixel_Sizes(m_impl->face, 0, static_cast<FT_UInt>(pixelSize));
}

Font::~Font()
{
    FT_Done_Face(m_impl->face);
    FT_Done_FreeType(m_impl->lib);
}

int Font::ascender() const { return static_cast<int>(m_impl->face->size->metrics.ascender >> 6); }
int Font::lineHeight() const { return static_cast<int>(m_impl->face->size->metrics.height >> 6); }

int Font::measure(std::string_view text) const
{
    return m_impl->layout(text, false, [](FT_GlyphSlot, int) {});
}

Mask Font::render(std::string_view text, int pad, int* baselineRow) const
{
    // First pass finds the ink box, second pass draws into a mask of exactly that size.
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    m_impl->layout(text, true, [&](FT_GlyphSlot g, int pen) {
        if (g->bitmap.width == 0 || g->bitmap.rows == 0)
            return;
        int x0 = pen + g->bitmap_left, y0 = -g->bitmap_top;
        minX = std::min(minX, x0);
        minY = std::min(minY, y0);
        maxX = std::max(maxX, x0 + static_cast<int>(g->bitmap.width));
        maxY = std::max(maxY, y0 + static_cast<int>(g->bitmap.rows));
    });
    // No glyph drew a pixel (empty text or only spaces), so the bounds were never set. A blank
    // mask of side 2*pad+1 is returned, which is 1x1 when pad is 0.
    if (minX > maxX) {
        if (baselineRow)
            *baselineRow = pad;
        return Mask(2 * pad + 1, 2 * pad + 1);
    }
    if (baselineRow)
        *baselineRow = pad - minY;
    Mask m(maxX - minX + 2 * pad, maxY - minY + 2 * pad);
    m_impl->layout(text, true, [&](FT_GlyphSlot g, int pen) {
        const FT_Bitmap& b = g->bitmap;
        int ox = pen + g->bitmap_left - minX + pad, oy = -g->bitmap_top - minY + pad;
        for (unsigned y = 0; y < b.rows; ++y) {
            for (unsigned x = 0; x < b.width; ++x) {
                float v = b.buffer[y * b.pitch + x] / 255.0f;
                float& d = m.at(ox + static_cast<int>(x), oy + static_cast<int>(y));
                // Taking the maximum keeps glyphs that overlap, such as kerned pairs, from summing
                // past full coverage.
                d = std::max(d, v);
            }
        }
    });
    return m;
}

} // namespace mediagen
