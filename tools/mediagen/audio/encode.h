// Tracks to file bytes through libsndfile: MP3 (LAME, constant bit rate) and 16-bit WAV.
#pragma once

#include "tools/mediagen/audio/synth.h"
#include "tools/mediagen/common/bytes.h"

namespace mediagen::audio {

// 44.1 kHz stereo MP3 at a constant 160 kbit/s. Throws std::runtime_error on encoder failure.
Bytes encodeMp3(const Track& track);
// 44.1 kHz stereo 16-bit PCM WAV.
Bytes encodeWav(const Track& track);

} // namespace mediagen::audio
