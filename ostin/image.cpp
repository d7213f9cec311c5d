/*
 * Loads one picture file into a Direct3D texture and draws it with the image's own D3DX sprite.
 * The constructor makes the sprite, and Load swaps in a texture and records its size. Each draw
 * call first checks that both exist, opens and closes its own sprite batch, picks the source
 * rectangle with SourceRect and tints with AlphaColor. The destructor releases whichever of the
 * two is still held.
 */
#include "ostin/image.h"

#include "game/utils/system/assertion.h"
#include "game/utils/system/message.h"

namespace
{
const float DEG_TO_RAD = 0.017453292f;
} // namespace

// A failed sprite creation leaves the image unable to draw: Draw and DrawAt then do nothing.
Image::Image(IDirect3DDevice9* pDevice)
    : m_dwWidth(0),
      m_dwHeight(0),
      m_pDevice(pDevice),
      m_pTexture(NULL),
      m_pSprite(NULL)
{
    HRESULT hret = D3DXCreateSprite(m_pDevice, &m_pSprite);
    if (!ASSERT_SOFT(hret == D3D_OK))
        m_pSprite = NULL;
}

Image::~Image()
{
    if (m_pTexture != NULL)
    {
        m_pTexture->Release();
        m_pTexture = NULL;
    }
    if (m_pSprite != NULL)
    {
        m_pSprite->Release();
        m_pSprite = NULL;
    }
}

// On failure the image has no texture and keeps its previous size.
bool Image::Load(const char* szPath)
{
    // The earlier texture is released here so that it is not lost when the new one overwrites
    // m_pTexture.
    if (m_pTexture != NULL)
    {
        m_pTexture->Release();
        m_pTexture = NULL;
    }
    // Width and height 0 take the size from the file, and one mip level is made.
    HRESULT hret = D3DXCreateTextureFromFileExA(m_pDevice, szPath, 0, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT,
                                                D3DX_DEFAULT, D3DX_DEFAULT, 0, NULL, NULL, &m_pTexture);
    if (FAILED(hret) || m_pTexture == NULL)
    {
        m_pTexture = NULL;
        PrintMessage("Ostin Error: Image::Load() -> Failed loading \"%s\".\n", szPath);
        return false;
    }
    D3DSURFACE_DESC desc;
    m_pTexture->GetLevelDesc(0, &desc);
    m_dwWidth = desc.Width;
    m_dwHeight = desc.Height;
    return true;
}

// Only the first two diagonal elements take the scale, so a rotated picture is not scaled
// exactly uniformly; the picture is drawn as it always has been.
void Image::Draw(float fX, float fY, float fScale, float fRotation, float fAlpha, INT iLeft, INT iTop, INT iRight,
                 INT iBottom)
{
    if (!CanDraw())
        return;
    m_pSprite->Begin(D3DXSPRITE_ALPHABLEND);
    RECT rect = SourceRect(iLeft, iTop, iRight, iBottom);

    D3DXMATRIX transform;
    // Negating the angle turns a positive fRotation the opposite way to the D3DX Z rotation: 90
    // becomes -1.5708 radians.
    D3DXMatrixRotationZ(&transform, -fRotation * DEG_TO_RAD);
    transform._11 *= fScale;
    transform._22 *= fScale;
    // The sprite subtracts vCenter before this transform, so the translation puts the picture's
    // centre at (fX, fY).
    transform._41 = fX;
    transform._42 = fY;
    m_pSprite->SetTransform(&transform);

    // The centre is that of the whole picture, even when a smaller source rectangle is drawn.
    D3DXVECTOR3 vCenter(static_cast<float>(m_dwWidth) * 0.5f, static_cast<float>(m_dwHeight) * 0.5f, 0.0f);
    D3DXVECTOR3 vPosition(0.0f, 0.0f, 0.0f);
    m_pSprite->Draw(m_pTexture, &rect, &vCenter, &vPosition, AlphaColor(fAlpha));
    m_pSprite->End();
}

void Image::DrawAt(float fX, float fY, float fAlpha, INT iLeft, INT iTop, INT iRight, INT iBottom)
{
    if (!CanDraw())
        return;
    m_pSprite->Begin(D3DXSPRITE_ALPHABLEND);
    RECT rect = SourceRect(iLeft, iTop, iRight, iBottom);
    D3DXVECTOR3 vPosition(fX, fY, 0.0f);
    m_pSprite->Draw(m_pTexture, &rect, NULL, &vPosition, AlphaColor(fAlpha));
    m_pSprite->End();
}

RECT Image::SourceRect(INT iLeft, INT iTop, INT iRight, INT iBottom) const
{
    if (iLeft == IMAGE_WHOLE || iTop == IMAGE_WHOLE || iRight == IMAGE_WHOLE || iBottom == IMAGE_WHOLE)
        return RECT{0, 0, static_cast<LONG>(m_dwWidth), static_cast<LONG>(m_dwHeight)};
    return RECT{iLeft, iTop, iRight, iBottom};
}

D3DCOLOR Image::AlphaColor(float fAlpha)
{
    // The value is truncated, not rounded: fAlpha 0.5 gives 127 and the colour 0x7FFFFFFF, and the
    // white keeps the texture's own colours.
    DWORD dwAlpha = static_cast<DWORD>(static_cast<INT>(fAlpha * 255.0));
    return (dwAlpha << 24) | 0x00FFFFFF;
}
