// Instrument voices shared by the music pieces: each renders one note into its own track,
// which the piece then mixes at the note's time.
#pragma once

#include "tools/mediagen/audio/synth.h"

#include <cstdint>

namespace mediagen::audio {

struct PadSettings {
    int voices = 5;       // detuned oscillators per note
    double detune = 0.12; // spread in semitones between the outermost voices
    Osc::Wave wave = Osc::Wave::Saw;
    Adsr amp{2.0, 1.0, 0.8, 3.0};
    double cutoff = 900.0;    // low-pass cutoff at rest, Hz
    double cutoffSwell = 1.5; // cutoff multiplier reached at the top of the attack
    double resonance = 0.9;
    double width = 0.8; // stereo spread of the voices
};

// A lush analogue-style pad note: detuned oscillators into a swelling low-pass.
Track padNote(double midi, double hold, const PadSettings& s, uint64_t seed);

// Vowel formants (Hz) and their levels, for the choir.
struct Vowel {
    double f[3];
    double gainDb[3];
};
extern const Vowel kVowelA, kVowelO, kVowelU, kVowelE;

// One sung note by a small section (several singers): detuned saws with independent vibrato
// through three formant band-passes that glide from vowel `from` to `to` over the note.
// `formantShift` scales the formants (lower for the male parts).
Track choirNote(double midi, double hold, const Vowel& from, const Vowel& to, double formantShift, uint64_t seed);

// An FM bell or metal strike: inharmonic modulator ratio, bright attack, long ring.
Track metalHit(double hz, double seconds, double ratio, double index, uint64_t seed);

// A synthetic kick drum: a sine falling from `topHz` to `baseHz`, decaying with time constant
// `decay` (by default a third of its length).
std::vector<float> kick(double baseHz, double topHz, double seconds, double decay = 0.0);

} // namespace mediagen::audio
