// Decoding a sound file's bytes held in memory: once end to end when a sample loads, and again,
// a block at a time, on every channel that plays it. Nothing here touches the file system.
// Opening a decoder allocates and parses the file's header, so decoders open on the program's
// threads; the audio thread only reads from decoders already open, into buffers made with them.
#pragma once

#include "sound.h"

#include <sndfile.h>

#include <cstdint>
#include <functional>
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

// 16-bit frames of one sound from its frame 0 on, as a channel plays them.
class Decoder {
 public:
  virtual ~Decoder() = default;
  // Decodes up to frames frames into pcm (interleaved); fewer only at the end of the sound or
  // when decoding fails. Allocates nothing: the audio thread calls it.
  virtual uint32_t Read(int16_t* pcm, uint32_t frames) noexcept = 0;
};

// Opens a decoder of the sound at its frame 0; null when its bytes do not open as a sound of the
// sound's channel count. May throw std::bad_alloc.
using DecoderFactory =
    std::function<std::unique_ptr<Decoder>(const std::shared_ptr<const EncodedSound>&)>;

// The decoder of every sample: libsndfile over the sound's bytes.
std::unique_ptr<Decoder> OpenSoundDecoder(const std::shared_ptr<const EncodedSound>& sound);

// A libsndfile reader over a sound's bytes, giving 16-bit frames.
class SoundReader : public Decoder {
 public:
  // Opens the sound's bytes; null, with libsndfile's error code in error, when they do not open.
  // info receives what libsndfile found (channels, rate). Throws std::bad_alloc.
  static std::unique_ptr<SoundReader> Open(std::shared_ptr<const EncodedSound> sound, SF_INFO& info,
                                           int& error);
  ~SoundReader() override;
  SoundReader(const SoundReader&) = delete;
  SoundReader& operator=(const SoundReader&) = delete;

  // 0 at the end or on a decoding error (Failed tells them apart), and always for a file of more
  // channels than a sample may have: such a file is refused before it reads anything.
  uint32_t Read(int16_t* pcm, uint32_t frames) noexcept override;
  bool Failed() const;

 private:
  SoundReader() = default;

  std::shared_ptr<const EncodedSound> m_sound;
  MemoryView m_view;  // libsndfile holds its address while the file is open
  int m_channels = 1;
  SNDFILE* m_file = nullptr;
  std::vector<float> m_scratch;  // one read's worth, made at the open
};

// A channel's way through a sample: a window of decoded frames that follows the play position
// forward from frame 0. A looping sample longer than the window goes back to frame 0 at each
// round on a decoder opened ahead for that round (a fresh decoder rather than a seek: after
// seeking to the start, libsndfile's MP3 decoding does not give exactly the values it gave from
// the open, and a loop must sound the same every round).
class SampleStream {
 public:
  // A stream at frame 0 with its window made and its decoders open (for a loop, the next
  // round's too); null when the sound does not open. May throw std::bad_alloc.
  static std::unique_ptr<SampleStream> Open(std::shared_ptr<const EncodedSound> sound, bool loop,
                                            const DecoderFactory& open);

  // Makes frame at (below the sound's frame count) and the frame after it, when there is one,
  // available through Frame; false when decoding fails on the way, or when going back to the
  // start of a loop finds no decoder ready for the round (Waiting). A caller that may wait gives
  // open, and a missing decoder opens there and then.
  bool Hold(uint32_t at, const DecoderFactory* open) noexcept {
    const uint64_t last = at + 1 < m_sound->frames ? at + 1 : at;
    return (at >= m_start && last < m_start + m_count) || Fill(at, last, open);
  }
  // After Hold failed: true when it only waits for the next round's decoder, which may still come
  // through SetNextRound; false when the sound cannot be decoded any further.
  bool Waiting() const { return m_waiting; }
  // The values of a held frame, channels of them.
  const int16_t* Frame(uint32_t at) const {
    return m_pcm.data() + static_cast<size_t>(at - m_start) * m_sound->channels;
  }

  const std::shared_ptr<const EncodedSound>& Sound() const { return m_sound; }
  // True once a loop has gone into the round opened for it, until the next one is given.
  bool WantsNextRound() const { return m_rounds && !m_nextReady && !m_nextLost; }
  // The decoder of the next round, at frame 0; null when none could be opened (the loop then
  // fails at its end). Returns the decoder it replaces, to be freed off the audio thread.
  std::unique_ptr<Decoder> SetNextRound(std::unique_ptr<Decoder> next) noexcept;

 private:
  SampleStream(std::shared_ptr<const EncodedSound> sound, std::unique_ptr<Decoder> decoder);
  bool Fill(uint32_t at, uint64_t last, const DecoderFactory* open) noexcept;
  bool StartNextRound(const DecoderFactory* open) noexcept;

  std::shared_ptr<const EncodedSound> m_sound;
  std::unique_ptr<Decoder> m_decoder;
  // At frame 0 while m_nextReady; otherwise the last round's decoder, spent.
  std::unique_ptr<Decoder> m_next;
  bool m_rounds = false;  // a loop that does not fit in the window
  bool m_nextReady = false;
  bool m_nextLost = false;
  bool m_waiting = false;
  std::vector<int16_t> m_pcm;  // decoded frames from m_start on, interleaved
  uint64_t m_start = 0;
  uint64_t m_count = 0;
};

}  // namespace fmodsub
