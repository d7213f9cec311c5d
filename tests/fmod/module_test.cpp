// Tracker modules mixed into the same output as the samples.
#include "fixtures.h"

namespace fmodtest {
namespace {

class Modules : public OfflineSound {
 protected:
  // Writes the tiny module to the temporary folder and loads it. EXPECT is used because ASSERT
  // cannot be used in a function that returns a value; callers assert on the result.
  FMUSIC_MODULE* LoadTinyMod() {
    WriteBytes(m_dir.Path("tiny.mod"), TinyMod());
    FMUSIC_MODULE* mod = FMUSIC_LoadSong(m_dir.Path("tiny.mod").c_str());
    EXPECT_NE(mod, nullptr) << "error " << FSOUND_GetError();
    return mod;
  }
};

const int kTenth = 4410;

TEST_F(Modules, ASongSoundsForAsLongAsItPlaysThenFallsSilent) {
  FMUSIC_MODULE* mod = LoadTinyMod();
  ASSERT_NE(mod, nullptr);
  EXPECT_EQ(PeakOf(Render(kTenth)), 0);  // loaded, not yet playing
  // Songs loop by default, so looping is turned off here to let the song end.
  ASSERT_TRUE(FMUSIC_SetLooping(mod, 0));
  ASSERT_TRUE(FMUSIC_PlaySong(mod));
  int tenths = 0;
  // At most 50 tenths, five seconds, so a song that never ends fails the count instead of hanging.
  while (FMUSIC_IsPlaying(mod) && tenths < 50) {
    const auto pcm = Render(kTenth);
    // The tenth in which the song ends may be partly silent, so only tenths after which it is
    // still playing must be loud.
    if (FMUSIC_IsPlaying(mod)) {
      ASSERT_GT(PeakOf(pcm), 1000) << "tenth " << tenths;
    }
    ++tenths;
  }
  // 16 rows of 3 ticks at 125 BPM: 0.96 s, and the library's short release tail.
  EXPECT_GE(tenths, 10);
  EXPECT_LE(tenths, 11);
  EXPECT_TRUE(FMUSIC_IsFinished(mod));
  // Once finished, the output is silent again.
  EXPECT_EQ(PeakOf(Render(kTenth)), 0);

  // Playing again starts over.
  ASSERT_TRUE(FMUSIC_PlaySong(mod));
  EXPECT_FALSE(FMUSIC_IsFinished(mod));
  EXPECT_GT(PeakOf(Render(kTenth)), 1000);
}

TEST_F(Modules, ASongLoopsByDefaultUntilStoppedOrFreed) {
  FMUSIC_MODULE* mod = LoadTinyMod();
  ASSERT_NE(mod, nullptr);
  ASSERT_TRUE(FMUSIC_PlaySong(mod));
  // Two seconds is well past the point where the song would end without looping.
  Render(20 * kTenth);
  EXPECT_TRUE(FMUSIC_IsPlaying(mod));
  EXPECT_GT(PeakOf(Render(kTenth)), 1000);
  ASSERT_TRUE(FMUSIC_StopSong(mod));
  EXPECT_EQ(PeakOf(Render(kTenth)), 0);
  ASSERT_TRUE(FMUSIC_PlaySong(mod));
  // Freeing a playing song silences it; a second free of the same handle is refused.
  ASSERT_TRUE(FMUSIC_FreeSong(mod));
  EXPECT_EQ(PeakOf(Render(kTenth)), 0);
  EXPECT_FALSE(FMUSIC_FreeSong(mod));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM);
}

TEST_F(Modules, SongAndSamplesAreMixedTogether) {
  FMUSIC_MODULE* mod = LoadTinyMod();
  ASSERT_NE(mod, nullptr);
  FMUSIC_PlaySong(mod);
  const auto songAlone = Render(kTenth);
  // The system is reopened and the song started again together with a sample, so both renders
  // begin with the song just started.
  FSOUND_Close();
  ASSERT_TRUE(FSOUND_Init(44100, 64, 0));
  mod = LoadTinyMod();
  FSOUND_SAMPLE* sample = LoadWav("quiet.wav", Constant(kTenth, 0.125f));
  FMUSIC_PlaySong(mod);
  FSOUND_PlaySound(FSOUND_FREE, sample);
  const auto both = Render(kTenth);
  // Every 97th value must be the song plus the sample's 0.125 * 32768 = 4096. The odd step
  // alternates between left and right values.
  for (size_t i = 0; i < both.size(); i += 97)
    ASSERT_EQ(both[i], songAlone[i] + 4096) << "value " << i;
}

TEST_F(Modules, SongFilesThatCannotBeUsedGiveFmodsErrorCodes) {
  WriteWav(m_dir.Path("sound.wav"), 1, 44100, Constant(1000, 0.25f));
  const std::string text = "Impulse Tracker? no, just text\n";
  WriteBytes(m_dir.Path("notes.it"), std::vector<uint8_t>(text.begin(), text.end()));
  struct Case {
    std::string name;
    int error;
  };
  const Case cases[] = {
      {m_dir.Path("chip.it"), FMOD_ERR_FILE_NOTFOUND},
      {m_dir.Path("notes.it"), FMOD_ERR_FILE_FORMAT},
      {m_dir.Path("sound.wav"), FMOD_ERR_FILE_FORMAT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FMUSIC_LoadSong(c.name.c_str()), nullptr) << c.name;
    EXPECT_EQ(FSOUND_GetError(), c.error) << c.name;
  }
  // A null name is a parameter error, not a missing file.
  EXPECT_EQ(FMUSIC_LoadSong(nullptr), nullptr);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM);
}

}  // namespace
}  // namespace fmodtest
