// A 2D picture drawn straight onto the screen with the D3DX sprite: the loading picture and the
// last scene's background and greetings. Draws on the raw Direct3D device, between the render
// device's BeginScene and EndScene.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include "wintypes.h"

// A source-rectangle member with this value selects the whole picture.
const INT IMAGE_WHOLE = 0xFFFF;

class Image
{
public:
    explicit Image(IDirect3DDevice9* pDevice);
    ~Image();

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Replaces the picture. The texture lives in the default pool, so an image does not survive
    // a device reset.
    bool Load(const char* szPath);

    // Centred on (fX, fY), rotated by fRotation degrees and scaled about the picture's centre.
    void Draw(float fX, float fY, float fScale, float fRotation, float fAlpha, INT iLeft = IMAGE_WHOLE,
              INT iTop = IMAGE_WHOLE, INT iRight = IMAGE_WHOLE, INT iBottom = IMAGE_WHOLE);
    // Top-left corner at (fX, fY), under the transform this image's sprite was last given.
    void DrawAt(float fX, float fY, float fAlpha, INT iLeft = IMAGE_WHOLE, INT iTop = IMAGE_WHOLE,
                INT iRight = IMAGE_WHOLE, INT iBottom = IMAGE_WHOLE);

    DWORD GetWidth() const { return m_dwWidth; }
    DWORD GetHeight() const { return m_dwHeight; }
    IDirect3DTexture9* GetTexture() const { return m_pTexture; }

private:
    RECT SourceRect(INT iLeft, INT iTop, INT iRight, INT iBottom) const;
    static D3DCOLOR AlphaColor(float fAlpha);
    bool CanDraw() const { return m_pSprite != NULL && m_pTexture != NULL; }

    DWORD m_dwWidth;
    DWORD m_dwHeight;
    IDirect3DDevice9* m_pDevice;
    IDirect3DTexture9* m_pTexture;
    ID3DXSprite* m_pSprite;
};
