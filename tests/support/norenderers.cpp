// An empty renderer table, for programs that use the engine core without either renderer: the
// core then makes no device and no texture of its own, and test devices bring their textures.
#include "game/motion/core/renderers.h"

namespace Motion
{

const Renderer* FindRenderer(INT)
{
    return NULL;
}

} // namespace Motion
