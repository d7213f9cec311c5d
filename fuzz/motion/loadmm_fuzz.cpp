// Fuzz target of the model file loader: any input ends in a scene or in a clean failure, and a
// loaded scene can be animated.
#include "fuzz/motion/loaderfuzz.h"
#include "game/motion/core/scene.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceMessages(); // the loaders' failure messages, thousands a second
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    const std::string path = WriteFuzzInput(pData, size, ".mm");
    if (path.empty())
        return 0;
    ApplicationD3D app;
    NullDevice device(&app);
    {
        Scene scene(&device);
        if (scene.Load(path.c_str()))
            scene.Animate(0.0f);
    }
    std::remove(path.c_str());
    return 0;
}
