/*
 * Backs ApplicationD3D's buffer locks with two vectors of one layout, so the software device draws
 * into memory that the tool can read back or save. stb_image_write is compiled into this file
 * alone, as static functions. Both buffers share one pitch and one Index, which offsets every
 * coordinate by the guard: (0, 0) is the frame's first pixel, and coordinates down to -guard reach
 * the guards.
 */
#include "tools/common/memoryapp.h"

#include <algorithm>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#pragma GCC diagnostic pop

MemoryBufferApp::MemoryBufferApp(DWORD dwWidth, DWORD dwHeight, DWORD dwGuard)
    : ApplicationD3D(SoftwareOnly{}),
      m_dwBufferWidth(dwWidth),
      m_dwBufferHeight(dwHeight),
      m_dwGuard(dwGuard)
{
    // Guard rows sit above and below the frame. A 4×3 frame with guard 1 has a pitch of 6 and 5
    // rows, so 30 elements in each buffer.
    const size_t size = Pitch() * (dwHeight + 2 * dwGuard);
    m_Color.assign(size, 0);
    m_Depth.assign(size, 0);
}

// The descriptor points at the frame's first pixel rather than the buffer's, and gives the pitch
// in bytes (4 per colour pixel, 2 per depth pixel), so the device skips the guard columns on each
// row.
void MemoryBufferApp::LockColorBuffer(BufferDesc* pDesc)
{
    *pDesc = {&Color(0, 0), m_dwBufferWidth, m_dwBufferHeight, 32, static_cast<DWORD>(Pitch() * 4)};
}

void MemoryBufferApp::LockDepthBuffer(BufferDesc* pDesc)
{
    *pDesc = {&Depth(0, 0), m_dwBufferWidth, m_dwBufferHeight, 16, static_cast<DWORD>(Pitch() * 2)};
}

void MemoryBufferApp::ClearBuffers(DWORD dwColor)
{
    // Row by row, so that the guard pixels between rows keep whatever was written into them.
    for (DWORD y = 0; y < m_dwBufferHeight; y++)
    {
        std::fill_n(&Color(0, static_cast<INT>(y)), m_dwBufferWidth, dwColor);
        std::fill_n(&Depth(0, static_cast<INT>(y)), m_dwBufferWidth, WORD(0));
    }
}

std::vector<uint32_t> MemoryBufferApp::Pixels() const
{
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(m_dwBufferWidth) * m_dwBufferHeight);
    for (DWORD y = 0; y < m_dwBufferHeight; y++)
        for (DWORD x = 0; x < m_dwBufferWidth; x++)
            pixels.push_back(m_Color[Index(static_cast<INT>(x), static_cast<INT>(y))]);
    return pixels;
}

bool MemoryBufferApp::WritePng(const std::string& path) const
{
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<size_t>(m_dwBufferWidth) * m_dwBufferHeight * 3);
    for (uint32_t pixel : Pixels())
        rgb.insert(rgb.end(), {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                               static_cast<unsigned char>(pixel)});
    return stbi_write_png(path.c_str(), static_cast<int>(m_dwBufferWidth), static_cast<int>(m_dwBufferHeight), 3,
                          rgb.data(), static_cast<int>(m_dwBufferWidth * 3)) != 0;
}
