#include "tools/mediagen/audio/voices.h"

#include "tools/mediagen/common/random.h"

#include <algorithm>

namespace mediagen::audio {

// Averaged soprano/alto formant tables (centre Hz, level dB), softened at the top.
const Vowel kVowelA{{800, 1150, 2900}, {0, -6, -26}};
const Vowel kVowelO{{450, 800, 2830}, {0, -9, -22}};
const Vowel kVowelU{{325, 700, 2700}, {0, -14, -30}};
const Vowel kVowelE{{400, 1700, 2600}, {0, -12, -18}};

Track padNote(double midi, double hold, const PadSettings& s, uint64_t seed)
{
    Rng rng(seed);
    size_t n = frames(s.amp.length(hold));
    Track out(n);
    double base = midiHz(midi);
    // Voices are spread across the stereo field, then each side goes through one filter.
    for (int v = 0; v < s.voices; ++v) {
        double spread = s.voices > 1 ? static_cast<double>(v) / (s.voices - 1) - 0.5 : 0.0;
        double hz = base * std::pow(2.0, spread * s.detune / 12.0);
        double pan = spread * 2.0 * s.width;
        Osc osc(s.wave, rng.uniform());
        auto gl = static_cast<float>(std::cos((pan + 1) * kPi / 4)),
             gr = static_cast<float>(std::sin((pan + 1) * kPi / 4));
        for (size_t i = 0; i < n; ++i) {
            auto y = static_cast<float>(osc.next(hz));
            out.l[i] += y * gl;
            out.r[i] += y * gr;
        }
    }
    Svf fl, fr;
    double norm = 1.0 / std::sqrt(static_cast<double>(s.voices));
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double env = s.amp.at(t, hold);
        if (i % 16 == 0) {
            double cut = s.cutoff * (1.0 + (s.cutoffSwell - 1.0) * env);
            fl.tune(cut, s.resonance);
            fr.tune(cut, s.resonance);
        }
        out.l[i] = static_cast<float>(fl.process(out.l[i]).low * env * norm);
        out.r[i] = static_cast<float>(fr.process(out.r[i]).low * env * norm);
    }
    return out;
}

Track choirNote(double midi, double hold, const Vowel& from, const Vowel& to, double formantShift, uint64_t seed)
{
    constexpr int kSingers = 6;
    const Adsr amp{1.6, 0.6, 0.85, 2.2};
    Rng rng(seed);
    size_t n = frames(amp.length(hold));
    Track out(n);
    std::vector<double> source(n, 0.0);
    for (int v = 0; v < kSingers; ++v) {
        // Each singer is slightly off pitch, with their own vibrato rate and phase.
        double hz = midiHz(midi + rng.range(-0.12, 0.12));
        double vibRate = rng.range(4.6, 5.8), vibPhase = rng.range(0, 2 * kPi);
        double vibDepth = rng.range(0.10, 0.22); // semitones
        Osc osc(Osc::Wave::Saw, rng.uniform());
        // The vibrato sine by rotation (no sin() per sample): (c, s) turns by one step each time.
        double c = std::cos(vibPhase), sn = std::sin(vibPhase);
        const double stepC = std::cos(2 * kPi * vibRate / kRate), stepS = std::sin(2 * kPi * vibRate / kRate);
        for (size_t i = 0; i < n; ++i) {
            double t = static_cast<double>(i) / kRate;
            double nc = c * stepC - sn * stepS;
            sn = sn * stepC + c * stepS;
            c = nc;
            // Vibrato fades in after the onset, as singers do.
            double vib = vibDepth * std::min(1.0, t / 1.2) * sn;
            // Small deviations: the linear term of 2^(v/12) is exact to a few cents' thousandths.
            source[i] += osc.next(hz * (1.0 + vib * 0.0577623));
        }
    }
    Rng breath(seed ^ 0xB4EA7);
    Biquad formant[3];
    double gain[3] = {0, 0, 0};
    double length = std::max(1e-3, hold + amp.r);
    for (size_t i = 0; i < n; ++i) {
        if (i % 64 == 0) {
            double k = std::clamp(static_cast<double>(i) / kRate / length, 0.0, 1.0);
            k = k * k * (3 - 2 * k);
            for (int f = 0; f < 3; ++f) {
                double hz = (from.f[f] + (to.f[f] - from.f[f]) * k) * formantShift;
                formant[f].set(Biquad::Type::BandPass, hz, hz / (70.0 + 40.0 * f));
                double db = from.gainDb[f] + (to.gainDb[f] - from.gainDb[f]) * k;
                gain[f] = std::pow(10.0, db / 20.0);
            }
        }
        double t = static_cast<double>(i) / kRate;
        double x = source[i] / kSingers + breath.bipolar() * 0.05;
        double y = 0.0;
        for (int f = 0; f < 3; ++f)
            y += formant[f].process(x) * gain[f];
        y *= amp.at(t, hold);
        out.l[i] = static_cast<float>(y);
        out.r[i] = static_cast<float>(y);
    }
    return out;
}

Track metalHit(double hz, double seconds, double ratio, double index, uint64_t seed)
{
    Rng rng(seed);
    size_t n = frames(seconds);
    Track out(n);
    double pc = rng.uniform(), pcR = pc, pm = rng.uniform(), pm2 = rng.uniform();
    double spread = rng.range(0.995, 1.005);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double idx = index * (0.15 + 0.85 * std::exp(-t / 0.25));
        double mod = std::sin(2 * kPi * pm) * idx + 0.4 * idx * std::sin(2 * kPi * pm2);
        double amp = std::exp(-t / (seconds * 0.3)) * std::min({1.0, t / 0.002, (seconds - t) / 0.05});
        double y = std::sin(2 * kPi * pc + mod) * amp;
        double yR = std::sin(2 * kPi * pcR + mod) * amp;
        pc += hz / kRate;
        pcR += hz * spread / kRate;
        pm += hz * ratio / kRate;
        pm2 += hz * ratio * 2.76 / kRate;
        pc -= std::floor(pc);
        pcR -= std::floor(pcR);
        pm -= std::floor(pm);
        pm2 -= std::floor(pm2);
        out.l[i] = static_cast<float>(y);
        // A hair of detune on the right side makes the ring shimmer in stereo.
        out.r[i] = static_cast<float>(yR);
    }
    return out;
}

std::vector<float> kick(double baseHz, double topHz, double seconds, double decay)
{
    if (decay <= 0.0)
        decay = seconds * 0.35;
    size_t n = frames(seconds);
    std::vector<float> out(n);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double hz = baseHz + (topHz - baseHz) * std::exp(-t / 0.035);
        phase += hz / kRate;
        // A short fade at the end so a sound cut at its length does not click.
        double amp = std::exp(-t / decay) * std::min({1.0, t / 0.001, (seconds - t) / 0.02});
        out[i] = static_cast<float>(std::sin(2 * kPi * phase) * amp);
    }
    return out;
}

} // namespace mediagen::audio
