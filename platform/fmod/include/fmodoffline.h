// Offline output of the sound system: no device, no audio thread; the mix advances only when the
// caller pulls PCM. Tools (video capture) and tests use it to get the show's sound
// deterministically, frame for frame.
//
// Keeping sound in step with the Win32 virtual performance counter: the capture loop owns both
// clocks. For video frame n at F frames per second it advances the virtual counter to n / F
// seconds, runs one pass of the program, then pulls
//     round((n + 1) * rate / F) - FSOUND_Offline_GetPosition()
// frames, so the sound position never drifts from the picture by more than one frame of audio
// (rate = FSOUND_GetOutputRate()). Sounds started during a pass begin at the first frame pulled
// after it, as on a device they begin at the next buffer.
#pragma once

#include <cstdint>

// Chooses the offline output (TRUE) or the audio device (FALSE, the default) for the next
// FSOUND_Init; the choice lasts until changed. FALSE with FMOD_ERR_BUSY while the system is open.
signed char FSOUND_Offline_Select(signed char offline);
// Mixes the next frames into pcm (interleaved left/right 16-bit, 2 * frames values) and returns
// the number of frames written, 0 with FMOD_ERR_UNINITIALIZED when the system is not open
// offline, or with FMOD_ERR_INVALID_PARAM for a null buffer or negative count.
int FSOUND_Offline_Render(int16_t* pcm, int frames);
// Frames pulled since FSOUND_Init.
uint64_t FSOUND_Offline_GetPosition();
