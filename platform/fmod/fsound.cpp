// FSOUND_ calls: samples, channels and the FFT unit.
#include "system.h"

#include <string>

using fmodsub::Call;
using fmodsub::Mixer;

namespace {

// What a load may ask for beyond the loop mode: only files by name, decoded by their format.
bool IsSupportedLoad(int index, unsigned int mode, int offset, int length) {
  // Only FSOUND_FREE and FSOUND_UNMANAGED pass; an index such as 3, a memory or raw load, or a
  // non-zero offset or length makes the load fail with FMOD_ERR_INVALID_PARAM.
  const bool managed = index == FSOUND_FREE || index == FSOUND_UNMANAGED;
  return managed && !(mode & (FSOUND_LOADMEMORY | FSOUND_LOADRAW)) && offset == 0 && length == 0;
}

}  // namespace

FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* name, unsigned int mode, int offset,
                                  int length) {
  Call call;
  Mixer* mixer = call.OpenMixer();
  if (!mixer) return nullptr;
  if (!name || !IsSupportedLoad(index, mode, offset, length)) {
    call.Finish(FMOD_ERR_INVALID_PARAM);
    return nullptr;
  }
  std::unique_ptr<FSOUND_SAMPLE> sample;
  if (!call.Finish(fmodsub::LoadSampleFile(name, sample))) return nullptr;
  // Only FSOUND_LOOP_NORMAL in mode changes the loop mode the loaded sample was given.
  if (mode & FSOUND_LOOP_NORMAL) sample->loopMode = FSOUND_LOOP_NORMAL;
  // Kept for the play log, which reports each sound by the name it was loaded from.
  sample->name = name;
  return mixer->AddSample(std::move(sample));
}

signed char FSOUND_Sample_SetMode(FSOUND_SAMPLE* sptr, unsigned int mode) {
  Call call;
  Mixer* mixer = call.OpenMixer();
  return mixer && call.Finish(mixer->SetLoopMode(sptr, mode));
}

void FSOUND_Sample_Free(FSOUND_SAMPLE* sptr) {
  Call call;
  if (Mixer* mixer = call.OpenMixer()) call.Finish(mixer->FreeSample(sptr));
}

int FSOUND_PlaySound(int channel, FSOUND_SAMPLE* sptr) {
  int played = -1;
  FSOUND_OFFLINE_PLAYLOG log = nullptr;
  void* user = nullptr;
  // The log's arguments are copied while the lock is held; the name becomes a std::string of its
  // own, so the log still has it even if the sample is freed before the log runs.
  std::string name;
  int64_t ticks = 0;
  {
    Call call;
    Mixer* mixer = call.OpenMixer();
    // With no open system, played stays -1.
    if (mixer && !call.Finish(mixer->Play(channel, sptr, played))) played = -1;
    if (played >= 0 && call.system().playLog) {
      log = call.system().playLog;
      user = call.system().playLogUser;
      name = sptr->name;
      ticks = call.system().offline.ClockNow();
    }
  }
  // Outside the lock, so the log may use the sound system itself.
  if (log) log(name.c_str(), ticks, user);
  return played;
}

signed char FSOUND_SetVolume(int channel, int vol) {
  Call call;
  Mixer* mixer = call.OpenMixer();
  return mixer && call.Finish(mixer->SetVolume(channel, vol));
}

int FSOUND_GetVolume(int channel) {
  Call call;
  Mixer* mixer = call.OpenMixer();
  int volume = 0;
  // Gives 0 both on failure and for a silent channel.
  return mixer && call.Finish(mixer->GetVolume(channel, volume)) ? volume : 0;
}

signed char FSOUND_IsPlaying(int channel) {
  Call call;
  Mixer* mixer = call.OpenMixer();
  bool playing = false;
  return mixer && call.Finish(mixer->IsPlaying(channel, playing)) && playing;
}

int FSOUND_GetChannelsPlaying() {
  Call call;
  Mixer* mixer = call.OpenMixer();
  // Gives 0 when the system is closed.
  return mixer ? mixer->ChannelsPlaying() : 0;
}

FSOUND_DSPUNIT* FSOUND_DSP_GetFFTUnit() {
  Call call;
  if (!call.OpenMixer()) return nullptr;
  call.Finish(FMOD_ERR_NONE);
  // The unit lives inside the system, so every call hands back the same pointer.
  return &call.system().fft;
}

signed char FSOUND_DSP_SetActive(FSOUND_DSPUNIT* unit, signed char active) {
  Call call;
  Mixer* mixer = call.OpenMixer();
  if (!mixer) return 0;
  // Only the unit FSOUND_DSP_GetFFTUnit hands out is accepted.
  if (unit != &call.system().fft) return call.Finish(FMOD_ERR_INVALID_PARAM);
  unit->active = active != 0;
  // The unit's flag and the mixer's analysis are switched together, so they stay in step.
  mixer->SetAnalysis(unit->active);
  return call.Finish(FMOD_ERR_NONE);
}

float* FSOUND_DSP_GetSpectrum() {
  Call call;
  Mixer* mixer = call.OpenMixer();
  if (!mixer || !call.system().fft.active) return nullptr;
  std::array<float, fmodsub::kSpectrumWindow> window;
  // Fills the window with the most recent output frames.
  mixer->CopyRecent(window);
  // The system's one spectrum table is overwritten by each call, so the pointer returned earlier
  // now shows the new values.
  fmodsub::ComputeSpectrum(window, call.system().spectrum.data());
  call.Finish(FMOD_ERR_NONE);
  return call.system().spectrum.data();
}
