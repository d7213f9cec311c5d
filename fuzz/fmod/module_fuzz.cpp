// Fuzz target of module loading: any bytes given to FMUSIC_LoadSong end in a song or in FMOD's
// error code, whatever libopenmpt makes of them. A loaded song is played and mixed for a
// moment before it is freed.
#include <cstddef>
#include <cstdint>

#include "fmod.h"
#include "fmodoffline.h"
#include "fuzz/memfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FSOUND_Offline_Select(1);
    if (!FSOUND_Init(44100, 64, 0))
        __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    static MemoryFile file;
    FMUSIC_MODULE* pSong = FMUSIC_LoadSong(file.Hold(pData, size));
    if (pSong == nullptr)
    {
        if (FSOUND_GetError() == FMOD_ERR_NONE)
            __builtin_trap();
        return 0;
    }
    int16_t pcm[2 * 256];
    if (!FMUSIC_PlaySong(pSong))
        __builtin_trap();
    FSOUND_Offline_Render(pcm, 256);
    if (!FMUSIC_FreeSong(pSong))
        __builtin_trap();
    return 0;
}
