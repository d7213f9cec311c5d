/*
 * Wraps Direct3D textures loaded from files, answers two cached questions about their pixels, and
 * builds packed textures that carry a grey glow map in the emissive map's alpha. Both the pixel
 * questions and the packing read texels through LockedLevel, which locks one level of a 32-bit
 * texture and unlocks it when it goes out of scope. A loaded texture's facts start unknown, are
 * computed on the first request, and are kept until the next Load or Unload. PackedTextureD3D
 * holds references to the two sources it was built from and rebuilds only when a source changes;
 * the factory creates and deletes these objects for the resource manager.
 */
#include "game/motion/d3d/textured3d.h"

#include <cstring>

#include <d3dx9.h>
#include <dxerr9.h>

#include "game/motion/core/renderdevice.h"
#include "game/utils/system/assertion.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"

namespace
{

template <class T>
void ReleaseObject(T*& pObject)
{
    if (pObject)
    {
        pObject->Release();
        pObject = NULL;
    }
}

// One level of a 32-bit texture (bytes B, G, R, A or X per texel), locked while the object lives.
class LockedLevel
{
public:
    // Only A8R8G8B8 and X8R8G8B8 levels are locked. Any other format, such as a compressed one,
    // reports itself as not locked, and callers treat it as unreadable.
    LockedLevel(IDirect3DTexture9* pTexture, UINT uLevel, DWORD dwFlags) : m_pTexture(pTexture), m_uLevel(uLevel)
    {
        m_bLocked = SUCCEEDED(pTexture->GetLevelDesc(uLevel, &m_desc)) &&
                    (m_desc.Format == D3DFMT_A8R8G8B8 || m_desc.Format == D3DFMT_X8R8G8B8) &&
                    SUCCEEDED(pTexture->LockRect(uLevel, &m_rect, NULL, dwFlags));
    }
    ~LockedLevel()
    {
        if (m_bLocked)
            m_pTexture->UnlockRect(m_uLevel);
    }
    LockedLevel(const LockedLevel&) = delete;
    LockedLevel& operator=(const LockedLevel&) = delete;

