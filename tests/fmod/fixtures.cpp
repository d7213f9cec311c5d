/*
 * Shared helpers for the FMOD tests: a temporary directory deleted with everything in it when the
 * object goes, writers of sound files through libsndfile and of raw bytes, generators of float
 * samples and of a small module file built byte by byte, an offline render into interleaved
 * stereo, and a fixture. The fixture selects offline output before FSOUND_Init and closes in the
 * reverse order. Its LoadWav writes a 16-bit WAV into the fixture's directory and loads it back as
 * a sample, so a test can state its input as plain float levels.
 */
#include "fixtures.h"

#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>

namespace fmodtest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "fmodtest-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer. A
  // null result means no directory was made, and the constructor throws.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing. A failed removal is ignored.
  std::filesystem::remove_all(m_path, ignored);
}

void WriteSound(const std::string& path, int format, int channels, int rate,
                const std::vector<float>& frames) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  // frames holds interleaved samples, so the frame count divides by channels. 10000 stereo samples
  // give 5000 frames, and a leftover odd sample is not written.
  const sf_count_t count = static_cast<sf_count_t>(frames.size() / channels);
  EXPECT_EQ(sf_writef_float(file, frames.data(), count), count);
  sf_close(file);
}

// Written as 16-bit values v * 32768, so that a level read back is exactly the level written
// (libsndfile's own float conversion scales by 32767).
void WriteWav(const std::string& path, int channels, int rate, const std::vector<float>& frames) {
  std::vector<short> pcm(frames.size());
  std::transform(frames.begin(), frames.end(), pcm.begin(), [](float v) {
    // Scaling by 32768 maps 0.5 to exactly 16384. +1.0 would reach 32768, so the clamp holds it at
    // 32767.
    return static_cast<short>(std::lrint(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)));
  });
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  const sf_count_t count = static_cast<sf_count_t>(pcm.size() / channels);
  EXPECT_EQ(sf_writef_short(file, pcm.data(), count), count);
  sf_close(file);
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<float> Constant(size_t frames, float value) {
  return std::vector<float>(frames, value);
}

std::vector<float> Sine(size_t frames, double hz, int rate, float amplitude) {
  std::vector<float> out(frames);
  for (size_t i = 0; i < frames; ++i)
    out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
  return out;
}

std::vector<uint8_t> TinyMod() {
  const size_t kHeader = 1084, kPattern = 1024, kSampleBytes = 64;
  // Zero-filled, so every field not set below reads as 0.
  std::vector<uint8_t> mod(kHeader + kPattern + kSampleBytes, 0);
  const char title[] = "tiny";
  // Only the four letters are copied, not the terminating null. The rest of the title stays zero.
  std::copy(title, title + 4, mod.begin());
  // Sample 1: 32 words, full volume, looped over its whole length.
  uint8_t* sample = &mod[20];
  sample[22] = 0;
  sample[23] = kSampleBytes / 2;
  sample[25] = 64;
  sample[29] = kSampleBytes / 2;
  for (int i = 1; i < 31; ++i) mod[20 + 30 * i + 29] = 1;  // empty samples: loop length 1 word
  mod[950] = 1;                                            // one order
  mod[951] = 127;
  mod[952] = 0;  // order 0 plays pattern 0
  // copy_n writes the four characters without the string's terminating null.
  std::copy_n("M.K.", 4, mod.begin() + 1080);
  // Row 0: sample 1 at period 428 on the left (0) and right (1) channels; speed 3 on channel 0.
  const uint16_t period = 428;
  for (int channel = 0; channel < 2; ++channel) {
    uint8_t* cell = &mod[kHeader + 4 * channel];
    cell[0] = static_cast<uint8_t>(period >> 8);
    cell[1] = static_cast<uint8_t>(period & 0xff);
    cell[2] = 0x10;
  }
  mod[kHeader + 2] = 0x1f;  // effect F: speed
  mod[kHeader + 3] = 3;
  // Row 15: pattern break; with one order that ends the song after 16 rows of 3 ticks (0.96 s).
  mod[kHeader + 15 * 16 + 2] = 0x0d;
  for (size_t i = 0; i < kSampleBytes; ++i)
    mod[kHeader + kPattern + i] = static_cast<uint8_t>(i < kSampleBytes / 2 ? 100 : -100);
  return mod;
}

std::vector<int16_t> Render(int frames) {
  std::vector<int16_t> pcm(2 * static_cast<size_t>(frames));
  // The render must report every frame asked for. The buffer holds two int16 values per frame,
  // left then right.
  EXPECT_EQ(FSOUND_Offline_Render(pcm.data(), frames), frames);
  return pcm;
}

int16_t PeakOf(const std::vector<int16_t>& pcm) {
  int peak = 0;
  // abs is taken on int, so -32768 gives 32768 without overflow. The min below then keeps the
  // result inside int16_t.
  for (int16_t v : pcm) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return static_cast<int16_t>(std::min(peak, 32767));
}

void OfflineSound::SetUp() {
  // Offline output is selected before Init, and TearDown closes before deselecting it.
  ASSERT_TRUE(FSOUND_Offline_Select(1));
  ASSERT_TRUE(FSOUND_Init(44100, 64, 0));
}

void OfflineSound::TearDown() {
  FSOUND_Close();
  FSOUND_Offline_Select(0);
}

FSOUND_SAMPLE* OfflineSound::LoadWav(const std::string& name, const std::vector<float>& frames,
                                     int rate, int channels) {
  const std::string path = m_dir.Path(name);
  WriteWav(path, channels, rate, frames);
  FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), FSOUND_2D, 0, 0);
  // A failed load returns nullptr and the test goes on, with FSOUND_GetError's code in the
  // message.
  EXPECT_NE(sample, nullptr) << "error " << FSOUND_GetError();
  return sample;
}

}  // namespace fmodtest
