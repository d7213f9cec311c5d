#include "game/motion/core/texture.h"

#include "game/motion/core/renderdevice.h"
#include "game/utils/system/mem.h"

// As with the devices, each renderer brings its own texture class.
#if __has_include("game/motion/soft/texturesoft.h")
#include "game/motion/soft/texturesoft.h"
#define MOTION_HAS_SOFTWARE_TEXTURE 1
#endif
#if __has_include("game/motion/d3d/textured3d.h")
#include "game/motion/d3d/textured3d.h"
#define MOTION_HAS_D3D_TEXTURE 1
#endif

Texture::Texture(RenderDevice* pDevice) : m_pDevice(pDevice) {}

TextureFactory::TextureFactory(RenderDevice* pDevice) : m_pDevice(pDevice)
{
    ASSERT(pDevice != NULL);
}

Resource* TextureFactory::Create()
{
    switch (m_pDevice->GetType())
    {
#ifdef MOTION_HAS_SOFTWARE_TEXTURE
    case DEVICE_SOFTWARE:
        return TRACKED_NEW TextureSoft(m_pDevice);
#endif
#ifdef MOTION_HAS_D3D_TEXTURE
    case DEVICE_D3D:
        return TRACKED_NEW TextureD3D(m_pDevice);
#endif
    default:
        return NULL;
    }
}

void TextureFactory::Destroy(Resource* pRes)
{
    ASSERT(pRes != NULL);
    switch (m_pDevice->GetType())
    {
#ifdef MOTION_HAS_SOFTWARE_TEXTURE
    case DEVICE_SOFTWARE:
        delete static_cast<TextureSoft*>(pRes);
        break;
#endif
#ifdef MOTION_HAS_D3D_TEXTURE
    case DEVICE_D3D:
        delete static_cast<TextureD3D*>(pRes);
        break;
#endif
    default: // Create makes no texture for another device type
        break;
    }
}
