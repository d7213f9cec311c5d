// The render device's resources: its render targets and depth surfaces, default textures and
// screen quads, the normal maps it draws for elements and the packed textures it shares.
#include "game/motion/d3d/renderdeviced3d.h"

#include <algorithm>

#include "game/motion/d3d/renderdeviced3dimpl.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/assertion.h"

using namespace Motion::D3DDevice;

namespace
{

// The main depth surface is fixed in size: back buffers up to 1024 x 1024 share it. A larger
// back buffer gets one of its own size on that side, since drawing is clipped to the smaller of
// the render target and the depth surface.
constexpr UINT kDepthSize = 1024;

} // namespace

namespace Motion
{

// Writes four corners in triangle-strip order, (0,h), (0,0), (w,h), (w,0), so two triangles cover
// a width-by-height rectangle. The last pair of each vertex runs from 0 to 1 over the same
// corners, so (0,h) gets 0,1 and (w,0) gets 1,0. The caller must provide room for four vertices.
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

void RenderDeviceD3D::CreateTargets()
{
    // The back buffer is captured before any render target is changed.
    if (!Made(m_pDevice->GetRenderTarget(0, &m_pBackBuffer)))
        m_pBackBuffer = NULL;
    // Each side is the larger of 1024 and the back buffer's: a 1280 x 720 back buffer gets a 1280
    // x 1024 depth surface.
    const UINT uDepthWidth = std::max<UINT>(kDepthSize, GetWidth());
    const UINT uDepthHeight = std::max<UINT>(kDepthSize, GetHeight());
    if (Made(m_pDevice->CreateDepthStencilSurface(uDepthWidth, uDepthHeight, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                                  FALSE, &m_pDepthSurface, NULL)))
        Made(m_pDevice->SetDepthStencilSurface(m_pDepthSurface));
    else
        m_pDepthSurface = NULL;

    const DWORD dwWidth = GetWidth();
    const DWORD dwHeight = GetHeight();
    // The quarter size is a shift that rounds down: 1280 x 720 gives 320 x 180, and a width of
    // 1023 gives 255. The quarter quad, both quarter textures and the quarter depth surface share
    // this size, so a quarter pass has a target and depth of equal size.
    m_dwQuarterWidth = dwWidth >> 2;
    m_dwQuarterHeight = dwHeight >> 2;
    m_pFullQuadVB = CreateScreenQuad(dwWidth, dwHeight);
    m_pQuarterQuadVB = CreateScreenQuad(m_dwQuarterWidth, m_dwQuarterHeight);
    m_pQuarterTex[0] = CreateRenderTexture(m_dwQuarterWidth, m_dwQuarterHeight);
    m_pQuarterTex[1] = CreateRenderTexture(m_dwQuarterWidth, m_dwQuarterHeight);
    if (!Made(m_pDevice->CreateDepthStencilSurface(m_dwQuarterWidth, m_dwQuarterHeight, D3DFMT_D24S8,
                                                   D3DMULTISAMPLE_NONE, 0, FALSE, &m_pQuarterDepth, NULL)))
        m_pQuarterDepth = NULL;

    // Level 0 of each quarter texture is the surface a pass renders into; a texture that was not
    // created is skipped here and caught by the check below.
    for (int i = 0; i < 2; i++)
        if (m_pQuarterTex[i] && !Made(m_pQuarterTex[i]->GetSurfaceLevel(0, &m_pQuarterSurf[i])))
            m_pQuarterSurf[i] = NULL;

    // The flag is and-ed with its earlier value, so a failure found before this call stays, and
    // any null object here clears it.
    m_bComplete = m_bComplete && m_pBackBuffer && m_pDepthSurface && m_pFullQuadVB && m_pQuarterQuadVB &&
                  m_pQuarterSurf[0] && m_pQuarterSurf[1] && m_pQuarterDepth;
}

IDirect3DVertexBuffer9* RenderDeviceD3D::CreateScreenQuad(DWORD dwWidth, DWORD dwHeight)
{
    IDirect3DVertexBuffer9* pVB = NULL;
    // Four vertices of write-only memory in the default pool; if the lock fails the buffer is
    // released, so a null return leaves nothing behind.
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

// One level, usable as a render target, so a pass can draw into it and a later pass can sample it.
// Returns null on failure.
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
    // Colours are ARGB: slots 1 and 3 are opaque white, and slots 0 and 2 are all zero. Scenes use
    // slot 0 for a missing emissive map, 1 for diffuse, 2 for bump and 3 for glow.
    const D3DCOLOR acolors[4] = {0x00000000, 0xFFFFFFFF, 0x00000000, 0xFFFFFFFF};
    for (int i = 0; i < 4; i++)
    {
        m_pDefaultTex[i] = CreateRenderTexture(2, 2);
        IDirect3DSurface9* pSurface = NULL;
        if (m_pDefaultTex[i] && Made(m_pDefaultTex[i]->GetSurfaceLevel(0, &pSurface)))
        {
            // ColorFill works on default-pool surfaces, which is the pool CreateRenderTexture
            // uses.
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

bool RenderDeviceD3D::GenerateNormalMap(RenderElement* e, float fBumpScale)
{
    ASSERT(e != NULL);
    // A device without its programs cannot draw the map; the scene reports the failure.
    if (!m_bComplete)
        return false;
    // Every state the pass relies on is set here rather than assumed: with no blending, culling or
    // depth test, the quad's output replaces the map's texels whatever was there before.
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
    // c0 holds the texel step and the map's size, and c1 holds the bump scale in x. A 256 x 256
    // map at scale 10 gives c0 = (1/256, 1/256, 256, 256) and c1 = (10, 0, 0, 0).
    const Vector4 avConstants[2] = {Vector4(1.0f / w, 1.0f / h, w, h), Vector4(fBumpScale, 0.0f, 0.0f, 0.0f)};
    m_pDevice->SetPixelShaderConstantF(0, &avConstants[0].x, 2);
    m_pDevice->SetPixelShader(PixelProgram(PROGRAM_NORMALGEN));
    // The target and viewport both take the map's own size, so the element's quad, which was built
    // to that size, covers it exactly.
    m_pDevice->SetRenderTarget(0, e->m_pNormalSurf);
    SetViewport(0, 0, desc.Width, desc.Height);

    m_pDevice->SetStreamSource(0, e->m_pQuadVB, 0, sizeof(ScreenVertex));
    m_pDevice->SetFVF(SCREENVERTEX_FVF);
    m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    // Only level 0 was drawn. The map was created with automatic mipmaps, and this call rebuilds
    // its lower levels from level 0.
    e->m_pNormalMap->GenerateMipSubLevels();
    return true;
}

PackedTextureD3D* RenderDeviceD3D::SharePackedTexture(TextureD3D* pEmissive, TextureD3D* pGlow)
{
    ASSERT(pEmissive != NULL && pGlow != NULL);
    // Resource ids name the pair: unique among live textures, and never reused.
    String name;
    // The name is the emissive id, a plus sign and the glow id. Ids 7 and 12 give "7+12", while 12
    // and 7 name a different resource, so the argument order matters.
    name.Format("%u+%u", static_cast<unsigned>(pEmissive->GetId()), static_cast<unsigned>(pGlow->GetId()));
    PackedTextureD3D* pPacked =
        static_cast<PackedTextureD3D*>(m_ResourceManager.Create(PACKED_TEXTURE_TYPE_ID, name.CStr()));
    if (pPacked == NULL)
        return NULL;
    // Pack does no work when the resource already holds these two source textures, so asking again
    // for a pair that was already packed is cheap.
    if (!pPacked->Pack(pEmissive, pGlow))
    {
        // Kept unreferenced: the pair is found not to pack once.
        pPacked->Release();
        return NULL;
    }
    return pPacked;
}
