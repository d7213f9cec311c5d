// The engine's view of its renderers: one row per device type, with the functions that make and
// destroy the device and its textures. Neither base class has a virtual destructor, so the row of
// an object's device type is what chooses its destructor.
#pragma once

#include "wintypes.h"

class ApplicationD3D;
class RenderDevice;
class Texture;

namespace Motion
{

struct Renderer
{
    INT iType;
    RenderDevice* (*pfnCreateDevice)(ApplicationD3D* pApp);
    void (*pfnDestroyDevice)(RenderDevice* pDevice);
    Texture* (*pfnCreateTexture)(RenderDevice* pDevice);
    void (*pfnDestroyTexture)(Texture* pTexture);
};

// The row of that device type, null when the program has no such renderer. The core does not
// define it: the renderer table the program links does (game/motion/renderers.cpp holds the
// engine's two renderers), so the core itself depends on neither backend.
const Renderer* FindRenderer(INT iType);

} // namespace Motion
