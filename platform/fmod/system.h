// The process-wide sound system behind the FSOUND_/FMUSIC_ calls.
#pragma once

#include "mixer.h"
#include "offline.h"
#include "output.h"
#include "fftunit.h"

#include <array>
#include <memory>
#include <mutex>

namespace fmodsub {

struct System {
  std::unique_ptr<Mixer> mixer;    // exists while the system is open
  std::unique_ptr<Output> output;  // none when open offline
  bool offlineSelected = false;    // for the next FSOUND_Init
  OfflineTimeline offline;
  FSOUND_OFFLINE_PLAYLOG playLog = nullptr;
  void* playLogUser = nullptr;
  FSOUND_DSPUNIT fft;
  std::array<float, kSpectrumBands> spectrum{};
  bool warnedSilent = false;  // the silent-output warning is given once per process
};

// One API call: holds the system's lock for its whole length, so calls from different threads
// (and FSOUND_Close against them) take turns. An offline system driven by a clock first mixes up
// to the clock's time, so the call acts at that time.
class Call {
 public:
  Call();
  System& system() { return m_system; }
  // The open mixer, or null with FMOD_ERR_UNINITIALIZED as the error.
  Mixer* OpenMixer();
  // Records code as the result of the call; true when it is FMOD_ERR_NONE.
  bool Finish(int code);

 private:
  System& m_system;
  std::lock_guard<std::mutex> m_hold;
};

}  // namespace fmodsub
