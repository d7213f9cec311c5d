/*
 * Implements Noise on top of hash, which mixes the seed with integer lattice coordinates into 32
 * bits. gradient blends the dot products of hashed corner gradients with a quintic fade. fbm and
 * ridged sum octaves of gradient at rising frequency. cellular places one hashed point per cell
 * and searches the 3x3 block of cells around the sample. Results depend only on the seed and the
 * inputs.
 */
#include "tools/mediagen/common/noise.h"

#include <cmath>

namespace mediagen {
namespace {

// This is 6t^5 - 15t^4 + 10t^3: it is 0 at t = 0 and 1 at t = 1, with zero first and second
// derivatives at both ends, so no creases show at cell borders.
double fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }
double lerp(double a, double b, double t) { return a + (b - a) * t; }

// 64 gradient directions, none on an axis: axis-aligned gradients leave faint straight lines
// along the lattice, which ridged noise turns into a visible grid.
struct GradientTable {
    double x[64], y[64];
    GradientTable()
    {
        for (int i = 0; i < 64; ++i) {
            // The 0.37 step offset turns every direction off the axes; i = 0 lands at about 2.1
            // degrees instead of 0.
            double a = (i + 0.37) * 6.283185307179586 / 64.0;
            x[i] = std::cos(a);
            y[i] = std::sin(a);
        }
    }
};

double grad2(uint32_t h, double x, double y)
{
    static const GradientTable table;
    // The low six bits pick one of the 64 directions.
    unsigned i = h & 63;
    return table.x[i] * x + table.y[i] * y;
}

double grad3(uint32_t h, double x, double y, double z)
{
    // The twelve cube-edge directions (and four repeats), as classic improved noise uses.
    switch (h & 15) {
    case 0:
        return x + y;
    case 1:
        return -x + y;
    case 2:
        return x - y;
    case 3:
        return -x - y;
    case 4:
        return x + z;
    case 5:
        return -x + z;
    case 6:
        return x - z;
    case 7:
        return -x - z;
    case 8:
        return y + z;
    case 9:
        return -y + z;
    case 10:
        return y - z;
    case 11:
        return -y - z;
    case 12:
        return x + y;
    case 13:
        return -y + z;
    case 14:
        return -x + y;
    default:
        return -y - z;
    }
}

int32_t floorInt(double v) { return static_cast<int32_t>(std::floor(v)); }

} // namespace

uint32_t Noise::hash(int32_t x, int32_t y, int32_t z) const
{
    uint32_t h = m_seed * 0x27D4EB2Du;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(y) * 0xC2B2AE35u;
    h = (h << 11) | (h >> 21);
    h ^= static_cast<uint32_t>(z) * 0x165667B1u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

double Noise::gradient(double x, double y) const
{
    int32_t ix = floorInt(x), iy = floorInt(y);
    // fx and fy lie in [0, 1). The offsets fx - 1 and fy - 1 give each far corner's vector to the
    // sample point.
    double fx = x - ix, fy = y - iy;
    double u = fade(fx), v = fade(fy);
    double a = grad2(hash(ix, iy), fx, fy);
    double b = grad2(hash(ix + 1, iy), fx - 1, fy);
    double c = grad2(hash(ix, iy + 1), fx, fy - 1);
    double d = grad2(hash(ix + 1, iy + 1), fx - 1, fy - 1);
    // The factor of about √2 widens the blended output toward the roughly [-1, 1] range the header
    // states.
    return lerp(lerp(a, b, u), lerp(c, d, u), v) * 1.4142;
}

double Noise::gradient(double x, double y, double z) const
{
    int32_t ix = floorInt(x), iy = floorInt(y), iz = floorInt(z);
    double fx = x - ix, fy = y - iy, fz = z - iz;
    double u = fade(fx), v = fade(fy), w = fade(fz);
    auto g = [&](int dx, int dy, int dz) { return grad3(hash(ix + dx, iy + dy, iz + dz), fx - dx, fy - dy, fz - dz); };
    double x00 = lerp(g(0, 0, 0), g(1, 0, 0), u);
    double x10 = lerp(g(0, 1, 0), g(1, 1, 0), u);
    double x01 = lerp(g(0, 0, 1), g(1, 0, 1), u);
    double x11 = lerp(g(0, 1, 1), g(1, 1, 1), u);
    return lerp(lerp(x00, x10, v), lerp(x01, x11, v), w) * 0.75;
}

double Noise::fbm(double x, double y, int octaves, double lacunarity, double gain) const
{
    double sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // Offsetting each octave keeps the lattice origins from lining up into visible seams.
        sum += amp * gradient(x + i * 17.31, y - i * 9.77);
        // norm adds up the amplitudes. With gain 0.5 and three octaves it reaches 1 + 0.5 + 0.25 =
        // 1.75, and dividing by it keeps the sum within the range of one layer.
        norm += amp;
        amp *= gain;
        x *= lacunarity;
        y *= lacunarity;
    }
    return sum / norm;
}

double Noise::fbm(double x, double y, double z, int octaves, double lacunarity, double gain) const
{
    double sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * gradient(x + i * 17.31, y - i * 9.77, z + i * 5.13);
        norm += amp;
        amp *= gain;
        x *= lacunarity;
        y *= lacunarity;
        z *= lacunarity;
    }
    return sum / norm;
}

double Noise::ridged(double x, double y, int octaves) const
{
    double sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // 1 - |n| peaks at 1 where the noise crosses zero. Squaring sharpens these ridges, and it
        // keeps the value in [0, 1] while |n| stays within 1.
        double r = 1.0 - std::fabs(gradient(x + i * 31.7, y + i * 11.3));
        sum += amp * r * r;
        norm += amp;
        amp *= 0.5;
        x *= 2.0;
        y *= 2.0;
    }
    return sum / norm;
}

Noise::Cell Noise::cellular(double x, double y) const
{
    int32_t ix = floorInt(x), iy = floorInt(y);
    // The starting distances are larger than any in the 3x3 search, so the first point examined
    // becomes f1.
    Cell c{1e9, 1e9, 0};
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            // z is fixed at 7, so the feature points come from different hash values than the 2D
            // gradient lattice, which hashes with z = 0.
            uint32_t h = hash(ix + dx, iy + dy, 7);
            // The low and high 16 bits of the hash give the point's x and y offsets within its
            // cell, each in [0, 1).
            double px = ix + dx + (h & 0xFFFF) / 65536.0;
            double py = iy + dy + (h >> 16) / 65536.0;
            double d = std::hypot(px - x, py - y);
            if (d < c.f1) {
                c.f2 = c.f1;
                c.f1 = d;
                c.id = h;
            } else if (d < c.f2) {
                c.f2 = d;
            }
        }
    }
    return c;
}

} // namespace mediagen
