// Software surfaces: one mip level of a paletted texture, as the rasterizer reads it.
#pragma once

#include "wintypes.h"

class RenderDevice;

// Pixel formats of software surfaces: 8-bit palette indices only.
enum
{
    FMT_P8 = 0
};

// The abstract software surface.
class Surface
{
public:
    virtual bool Create(DWORD dwWidth, DWORD dwHeight, DWORD dwFormat) = 0;
    virtual void ReleaseBits() = 0;
    virtual DWORD GetWidth() = 0;
    virtual DWORD GetHeight() = 0;
    virtual DWORD Reserved1(DWORD dwValue) = 0;
    virtual void Reserved2() = 0;

protected:
    ~Surface() = default;
};

// Palette indices in a power-of-two grid, rows packed without padding, so texel (x, y) is
// m_pBits[(y << m_dwLog2Width) + x]. The palettes and shade tables belong to the texture and are
// shared by all of its levels.
class SurfaceSoft final : public Surface
{
public:
    explicit SurfaceSoft(RenderDevice* pDevice);
    ~SurfaceSoft();

    SurfaceSoft(const SurfaceSoft&) = delete;
    SurfaceSoft& operator=(const SurfaceSoft&) = delete;

    bool Create(DWORD dwWidth, DWORD dwHeight, DWORD dwFormat) override;
    void ReleaseBits() override;
    DWORD GetWidth() override { return m_dwWidth; }
    DWORD GetHeight() override { return m_dwHeight; }
    DWORD Reserved1(DWORD) override { return 0; }
    void Reserved2() override {}

    RenderDevice* m_pDevice;
    BYTE* m_pBits;
    DWORD m_dwLog2Width;
    DWORD m_dwWidth;
    DWORD m_dwHeight;
    const DWORD* m_pdwPixelPalette;  // 256 entries 0x00RRGGBB
    DWORD* const* m_ppdwShadeTables; // 256 tables of 16 brightness steps
    const BYTE* m_pColorPalette;     // 256 entries (unused, red, green, blue)
};
