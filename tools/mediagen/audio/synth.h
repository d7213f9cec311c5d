// A small offline synthesiser: band-limited oscillators, envelopes, filters, delay and reverb,
// rendered into float stereo tracks. Everything runs at the show's mixing rate; nothing here
// keeps global state, so each piece renders the same samples every time.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace mediagen::audio {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

inline double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }
inline size_t frames(double seconds) { return static_cast<size_t>(seconds * kRate + 0.5); }

// Float stereo buffer; mixing beyond its end grows it.
struct Track {
    std::vector<float> l, r;

    explicit Track(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) { }
    size_t size() const { return l.size(); }
    void resize(size_t n)
    {
        l.resize(n, 0.0f);
        r.resize(n, 0.0f);
    }
    // Adds `src` starting at frame `at` with gain and constant-power pan in [-1, 1].
    void mix(const Track& src, size_t at, double gain = 1.0, double pan = 0.0);
    void mixMono(const std::vector<float>& src, size_t at, double gain = 1.0, double pan = 0.0);
    double peak() const;
};

// Phase accumulator oscillators with polyBLEP edges, so bright waves stay clean at 44.1 kHz.
class Osc {
public:
    enum class Wave { Sine, Saw, Square, Triangle };
    explicit Osc(Wave w, double phase = 0.0) : m_wave(w), m_phase(phase) { }
    // One sample at frequency `hz`; `width` is the pulse width of the square wave.
    double next(double hz, double width = 0.5)
    {
        double dt = hz / kRate;
        double t = m_phase;
        double v;
        if (m_wave == Wave::Sine) {
            v = std::sin(2.0 * kPi * t);
        } else if (m_wave == Wave::Triangle) {
            // Harmonics fall off as 1/n^2, so the plain triangle barely aliases.
            v = 4.0 * std::fabs(t - 0.5) - 1.0;
        } else if (m_wave == Wave::Saw) {
            v = 2.0 * t - 1.0 - polyBlep(t, dt);
        } else {
            double t2 = t + (1.0 - width);
            if (t2 >= 1.0)
                t2 -= 1.0;
            v = (t < width ? 1.0 : -1.0) + polyBlep(t, dt) - polyBlep(t2, dt);
        }
        m_phase += dt;
        if (m_phase >= 1.0)
            m_phase -= 1.0;
        return v;
    }

private:
    // Band-limited step residual (polyBLEP) for a discontinuity at phase 0.
    static double polyBlep(double t, double dt)
    {
        if (t < dt) {
            t /= dt;
            return t + t - t * t - 1.0;
        }
        if (t > 1.0 - dt) {
            t = (t - 1.0) / dt;
            return t * t + t + t + 1.0;
        }
        return 0.0;
    }

    Wave m_wave;
    double m_phase;
};

// Attack / decay / sustain / release, evaluated at time t of a note held for `hold` seconds.
struct Adsr {
    double a = 0.01, d = 0.1, s = 0.7, r = 0.2;
    double at(double t, double hold) const;
    double length(double hold) const { return hold + r; }
};

// RBJ biquad, transposed direct form II; coefficients can be changed while running.
class Biquad {
public:
    enum class Type { LowPass, HighPass, BandPass, Peak };
    void set(Type type, double hz, double q, double gainDb = 0.0);
    double process(double x)
    {
        double y = m_b0 * x + m_z1;
        m_z1 = m_b1 * x - m_a1 * y + m_z2;
        m_z2 = m_b2 * x - m_a2 * y;
        return y;
    }

private:
    double m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    double m_z1 = 0, m_z2 = 0;
};

// Zero-delay-feedback state-variable filter: stays stable under fast cutoff sweeps.
class Svf {
public:
    struct Out {
        double low, band, high;
    };
    // Retuning costs a tan(); slow sweeps retune every few samples rather than every sample.
    void tune(double hz, double q);
    Out process(double x);
    Out process(double x, double hz, double q)
    {
        tune(hz, q);
        return process(x);
    }

private:
    double m_g = 0, m_k = 1, m_a1 = 1;
    double m_ic1 = 0, m_ic2 = 0;
};

// Freeverb-style stereo reverb (parallel combs into series all-passes).
class Reverb {
public:
    Reverb(double roomSize, double damping, double width = 1.0);
    // Adds the reverb of `track` back into it with the given wet level; the tail is kept.
    void apply(Track& track, double wet, double tailSeconds = 0.0);

private:
    struct Comb {
        std::vector<float> buf;
        size_t pos = 0;
        float store = 0;
    };
    struct AllPass {
        std::vector<float> buf;
        size_t pos = 0;
    };
    std::vector<Comb> m_combs[2];
    std::vector<AllPass> m_allPasses[2];
    double m_feedback, m_damp, m_width;
};

// Stereo feedback delay with the repeats crossing sides (ping-pong) and darkening.
void pingPongDelay(Track& track, double seconds, double feedback, double wet, double lowPassHz);

// Final stage of every piece: removes DC, fades the ends and scales so the peak sits at
// `peakDb` below full scale (the MP3 encoder's overshoot needs that headroom).
void master(Track& track, double peakDb, double fadeInSeconds, double fadeOutSeconds);

} // namespace mediagen::audio
