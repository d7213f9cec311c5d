// The short sound effects: a heart thump, a valve, a drop.
#include "tools/mediagen/audio/audio.h"
#include "tools/mediagen/audio/encode.h"
#include "tools/mediagen/audio/voices.h"
#include "tools/mediagen/common/random.h"

#include <algorithm>

namespace mediagen::audio {
namespace {

// Peaks below full scale. The effects sound over their scene's music (the thumps and the valve
// over the opening of begin1, whose peaks there reach -7 dBFS; the drop over its middle), so
// they sit well below it: music and effect together stay under -1 dBFS true peak in the mix.
constexpr double kHeartbeatHeadroomDb = 5.0;
constexpr double kValveHeadroomDb = 6.0;
constexpr double kDropHeadroomDb = 5.0;

double seconds(size_t i) { return static_cast<double>(i) / kRate; }

} // namespace

// One deep thump, 0.32 s: a sine dropping from 95 to 42 Hz with a muffled noise attack,
// the way a heartbeat sounds through the chest.
Bytes heartbeat()
{
    Track t(frames(0.32));
    std::vector<float> body = kick(42.0, 95.0, 0.32, 0.075);
    Rng rng(0x4EA7);
    Biquad muffle;
    muffle.set(Biquad::Type::LowPass, 380.0, 0.9);
    for (size_t i = 0; i < t.size(); ++i) {
        double s = seconds(i);
        double attack = muffle.process(rng.bipolar()) * std::exp(-s / 0.02) * 0.9;
        // The tail bends down to silence by the end so the sample never clicks when it stops.
        double tail = std::clamp((0.32 - s) / 0.05, 0.0, 1.0);
        double y = (body[i] + attack) * tail;
        t.l[i] = t.r[i] = static_cast<float>(y);
    }
    master(t, kHeartbeatHeadroomDb, 0.0, 0.0);
    return encodeMp3(t);
}

// A heart valve, 2 s: a wet click (a resonant plop falling in pitch) and the whoosh of blood
// through it (band-passed noise sweeping up and back), with a little room.
Bytes valve()
{
    const double length = 2.0;
    Track t(frames(length));
    Rng rng(0x7A1F);
    Svf clickFilter, whooshL, whooshR;
    double plop = 0.0;
    for (size_t i = 0; i < t.size(); ++i) {
        double s = seconds(i);
        double click = clickFilter.process(rng.bipolar(), 2400.0 - 1600.0 * std::min(1.0, s / 0.03), 6.0).band *
            std::exp(-s / 0.012) * 1.2;
        plop += (320.0 * std::exp(-s / 0.04) + 90.0) / kRate;
        double wet = std::sin(2 * kPi * plop) * std::exp(-s / 0.06) * std::min(1.0, s / 0.002);
        // The whoosh swells after the click and sweeps 300 Hz -> 1.8 kHz -> 500 Hz.
        double w = std::clamp((s - 0.05) / 1.6, 0.0, 1.0);
        double sweep = 300.0 + 1500.0 * std::sin(kPi * std::pow(w, 0.7));
        double env = std::sin(kPi * w) * std::sin(kPi * w);
        double nl = whooshL.process(rng.bipolar(), sweep, 1.8).band * env * 2.2;
        double nr = whooshR.process(rng.bipolar(), sweep * 1.08, 1.8).band * env * 2.2;
        t.l[i] = static_cast<float>(click + wet * 0.8 + nl);
        t.r[i] = static_cast<float>(click + wet * 0.8 + nr);
    }
    Reverb room(0.4, 0.5);
    room.apply(t, 0.25);
    master(t, kValveHeadroomDb, 0.0, 0.15);
    return encodeMp3(t);
}

// A single drop, 1 s: the quick upward "plink" of a drop hitting water, a faint splash, and
// its echo in a small space.
Bytes drop()
{
    const double length = 1.0;
    Track t(frames(length));
    Rng rng(0xD209);
    Biquad splash;
    splash.set(Biquad::Type::HighPass, 3000.0, 0.7);
    double phase = 0.0;
    for (size_t i = 0; i < t.size(); ++i) {
        double s = seconds(i);
        double hz = 700.0 * std::pow(2.6, std::min(1.0, s / 0.05));
        phase += hz / kRate;
        double plink = std::sin(2 * kPi * phase) * std::exp(-s / 0.045) * std::min(1.0, s / 0.0015);
        double noise = splash.process(rng.bipolar()) * std::exp(-s / 0.01) * 0.25;
        t.l[i] = t.r[i] = static_cast<float>(plink + noise);
    }
    Reverb room(0.55, 0.3);
    room.apply(t, 0.35);
    master(t, kDropHeadroomDb, 0.0, 0.2);
    return encodeWav(t);
}

} // namespace mediagen::audio
