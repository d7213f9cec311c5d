// The loading-screen tune: a six-channel chiptune in A minor at 150 BPM (speed 6, one row a
// tenth of a second), four 64-row patterns played as intro, verse, chorus, breakdown, verse,
// chorus: 38.4 seconds before the player loops back.
#include "tools/mediagen/audio/audio.h"
#include "tools/mediagen/audio/itmodule.h"
#include "tools/mediagen/audio/synth.h"
#include "tools/mediagen/common/random.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

namespace mediagen::audio {
namespace {

enum Channel { kLead, kArp, kBass, kDrums, kHats, kEcho, kChannels };
enum InstrumentNo { kInsLead = 1, kInsArp, kInsBass, kInsKick, kInsSnare, kInsHat };

constexpr int kRowsPerBar = 16;
constexpr int kWaveLength = 64;
// C-5 of a single-cycle wave at this rate sounds middle C, so IT note numbers match MIDI's.
constexpr uint32_t kWaveC5 = 16744;

// "A5", "C#6": IT note number with C-5 = 60.
int noteNumber(const std::string& name)
{
    static const int semis[] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
        throw std::invalid_argument("bad note " + name);
    int n = semis[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#') {
        ++n;
        ++i;
    }
    return (name[i] - '0') * 12 + n;
}

struct Chord {
    int root; // IT note of the root in octave 4
    int arp;  // J parameter: semitones of third and fifth
};
const Chord kAm{noteNumber("A4"), 0x37}, kF{noteNumber("F4"), 0x47}, kC{noteNumber("C4") + 12, 0x47},
    kG{noteNumber("G4"), 0x47}, kE{noteNumber("E4"), 0x47};

it::Cell note(int n, int ins, int vol = -1) { return {n, ins, vol, 0, 0}; }

// Melody text: "A5:3 C6:3 r:2 ..." = note and length in rows; "r" rests (note off).
void melody(it::Pattern& p, int channel, int ins, const std::string& text, int startRow, int volume)
{
    std::istringstream in(text);
    std::string token;
    int row = startRow;
    while (in >> token) {
        auto colon = token.find(':');
        std::string name = token.substr(0, colon);
        int length = std::stoi(token.substr(colon + 1));
        if (row < p.rows) {
            if (name == "r")
                p.cells[row][channel] = {it::kNoteOff, 0, -1, 0, 0};
            else
                p.cells[row][channel] = note(noteNumber(name), ins, volume);
        }
        row += length;
    }
    if (row < p.rows)
        p.cells[row][channel] = {it::kNoteOff, 0, -1, 0, 0};
}

void chords(it::Pattern& p, const Chord (&bars)[4], bool busyBass)
{
    for (int bar = 0; bar < 4; ++bar) {
        const Chord& c = bars[bar];
        for (int r = 0; r < kRowsPerBar; ++r) {
            int row = bar * kRowsPerBar + r;
            it::Cell& arp = p.cells[row][kArp];
            if (r % 4 == 0)
                arp = note(c.root, kInsArp, r % 8 == 0 ? 48 : 38);
            arp.effect = it::fx('J');
            arp.param = c.arp;
            if (busyBass && r % 2 == 0)
                p.cells[row][kBass] = note(c.root - 24 + (r % 4 == 2 ? 12 : 0), kInsBass, r % 4 == 0 ? 64 : 44);
            else if (!busyBass && r % 8 == 0)
                p.cells[row][kBass] = note(c.root - 24, kInsBass, 64);
        }
    }
}

void drums(it::Pattern& p, bool kick, bool fill)
{
    for (int row = 0; row < p.rows; ++row) {
        int r = row % kRowsPerBar, bar = row / kRowsPerBar;
        if (kick && (r == 0 || r == 8 || (r == 10 && bar % 2 == 1)))
            p.cells[row][kDrums] = note(60, kInsKick, 64);
        if (kick && (r == 4 || r == 12))
            p.cells[row][kDrums] = note(60, kInsSnare, 52);
        if (fill && bar == 3 && r >= 12)
            p.cells[row][kDrums] = note(60 + (r - 12) * 2, kInsSnare, 36 + (r - 12) * 6);
        if (r % 2 == 0)
            p.cells[row][kHats] = note(60, kInsHat, r % 4 == 2 ? 40 : 22);
    }
}

// The lead again three rows late and quiet on the other side: the classic tracker echo.
void echo(it::Pattern& p)
{
    for (int row = p.rows - 1; row >= 3; --row) {
        it::Cell lead = p.cells[row - 3][kLead];
        if (lead.note >= 0)
            p.cells[row][kEcho] = {
                lead.note, lead.note == it::kNoteOff ? 0 : kInsLead, lead.note == it::kNoteOff ? -1 : 18, 0, 0};
    }
}

const char* kVerse = "A4:3 C5:3 E5:2 A5:4 G5:2 E5:2 "
                     "F5:6 E5:2 C5:4 D5:2 C5:2 "
                     "E5:4 G5:4 C6:4 B5:2 G5:2 "
                     "D5:8 B4:4 D5:2 G5:2";
const char* kChorus = "C6:2 B5:2 A5:2 E5:2 A5:2 B5:2 C6:2 D6:2 "
                      "E6:8 D6:2 C6:2 A5:4 "
                      "B5:6 G5:2 D5:4 G5:2 B5:2 "
                      "G#5:6 B5:2 E5:6 r:2";
const char* kBreak = "E5:8 A5:8 "
                     "C6:12 A5:4 "
                     "G5:8 E5:8 "
                     "D5:12 r:4";

std::vector<int16_t> singleCycle(double (*shape)(double))
{
    std::vector<int16_t> v(kWaveLength);
    for (int i = 0; i < kWaveLength; ++i)
        v[i] = static_cast<int16_t>(std::lround(shape((i + 0.5) / kWaveLength) * 90.0) * 256);
    return v;
}

it::Sample waveSample(const char* name, double (*shape)(double))
{
    it::Sample s;
    s.name = name;
    s.data = singleCycle(shape);
    s.c5Speed = kWaveC5;
    s.loop = true;
    s.loopBegin = 0;
    s.loopEnd = kWaveLength;
    return s;
}

// One-shot drum sample at 44.1 kHz from a generator of time in seconds.
template <typename F> it::Sample drumSample(const char* name, double seconds, bool sixteenBit, F&& gen)
{
    it::Sample s;
    s.name = name;
    s.sixteenBit = sixteenBit;
    s.c5Speed = kRate;
    size_t n = frames(seconds);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        // The last 10 ms fade out, so the sample's end never clicks.
        double v = std::clamp(gen(t), -1.0, 1.0) * std::min(1.0, (seconds - t) / 0.01);
        s.data.push_back(static_cast<int16_t>(std::lround(v * 32000.0)));
    }
    return s;
}

std::vector<it::Sample> samples()
{
    std::vector<it::Sample> out;
    out.push_back(waveSample("pulse 25%", [](double t) { return t < 0.25 ? 1.0 : -0.6; }));
    out.push_back(waveSample("square", [](double t) { return t < 0.5 ? 0.8 : -0.8; }));
    out.push_back(waveSample("triangle", [](double t) {
        // Sixteen levels, as the old sound chips stepped their triangle.
        double tri = t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t;
        return std::round(tri * 7.5) / 7.5;
    }));
    double kickPhase = 0.0;
    out.push_back(drumSample("kick", 0.32, true, [&](double t) {
        double hz = 48.0 + 130.0 * std::exp(-t / 0.03);
        kickPhase += hz / kRate;
        return std::sin(2.0 * kPi * kickPhase) * std::exp(-t / 0.11) * 1.1;
    }));
    Rng rng(0x5A4E);
    Biquad snareTone;
    snareTone.set(Biquad::Type::BandPass, 1800.0, 0.8);
    out.push_back(drumSample("snare", 0.24, true, [&](double t) {
        double noise = snareTone.process(rng.bipolar()) * 2.2 * std::exp(-t / 0.07);
        double body = std::sin(2.0 * kPi * 185.0 * t) * std::exp(-t / 0.035);
        return noise + body * 0.8;
    }));
    double last = 0.0;
    out.push_back(drumSample("hihat", 0.07, false, [&](double t) {
        double n = rng.bipolar();
        double high = n - last; // first difference: a crude, bright high-pass
        last = n;
        return high * 0.6 * std::exp(-t / 0.018);
    }));
    return out;
}

it::Envelope envelope(std::vector<std::pair<int8_t, uint16_t>> nodes, int sustainNode = -1)
{
    it::Envelope e;
    e.enabled = true;
    e.nodes = std::move(nodes);
    if (sustainNode >= 0) {
        e.sustain = true;
        e.sustainBegin = e.sustainEnd = static_cast<uint8_t>(sustainNode);
    }
    return e;
}

std::vector<it::Instrument> instruments()
{
    std::vector<it::Instrument> out(6);
    out[0] = {"lead", 1, 384, 128, 0, envelope({{64, 0}, {50, 4}, {42, 14}, {0, 30}}, 2)};
    out[1] = {"arpeggio", 2, 512, 96, 0, envelope({{64, 0}, {40, 8}, {26, 24}})};
    out[2] = {"bass", 3, 512, 128, 0, envelope({{64, 0}, {48, 6}, {30, 14}, {0, 40}})};
    out[3] = {"kick", 4, 1024, 128, 0, {}};
    out[4] = {"snare", 5, 1024, 112, 0, {}};
    out[5] = {"hihat", 6, 1024, 80, 0, {}};
    return out;
}

it::Pattern makePattern(const Chord (&bars)[4], const char* lead, int leadVolume, bool kick, bool busyBass)
{
    it::Pattern p(64, kChannels);
    chords(p, bars, busyBass);
    drums(p, kick, true);
    if (lead)
        melody(p, kLead, kInsLead, lead, 0, leadVolume);
    echo(p);
    return p;
}

} // namespace

Bytes chipModule()
{
    it::Module m;
    m.title = "ostin loader - qrx";
    m.channels = kChannels;
    m.initialSpeed = 6;
    m.initialTempo = 150;
    m.mixVolume = 40;
    m.channelPan = {22, 44, 32, 32, 42, 12};
    const Chord verse[4] = {kAm, kF, kC, kG};
    const Chord chorus[4] = {kAm, kF, kG, kE};
    const Chord breakdown[4] = {kF, kG, kAm, kAm};
    m.patterns.push_back(makePattern(verse, nullptr, 0, false, true));
    m.patterns.push_back(makePattern(verse, kVerse, 56, true, true));
    m.patterns.push_back(makePattern(chorus, kChorus, 60, true, true));
    m.patterns.push_back(makePattern(breakdown, kBreak, 52, false, false));
    m.orders = {0, 1, 2, 3, 1, 2};
    m.samples = samples();
    m.instruments = instruments();
    // The lead breathes a little: the sample's own vibrato, so no pattern effects are needed.
    m.samples[0].vibratoSpeed = 8;
    m.samples[0].vibratoDepth = 3;
    m.samples[0].vibratoRate = 24;
    return it::write(m);
}

} // namespace mediagen::audio
