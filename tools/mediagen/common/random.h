// Deterministic random numbers: every piece of media is seeded in code so that the generator
// writes the same bytes on every run and every machine (no std::*_distribution, whose output
// differs between standard libraries).
#pragma once

#include <cstdint>

namespace mediagen {

class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) { }

    // splitmix64: tiny, fast, and good enough for noise and composition choices.
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Uniform in [-1, 1).
    double bipolar() { return uniform() * 2.0 - 1.0; }
    int below(int n) { return static_cast<int>(uniform() * n); }

private:
    uint64_t m_state;
};

} // namespace mediagen
