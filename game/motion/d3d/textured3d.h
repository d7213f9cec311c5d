// The Direct3D texture: a picture file loaded by D3DX into a managed IDirect3DTexture9 with its
// full mip chain. The scene preparation reaches the wrapped texture through m_pTexture.
#pragma once

#include <d3d9.h>

#include "game/motion/core/texture.h"

class TextureD3D final : public Texture
{
public:
    explicit TextureD3D(RenderDevice* pDevice);
    // Not virtual: the texture factory picks the destructor by device type.
    ~TextureD3D();

    bool Load(const char* szFilename) override;
    void Unload() override;
    bool IsLoaded() override;
    // Level 0's size whatever the level: D3DX may have resized the picture to what the card takes.
    DWORD GetWidth(DWORD dwLevel) override;
    DWORD GetHeight(DWORD dwLevel) override;
    BYTE* GetPalette() override;
    DWORD GetNumLevels() override;
    Surface* GetSurface(DWORD dwLevel) override;
    DWORD Reserved1(DWORD dwValue) override;
    void Reserved2() override;

    DWORD m_dwWidth;
    DWORD m_dwHeight;
    IDirect3DDevice9* m_pDevice; // the application's device, not owned
    IDirect3DTexture9* m_pTexture;
};
