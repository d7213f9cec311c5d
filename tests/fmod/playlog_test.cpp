// The play log: every sound started, by the name it was loaded from, at the clock's reading.
#include "fixtures.h"

#include <string>
#include <utility>
#include <vector>

namespace fmodtest {
namespace {

int64_t s_now = 0;
int64_t FakeNow() { return s_now; }

using Entries = std::vector<std::pair<std::string, int64_t>>;

void Record(const char* name, int64_t ticks, void* user) {
  static_cast<Entries*>(user)->emplace_back(name, ticks);
}

// A log that plays another sound from inside itself: the sound system must not be locked then.
struct Echo {
  FSOUND_SAMPLE* sample = nullptr;
  int played = -2;
};
void PlayFromLog(const char*, int64_t, void* user) {
  Echo* echo = static_cast<Echo*>(user);
  FSOUND_Offline_SetPlayLog(nullptr, nullptr);
  echo->played = FSOUND_PlaySound(FSOUND_FREE, echo->sample);
}

class PlayLog : public ::testing::Test {
 protected:
  void SetUp() override {
    s_now = 5000;
    ASSERT_TRUE(FSOUND_Offline_SetClock(FakeNow, 1000));
    ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
    WriteWav(m_dir.Path("a.wav"), 1, 44100, Constant(44100, 0.25f));
    WriteWav(m_dir.Path("b.wav"), 1, 44100, Constant(44100, 0.25f));
    m_a = FSOUND_Sample_Load(FSOUND_FREE, m_dir.Path("a.wav").c_str(), FSOUND_2D, 0, 0);
    m_b = FSOUND_Sample_Load(FSOUND_FREE, m_dir.Path("b.wav").c_str(), FSOUND_2D, 0, 0);
    ASSERT_NE(m_a, nullptr);
    ASSERT_NE(m_b, nullptr);
  }
  void TearDown() override {
    FSOUND_Offline_SetPlayLog(nullptr, nullptr);
    FSOUND_Close();
    FSOUND_Offline_SetClock(nullptr, 0);
    FSOUND_Offline_Select(0);
  }
  TempDir m_dir;
  FSOUND_SAMPLE* m_a = nullptr;
  FSOUND_SAMPLE* m_b = nullptr;
};

TEST_F(PlayLog, NamesAndClockReadingsOfStartedSoundsOnly) {
  Entries log;
  FSOUND_Offline_SetPlayLog(Record, &log);
  FSOUND_PlaySound(FSOUND_FREE, m_a);
  s_now += 250;
  FSOUND_PlaySound(FSOUND_FREE, m_b);
  // Failed starts are not sounds: a bad channel, a null sample, and no channel left free.
  EXPECT_EQ(FSOUND_PlaySound(7, m_a), -1);
  EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, nullptr), -1);
  EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, m_a), -1);
  s_now += 2000;  // both have ended: a channel is free again
  FSOUND_PlaySound(FSOUND_FREE, m_a);
  FSOUND_Offline_SetPlayLog(nullptr, &log);
  FSOUND_PlaySound(FSOUND_FREE, m_b);

  const Entries expected = {
      {m_dir.Path("a.wav"), 5000}, {m_dir.Path("b.wav"), 5250}, {m_dir.Path("a.wav"), 7250}};
  EXPECT_EQ(log, expected);
}

TEST_F(PlayLog, TheLogMayCallTheSoundSystem) {
  Echo echo{m_b};
  FSOUND_Offline_SetPlayLog(PlayFromLog, &echo);
  EXPECT_GE(FSOUND_PlaySound(FSOUND_FREE, m_a), 0);
  EXPECT_GE(echo.played, 0);
  EXPECT_EQ(FSOUND_GetChannelsPlaying(), 2);
}

}  // namespace
}  // namespace fmodtest
