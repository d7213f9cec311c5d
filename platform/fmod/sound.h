// What the sound system holds: samples, modules and the FFT unit, and the loaders that
// make them from files. Private to the FMOD substitute.
#pragma once

#include "fmod.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace openmpt {
class module;
}

namespace fmodsub {

// A sound file as loaded: its bytes, still encoded (a few MB for minutes of MP3 where 16-bit
// PCM takes tens), and what decoding them end to end found. It never changes once loaded, so
// every sample loaded from the same unchanged file shares it (the show loads several of its
// pieces twice).
struct EncodedSound {
  std::vector<unsigned char> bytes;
  // libsndfile's SF_FORMAT_* of a file without a header, known only by its name's ending (the
  // bytes alone do not tell); 0 for every file with a header.
  int rawFormat = 0;
  int channels = 1;     // 1 or 2
  int rate = 44100;     // frames per second
  uint32_t frames = 0;  // at least 1
  int16_t first[2]{};   // frame 0: the neighbour of the last frame when the sample loops
};

}  // namespace fmodsub

struct FSOUND_SAMPLE {
  std::shared_ptr<const fmodsub::EncodedSound> sound;
  unsigned int loopMode = FSOUND_LOOP_OFF;
  std::string name;  // as loaded, for the offline play log
};

struct FMUSIC_MODULE {
  FMUSIC_MODULE();
  ~FMUSIC_MODULE();
  std::unique_ptr<std::ostream> log;  // where the song's warnings go; outlives the song
  std::unique_ptr<openmpt::module> song;
  bool playing = false;
  bool finished = false;
};

struct FSOUND_DSPUNIT {
  bool active = false;
};

namespace fmodsub {

// Loads name into a new sample, decoding it once to check it all; FMOD_ERR_NONE or the FMOD error code of the failure.
int LoadSampleFile(const char* name, std::unique_ptr<FSOUND_SAMPLE>& sample);
// Load name as an IT, XM, S3M or MOD module; FMOD_ERR_NONE or the FMOD error code.
int LoadModuleFile(const char* name, std::unique_ptr<FMUSIC_MODULE>& module);

}  // namespace fmodsub
