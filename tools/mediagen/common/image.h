// A floating-point RGBA picture with the few drawing operations the generated pictures and
// textures need: additive soft strokes, blur, masks, and PNG encoding. Colour values are display
// values in [0, 1]; they are clamped only when encoded, so glows can build up past 1 and be
// tone-mapped first.
#pragma once

#include "tools/mediagen/common/bytes.h"

#include <vector>

namespace mediagen {

struct Color {
    float r = 0, g = 0, b = 0, a = 0;
};

inline Color rgb(float r, float g, float b) { return {r, g, b, 1.0f}; }
inline Color operator*(Color c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
inline Color operator+(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
inline Color mix(Color a, Color b, float t) { return a * (1.0f - t) + b * t; }

// A single-channel coverage or height field (text masks, glow sources).
class Mask {
public:
    Mask() = default;
    Mask(int w, int h) : m_w(w), m_h(h), m_v(static_cast<size_t>(w) * h, 0.0f) { }
    int width() const { return m_w; }
    int height() const { return m_h; }
    float& at(int x, int y) { return m_v[static_cast<size_t>(y) * m_w + x]; }
    float at(int x, int y) const { return m_v[static_cast<size_t>(y) * m_w + x]; }
    // Zero outside the mask, so callers can sample neighbours without bounds checks.
    float get(int x, int y) const { return (x < 0 || y < 0 || x >= m_w || y >= m_h) ? 0.0f : at(x, y); }
    // Gaussian-like blur: three box passes each way approximate a Gaussian of sigma ~ radius.
    void blur(int radius);

private:
    int m_w = 0, m_h = 0;
    std::vector<float> m_v;
};

class Image {
public:
    Image(int w, int h, Color fill = {}) : m_w(w), m_h(h), m_px(static_cast<size_t>(w) * h, fill) { }
    int width() const { return m_w; }
    int height() const { return m_h; }
    Color& at(int x, int y) { return m_px[static_cast<size_t>(y) * m_w + x]; }
    const Color& at(int x, int y) const { return m_px[static_cast<size_t>(y) * m_w + x]; }

    // Adds a soft round spot (Gaussian falloff) of the given colour; used for strokes and glows.
    void addSpot(double cx, double cy, double radius, Color c);
    // Blends colour `c` over the picture where the mask covers it, offset by (ox, oy).
    void blendMask(const Mask& m, int ox, int oy, Color c);
    // Adds colour `c` scaled by the mask (light, glow).
    void addMask(const Mask& m, int ox, int oy, Color c);
    // Soft-clips colours into [0, 1] so bright additive areas roll off instead of flattening.
    void toneMap();

    // 8-bit channels, rows top first, clamped and rounded as encoded: RGBA, or RGB only.
    std::vector<uint8_t> pixels8(bool withAlpha) const;
    // 8-bit RGBA PNG bytes; `withAlpha` false writes RGB only.
    Bytes encodePng(bool withAlpha) const;

private:
    // Calls f(pixel, coverage) for every mask texel that lands on the picture at offset (ox, oy).
    template <class F> void forEachMasked(const Mask& m, int ox, int oy, F f);

    int m_w, m_h;
    std::vector<Color> m_px;
};

} // namespace mediagen
