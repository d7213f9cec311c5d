// The real-time outputs: a device opened through SDL, and the silent output that stands in when
// no device opens. Sounds must still start and end in both.
#include "fixtures.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

namespace fmodtest {
namespace {

// Waits (at most about ten seconds, far more than the 50 ms the sound lasts) for a sound to
// play out: it only can if something keeps pulling the mix.
bool PlaysOut(const TempDir& dir) {
  WriteWav(dir.Path("blip.wav"), 1, 44100, Constant(2205, 0.25f));
  FSOUND_SAMPLE* sample =
      FSOUND_Sample_Load(FSOUND_FREE, dir.Path("blip.wav").c_str(), FSOUND_2D, 0, 0);
  const int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
  if (channel < 0) return false;
  for (int i = 0; i < 1000 && FSOUND_IsPlaying(channel); ++i) SDL_Delay(10);
  return !FSOUND_IsPlaying(channel);
}

int CountOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(Output, WithoutAnAudioDeviceTheSystemOpensSilentAndSaysSoOnce) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  TempDir dir;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(FSOUND_Init(44100, 64, 0));
  EXPECT_TRUE(PlaysOut(dir));
  FSOUND_Close();
  ASSERT_TRUE(FSOUND_Init(44100, 64, 0));  // as after a switch to full screen
  FSOUND_Close();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(CountOf(out, "\n"), 1) << out;
  EXPECT_EQ(out.rfind("FMOD Warning: ", 0), 0u) << out;
  unsetenv("SDL_AUDIODRIVER");
}

TEST(Output, ADeviceOutputPullsTheMixWithoutAWord) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TempDir dir;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(FSOUND_Init(44100, 64, 0)) << FSOUND_GetError();
  EXPECT_TRUE(PlaysOut(dir));
  FSOUND_Close();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace fmodtest
