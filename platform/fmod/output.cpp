#include "output.h"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace fmodsub {
namespace {

// About 23 ms at 44.1 kHz: short enough that a sound starts without a noticeable delay, long
// enough that the audio thread wakes rarely.
const int kBufferFrames = 1024;

class DeviceOutput : public Output {
 public:
  explicit DeviceOutput(SDL_AudioDeviceID device) : m_device(device) {}
  ~DeviceOutput() override {
    // Returns only once the callback has finished, so the mixer may go right after.
    SDL_CloseAudioDevice(m_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  SDL_AudioDeviceID m_device;
};

void SDLCALL FillDeviceBuffer(void* userdata, Uint8* stream, int len) {
  // The device was opened for signed 16-bit stereo in native byte order, with SDL converting
  // to whatever the hardware wants, so the buffer is ours to fill as such.
  static_cast<Mixer*>(userdata)->Render(reinterpret_cast<int16_t*>(stream), len / 4);
}

class SilentOutput : public Output {
 public:
  explicit SilentOutput(Mixer& mixer) : m_thread([this, &mixer] { Run(mixer); }) {}
  ~SilentOutput() override {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
  }

 private:
  void Run(Mixer& mixer) {
    std::vector<int16_t> buffer(2 * kBufferFrames);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(kBufferFrames) / mixer.Rate()));
    auto due = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> hold(m_lock);
    while (!m_stop) {
      mixer.Render(buffer.data(), kBufferFrames);
      due += period;
      m_wake.wait_until(hold, due, [this] { return m_stop; });
    }
  }

  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::thread m_thread;  // last: starts once the members it uses exist
};

}  // namespace

std::unique_ptr<Output> OpenDeviceOutput(Mixer& mixer, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = mixer.Rate();
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = FillDeviceBuffer;
  want.userdata = &mixer;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(device, 0);
  return std::make_unique<DeviceOutput>(device);
}

std::unique_ptr<Output> OpenSilentOutput(Mixer& mixer) {
  return std::make_unique<SilentOutput>(mixer);
}

}  // namespace fmodsub
