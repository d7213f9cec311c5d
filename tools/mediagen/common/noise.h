// Seeded lattice noise for pictures and textures: gradient noise, fractal sums and cellular
// (Worley) distance. Hash-based, so any seed gives a different but repeatable field without
// permutation tables.
#pragma once

#include <cstdint>

namespace mediagen {

class Noise {
public:
    explicit Noise(uint32_t seed) : m_seed(seed) { }

    // Gradient noise in about [-1, 1].
    double gradient(double x, double y) const;
    double gradient(double x, double y, double z) const;
    // Fractal sum of `octaves` gradient layers, normalised to about [-1, 1].
    double fbm(double x, double y, int octaves, double lacunarity = 2.0, double gain = 0.5) const;
    double fbm(double x, double y, double z, int octaves, double lacunarity = 2.0, double gain = 0.5) const;
    // Ridged fractal: sharp bright creases where the noise crosses zero (veins, fibres), in [0, 1].
    double ridged(double x, double y, int octaves) const;

    struct Cell {
        double f1;   // distance to the nearest feature point
        double f2;   // distance to the second nearest
        uint32_t id; // hash of the nearest cell, for per-cell colour variation
    };
    // Cellular noise with one jittered feature point per unit cell.
    Cell cellular(double x, double y) const;

    uint32_t hash(int32_t x, int32_t y, int32_t z = 0) const;

private:
    uint32_t m_seed;
};

} // namespace mediagen
