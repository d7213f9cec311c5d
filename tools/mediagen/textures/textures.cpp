/*
 * Renders tiling 256×256 textures. At each pixel centre, sample() derives height, vein and tone
 * from TileNoise driven by the Style, and each role maps those three numbers to colour in its own
 * way. TileNoise wraps its lattice and cell grid at integer periods, so edges meet seamlessly.
 * encodePng keeps alpha only for the diffuse map, and encodeTga quantizes to a palette first.
 */
#include "tools/mediagen/textures/textures.h"

#include "tools/mediagen/common/image.h"
#include "tools/mediagen/common/noise.h"
#include "tools/mediagen/common/palette.h"

#include <algorithm>
#include <cmath>

namespace mediagen::textures {

namespace {

constexpr int kSize = 256;

// Value noise on a lattice that wraps every `period` cells, so the tile repeats without seams
// (the renderer samples with wrap addressing).
class TileNoise {
public:
    TileNoise(unsigned seed) : m_noise(seed) { }

    double value(double x, double y, int period) const
    {
        int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        double fx = x - x0, fy = y - y0;
        auto h = [&](int i, int j) {
            // ((i%p)+p)%p maps negative indices into 0..p−1, so −1 wraps to p−1. The low 24 bits
            // are then scaled to −1..1.
            uint32_t v = m_noise.hash(((i % period) + period) % period, ((j % period) + period) % period, period);
            return (v & 0xFFFFFF) / 16777215.0 * 2.0 - 1.0;
        };
        // Smoothstep weights give the interpolation zero slope at lattice points.
        double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        double a = h(x0, y0) + (h(x0 + 1, y0) - h(x0, y0)) * sx;
        double b = h(x0, y0 + 1) + (h(x0 + 1, y0 + 1) - h(x0, y0 + 1)) * sx;
        return a + (b - a) * sy;
    }
    // Fractal sum over [0,1)² tile coordinates with `base` cells at the first octave.
    double fbm(double u, double v, int base, int octaves) const
    {
        // Each octave doubles the period and halves the amplitude. Dividing by their sum (0.875
        // for 3 octaves) keeps the result in −1..1, and integer periods keep every octave
        // seamless.
        double sum = 0, amp = 0.5, norm = 0;
        int period = base;
        for (int o = 0; o < octaves; ++o) {
            sum += amp * value(u * period, v * period, period);
            norm += amp;
            amp *= 0.5;
            period *= 2;
        }
        return sum / norm;
    }
    // Distance to the nearest jittered point of a wrapping cell grid: membranes, pores.
    double cells(double u, double v, int period) const
    {
        // Starting at 9 exceeds any distance in the 3×3 search, so the first point always replaces
        // it. The result is capped at 1.
        double x = u * period, y = v * period, best = 9;
        int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                int gx = cx + i, gy = cy + j;
                uint32_t hv = m_noise.hash(((gx % period) + period) % period, ((gy % period) + period) % period, 7777);
                // The hash's low and high 16 bits jitter the point within its cell.
                double px = gx + (hv & 0xFFFF) / 65535.0, py = gy + (hv >> 16) / 65535.0;
                best = std::min(best, std::hypot(px - x, py - y));
            }
        return std::min(1.0, best);
    }

private:
    Noise m_noise;
};

struct Sample {
    double height; // 0..1
    double vein;   // 0..1
    double tone;   // -1..1, large-scale variation
};

Sample sample(const Style& s, const TileNoise& n, double u, double v)
{
    int base = std::max(1, static_cast<int>(s.scale));
    double warp = 0.08 * n.fbm(u + 0.3, v + 0.7, base, 3);
    // Ridged noise peaks where the fbm crosses zero. Raising it to the 12th power thins the peaks:
    // 0.9 gives 0.28, and 0.8 gives 0.069.
    double ridge = 1.0 - std::abs(n.fbm(u + warp, v - warp, base, 5));
    double vein = std::pow(std::clamp(ridge, 0.0, 1.0), 12.0) * s.veins;
    // Cell distance is computed only when the style asks for it. Scaled by 1.6, it sinks pits
    // within 0.625 cell of each point.
    double cell = s.cells > 0 ? n.cells(u, v, base * 2) : 1.0;
    double bumps = 0.5 + 0.5 * n.fbm(u, v, base * 4, 4);
    double h = 0.55 * bumps + 0.35 * vein - 0.35 * s.cells * (1.0 - std::min(1.0, cell * 1.6));
    return {std::clamp(h, 0.0, 1.0), vein, n.fbm(u * 0.999, v, std::max(1, base / 2), 2)};
}

} // namespace

Image render(const Style& s, Role role)
{
    TileNoise n(s.seed);
    Image img(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Sampling at pixel centres, (x+0.5)/256, keeps the tile symmetric when it wraps.
            double u = (x + 0.5) / kSize, v = (y + 0.5) / kSize;
            Sample sm = sample(s, n, u, v);
            Color c;
            switch (role) {
            case Role::Diffuse: {
                float t = static_cast<float>(std::clamp(sm.vein * 1.2, 0.0, 1.0));
                float shade = static_cast<float>(0.8 + 0.25 * sm.tone + 0.2 * (sm.height - 0.5));
                Color base = rgb(s.base[0], s.base[1], s.base[2]) * shade;
                c = mix(base, rgb(s.vein[0], s.vein[1], s.vein[2]), t);
                c.a = static_cast<float>(s.alpha);
                break;
            }
            case Role::Bump: {
                float h = static_cast<float>(sm.height);
                c = {h, h, h, 1};
                break;
            }
            case Role::Emissive: {
                // Veins raised to the 1.5 power supply most of the glow, plus up to 0.16 from
                // tone.
                float k = static_cast<float>(std::pow(sm.vein, 1.5) * 0.9 + 0.08 * (sm.tone + 1));
                c = rgb(s.glow[0] * k, s.glow[1] * k, s.glow[2] * k);
                break;
            }
            case Role::Glow: {
                // The mask runs from 0.55 to 1: heights of 0.143 or less give 0.55, and 0.857 or
                // more give 1.
                float k = static_cast<float>(0.55 + 0.45 * std::clamp(sm.height * 1.4 - 0.2, 0.0, 1.0));
                c = {k, k, k, 1};
                break;
            }
            }
            img.at(x, y) = c;
        }
    }
    return img;
}

Bytes encodePng(const Image& picture, Role role) { return picture.encodePng(role == Role::Diffuse); }

Bytes encodeTga(const Image& picture) { return encodeTga8(quantize(picture)); }

} // namespace mediagen::textures
