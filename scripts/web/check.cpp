// Smallest program that proves the wasm prefix is whole: SDL2 and libopenmpt
// headers resolve, both static libraries link, and libopenmpt runs under node.
#include <SDL.h>
#include <libopenmpt/libopenmpt.hpp>

#include <cstdio>

int main(int, char**)
{
    SDL_version v;
    SDL_GetVersion(&v);
    // SDL_Init needs a canvas, so only the parts that run without a browser are touched.
    std::printf("SDL %d.%d.%d, libopenmpt %s\n", v.major, v.minor, v.patch,
                openmpt::string::get("library_version").c_str());
    return openmpt::get_supported_extensions().empty() ? 1 : 0;
}
