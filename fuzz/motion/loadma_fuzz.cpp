// Fuzz target of the animation file loader: any input ends in an animation or in a clean
// failure, and every track of a loaded animation can be evaluated over and beyond its length.
#include "fuzz/motion/loaderfuzz.h"
#include "game/motion/core/animation.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceMessages(); // the loaders' failure messages, thousands a second
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    const std::string path = WriteFuzzInput(pData, size, ".ma");
    if (path.empty())
        return 0;
    Animation anim("Default");
    if (anim.Load(path.c_str()))
    {
        const float fLength = anim.GetLength();
        for (List<Track*>::Iterator it = anim.GetTracks().Begin(); it != anim.GetTracks().End(); it++)
            if ((*it)->m_aKeys.Size() > 1)
                for (float fTime : {-1.0f, 0.0f, fLength * 0.5f, fLength, fLength * 2.5f})
                    (*it)->Evaluate(fTime);
    }
    std::remove(path.c_str());
    return 0;
}
