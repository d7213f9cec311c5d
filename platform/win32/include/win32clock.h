// Control of the clock behind QueryPerformanceCounter, for tools and tests (no Windows
// counterpart). The counter runs at WIN32_CLOCK_FREQUENCY in both modes, so a Timer built
// before a switch keeps its seconds-per-tick right, and a switch never makes the count go back.
//
// Real (the default): the monotonic system clock.
// Virtual: moves only when told to, by Win32ClockAdvance/AdvanceTo, by Sleep (which then
// returns at once), and by a small step after every QueryPerformanceCounter, so a program that
// busy-waits on the counter still sees its wait end.
#pragma once

#include <cstdint>

constexpr int64_t WIN32_CLOCK_FREQUENCY = 10000000;      // ticks per second (100 ns)
constexpr int64_t WIN32_CLOCK_DEFAULT_READ_STEP = 1000;  // 0.1 ms per counter read

// Switches the source. The virtual clock starts at the current reading; going back to real
// continues from the virtual reading.
void Win32ClockUseVirtual(bool bVirtual);
bool Win32ClockIsVirtual();

// Current count, without the read step.
int64_t Win32ClockNow();

// Virtual clock only (ignored on the real one): move forward by ticks (negative values are
// ignored) or up to an absolute count (never backwards).
void Win32ClockAdvance(int64_t iTicks);
void Win32ClockAdvanceTo(int64_t iTicks);

// Ticks the virtual clock moves after each QueryPerformanceCounter; 0 freezes it between
// explicit advances (then nothing may busy-wait on it).
void Win32ClockSetReadStep(int64_t iTicks);
int64_t Win32ClockGetReadStep();

inline int64_t Win32ClockTicksFromSeconds(double dSeconds) {
  return static_cast<int64_t>(dSeconds * static_cast<double>(WIN32_CLOCK_FREQUENCY) + 0.5);
}
