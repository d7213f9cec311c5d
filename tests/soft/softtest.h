// Shared pieces of the software renderer tests: the application lending plain memory buffers,
// with guard rows and columns around them that must stay untouched, a TGA writer and span
// edges built by hand.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/motion/soft/renderdevicesoft.h"
#include "game/motion/soft/surfacesoft.h"
#include "game/motion/soft/texturesoft.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "tools/common/memoryapp.h"

constexpr DWORD GUARD_COLOR = 0xDEADBEEF;
constexpr WORD GUARD_DEPTH = 0xBEEF;

// The shared memory application with guard pixels in a pattern, switches for what it lends and
// a count of unlocks.
class BufferApp : public MemoryBufferApp
{
public:
    // Buffers of w x h pixels surrounded by `guard` pixels on each side (inside the pitch).
    BufferApp(DWORD w, DWORD h, DWORD guard = 4) : MemoryBufferApp(w, h, guard)
    {
        std::fill(m_Color.begin(), m_Color.end(), GUARD_COLOR);
        std::fill(m_Depth.begin(), m_Depth.end(), GUARD_DEPTH);
        ClearBuffers();
    }

    void LockColorBuffer(BufferDesc* pDesc) override
    {
        if (!m_bLend)
            return ApplicationD3D::LockColorBuffer(pDesc);
        MemoryBufferApp::LockColorBuffer(pDesc);
        pDesc->dwBPP = m_dwColorBPP;
    }
    void LockDepthBuffer(BufferDesc* pDesc) override
    {
        if (!m_bLend)
            return ApplicationD3D::LockDepthBuffer(pDesc);
        MemoryBufferApp::LockDepthBuffer(pDesc);
        pDesc->dwBPP = m_dwDepthBPP;
    }
    void UnlockColorBuffer() override { m_iUnlocks++; }
    void UnlockDepthBuffer() override { m_iUnlocks++; }

    // True when every guard pixel still holds its pattern.
    bool GuardsIntact()
    {
        const INT g = (INT)GetGuard();
        const INT w = (INT)GetBufferWidth(), h = (INT)GetBufferHeight();
        for (INT y = -g; y < h + g; y++)
            for (INT x = -g; x < w + g; x++)
            {
                const bool bInside = x >= 0 && y >= 0 && x < w && y < h;
                if (!bInside && (Color(x, y) != GUARD_COLOR || Depth(x, y) != GUARD_DEPTH))
                    return false;
            }
        return true;
    }

    // Pixels written (non-zero colour) inside the buffer.
    int CountDrawn()
    {
        int n = 0;
        for (uint32_t pixel : Pixels())
            n += pixel != 0;
        return n;
    }

    DWORD m_dwColorBPP = 32, m_dwDepthBPP = 16;
    bool m_bLend = true;
    int m_iUnlocks = 0;
};

// Writes an 8-bit colour-mapped TGA (bottom row first). pPalette: 256 x (r, g, b).
inline std::string WriteTGA(const std::string& name, int w, int h, const std::vector<BYTE>& texels,
                            const std::vector<BYTE>& palette, int idLength = 0)
{
    const std::string path = ::testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    BYTE header[18] = {(BYTE)idLength, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, (BYTE)w, (BYTE)(w >> 8), (BYTE)h,
                       (BYTE)(h >> 8), 8, 0};
    std::fwrite(header, 1, 18, f);
    for (int i = 0; i < idLength; i++)
        std::fputc('I', f);
    for (int t = 0; t < 256; t++)
    {
        const BYTE bgr[3] = {palette[3 * t + 2], palette[3 * t + 1], palette[3 * t]};
        std::fwrite(bgr, 1, 3, f);
    }
    for (int y = h - 1; y >= 0; y--)
        std::fwrite(&texels[(size_t)y * w], 1, w, f);
    std::fclose(f);
    return path;
}

// A grey ramp palette: entry t = (t, t, t).
inline std::vector<BYTE> GreyPalette()
{
    std::vector<BYTE> p(768);
    for (int t = 0; t < 256; t++)
        p[3 * t] = p[3 * t + 1] = p[3 * t + 2] = (BYTE)t;
    return p;
}

// A horizontal edge pair for one scanline: fixed-point x positions, constant quantities.
struct HandSpan
{
    SpanEdge left{}, right{};
    SpanGradients g{};

    HandSpan(float fLeft, float fRight, INT y = 0)
    {
        left.iY = right.iY = y;
        left.iX = Motion::ToFixed(fLeft);
        right.iX = Motion::ToFixed(fRight);
        left.fX = fLeft;
        right.fX = fRight;
    }
    // Fixed-point quantities at the left edge (z in screen depth units, colours 0 to 255).
    void Values(float z, float u, float v, float r, float g_, float b)
    {
        left.iZ = Motion::ToFixed(z);
        left.iU = Motion::ToFixed(u);
        left.iV = Motion::ToFixed(v);
        left.iR = Motion::ToFixed(r);
        left.iG = Motion::ToFixed(g_);
        left.iB = Motion::ToFixed(b);
        left.fZ = right.fZ = z;
        left.fU = right.fU = u * z;
        left.fV = right.fV = v * z;
        left.fR = right.fR = r * z;
        left.fG = right.fG = g_ * z;
        left.fB = right.fB = b * z;
    }
};

// Attaches the app's buffers to a device the way a frame does.
inline void Attach(RenderDeviceSoft& device)
{
    ASSERT_TRUE(device.BeginScene());
}
