// High-resolution stopwatch on the performance counter, with stop, pause and a speed factor.
//
// Every reading updates the timer: the counter ticks since the last update are added, scaled by
// the speed, unless the timer is paused (it then only follows the counter) or stopped (nothing
// changes). So paused time is skipped, a new speed scales only the time after it, and a stopped
// timer keeps its reading until Start or Reset.
#pragma once

class Timer
{
public:
    Timer();

    void Start(bool bPaused = false);
    void Stop();
    void SetPaused(bool bPaused);
    void TogglePause();
    void Reset();

    void SetSpeed(double dSpeed) { m_dSpeed = dSpeed; }
    double GetSpeed() const { return m_dSpeed; }

    double GetSeconds();
    double GetMilliseconds() { return GetSeconds() * 1000.0; }
    double GetMicroseconds() { return GetSeconds() * 1000000.0; }
    double GetNanoseconds() { return GetSeconds() * 1000000000.0; }

    bool IsRunning() const { return !m_bStopped; }
    bool IsPaused() const { return m_bPaused; }

    // The raw performance-counter frequency and count.
    double GetFrequency() const;
    double GetCounter() const;

private:
    void Update();

    double m_dElapsed;      // accumulated ticks, already multiplied by the speed
    double m_dLastCount;    // counter at the last update
    double m_dCurrentCount; // counter read by the last update
    double m_dSecondsPerTick;
    double m_dSpeed;
    bool m_bStopped;
    bool m_bPaused;
};

// The process-wide timer, constructed before every other process-wide object; the Direct3D
// render device starts it when it is created.
extern Timer g_Timer;
