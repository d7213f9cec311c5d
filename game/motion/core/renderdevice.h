// The engine's abstract renderer. Everything above it draws through these operations and gets
// its textures here; the Direct3D and software renderers implement it.
#pragma once

#include "wintypes.h"
#include "game/utils/game/resourcemanager.h"
#include "game/utils/math/mathdefs.h"

class ApplicationD3D;
class Material;
class Scene;
class Texture;
class TextureFactory;

// Device type numbers, chosen at creation; they also select the destructors of the device and
// of its textures (see renderers.h).
enum
{
    DEVICE_SOFTWARE = 0,
    DEVICE_D3D = 1,
    NUM_DEVICE_TYPES = 2
};

// Render-state numbers.
enum
{
    RS_FILL = 0,          // 2 filled, 1 edges, 0 points
    RS_LIGHTING = 1,      // vertex colours from the lights and the material
    RS_VERTEXDIFFUSE = 2, // textured lighting takes the vertex colour as diffuse
    RS_SHADE = 3,         // untextured: interpolated colours (1) or white (0)
    RS_TEXTURE = 4,
    RS_PERSPECTIVE = 5,
    RS_MIPMAP = 6,
    RS_FILTER = 7,
    RS_ZTEST = 8,
    RS_FOG = 9,
    RS_FOGCOLOR = 10, // 0x00RRGGBB; also the background colour
    NUM_RENDERSTATES = 11
};

class RenderDevice
{
public:
    RenderDevice(INT iType, ApplicationD3D* pApp);
    // Not virtual: Motion::DestroyRenderDevice picks the destructor by device type.
    ~RenderDevice();

    // The texture of that file name, loaded on first use and shared by every later request.
    Texture* CreateTexture(const char* szFilename);

    INT GetType() const { return m_iType; }
    ApplicationD3D* GetApplication() const { return m_pApp; }
    DWORD GetWidth() const;
    DWORD GetHeight() const;

    virtual void SetRenderState(DWORD dwState, DWORD dwValue) = 0;
    virtual DWORD GetRenderState(DWORD dwState) = 0;
    virtual void SetMaterial(Material* pMaterial) = 0;
    virtual void SetTexture(Texture* pTexture) = 0;
    virtual void SetWorld(const Matrix* pWorld) = 0;
    virtual void SetView(const Matrix* pView) = 0;
    virtual void SetProj(const Matrix* pProj) = 0;
    virtual void SetCameraPosition(const Vector3& vPosition) = 0;
    virtual void SetViewport(DWORD dwX, DWORD dwY, DWORD dwWidth, DWORD dwHeight) = 0;
    virtual void Clear(DWORD dwColor) = 0;
    virtual void ClearZ(float fZ) = 0;
    virtual void Present() = 0;
    virtual bool BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual bool RenderScene(Scene* pScene) = 0;

protected:
    // The render-state table the implementations keep their values in: numbers outside it are
    // ignored when set and read as 0.
    void StoreRenderState(DWORD dwState, DWORD dwValue);
    DWORD LoadRenderState(DWORD dwState) const;

    INT m_iType;
    ApplicationD3D* m_pApp;
    TextureFactory* m_pTextureFactory;
    ResourceManager m_ResourceManager;
    DWORD m_adwRenderStates[NUM_RENDERSTATES];
};

namespace Motion
{

// Type 0 makes the software device, type 1 the Direct3D device; null for any other type.
RenderDevice* CreateRenderDevice(INT iType, ApplicationD3D* pApp);
// Null is ignored.
void DestroyRenderDevice(RenderDevice* pDevice);

} // namespace Motion
