// The clock source behind QueryPerformanceCounter: real by default, virtual when driven.
#include <gtest/gtest.h>

#include "win32clock.h"
#include "windows.h"

namespace {

// Calls QueryPerformanceCounter and marks the test failed, without stopping it, when the call
// returns false.
int64_t Counter() {
  LARGE_INTEGER count;
  EXPECT_TRUE(QueryPerformanceCounter(&count));
  return count.QuadPart;
}

// Every test starts on the virtual clock with a read step of 0, so the count moves only through
// explicit advances or Sleep; TearDown puts back the default step and the real clock so tests that
// follow see the normal setup.
class VirtualClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Win32ClockUseVirtual(true);
    Win32ClockSetReadStep(0);
  }
  void TearDown() override {
    Win32ClockSetReadStep(WIN32_CLOCK_DEFAULT_READ_STEP);
    Win32ClockUseVirtual(false);
  }
};

// On the real clock the frequency equals the constant, 1000 back-to-back reads never decrease, and
// a null output pointer makes both calls return false.
TEST(ClockTest, FrequencyIsFixedAndRealCounterNeverGoesBack) {
  LARGE_INTEGER frequency;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency.QuadPart, WIN32_CLOCK_FREQUENCY);
  EXPECT_FALSE(Win32ClockIsVirtual());
  int64_t iLast = Counter();
  for (int i = 0; i < 1000; ++i) {
    const int64_t iNow = Counter();
    ASSERT_GE(iNow, iLast);
    iLast = iNow;
  }
  EXPECT_FALSE(QueryPerformanceCounter(nullptr));
  EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
}

// Advances only go forward: with start B, Advance(12345) gives B+12345; a negative delta, or an
// AdvanceTo target below the current count, leaves it at B+12345; and AdvanceTo(B+20000) lands
// exactly on B+20000.
TEST_F(VirtualClockTest, MovesOnlyWhenAdvanced) {
  const int64_t iStart = Counter();
  EXPECT_EQ(Counter(), iStart);
  Win32ClockAdvance(12345);
  EXPECT_EQ(Counter(), iStart + 12345);
  Win32ClockAdvance(-500);  // never backwards
  EXPECT_EQ(Counter(), iStart + 12345);
  Win32ClockAdvanceTo(iStart);  // an earlier target changes nothing
  EXPECT_EQ(Counter(), iStart + 12345);
  Win32ClockAdvanceTo(iStart + 20000);
  EXPECT_EQ(Counter(), iStart + 20000);
  EXPECT_EQ(Win32ClockNow(), iStart + 20000);
}

// Sleep(100) moves the virtual count by the ticks in 0.1 seconds at once, and Sleep(0) moves it by
// none.
TEST_F(VirtualClockTest, SleepAdvancesInsteadOfWaiting) {
  const int64_t iStart = Counter();
  Sleep(100);
  EXPECT_EQ(Counter(), iStart + Win32ClockTicksFromSeconds(0.1));
  Sleep(0);
  EXPECT_EQ(Counter(), iStart + Win32ClockTicksFromSeconds(0.1));
}

TEST_F(VirtualClockTest, EachReadStepsSoBusyWaitsEnd) {
  Win32ClockSetReadStep(WIN32_CLOCK_DEFAULT_READ_STEP);
  const int64_t iStart = Counter();
  // With the default step each read moves the count by one step, so two back-to-back reads differ
  // by exactly that step.
  EXPECT_EQ(Counter(), iStart + WIN32_CLOCK_DEFAULT_READ_STEP);
  // A ten-second wait on the counter, as a loading screen does it.
  const int64_t iEnd = iStart + 10 * WIN32_CLOCK_FREQUENCY;
  int64_t iReads = 0;
  while (Counter() < iEnd) ++iReads;
  // Because every read adds one step, ten seconds of ticks are reached within ten seconds' ticks
  // divided by the step, so a busy-wait loop cannot spin for ever.
  EXPECT_LE(iReads, 10 * WIN32_CLOCK_FREQUENCY / WIN32_CLOCK_DEFAULT_READ_STEP);
  // Reading the count for inspection does not step it.
  const int64_t iNow = Win32ClockNow();
  EXPECT_EQ(Win32ClockNow(), iNow);
}

// After running an hour ahead, switching to the real clock still gives no smaller count; Advance
// then has no effect (the count stays under iVirtual plus half a second); and switching back to
// virtual starts no lower than the last real read.
TEST_F(VirtualClockTest, SwitchingSourcesNeverGoesBack) {
  Win32ClockAdvance(Win32ClockTicksFromSeconds(3600.0));  // far ahead of the real clock
  const int64_t iVirtual = Counter();
  Win32ClockUseVirtual(false);
  EXPECT_FALSE(Win32ClockIsVirtual());
  EXPECT_GE(Counter(), iVirtual);
  Win32ClockAdvance(WIN32_CLOCK_FREQUENCY);  // ignored on the real clock
  EXPECT_LT(Counter(), iVirtual + WIN32_CLOCK_FREQUENCY / 2);
  const int64_t iReal = Counter();
  Win32ClockUseVirtual(true);
  EXPECT_GE(Counter(), iReal);
}

}  // namespace
