// The glow-source pass: each element's glow colour and focus-blur weight, drawn straight into
// the first quarter-size target.
#include "game/motion/d3d/renderdeviced3d.h"

#include <cstring>

#include "game/motion/core/mesh.h"
#include "game/motion/d3d/renderdeviced3dimpl.h"
#include "game/motion/d3d/scened3d.h"

using namespace Motion::D3DDevice;

void RenderDeviceD3D::RenderGlowSource(SceneD3D* pScene)
{
    m_pDevice->SetRenderTarget(0, m_pQuarterSurf[0]);
    SetViewport(0, 0, m_dwQuarterWidth, m_dwQuarterHeight);
    m_pDevice->SetDepthStencilSurface(m_pQuarterDepth);
    // A quarter-size pixel samples at its top-left corner, two full-size pixels before the
    // centre of the 4 x 4 block it stands for, where the composite's linear stretch puts it.
    // Moving the picture half a quarter pixel left and up samples at the block's centre.
    Matrix offset;
    offset.m[12] = -1.0f / static_cast<float>(m_dwQuarterWidth);
    offset.m[13] = 1.0f / static_cast<float>(m_dwQuarterHeight);
    const Matrix proj = m_Proj * offset;
    // Textures are read at the detail a full-size pass would choose: their mip levels are four
    // times finer than a quarter-size pixel's footprint asks for.
    SetGlowTextureBias(-2.0f);
    const Vector4 eye(m_vCameraPos.x, m_vCameraPos.y, m_vCameraPos.z, 1.0f);
    const Vector4 focus(m_fFocusDistance, m_fFocusRange, m_fFocusRange * 0.5f, 0.0f);
    for (List<RenderElement*>::Iterator it = pScene->m_Elements.Begin(); it != pScene->m_Elements.End(); it++)
    {
        RenderElement* e = *it;
        const StandardMaterial* m = e->m_pMaterial;
        const PassProgram program = GlowProgram(e);
        IDirect3DTexture9* const apTextures[NUM_SCENE_STAGES] = {e->m_pDiffuseTex, NULL, e->m_pEmissiveTex, NULL, NULL};
        BindStages(program.dwStages, apTextures);
        const Vector4 emissive = e->m_bHasEmissive ? Vector4(0.0f) : Rgb(m->m_vEmissive, 0.0f);
        const Vector4 diffuse = e->m_bHasDiffuse ? Vector4(1.0f) : Rgb(m->m_vDiffuse, m->m_fOpacity);
        m_pDevice->SetPixelShaderConstantF(5, &eye.x, 1);
        m_pDevice->SetPixelShaderConstantF(1, &emissive.x, 1);
        m_pDevice->SetPixelShaderConstantF(11, &diffuse.x, 1);
        m_pDevice->SetPixelShaderConstantF(10, &focus.x, 1);
        m_pDevice->SetPixelShaderConstantF(12, &m_vBrightness.x, 1);
        for (List<MeshRange*>::Iterator r = e->m_Ranges.Begin(); r != e->m_Ranges.End(); r++)
        {
            SetMeshConstants((*r)->m_pMesh->m_AnimWorldMatrix, proj);
            m_pDevice->SetVertexShader(VertexProgram(PROGRAM_BLINN_VS));
            m_pDevice->SetPixelShader(program.pShader);
            DrawRange(m_pDevice, *r);
        }
    }
    SetGlowTextureBias(0.0f);
}

// Mip-level bias of the samplers the glow programs read.
void RenderDeviceD3D::SetGlowTextureBias(float fBias)
{
    DWORD dwBias;
    std::memcpy(&dwBias, &fBias, sizeof(dwBias));
    for (DWORD dwSampler = 0; dwSampler < NUM_SCENE_STAGES; dwSampler++)
        if (BaseProgram(PROGRAM_GLOW).dwStages & Stage(dwSampler))
            m_pDevice->SetSamplerState(dwSampler, D3DSAMP_MIPMAPLODBIAS, dwBias);
}
