// The tests' render device: it draws nothing, keeps what it is given (render states, matrices,
// camera, viewport, clear colour), counts frames, and makes textures that "load" any file that
// exists, counting loads and destructions.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "game/motion/core/renderdevice.h"
#include "game/motion/core/texture.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"

// A device type no renderer table has: the engine never takes a null device for one of its own.
constexpr INT DEVICE_NULL = -1;

class NullTexture final : public Texture
{
public:
    explicit NullTexture(RenderDevice* pDevice) : Texture(pDevice) {}

    bool Load(const char* szFilename) override
    {
        m_iLoads++;
        FILE* pFile = std::fopen(szFilename, "rb");
        if (pFile == NULL)
        {
            PrintMessage("Test Error: cannot open \"%s\".\n", szFilename);
            return false;
        }
        std::fclose(pFile);
        m_bLoaded = true;
        return true;
    }
    void Unload() override { m_bLoaded = false; }
    bool IsLoaded() override { return m_bLoaded; }
    DWORD GetWidth(DWORD) override { return 1; }
    DWORD GetHeight(DWORD) override { return 1; }
    BYTE* GetPalette() override { return NULL; }
    DWORD GetNumLevels() override { return 1; }
    Surface* GetSurface(DWORD) override { return NULL; }
    DWORD Reserved1(DWORD) override { return 0; }
    void Reserved2() override {}

    int m_iLoads = 0;
    bool m_bLoaded = false;
};

// Records the names of the textures it destroys, in order, where the test asks it to.
class NullTextureFactory : public ResourceFactory
{
public:
    Resource* Create() override { return TRACKED_NEW NullTexture(m_pDevice); }
    void Destroy(Resource* pRes) override
    {
        if (m_pDestroyed != NULL)
            m_pDestroyed->push_back(pRes->GetName().CStr());
        delete static_cast<NullTexture*>(pRes);
    }

    RenderDevice* m_pDevice = NULL;
    std::vector<std::string>* m_pDestroyed = NULL;
};

// Holds the texture factory in a base that is built before the device and destroyed after it,
// since the device destroys its textures in its own destructor.
struct NullTextureFactoryHolder
{
    NullTextureFactory m_NullFactory;
};

class NullDevice final : private NullTextureFactoryHolder, public RenderDevice
{
public:
    // pDestroyed, when given, receives the names of the textures the device destroys.
    explicit NullDevice(ApplicationD3D* pApp, std::vector<std::string>* pDestroyed = NULL)
        : RenderDevice(DEVICE_NULL, pApp)
    {
        m_NullFactory.m_pDevice = this;
        m_NullFactory.m_pDestroyed = pDestroyed;
        m_ResourceManager.UnregisterType(TEXTURE_TYPE_ID);
        m_ResourceManager.RegisterType(TEXTURE_TYPE_ID, "Texture", &m_NullFactory);
    }

    void SetRenderState(DWORD dwState, DWORD dwValue) override { StoreRenderState(dwState, dwValue); }
    DWORD GetRenderState(DWORD dwState) override { return LoadRenderState(dwState); }
    void SetMaterial(Material*) override {}
    void SetTexture(Texture*) override {}
    void SetWorld(const Matrix* pWorld) override { m_World = *pWorld; }
    void SetView(const Matrix* pView) override { m_View = *pView; }
    void SetProj(const Matrix* pProj) override { m_Proj = *pProj; }
    void SetCameraPosition(const Vector3& vPosition) override { m_vCamera = vPosition; }
    void SetViewport(DWORD dwX, DWORD dwY, DWORD dwWidth, DWORD dwHeight) override
    {
        m_adwViewport[0] = dwX;
        m_adwViewport[1] = dwY;
        m_adwViewport[2] = dwWidth;
        m_adwViewport[3] = dwHeight;
    }
    void Clear(DWORD dwColor) override { m_dwClearColor = dwColor; }
    void ClearZ(float) override {}
    void Present() override { m_iPresents++; }
    bool BeginScene() override { return m_bBeginSceneResult; }
    void EndScene() override {}
    bool RenderScene(Scene*) override { return true; }

    Matrix m_World, m_View, m_Proj;
    Vector3 m_vCamera{0.0f};
    DWORD m_adwViewport[4] = {0, 0, 0, 0};
    DWORD m_dwClearColor = 0xDEADBEEF;
    int m_iPresents = 0;
    bool m_bBeginSceneResult = true;
};
