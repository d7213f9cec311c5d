// Samples are decoded as they play: the mix must be the one a whole decoding of the file gives,
// value for value, whatever the format, length, rate, loop mode and the sizes of the pieces the
// output is pulled in; a sound that stops decoding ends its channel.
#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "fixtures.h"
#include "platform/fmod/mixer.h"

namespace fmodtest {
namespace {

// The file decoded end to end as 16-bit values, as a load once kept it.
std::vector<int16_t> DecodeWhole(const std::string& path, int& channels) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  if (!file) return {};
  channels = info.channels;
  std::vector<float> chunk(4096 * static_cast<size_t>(info.channels));
  std::vector<int16_t> pcm;
  sf_count_t got;
  while ((got = sf_readf_float(file, chunk.data(), 4096)) > 0)
    for (sf_count_t i = 0; i < got * info.channels; ++i)
      pcm.push_back(static_cast<int16_t>(
          std::lrint(std::clamp(chunk[static_cast<size_t>(i)] * 32768.0f, -32768.0f, 32767.0f))));
  sf_close(file);
  return pcm;
}

// What the mixer makes of those values at 44.1 kHz for a sample at 44.1 or 22.05 kHz: frame k of
// a half-rate sample sounds at output frame 2k, and the output frame after it lies halfway to
// the next frame (the loop start after the last frame when looping, the last frame itself when
// not).
std::vector<int16_t> Expected(const std::vector<int16_t>& pcm, int channels, bool halfRate,
                              bool loop, size_t outFrames) {
  const size_t frames = pcm.size() / channels;
  std::vector<int16_t> out(2 * outFrames, 0);
  for (size_t i = 0; i < outFrames; ++i) {
    size_t half = halfRate ? i : 2 * i;  // position in half frames
    if (loop) half %= 2 * frames;
    if (half >= 2 * frames) break;
    const size_t at = half / 2;
    const size_t next = at + 1 < frames ? at + 1 : (loop ? 0 : at);
    for (int side = 0; side < 2; ++side) {
      const int c = channels == 1 ? 0 : side;
      const int a = pcm[at * channels + c], b = pcm[next * channels + c];
      out[2 * i + side] = static_cast<int16_t>(half % 2 ? std::lrint((a + b) / 2.0) : a);
    }
  }
  return out;
}

// Pulls frames in pieces of uneven sizes, some smaller and some larger than a mixing block.
std::vector<int16_t> RenderInPieces(size_t frames) {
  const int pieces[] = {1, 333, 1024, 4097, 77, 2048};
  std::vector<int16_t> out;
  for (size_t done = 0, k = 0; done < frames; ++k) {
    const int piece = static_cast<int>(std::min<size_t>(pieces[k % 6], frames - done));
    const auto pcm = Render(piece);
    out.insert(out.end(), pcm.begin(), pcm.end());
    done += static_cast<size_t>(piece);
  }
  return out;
}

// A sound that changes at every frame, differently on each side, so that a frame taken from the
// wrong place shows.
std::vector<float> Music(size_t frames, int channels) {
  std::vector<float> out;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      out.push_back(0.3f * static_cast<float>(std::sin(0.031 * i * (c + 1)) +
                                              std::sin(0.0017 * i * i / (c + 3.0))));
  return out;
}

using Streaming = OfflineSound;

TEST_F(Streaming, MixMatchesTheWholeDecodingValueForValue) {
  struct Case {
    const char* file;
    int format;
    int channels;
    int rate;
    size_t frames;  // as written; lossy codecs decode to a slightly different length
    bool loop;
  };
  const int kMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  const Case cases[] = {
      {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 3001, true},
      {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 22050, 5000, false},
      {"short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 7, true},
      {"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 4500, false},
      {"stereo.mp3", kMp3, 2, 44100, 10000, true},
      {"mono.mp3", kMp3, 1, 22050, 6000, false},
      {"half.mp3", kMp3, 2, 22050, 5000, true},
      {"once.mp3", kMp3, 2, 44100, 9000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = m_dir.Path(c.file);
    WriteSound(path, c.format, c.channels, c.rate, Music(c.frames, c.channels));
    int channels = 0;
    const std::vector<int16_t> whole = DecodeWhole(path, channels);
    ASSERT_FALSE(whole.empty());
    const size_t decoded = whole.size() / channels;
    ASSERT_NE(decoded % 1024, 0u) << "the length should not be a whole number of blocks";

    FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(),
                                               c.loop ? FSOUND_LOOP_NORMAL : FSOUND_2D, 0, 0);
    ASSERT_NE(sample, nullptr) << "error " << FSOUND_GetError();
    const int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
    ASSERT_GE(channel, 0);
    const bool halfRate = c.rate == 22050;
    // Looping: two and a half rounds; once: past its end.
    const size_t length = decoded * (halfRate ? 2 : 1);
    const size_t outFrames = c.loop ? length * 5 / 2 : length + 3000;
    const auto mixed = RenderInPieces(outFrames);
    const auto expected = Expected(whole, channels, halfRate, c.loop, outFrames);
    const auto diff = std::mismatch(mixed.begin(), mixed.end(), expected.begin());
    EXPECT_TRUE(diff.first == mixed.end())
        << "first difference at output frame " << (diff.first - mixed.begin()) / 2 << ": "
        << *diff.first << " instead of " << *diff.second;
    EXPECT_EQ(FSOUND_IsPlaying(channel) != 0, c.loop);
    FSOUND_Sample_Free(sample);
  }
}

// Two channels playing the same sample each keep their own place in it.
TEST_F(Streaming, ChannelsOfOneSampleDecodeIndependently) {
  const std::string path = m_dir.Path("music.mp3");
  WriteSound(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 44100, Music(8000, 1));
  int channels = 0;
  const std::vector<int16_t> whole = DecodeWhole(path, channels);
  FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), FSOUND_2D, 0, 0);
  ASSERT_NE(sample, nullptr);
  FSOUND_PlaySound(FSOUND_FREE, sample);
  Render(3000);
  FSOUND_PlaySound(FSOUND_FREE, sample);
  const auto mixed = Render(2000);
  for (size_t i = 0; i < 2000; ++i) {
    const int sum = whole[3000 + i] + whole[i];
    ASSERT_EQ(mixed[2 * i], std::clamp(sum, -32768, 32767)) << "frame " << i;
  }
}

// The bytes of a sound that decoded at load cannot fail later, but a channel must survive it if
// they do: the sound ends there, as at its end, and the mixer goes on.
TEST(StreamingFailure, ASoundThatStopsDecodingEndsItsChannelQuietly) {
  TempDir dir;
  const std::string wav = dir.Path("short.wav");
  WriteWav(wav, 1, 44100, Constant(1000, 0.25f));
  const std::string flac = dir.Path("damaged.flac");
  WriteSound(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, Music(40000, 1));
  auto damaged = ReadBytes(flac);
  for (size_t i = damaged.size() / 2; i < damaged.size(); ++i) damaged[i] ^= 0x5a;

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t frames;  // as claimed; more than the bytes hold
    size_t heard;     // frames of sound before the channel ends, at most
  };
  const Case cases[] = {
      {"fewer frames than claimed", ReadBytes(wav), 5000, 1000},
      {"damaged half way", damaged, 40000, 40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto sound = std::make_shared<fmodsub::EncodedSound>();
    sound->bytes.assign(c.bytes.begin(), c.bytes.end());
    sound->frames = c.frames;
    auto sample = std::make_unique<FSOUND_SAMPLE>();
    sample->sound = sound;
    fmodsub::Mixer mixer(44100, 4);
    FSOUND_SAMPLE* added = mixer.AddSample(std::move(sample));
    int played = -1;
    ASSERT_EQ(mixer.Play(FSOUND_FREE, added, played), FMOD_ERR_NONE);
    std::vector<int16_t> pcm(2 * 50000);
    mixer.Render(pcm.data(), 50000);
    bool playing = true;
    ASSERT_EQ(mixer.IsPlaying(played, playing), FMOD_ERR_NONE);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(
        std::all_of(pcm.begin() + 2 * c.heard, pcm.end(), [](int16_t v) { return v == 0; }));
  }
}

}  // namespace
}  // namespace fmodtest
