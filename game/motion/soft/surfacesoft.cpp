/*
 * Allocates and frees the pixel block of one software surface. Create checks that both sides are
 * powers of two and that the format is 8-bit paletted, stores the width's base-2 logarithm for row
 * addressing, then replaces any earlier block. ReleaseBits and the destructor free only that
 * block, never the palettes and shade tables the texture shares with it.
 */
#include "game/motion/soft/surfacesoft.h"

#include "game/utils/math/mathdefs.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"

// The palette pointers start null; TextureSoft::CreateLevels sets them after a successful Create.
SurfaceSoft::SurfaceSoft(RenderDevice* pDevice)
    : m_pDevice(pDevice),
      m_pBits(NULL),
      m_dwLog2Width(0),
      m_dwWidth(0),
      m_dwHeight(0),
      m_pdwPixelPalette(NULL),
      m_ppdwShadeTables(NULL),
      m_pColorPalette(NULL)
{
}

SurfaceSoft::~SurfaceSoft()
{
    ReleaseBits();
}

bool SurfaceSoft::Create(DWORD dwWidth, DWORD dwHeight, DWORD dwFormat)
{
    if (!IsPowerOfTwo(dwWidth) || !IsPowerOfTwo(dwHeight))
    {
        PrintMessage("Motion Error: Invalid size %dx%d for a surface.\n", (int)dwWidth, (int)dwHeight);
        return false;
    }
    m_dwWidth = dwWidth;
    m_dwHeight = dwHeight;
    // The row stride as a shift: a 256-wide surface gives 8, so texel (3, 2) sits at (2 << 8) + 3
    // = 515.
    m_dwLog2Width = Log2(dwWidth);
    if (dwFormat != FMT_P8)
    {
        PrintMessage("Motion Error: Only FMT_P8 textures are supported by software renderer.\n");
        return false;
    }
    // The earlier block is freed only after both checks pass, so a rejected call leaves it in
    // place.
    ReleaseBits();
    // Both sizes are powers of two below 2^16 in practice; the product is formed in 64 bits so a
    // huge request fails here instead of wrapping to a small block.
    const unsigned long long qwSize = (unsigned long long)dwWidth * dwHeight;
    m_pBits = qwSize <= 0x7FFFFFFFull ? TRACKED_NEW BYTE[(size_t)qwSize] : NULL;
    if (m_pBits == NULL)
    {
        PrintMessage("Motion Error: Ran out of memory while allocating a %dx%d surface.\n", (int)dwWidth,
                     (int)dwHeight);
        return false;
    }
    return true;
}

void SurfaceSoft::ReleaseBits()
{
    delete[] m_pBits;
    m_pBits = NULL;
}