    bool IsLocked() const { return m_bLocked; }
    const D3DSURFACE_DESC& Desc() const { return m_desc; }
    // Rows are Pitch bytes apart, and the pitch may exceed four times the width: with a pitch of
    // 1,024, texel (3, 2) starts at byte 2,060.
    BYTE* Texel(UINT x, UINT y) const { return static_cast<BYTE*>(m_rect.pBits) + y * m_rect.Pitch + x * 4; }

private:
    IDirect3DTexture9* m_pTexture;
    UINT m_uLevel;
    D3DSURFACE_DESC m_desc;
    D3DLOCKED_RECT m_rect;
    bool m_bLocked;
};

// Whether every texel of every level passes; false when a level cannot be read.
template <class Test>
bool EveryTexel(IDirect3DTexture9* pTexture, Test test)
{
    // Mipmap levels are read as well, and the walk stops at the first texel that fails the test.
    for (DWORD dwLevel = 0; dwLevel < pTexture->GetLevelCount(); dwLevel++)
    {
        const LockedLevel level(pTexture, dwLevel, D3DLOCK_READONLY);
        // An unreadable level counts as a failure, so a texture in another format reports neither
        // grey nor, unless it is X8R8G8B8, opaque.
        if (!level.IsLocked())
            return false;
        for (UINT y = 0; y < level.Desc().Height; y++)
            for (UINT x = 0; x < level.Desc().Width; x++)
                if (!test(level.Texel(x, y)))
                    return false;
    }
    return true;
}

// Copies level dwLevel of the emissive map into the packed texture with the glow map's grey
// (its red) as alpha; false when a level cannot be locked.
bool PackLevel(IDirect3DTexture9* pEmissive, IDirect3DTexture9* pGlow, IDirect3DTexture9* pPacked, DWORD dwLevel)
{
    const LockedLevel emissive(pEmissive, dwLevel, D3DLOCK_READONLY);
    const LockedLevel glow(pGlow, dwLevel, D3DLOCK_READONLY);
    // The packed texture is locked for writing. All three locks end in reverse order when the
    // function returns, on every path.
    const LockedLevel packed(pPacked, dwLevel, 0);
    if (!emissive.IsLocked() || !glow.IsLocked() || !packed.IsLocked())
        return false;
    for (UINT y = 0; y < packed.Desc().Height; y++)
        for (UINT x = 0; x < packed.Desc().Width; x++)
        {
            BYTE* pOut = packed.Texel(x, y);
            // Bytes 0 to 2 are blue, green and red, so the emissive colour is copied whole. A grey
            // glow has equal channels, so its red byte stands for all three.
            std::memcpy(pOut, emissive.Texel(x, y), 3);
            pOut[3] = glow.Texel(x, y)[2];
        }
    return true;
}

// Null when the maps differ in size or levels or a step fails.
IDirect3DTexture9* PackGlowIntoEmissive(IDirect3DDevice9* pDevice, IDirect3DTexture9* pEmissive,
                                        IDirect3DTexture9* pGlow)
{
    D3DSURFACE_DESC emissive, glow;
    const DWORD dwLevels = pEmissive->GetLevelCount();
    // The two maps must match in top size and level count, for example both 256 x 256 with 9
    // levels. Since each level halves from the same top size, every level then matches as well.
    if (FAILED(pEmissive->GetLevelDesc(0, &emissive)) || FAILED(pGlow->GetLevelDesc(0, &glow)) ||
        emissive.Width != glow.Width || emissive.Height != glow.Height || pGlow->GetLevelCount() != dwLevels)
        return NULL;
    IDirect3DTexture9* pPacked = NULL;
    // The managed pool is used so that the levels can be locked and written.
    if (FAILED(pDevice->CreateTexture(emissive.Width, emissive.Height, dwLevels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                      &pPacked, NULL)))
        return NULL;
    bool bPacked = true;
    // The loop stops at the first level that fails; the partly built texture is then released and
    // null is returned.
    for (DWORD dwLevel = 0; bPacked && dwLevel < dwLevels; dwLevel++)
        bPacked = PackLevel(pEmissive, pGlow, pPacked, dwLevel);
    if (!bPacked)
        ReleaseObject(pPacked);
    return pPacked;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// TextureD3D

TextureD3D::TextureD3D(RenderDevice* pDevice)
    : Texture(pDevice),
      m_dwWidth(0),
      m_dwHeight(0),
      m_pDevice(pDevice->GetApplication()->GetDevice()),
      m_pTexture(NULL),
      m_eOpaque(FACT_UNKNOWN),
      m_eGrey(FACT_UNKNOWN)
{
}

TextureD3D::~TextureD3D()
{
    ReleaseObject(m_pTexture);
}

// Loading again replaces the texture; a load that fails leaves the one there was.
bool TextureD3D::Load(const char* szFilename)
{
    IDirect3DTexture9* pTexture = NULL;
    HRESULT hret = D3DXCreateTextureFromFileA(m_pDevice, szFilename, &pTexture);
    if (FAILED(hret))
    {
        PrintMessage("Motion Error: TextureD3D::Load() -> %s.\n", DXGetErrorString9(hret));
        return false;
    }
    if (m_pTexture)
        m_pTexture->Release();
    m_pTexture = pTexture;
    D3DSURFACE_DESC desc;
    m_pTexture->GetLevelDesc(0, &desc);
    m_dwWidth = desc.Width;
    m_dwHeight = desc.Height;
    // New pixels make the cached facts stale.
    m_eOpaque = FACT_UNKNOWN;
    m_eGrey = FACT_UNKNOWN;
    return true;
}

void TextureD3D::Unload()
{
    ASSERT(m_pTexture != NULL);
    ReleaseObject(m_pTexture);
    m_eOpaque = FACT_UNKNOWN;
    m_eGrey = FACT_UNKNOWN;
}
bool TextureD3D::IsOpaque() const
{
    if (m_pTexture == NULL)
        return false;
    if (m_eOpaque == FACT_UNKNOWN)
    {
        D3DSURFACE_DESC desc;
        // The fourth byte of a picture without alpha is no alpha: it reads as 1.
        const bool bOpaque = (SUCCEEDED(m_pTexture->GetLevelDesc(0, &desc)) && desc.Format == D3DFMT_X8R8G8B8) ||
                             EveryTexel(m_pTexture, [](const BYTE* pTexel) { return pTexel[3] == 0xFF; });
        // A texture that cannot be read is recorded as not opaque, and the fact stays until Load
        // or Unload resets it.
        m_eOpaque = bOpaque ? FACT_TRUE : FACT_FALSE;
    }
    return m_eOpaque == FACT_TRUE;
}

bool TextureD3D::IsGrey() const
{
    if (m_pTexture == NULL)
        return false;
    if (m_eGrey == FACT_UNKNOWN)
    {
        // Compares the blue, green and red bytes of every texel; alpha is ignored.
        const bool bGrey =
            EveryTexel(m_pTexture, [](const BYTE* pTexel) { return pTexel[0] == pTexel[1] && pTexel[1] == pTexel[2]; });
        m_eGrey = bGrey ? FACT_TRUE : FACT_FALSE;
    }
    return m_eGrey == FACT_TRUE;
}

bool TextureD3D::IsLoaded()
{
    return m_pTexture != NULL;
}

// The level argument is ignored, so level 0's size is returned for any level asked for.
DWORD TextureD3D::GetWidth(DWORD)
{
    return m_dwWidth;
}

DWORD TextureD3D::GetHeight(DWORD)
{
    return m_dwHeight;
}

BYTE* TextureD3D::GetPalette()
{
    return NULL;
}

DWORD TextureD3D::GetNumLevels()
{
    ASSERT(m_pTexture != NULL);
    return m_pTexture->GetLevelCount();
}

Surface* TextureD3D::GetSurface(DWORD)
{
    ASSERT(m_pTexture != NULL);
    return NULL;
}

DWORD TextureD3D::Reserved1(DWORD)
{
    return 0;
}

void TextureD3D::Reserved2() {}

// ------------------------------------------------------------------------------------------------
// PackedTextureD3D

PackedTextureD3D::PackedTextureD3D(IDirect3DDevice9* pDevice)
    : m_pDevice(pDevice),
      m_pTexture(NULL),
      m_pFromEmissive(NULL),
      m_pFromGlow(NULL)
{
}

PackedTextureD3D::~PackedTextureD3D()
{
    ReleaseObject(m_pTexture);
    ReleaseObject(m_pFromEmissive);
    ReleaseObject(m_pFromGlow);
}

bool PackedTextureD3D::Pack(const TextureD3D* pEmissive, const TextureD3D* pGlow)
{
    ASSERT(pEmissive != NULL && pGlow != NULL);
    if (pEmissive->m_pTexture == NULL || pGlow->m_pTexture == NULL)
        return false;
    // The pointers are compared with the textures held from the last call. The same pair returns
    // the earlier result with no work, while a reloaded source is a new texture object and causes
    // a repack. The AddRef below keeps the old objects alive, so a new texture cannot take their
    // address and be mistaken for them.
    if (pEmissive->m_pTexture != m_pFromEmissive || pGlow->m_pTexture != m_pFromGlow)
    {
        ReleaseObject(m_pTexture);
        ReleaseObject(m_pFromEmissive);
        ReleaseObject(m_pFromGlow);
        m_pFromEmissive = pEmissive->m_pTexture;
        m_pFromGlow = pGlow->m_pTexture;
        m_pFromEmissive->AddRef();
        m_pFromGlow->AddRef();
        // A glow map that is not grey leaves no packed texture, so Pack returns false. The sources
        // are still recorded, so a later call with the same pair fails at once.
        if (pGlow->IsGrey())
            m_pTexture = PackGlowIntoEmissive(m_pDevice, m_pFromEmissive, m_pFromGlow);
    }
    return m_pTexture != NULL;
}

Resource* PackedTextureFactory::Create()
{
    return TRACKED_NEW PackedTextureD3D(m_pDevice);
}

void PackedTextureFactory::Destroy(Resource* pRes)
{
    // The object is deleted as a PackedTextureD3D, so its destructor releases the packed texture
    // and both source references.
    delete static_cast<PackedTextureD3D*>(pRes);
}
