// Fuzz target of sample loading: any bytes given to FSOUND_Sample_Load end in a sample or in
// FMOD's error code, whatever libsndfile makes of them. A loaded sample is played, looping, and
// mixed for a moment, so the rate and channel count the file claims go through the mixer too,
// and its bytes are decoded again as it plays (from the start again at each round).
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
    FSOUND_SAMPLE* pSample = FSOUND_Sample_Load(FSOUND_FREE, file.Hold(pData, size), FSOUND_LOOP_NORMAL, 0, 0);
    if (pSample == nullptr)
    {
        if (FSOUND_GetError() == FMOD_ERR_NONE)
            __builtin_trap();
        return 0;
    }
    int16_t pcm[2 * 1024];
    if (FSOUND_PlaySound(FSOUND_FREE, pSample) < 0)
        __builtin_trap();
    FSOUND_Offline_Render(pcm, 1024);
    FSOUND_Sample_Free(pSample);
    return 0;
}
