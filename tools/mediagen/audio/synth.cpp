/*
 * Implements the mixing, envelope, filter and effect routines declared in the synth header, all
 * working on Track buffers at kRate. Track::mix and mixMono grow the destination and add scaled
 * source frames. Reverb and pingPongDelay process a track in place, and their delay lines carry
 * state from one frame to the next. master runs last: it removes DC, fades the ends and normalises
 * the peak. Filters keep per-instance state, so each channel needs its own Biquad or Svf.
 */
#include "tools/mediagen/audio/synth.h"

#include <algorithm>

namespace mediagen::audio {
void Track::mix(const Track& src, size_t at, double gain, double pan)
{
    // Growing first lets the source run past the current end; the new frames start at zero, so the
    // source is added onto silence.
    if (at + src.size() > size())
        resize(at + src.size());
    // Pan -1..1 maps to an angle of 0..pi/2. At pan 0, cos and sin are both 0.7071, and with
    // sqrt(2) each side gets unity gain. At pan 1 the left gain is 0 and the right gain is about
    // 1.414 times gain.
    double angle = (pan + 1.0) * kPi / 4.0;
    auto gl = static_cast<float>(gain * std::cos(angle) * std::sqrt(2.0));
    auto gr = static_cast<float>(gain * std::sin(angle) * std::sqrt(2.0));
    for (size_t i = 0; i < src.size(); ++i) {
        l[at + i] += src.l[i] * gl;
        r[at + i] += src.r[i] * gr;
    }
}

void Track::mixMono(const std::vector<float>& src, size_t at, double gain, double pan)
{
    if (at + src.size() > size())
        resize(at + src.size());
    double angle = (pan + 1.0) * kPi / 4.0;
    auto gl = static_cast<float>(gain * std::cos(angle) * std::sqrt(2.0));
    auto gr = static_cast<float>(gain * std::sin(angle) * std::sqrt(2.0));
    for (size_t i = 0; i < src.size(); ++i) {
        l[at + i] += src[i] * gl;
        r[at + i] += src[i] * gr;
    }
}

double Track::peak() const
{
    // The largest absolute sample over both channels; an empty track gives 0.
    float p = 0.0f;
    for (size_t i = 0; i < size(); ++i)
        p = std::max({p, std::fabs(l[i]), std::fabs(r[i])});
    return p;
}

double Adsr::at(double t, double hold) const
{
    // Linear rise to 1 over a, then a linear fall to s over d, then s. With a = 0.01, u = 0.005
    // gives 0.5.
    auto held = [&](double u) {
        if (u < a)
            return u / a;
        if (u < a + d)
            return 1.0 - (1.0 - s) * (u - a) / d;
        return s;
    };
    if (t < 0.0)
        return 0.0;
    if (t < hold)
        return held(t);
    // Release starts from the level reached at hold and falls as (1-rel)^2 over r. With s = 0.7
    // and r = 0.2, the level 0.1 s after release is 0.7 * 0.25 = 0.175.
    double rel = (t - hold) / r;
    return rel >= 1.0 ? 0.0 : held(hold) * (1.0 - rel) * (1.0 - rel);
}

void Biquad::set(Type type, double hz, double q, double gainDb)
{
    // The cutoff is clamped to 10 Hz..19845 Hz, below Nyquist. A is used only by the default
    // (Peak) case.
    double w = 2.0 * kPi * std::clamp(hz, 10.0, kRate * 0.45) / kRate;
    double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    double A = std::pow(10.0, gainDb / 40.0);
    double b0, b1, b2, a0, a1, a2;
    switch (type) {
    case Type::LowPass:
        b0 = (1 - cw) / 2;
        b1 = 1 - cw;
        b2 = (1 - cw) / 2;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    case Type::HighPass:
        b0 = (1 + cw) / 2;
        b1 = -(1 + cw);
        b2 = (1 + cw) / 2;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    case Type::BandPass:
        b0 = alpha;
        b1 = 0;
        b2 = -alpha;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    default:
        b0 = 1 + alpha * A;
        b1 = -2 * cw;
        b2 = 1 - alpha * A;
        a0 = 1 + alpha / A;
        a1 = -2 * cw;
        a2 = 1 - alpha / A;
        break;
    }
    // Dividing by a0 lets process() run with an implied a0 of 1.
    m_b0 = b0 / a0;
    m_b1 = b1 / a0;
    m_b2 = b2 / a0;
    m_a1 = a1 / a0;
    m_a2 = a2 / a0;
}

void Svf::tune(double hz, double q)
{
    // g is the prewarped integrator gain and k = 1/q is the damping; for example q = 2 gives k =
    // 0.5.
    m_g = std::tan(kPi * std::clamp(hz, 10.0, kRate * 0.45) / kRate);
    m_k = 1.0 / q;
    m_a1 = 1.0 / (1.0 + m_g * (m_g + m_k));
}

Svf::Out Svf::process(double x)
{
    // ic1 and ic2 are the trapezoidal integrator states, updated as 2v - ic. The result is low v2,
    // band v1, and high as the remainder.
    double v3 = x - m_ic2;
    double v1 = m_a1 * m_ic1 + m_g * m_a1 * v3;
    double v2 = m_ic2 + m_g * v1;
    m_ic1 = 2.0 * v1 - m_ic1;
    m_ic2 = 2.0 * v2 - m_ic2;
    return {v2, v1, x - m_k * v1 - v2};
}

// Feedback spans 0.7..0.98 for roomSize 0..1, and damping scales into 0..0.4.
Reverb::Reverb(double roomSize, double damping, double width)
    : m_feedback(0.7 + 0.28 * roomSize), m_damp(damping * 0.4), m_width(width)
{
    // The classic Freeverb tunings at 44.1 kHz; the right side is offset to decorrelate.
    static const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int allPasses[] = {556, 441, 341, 225};
    for (int side = 0; side < 2; ++side) {
        for (int n : combs)
            m_combs[side].push_back({std::vector<float>(n + side * 23, 0.0f)});
        for (int n : allPasses)
            m_allPasses[side].push_back({std::vector<float>(n + side * 23, 0.0f)});
    }
}

void Reverb::apply(Track& track, double wet, double tailSeconds)
{
    // The silent tail lets the reverb ring past the end; the default of 0 adds none.
    track.resize(track.size() + frames(tailSeconds));
    auto fb = static_cast<float>(m_feedback), damp = static_cast<float>(m_damp);
    // Width 1 gives wet1 = wet and no crossfeed; width 0 sends wet/2 to each side, which is mono.
    double wet1 = wet * (m_width / 2 + 0.5), wet2 = wet * ((1 - m_width) / 2);
    for (size_t i = 0; i < track.size(); ++i) {
        float in = (track.l[i] + track.r[i]) * 0.015f;
        float out[2];
        for (int side = 0; side < 2; ++side) {
            float acc = 0.0f;
            for (Comb& c : m_combs[side]) {
                float y = c.buf[c.pos];
                // A one-pole low-pass in the feedback loop: a higher damp darkens the tail sooner.
                c.store = y * (1 - damp) + c.store * damp;
                c.buf[c.pos] = in + c.store * fb;
                if (++c.pos == c.buf.size())
                    c.pos = 0;
                acc += y;
            }
            for (AllPass& a : m_allPasses[side]) {
                float b = a.buf[a.pos];
                a.buf[a.pos] = acc + b * 0.5f;
                acc = b - acc;
                if (++a.pos == a.buf.size())
                    a.pos = 0;
            }
            out[side] = acc;
        }
        track.l[i] += static_cast<float>(out[0] * wet1 + out[1] * wet2);
        track.r[i] += static_cast<float>(out[1] * wet1 + out[0] * wet2);
    }
}

void pingPongDelay(Track& track, double seconds, double feedback, double wet, double lowPassHz)
{
    // At least one frame, so the ring buffer is never empty.
    size_t n = std::max<size_t>(1, frames(seconds));
    std::vector<float> bl(n, 0.0f), br(n, 0.0f);
    Biquad fl, fr;
    fl.set(Biquad::Type::LowPass, lowPassHz, 0.7);
    fr.set(Biquad::Type::LowPass, lowPassHz, 0.7);
    size_t pos = 0;
    for (size_t i = 0; i < track.size(); ++i) {
        float dl = bl[pos], dr = br[pos];
        // Left input feeds the left line, whose output returns on the right, and back.
        bl[pos] = static_cast<float>(track.l[i] * 0.5 + track.r[i] * 0.5 + fl.process(dr) * feedback);
        br[pos] = static_cast<float>(fr.process(dl) * feedback);
        if (++pos == n)
            pos = 0;
        // The first echo lands on the left after n frames and on the right after 2n. Each pass is
        // low-passed and scaled by feedback.
        track.l[i] += static_cast<float>(dl * wet);
        track.r[i] += static_cast<float>(dr * wet);
    }
}

void master(Track& track, double peakDb, double fadeInSeconds, double fadeOutSeconds)
{
    // DC blocker: a one-pole high-pass far below hearing.
    const double pole = 1.0 - 2.0 * kPi * 8.0 / kRate;
    for (std::vector<float>* ch : {&track.l, &track.r}) {
        double px = 0, py = 0;
        for (float& s : *ch) {
            double y = s - px + pole * py;
            px = s;
            py = y;
            s = static_cast<float>(y);
        }
    }
    size_t n = track.size();
    size_t fi = std::min(n, frames(fadeInSeconds)), fo = std::min(n, frames(fadeOutSeconds));
    for (size_t i = 0; i < fi; ++i) {
        // Squared sine: the gain is 0 at the first frame and 0.5 at the midpoint. The fade-out
        // mirrors this, so the last frame ends at 0.
        auto g = static_cast<float>(std::sin(0.5 * kPi * i / fi));
        track.l[i] *= g * g;
        track.r[i] *= g * g;
    }
    for (size_t i = 0; i < fo; ++i) {
        auto g = static_cast<float>(std::sin(0.5 * kPi * i / fo));
        track.l[n - 1 - i] *= g * g;
        track.r[n - 1 - i] *= g * g;
    }
    double p = track.peak();
    // A silent track is left unscaled, which avoids dividing by zero.
    if (p <= 0.0)
        return;
    // For example, peakDb 3 and peak 2.0 give a target of 0.708 and a gain of 0.354.
    auto gain = static_cast<float>(std::pow(10.0, -peakDb / 20.0) / p);
    for (size_t i = 0; i < n; ++i) {
        track.l[i] *= gain;
        track.r[i] *= gain;
    }
}

} // namespace mediagen::audio
