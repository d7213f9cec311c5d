// Shared helpers of the sound tests: sound files written on the spot, a tiny tracker module, and
// a sound system opened offline.
#pragma once

#include "fmod.h"
#include "fmodoffline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fmodtest {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string Path(const std::string& name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

// Writes interleaved float frames with libsndfile; format is an SF_FORMAT_* combination.
void WriteSound(const std::string& path, int format, int channels, int rate,
                const std::vector<float>& frames);
// 16-bit PCM WAV, the commonest case.
void WriteWav(const std::string& path, int channels, int rate, const std::vector<float>& frames);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

std::vector<float> Constant(size_t frames, float value);
std::vector<float> Sine(size_t frames, double hz, int rate, float amplitude);

// A four-channel ProTracker module: one looped square-wave sample played as a note on row 0,
// ending after a few rows (well under a second).
std::vector<uint8_t> TinyMod();

// Renders frames of the offline output; left and right interleaved.
std::vector<int16_t> Render(int frames);
int16_t PeakOf(const std::vector<int16_t>& pcm);

// The sound system opened offline at 44.1 kHz with 64 channels for each test, with a temporary
// folder for files.
class OfflineSound : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes a mono 44.1 kHz WAV and loads it.
  FSOUND_SAMPLE* LoadWav(const std::string& name, const std::vector<float>& frames,
                         int rate = 44100, int channels = 1);

  TempDir m_dir;
};

}  // namespace fmodtest
