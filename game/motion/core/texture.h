// The engine's image resource: a picture loaded from a file, with its mip levels, owned by the
// render device's resource manager under its file name.
#pragma once

#include "wintypes.h"
#include "game/utils/game/resourcemanager.h"

class RenderDevice;
class Surface;

// Resource type id of textures in a render device's resource manager.
constexpr DWORD TEXTURE_TYPE_ID = 0;
// Resource type id of textures a renderer makes from loaded ones and shares, named after them
// (the Direct3D renderer's emissive maps with a glow map packed in their alpha).
constexpr DWORD PACKED_TEXTURE_TYPE_ID = 1;

class Texture : public Resource
{
public:
    // Made unloaded; Load gives it its picture. The resource manager sets the name.
    explicit Texture(RenderDevice* pDevice);

    RenderDevice* GetDevice() const { return m_pDevice; }

    virtual bool Load(const char* szFilename) = 0;
    virtual void Unload() = 0;
    virtual bool IsLoaded() = 0;
    virtual DWORD GetWidth(DWORD dwLevel) = 0;
    virtual DWORD GetHeight(DWORD dwLevel) = 0;
    // 256 entries of 4 bytes (unused, red, green, blue) for a paletted texture, null otherwise.
    virtual BYTE* GetPalette() = 0;
    virtual DWORD GetNumLevels() = 0;
    // The software surface of that level (software renderer only).
    virtual Surface* GetSurface(DWORD dwLevel) = 0;
    virtual DWORD Reserved1(DWORD dwValue) = 0;
    virtual void Reserved2() = 0;

protected:
    RenderDevice* m_pDevice;
};

// Makes and destroys the textures of one render device, of the device's type.
class TextureFactory : public ResourceFactory
{
public:
    explicit TextureFactory(RenderDevice* pDevice);

    Resource* Create() override;
    void Destroy(Resource* pRes) override;

private:
    RenderDevice* m_pDevice;
};
