// The offline output driven by a clock: changes land at their clock time even without pulls.
#include "fixtures.h"

namespace fmodtest {
namespace {

int64_t s_now = 0;
int64_t FakeNow() { return s_now; }

const int64_t kMs = 1;  // the fake clock counts milliseconds
const int kTenth = 4410;

class ClockedOffline : public ::testing::Test {
 protected:
  void SetUp() override {
    s_now = 123456;
    ASSERT_TRUE(FSOUND_Offline_SetClock(FakeNow, 1000 * kMs));
    ASSERT_TRUE(FSOUND_Init(44100, 64, 0));
  }
  void TearDown() override {
    FSOUND_Close();
    FSOUND_Offline_SetClock(nullptr, 0);
    FSOUND_Offline_Select(0);
  }
  TempDir m_dir;
};

int16_t PeakBetween(const std::vector<int16_t>& pcm, size_t from, size_t to) {
  return PeakOf(std::vector<int16_t>(pcm.begin() + 2 * from, pcm.begin() + 2 * to));
}

TEST_F(ClockedOffline, SoundsStartAndStopAtTheClockTimeOfTheCall) {
  WriteWav(m_dir.Path("long.wav"), 1, 44100, Constant(44100, 0.25f));
  FSOUND_SAMPLE* sample =
      FSOUND_Sample_Load(FSOUND_FREE, m_dir.Path("long.wav").c_str(), FSOUND_2D, 0, 0);
  s_now += 100 * kMs;
  FSOUND_PlaySound(FSOUND_FREE, sample);
  s_now += 100 * kMs;
  FSOUND_Sample_Free(sample);
  const auto pcm = Render(3 * kTenth);
  EXPECT_EQ(PeakBetween(pcm, 0, kTenth), 0);
  EXPECT_EQ(pcm[2 * kTenth], 8192);
  EXPECT_EQ(pcm[4 * kTenth - 1], 8192);
  EXPECT_EQ(PeakBetween(pcm, 2 * kTenth, 3 * kTenth), 0);
  EXPECT_EQ(FSOUND_Offline_GetPosition(), 3u * kTenth);
}

// The show plays its loading music and frees it within one pass of its loop; closing and
// opening again (a switch to full screen) leaves a gap of silence as long as it took.
TEST_F(ClockedOffline, MusicFreedBeforeAnyPullIsHeardAndClosedTimeIsSilent) {
  WriteBytes(m_dir.Path("tiny.mod"), TinyMod());
  FMUSIC_MODULE* mod = FMUSIC_LoadSong(m_dir.Path("tiny.mod").c_str());
  ASSERT_NE(mod, nullptr);
  FMUSIC_PlaySong(mod);
  s_now += 500 * kMs;
  FMUSIC_FreeSong(mod);
  s_now += 100 * kMs;
  FSOUND_Close();
  s_now += 300 * kMs;

  // Closed: only what was queued comes out.
  std::vector<int16_t> pcm(2 * 10 * kTenth);
  EXPECT_EQ(FSOUND_Offline_Render(pcm.data(), 10 * kTenth), 6 * kTenth);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_UNINITIALIZED);
  pcm.resize(2 * 6 * kTenth);
  for (int tenth = 0; tenth < 5; ++tenth)
    EXPECT_GT(PeakBetween(pcm, tenth * kTenth, (tenth + 1) * kTenth), 1000) << "tenth " << tenth;
  EXPECT_EQ(PeakBetween(pcm, 5 * kTenth, 6 * kTenth), 0);

  ASSERT_TRUE(FSOUND_Init(44100, 64, 0));
  const auto after = Render(4 * kTenth);
  EXPECT_EQ(PeakOf(after), 0);
  EXPECT_EQ(FSOUND_Offline_GetPosition(), 10u * kTenth);
}

TEST_F(ClockedOffline, TheClockIsChosenWhileTheSystemIsClosed) {
  EXPECT_FALSE(FSOUND_Offline_SetClock(FakeNow, 1000));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_BUSY);
  FSOUND_Close();
  EXPECT_FALSE(FSOUND_Offline_SetClock(FakeNow, 0));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM);
}

}  // namespace
}  // namespace fmodtest
