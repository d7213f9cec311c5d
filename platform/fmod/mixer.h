// The software mixer: channels playing samples, modules, and the window of recent output that
// the FFT unit reads. Every public call takes the mixer's lock, so the audio thread (which only
// calls Render) and the program's calls never see each other's half-done changes. The lock is
// only ever held for short changes: decoders open, and what is let go is freed, outside it.
#pragma once

#include "sound.h"
#include "stream.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fmodsub {

const int kSpectrumWindow = 1024;

class Mixer {
 public:
  // open makes the decoders of the channels.
  Mixer(int rate, int channels, DecoderFactory open = OpenSoundDecoder);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  int Rate() const { return m_rate; }

  // Mixes the next frames as interleaved 16-bit stereo, on the audio thread: opens no decoder,
  // allocates and frees nothing. A loop whose next round Service has not opened by the time it
  // ends waits at its start, silent, until Service has.
  void Render(int16_t* pcm, int frames) noexcept;
  // The same for a caller that may wait (the offline output): a next round that is not open yet
  // opens there and then, so the mix never depends on when Service ran.
  void RenderOffline(int16_t* pcm, int frames) noexcept;
  // The program's side of what Render left: frees the decoders of sounds that ended, opens the
  // next round of loops that went into theirs, and appends the name of each sample whose
  // decoding failed while it played, once per failure. Any thread but the audio one.
  void Service(std::vector<std::string>& failed);

  FSOUND_SAMPLE* AddSample(std::unique_ptr<FSOUND_SAMPLE> sample);
  // Each returns FMOD_ERR_NONE or the FMOD error code.
  int FreeSample(FSOUND_SAMPLE* sample);
  int SetLoopMode(FSOUND_SAMPLE* sample, unsigned int mode);
  int Play(int channel, FSOUND_SAMPLE* sample, int& played);
  int SetVolume(int channel, int volume);
  int GetVolume(int channel, int& volume);
  int IsPlaying(int channel, bool& playing);
  int ChannelsPlaying();

  FMUSIC_MODULE* AddModule(std::unique_ptr<FMUSIC_MODULE> module);
  int FreeModule(FMUSIC_MODULE* module);
  int PlayModule(FMUSIC_MODULE* module);
  int StopModule(FMUSIC_MODULE* module);
  int SetModuleLooping(FMUSIC_MODULE* module, bool looping);
  int ModuleState(FMUSIC_MODULE* module, bool& playing, bool& finished);

  // The recent-output window fills only while analysis is on; turning it on clears it.
  void SetAnalysis(bool on);
  // The last kSpectrumWindow output frames as mono, oldest first.
  void CopyRecent(std::array<float, kSpectrumWindow>& window);

 private:
  struct Channel {
    const FSOUND_SAMPLE* sample = nullptr;  // null: the channel is free
    // Decodes the sample as it plays; kept after the sound ends, for the program to free.
    std::unique_ptr<SampleStream> stream;
    const FSOUND_SAMPLE* failed = nullptr;  // stopped decoding here; not reported yet
    uint64_t position = 0;                  // in sample frames, 32.32 fixed point
    uint64_t step = 0;                      // sample frames per output frame, 32.32
    bool loop = false;
    int volume = 255;  // as the program set it; gain follows it
    float gain = 1.0f;
  };

  void Mix(int16_t* pcm, int frames, const DecoderFactory* open) noexcept;
  void MixBlock(int frames, const DecoderFactory* open) noexcept;
  void MixChannel(Channel& channel, int frames, const DecoderFactory* open) noexcept;
  void MixModule(FMUSIC_MODULE& module, int frames) noexcept;
  void Stop(Channel& channel, bool failed) noexcept;
  void Retire(Channel& channel, std::vector<std::unique_ptr<SampleStream>>& spent);
  void Remember(int frames) noexcept;
  void Store(int16_t* pcm, int frames) const noexcept;
  bool Owns(const FSOUND_SAMPLE* sample) const;
  bool Owns(const FMUSIC_MODULE* module) const;
  int Rewind(FMUSIC_MODULE& module);

  const int m_rate;
  const DecoderFactory m_open;
  std::mutex m_lock;
  std::vector<Channel> m_channels;
  std::vector<std::unique_ptr<FSOUND_SAMPLE>> m_samples;
  std::vector<std::unique_ptr<FMUSIC_MODULE>> m_modules;
  std::vector<float> m_mix;      // one block, interleaved stereo
  std::vector<float> m_scratch;  // one block of module output
  bool m_analysis = false;
  std::array<float, kSpectrumWindow> m_recent{};
  size_t m_recentNext = 0;
  // Failures of channels that played again before Service reported them.
  std::vector<std::string> m_unreported;
  std::atomic<bool> m_serviceDue{false};  // Render left Service something to do
};

}  // namespace fmodsub
