// The Direct3D texture: a picture file loaded by D3DX into a managed IDirect3DTexture9 with its
// full mip chain, and what its texels are known to be, worked out once per load. The scene
// preparation reaches the wrapped texture through m_pTexture.
//
// The packed texture: an emissive map with a grey glow map in its alpha, made once per pair of
// textures and shared through the render device's resource manager.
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

    // Whether every texel of every level has alpha 1 (a picture loaded without alpha has none
    // to read) and whether every one is grey (red, green and blue equal); false when the
    // texture cannot be read, or none is loaded. Each is read from the texels once per load, on
    // its first request: materials sharing the texture ask again for free, and a texture no
    // material asks about is never read.
    bool IsOpaque() const;
    bool IsGrey() const;

    DWORD m_dwWidth;
    DWORD m_dwHeight;
    IDirect3DDevice9* m_pDevice; // the application's device, not owned
    IDirect3DTexture9* m_pTexture;

private:
    enum Fact
    {
        FACT_UNKNOWN,
        FACT_FALSE,
        FACT_TRUE
    };

    mutable Fact m_eOpaque;
    mutable Fact m_eGrey;
};

// The emissive map with the grey glow map in its alpha, level for level, so that the main pass
// reads both at once: filtering treats the channels alike, so it reads the same values.
class PackedTextureD3D final : public Resource
{
public:
    explicit PackedTextureD3D(IDirect3DDevice9* pDevice);
    // Not virtual: the factory below destroys it as its own type.
    ~PackedTextureD3D();

    PackedTextureD3D(const PackedTextureD3D&) = delete;
    PackedTextureD3D& operator=(const PackedTextureD3D&) = delete;

    // Packs the pair's pictures unless they were packed (or found not to pack) already; false
    // when they cannot be: the maps differ in size or levels, the glow map is not grey, or a
    // step fails.
    bool Pack(const TextureD3D* pEmissive, const TextureD3D* pGlow);
    // Null until packed.
    IDirect3DTexture9* GetTexture() const { return m_pTexture; }

private:
    IDirect3DDevice9* m_pDevice; // not owned
    IDirect3DTexture9* m_pTexture;
    // The pictures the pack was made from, held so that a reloaded texture is told from them.
    IDirect3DTexture9* m_pFromEmissive;
    IDirect3DTexture9* m_pFromGlow;
};

class PackedTextureFactory final : public ResourceFactory
{
public:
    explicit PackedTextureFactory(IDirect3DDevice9* pDevice) : m_pDevice(pDevice) {}

    Resource* Create() override;
    void Destroy(Resource* pRes) override;

private:
    IDirect3DDevice9* m_pDevice;
};
