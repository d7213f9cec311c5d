// Decoding a sound file's bytes held in memory: once end to end when a sample loads, and again,
// a block at a time, on every channel that plays it. Nothing here touches the file system, so
// the audio thread may decode while it mixes.
#pragma once

#include "sound.h"

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace fmodsub {

// Every decoded value goes through this, at load and in play, so both give the same frames.
int16_t ToPcm16(float v);

// Where libsndfile's virtual file stands in the held bytes.
struct MemoryView {
  const std::vector<unsigned char>* bytes = nullptr;
  sf_count_t offset = 0;
};

// A libsndfile reader over a sound's bytes, giving 16-bit frames.
class SoundReader {
 public:
  // Opens the sound's bytes; null, with libsndfile's error code in error, when they do not open.
  // info receives what libsndfile found (channels, rate).
  static std::unique_ptr<SoundReader> Open(std::shared_ptr<const EncodedSound> sound, SF_INFO& info,
                                           int& error);
  ~SoundReader();
  SoundReader(const SoundReader&) = delete;
  SoundReader& operator=(const SoundReader&) = delete;

  // Decodes up to frames frames into pcm (interleaved); the count decoded, 0 at the end or on a
  // decoding error (Failed tells them apart).
  uint32_t Read(int16_t* pcm, uint32_t frames);
  bool Failed() const;
  // Back to frame 0; false when the decoder cannot go back.
  bool Rewind();

 private:
  SoundReader() = default;
  bool OpenFile(SF_INFO& info, int& error);

  std::shared_ptr<const EncodedSound> m_sound;
  MemoryView m_view;  // libsndfile holds its address while the file is open
  int m_channels = 1;
  SNDFILE* m_file = nullptr;
  std::vector<float> m_scratch;
};

// A channel's way through a sample: a window of decoded frames that follows the play position
// forward from frame 0, and goes back to frame 0 when a looping sample wraps.
class SampleStream {
 public:
  // A stream at frame 0; null when the sound's bytes do not open. Throws std::bad_alloc.
  static std::unique_ptr<SampleStream> Open(std::shared_ptr<const EncodedSound> sound);

  // Makes frame at (below the sound's frame count) and the frame after it, when there is one,
  // available through Frame; false when decoding fails on the way.
  bool Hold(uint32_t at) {
    const uint64_t last = at + 1 < m_sound->frames ? at + 1 : at;
    return (at >= m_start && last < m_start + m_count) || Fill(at, last);
  }
  // The values of a held frame, channels of them.
  const int16_t* Frame(uint32_t at) const {
    return m_pcm.data() + static_cast<size_t>(at - m_start) * m_sound->channels;
  }

 private:
  SampleStream(std::shared_ptr<const EncodedSound> sound, std::unique_ptr<SoundReader> reader);
  bool Fill(uint32_t at, uint64_t last);

  std::shared_ptr<const EncodedSound> m_sound;
  std::unique_ptr<SoundReader> m_reader;
  std::vector<int16_t> m_pcm;  // decoded frames from m_start on, interleaved
  uint64_t m_start = 0;
  uint64_t m_count = 0;
};

}  // namespace fmodsub
