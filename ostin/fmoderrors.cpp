/*
 * Turns FMOD error codes into text by indexing a table of messages, and works out the volume of a
 * linear sound fade-out.
 */
#include "ostin/fmoderrors.h"

namespace
{

// Indexed by FMOD 3's error codes, FMOD_ERR_NONE (0) to FMOD_ERR_MEDIAPLAYER (18).
const char* const s_aszErrors[] = {
    "No errors",
    "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
    "This command failed because FSOUND_Init was not called",
    "Error initializing output device.",
    "The output device is already in use and cannot be reused.",
    "Playing the sound failed.",
    "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
    "Error setting cooperative level for hardware.",
    "Error creating hardware sound buffer.",
    "File not found",
    "Unknown file format",
    "Error loading file",
    "Not enough memory ",
    "The version number of this file format is not supported",
    "An invalid parameter was passed to this function",
    "Tried to use an EAX command on a non EAX enabled channel or output.",
    "Failed to allocate a new channel",
    "Recording not supported on this device",
    "Required Mediaplayer codec is not installed",
};

const int FADE_SECONDS = 3;

} // namespace

const char* FMOD_ErrorString(int iErrorCode)
{
    // The count comes from the table's size, so the accepted range follows the messages the table
    // holds.
    const int iNumErrors = static_cast<int>(sizeof(s_aszErrors) / sizeof(s_aszErrors[0]));
    if (iErrorCode < 0 || iErrorCode >= iNumErrors)
        return "Unknown error";
    return s_aszErrors[iErrorCode];
}

int FadeOutVolume(float fFadeEnd, float fTime)
{
    // Example: fFadeEnd 22 and fTime 20.5 give 1.5 / 3 * 255 = 127.5, truncated to 127; fTime 19
    // gives 255. The result is not clamped to 0..255.
    return static_cast<int>((fFadeEnd - fTime) / FADE_SECONDS * 255);
}
