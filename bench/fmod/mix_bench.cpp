// Cost of the software mixer with every channel playing, and with a few channels of MP3 music
// decoded as they play, as a fraction of real time on one core (counter "cpu_per_audio_second":
// 0.01 means mixing takes 1% of one core); of checking a sample file end to end as
// FSOUND_Sample_Load does (counter "audio_seconds_per_second"); and of starting a sound.
#include "fmod.h"
#include "fmodoffline.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const int kRate = 44100;
const int kChannels = 64;
const int kBlock = 1024;

// A second of noise-like sound in a temporary file: loud enough that the clamp works too.
std::string WriteLoop(int channels, int rate) {
  std::string dir = (std::filesystem::temp_directory_path() / "fmodbench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return "";
  const std::string path = dir + "/loop.wav";
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<float> frames(static_cast<size_t>(rate) * channels);
  for (size_t i = 0; i < frames.size(); ++i)
    frames[i] =
        0.3f * static_cast<float>(std::sin(static_cast<double>(i) * 0.37 + std::sin(i * 0.011)));
  sf_writef_float(file, frames.data(), rate);
  sf_close(file);
  return path;
}

// Ten seconds of stereo sound at 44.1 kHz in a temporary file of the given format.
std::string WriteMusic(int format, const char* szName) {
  std::string dir = (std::filesystem::temp_directory_path() / "fmodbench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return "";
  const std::string path = dir + "/" + szName;
  SF_INFO info{};
  info.channels = 2;
  info.samplerate = kRate;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return "";
  const int frames = 10 * kRate;
  std::vector<float> pcm(2 * static_cast<size_t>(frames));
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = 0.3f * static_cast<float>(std::sin(static_cast<double>(i / 2) * 0.05 * (1 + i % 2)));
  sf_writef_float(file, pcm.data(), frames);
  sf_close(file);
  return path;
}

// state.range(0): 0 for WAV (16-bit), 1 for MP3.
void BM_LoadSample(benchmark::State& state) {
  const bool mp3 = state.range(0) == 1;
  const std::string path = mp3 ? WriteMusic(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "music.mp3")
                               : WriteMusic(SF_FORMAT_WAV | SF_FORMAT_PCM_16, "music.wav");
  if (path.empty()) {
    state.SkipWithError("cannot write the sound file");
    return;
  }
  FSOUND_Offline_Select(1);
  FSOUND_Init(kRate, kChannels, 0);
  for (auto _ : state) {
    FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), FSOUND_2D, 0, 0);
    if (!sample) state.SkipWithError("load failed");
    FSOUND_Sample_Free(sample);
  }
  state.counters["audio_seconds_per_second"] = benchmark::Counter(
      10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  FSOUND_Close();
  FSOUND_Offline_Select(0);
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_LoadSample)->ArgName("mp3")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Plays the file on `playing` channels at `volume` and times the offline mix of one block.
void MixFile(benchmark::State& state, const std::string& path, int playing, int volume) {
  FSOUND_Offline_Select(1);
  FSOUND_Init(kRate, kChannels, 0);
  FSOUND_SAMPLE* sample =
      FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), FSOUND_2D | FSOUND_LOOP_NORMAL, 0, 0);
  for (int i = 0; i < playing; ++i) FSOUND_PlaySound(FSOUND_FREE, sample);
  FSOUND_SetVolume(FSOUND_ALL, volume);
  std::vector<int16_t> pcm(2 * kBlock);
  if (FSOUND_GetChannelsPlaying() != playing) state.SkipWithError("channels did not start");
  for (auto _ : state) {
    FSOUND_Offline_Render(pcm.data(), kBlock);
    benchmark::DoNotOptimize(pcm.data());
  }
  state.counters["cpu_per_audio_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  FSOUND_Close();
  FSOUND_Offline_Select(0);
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

// state.range(0): channels of the sample file, state.range(1): its rate.
void BM_Mix64Channels(benchmark::State& state) {
  MixFile(state, WriteLoop(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))),
          kChannels, 200);
}
BENCHMARK(BM_Mix64Channels)
    ->ArgNames({"channels", "rate"})
    ->Args({1, 44100})
    ->Args({1, 22050})
    ->Args({2, 44100})
    ->Args({2, 48000});

// state.range(0): channels playing the same ten seconds of stereo MP3 music, looping.
void BM_MixMusic(benchmark::State& state) {
  MixFile(state, WriteMusic(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "music.mp3"),
          static_cast<int>(state.range(0)), 100);
}
BENCHMARK(BM_MixMusic)->ArgName("channels")->Arg(1)->Arg(4);

// FSOUND_PlaySound of an MP3 sample and its first block of output.
void BM_StartMusic(benchmark::State& state) {
  const std::string path = WriteMusic(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "music.mp3");
  FSOUND_Offline_Select(1);
  FSOUND_Init(kRate, kChannels, 0);
  FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), FSOUND_2D, 0, 0);
  std::vector<int16_t> pcm(2 * kBlock);
  for (auto _ : state) {
    if (FSOUND_PlaySound(0, sample) != 0) state.SkipWithError("the sound did not start");
    FSOUND_Offline_Render(pcm.data(), kBlock);
    benchmark::DoNotOptimize(pcm.data());
  }
  FSOUND_Close();
  FSOUND_Offline_Select(0);
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_StartMusic)->Unit(benchmark::kMicrosecond);

void BM_Spectrum(benchmark::State& state) {
  FSOUND_Offline_Select(1);
  FSOUND_Init(kRate, kChannels, 0);
  FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), 1);
  std::vector<int16_t> pcm(2 * kBlock);
  FSOUND_Offline_Render(pcm.data(), kBlock);
  for (auto _ : state) benchmark::DoNotOptimize(FSOUND_DSP_GetSpectrum());
  FSOUND_Close();
  FSOUND_Offline_Select(0);
}
BENCHMARK(BM_Spectrum);

}  // namespace

BENCHMARK_MAIN();
