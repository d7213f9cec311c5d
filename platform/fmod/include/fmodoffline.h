// Offline output of the sound system: no device, no audio thread; the mix advances only when the
// caller pulls PCM or, with a clock, when the clock says time has passed. Tools (video capture)
// and tests use it to get the sound deterministically, frame for frame.
//
// Without a clock, sound time is exactly the frames pulled: a sound started between two pulls
// begins at the first frame of the next pull.
//
// With a clock (the Win32 substitute's virtual performance counter: FSOUND_Offline_SetClock(
// Win32ClockNow, WIN32_CLOCK_FREQUENCY)), every FSOUND_/FMUSIC_ call first mixes up to the clock's
// time into a queue, so a change lands at its clock time even when the program makes many of
// them between two pulls. That matters for the loading music, which plays during a ten-second
// busy wait inside one pass of the program and is freed before the pass ends. The time the
// system is closed (between FSOUND_Close and the next FSOUND_Init) is silence on the timeline.
// A capture loop then keeps picture and sound in step like this: for video frame n at F frames
// per second, advance the virtual clock to start + n / F seconds, run one pass of the program,
// and pull round((n + 1) * rate / F) - FSOUND_Offline_GetPosition() frames, where rate is the
// mixing rate (44100 for the show) and start is the reading when the clock was set. A program
// that busy-waits moves the virtual clock itself; the queued frames then simply come out with
// the next pulls.
#pragma once

#include <cstdint>

typedef int64_t (*FSOUND_OFFLINE_CLOCK)();
typedef void (*FSOUND_OFFLINE_PLAYLOG)(const char* name, int64_t clockTicks, void* user);

// Chooses the offline output (TRUE) or the audio device (FALSE, the default) for the next
// FSOUND_Init; the choice lasts until changed. Selecting offline starts a new timeline without a
// clock. FALSE with FMOD_ERR_BUSY while the system is open.
signed char FSOUND_Offline_Select(signed char offline);
// Selects the offline output driven by clock (ticksPerSecond > 0), its timeline starting at the
// clock's current reading; a null clock goes back to pulling only. FALSE with FMOD_ERR_BUSY while
// the system is open, FMOD_ERR_INVALID_PARAM for a clock without a rate.
signed char FSOUND_Offline_SetClock(FSOUND_OFFLINE_CLOCK clock, int64_t ticksPerSecond);
// Writes the next frames into pcm (interleaved left/right 16-bit, 2 * frames values): queued
// frames first, then newly mixed ones. Returns the frames written. While the system is closed
// only queued frames come out (then FMOD_ERR_UNINITIALIZED when fewer than asked);
// FMOD_ERR_INVALID_PARAM and 0 for a null buffer or a negative count.
int FSOUND_Offline_Render(int16_t* pcm, int frames);
// Frames written by FSOUND_Offline_Render since the timeline started.
uint64_t FSOUND_Offline_GetPosition();
// Calls log after every sound FSOUND_PlaySound starts, with the name the sample was loaded from
// and the offline clock's reading (0 without a clock), so tests can check when each sound
// starts. The call comes after the sound system's lock is released: log may call FSOUND_
// functions. A null log stops the calls. Works with either output.
void FSOUND_Offline_SetPlayLog(FSOUND_OFFLINE_PLAYLOG log, void* user);
