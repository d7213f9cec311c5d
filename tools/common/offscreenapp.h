// An application whose Direct3D device draws off screen, without a window or message loop: what
// the command-line renderer, the renderer's tests and its benchmarks draw with.
#pragma once

#include <cstdint>
#include <vector>

#include "game/utils/system/dx/applicationd3d.h"

class OffscreenApp : public ApplicationD3D
{
public:
    // No device when no display can be opened (see HasDevice).
    OffscreenApp(DWORD dwWidth, DWORD dwHeight);

    bool HasDevice() const { return m_pDevice != nullptr; }
    // The back buffer, top row first, as 0xAARRGGBB.
    std::vector<uint32_t> ReadBackBuffer() const;
};
