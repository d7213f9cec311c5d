// Where the mix goes while the system is open in real time: the audio device, or (when there is
// none) a thread that mixes at the device's pace and drops the result, so sounds still start,
// play out and end as they would be heard.
#pragma once

#include "mixer.h"

#include <memory>
#include <string>

namespace fmodsub {

class Output {
 public:
  virtual ~Output() = default;
};

// The default SDL audio device at the mixer's rate, 16-bit stereo; null with the reason in
// error when no device opens.
std::unique_ptr<Output> OpenDeviceOutput(Mixer& mixer, std::string& error);
std::unique_ptr<Output> OpenSilentOutput(Mixer& mixer);

}  // namespace fmodsub
