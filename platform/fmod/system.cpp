// Opening and closing the sound system, its error code, and the offline output.
#include "system.h"

#include "fmodoffline.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace fmodsub {
namespace {

const int kMinRate = 8000;
const int kMaxRate = 192000;
const int kMaxChannels = 4096;

System g_system;
std::mutex g_lock;
std::atomic<int> g_error{FMOD_ERR_NONE};

// What the program should know but no call's result tells, on standard output.
[[gnu::format(printf, 1, 2)]] void Warn(const char* format, ...) {
  flockfile(stdout);  // one line, whatever else the program prints meanwhile
  std::fputs("FMOD Warning: ", stdout);
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fputs("\n", stdout);
  std::fflush(stdout);
  funlockfile(stdout);
}

void OpenRealTimeOutput(System& system) {
  std::string reason;
  system.output = OpenDeviceOutput(*system.mixer, reason);
  if (system.output) return;
  if (!system.warnedSilent) {
    Warn("no audio device could be opened (%s), the sound is silent.", reason.c_str());
    system.warnedSilent = true;
  }
  system.output = OpenSilentOutput(*system.mixer);
}

// Every call does the mixer's work that the audio thread leaves to the program, so that it is
// done while the show runs, whatever calls it makes.
void ServiceMixer(Mixer& mixer) {
  std::vector<std::string> failed;
  mixer.Service(failed);
  for (const std::string& name : failed)
    Warn("%s could not be decoded any further while it played, the rest of it is silent.",
         name.c_str());
}

}  // namespace

Call::Call() : m_system(g_system), m_hold(g_lock) {
  if (!m_system.mixer) return;
  if (!m_system.output) m_system.offline.CatchUp(*m_system.mixer);
  ServiceMixer(*m_system.mixer);
}

Mixer* Call::OpenMixer() {
  if (!m_system.mixer) g_error = FMOD_ERR_UNINITIALIZED;
  return m_system.mixer.get();
}

bool Call::Finish(int code) {
  g_error = code;
  return code == FMOD_ERR_NONE;
}

}  // namespace fmodsub

using fmodsub::Call;

signed char FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int /*flags*/) {
  Call call;
  fmodsub::System& system = call.system();
  if (system.mixer) return call.Finish(FMOD_ERR_BUSY);
  if (mixrate < fmodsub::kMinRate || mixrate > fmodsub::kMaxRate || maxsoftwarechannels < 1 ||
      maxsoftwarechannels > fmodsub::kMaxChannels)
    return call.Finish(FMOD_ERR_INVALID_PARAM);
  system.mixer = std::make_unique<fmodsub::Mixer>(mixrate, maxsoftwarechannels);
  system.fft = FSOUND_DSPUNIT{};
  if (system.offlineSelected)
    system.offline.PadWithSilence(mixrate);
  else
    fmodsub::OpenRealTimeOutput(system);
  return call.Finish(FMOD_ERR_NONE);
}

void FSOUND_Close() {
  Call call;
  fmodsub::System& system = call.system();
  // The output goes first: once it is closed nothing mixes, and the mixer with every sample and
  // module can go.
  system.output.reset();
  system.mixer.reset();
  call.Finish(FMOD_ERR_NONE);
}

int FSOUND_GetError() { return fmodsub::g_error; }

int FSOUND_GetOutputRate() {
  Call call;
  return call.system().mixer ? call.system().mixer->Rate() : 0;
}

signed char FSOUND_Offline_Select(signed char offline) {
  Call call;
  if (call.system().mixer) return call.Finish(FMOD_ERR_BUSY);
  call.system().offlineSelected = offline != 0;
  if (offline) call.system().offline.Start(nullptr, 1);
  return call.Finish(FMOD_ERR_NONE);
}

signed char FSOUND_Offline_SetClock(FSOUND_OFFLINE_CLOCK clock, int64_t ticksPerSecond) {
  Call call;
  if (call.system().mixer) return call.Finish(FMOD_ERR_BUSY);
  if (clock && ticksPerSecond <= 0) return call.Finish(FMOD_ERR_INVALID_PARAM);
  call.system().offlineSelected = true;
  call.system().offline.Start(clock, clock ? ticksPerSecond : 1);
  return call.Finish(FMOD_ERR_NONE);
}

int FSOUND_Offline_Render(int16_t* pcm, int frames) {
  Call call;
  fmodsub::System& system = call.system();
  if (!pcm || frames < 0) {
    call.Finish(FMOD_ERR_INVALID_PARAM);
    return 0;
  }
  const bool open = system.mixer && !system.output;
  const int written = system.offline.Deliver(open ? system.mixer.get() : nullptr, pcm, frames);
  call.Finish(written == frames ? FMOD_ERR_NONE : FMOD_ERR_UNINITIALIZED);
  return written;
}

uint64_t FSOUND_Offline_GetPosition() {
  Call call;
  return call.system().offline.Delivered();
}

void FSOUND_Offline_SetPlayLog(FSOUND_OFFLINE_PLAYLOG log, void* user) {
  Call call;
  call.system().playLog = log;
  call.system().playLogUser = log ? user : nullptr;
}
