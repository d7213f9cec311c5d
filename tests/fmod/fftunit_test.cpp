// The FFT unit: a spectrum of what is playing.
#include "fixtures.h"

#include <algorithm>

namespace fmodtest {
namespace {

using Spectrum = OfflineSound;

// One band's width in Hz: 44100 / 1024 ≈ 43.07. The 512 bands read below reach half the sample
// rate.
const double kBandHz = 44100.0 / 1024.0;

TEST_F(Spectrum, ASineShowsAsAPeakInItsBand) {
  struct Case {
    double hz;
    int band;
    float amplitude;
  };
  // Two frequencies sit on band centres and two fall between them. 1000 / 43.07 ≈ 23.2 gives band
  // 23, and 15000 / 43.07 ≈ 348.3 gives band 348.
  const Case cases[] = {{40 * kBandHz, 40, 0.5f},
                        {1000.0, 23, 0.25f},
                        {200 * kBandHz, 200, 0.8f},
                        {15000.0, 348, 0.5f}};
  FSOUND_DSPUNIT* fft = FSOUND_DSP_GetFFTUnit();
  ASSERT_NE(fft, nullptr);
  ASSERT_TRUE(FSOUND_DSP_SetActive(fft, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    FSOUND_SAMPLE* sample = LoadWav("sine.wav", Sine(44100, c.hz, 44100, c.amplitude));
    FSOUND_PlaySound(FSOUND_FREE, sample);
    Render(2048);
    const float* bands = FSOUND_DSP_GetSpectrum();
    ASSERT_NE(bands, nullptr);
    const int peak = static_cast<int>(std::max_element(bands, bands + 512) - bands);
    EXPECT_EQ(peak, c.band);
    // Between band centres the Hann window loses up to a sixth of the height.
    EXPECT_NEAR(bands[peak], c.amplitude, c.amplitude * 0.16);
    // The band half the spectrum away from the peak must be close to silent.
    EXPECT_LT(bands[(c.band + 256) % 512], 0.01f);
    FSOUND_Sample_Free(sample);
  }
}

TEST_F(Spectrum, OnlyAnActiveUnitGivesASpectrumAndSilenceReadsZero) {
  FSOUND_DSPUNIT* fft = FSOUND_DSP_GetFFTUnit();
  ASSERT_NE(fft, nullptr);
  // The spectrum is nullptr until the unit is activated.
  EXPECT_EQ(FSOUND_DSP_GetSpectrum(), nullptr);
  ASSERT_TRUE(FSOUND_DSP_SetActive(fft, 1));
  Render(1024);
  const float* bands = FSOUND_DSP_GetSpectrum();
  ASSERT_NE(bands, nullptr);
  EXPECT_EQ(*std::max_element(bands, bands + 512), 0.0f);
  ASSERT_TRUE(FSOUND_DSP_SetActive(fft, 0));
  EXPECT_EQ(FSOUND_DSP_GetSpectrum(), nullptr);
  // A null unit is refused and sets FMOD_ERR_INVALID_PARAM, which FSOUND_GetError reads.
  EXPECT_FALSE(FSOUND_DSP_SetActive(nullptr, 1));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM);
}

}  // namespace
}  // namespace fmodtest
