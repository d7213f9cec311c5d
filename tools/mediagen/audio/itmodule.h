// Impulse Tracker module writer (format 2.14, instrument mode, uncompressed samples, packed
// patterns): the loading-screen music is a real tracker module that any IT player can open.
#pragma once

#include "tools/mediagen/common/bytes.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mediagen::audio::it {

constexpr int kNoteOff = 255;
constexpr int kNoteCut = 254;

// Effect letters as IT stores them: A = 1 ... Z = 26.
constexpr int fx(char letter) { return letter - 'A' + 1; }

struct Cell {
    int note = -1;      // 0 = C-0 ... 119 = B-9, or kNoteOff/kNoteCut; -1 = empty
    int instrument = 0; // 1-based; 0 = empty
    int volume = -1;    // volume column 0..64; -1 = empty
    int effect = 0;     // fx('A') ... ; 0 = none
    int param = 0;
    bool empty() const { return note < 0 && instrument == 0 && volume < 0 && effect == 0; }
};

struct Pattern {
    int rows = 64;
    std::vector<std::vector<Cell>> cells; // [row][channel]
    Pattern(int rowCount, int channels) : rows(rowCount), cells(rowCount, std::vector<Cell>(channels)) { }
};

struct Envelope {
    bool enabled = false;
    bool loop = false;
    bool sustain = false;
    uint8_t loopBegin = 0, loopEnd = 0, sustainBegin = 0, sustainEnd = 0;
    std::vector<std::pair<int8_t, uint16_t>> nodes; // (value, tick), at most 25
};

struct Sample {
    std::string name;
    std::vector<int16_t> data; // written as 8-bit when `sixteenBit` is false (high byte kept)
    bool sixteenBit = false;
    uint32_t c5Speed = 8363; // playback rate of note C-5
    bool loop = false;
    uint32_t loopBegin = 0, loopEnd = 0;
    uint8_t volume = 64; // default volume 0..64
    uint8_t globalVolume = 64;
    uint8_t vibratoSpeed = 0, vibratoDepth = 0, vibratoRate = 0;
};

struct Instrument {
    std::string name;
    int sample = 1; // 1-based sample played on every key
    uint16_t fadeOut = 256;
    uint8_t globalVolume = 128;
    uint8_t newNoteAction = 0; // 0 = cut the previous note
    Envelope volume;
};

struct Module {
    std::string title;
    int channels = 4;
    uint8_t initialSpeed = 6, initialTempo = 125;
    uint8_t globalVolume = 128, mixVolume = 48;
    std::vector<uint8_t> channelPan; // 0..64 per channel (32 = centre)
    std::vector<uint8_t> orders;     // pattern indices; the end marker is added by the writer
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
    std::vector<Sample> samples;
};

// Serialises the module. Throws std::invalid_argument for values the format cannot hold.
Bytes write(const Module& module);

} // namespace mediagen::audio::it
