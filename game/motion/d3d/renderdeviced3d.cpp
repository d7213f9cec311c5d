#include "game/motion/d3d/renderdeviced3d.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include <d3dx9.h>

#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/misc/string.h"
#include "game/utils/system/assertion.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "game/utils/system/message.h"
#include "game/utils/system/timer.h"

namespace
{

const char* const kShaderFolder = "media/shaders/";

// The main depth surface is fixed in size: back buffers up to 1024 x 1024 share it. A larger
// back buffer gets one of its own size on that side, since drawing is clipped to the smaller of
// the render target and the depth surface.
constexpr UINT kDepthSize = 1024;
constexpr D3DCOLOR kOpaqueBlack = 0xFF000000;
// Position constant w of a light that does not fade with distance.
constexpr float kNoDecay = FLT_MAX;

// Reports a failed creation call at the line of the call (the default argument is taken where
// Made is called); the caller leaves out what depends on the object.
bool Made(HRESULT hret, int iLine = __builtin_LINE())
{
    if (hret == D3D_OK)
        return true;
    AssertReport("hret == D3D_OK", __FILE__, iLine);
    return false;
}

template <class T>
void ReleaseObject(T*& pObject)
{
    if (pObject)
    {
        pObject->Release();
        pObject = NULL;
    }
}

Matrix Transposed(const Matrix& m)
{
    Matrix t = m;
    Transpose(t);
    return t;
}

Matrix Inverted(const Matrix& m)
{
    Matrix inv;
    Inverse(inv, m);
    return inv;
}

Vector4 LightPosition(const Light* pLight)
{
    const Vector3 v = GetTranslation(pLight->m_AnimWorldMatrix);
    return Vector4(v.x, v.y, v.z, pLight->m_iDecay == DECAY_INVERSE ? pLight->m_fDecayRadius : kNoDecay);
}

Vector4 LightColor(const Light* pLight)
{
    return Vector4(pLight->m_vColor.x, pLight->m_vColor.y, pLight->m_vColor.z, 1.0f);
}

Vector4 Rgb(const Vector3& v, float w)
{
    return Vector4(v.x, v.y, v.z, w);
}

} // namespace

