// The performance counter, Sleep and debugger output.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "win32clock.h"
#include "windows.h"

namespace {

// The count is kept as the monotonic clock plus an offset, so switching sources only moves the
// offset and the count never goes back. All of it is atomic: audio threads read the counter too.
std::atomic<bool> g_bVirtual{false};
// The virtual count. Only Win32ClockAdvance, Win32ClockAdvanceTo, a virtual Sleep and each virtual
// QueryPerformanceCounter read move it, and it is read only while g_bVirtual is set.
std::atomic<int64_t> g_iVirtualNow{0};
// Added to the monotonic ticks to give the real count. It only grows, and only when leaving
// virtual mode while the virtual count is ahead of real time.
std::atomic<int64_t> g_iRealOffset{0};
// How far each virtual QueryPerformanceCounter read moves the count, so two reads in a row still
// differ. With 0, reads repeat until something advances the count.
std::atomic<int64_t> g_iReadStep{WIN32_CLOCK_DEFAULT_READ_STEP};

int64_t MonotonicTicks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Seconds times the frequency plus the nanoseconds in 100 ns units: 2 s and 500 ns give 2 *
  // WIN32_CLOCK_FREQUENCY + 5.
  return static_cast<int64_t>(ts.tv_sec) * WIN32_CLOCK_FREQUENCY + ts.tv_nsec / 100;
}

int64_t RealNow() { return MonotonicTicks() + g_iRealOffset.load(); }

void AtomicMax(std::atomic<int64_t>& value, int64_t candidate) {
  int64_t current = value.load();
  while (current < candidate && !value.compare_exchange_weak(current, candidate)) {}
}

}  // namespace

// Entering virtual mode starts the virtual count at the real one. Leaving raises the offset by how
// far virtual time ran ahead, so the real count picks up there: virtual 1000 and real 800 add 200
// to the offset, while a virtual count behind real time changes nothing.
void Win32ClockUseVirtual(bool bVirtual) {
  if (bVirtual == g_bVirtual.load()) return;
  if (bVirtual) {
    g_iVirtualNow.store(RealNow());
  } else {
    const int64_t iBehind = g_iVirtualNow.load() - RealNow();
    if (iBehind > 0) g_iRealOffset.fetch_add(iBehind);
  }
  g_bVirtual.store(bVirtual);
}

bool Win32ClockIsVirtual() { return g_bVirtual.load(); }

int64_t Win32ClockNow() { return g_bVirtual.load() ? g_iVirtualNow.load() : RealNow(); }

void Win32ClockAdvance(int64_t iTicks) {
  // Zero or negative steps are ignored, and outside virtual mode the call does nothing.
  if (g_bVirtual.load() && iTicks > 0) g_iVirtualNow.fetch_add(iTicks);
}

void Win32ClockAdvanceTo(int64_t iTicks) {
  // AtomicMax only raises the count, so a target at or behind it leaves it as it is.
  if (g_bVirtual.load()) AtomicMax(g_iVirtualNow, iTicks);
}

// Negative steps are stored as 0.
void Win32ClockSetReadStep(int64_t iTicks) { g_iReadStep.store(iTicks > 0 ? iTicks : 0); }

int64_t Win32ClockGetReadStep() { return g_iReadStep.load(); }

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
  if (lpPerformanceCount == nullptr) return FALSE;
  lpPerformanceCount->QuadPart =
      g_bVirtual.load() ? g_iVirtualNow.fetch_add(g_iReadStep.load()) : RealNow();
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
  if (lpFrequency == nullptr) return FALSE;
  lpFrequency->QuadPart = WIN32_CLOCK_FREQUENCY;
  return TRUE;
}

VOID WINAPI Sleep(DWORD dwMilliseconds) {
  if (g_bVirtual.load()) {
    // A virtual sleep only advances the count by the milliseconds converted to ticks, yields the
    // processor and returns at once, with INFINITE taken as a plain number of milliseconds.
    Win32ClockAdvance(static_cast<int64_t>(dwMilliseconds) * (WIN32_CLOCK_FREQUENCY / 1000));
    sched_yield();
    return;
  }
  if (dwMilliseconds == INFINITE) {
    // pause returns after each handled signal, so the loop keeps the thread here.
    for (;;) pause();
  }
  timespec ts{static_cast<time_t>(dwMilliseconds / 1000),
              static_cast<long>(dwMilliseconds % 1000) * 1000000L};
  // nanosleep writes the time still left back into ts, so a sleep cut short by a signal resumes
  // for the rest; any other error ends it.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

VOID WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
  if (lpOutputString == nullptr) return;
  std::fputs(lpOutputString, stderr);
  std::fflush(stderr);
}
