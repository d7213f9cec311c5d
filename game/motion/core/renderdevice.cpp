/*
 * Keeps a texture factory registered with the resource manager, a table of render-state values,
 * and the application's size. The constructor registers the factory; the destructor releases
 * unused resources, unregisters the type and deletes the factory, in that order. Devices are made
 * and destroyed through the renderer found for their type.
 */
#include "game/motion/core/renderdevice.h"

#include "game/motion/core/renderers.h"
#include "game/motion/core/texture.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"

RenderDevice::RenderDevice(INT iType, ApplicationD3D* pApp)
    : m_iType(iType),
      m_pApp(pApp),
      m_pTextureFactory(NULL),
      m_ResourceManager(256),
      m_adwRenderStates()
{
    ASSERT(pApp != NULL);
    m_pTextureFactory = TRACKED_NEW TextureFactory(this);
    m_ResourceManager.RegisterType(TEXTURE_TYPE_ID, "Texture", m_pTextureFactory);
}

RenderDevice::~RenderDevice()
{
    // Unused resources are released first, while the texture type and its factory are still
    // registered.
    m_ResourceManager.ReleaseUnused();
    m_ResourceManager.UnregisterType(TEXTURE_TYPE_ID);
    delete m_pTextureFactory;
    m_pTextureFactory = NULL;
}

Texture* RenderDevice::CreateTexture(const char* szFilename)
{
    Resource* pRes = m_ResourceManager.Create(TEXTURE_TYPE_ID, szFilename);
    Texture* pTexture = static_cast<Texture*>(pRes);
    // A texture already loaded is returned as it is; otherwise it is loaded now, and a null
    // resource or a failed load gives NULL.
    if (pTexture != NULL && (pTexture->IsLoaded() || pTexture->Load(szFilename)))
        return pTexture;
    PrintMessage("Motion Error: RenderDevice::CreateTexture() -> Failed.\n");
    return NULL;
}

DWORD RenderDevice::GetWidth() const
{
    return m_pApp->GetWidth();
}

DWORD RenderDevice::GetHeight() const
{
    return m_pApp->GetHeight();
}

void RenderDevice::StoreRenderState(DWORD dwState, DWORD dwValue)
{
    // Out-of-range states are ignored here and read back as 0; unstored states also read 0.
    if (dwState < NUM_RENDERSTATES)
        m_adwRenderStates[dwState] = dwValue;
}

DWORD RenderDevice::LoadRenderState(DWORD dwState) const
{
    return dwState < NUM_RENDERSTATES ? m_adwRenderStates[dwState] : 0;
}

namespace Motion
{

RenderDevice* CreateRenderDevice(INT iType, ApplicationD3D* pApp)
{
    ASSERT(pApp != NULL);
    const Renderer* pRenderer = FindRenderer(iType);
    if (pRenderer == NULL)
    {
        PrintMessage("Motion Error: CreateDevice() -> Device type not supported.\n");
        return NULL;
    }
    return pRenderer->pfnCreateDevice(pApp);
}

void DestroyRenderDevice(RenderDevice* pDevice)
{
    if (pDevice == NULL)
        return;
    // CreateRenderDevice makes no device without a renderer.
    const Renderer* pRenderer = FindRenderer(pDevice->GetType());
    // A device whose type finds no renderer is left undestroyed.
    if (pRenderer != NULL)
        pRenderer->pfnDestroyDevice(pDevice);
}

} // namespace Motion
