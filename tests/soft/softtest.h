// Shared pieces of the software renderer tests: an application lending plain memory buffers
// (with guard rows and columns around them that must stay untouched), a TGA writer and span
// edges built by hand.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/motion/soft/renderdevicesoft.h"
#include "game/motion/soft/surfacesoft.h"
#include "game/motion/soft/texturesoft.h"
#include "game/utils/system/dx/applicationd3d.h"

constexpr DWORD GUARD_COLOR = 0xDEADBEEF;
constexpr WORD GUARD_DEPTH = 0xBEEF;

class BufferApp : public ApplicationD3D
{
public:
    // Buffers of w x h pixels surrounded by `guard` pixels on each side (inside the pitch).
    BufferApp(DWORD w, DWORD h, DWORD guard = 4) : m_dwWidth2(w), m_dwHeight2(h), m_dwGuard(guard)
    {
        const DWORD W = w + 2 * guard, H = h + 2 * guard;
        m_Color.assign((size_t)W * H, GUARD_COLOR);
        m_Depth.assign((size_t)W * H, GUARD_DEPTH);
        for (DWORD y = 0; y < h; y++)
            for (DWORD x = 0; x < w; x++)
            {
                Color(x, y) = 0;
                Depth(x, y) = 0;
            }
    }

    void LockColorBuffer(BufferDesc* pDesc) override
    {
        if (!m_bLend)
            return ApplicationD3D::LockColorBuffer(pDesc);
        *pDesc = {&Color(0, 0), m_dwWidth2, m_dwHeight2, m_dwColorBPP, (DWORD)(Pitch() * 4)};
    }
    void LockDepthBuffer(BufferDesc* pDesc) override
    {
        if (!m_bLend)
            return ApplicationD3D::LockDepthBuffer(pDesc);
        *pDesc = {&Depth(0, 0), m_dwWidth2, m_dwHeight2, m_dwDepthBPP, (DWORD)(Pitch() * 2)};
    }
    void UnlockColorBuffer() override { m_iUnlocks++; }
    void UnlockDepthBuffer() override { m_iUnlocks++; }

    size_t Pitch() const { return m_dwWidth2 + 2 * m_dwGuard; }
    DWORD& Color(INT x, INT y) { return m_Color[(y + m_dwGuard) * Pitch() + x + m_dwGuard]; }
    WORD& Depth(INT x, INT y) { return m_Depth[(y + m_dwGuard) * Pitch() + x + m_dwGuard]; }

    // True when every guard pixel still holds its pattern.
    bool GuardsIntact()
    {
        const INT g = (INT)m_dwGuard;
        for (INT y = -g; y < (INT)m_dwHeight2 + g; y++)
            for (INT x = -g; x < (INT)m_dwWidth2 + g; x++)
            {
                const bool bInside = x >= 0 && y >= 0 && x < (INT)m_dwWidth2 && y < (INT)m_dwHeight2;
                if (!bInside && (Color(x, y) != GUARD_COLOR || Depth(x, y) != GUARD_DEPTH))
                    return false;
            }
        return true;
    }

    // Pixels written (non-zero colour) inside the buffer.
    int CountDrawn()
    {
        int n = 0;
        for (DWORD y = 0; y < m_dwHeight2; y++)
            for (DWORD x = 0; x < m_dwWidth2; x++)
                n += Color(x, y) != 0;
        return n;
    }

    void ClearBuffers(DWORD dwColor = 0)
    {
        for (DWORD y = 0; y < m_dwHeight2; y++)
            for (DWORD x = 0; x < m_dwWidth2; x++)
            {
                Color(x, y) = dwColor;
                Depth(x, y) = 0;
            }
    }

    DWORD m_dwWidth2, m_dwHeight2, m_dwGuard;
    DWORD m_dwColorBPP = 32, m_dwDepthBPP = 16;
    bool m_bLend = true;
    int m_iUnlocks = 0;
    std::vector<DWORD> m_Color;
    std::vector<WORD> m_Depth;
};

// Writes an 8-bit colour-mapped TGA (bottom row first). pPalette: 256 x (r, g, b).
inline std::string WriteTGA(const std::string& name, int w, int h, const std::vector<BYTE>& texels,
                            const std::vector<BYTE>& palette, int idLength = 0)
{
    const std::string path = ::testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    BYTE header[18] = {(BYTE)idLength, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0,
                       (BYTE)w, (BYTE)(w >> 8), (BYTE)h, (BYTE)(h >> 8), 8, 0};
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
