// The main pass: each element lit per pixel by the scene's first one or two lights into the
// back buffer, in the elements' drawing order.
#include "game/motion/d3d/renderdeviced3d.h"

#include <cfloat>

#include "game/motion/core/mesh.h"
#include "game/motion/d3d/renderdeviced3dimpl.h"
#include "game/motion/d3d/scened3d.h"

using namespace Motion::D3DDevice;

namespace
{

// Position constant w of a light that does not fade with distance.
constexpr float kNoDecay = FLT_MAX;

// w carries the fade radius only for DECAY_INVERSE; lights with no decay or inverse-square decay
// both get kNoDecay.
Vector4 LightPosition(const Light* pLight)
{
    const Vector3 v = GetTranslation(pLight->m_AnimWorldMatrix);
    return Vector4(v.x, v.y, v.z, pLight->m_iDecay == DECAY_INVERSE ? pLight->m_fDecayRadius : kNoDecay);
}

// Colour with w 1; m_fIntensity is not applied.
Vector4 LightColor(const Light* pLight)
{
    return Vector4(pLight->m_vColor.x, pLight->m_vColor.y, pLight->m_vColor.z, 1.0f);
}

} // namespace

void RenderDeviceD3D::RenderMain(SceneD3D* pScene)
{
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    m_pDevice->SetRenderTarget(0, m_pBackBuffer);
    m_pDevice->SetDepthStencilSurface(m_pDepthSurface);
    SetViewport(0, 0, GetWidth(), GetHeight());

    // A scene has one or two lights; from a third on they are left out (the two-light
    // programs take the first two).
    List<Light*>& lights = pScene->GetLights();
    // The first light is read without a check, so the scene must hold at least one.
    const Light* pLight0 = *lights.Begin();
    // The second light comes from the list's second node, null when there is only one; it also
    // chooses the two-light program.
    const Light* pLight1 = lights.Count() > 1 ? lights.First()->m_next->m_data : NULL;
    const Vector4 light0 = LightPosition(pLight0);
    const Vector4 color0 = LightColor(pLight0);
    const Vector4 eye(m_vCameraPos.x, m_vCameraPos.y, m_vCameraPos.z, 1.0f);
    const Vector4 one(1.0f);

    for (List<RenderElement*>::Iterator it = pScene->m_Elements.Begin(); it != pScene->m_Elements.End(); it++)
    {
        RenderElement* e = *it;
        const StandardMaterial* m = e->m_pMaterial;
        // Blending is set per element from its own factors, so the elements' drawing order decides
        // what blends over what.
        m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        m_pDevice->SetRenderState(D3DRS_SRCBLEND, e->m_dwSrcBlend);
        m_pDevice->SetRenderState(D3DRS_DESTBLEND, e->m_dwDestBlend);
        const PassProgram program = MainProgram(e, pLight1 != NULL);
        IDirect3DTexture9* const apTextures[NUM_SCENE_STAGES] = {
            e->m_pDiffuseTex, e->m_pNormalMap,
            e->m_pEmissiveGlowTex != NULL ? e->m_pEmissiveGlowTex : e->m_pEmissiveTex, NULL, e->m_pGlowTex};
        BindStages(program.dwStages, apTextures);

        // Glossiness 0.1 gives an exponent of 15; 0.02 gives 3, raised to the floor of 4. Specular
        // level is scaled by 8, and an element with a diffuse texture gets opacity 1 instead of
        // the material's.
        const float fGloss = m->m_fGlossiness * 150.0f;
        const Vector4 terms(m->m_fSpecularLevel * 8.0f, fGloss < 4.0f ? 4.0f : fGloss,
                            e->m_bHasDiffuse ? 1.0f : m->m_fOpacity, 1.0f);
        // A textured emissive or diffuse map replaces the material colour: emissive becomes zero,
        // diffuse white.
        const Vector4 emissive = e->m_bHasEmissive ? Vector4(0.0f) : Rgb(m->m_vEmissive, 0.0f);
        const Vector4 ambient = Rgb(m->m_vAmbient, 1.0f);
        const Vector4 diffuse = e->m_bHasDiffuse ? Vector4(1.0f) : Rgb(m->m_vDiffuse, 1.0f);
        const Vector4 specular = Rgb(m->m_vSpecular, 1.0f);
        for (List<MeshRange*>::Iterator r = e->m_Ranges.Begin(); r != e->m_Ranges.End(); r++)
        {
            // Set per range, since each range belongs to a mesh with its own animated world
            // matrix.
            SetMeshConstants((*r)->m_pMesh->m_AnimWorldMatrix, m_Proj);
            // Taken after SetMeshConstants for this range, from m_World and m_View.
            const Matrix wvinv = Inverted(m_World * m_View);
            m_pDevice->SetVertexShaderConstantF(13, &light0.x, 1);
            m_pDevice->SetVertexShaderConstantF(14, wvinv.m, 4);

            m_pDevice->SetPixelShaderConstantF(0, &terms.x, 1);
            m_pDevice->SetPixelShaderConstantF(1, &emissive.x, 1);
            m_pDevice->SetPixelShaderConstantF(2, &ambient.x, 1);
            m_pDevice->SetPixelShaderConstantF(11, &diffuse.x, 1);
            m_pDevice->SetPixelShaderConstantF(3, &specular.x, 1);
            m_pDevice->SetPixelShaderConstantF(4, &one.x, 1);
            m_pDevice->SetPixelShaderConstantF(5, &eye.x, 1);
            m_pDevice->SetPixelShaderConstantF(6, &light0.x, 1);
            m_pDevice->SetPixelShaderConstantF(7, &color0.x, 1);
            m_pDevice->SetPixelShaderConstantF(12, &m_vBrightness.x, 1);
            if (pLight1 != NULL)
            {
                // Only the two-light program gets the second light's position and colour, in pixel
                // registers 8 and 9.
                const Vector4 light1 = LightPosition(pLight1);
                const Vector4 color1 = LightColor(pLight1);
                m_pDevice->SetVertexShaderConstantF(14, &light1.x, 1);
                m_pDevice->SetPixelShaderConstantF(8, &light1.x, 1);
                m_pDevice->SetPixelShaderConstantF(9, &color1.x, 1);
            }
            m_pDevice->SetPixelShader(program.pShader);
            m_pDevice->SetVertexShader(VertexProgram(PROGRAM_BLINN_VS));
            DrawRange(m_pDevice, *r);
        }
    }
}
