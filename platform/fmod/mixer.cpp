#include "mixer.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <new>

namespace fmodsub {
namespace {

const int kBlockFrames = 1024;
const float kFromPcm = 1.0f / 32768.0f;
const float kFraction = 1.0f / 4294967296.0f;

template <class T>
bool Contains(const std::vector<std::unique_ptr<T>>& list, const T* item) {
  return item && std::any_of(list.begin(), list.end(),
                             [item](const std::unique_ptr<T>& p) { return p.get() == item; });
}

// Out of the list, for the caller to free.
template <class T>
std::unique_ptr<T> Take(std::vector<std::unique_ptr<T>>& list, const T* item) {
  auto found = std::find_if(list.begin(), list.end(),
                            [item](const std::unique_ptr<T>& p) { return p.get() == item; });
  std::unique_ptr<T> taken = std::move(*found);
  list.erase(found);
  return taken;
}

float Lerp(int16_t a, int16_t b, float t) {
  return (static_cast<float>(a) + static_cast<float>(b - a) * t) * kFromPcm;
}

}  // namespace

Mixer::Mixer(int rate, int channels, DecoderFactory open)
    : m_rate(rate),
      m_open(std::move(open)),
      m_channels(channels),
      m_mix(2 * kBlockFrames),
      m_scratch(2 * kBlockFrames) {}

Mixer::~Mixer() = default;

void Mixer::Render(int16_t* pcm, int frames) noexcept { Mix(pcm, frames, nullptr); }

void Mixer::RenderOffline(int16_t* pcm, int frames) noexcept { Mix(pcm, frames, &m_open); }

void Mixer::Mix(int16_t* pcm, int frames, const DecoderFactory* open) noexcept {
  std::lock_guard<std::mutex> hold(m_lock);
  while (frames > 0) {
    const int block = std::min(frames, kBlockFrames);
    MixBlock(block, open);
    Store(pcm, block);
    pcm += 2 * block;
    frames -= block;
  }
}

void Mixer::MixBlock(int frames, const DecoderFactory* open) noexcept {
  std::fill(m_mix.begin(), m_mix.begin() + 2 * frames, 0.0f);
  for (Channel& channel : m_channels)
    if (channel.sample) MixChannel(channel, frames, open);
  for (auto& module : m_modules)
    if (module->playing) MixModule(*module, frames);
  for (int i = 0; i < 2 * frames; ++i) m_mix[i] = std::clamp(m_mix[i], -1.0f, 1.0f);
  if (m_analysis) Remember(frames);
}

// Frees the channel as a fresh one, but leaves its stream (and with it the decoders) for the
// program's side to free.
void Mixer::Stop(Channel& channel, bool failed) noexcept {
  if (failed) channel.failed = channel.sample;
  channel.sample = nullptr;
  channel.position = 0;
  channel.step = 0;
  channel.loop = false;
  channel.volume = 255;
  channel.gain = 1.0f;
  m_serviceDue = true;
}

// Linear interpolation between neighbouring frames; at the last frame the neighbour is the loop
// start when looping and the frame itself otherwise, so a sample never reads past its end. A
// stream that cannot decode on ends the channel as the sample's end does, and the failure is
// left for Service to report.
void Mixer::MixChannel(Channel& channel, int frames, const DecoderFactory* open) noexcept {
  const EncodedSound& sound = *channel.sample->sound;
  const uint64_t end = static_cast<uint64_t>(sound.frames) << 32;
  SampleStream& stream = *channel.stream;
  const int channels = sound.channels;
  float* out = m_mix.data();
  for (int i = 0; i < frames; ++i) {
    const uint32_t at = static_cast<uint32_t>(channel.position >> 32);
    if (!stream.Hold(at, open)) {
      if (stream.Waiting()) break;
      Stop(channel, true);
      return;
    }
    const int16_t* a = stream.Frame(at);
    const int16_t* b = at + 1 < sound.frames ? a + channels : (channel.loop ? sound.first : a);
    const float t = static_cast<float>(channel.position & 0xffffffffu) * kFraction;
    if (channels == 1) {
      const float v = Lerp(a[0], b[0], t) * channel.gain;
      out[2 * i] += v;
      out[2 * i + 1] += v;
    } else {
      out[2 * i] += Lerp(a[0], b[0], t) * channel.gain;
      out[2 * i + 1] += Lerp(a[1], b[1], t) * channel.gain;
    }
    channel.position += channel.step;
    if (channel.position >= end) {
      if (!channel.loop) {
        Stop(channel, false);
        return;
      }
      channel.position %= end;
    }
  }
  if (stream.WantsNextRound()) m_serviceDue = true;
}

void Mixer::MixModule(FMUSIC_MODULE& module, int frames) noexcept {
  size_t got = 0;
  try {
    got = module.song->read_interleaved_stereo(m_rate, frames, m_scratch.data());
  } catch (...) {
    got = 0;  // a song that cannot render any more has ended
  }
  for (size_t i = 0; i < 2 * got; ++i) m_mix[i] += m_scratch[i];
  if (got < static_cast<size_t>(frames)) {
    module.playing = false;
    module.finished = true;
  }
}

void Mixer::Remember(int frames) noexcept {
  for (int i = 0; i < frames; ++i) {
    m_recent[m_recentNext] = 0.5f * (m_mix[2 * i] + m_mix[2 * i + 1]);
    m_recentNext = (m_recentNext + 1) % kSpectrumWindow;
  }
}

// The mix is already within [-1, 1]; 32768 as the scale keeps 16-bit input values exact.
void Mixer::Store(int16_t* pcm, int frames) const noexcept {
  for (int i = 0; i < 2 * frames; ++i)
    pcm[i] = static_cast<int16_t>(std::lrint(std::min(m_mix[i] * 32768.0f, 32767.0f)));
}

bool Mixer::Owns(const FSOUND_SAMPLE* sample) const { return Contains(m_samples, sample); }
bool Mixer::Owns(const FMUSIC_MODULE* module) const { return Contains(m_modules, module); }

FSOUND_SAMPLE* Mixer::AddSample(std::unique_ptr<FSOUND_SAMPLE> sample) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_samples.push_back(std::move(sample));
  return m_samples.back().get();
}

