#include "stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace fmodsub {

namespace {

// Frames decoded per libsndfile call; a stream's window holds this many.
const uint32_t kReadFrames = 2048;

// libsndfile's virtual file over the held bytes.
sf_count_t GetLength(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryView*>(user)->bytes->size());
}

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  MemoryView& view = *static_cast<MemoryView*>(user);
  const sf_count_t size = static_cast<sf_count_t>(view.bytes->size());
  const sf_count_t base = whence == SEEK_CUR ? view.offset : whence == SEEK_END ? size : 0;
  if (offset < -base) return -1;  // before the start
  view.offset = base + offset;
  return view.offset;
}

sf_count_t ReadBytes(void* data, sf_count_t count, void* user) {
  MemoryView& view = *static_cast<MemoryView*>(user);
  const sf_count_t size = static_cast<sf_count_t>(view.bytes->size());
  if (count <= 0 || view.offset >= size) return 0;
  const sf_count_t n = std::min(count, size - view.offset);
  std::memcpy(data, view.bytes->data() + view.offset, static_cast<size_t>(n));
  view.offset += n;
  return n;
}

sf_count_t Tell(void* user) { return static_cast<MemoryView*>(user)->offset; }

SF_VIRTUAL_IO g_memoryIo = {GetLength, Seek, ReadBytes, nullptr, Tell};

}  // namespace

int16_t ToPcm16(float v) {
  const float scaled = std::clamp(v * 32768.0f, -32768.0f, 32767.0f);
  return static_cast<int16_t>(std::lrint(scaled));
}

std::unique_ptr<SoundReader> SoundReader::Open(std::shared_ptr<const EncodedSound> sound,
                                               SF_INFO& info, int& error) {
  std::unique_ptr<SoundReader> reader(new SoundReader());
  reader->m_sound = std::move(sound);
  info = SF_INFO{};
  if (reader->m_sound->rawFormat) {
    info.format = reader->m_sound->rawFormat;
    info.channels = reader->m_sound->channels;
    info.samplerate = reader->m_sound->rate;
  }
  reader->m_view = MemoryView{&reader->m_sound->bytes, 0};
  reader->m_file = sf_open_virtual(&g_memoryIo, SFM_READ, &info, &reader->m_view);
  error = reader->m_file ? SF_ERR_NO_ERROR : sf_error(nullptr);
  if (!reader->m_file) return nullptr;
  reader->m_channels = info.channels;
  // A file may claim up to a thousand channels; a sample has one or two, and only then is there
  // anything to read.
  if (info.channels >= 1 && info.channels <= 2)
    reader->m_scratch.resize(static_cast<size_t>(kReadFrames) * info.channels);
  return reader;
}

SoundReader::~SoundReader() {
  if (m_file) sf_close(m_file);
}

uint32_t SoundReader::Read(int16_t* pcm, uint32_t frames) noexcept {
  if (m_scratch.empty()) return 0;
  uint32_t done = 0;
  while (done < frames) {
    const sf_count_t want = std::min(frames - done, kReadFrames);
    const sf_count_t got = sf_readf_float(m_file, m_scratch.data(), want);
    if (got <= 0) break;
    const size_t values = static_cast<size_t>(got) * m_channels;
    std::transform(m_scratch.begin(), m_scratch.begin() + static_cast<std::ptrdiff_t>(values),
                   pcm + static_cast<size_t>(done) * m_channels, ToPcm16);
    done += static_cast<uint32_t>(got);
  }
  return done;
}

bool SoundReader::Failed() const { return sf_error(m_file) != SF_ERR_NO_ERROR; }

std::unique_ptr<Decoder> OpenSoundDecoder(const std::shared_ptr<const EncodedSound>& sound) {
  SF_INFO info;
  int error;
  std::unique_ptr<SoundReader> reader = SoundReader::Open(sound, info, error);
  if (!reader || info.channels != sound->channels) return nullptr;
  return reader;
}

std::unique_ptr<SampleStream> SampleStream::Open(std::shared_ptr<const EncodedSound> sound,
                                                 bool loop, const DecoderFactory& open) {
  std::unique_ptr<Decoder> decoder = open(sound);
  if (!decoder) return nullptr;
  std::unique_ptr<SampleStream> stream(new SampleStream(std::move(sound), std::move(decoder)));
  // A loop that fits in the window plays every round from it, and never goes back to a decoder.
  if (loop && stream->m_sound->frames > kReadFrames) {
    stream->m_rounds = true;
    stream->m_next = open(stream->m_sound);
    if (!stream->m_next) return nullptr;
    stream->m_nextReady = true;
  }
  return stream;
}

SampleStream::SampleStream(std::shared_ptr<const EncodedSound> sound,
                           std::unique_ptr<Decoder> decoder)
    : m_sound(std::move(sound)),
      m_decoder(std::move(decoder)),
      m_pcm(static_cast<size_t>(kReadFrames) * m_sound->channels) {}

std::unique_ptr<Decoder> SampleStream::SetNextRound(std::unique_ptr<Decoder> next) noexcept {
  m_nextLost = !next;
  m_nextReady = next != nullptr;
  std::swap(m_next, next);
  return next;
}

// The spent decoder stays in m_next until a new one replaces it: freeing it here would close
// libsndfile's file on the audio thread.
bool SampleStream::StartNextRound(const DecoderFactory* open) noexcept {
  if (!m_nextReady) {
    m_waiting = m_rounds && !m_nextLost && !open;
    if (!open) return false;
    m_next.reset();
    try {
      m_next = (*open)(m_sound);
    } catch (...) {
      return false;
    }
    if (!m_next) return false;
    m_nextLost = false;
  }
  std::swap(m_decoder, m_next);
  m_nextReady = false;
  return true;
}

// The window moves forward: frames before at are dropped, at (when held) moves to the front and
// the decoder fills the rest. Going back, only ever to the start of a looping sample, changes
// over to the next round's decoder.
bool SampleStream::Fill(uint32_t at, uint64_t last, const DecoderFactory* open) noexcept {
  m_waiting = false;
  if (at < m_start) {
    if (!StartNextRound(open)) return false;
    m_start = 0;
    m_count = 0;
  }
  const size_t channels = static_cast<size_t>(m_sound->channels);
  while (last >= m_start + m_count) {
    const uint64_t end = m_start + m_count;
    if (at >= end) {
      m_start = end;
      m_count = 0;
    } else {
      const size_t keep = static_cast<size_t>(end - at);
      std::copy_n(Frame(at), keep * channels, m_pcm.begin());
      m_start = at;
      m_count = keep;
    }
    const uint32_t room = kReadFrames - static_cast<uint32_t>(m_count);
    const uint32_t got = m_decoder->Read(m_pcm.data() + m_count * channels, room);
    if (got == 0) return false;
    m_count += got;
  }
  return true;
}

}  // namespace fmodsub
