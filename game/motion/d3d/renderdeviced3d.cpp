#include "game/motion/d3d/renderdeviced3d.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <iterator>
#include <vector>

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
    m_bComplete = m_bComplete && m_pVertexDecl;
    m_bGlow = false;
    m_bFocusBlur = false;
    m_vBrightness.Set(0.0f);
    g_Timer.Start(false);
}

RenderDeviceD3D::~RenderDeviceD3D()
{
    Unbind();
    m_ResourceManager.UnregisterType(PACKED_TEXTURE_TYPE_ID);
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

// Every base program is compiled up front: the device is incomplete without them.
void RenderDeviceD3D::CompileShaders()
{
    bool bAll = true;
    for (int i = 0; i < NUM_BASE_PROGRAMS; i++)
    {
        const BaseProgramId eProgram = static_cast<BaseProgramId>(i);
        const bool bVertex = BaseProgram(eProgram).szProfile[0] == 'v';
        bAll = (bVertex ? VertexProgram(eProgram) != NULL : PixelProgram(eProgram) != NULL) && bAll;
    }
    m_bComplete = ASSERT_SOFT(bAll) && m_bComplete;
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
    m_Programs.ReleaseAll();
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
// Program variants

namespace
{

constexpr DWORD Stage(DWORD dwStage)
{
    return 1u << dwStage;
}

// Texture stages of the scene passes.
constexpr DWORD STAGE_DIFFUSE = 0;
constexpr DWORD STAGE_NORMAL = 1;
constexpr DWORD STAGE_EMISSIVE = 2;
constexpr DWORD STAGE_BUMP = 3;
constexpr DWORD STAGE_GLOW = 4;
constexpr DWORD NUM_SCENE_STAGES = 5;

constexpr DWORD kMainReads = Stage(STAGE_DIFFUSE) | Stage(STAGE_EMISSIVE) | Stage(STAGE_GLOW);

// In RenderDeviceD3D::BaseProgramId order.
const ProgramSource kBasePrograms[] = {
    {"vs_1_1", "blinn", 0, 0},
    {"ps_2_0", "normalgen", 0, Stage(0)},
    {"ps_2_0", "blinn1", 0, kMainReads | Stage(STAGE_NORMAL)},
    {"ps_2_0", "blinn2", 0, kMainReads | Stage(STAGE_NORMAL)},
    {"ps_2_0", "blinn1w", 0, kMainReads},
    {"ps_2_0", "blinn2w", 0, kMainReads},
    {"ps_2_0", "glow", 0, Stage(STAGE_DIFFUSE) | Stage(STAGE_EMISSIVE)},
    {"ps_2_0", "hblur", 0, Stage(0)},
    {"ps_2_0", "vblur", 0, Stage(0)},
};

// The texture read each define leaves out of the program it is compiled into.
struct DefineRead
{
    DWORD dwDefine;
    DWORD dwStage;
};
const DefineRead kLeftOut[] = {
    {DEFINE_NO_GLOW_MAP, STAGE_GLOW},
    {DEFINE_GLOW_IN_EMISSIVE_ALPHA, STAGE_GLOW},
    {DEFINE_OPAQUE_DIFFUSE, STAGE_DIFFUSE},
};

// The program variants are picked from these tables, and Programs() lists what they hold.
// The main-pass program by light count and whether the element is bump-mapped.
const RenderDeviceD3D::BaseProgramId kMainPrograms[2][2] = {
    {RenderDeviceD3D::PROGRAM_BLINN1W, RenderDeviceD3D::PROGRAM_BLINN1},
    {RenderDeviceD3D::PROGRAM_BLINN2W, RenderDeviceD3D::PROGRAM_BLINN2}};

// What the main-pass program leaves out, by the element's glow source.
DWORD GlowSourceDefines(GlowSource eSource)
{
    switch (eSource)
    {
    case GLOW_MAP: return 0;
    case GLOW_NONE: return DEFINE_NO_GLOW_MAP;
    case GLOW_IN_EMISSIVE_ALPHA: return DEFINE_GLOW_IN_EMISSIVE_ALPHA;
    case NUM_GLOW_SOURCES: break;
    }
    return 0;
}

// What the glow-source program leaves out, by whether the element's diffuse map is opaque.
const DWORD kDiffuseDefines[2] = {0, DEFINE_OPAQUE_DIFFUSE};

ProgramSource Variant(const ProgramSource& base, DWORD dwDefines)
{
    ProgramSource variant = base;
    variant.dwDefines = dwDefines;
    for (const DefineRead& read : kLeftOut)
        if (dwDefines & read.dwDefine)
            variant.dwStages &= ~Stage(read.dwStage);
    return variant;
}

std::vector<ProgramSource> ListPrograms()
{
    std::vector<ProgramSource> programs(std::begin(kBasePrograms), std::end(kBasePrograms));
    for (const auto& aByBump : kMainPrograms)
        for (RenderDeviceD3D::BaseProgramId eProgram : aByBump)
            for (int iSource = 0; iSource < NUM_GLOW_SOURCES; iSource++)
                if (const DWORD dwDefines = GlowSourceDefines(static_cast<GlowSource>(iSource)))
                    programs.push_back(Variant(kBasePrograms[eProgram], dwDefines));
    for (DWORD dwDefines : kDiffuseDefines)
        if (dwDefines != 0)
            programs.push_back(Variant(kBasePrograms[RenderDeviceD3D::PROGRAM_GLOW], dwDefines));
    return programs;
}

} // namespace

static_assert(sizeof(kBasePrograms) / sizeof(kBasePrograms[0]) == RenderDeviceD3D::NUM_BASE_PROGRAMS);

const ProgramSource& RenderDeviceD3D::BaseProgram(BaseProgramId eProgram)
{
    return kBasePrograms[eProgram];
}

const ProgramSource* RenderDeviceD3D::Programs(DWORD& dwCount)
{
    static const std::vector<ProgramSource> programs = ListPrograms();
    dwCount = static_cast<DWORD>(programs.size());
    return programs.data();
}

RenderDeviceD3D::PassProgram RenderDeviceD3D::MainProgram(const RenderElement* e, bool bTwoLights)
{
    const ProgramSource& full = kBasePrograms[kMainPrograms[bTwoLights ? 1 : 0][e->m_bHasBump ? 1 : 0]];
    const ProgramSource variant = Variant(full, GlowSourceDefines(e->m_eGlowSource));
    if (IDirect3DPixelShader9* pVariant = m_Programs.GetPixelShader(variant))
        return {pVariant, variant.dwStages};
    // A variant that does not compile leaves the full program, which reads every map the
    // element has (the glow map too) and draws the same picture.
    return {m_Programs.GetPixelShader(full), full.dwStages};
}

RenderDeviceD3D::PassProgram RenderDeviceD3D::GlowProgram(const RenderElement* e)
{
    const ProgramSource& full = kBasePrograms[PROGRAM_GLOW];
    const ProgramSource variant = Variant(full, kDiffuseDefines[e->m_bOpaqueDiffuse ? 1 : 0]);
    if (IDirect3DPixelShader9* pVariant = m_Programs.GetPixelShader(variant))
        return {pVariant, variant.dwStages};
    return {m_Programs.GetPixelShader(full), full.dwStages};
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
    m_pDevice->SetPixelShader(PixelProgram(PROGRAM_NORMALGEN));
    m_pDevice->SetRenderTarget(0, e->m_pNormalSurf);
    SetViewport(0, 0, desc.Width, desc.Height);

    m_pDevice->SetStreamSource(0, e->m_pQuadVB, 0, sizeof(ScreenVertex));
    m_pDevice->SetFVF(SCREENVERTEX_FVF);
    m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    e->m_pNormalMap->GenerateMipSubLevels();
    return true;
}

PackedTextureD3D* RenderDeviceD3D::SharePackedTexture(TextureD3D* pEmissive, TextureD3D* pGlow)
{
    ASSERT(pEmissive != NULL && pGlow != NULL);
    // Resource ids name the pair: unique among live textures, and never reused.
    String name;
    name.Format("%u+%u", static_cast<unsigned>(pEmissive->GetId()), static_cast<unsigned>(pGlow->GetId()));
    PackedTextureD3D* pPacked =
        static_cast<PackedTextureD3D*>(m_ResourceManager.Create(PACKED_TEXTURE_TYPE_ID, name.CStr()));
    if (pPacked == NULL)
        return NULL;
    if (!pPacked->Pack(pEmissive, pGlow))
    {
        // Kept unreferenced: the pair is found not to pack once.
        pPacked->Release();
        return NULL;
    }
    return pPacked;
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
        const PassProgram program = MainProgram(e, pLight1 != NULL);
        IDirect3DTexture9* const apTextures[NUM_SCENE_STAGES] = {
            e->m_pDiffuseTex, e->m_pNormalMap,
            e->m_pEmissiveGlowTex != NULL ? e->m_pEmissiveGlowTex : e->m_pEmissiveTex, NULL, e->m_pGlowTex};
        BindStages(program.dwStages, apTextures);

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
            m_pDevice->SetPixelShader(program.pShader);
            m_pDevice->SetVertexShader(VertexProgram(PROGRAM_BLINN_VS));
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
