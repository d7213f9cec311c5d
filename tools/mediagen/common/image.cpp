/*
 * Implements the blur of Mask and the drawing and encoding steps of Image. Drawing works on float
 * colours that may go past 1. toneMap compresses them, pixels8 clamps and rounds them to bytes,
 * and encodePng passes those bytes to stb_image_write, whose callback appends into a byte vector.
 */
#include "tools/mediagen/common/image.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>

namespace mediagen {
namespace {

// Replaces count samples, spaced stride apart from start, with a running box average of width
// 2*radius+1. Reads past either end are clamped, so the edge values repeat. Results go to tmp
// first because the sliding sum still reads the original values.
void boxPass(std::vector<float>& v, int count, int stride, size_t start, int radius, std::vector<float>& tmp)
{
    tmp.resize(count);
    double sum = 0;
    auto val = [&](int i) { return v[start + static_cast<size_t>(std::clamp(i, 0, count - 1)) * stride]; };
    for (int i = -radius; i <= radius; ++i)
        sum += val(i);
    for (int i = 0; i < count; ++i) {
        tmp[i] = static_cast<float>(sum / (2 * radius + 1));
        sum += val(i + radius + 1) - val(i - radius);
    }
    for (int i = 0; i < count; ++i)
        v[start + static_cast<size_t>(i) * stride] = tmp[i];
}

uint8_t to8(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

} // namespace

void Mask::blur(int radius)
{
    if (radius <= 0 || m_v.empty())
        return;
    std::vector<float> tmp;
    // Three successive box passes each way widen the blur, so each pass uses half the requested
    // radius, at least 1. For example, radius 7 gives r = 3, a box 7 samples wide.
    int r = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < m_h; ++y)
            boxPass(m_v, m_w, 1, static_cast<size_t>(y) * m_w, r, tmp);
        for (int x = 0; x < m_w; ++x)
            boxPass(m_v, m_h, m_w, x, r, tmp);
    }
}

void Image::addSpot(double cx, double cy, double radius, Color c)
{
    // Beyond 2.5 radii the weight exp(-d²/r²) falls below exp(-6.25), about 0.002, so pixels
    // farther out are skipped. Distances are measured from pixel centres, hence the 0.5 below.
    double reach = radius * 2.5;
    int x0 = std::max(0, static_cast<int>(std::floor(cx - reach)));
    int x1 = std::min(m_w - 1, static_cast<int>(std::ceil(cx + reach)));
    int y0 = std::max(0, static_cast<int>(std::floor(cy - reach)));
    int y1 = std::min(m_h - 1, static_cast<int>(std::ceil(cy + reach)));
    double k = -1.0 / (radius * radius);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            float w = static_cast<float>(std::exp((dx * dx + dy * dy) * k));
            at(x, y) = at(x, y) + c * w;
        }
    }
}

template <class F> void Image::forEachMasked(const Mask& m, int ox, int oy, F f)
{
    for (int y = 0; y < m.height(); ++y) {
        int ty = y + oy;
        if (ty < 0 || ty >= m_h)
            continue;
        for (int x = 0; x < m.width(); ++x) {
            int tx = x + ox;
            if (tx >= 0 && tx < m_w)
                f(at(tx, ty), m.at(x, y));
        }
    }
}

void Image::blendMask(const Mask& m, int ox, int oy, Color c)
{
    forEachMasked(m, ox, oy, [c](Color& d, float coverage) {
        // The blend amount is coverage times the colour's alpha. Each channel moves that fraction
        // of the way toward c, and alpha moves the same fraction toward 1.
        float cover = std::clamp(coverage * c.a, 0.0f, 1.0f);
        d.r += (c.r - d.r) * cover;
        d.g += (c.g - d.g) * cover;
        d.b += (c.b - d.b) * cover;
        d.a += (1.0f - d.a) * cover;
    });
}

void Image::addMask(const Mask& m, int ox, int oy, Color c)
{
    forEachMasked(m, ox, oy, [c](Color& d, float coverage) { d = d + c * coverage; });
}

void Image::toneMap()
{
    // Linear below the knee, then an exponential shoulder that approaches 1.
    auto curve = [](float v) {
        const float knee = 0.8f;
        if (v <= knee)
            return std::max(v, 0.0f);
        // Above the knee the curve starts with slope 1 and approaches 1. For example, v = 1.0 maps
        // to 0.8 + 0.2 * (1 - e^-1), about 0.926. Negative values clamp to 0.
        return knee + (1.0f - knee) * (1.0f - std::exp(-(v - knee) / (1.0f - knee)));
    };
    for (Color& c : m_px) {
        c.r = curve(c.r);
        c.g = curve(c.g);
        c.b = curve(c.b);
        c.a = std::clamp(c.a, 0.0f, 1.0f);
    }
}

std::vector<uint8_t> Image::pixels8(bool withAlpha) const
{
    std::vector<uint8_t> raw;
    raw.reserve(m_px.size() * (withAlpha ? 4 : 3));
    for (const Color& c : m_px) {
        raw.push_back(to8(c.r));
        raw.push_back(to8(c.g));
        raw.push_back(to8(c.b));
        if (withAlpha)
            raw.push_back(to8(c.a));
    }
    return raw;
}

Bytes Image::encodePng(bool withAlpha) const
{
    int comp = withAlpha ? 4 : 3;
    std::vector<uint8_t> raw = pixels8(withAlpha);
    Bytes out;
    // The row stride is m_w * comp bytes, because pixels8 packs the rows with no padding.
    stbi_write_png_to_func(appendBytes, &out, m_w, m_h, comp, raw.data(), m_w * comp);
    return out;
}

} // namespace mediagen
