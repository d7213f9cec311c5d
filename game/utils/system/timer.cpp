/*
 * Measures elapsed time in raw performance-counter ticks, scaling them by the speed as they are
 * added and converting them to seconds only when read. Stop, SetPaused and GetSeconds call Update
 * first, so the interval up to that moment is counted under the old pause state before it changes.
 */
#include "game/utils/system/timer.h"

#include <windows.h>

#include "game/utils/system/mem.h"

Timer g_Timer __attribute__((init_priority(INIT_PRIORITY_TIMER)));

Timer::Timer()
    : m_dElapsed(0.0),
      m_dLastCount(0.0),
      m_dCurrentCount(0.0),
      m_dSecondsPerTick(1.0 / GetFrequency()),
      m_dSpeed(1.0),
      m_bStopped(true),
      m_bPaused(false)
{
}

void Timer::Start(bool bPaused)
{
    m_dElapsed = 0.0;
    m_dLastCount = GetCounter();
    m_dCurrentCount = 0.0;
    m_bStopped = false;
    SetPaused(bPaused);
}

void Timer::Stop()
{
    Update();
    m_bStopped = true;
}

void Timer::SetPaused(bool bPaused)
{
    Update();
    m_bPaused = bPaused;
}

void Timer::TogglePause()
{
    SetPaused(!m_bPaused);
}

void Timer::Reset()
{
    m_dElapsed = 0.0;
    m_dLastCount = GetCounter();
    m_dCurrentCount = 0.0;
}

double Timer::GetSeconds()
{
    Update();
    // Seconds per tick is computed once, at construction. At 10,000,000 ticks per second, one tick
    // is 0.0000001 s.
    return m_dElapsed * m_dSecondsPerTick;
}

double Timer::GetFrequency() const
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart);
}

double Timer::GetCounter() const
{
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart);
}

void Timer::Update()
{
    if (m_bStopped)
        return;
    m_dCurrentCount = GetCounter();
    // While paused, only m_dLastCount follows the counter. Example: 2000 ticks at speed 0.5 add
    // 1000.
    if (!m_bPaused)
        m_dElapsed += (m_dCurrentCount - m_dLastCount) * m_dSpeed;
    m_dLastCount = m_dCurrentCount;
}