// A channel's stream goes to spent, to be freed once the lock is let go, and a failure not
// reported yet waits for Service.
void Mixer::Retire(Channel& channel, std::vector<std::unique_ptr<SampleStream>>& spent) {
  if (channel.failed) {
    m_unreported.push_back(channel.failed->name);
    channel.failed = nullptr;
    m_serviceDue = true;
  }
  if (channel.stream) spent.push_back(std::move(channel.stream));
}

int Mixer::FreeSample(FSOUND_SAMPLE* sample) {
  // Declared before the lock, so freed after it is let go.
  std::vector<std::unique_ptr<SampleStream>> spent;
  spent.reserve(m_channels.size());
  std::unique_ptr<FSOUND_SAMPLE> freed;
  std::lock_guard<std::mutex> hold(m_lock);
  if (!Owns(sample)) return FMOD_ERR_INVALID_PARAM;
  for (Channel& channel : m_channels) {
    if (channel.sample == sample) Stop(channel, false);
    if (!channel.sample) Retire(channel, spent);
  }
  freed = Take(m_samples, sample);
  return FMOD_ERR_NONE;
}

int Mixer::SetLoopMode(FSOUND_SAMPLE* sample, unsigned int mode) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!Owns(sample) || (mode != FSOUND_LOOP_OFF && mode != FSOUND_LOOP_NORMAL))
    return FMOD_ERR_INVALID_PARAM;
  sample->loopMode = mode;
  return FMOD_ERR_NONE;
}

