#include "tools/viewer/softapplication.h"

#include <algorithm>

namespace
{

void LendNothing(BufferDesc* pDesc)
{
    *pDesc = BufferDesc{nullptr, 0, 0, 0, 0};
}

} // namespace

SoftApplication::SoftApplication()
    : ApplicationD3D(Unannounced{}),
      m_pColorSurface(nullptr),
      m_bColorLocked(false),
      m_dwBackground(0)
{
}

// The base destructor releases the device; the surface must go first.
SoftApplication::~SoftApplication()
{
    ReleaseBuffers();
}

void SoftApplication::Shutdown()
{
    ReleaseBuffers();
}

void SoftApplication::ReleaseBuffers()
{
    if (m_pColorSurface == nullptr)
        return;
    if (m_bColorLocked)
        m_pColorSurface->UnlockRect();
    m_bColorLocked = false;
    m_pColorSurface->Release();
    m_pColorSurface = nullptr;
}

// The surface has the back buffer's format, which UpdateSurface requires; the software
// device writes 0x00RRGGBB and the alpha byte is never shown.
void SoftApplication::LockColorBuffer(BufferDesc* pDesc)
{
    LendNothing(pDesc);
    if (m_pDevice == nullptr || m_bColorLocked)
        return;
    if (m_pColorSurface == nullptr &&
        FAILED(m_pDevice->CreateOffscreenPlainSurface(m_dwWidth, m_dwHeight, m_PresentParams.BackBufferFormat,
                                                      D3DPOOL_SYSTEMMEM, &m_pColorSurface, nullptr)))
    {
        m_pColorSurface = nullptr;
        return;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(m_pColorSurface->LockRect(&locked, nullptr, 0)))
        return;
    m_bColorLocked = true;
    BYTE* pRow = static_cast<BYTE*>(locked.pBits);
    for (DWORD y = 0; y < m_dwHeight; y++, pRow += locked.Pitch)
        std::fill_n(reinterpret_cast<DWORD*>(pRow), m_dwWidth, m_dwBackground);
    *pDesc = BufferDesc{locked.pBits, m_dwWidth, m_dwHeight, 32, static_cast<DWORD>(locked.Pitch)};
}

void SoftApplication::LockDepthBuffer(BufferDesc* pDesc)
{
    LendNothing(pDesc);
    if (m_pDevice == nullptr)
        return;
    m_Depth.assign(static_cast<size_t>(m_dwWidth) * m_dwHeight, 0);
    *pDesc = BufferDesc{m_Depth.data(), m_dwWidth, m_dwHeight, 16, m_dwWidth * 2};
}

void SoftApplication::UnlockColorBuffer()
{
    if (!m_bColorLocked)
        return;
    m_pColorSurface->UnlockRect();
    m_bColorLocked = false;
    IDirect3DSurface9* pBackBuffer = nullptr;
    if (FAILED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer)))
        return;
    m_pDevice->UpdateSurface(m_pColorSurface, nullptr, pBackBuffer, nullptr);
    pBackBuffer->Release();
}

// The depth buffer is plain memory; it is cleared at the next lock.
void SoftApplication::UnlockDepthBuffer() {}