namespace Motion
{

void FillScreenQuad(ScreenVertex* pVertices, DWORD dwWidth, DWORD dwHeight)
{
    const float w = static_cast<float>(dwWidth);
    const float h = static_cast<float>(dwHeight);
    pVertices[0] = {0.0f, h, 1.0f, 1.0f, 0.0f, 1.0f};
    pVertices[1] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    pVertices[2] = {w, h, 1.0f, 1.0f, 1.0f, 1.0f};
    pVertices[3] = {w, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
}

} // namespace Motion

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
      m_pNormalGenPS(NULL),
      m_pBlinn1PS(NULL),
      m_pBlinn2PS(NULL),
      m_pBlinn1wPS(NULL),
      m_pBlinn2wPS(NULL),
      m_pBlinnVS(NULL),
      m_pGlowPS(NULL),
      m_pHBlurPS(NULL),
      m_pVBlurPS(NULL),
      m_apBlinnVariantPS{},
      m_pGlowOpaquePS(NULL),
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
      m_abBlinnVariantTried{},
      m_bGlowOpaqueTried(false)
{
    ASSERT(m_pDevice != NULL);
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
    m_bComplete = m_bComplete && m_pVertexDecl;
    m_bGlow = false;
    m_bFocusBlur = false;
    m_vBrightness.Set(0.0f);
    g_Timer.Start(false);
}

RenderDeviceD3D::~RenderDeviceD3D()
{
    Unbind();
    ReleaseAll();
}

// The Direct3D device keeps a reference to everything bound to it: a released target, texture
// or buffer still bound would outlive this object and make the next device reset fail.
void RenderDeviceD3D::Unbind()
{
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

const RenderDeviceD3D::ProgramSource* RenderDeviceD3D::Programs(DWORD& dwCount)
{
    static const ProgramSource kPrograms[] = {
        {"vs_1_1", "blinn", NULL},
        {"ps_2_0", "normalgen", NULL},
        {"ps_2_0", "blinn1", NULL},
        {"ps_2_0", "blinn2", NULL},
        {"ps_2_0", "blinn1w", NULL},
        {"ps_2_0", "blinn2w", NULL},
        {"ps_2_0", "glow", NULL},
        {"ps_2_0", "hblur", NULL},
        {"ps_2_0", "vblur", NULL},
        {"ps_2_0", "blinn1", "NO_GLOW_MAP"},
        {"ps_2_0", "blinn2", "NO_GLOW_MAP"},
        {"ps_2_0", "blinn1w", "NO_GLOW_MAP"},
        {"ps_2_0", "blinn2w", "NO_GLOW_MAP"},
        {"ps_2_0", "blinn1", "GLOW_IN_EMISSIVE_ALPHA"},
        {"ps_2_0", "blinn2", "GLOW_IN_EMISSIVE_ALPHA"},
        {"ps_2_0", "blinn1w", "GLOW_IN_EMISSIVE_ALPHA"},
        {"ps_2_0", "blinn2w", "GLOW_IN_EMISSIVE_ALPHA"},
        {"ps_2_0", "glow", "OPAQUE_DIFFUSE"},
    };
    dwCount = sizeof(kPrograms) / sizeof(kPrograms[0]);
    return kPrograms;
}

void RenderDeviceD3D::CompileShaders()
{
    m_pNormalGenPS = CreatePixelShader("ps_2_0", kShaderFolder, "normalgen");
    m_pBlinn1PS = CreatePixelShader("ps_2_0", kShaderFolder, "blinn1");
    m_pBlinn2PS = CreatePixelShader("ps_2_0", kShaderFolder, "blinn2");
    m_pBlinn1wPS = CreatePixelShader("ps_2_0", kShaderFolder, "blinn1w");
    m_pBlinn2wPS = CreatePixelShader("ps_2_0", kShaderFolder, "blinn2w");
    m_pBlinnVS = CreateVertexShader("vs_1_1", kShaderFolder, "blinn");
    m_pGlowPS = CreatePixelShader("ps_2_0", kShaderFolder, "glow");
    m_pHBlurPS = CreatePixelShader("ps_2_0", kShaderFolder, "hblur");
    m_pVBlurPS = CreatePixelShader("ps_2_0", kShaderFolder, "vblur");
    m_bComplete =
        ASSERT_SOFT(m_pNormalGenPS && m_pBlinn1PS && m_pBlinn2PS && m_pBlinn1wPS && m_pBlinn2wPS && m_pBlinnVS) &&
        m_bComplete;
    m_bComplete = ASSERT_SOFT(m_pGlowPS && m_pHBlurPS && m_pVBlurPS) && m_bComplete;
}

void RenderDeviceD3D::CreateTargets()
{
    // The back buffer is captured before any render target is changed.
    if (!Made(m_pDevice->GetRenderTarget(0, &m_pBackBuffer)))
        m_pBackBuffer = NULL;
    const UINT uDepthWidth = std::max<UINT>(kDepthSize, GetWidth());
    const UINT uDepthHeight = std::max<UINT>(kDepthSize, GetHeight());
    if (Made(m_pDevice->CreateDepthStencilSurface(uDepthWidth, uDepthHeight, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                                  FALSE, &m_pDepthSurface, NULL)))
        Made(m_pDevice->SetDepthStencilSurface(m_pDepthSurface));
    else
        m_pDepthSurface = NULL;

    const DWORD dwWidth = GetWidth();
    const DWORD dwHeight = GetHeight();
    m_dwQuarterWidth = dwWidth >> 2;
    m_dwQuarterHeight = dwHeight >> 2;
    m_pFullQuadVB = CreateScreenQuad(dwWidth, dwHeight);
    m_pQuarterQuadVB = CreateScreenQuad(m_dwQuarterWidth, m_dwQuarterHeight);
    m_pQuarterTex[0] = CreateRenderTexture(m_dwQuarterWidth, m_dwQuarterHeight);
    m_pQuarterTex[1] = CreateRenderTexture(m_dwQuarterWidth, m_dwQuarterHeight);
    if (!Made(m_pDevice->CreateDepthStencilSurface(m_dwQuarterWidth, m_dwQuarterHeight, D3DFMT_D24S8,
                                                   D3DMULTISAMPLE_NONE, 0, FALSE, &m_pQuarterDepth, NULL)))
        m_pQuarterDepth = NULL;

    for (int i = 0; i < 2; i++)
        if (m_pQuarterTex[i] && !Made(m_pQuarterTex[i]->GetSurfaceLevel(0, &m_pQuarterSurf[i])))
            m_pQuarterSurf[i] = NULL;

    m_bComplete = m_bComplete && m_pBackBuffer && m_pDepthSurface && m_pFullQuadVB && m_pQuarterQuadVB &&
                  m_pQuarterSurf[0] && m_pQuarterSurf[1] && m_pQuarterDepth;
}

IDirect3DVertexBuffer9* RenderDeviceD3D::CreateScreenQuad(DWORD dwWidth, DWORD dwHeight)
{
    IDirect3DVertexBuffer9* pVB = NULL;
    if (!Made(m_pDevice->CreateVertexBuffer(4 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, SCREENVERTEX_FVF,
                                            D3DPOOL_DEFAULT, &pVB, NULL)))
        return NULL;
    void* pData = NULL;
    if (!Made(pVB->Lock(0, 0, &pData, 0)))
    {
        pVB->Release();
        return NULL;
    }
    Motion::FillScreenQuad(static_cast<ScreenVertex*>(pData), dwWidth, dwHeight);
    pVB->Unlock();
    return pVB;
}

IDirect3DTexture9* RenderDeviceD3D::CreateRenderTexture(DWORD dwWidth, DWORD dwHeight)
{
    IDirect3DTexture9* pTexture = NULL;
    if (!Made(m_pDevice->CreateTexture(dwWidth, dwHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                       &pTexture, NULL)))
        return NULL;
    return pTexture;
}

void RenderDeviceD3D::CreateDefaultTextures()
{
    const D3DCOLOR acolors[4] = {0x00000000, 0xFFFFFFFF, 0x00000000, 0xFFFFFFFF};
    for (int i = 0; i < 4; i++)
    {
        m_pDefaultTex[i] = CreateRenderTexture(2, 2);
        IDirect3DSurface9* pSurface = NULL;
        if (m_pDefaultTex[i] && Made(m_pDefaultTex[i]->GetSurfaceLevel(0, &pSurface)))
        {
            Made(m_pDevice->ColorFill(pSurface, NULL, acolors[i]));
            pSurface->Release();
        }
        else
            ReleaseObject(m_pDefaultTex[i]);
        m_bComplete = m_bComplete && m_pDefaultTex[i];
    }
}

void RenderDeviceD3D::ReleaseAll()
{
    ReleaseObject(m_pVertexDecl);
    ReleaseObject(m_pNormalGenPS);
    ReleaseObject(m_pBlinn1PS);
    ReleaseObject(m_pBlinn2PS);
    ReleaseObject(m_pBlinn1wPS);
    ReleaseObject(m_pBlinn2wPS);
    ReleaseObject(m_pBlinnVS);
    ReleaseObject(m_pGlowPS);
    ReleaseObject(m_pHBlurPS);
    ReleaseObject(m_pVBlurPS);
    for (auto& apVariants : m_apBlinnVariantPS)
        for (IDirect3DPixelShader9*& pVariant : apVariants)
            ReleaseObject(pVariant);
    ReleaseObject(m_pGlowOpaquePS);
    ReleaseObject(m_pBackBuffer);
    ReleaseObject(m_pDepthSurface);
    ReleaseObject(m_pQuarterTex[0]);
    ReleaseObject(m_pQuarterTex[1]);
    ReleaseObject(m_pQuarterSurf[0]);
    ReleaseObject(m_pQuarterSurf[1]);
    ReleaseObject(m_pQuarterDepth);
    for (int i = 0; i < 4; i++)
        ReleaseObject(m_pDefaultTex[i]);
    ReleaseObject(m_pFullQuadVB);
    ReleaseObject(m_pQuarterQuadVB);
}

// ------------------------------------------------------------------------------------------------
// Shaders

namespace
{

// The compiled code of the program <szFolder><szName><szExtension> (entry point "main"), or null
// when it does not compile.
ID3DXBuffer* CompileShader(const char* szProfile, const char* szFolder, const char* szName, const char* szExtension,
                           const D3DXMACRO* pDefines)
{
    const String path = String(szFolder) + szName + szExtension;
    ID3DXBuffer* pCode = NULL;
    if (SUCCEEDED(D3DXCompileShaderFromFileA(path.CStr(), pDefines, NULL, "main", szProfile, 0, &pCode, NULL, NULL)))
        return pCode;
    ReleaseObject(pCode);
    return NULL;
}

} // namespace

IDirect3DVertexShader9* RenderDeviceD3D::CreateVertexShader(const char* szProfile, const char* szFolder,
                                                            const char* szName)
{
    ID3DXBuffer* pCode = CompileShader(szProfile, szFolder, szName, ".vsh", NULL);
    if (pCode == NULL)
    {
        PrintMessage("Motion Error: RenderDeviceD3D::CreateVertexShader() -> Error compiling D3DVertex Shader.\n");
        return NULL;
    }
    IDirect3DVertexShader9* pShader = NULL;
    const HRESULT hret = m_pDevice->CreateVertexShader(static_cast<const DWORD*>(pCode->GetBufferPointer()), &pShader);
    pCode->Release();
    if (FAILED(hret))
    {
        PrintMessage("Motion Error: RenderDeviceD3D::CreateVertexShader() -> Error creating D3DVertex Shader.\n");
        return NULL;
    }
    return pShader;
}

IDirect3DPixelShader9* RenderDeviceD3D::CreatePixelShader(const char* szProfile, const char* szFolder,
                                                          const char* szName, const D3DXMACRO* pDefines)
{
    ID3DXBuffer* pCode = CompileShader(szProfile, szFolder, szName, ".psh", pDefines);
    if (pCode == NULL)
    {
        PrintMessage("Motion Error: RenderDeviceD3D::CreatePixelShader() -> Error compiling Pixel Shader.\n");
        return NULL;
    }
    IDirect3DPixelShader9* pShader = NULL;
    const HRESULT hret = m_pDevice->CreatePixelShader(static_cast<const DWORD*>(pCode->GetBufferPointer()), &pShader);
    pCode->Release();
    if (FAILED(hret))
    {
        PrintMessage("Motion Error: RenderDeviceD3D::CreatePixelShader() -> Error creating Pixel Shader.\n");
        return NULL;
    }
    return pShader;
}

namespace
{

const char* const kBlinnNames[4] = {"blinn1", "blinn2", "blinn1w", "blinn2w"};

// Index of the main-pass program in kBlinnNames: light count, then whether the element is bumped.
int BlinnIndex(const RenderElement* e, bool bTwoLights)
{
    return (bTwoLights ? 1 : 0) + (e->m_bHasBump ? 0 : 2);
}

} // namespace

void RenderDeviceD3D::Variant(IDirect3DPixelShader9** ppVariant, const char* szName, const char* szDefine)
{
    const D3DXMACRO defines[2] = {{szDefine, "1"}, {NULL, NULL}};
    *ppVariant = CreatePixelShader("ps_2_0", kShaderFolder, szName, defines);
}

IDirect3DPixelShader9* RenderDeviceD3D::MainProgram(const RenderElement* e, bool bTwoLights)
{
    IDirect3DPixelShader9* const apFull[4] = {m_pBlinn1PS, m_pBlinn2PS, m_pBlinn1wPS, m_pBlinn2wPS};
    const int iProgram = BlinnIndex(e, bTwoLights);
    if (e->m_dwGlowSource == GLOW_MAP)
        return apFull[iProgram];
    const int iVariant = e->m_dwGlowSource == GLOW_NONE ? 0 : 1;
    IDirect3DPixelShader9** ppVariant = &m_apBlinnVariantPS[iProgram][iVariant];
    if (!m_abBlinnVariantTried[iProgram][iVariant])
    {
        m_abBlinnVariantTried[iProgram][iVariant] = true;
        Variant(ppVariant, kBlinnNames[iProgram], iVariant == 0 ? "NO_GLOW_MAP" : "GLOW_IN_EMISSIVE_ALPHA");
    }
    // A variant that did not compile falls back on the full program, which reads the glow map
    // (still bound) and draws the same picture.
    return *ppVariant != NULL ? *ppVariant : apFull[iProgram];
}

IDirect3DPixelShader9* RenderDeviceD3D::GlowProgram(const RenderElement* e)
{
    if (!e->m_bOpaqueDiffuse)
        return m_pGlowPS;
    if (!m_bGlowOpaqueTried)
    {
        m_bGlowOpaqueTried = true;
        Variant(&m_pGlowOpaquePS, "glow", "OPAQUE_DIFFUSE");
    }
    return m_pGlowOpaquePS != NULL ? m_pGlowOpaquePS : m_pGlowPS;
}

void RenderDeviceD3D::PrepareElementPrograms(const RenderElement* e, bool bTwoLights)
{
    MainProgram(e, bTwoLights);
    GlowProgram(e);
}

// ------------------------------------------------------------------------------------------------
// Interface operations

void RenderDeviceD3D::SetRenderState(DWORD dwState, DWORD dwValue)
{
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
    if (pMaterial == NULL || pMaterial->m_iKind != MATERIAL_STANDARD)
        return;
    const StandardMaterial* pStandard = static_cast<StandardMaterial*>(pMaterial);
    auto color = [](const Vector3& v) { return D3DCOLORVALUE{v.x, v.y, v.z, 0.0f}; };
    D3DMATERIAL9 material;
    material.Diffuse = color(pStandard->m_vDiffuse);
    material.Ambient = color(pStandard->m_vAmbient);
    material.Specular = color(pStandard->m_vSpecular);
    material.Emissive = color(pStandard->m_vEmissive);
    material.Power = pStandard->m_fSpecularLevel;
    m_pDevice->SetMaterial(&material);
}

void RenderDeviceD3D::SetTexture(Texture*) {}

void RenderDeviceD3D::SetWorld(const Matrix* pWorld)
{
    ASSERT(pWorld != NULL);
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
    m_pDevice->SetRenderTarget(0, m_pBackBuffer);
    m_pDevice->SetDepthStencilSurface(m_pDepthSurface);
    m_pDevice->Clear(0, NULL, D3DCLEAR_TARGET, dwColor, 1.0f, 0);
    IDirect3DSurface9* apSurfaces[2] = {m_pQuarterSurf[0], m_pQuarterSurf[1]};
    for (IDirect3DSurface9* pSurface : apSurfaces)
        if (pSurface)
            m_pDevice->ColorFill(pSurface, NULL, kOpaqueBlack);
}

void RenderDeviceD3D::ClearZ(float fZ)
{
    if (m_pQuarterSurf[0] && m_pQuarterDepth)
    {
        m_pDevice->SetRenderTarget(0, m_pQuarterSurf[0]);
        m_pDevice->SetDepthStencilSurface(m_pQuarterDepth);
        m_pDevice->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0, 1.0f - fZ, 0);
    }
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
    return SUCCEEDED(m_pDevice->BeginScene());
}

void RenderDeviceD3D::EndScene()
{
    m_pDevice->EndScene();
}

void RenderDeviceD3D::SetGlow(bool bEnable, float fIntensity, DWORD dwPasses)
{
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
// Normal maps and screen quads

bool RenderDeviceD3D::GenerateNormalMap(RenderElement* e, float fBumpScale)
{
    ASSERT(e != NULL);
    // A device without its programs cannot draw the map; the scene reports the failure.
    if (!m_bComplete)
        return false;
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_pDevice->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    m_pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    BindTexture(0, e->m_pBumpTex);
    m_pDevice->SetTexture(1, NULL);
    m_pDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);

    D3DSURFACE_DESC desc;
    e->m_pNormalMap->GetLevelDesc(0, &desc);
    const float w = static_cast<float>(desc.Width);
    const float h = static_cast<float>(desc.Height);
    const Vector4 avConstants[2] = {Vector4(1.0f / w, 1.0f / h, w, h), Vector4(fBumpScale, 0.0f, 0.0f, 0.0f)};
    m_pDevice->SetPixelShaderConstantF(0, &avConstants[0].x, 2);
    m_pDevice->SetPixelShader(m_pNormalGenPS);
    m_pDevice->SetRenderTarget(0, e->m_pNormalSurf);
    SetViewport(0, 0, desc.Width, desc.Height);

    m_pDevice->SetStreamSource(0, e->m_pQuadVB, 0, sizeof(ScreenVertex));
    m_pDevice->SetFVF(SCREENVERTEX_FVF);
    m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    e->m_pNormalMap->GenerateMipSubLevels();
    return true;
}

void RenderDeviceD3D::DrawScreenQuad(IDirect3DSurface9* pTarget, IDirect3DTexture9* pSource,
                                     IDirect3DVertexBuffer9* pQuadVB)
{
    D3DSURFACE_DESC desc;
    pTarget->GetDesc(&desc);
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    m_pDevice->SetRenderTarget(0, pTarget);
    SetViewport(0, 0, desc.Width, desc.Height);
    m_pDevice->SetTexture(0, pSource);
    m_pDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_pDevice->SetStreamSource(0, pQuadVB, 0, sizeof(ScreenVertex));
    m_pDevice->SetFVF(SCREENVERTEX_FVF);
    m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

// ------------------------------------------------------------------------------------------------
// Scene rendering

void RenderDeviceD3D::BindTexture(DWORD dwStage, IDirect3DTexture9* pTexture)
{
    m_pDevice->SetTexture(dwStage, pTexture);
    m_pDevice->SetTextureStageState(dwStage, D3DTSS_TEXCOORDINDEX, 0);
    m_pDevice->SetTextureStageState(dwStage, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(dwStage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
}

void RenderDeviceD3D::DisableStage(DWORD dwStage)
{
    m_pDevice->SetTexture(dwStage, NULL);
    m_pDevice->SetTextureStageState(dwStage, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// Vertex constants c0..c12 of both scene passes, from m_World as SetWorld left it.
void RenderDeviceD3D::SetMeshConstants(const Matrix& world, const Matrix& proj)
{
    SetWorld(&world);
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
    SceneD3D* pSceneD3D = static_cast<SceneD3D*>(pScene);
    m_pDevice->SetVertexDeclaration(m_pVertexDecl);
    m_pDevice->SetStreamSource(0, pSceneD3D->m_pVertexBuffer, 0, sizeof(ShaderVertex));
    m_pDevice->SetIndices(pSceneD3D->m_pIndexBuffer);
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_pDevice->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    if (m_bGlow || m_bFocusBlur)
        RenderGlowSource(pSceneD3D);
    RenderMain(pSceneD3D);
    for (DWORD dwStage = 0; dwStage < 4; dwStage++)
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

namespace
{

void DrawRange(IDirect3DDevice9* pDevice, const MeshRange* r)
{
    pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, r->m_pMesh->m_dwFirstVertex, r->m_pMesh->m_dwNumVertices,
                                  r->m_dwStartIndex, r->m_dwTriangles);
}

} // namespace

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
        BindTexture(0, e->m_pDiffuseTex);
        DisableStage(1);
        BindTexture(2, e->m_pEmissiveTex);
        BindTexture(3, e->m_pBumpTex);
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
            m_pDevice->SetVertexShader(m_pBlinnVS);
            m_pDevice->SetPixelShader(GlowProgram(e));
            DrawRange(m_pDevice, *r);
        }
    }
    SetGlowTextureBias(0.0f);
}

// Mip-level bias of the samplers the glow program reads (diffuse, emissive, bump).
void RenderDeviceD3D::SetGlowTextureBias(float fBias)
{
    DWORD dwBias;
    std::memcpy(&dwBias, &fBias, sizeof(dwBias));
    const DWORD adwSamplers[3] = {0, 2, 3};
    for (DWORD dwSampler : adwSamplers)
        m_pDevice->SetSamplerState(dwSampler, D3DSAMP_MIPMAPLODBIAS, dwBias);
}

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
    const Light* pLight0 = *lights.Begin();
    const Light* pLight1 = lights.Count() > 1 ? lights.First()->m_next->m_data : NULL;
    const Vector4 light0 = LightPosition(pLight0);
    const Vector4 color0 = LightColor(pLight0);
    const Vector4 eye(m_vCameraPos.x, m_vCameraPos.y, m_vCameraPos.z, 1.0f);
    const Vector4 one(1.0f);

    for (List<RenderElement*>::Iterator it = pScene->m_Elements.Begin(); it != pScene->m_Elements.End(); it++)
    {
        RenderElement* e = *it;
        const StandardMaterial* m = e->m_pMaterial;
        m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        m_pDevice->SetRenderState(D3DRS_SRCBLEND, e->m_dwSrcBlend);
        m_pDevice->SetRenderState(D3DRS_DESTBLEND, e->m_dwDestBlend);
        BindTexture(0, e->m_pDiffuseTex);
        BindTexture(1, e->m_pNormalMap);
        BindTexture(2, e->m_pEmissiveGlowTex != NULL ? e->m_pEmissiveGlowTex : e->m_pEmissiveTex);
        BindTexture(3, e->m_pBumpTex);
        BindTexture(4, e->m_pGlowTex);

        const float fGloss = m->m_fGlossiness * 150.0f;
        const Vector4 terms(m->m_fSpecularLevel * 8.0f, fGloss < 4.0f ? 4.0f : fGloss,
                            e->m_bHasDiffuse ? 1.0f : m->m_fOpacity, 1.0f);
        const Vector4 emissive = e->m_bHasEmissive ? Vector4(0.0f) : Rgb(m->m_vEmissive, 0.0f);
        const Vector4 ambient = Rgb(m->m_vAmbient, 1.0f);
        const Vector4 diffuse = e->m_bHasDiffuse ? Vector4(1.0f) : Rgb(m->m_vDiffuse, 1.0f);
        const Vector4 specular = Rgb(m->m_vSpecular, 1.0f);
        for (List<MeshRange*>::Iterator r = e->m_Ranges.Begin(); r != e->m_Ranges.End(); r++)
        {
            SetMeshConstants((*r)->m_pMesh->m_AnimWorldMatrix, m_Proj);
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
                const Vector4 light1 = LightPosition(pLight1);
                const Vector4 color1 = LightColor(pLight1);
                m_pDevice->SetVertexShaderConstantF(14, &light1.x, 1);
                m_pDevice->SetPixelShaderConstantF(8, &light1.x, 1);
                m_pDevice->SetPixelShaderConstantF(9, &color1.x, 1);
            }
            m_pDevice->SetPixelShader(MainProgram(e, pLight1 != NULL));
            m_pDevice->SetVertexShader(m_pBlinnVS);
            DrawRange(m_pDevice, *r);
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Post effects

void RenderDeviceD3D::SetBlurConstants(float fIntensity)
{
    const Vector4 avConstants[2] = {
        Vector4(1.0f / static_cast<float>(m_dwQuarterWidth), 1.0f / static_cast<float>(m_dwQuarterHeight), 0.5f, 0.5f),
        Vector4(fIntensity, 0.0f, 0.0f, 0.0f)};
    m_pDevice->SetPixelShaderConstantF(0, &avConstants[0].x, 2);
}

void RenderDeviceD3D::ComposeGlow()
{
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    SetBlurConstants(m_fGlowIntensity);
    m_pDevice->SetDepthStencilSurface(m_pQuarterDepth);
    for (DWORD dwPass = 0; dwPass < m_dwGlowPasses; dwPass++)
    {
        m_pDevice->SetPixelShader(m_pHBlurPS);
        DrawScreenQuad(m_pQuarterSurf[1], m_pQuarterTex[0], m_pQuarterQuadVB);
        m_pDevice->SetPixelShader(m_pVBlurPS);
        DrawScreenQuad(m_pQuarterSurf[0], m_pQuarterTex[1], m_pQuarterQuadVB);
    }
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    m_pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    m_pDevice->SetPixelShader(NULL);
    m_pDevice->SetDepthStencilSurface(m_pDepthSurface);
    DrawScreenQuad(m_pBackBuffer, m_pQuarterTex[0], m_pFullQuadVB);
}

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
        m_pDevice->SetPixelShader(m_pHBlurPS);
        DrawScreenQuad(m_pQuarterSurf[0], m_pQuarterTex[1], m_pQuarterQuadVB);
        if (dwPass == 0)
        {
            m_pDevice->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
            m_pDevice->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
        }
        m_pDevice->SetPixelShader(m_pVBlurPS);
        DrawScreenQuad(m_pQuarterSurf[1], m_pQuarterTex[0], m_pQuarterQuadVB);
    }
    m_pDevice->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    m_pDevice->SetPixelShader(NULL);
    m_pDevice->SetDepthStencilSurface(m_pDepthSurface);
    DrawScreenQuad(m_pBackBuffer, m_pQuarterTex[1], m_pFullQuadVB);
}
