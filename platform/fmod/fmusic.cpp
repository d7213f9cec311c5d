// FMUSIC_ calls: tracker modules, mixed with the samples.
#include "system.h"

using fmodsub::Call;
using fmodsub::Mixer;

FMUSIC_MODULE* FMUSIC_LoadSong(const char* name) {
  Call call;
  // A null mixer means the system is not open, and the function fails; Finish records the code and
  // is true only on success.
  Mixer* mixer = call.OpenMixer();
  if (!mixer) return nullptr;
  // The name is checked after the mixer, so a closed system reports that before a missing name.
  if (!name) {
    call.Finish(FMOD_ERR_INVALID_PARAM);
    return nullptr;
  }
  std::unique_ptr<FMUSIC_MODULE> module;
  if (!call.Finish(fmodsub::LoadModuleFile(name, module))) return nullptr;
  // AddModule takes ownership, and its result is the handle the caller passes to the other FMUSIC_
  // calls.
  return mixer->AddModule(std::move(module));
}

signed char FMUSIC_PlaySong(FMUSIC_MODULE* mod) {
  Call call;
  Mixer* mixer = call.OpenMixer();
  return mixer && call.Finish(mixer->PlayModule(mod));
}

signed char FMUSIC_StopSong(FMUSIC_MODULE* mod) {
  Call call;
  Mixer* mixer = call.OpenMixer();
  return mixer && call.Finish(mixer->StopModule(mod));
}

signed char FMUSIC_FreeSong(FMUSIC_MODULE* mod) {
  Call call;
  Mixer* mixer = call.OpenMixer();
  return mixer && call.Finish(mixer->FreeModule(mod));
}

signed char FMUSIC_SetLooping(FMUSIC_MODULE* mod, signed char looping) {
  Call call;
  Mixer* mixer = call.OpenMixer();
  return mixer && call.Finish(mixer->SetModuleLooping(mod, looping != 0));
}

signed char FMUSIC_IsPlaying(FMUSIC_MODULE* mod) {
  Call call;
  Mixer* mixer = call.OpenMixer();
  bool playing = false, finished = false;
  // FALSE comes both from a failure and from a module that is not playing; FSOUND_GetError tells
  // the two apart.
  return mixer && call.Finish(mixer->ModuleState(mod, playing, finished)) && playing;
}

signed char FMUSIC_IsFinished(FMUSIC_MODULE* mod) {
  Call call;
  Mixer* mixer = call.OpenMixer();
  bool playing = false, finished = false;
  return mixer && call.Finish(mixer->ModuleState(mod, playing, finished)) && finished;
}
