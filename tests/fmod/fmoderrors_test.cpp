// The show's FMOD error texts and its fade-out volume.
#include "ostin/fmoderrors.h"

#include "fixtures.h"

#include <string>

namespace fmodtest {
namespace {

// Each named code is paired with the exact text FMOD_ErrorString must return, including the
// trailing space of the memory text; 19, -1 and 1 << 30 check that codes outside the named set,
// whether negative or large, fall back to "Unknown error".
TEST(FmodErrorString, EveryCodeHasItsTextAndOthersAreUnknown) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {FMOD_ERR_NONE, "No errors"},
      {FMOD_ERR_BUSY, "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first."},
      {FMOD_ERR_UNINITIALIZED, "This command failed because FSOUND_Init was not called"},
      {FMOD_ERR_OUTPUT_FORMAT,
       "Soundcard does not support the features needed for this soundsystem (16bit stereo output)"},
      {FMOD_ERR_FILE_NOTFOUND, "File not found"},
      {FMOD_ERR_FILE_FORMAT, "Unknown file format"},
      {FMOD_ERR_FILE_BAD, "Error loading file"},
      {FMOD_ERR_MEMORY, "Not enough memory "},
      {FMOD_ERR_INVALID_PARAM, "An invalid parameter was passed to this function"},
      {FMOD_ERR_CHANNEL_ALLOC, "Failed to allocate a new channel"},
      {FMOD_ERR_MEDIAPLAYER, "Required Mediaplayer codec is not installed"},
      {19, "Unknown error"},
      {-1, "Unknown error"},
      {1 << 30, "Unknown error"},
  };
  for (const Case& c : cases) EXPECT_STREQ(FMOD_ErrorString(c.code), c.text) << c.code;
}

// What the show prints when a scene's sound file is missing.
TEST(FmodErrorString, ExplainsTheCodeOfAFailedLoad) {
  // The load needs an open system, because before Init it fails with the uninitialized code
  // instead of the file-not-found code this test wants.
  ASSERT_TRUE(FSOUND_Offline_Select(1));
  ASSERT_TRUE(FSOUND_Init(44100, 64, 0));
  EXPECT_EQ(FSOUND_Sample_Load(FSOUND_FREE, "media/music/no-such-sound.mp3", FSOUND_2D, 0, 0),
            nullptr);
  // The message is built the way the show prints it, from the code FSOUND_GetError reports for the
  // failed load.
  EXPECT_EQ(std::string("FMOD Error: ") + FMOD_ErrorString(FSOUND_GetError()) + ".",
            "FMOD Error: File not found.");
  // Close comes before deselecting offline, because FSOUND_Offline_Select is refused with the busy
  // code while the system is open.
  FSOUND_Close();
  FSOUND_Offline_Select(0);
}

TEST(FadeOutVolume, FallsFrom255ToZeroOverTheLastThreeSeconds) {
  struct Case {
    float end, time;
    int volume;
  };
  // Worked: with end 45 and time 43.5, 1.5 s remain, and 255 * 1.5 / 3 = 127.5 gives 127; at 44.9,
  // 255 * 0.1 / 3 = 8.5 gives 8; at end 22, time 20, 255 * 2 / 3 = 170; three or more seconds
  // before the end stays at 255.
  const Case cases[] = {{45, 42, 255}, {45, 43.5f, 127}, {45, 44.9f, 8},
                        {45, 45, 0},   {22, 19, 255},    {22, 20, 170}};
  for (const Case& c : cases)
    EXPECT_EQ(FadeOutVolume(c.end, c.time), c.volume) << c.end << " at " << c.time;
}

}  // namespace
}  // namespace fmodtest
