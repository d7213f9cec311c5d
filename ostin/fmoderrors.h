// The show's side of the sound library: the text of an FMOD error code for "FMOD Error: %s.\n",
// and the volume of a sound fade-out.
#pragma once

// The text for an FMOD error code; "Unknown error" for a code FMOD does not have.
const char* FMOD_ErrorString(int iErrorCode);

// The volume for FSOUND_SetVolume a fade-out ending at fFadeEnd (seconds of scene time) gives at
// scene time fTime: the remaining part of the last three seconds, scaled to 255 and truncated.
int FadeOutVolume(float fFadeEnd, float fTime);