// The decoder opens on the caller's thread without the lock, so the audio thread mixes on while
// it does; the lock is taken again only to put the ready stream on its channel.
int Mixer::Play(int channel, FSOUND_SAMPLE* sample, int& played) {
  std::shared_ptr<const EncodedSound> sound;
  bool loop = false;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Owns(sample)) return FMOD_ERR_INVALID_PARAM;
    if (channel == FSOUND_FREE) {
      if (std::all_of(m_channels.begin(), m_channels.end(),
                      [](const Channel& c) { return c.sample != nullptr; }))
        return FMOD_ERR_CHANNEL_ALLOC;
    } else if (channel < 0 || channel >= static_cast<int>(m_channels.size())) {
      return FMOD_ERR_INVALID_PARAM;
    }
    sound = sample->sound;
    loop = sample->loopMode == FSOUND_LOOP_NORMAL;
  }
  std::unique_ptr<SampleStream> stream;
  try {
    stream = SampleStream::Open(sound, loop, m_open);
  } catch (const std::bad_alloc&) {
    return FMOD_ERR_MEMORY;
  }
  if (!stream) return FMOD_ERR_PLAY;

  // Declared before the lock, so freed after it is let go.
  std::vector<std::unique_ptr<SampleStream>> spent;
  spent.reserve(1);
  std::lock_guard<std::mutex> hold(m_lock);
  // Another thread may have freed the sample, or taken the last free channel, meanwhile.
  if (!Owns(sample) || sample->sound != sound) return FMOD_ERR_INVALID_PARAM;
  if (channel == FSOUND_FREE) {
    auto free = std::find_if(m_channels.begin(), m_channels.end(),
                             [](const Channel& c) { return !c.sample; });
    if (free == m_channels.end()) return FMOD_ERR_CHANNEL_ALLOC;
    channel = static_cast<int>(free - m_channels.begin());
  }
  Channel& c = m_channels[channel];
  Retire(c, spent);
  c.sample = sample;
  c.stream = std::move(stream);
  c.position = 0;
  c.step = (static_cast<uint64_t>(sound->rate) << 32) / static_cast<uint64_t>(m_rate);
  c.loop = loop;
  c.volume = 255;
  c.gain = 1.0f;
  played = channel;
  return FMOD_ERR_NONE;
}

void Mixer::Service(std::vector<std::string>& failed) {
  if (!m_serviceDue.exchange(false)) return;
  struct Round {
    size_t channel;
    std::shared_ptr<const EncodedSound> sound;
    std::unique_ptr<Decoder> decoder;
  };
  std::vector<std::unique_ptr<SampleStream>> spent;
  std::vector<Round> rounds;
  spent.reserve(m_channels.size());
  rounds.reserve(m_channels.size());
  {
    std::lock_guard<std::mutex> hold(m_lock);
    failed.insert(failed.end(), m_unreported.begin(), m_unreported.end());
    m_unreported.clear();
    for (size_t i = 0; i < m_channels.size(); ++i) {
      Channel& c = m_channels[i];
      if (c.failed) {
        failed.push_back(c.failed->name);
        c.failed = nullptr;
      }
      if (!c.sample && c.stream)
        spent.push_back(std::move(c.stream));
      else if (c.sample && c.stream->WantsNextRound())
        rounds.push_back(Round{i, c.stream->Sound(), nullptr});
    }
  }
  spent.clear();
  if (rounds.empty()) return;
  for (Round& round : rounds) {
    try {
      round.decoder = m_open(round.sound);
    } catch (const std::bad_alloc&) {
      round.decoder = nullptr;  // as a decoder that does not open: the loop ends at its end
    }
  }
  // The channel may have started another sound meanwhile; a stream of the same sound that wants
  // its next round takes the decoder all the same, as any decoder of the sound at frame 0 will do.
  std::lock_guard<std::mutex> hold(m_lock);
  for (Round& round : rounds) {
    Channel& c = m_channels[round.channel];
    if (c.sample && c.stream->Sound() == round.sound && c.stream->WantsNextRound())
      round.decoder = c.stream->SetNextRound(std::move(round.decoder));
  }
  // The spent decoders now in rounds are freed after the lock is let go (declared before it).
}

