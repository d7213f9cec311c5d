#include "game/motion/core/renderdevice.h"

#include <cstdio>

#include "game/motion/core/texture.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "game/utils/system/mem.h"

// The two renderers are parts of the engine of their own; a tree built without one of them
// refuses its device type like any unknown one.
#if __has_include("game/motion/soft/renderdevicesoft.h")
#include "game/motion/soft/renderdevicesoft.h"
#define MOTION_HAS_SOFTWARE_DEVICE 1
#endif
#if __has_include("game/motion/d3d/renderdeviced3d.h")
#include "game/motion/d3d/renderdeviced3d.h"
#define MOTION_HAS_D3D_DEVICE 1
#endif

RenderDevice::RenderDevice(INT iType, ApplicationD3D* pApp)
    : m_iType(iType), m_pApp(pApp), m_pTextureFactory(NULL), m_ResourceManager(256), m_adwRenderStates()
{
    ASSERT(pApp != NULL);
    m_pTextureFactory = TRACKED_NEW TextureFactory(this);
    m_ResourceManager.RegisterType(TEXTURE_TYPE_ID, "Texture", m_pTextureFactory);
}

RenderDevice::~RenderDevice()
{
    m_ResourceManager.ReleaseUnused();
    m_ResourceManager.UnregisterType(TEXTURE_TYPE_ID);
    delete m_pTextureFactory;
    m_pTextureFactory = NULL;
}

Texture* RenderDevice::CreateTexture(const char* szFilename)
{
    Resource* pRes = m_ResourceManager.Create(TEXTURE_TYPE_ID, szFilename);
    Texture* pTexture = static_cast<Texture*>(pRes);
    if (pTexture != NULL && (pTexture->IsLoaded() || pTexture->Load(szFilename)))
        return pTexture;
    std::printf("Motion Error: RenderDevice::CreateTexture() -> Failed.\n");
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
    switch (iType)
    {
#ifdef MOTION_HAS_SOFTWARE_DEVICE
    case DEVICE_SOFTWARE:
        return TRACKED_NEW RenderDeviceSoft(pApp);
#endif
#ifdef MOTION_HAS_D3D_DEVICE
    case DEVICE_D3D:
        return TRACKED_NEW RenderDeviceD3D(pApp);
#endif
    default:
        std::printf("Motion Error: CreateDevice() -> Device type not supported.\n");
        return NULL;
    }
}

void DestroyRenderDevice(RenderDevice* pDevice)
{
    if (pDevice == NULL)
        return;
    switch (pDevice->GetType())
    {
#ifdef MOTION_HAS_SOFTWARE_DEVICE
    case DEVICE_SOFTWARE:
        delete static_cast<RenderDeviceSoft*>(pDevice);
        break;
#endif
#ifdef MOTION_HAS_D3D_DEVICE
    case DEVICE_D3D:
        delete static_cast<RenderDeviceD3D*>(pDevice);
        break;
#endif
    default: // CreateRenderDevice makes no device of another type
        break;
    }
}

} // namespace Motion
