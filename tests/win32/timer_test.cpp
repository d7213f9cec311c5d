// Timer on the virtual clock: exact readings, no waiting.
#include <gtest/gtest.h>

#include "game/utils/system/timer.h"
#include "win32clock.h"

namespace {

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Win32ClockUseVirtual(true);
    Win32ClockSetReadStep(0);
  }
  void TearDown() override {
    Win32ClockSetReadStep(WIN32_CLOCK_DEFAULT_READ_STEP);
    Win32ClockUseVirtual(false);
  }
  static void Pass(double dSeconds) { Win32ClockAdvance(Win32ClockTicksFromSeconds(dSeconds)); }
};

TEST_F(TimerTest, NewTimerIsStoppedAtZero) {
  Timer timer;
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_FALSE(timer.IsPaused());
  EXPECT_EQ(timer.GetSpeed(), 1.0);
  Pass(5.0);
  EXPECT_EQ(timer.GetSeconds(), 0.0);
  EXPECT_EQ(timer.GetSeconds(), 0.0);
  EXPECT_EQ(timer.GetFrequency(), static_cast<double>(WIN32_CLOCK_FREQUENCY));
}

TEST_F(TimerTest, RunningTimerFollowsTheCounterInEveryUnit) {
  Timer timer;
  timer.Start();
  EXPECT_TRUE(timer.IsRunning());
  Pass(1.5);
  EXPECT_DOUBLE_EQ(timer.GetSeconds(), 1.5);
  EXPECT_DOUBLE_EQ(timer.GetMilliseconds(), 1500.0);
  EXPECT_DOUBLE_EQ(timer.GetMicroseconds(), 1.5e6);
  EXPECT_DOUBLE_EQ(timer.GetNanoseconds(), 1.5e9);
  Pass(0.25);
  EXPECT_DOUBLE_EQ(timer.GetSeconds(), 1.75);
}

TEST_F(TimerTest, PausedTimeIsSkipped) {
  Timer timer;
  timer.Start(true);
  EXPECT_TRUE(timer.IsPaused());
  Pass(3.0);
  EXPECT_EQ(timer.GetSeconds(), 0.0);
  timer.SetPaused(false);
  Pass(0.5);
  EXPECT_DOUBLE_EQ(timer.GetSeconds(), 0.5);
  timer.TogglePause();
  EXPECT_TRUE(timer.IsPaused());
  Pass(2.0);
  EXPECT_DOUBLE_EQ(timer.GetSeconds(), 0.5);
  timer.TogglePause();
  Pass(1.0);
  EXPECT_DOUBLE_EQ(timer.GetSeconds(), 1.5);
}

TEST_F(TimerTest, StopFreezesAndResetOfAStoppedTimerStaysZero) {
  Timer timer;
  timer.Start();
  Pass(2.0);
  timer.Stop();
  EXPECT_FALSE(timer.IsRunning());
  Pass(4.0);
  EXPECT_DOUBLE_EQ(timer.GetSeconds(), 2.0);
  EXPECT_DOUBLE_EQ(timer.GetSeconds(), 2.0);
  timer.Reset();
  Pass(1.0);
  EXPECT_EQ(timer.GetSeconds(), 0.0);
  timer.Start();  // starts over from zero
  Pass(0.5);
  EXPECT_DOUBLE_EQ(timer.GetSeconds(), 0.5);
}

TEST_F(TimerTest, ResetOfARunningTimerRestartsFromZero) {
  Timer timer;
  timer.Start();
  Pass(7.0);
  timer.Reset();
  EXPECT_EQ(timer.GetSeconds(), 0.0);
  Pass(0.125);
  EXPECT_DOUBLE_EQ(timer.GetSeconds(), 0.125);
  EXPECT_TRUE(timer.IsRunning());
}

TEST_F(TimerTest, SpeedScalesOnlyTheTimeAfterIt) {
  Timer timer;
  timer.Start();
  Pass(1.0);
  EXPECT_DOUBLE_EQ(timer.GetSeconds(), 1.0);
  timer.SetSpeed(2.0);
  EXPECT_EQ(timer.GetSpeed(), 2.0);
  Pass(1.0);
  EXPECT_DOUBLE_EQ(timer.GetSeconds(), 3.0);  // 1 s before the change, 2 s after it
  timer.SetSpeed(0.5);
  Pass(2.0);
  EXPECT_DOUBLE_EQ(timer.GetSeconds(), 4.0);
}

// A speed changed while nobody read the timer applies to the whole unread stretch: the change
// takes effect from the next update, as documented.
TEST_F(TimerTest, SpeedTakesEffectFromTheNextUpdate) {
  Timer timer;
  timer.Start();
  Pass(1.0);
  timer.SetSpeed(3.0);
  EXPECT_DOUBLE_EQ(timer.GetSeconds(), 3.0);
}

// Each reading of a step clock moves it on by one step, so a busy wait ends after as many
// readings as the wait has steps, and no later.
TEST_F(TimerTest, BusyWaitOnAStepClockEnds) {
  Win32ClockSetReadStep(WIN32_CLOCK_DEFAULT_READ_STEP);
  const int64_t iSteps = Win32ClockTicksFromSeconds(10.0) / WIN32_CLOCK_DEFAULT_READ_STEP;
  Timer timer;
  timer.Start();
  int64_t iReads = 0;
  double dSeconds = 0.0;
  while (iReads < 2 * iSteps && (dSeconds = timer.GetSeconds()) < 10.0) iReads++;
  EXPECT_NEAR(static_cast<double>(iReads), static_cast<double>(iSteps), 2.0);
  EXPECT_GE(dSeconds, 10.0);
  EXPECT_LT(dSeconds, 10.0 + 3.0 * WIN32_CLOCK_DEFAULT_READ_STEP / WIN32_CLOCK_FREQUENCY);
}

TEST_F(TimerTest, GlobalTimerWaitsToBeStarted) {
  EXPECT_FALSE(g_Timer.IsRunning());
  EXPECT_EQ(g_Timer.GetSeconds(), 0.0);
}

}  // namespace
