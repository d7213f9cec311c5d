// The glow composite: the glow source blurred at quarter size and added onto the back buffer.
#include "game/motion/d3d/renderdeviced3d.h"

// Ping-pongs the blur with blending off: each pass goes horizontally into quarter [1] and
// vertically back into [0], so the result always ends in [0], and with zero passes the unblurred
// glow source is used. Blending ONE, ONE then adds it onto the back buffer.
void RenderDeviceD3D::ComposeGlow()
{
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    SetBlurConstants(m_fGlowIntensity);
    m_pDevice->SetDepthStencilSurface(m_pQuarterDepth);
    for (DWORD dwPass = 0; dwPass < m_dwGlowPasses; dwPass++)
    {
        m_pDevice->SetPixelShader(PixelProgram(PROGRAM_HBLUR));
        DrawScreenQuad(m_pQuarterSurf[1], m_pQuarterTex[0], m_pQuarterQuadVB);
        m_pDevice->SetPixelShader(PixelProgram(PROGRAM_VBLUR));
        DrawScreenQuad(m_pQuarterSurf[0], m_pQuarterTex[1], m_pQuarterQuadVB);
    }
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    m_pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    m_pDevice->SetPixelShader(NULL);
    m_pDevice->SetDepthStencilSurface(m_pDepthSurface);
    DrawScreenQuad(m_pBackBuffer, m_pQuarterTex[0], m_pFullQuadVB);
}