int Mixer::SetVolume(int channel, int volume) {
  std::lock_guard<std::mutex> hold(m_lock);
  volume = std::clamp(volume, 0, 255);
  const float gain = static_cast<float>(volume) / 255.0f;
  if (channel == FSOUND_ALL) {
    for (Channel& c : m_channels) {
      c.volume = volume;
      c.gain = gain;
    }
    return FMOD_ERR_NONE;
  }
  if (channel < 0 || channel >= static_cast<int>(m_channels.size())) return FMOD_ERR_INVALID_PARAM;
  m_channels[channel].volume = volume;
  m_channels[channel].gain = gain;
  return FMOD_ERR_NONE;
}

int Mixer::GetVolume(int channel, int& volume) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (channel < 0 || channel >= static_cast<int>(m_channels.size())) return FMOD_ERR_INVALID_PARAM;
  volume = m_channels[channel].volume;
  return FMOD_ERR_NONE;
}

int Mixer::IsPlaying(int channel, bool& playing) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (channel < 0 || channel >= static_cast<int>(m_channels.size())) return FMOD_ERR_INVALID_PARAM;
  playing = m_channels[channel].sample != nullptr;
  return FMOD_ERR_NONE;
}

int Mixer::ChannelsPlaying() {
  std::lock_guard<std::mutex> hold(m_lock);
  return static_cast<int>(std::count_if(m_channels.begin(), m_channels.end(),
                                        [](const Channel& c) { return c.sample != nullptr; }));
}

FMUSIC_MODULE* Mixer::AddModule(std::unique_ptr<FMUSIC_MODULE> module) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_modules.push_back(std::move(module));
  return m_modules.back().get();
}

int Mixer::FreeModule(FMUSIC_MODULE* module) {
  std::unique_ptr<FMUSIC_MODULE> freed;  // freed after the lock is let go
  std::lock_guard<std::mutex> hold(m_lock);
  if (!Owns(module)) return FMOD_ERR_INVALID_PARAM;
  freed = Take(m_modules, module);
  return FMOD_ERR_NONE;
}

int Mixer::Rewind(FMUSIC_MODULE& module) {
  try {
    module.song->set_position_order_row(0, 0);
  } catch (const openmpt::exception&) {
    return FMOD_ERR_PLAY;
  }
  return FMOD_ERR_NONE;
}

int Mixer::PlayModule(FMUSIC_MODULE* module) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!Owns(module)) return FMOD_ERR_INVALID_PARAM;
  const int code = Rewind(*module);
  module->playing = code == FMOD_ERR_NONE;
  module->finished = false;
  return code;
}

int Mixer::StopModule(FMUSIC_MODULE* module) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!Owns(module)) return FMOD_ERR_INVALID_PARAM;
  module->playing = false;
  return FMOD_ERR_NONE;
}

int Mixer::SetModuleLooping(FMUSIC_MODULE* module, bool looping) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!Owns(module)) return FMOD_ERR_INVALID_PARAM;
  module->song->set_repeat_count(looping ? -1 : 0);
  return FMOD_ERR_NONE;
}

int Mixer::ModuleState(FMUSIC_MODULE* module, bool& playing, bool& finished) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!Owns(module)) return FMOD_ERR_INVALID_PARAM;
  playing = module->playing;
  finished = module->finished;
  return FMOD_ERR_NONE;
}

void Mixer::SetAnalysis(bool on) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (on && !m_analysis) {
    m_recent.fill(0.0f);
    m_recentNext = 0;
  }
  m_analysis = on;
}

void Mixer::CopyRecent(std::array<float, kSpectrumWindow>& window) {
  std::lock_guard<std::mutex> hold(m_lock);
  const auto oldest = m_recent.begin() + static_cast<std::ptrdiff_t>(m_recentNext);
  std::copy(oldest, m_recent.end(), window.begin());
  std::copy(m_recent.begin(), oldest, window.begin() + (m_recent.end() - oldest));
}

}  // namespace fmodsub
