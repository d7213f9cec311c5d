/*
 * Gives ApplicationD3D a device that draws with no window. The constructor fills the present
 * parameters for one windowed A8R8G8B8 back buffer of the given size and creates a hardware
 * device, setting m_pDevice null when that creation fails. ReadBackBuffer then copies the back
 * buffer out as one 32-bit word per pixel.
 */
#include "tools/common/offscreenapp.h"

#include "d3d9substitute.h"

OffscreenApp::OffscreenApp(DWORD dwWidth, DWORD dwHeight)
{
    m_dwWidth = dwWidth;
    m_dwHeight = dwHeight;
    // The base releases its Direct3D object once it has the display modes; ours stays until the
    // base destructor releases it with the device.
    D3D9SetOffscreen(TRUE);
    m_pDirect3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (m_pDirect3D == nullptr)
        return;
    m_PresentParams.BackBufferWidth = dwWidth;
    m_PresentParams.BackBufferHeight = dwHeight;
    m_PresentParams.BackBufferFormat = D3DFMT_A8R8G8B8;
    m_PresentParams.BackBufferCount = 1;
    m_PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_PresentParams.Windowed = TRUE;
    m_PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    m_bWindowed = true;
    if (FAILED(m_pDirect3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING, &m_PresentParams, &m_pDevice)))
        m_pDevice = nullptr;
}

std::vector<uint32_t> OffscreenApp::ReadBackBuffer() const
{
    // The vector is sized width by height even without a device, so the caller then gets zeros.
    // The pitch passed is width times 4 bytes, so rows are packed with no padding.
    std::vector<uint32_t> pixels(static_cast<size_t>(m_dwWidth) * m_dwHeight);
    if (m_pDevice != nullptr)
        D3D9ReadBackBuffer(m_pDevice, pixels.data(), static_cast<INT>(m_dwWidth * 4));
    return pixels;
}
