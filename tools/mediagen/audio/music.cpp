// The four long pieces of the soundtrack. Each is composed on a beat grid, rendered note by
// note into a stereo track, put through delay and reverb, and mastered with headroom.
#include "tools/mediagen/audio/audio.h"
#include "tools/mediagen/audio/encode.h"
#include "tools/mediagen/audio/voices.h"
#include "tools/mediagen/common/random.h"

#include <algorithm>
#include <array>

namespace mediagen::audio {
namespace {

constexpr double kHeadroomDb = 3.0;

size_t at(double seconds) { return frames(seconds); }

double smoothstep(double a, double b, double x)
{
    double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// A sustained low tone (sine plus a little filtered saw) that swells in over `rise` seconds.
Track drone(double midi, double seconds, double rise, double cutoff, uint64_t seed)
{
    Rng rng(seed);
    Track t(frames(seconds));
    Osc sine(Osc::Wave::Sine), saw(Osc::Wave::Saw, rng.uniform()), saw2(Osc::Wave::Saw, rng.uniform());
    Biquad lp;
    lp.set(Biquad::Type::LowPass, cutoff, 0.8);
    double hz = midiHz(midi);
    for (size_t i = 0; i < t.size(); ++i) {
        double s = static_cast<double>(i) / kRate;
        double env = smoothstep(0, rise, s);
        double wobble = 1.0 + 0.002 * std::sin(2 * kPi * 0.13 * s);
        double grit = lp.process(saw.next(hz * wobble) + saw2.next(hz * 1.003));
        double y = (sine.next(hz) * 0.8 + grit * 0.35) * env;
        t.l[i] = static_cast<float>(y);
        t.r[i] = static_cast<float>(y);
    }
    return t;
}

// A heart-like double pulse ("lub-dub") in the low register.
std::vector<float> pulse(double baseHz)
{
    std::vector<float> lub = kick(baseHz, baseHz * 1.9, 0.45);
    std::vector<float> dub = kick(baseHz * 1.1, baseHz * 1.7, 0.35);
    size_t offset = at(0.26);
    lub.resize(std::max(lub.size(), offset + dub.size()), 0.0f);
    for (size_t i = 0; i < dub.size(); ++i)
        lub[offset + i] += dub[i] * 0.6f;
    return lub;
}

Track filteredNoise(double seconds, double fromHz, double toHz, double q, uint64_t seed)
{
    Rng rng(seed);
    Track t(frames(seconds));
    Svf l, r;
    for (size_t i = 0; i < t.size(); ++i) {
        double k = static_cast<double>(i) / t.size();
        double hz = fromHz * std::pow(toHz / fromHz, k);
        double env = k * k;
        t.l[i] = static_cast<float>(l.process(rng.bipolar(), hz, q).band * env);
        t.r[i] = static_cast<float>(r.process(rng.bipolar(), hz, q).band * env);
    }
    return t;
}

Bytes finish(Track& t, double roomSize, double damping, double wet, double seconds, double fadeIn, double fadeOut)
{
    Reverb reverb(roomSize, damping);
    reverb.apply(t, wet);
    t.resize(frames(seconds));
    master(t, kHeadroomDb, fadeIn, fadeOut);
    return encodeMp3(t);
}

} // namespace

// D minor, sixty beats a minute: a heartbeat pulse under a drone, pads swelling chord by
// chord, a bell line with echoes entering in the middle and everything receding at the end.
Bytes begin1()
{
    const double length = 66.0;
    Track mix(frames(length));

    mix.mix(drone(26, length, 10.0, 160.0, 11), 0, 0.22); // D1
    mix.mix(drone(38, length, 20.0, 300.0, 12), 0, 0.12); // D2

    for (int beat = 1; beat < 64; ++beat) {
        double swell = 0.25 + 0.75 * smoothstep(0, 24, beat) * (1.0 - 0.5 * smoothstep(52, 64, beat));
        mix.mixMono(pulse(midiHz(26)), at(beat), 0.35 * swell);
    }

    struct Chord {
        double start, hold;
        std::array<int, 5> notes;
    };
    const Chord chords[] = {
        {2, 7.5, {50, 53, 57, 62, 0}},   // Dm
        {10, 7.5, {46, 53, 58, 62, 0}},  // Bb
        {18, 7.5, {43, 50, 55, 58, 62}}, // Gm
        {26, 3.5, {45, 52, 57, 62, 0}},  // Asus4
        {30, 3.5, {45, 52, 57, 61, 64}}, // A
        {34, 7.5, {50, 57, 62, 65, 69}}, // Dm
        {42, 7.5, {41, 53, 57, 60, 65}}, // F
        {50, 7.5, {43, 55, 58, 62, 67}}, // Gm
        {58, 5.0, {38, 50, 57, 62, 65}}, // Dm, left to ring out
    };
    PadSettings pad;
    pad.voices = 3;
    pad.amp = {3.0, 2.0, 0.75, 4.0};
    pad.cutoff = 1000.0;
    pad.cutoffSwell = 2.2;
    uint64_t seed = 100;
    for (const Chord& c : chords) {
        double level = 0.5 + 0.5 * smoothstep(0, 40, c.start);
        for (int n : c.notes) {
            if (n == 0)
                continue;
            mix.mix(padNote(n, c.hold, pad, ++seed), at(c.start), 0.30 * level);
        }
        // Root an octave down on a soft triangle, for weight.
        PadSettings bass = pad;
        bass.wave = Osc::Wave::Triangle;
        bass.voices = 2;
        mix.mix(padNote(c.notes[0] - 12, c.hold, bass, ++seed), at(c.start), 0.25 * level);
    }

    // The bell line: sparse, high, answered by the delay.
    Track bells;
    const std::pair<double, int> line[] = {
        {24, 74},
        {26, 81},
        {28, 77},
        {30, 76},
        {32, 73},
        {34, 74},
        {36, 81},
        {37, 79},
        {38, 77},
        {40, 76},
        {42, 72},
        {44, 77},
        {46, 81},
        {48, 84},
        {50, 82},
        {52, 79},
        {54, 77},
        {56, 74},
    };
    for (auto [time, note] : line)
        bells.mix(metalHit(midiHz(note), 3.0, 2.0, 1.2, ++seed), at(time), 0.10, (note % 5 - 2) * 0.2);
    bells.resize(mix.size());
    pingPongDelay(bells, 0.75, 0.5, 0.6, 3000.0);
    mix.mix(bells, 0);

    return finish(mix, 0.85, 0.4, 0.45, length, 3.0, 5.0);
}

// A tunnel ride at 128 BPM: a sixteenth-note bass sequence over a root-and-fifth drone; the
// key steps up a semitone every eight bars while the filter opens and drums pile in.
Bytes tunnel1()
{
    const double length = 46.0;
    const double beat = 60.0 / 128.0, step = beat / 4.0, bar = beat * 4.0;
    const double sectionLength = bar * 8.0; // 15 s
    Track mix(frames(length));
    auto rootAt = [&](double t) { return 28 + std::min(2, static_cast<int>(t / sectionLength)); };

    // Drone and bass sequence rendered in one pass, following the key and the filter ramp.
    {
        static const int pattern[16] = {0, 0, 12, 0, 0, 7, 0, 12, 0, 0, 10, 0, 0, 7, 12, 3};
        Osc droneA(Osc::Wave::Saw, 0.1), droneB(Osc::Wave::Saw, 0.6), seqSaw(Osc::Wave::Saw), seqSq(Osc::Wave::Square);
        Svf droneFilter, seqFilter;
        for (size_t i = 0; i < mix.size(); ++i) {
            double t = static_cast<double>(i) / kRate;
            int root = rootAt(t);
            double open = t / length;
            double d = droneFilter
                           .process(droneA.next(midiHz(root + 12)) + droneB.next(midiHz(root + 19) * 1.002),
                               300.0 + 900.0 * open, 1.2)
                           .low;
            int s = static_cast<int>(t / step);
            double ts = t - s * step;
            double hz = midiHz(root + 12 + pattern[s % 16]);
            double gate = ts < step * 0.7 ? 1.0 : std::max(0.0, 1.0 - (ts - step * 0.7) / (step * 0.3));
            double fenv = std::exp(-ts / 0.07);
            double cut = (250.0 + 2500.0 * open * open) * (1.0 + 4.0 * fenv);
            double q = s % 4 == 2 ? 3.0 : 1.6; // accents on the off-beat sixteenths squelch more
            double x = seqSaw.next(hz) * 0.7 + seqSq.next(hz * 0.5) * 0.4;
            double seq = seqFilter.process(x, cut, q).low * gate * smoothstep(0, 4, t);
            double y = d * 0.18 * smoothstep(0, 6, t) + seq * 0.32;
            mix.l[i] += static_cast<float>(y);
            mix.r[i] += static_cast<float>(y);
        }
    }

    std::vector<float> kickDrum = kick(45.0, 160.0, 0.4);
    Rng rng(77);
    for (int b = 0; b * beat < length - 0.5; ++b) {
        double t = b * beat;
        if (t >= sectionLength - bar * 0.01)
            mix.mixMono(kickDrum, at(t), 0.75);
        // Clap on two and four from the second section.
        if (t >= sectionLength && b % 2 == 1) {
            Track clap(frames(0.2));
            Biquad bp;
            bp.set(Biquad::Type::BandPass, 1300.0, 1.0);
            for (size_t i = 0; i < clap.size(); ++i) {
                double s = static_cast<double>(i) / kRate;
                // Three quick bursts then a tail: the flam of hands that makes a clap.
                double env =
                    std::exp(-std::fmod(s, 0.011) / 0.003) * (s < 0.033 ? 1.0 : 0.0) + std::exp(-s / 0.06) * 0.7;
                clap.l[i] = clap.r[i] = static_cast<float>(bp.process(rng.bipolar()) * env * 3.0);
            }
            mix.mix(clap, at(t), 0.22);
        }
    }
    // Hi-hats on every off-beat eighth from bar 4, sixteenths in the last section.
    for (int s = 0; s * step < length - 0.2; ++s) {
        double t = s * step;
        bool offBeat = s % 4 == 2;
        bool busy = t >= 2 * sectionLength;
        if (t < bar * 4 || (!offBeat && !busy))
            continue;
        Track hat(frames(0.06));
        double last = 0;
        for (size_t i = 0; i < hat.size(); ++i) {
            double n = rng.bipolar();
            double y = (n - last) * std::exp(-static_cast<double>(i) / kRate / 0.012);
            last = n;
            hat.l[i] = hat.r[i] = static_cast<float>(y);
        }
        mix.mix(hat, at(t), offBeat ? 0.14 : 0.06, 0.3);
    }
    // Noise risers into each key change and into the end.
    for (double end : {sectionLength, 2 * sectionLength, length})
        mix.mix(filteredNoise(bar * 2, 300, 6000, 2.0, rng.next()), at(end - bar * 2), 0.20);

    // Last section: a square-wave arpeggio an octave and more above, echoing across.
    Track lead;
    static const int arp[8] = {24, 27, 31, 36, 31, 27, 34, 31};
    uint64_t seed = 900;
    for (int s = 0; s * step < length - 2 * sectionLength; ++s) {
        double t = 2 * sectionLength + s * step;
        PadSettings pluck;
        pluck.voices = 2;
        pluck.detune = 0.08;
        pluck.wave = Osc::Wave::Square;
        pluck.amp = {0.003, 0.09, 0.25, 0.05};
        pluck.cutoff = 1400.0 + 60.0 * s;
        pluck.cutoffSwell = 2.0;
        lead.mix(padNote(rootAt(t) + arp[s % 8], step * 0.5, pluck, ++seed), at(t), 0.05 * smoothstep(0, 16, s));
    }
    lead.resize(mix.size());
    pingPongDelay(lead, step * 3, 0.45, 0.5, 4000.0);
    mix.mix(lead, 0);

    return finish(mix, 0.5, 0.5, 0.18, length, 1.0, 2.5);
}

// A choir in four parts singing slow chords in A minor, vowels opening and closing, in a
// large hall; a soft sub-octave underneath.
Bytes choir()
{
    const double length = 61.0;
    Track mix(frames(length));
    struct Chord {
        double start;
        std::array<int, 4> satb;
        const Vowel* from;
        const Vowel* to;
    };
    const Chord chords[] = {
        {0.0, {45, 57, 60, 64}, &kVowelU, &kVowelA},  // Am
        {7.5, {41, 57, 60, 65}, &kVowelA, &kVowelO},  // F
        {15.0, {48, 55, 64, 67}, &kVowelO, &kVowelA}, // C
        {22.5, {43, 55, 62, 67}, &kVowelA, &kVowelE}, // G
        {30.0, {45, 57, 64, 69}, &kVowelE, &kVowelA}, // Am
        {37.5, {50, 57, 62, 65}, &kVowelA, &kVowelO}, // Dm
        {45.0, {52, 56, 59, 64}, &kVowelO, &kVowelA}, // E
        {52.5, {45, 57, 60, 64}, &kVowelA, &kVowelU}, // Am, closing to "oo"
    };
    const double shift[4] = {0.80, 0.88, 0.95, 1.0};
    const double pan[4] = {-0.15, 0.35, -0.35, 0.15};
    const double level[4] = {0.9, 0.75, 0.7, 0.65};
    uint64_t seed = 300;
    for (const Chord& c : chords) {
        double hold = c.start >= 52.0 ? 6.0 : 7.3;
        for (int part = 0; part < 4; ++part) {
            Track note = choirNote(c.satb[part], hold, *c.from, *c.to, shift[part], ++seed);
            mix.mix(note, at(c.start), 1.2 * level[part], pan[part]);
        }
        PadSettings sub;
        sub.wave = Osc::Wave::Sine;
        sub.voices = 1;
        sub.amp = {2.5, 1.0, 0.9, 2.5};
        mix.mix(padNote(c.satb[0] - 12, hold, sub, ++seed), at(c.start), 0.05);
    }
    return finish(mix, 0.92, 0.3, 0.55, length, 2.0, 3.0);
}

// Tense and metallic, 96 BPM: a beating low cluster, struck metal on a 3+3+2 pattern with
// echoes, ticking like a mechanism, and a tremolo cluster that grows to the end.
Bytes spine()
{
    const double length = 29.0;
    const double beat = 60.0 / 96.0, step = beat / 4.0;
    Track mix(frames(length));
    mix.mix(drone(24, length, 4.0, 200.0, 21), 0, 0.30); // C1
    mix.mix(drone(37, length, 8.0, 400.0, 22), 0, 0.10); // C#2 against it

    Rng rng(5150);
    Track metal;
    const int pitches[] = {60, 66, 73, 67, 61, 66};
    uint64_t seed = 500;
    int hit = 0;
    for (int s = 0; s * step < length - 2.0; ++s) {
        double t = s * step;
        int inGroup = s % 8;
        if (t < 2.0 || !(inGroup == 0 || inGroup == 3 || inGroup == 6))
            continue;
        double accent = inGroup == 0 ? 1.0 : 0.6;
        int p = pitches[hit++ % 6];
        metal.mix(metalHit(midiHz(p), 2.2, 1.414, 3.5, ++seed), at(t), 0.11 * accent, rng.range(-0.6, 0.6));
    }
    metal.resize(mix.size());
    pingPongDelay(metal, step * 3, 0.55, 0.55, 5000.0);
    mix.mix(metal, 0);

    // The mechanism: tiny band-passed clicks on the sixteenths, stronger on the off-beats.
    Biquad tickFilter;
    tickFilter.set(Biquad::Type::BandPass, 5200.0, 3.0);
    for (int s = 0; s * step < length - 1.0; ++s) {
        double t = s * step;
        if (t < 6.0)
            continue;
        Track tick(frames(0.04));
        for (size_t i = 0; i < tick.size(); ++i)
            tick.l[i] = tick.r[i] = static_cast<float>(
                tickFilter.process(rng.bipolar()) * 4.0 * std::exp(-static_cast<double>(i) / kRate / 0.006));
        mix.mix(tick, at(t), s % 2 == 1 ? 0.12 : 0.06, s % 4 < 2 ? -0.5 : 0.5);
    }

    // Booms on the bar lines once the column comes into view.
    std::vector<float> boom = kick(midiHz(24), 90.0, 0.9); // C1, the key's root
    for (int b = 0; b * 4 * beat < length - 1.5; ++b) {
        if (b * 4 * beat >= 8.0)
            mix.mixMono(boom, at(b * 4 * beat), 0.55);
    }

    // Tremolo cluster C4 C#4 F#4, filter opening and growing from 10 s.
    {
        Osc a(Osc::Wave::Saw, 0.2), b(Osc::Wave::Saw, 0.5), c(Osc::Wave::Saw, 0.8);
        Svf fl, fr;
        for (size_t i = at(10.0); i < mix.size(); ++i) {
            double t = static_cast<double>(i) / kRate;
            double grow = smoothstep(10.0, length, t);
            double trem = 0.5 + 0.5 * std::sin(2 * kPi * (1.0 / step / 2.0) * t);
            double x = a.next(midiHz(60)) + b.next(midiHz(61) * 1.001) + c.next(midiHz(66));
            double cut = 600.0 + 2600.0 * grow;
            double y = x * trem * grow * 0.10;
            mix.l[i] += static_cast<float>(fl.process(y, cut, 1.4).low);
            mix.r[i] += static_cast<float>(fr.process(y, cut * 1.05, 1.4).low);
        }
    }
    return finish(mix, 0.7, 0.3, 0.3, length, 1.5, 2.0);
}

} // namespace mediagen::audio
