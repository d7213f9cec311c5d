// An application that lends the software render device plain memory: a 32-bit colour buffer
// and a 16-bit depth buffer of the given size, with no window or Direct3D device behind them.
// Optional guard pixels on each side sit inside the pitch, so a test can see writes that
// stray outside the frame. Colour is 0x00RRGGBB; depth 0 is the farthest value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/utils/system/dx/applicationd3d.h"

class MemoryBufferApp : public ApplicationD3D
{
public:
    MemoryBufferApp(DWORD dwWidth, DWORD dwHeight, DWORD dwGuard = 0);

    void LockColorBuffer(BufferDesc* pDesc) override;
    void LockDepthBuffer(BufferDesc* pDesc) override;

    // The frame (not the guards): colour to dwColor, depth to its farthest value.
    void ClearBuffers(DWORD dwColor = 0);

    DWORD& Color(INT x, INT y) { return m_Color[Index(x, y)]; }
    WORD& Depth(INT x, INT y) { return m_Depth[Index(x, y)]; }
    // Pixels from one row to the next in both buffers.
    size_t Pitch() const { return m_dwBufferWidth + 2 * m_dwGuard; }
    DWORD GetBufferWidth() const { return m_dwBufferWidth; }
    DWORD GetBufferHeight() const { return m_dwBufferHeight; }
    DWORD GetGuard() const { return m_dwGuard; }

    // The frame, top row first, as the device wrote it (0x00RRGGBB).
    std::vector<uint32_t> Pixels() const;
    // The frame as an opaque RGB PNG; false when it cannot be written.
    bool WritePng(const std::string& path) const;

protected:
    // Every pixel, guards included: colour and depth.
    std::vector<DWORD> m_Color;
    std::vector<WORD> m_Depth;

private:
    size_t Index(INT x, INT y) const { return (y + m_dwGuard) * Pitch() + x + m_dwGuard; }

    DWORD m_dwBufferWidth;
    DWORD m_dwBufferHeight;
    DWORD m_dwGuard;
};
