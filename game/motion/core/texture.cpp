/*
 * Makes and destroys textures for a render device's resource manager. Both calls look up the
 * renderer row of the device's type at the time of the call, so each texture comes from, and goes
 * back to, its device's renderer.
 */
#include "game/motion/core/texture.h"

#include "game/motion/core/renderdevice.h"
#include "game/motion/core/renderers.h"
#include "game/utils/system/mem.h"

Texture::Texture(RenderDevice* pDevice) : m_pDevice(pDevice) {}

TextureFactory::TextureFactory(RenderDevice* pDevice) : m_pDevice(pDevice)
{
    ASSERT(pDevice != NULL);
}

Resource* TextureFactory::Create()
{
    const Motion::Renderer* pRenderer = Motion::FindRenderer(m_pDevice->GetType());
    return pRenderer != NULL ? pRenderer->pfnCreateTexture(m_pDevice) : NULL;
}

void TextureFactory::Destroy(Resource* pRes)
{
    ASSERT(pRes != NULL);
    // Create makes no texture for a device without a renderer.
    const Motion::Renderer* pRenderer = Motion::FindRenderer(m_pDevice->GetType());
    if (pRenderer != NULL)
        pRenderer->pfnDestroyTexture(static_cast<Texture*>(pRes));
}
