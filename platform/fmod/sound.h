// What the sound system holds: decoded samples, modules and the FFT unit, and the loaders that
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

// A decoded sound file, kept as 16-bit PCM (as the files mostly are) to halve the memory of
// long MP3s compared with float. The frames never change once decoded, so every sample loaded
// from the same unchanged file shares them (the show loads several of its pieces twice).
struct FSOUND_SAMPLE {
  std::shared_ptr<const std::vector<int16_t>> pcm;  // interleaved, channels values per frame
  int channels = 1;                                 // 1 or 2
  int rate = 44100;                                 // frames per second
  uint32_t frames = 0;                              // at least 1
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

// Decode name into a new sample; FMOD_ERR_NONE or the FMOD error code of the failure.
int LoadSampleFile(const char* name, std::unique_ptr<FSOUND_SAMPLE>& sample);
// Load name as an IT, XM, S3M or MOD module; FMOD_ERR_NONE or the FMOD error code.
int LoadModuleFile(const char* name, std::unique_ptr<FMUSIC_MODULE>& module);

}  // namespace fmodsub
