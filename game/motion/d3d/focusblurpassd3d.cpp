// The focus blur: the finished frame shrunk, blurred at quarter size and blended back by the
// focus weight the glow-source pass left in alpha.
#include "game/motion/d3d/renderdeviced3d.h"

void RenderDeviceD3D::ComposeFocusBlur()
{
    m_pDevice->StretchRect(m_pBackBuffer, NULL, m_pQuarterSurf[1], NULL, D3DTEXF_NONE);
    SetBlurConstants(m_fFocusIntensity);
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    m_pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    m_pDevice->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
    m_pDevice->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
    m_pDevice->SetDepthStencilSurface(m_pQuarterDepth);
    for (DWORD dwPass = 0; dwPass < m_dwFocusPasses; dwPass++)
    {
        // The first horizontal pass keeps quarter [0]'s alpha: the shrunk focus weight.
        m_pDevice->SetPixelShader(PixelProgram(PROGRAM_HBLUR));
        DrawScreenQuad(m_pQuarterSurf[0], m_pQuarterTex[1], m_pQuarterQuadVB);
        if (dwPass == 0)
        {
            m_pDevice->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
            m_pDevice->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
        }
        m_pDevice->SetPixelShader(PixelProgram(PROGRAM_VBLUR));
        DrawScreenQuad(m_pQuarterSurf[1], m_pQuarterTex[0], m_pQuarterQuadVB);
    }
    m_pDevice->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    m_pDevice->SetPixelShader(NULL);
    m_pDevice->SetDepthStencilSurface(m_pDepthSurface);
    DrawScreenQuad(m_pBackBuffer, m_pQuarterTex[1], m_pFullQuadVB);
}
