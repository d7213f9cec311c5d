// The FSOUND / FMUSIC subset of the FMOD 3 sound library that the show uses, over SDL2 audio,
// libsndfile and libopenmpt. Names, argument orders, flag values and error codes are FMOD 3's.
//
// One process-wide sound system: FSOUND_Init opens it, FSOUND_Close shuts it and releases every
// sample and module still loaded. Calls that return signed char give TRUE (1) or FALSE (0); after
// a failure FSOUND_GetError tells why. Calls from several threads take turns; the audio output
// runs on its own thread and waits for a call only while it changes what plays, never while it
// opens a decoder or loads a file. Work the audio thread leaves (opening the next round of a
// looping sample, freeing the decoders of sounds that ended) is done by the next call, whichever.
#pragma once

// Channel and sample index values.
#define FSOUND_FREE -1       // pick a free channel / a free sample slot
#define FSOUND_UNMANAGED -2  // a sample not kept in FMOD's sample slots
#define FSOUND_ALL -3        // every channel

// Sample modes (FSOUND_Sample_Load, FSOUND_Sample_SetMode).
#define FSOUND_LOOP_OFF 0x00000001
#define FSOUND_LOOP_NORMAL 0x00000002
#define FSOUND_2D 0x00002000
#define FSOUND_LOADMEMORY 0x00008000  // not supported: the name is always a file name
#define FSOUND_LOADRAW 0x00010000     // not supported: files are decoded by their own format

enum FMOD_ERRORS {
  FMOD_ERR_NONE,              // 0
  FMOD_ERR_BUSY,              // 1  only allowed before FSOUND_Init
  FMOD_ERR_UNINITIALIZED,     // 2  FSOUND_Init was not called
  FMOD_ERR_INIT,              // 3
  FMOD_ERR_ALLOCATED,         // 4
  FMOD_ERR_PLAY,              // 5
  FMOD_ERR_OUTPUT_FORMAT,     // 6
  FMOD_ERR_COOPERATIVELEVEL,  // 7
  FMOD_ERR_CREATEBUFFER,      // 8
  FMOD_ERR_FILE_NOTFOUND,     // 9
  FMOD_ERR_FILE_FORMAT,       // 10 unknown file format
  FMOD_ERR_FILE_BAD,          // 11 damaged file
  FMOD_ERR_MEMORY,            // 12
  FMOD_ERR_VERSION,           // 13
  FMOD_ERR_INVALID_PARAM,     // 14
  FMOD_ERR_NO_EAX,            // 15
  FMOD_ERR_CHANNEL_ALLOC,     // 16 no free channel
  FMOD_ERR_RECORD,            // 17
  FMOD_ERR_MEDIAPLAYER        // 18
};

typedef struct FSOUND_SAMPLE FSOUND_SAMPLE;
typedef struct FSOUND_DSPUNIT FSOUND_DSPUNIT;
typedef struct FMUSIC_MODULE FMUSIC_MODULE;

// Opens the sound system: mixrate in Hz (8000 to 192000), maxsoftwarechannels (1 to 4096)
// channels mixed in floating point to 16-bit stereo. flags are accepted and ignored.
// Output goes to the default audio device; without one the system still opens, silent, and
// says so once on standard output. FALSE with FMOD_ERR_BUSY when already open.
signed char FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int flags);
// Stops all sound, closes the output and frees every sample and module. Harmless when closed.
void FSOUND_Close();
// The result of the last call that can fail: its FMOD_ERRORS code, FMOD_ERR_NONE on success.
int FSOUND_GetError();
// The mixing rate given to FSOUND_Init, 0 when closed.
int FSOUND_GetOutputRate();

// The FFT unit analyses what is being played once it is active (it starts inactive).
FSOUND_DSPUNIT* FSOUND_DSP_GetFFTUnit();
signed char FSOUND_DSP_SetActive(FSOUND_DSPUNIT* unit, signed char active);
// 512 magnitudes from 0 to 1 of the last 1024 output frames; band i is centred on
// i * mixrate / 1024 Hz. A full-scale sine on a band centre reads 1 there. The table stays valid
// until the next call; null when closed or when the FFT unit is not active.
float* FSOUND_DSP_GetSpectrum();

// Loads a WAV, MP3, OGG or FLAC file (mono or stereo, any rate) as a sample. index is FSOUND_FREE
// or FSOUND_UNMANAGED; mode may add FSOUND_LOOP_NORMAL (the default is FSOUND_LOOP_OFF); offset
// and length must be 0. Null on failure: FMOD_ERR_FILE_NOTFOUND, FMOD_ERR_FILE_FORMAT (not a
// sound file this system reads), FMOD_ERR_FILE_BAD (a damaged or empty one).
FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* name, unsigned int mode, int offset,
                                  int length);
// Sets the loop mode used by the next FSOUND_PlaySound of the sample: FSOUND_LOOP_OFF or
// FSOUND_LOOP_NORMAL.
signed char FSOUND_Sample_SetMode(FSOUND_SAMPLE* sptr, unsigned int mode);
// Stops every channel that plays the sample and frees it.
void FSOUND_Sample_Free(FSOUND_SAMPLE* sptr);

// Plays the sample from its start at volume 255 on channel (FSOUND_FREE: the lowest free one)
// and returns the channel, or -1 (FMOD_ERR_CHANNEL_ALLOC when no channel is free; FMOD_ERR_MEMORY
// or FMOD_ERR_PLAY when the channel's decoder of the sample cannot be made). The channel decodes
// the sample as it plays; should that fail part way, the sound ends there and the next call says
// so once on standard output ("FMOD Warning: ..."). A looping sample goes back to its start on a
// decoder that a call opened ahead: with no call for a whole round, the loop waits silent at its
// start for the next call.
int FSOUND_PlaySound(int channel, FSOUND_SAMPLE* sptr);
// Volume 0 to 255 (values outside are clamped) of one channel or of FSOUND_ALL playing channels.
signed char FSOUND_SetVolume(int channel, int vol);
// The channel's volume, 0 to 255, as last set (255 from the start of a sound); 0 with
// FMOD_ERR_INVALID_PARAM for a channel that does not exist.
int FSOUND_GetVolume(int channel);
signed char FSOUND_IsPlaying(int channel);
int FSOUND_GetChannelsPlaying();

// Loads an IT, XM, S3M or MOD module; null on failure (codes as for FSOUND_Sample_Load).
FMUSIC_MODULE* FMUSIC_LoadSong(const char* name);
// Plays the module from its start. Modules loop unless FMUSIC_SetLooping turns that off.
signed char FMUSIC_PlaySong(FMUSIC_MODULE* mod);
signed char FMUSIC_StopSong(FMUSIC_MODULE* mod);
// Stops and frees the module.
signed char FMUSIC_FreeSong(FMUSIC_MODULE* mod);
signed char FMUSIC_SetLooping(FMUSIC_MODULE* mod, signed char looping);
signed char FMUSIC_IsPlaying(FMUSIC_MODULE* mod);
// TRUE once a module that does not loop has played to its end.
signed char FMUSIC_IsFinished(FMUSIC_MODULE* mod);
