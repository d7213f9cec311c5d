// The render device's construction, the engine's interface operations, and RenderScene with
// what its passes share. Resources, program variants and each pass live in files of their own.
#include "game/motion/d3d/renderdeviced3d.h"

#include <d3dx9.h>

#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/motion/d3d/renderdeviced3dimpl.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/assertion.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "game/utils/system/message.h"
#include "game/utils/system/timer.h"

using namespace Motion::D3DDevice;

namespace
{

// Must end with '/', because the program cache and its include reader append file names to it
// directly.
const char* const kShaderFolder = "media/shaders/";
// Alpha 0xFF, colour 0. The quarter targets are filled with it in Clear.
constexpr D3DCOLOR kOpaqueBlack = 0xFF000000;

// Returns a transposed copy and leaves the input unchanged.
Matrix Transposed(const Matrix& m)
{
    Matrix t = m;
    Transpose(t);
    return t;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Construction and destruction

RenderDeviceD3D::RenderDeviceD3D(ApplicationD3D* pApp)
    : RenderDevice(DEVICE_D3D, pApp),
      m_vBrightness(0.0f),
      m_bGlow(false),
      m_fGlowIntensity(0.0f),
      m_dwGlowPasses(0),
      m_bFocusBlur(false),
      m_fFocusDistance(0.0f),
      m_fFocusRange(0.0f),
      m_fFocusIntensity(0.0f),
      m_dwFocusPasses(0),
      m_vCameraPos(0.0f),
      m_pDevice(pApp->GetDevice()),
      m_pVertexDecl(NULL),
      m_pBackBuffer(NULL),
      m_pDepthSurface(NULL),
      m_dwQuarterWidth(0),
      m_dwQuarterHeight(0),
      m_pQuarterTex{NULL, NULL},
      m_pQuarterSurf{NULL, NULL},
      m_pQuarterDepth(NULL),
      m_pDefaultTex{NULL, NULL, NULL, NULL},
      m_pFullQuadVB(NULL),
      m_pQuarterQuadVB(NULL),
      m_bComplete(true),
      m_Programs(pApp->GetDevice(), kShaderFolder),
      m_PackedFactory(pApp->GetDevice())
{
    ASSERT(m_pDevice != NULL);
    // Byte offsets follow ShaderVertex: position float4 at 0 (16 bytes), uv at 16, normal at 24,
    // tangent at 36 and binormal at 48, which makes the 60 bytes that the header's static_assert
    // checks.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                          {0, 24, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
                                          {0, 36, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
                                          {0, 48, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
                                          D3DDECL_END()};
    if (!Made(m_pDevice->CreateVertexDeclaration(elements, &m_pVertexDecl)))
        m_pVertexDecl = NULL;
    SetUpSamplers();
    CompileShaders();
    CreateTargets();
    CreateDefaultTextures();
    m_ResourceManager.RegisterType(PACKED_TEXTURE_TYPE_ID, "PackedTexture", &m_PackedFactory);
    // The device stays complete only if it still was after the creation steps and the declaration
    // was made.
    m_bComplete = m_bComplete && m_pVertexDecl;
    m_bGlow = false;
    m_bFocusBlur = false;
    m_vBrightness.Set(0.0f);
    g_Timer.Start(false);
}

RenderDeviceD3D::~RenderDeviceD3D()
{
    // The bindings are dropped before ReleaseAll, so the device holds no reference to anything
    // being released.
    Unbind();
    // Unregistered here in the body, while m_PackedFactory, a member, still exists.
    m_ResourceManager.UnregisterType(PACKED_TEXTURE_TYPE_ID);
    ReleaseAll();
}

// The Direct3D device keeps a reference to everything bound to it: a released target, texture
// or buffer still bound would outlive this object and make the next device reset fail.
void RenderDeviceD3D::Unbind()
{
    // Render target 0 cannot be set to null in Direct3D 9, so the back buffer takes its place.
    m_pDevice->SetRenderTarget(0, m_pBackBuffer);
    m_pDevice->SetDepthStencilSurface(NULL);
    for (DWORD dwStage = 0; dwStage < 8; dwStage++)
        m_pDevice->SetTexture(dwStage, NULL);
    m_pDevice->SetStreamSource(0, NULL, 0, 0);
    m_pDevice->SetIndices(NULL);
    m_pDevice->SetVertexShader(NULL);
    m_pDevice->SetPixelShader(NULL);
    m_pDevice->SetVertexDeclaration(NULL);
}

void RenderDeviceD3D::SetUpSamplers()
{
    // Texture-stage states are set only for stages 0 to 7, while sampler states are set for all 16
    // samplers. Every sampler wraps and filters linearly, mipmaps included.
    for (DWORD dwSampler = 0; dwSampler < 16; dwSampler++)
    {
        if (dwSampler < 8)
        {
            m_pDevice->SetTexture(dwSampler, NULL);
            m_pDevice->SetTextureStageState(dwSampler, D3DTSS_COLOROP, D3DTOP_DISABLE);
            m_pDevice->SetTextureStageState(dwSampler, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
        m_pDevice->SetSamplerState(dwSampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        m_pDevice->SetSamplerState(dwSampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        m_pDevice->SetSamplerState(dwSampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        m_pDevice->SetSamplerState(dwSampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        m_pDevice->SetSamplerState(dwSampler, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    }
}

// ------------------------------------------------------------------------------------------------
// Interface operations

void RenderDeviceD3D::SetRenderState(DWORD dwState, DWORD dwValue)
{
    // Every state is stored. Only the fog colour also reaches the Direct3D device.
    StoreRenderState(dwState, dwValue);
    if (dwState == RS_FOGCOLOR)
        m_pDevice->SetRenderState(D3DRS_FOGCOLOR, dwValue);
}

DWORD RenderDeviceD3D::GetRenderState(DWORD dwState)
{
    return LoadRenderState(dwState);
}

void RenderDeviceD3D::SetMaterial(Material* pMaterial)
{
    // A null or non-standard material is ignored, and the device keeps the previous material.
    if (pMaterial == NULL || pMaterial->m_iKind != MATERIAL_STANDARD)
        return;
    const StandardMaterial* pStandard = static_cast<StandardMaterial*>(pMaterial);
    // Every colour gets alpha 0.
    auto color = [](const Vector3& v) { return D3DCOLORVALUE{v.x, v.y, v.z, 0.0f}; };
    D3DMATERIAL9 material;
    material.Diffuse = color(pStandard->m_vDiffuse);
    material.Ambient = color(pStandard->m_vAmbient);
    material.Specular = color(pStandard->m_vSpecular);
    material.Emissive = color(pStandard->m_vEmissive);
    material.Power = pStandard->m_fSpecularLevel;
    m_pDevice->SetMaterial(&material);
}

// Does nothing. Scene textures reach the device through BindStages in the passes instead.
void RenderDeviceD3D::SetTexture(Texture*) {}

void RenderDeviceD3D::SetWorld(const Matrix* pWorld)
{
    ASSERT(pWorld != NULL);
    // Stored only; SetMeshConstants reads it.
    m_World = *pWorld;
}

void RenderDeviceD3D::SetView(const Matrix* pView)
{
    ASSERT(pView != NULL);
    m_View = *pView;
}

void RenderDeviceD3D::SetProj(const Matrix* pProj)
{
    ASSERT(pProj != NULL);
    m_Proj = *pProj;
}

void RenderDeviceD3D::SetCameraPosition(const Vector3& vPosition)
{
    m_vCameraPos = vPosition;
}

void RenderDeviceD3D::SetViewport(DWORD dwX, DWORD dwY, DWORD dwWidth, DWORD dwHeight)
{
    const D3DVIEWPORT9 viewport = {dwX, dwY, dwWidth, dwHeight, 0.0f, 1.0f};
    // A viewport the current render target cannot hold is refused: reported, and the previous
    // viewport stays.
    const HRESULT hret = m_pDevice->SetViewport(&viewport);
    ASSERT_SOFT(hret == D3D_OK);
}

void RenderDeviceD3D::Clear(DWORD dwColor)
{
    // Only colour is cleared here; ClearZ clears depth.
    m_pDevice->SetRenderTarget(0, m_pBackBuffer);
    m_pDevice->SetDepthStencilSurface(m_pDepthSurface);
    m_pDevice->Clear(0, NULL, D3DCLEAR_TARGET, dwColor, 1.0f, 0);
    IDirect3DSurface9* apSurfaces[2] = {m_pQuarterSurf[0], m_pQuarterSurf[1]};
    // A quarter target that was not created is skipped.
    for (IDirect3DSurface9* pSurface : apSurfaces)
        if (pSurface)
            m_pDevice->ColorFill(pSurface, NULL, kOpaqueBlack);
}

void RenderDeviceD3D::ClearZ(float fZ)
{
    // The quarter depth is cleared only when both the quarter target and its depth exist, since a
    // target must be bound to clear its depth.
    if (m_pQuarterSurf[0] && m_pQuarterDepth)
    {
        m_pDevice->SetRenderTarget(0, m_pQuarterSurf[0]);
        m_pDevice->SetDepthStencilSurface(m_pQuarterDepth);
        // Depth is stored inverted: fZ 0 clears to 1.0 (farthest) and fZ 1 clears to 0.
        m_pDevice->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0, 1.0f - fZ, 0);
    }
    // Leaves the back buffer and its depth bound for what follows.
    m_pDevice->SetRenderTarget(0, m_pBackBuffer);
    m_pDevice->SetDepthStencilSurface(m_pDepthSurface);
    if (m_pDepthSurface)
        m_pDevice->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0, 1.0f - fZ, 0);
}

void RenderDeviceD3D::Present()
{
    m_pApp->Present();
}

bool RenderDeviceD3D::BeginScene()
{
    // False when the device refuses to begin; EndScene should then not be called.
    return SUCCEEDED(m_pDevice->BeginScene());
}

void RenderDeviceD3D::EndScene()
{
    m_pDevice->EndScene();
}

void RenderDeviceD3D::SetGlow(bool bEnable, float fIntensity, DWORD dwPasses)
{
    // Stored only; RenderScene reads these on its next call.
    m_bGlow = bEnable;
    m_fGlowIntensity = fIntensity;
    m_dwGlowPasses = dwPasses;
}

void RenderDeviceD3D::SetFocusBlur(bool bEnable, float fDistance, float fRange, float fIntensity, DWORD dwPasses)
{
    m_bFocusBlur = bEnable;
    m_fFocusDistance = fDistance;
    m_fFocusRange = fRange;
    m_fFocusIntensity = fIntensity;
    m_dwFocusPasses = dwPasses;
}

void RenderDeviceD3D::SetBrightness(float fValue)
{
    m_vBrightness.x = fValue;
    m_vBrightness.y = fValue;
    m_vBrightness.z = fValue;
}

// ------------------------------------------------------------------------------------------------
// Scene rendering: the passes' shared steps

void RenderDeviceD3D::BindTexture(DWORD dwStage, IDirect3DTexture9* pTexture)
{
    m_pDevice->SetTexture(dwStage, pTexture);
    m_pDevice->SetTextureStageState(dwStage, D3DTSS_TEXCOORDINDEX, 0);
    // The stage outputs the texture's colour, read through texture coordinate set 0.
    m_pDevice->SetTextureStageState(dwStage, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(dwStage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
}

void RenderDeviceD3D::DisableStage(DWORD dwStage)
{
    m_pDevice->SetTexture(dwStage, NULL);
    m_pDevice->SetTextureStageState(dwStage, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// A stage the program does not sample holds no texture: the device keeps no reference to what
// the frame does not read.
void RenderDeviceD3D::BindStages(DWORD dwStages, IDirect3DTexture9* const* apTextures)
{
    for (DWORD dwStage = 0; dwStage < NUM_SCENE_STAGES; dwStage++)
    {
        if (dwStages & Stage(dwStage))
            BindTexture(dwStage, apTextures[dwStage]);
        else
            DisableStage(dwStage);
    }
}

// Vertex constants c0..c12 of both scene passes, from m_World as SetWorld left it.
void RenderDeviceD3D::SetMeshConstants(const Matrix& world, const Matrix& proj)
{
    SetWorld(&world);
    // c0..c3 is world*view*proj, using the proj argument rather than m_Proj, transposed. c4..c7 is
    // the transposed world. c8..c11 is the inverse world, not transposed. c12 is the eye position
    // with w 1.
    const Matrix wvp = Transposed(m_World * m_View * proj);
    const Matrix wt = Transposed(m_World);
    const Matrix winv = Inverted(m_World);
    const Vector4 eye(m_vCameraPos.x, m_vCameraPos.y, m_vCameraPos.z, 1.0f);
    m_pDevice->SetVertexShaderConstantF(0, wvp.m, 4);
    m_pDevice->SetVertexShaderConstantF(4, wt.m, 4);
    m_pDevice->SetVertexShaderConstantF(8, winv.m, 4);
    m_pDevice->SetVertexShaderConstantF(12, &eye.x, 1);
}

bool RenderDeviceD3D::RenderScene(Scene* pScene)
{
    ASSERT(pScene != NULL);
    // Returns false without drawing when the scene has no lights or the device is incomplete.
    if (pScene->GetLights().IsEmpty())
    {
        PrintMessage("Motion Error: RenderDeviceD3D::RenderScene() -> Cannot render the scene without lights.\n");
        return false;
    }
    if (!m_bComplete)
    {
        PrintMessage("Motion Error: RenderDeviceD3D::RenderScene() -> The device is incomplete.\n");
        return false;
    }
    // The scene must be a SceneD3D.
    SceneD3D* pSceneD3D = static_cast<SceneD3D*>(pScene);
    // Set on every call, because DrawScreenQuad replaces the declaration with an FVF.
    m_pDevice->SetVertexDeclaration(m_pVertexDecl);
    // Stride 60 bytes, matching the declaration.
    m_pDevice->SetStreamSource(0, pSceneD3D->m_pVertexBuffer, 0, sizeof(ShaderVertex));
    m_pDevice->SetIndices(pSceneD3D->m_pIndexBuffer);
    // This state is set once for both scene passes; the screen-quad passes turn culling and depth
    // off again.
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_pDevice->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // Focus blur also needs the glow source pass, which draws into quarter target 0 before the
    // main pass.
    if (m_bGlow || m_bFocusBlur)
        RenderGlowSource(pSceneD3D);
    RenderMain(pSceneD3D);
    // Empties the scene stages before the post passes, so that the device keeps no reference to
    // scene textures.
    for (DWORD dwStage = 0; dwStage < NUM_SCENE_STAGES; dwStage++)
    {
        m_pDevice->SetTexture(dwStage, NULL);
        m_pDevice->SetTextureStageState(dwStage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        m_pDevice->SetTextureStageState(dwStage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    if (m_bGlow)
        ComposeGlow();
    if (m_bFocusBlur)
        ComposeFocusBlur();
    return true;
}

void Motion::D3DDevice::DrawRange(IDirect3DDevice9* pDevice, const MeshRange* r)
{
    // The base vertex is 0, so the range's indices address the whole scene vertex buffer, and the
    // mesh's first vertex serves only as the minimum index.
    pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, r->m_pMesh->m_dwFirstVertex, r->m_pMesh->m_dwNumVertices,
                                  r->m_dwStartIndex, r->m_dwTriangles);
}

void RenderDeviceD3D::DrawScreenQuad(IDirect3DSurface9* pTarget, IDirect3DTexture9* pSource,
                                     IDirect3DVertexBuffer9* pQuadVB)
{
    D3DSURFACE_DESC desc;
    pTarget->GetDesc(&desc);
    // Culling and depth are left off afterwards; RenderScene turns them back on at its start.
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    m_pDevice->SetRenderTarget(0, pTarget);
    // Goes through this class's SetViewport, so a viewport that does not fit the target is
    // reported rather than applied.
    SetViewport(0, 0, desc.Width, desc.Height);
    m_pDevice->SetTexture(0, pSource);
    m_pDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_pDevice->SetStreamSource(0, pQuadVB, 0, sizeof(ScreenVertex));
    // The FVF replaces the scene's vertex declaration until RenderScene sets it again.
    m_pDevice->SetFVF(SCREENVERTEX_FVF);
    m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

void RenderDeviceD3D::SetBlurConstants(float fIntensity)
{
    // c0 holds the texel size of the quarter targets plus 0.5, 0.5; with a quarter width of 320, x
    // is 1/320 = 0.003125. c1.x holds the intensity.
    const Vector4 avConstants[2] = {
        Vector4(1.0f / static_cast<float>(m_dwQuarterWidth), 1.0f / static_cast<float>(m_dwQuarterHeight), 0.5f, 0.5f),
        Vector4(fIntensity, 0.0f, 0.0f, 0.0f)};
    m_pDevice->SetPixelShaderConstantF(0, &avConstants[0].x, 2);
}
