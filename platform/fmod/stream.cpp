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
  if (!reader->OpenFile(info, error)) return nullptr;
  reader->m_channels = info.channels;
  return reader;
}

bool SoundReader::OpenFile(SF_INFO& info, int& error) {
  info = SF_INFO{};
  if (m_sound->rawFormat) {
    info.format = m_sound->rawFormat;
    info.channels = m_sound->channels;
    info.samplerate = m_sound->rate;
  }
  m_view = MemoryView{&m_sound->bytes, 0};
  m_file = sf_open_virtual(&g_memoryIo, SFM_READ, &info, &m_view);
  error = m_file ? SF_ERR_NO_ERROR : sf_error(nullptr);
  return m_file != nullptr;
}

SoundReader::~SoundReader() {
  if (m_file) sf_close(m_file);
}

uint32_t SoundReader::Read(int16_t* pcm, uint32_t frames) {
  // Sized on first use: a file that claims many channels is refused before it reads anything.
  if (m_scratch.empty()) m_scratch.resize(static_cast<size_t>(kReadFrames) * m_channels);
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

// A fresh open rather than a seek: after seeking to the start, libsndfile's MP3 decoding does not
// give exactly the values it gave from the open, and a loop must sound the same every round.
bool SoundReader::Rewind() {
  sf_close(m_file);
  m_file = nullptr;
  SF_INFO info;
  int error;
  return OpenFile(info, error) && info.channels == m_channels;
}

std::unique_ptr<SampleStream> SampleStream::Open(std::shared_ptr<const EncodedSound> sound) {
  SF_INFO info;
  int error;
  std::unique_ptr<SoundReader> reader = SoundReader::Open(sound, info, error);
  if (!reader || info.channels != sound->channels) return nullptr;
  return std::unique_ptr<SampleStream>(new SampleStream(std::move(sound), std::move(reader)));
}

SampleStream::SampleStream(std::shared_ptr<const EncodedSound> sound,
                           std::unique_ptr<SoundReader> reader)
    : m_sound(std::move(sound)),
      m_reader(std::move(reader)),
      m_pcm(static_cast<size_t>(kReadFrames) * m_sound->channels) {}

// The window moves forward: frames before at are dropped, at (when held) moves to the front and
// the decoder fills the rest. Going back, only ever to the start of a looping sample, rewinds
// the decoder.
bool SampleStream::Fill(uint32_t at, uint64_t last) {
  if (at < m_start) {
    if (!m_reader->Rewind()) return false;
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
    const uint32_t got = m_reader->Read(m_pcm.data() + m_count * channels, room);
    if (got == 0) return false;
    m_count += got;
  }
  return true;
}

}  // namespace fmodsub
