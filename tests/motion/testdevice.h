// A render device of the tests' own: it keeps render states and matrices, draws nothing, and
// makes textures that "load" any file that exists, counting loads and destructions.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "game/motion/core/renderdevice.h"
#include "game/motion/core/texture.h"
#include "game/utils/system/mem.h"

class TestTexture final : public Texture
{
public:
    explicit TestTexture(RenderDevice* pDevice) : Texture(pDevice) {}

    bool Load(const char* szFilename) override
    {
        m_iLoads++;
        FILE* pFile = std::fopen(szFilename, "rb");
        if (pFile == NULL)
        {
            std::printf("Test Error: cannot open \"%s\".\n", szFilename);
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
class TestTextureFactory : public ResourceFactory
{
public:
    Resource* Create() override { return TRACKED_NEW TestTexture(m_pDevice); }
    void Destroy(Resource* pRes) override
    {
        if (m_pDestroyed != NULL)
            m_pDestroyed->push_back(pRes->GetName().CStr());
        delete static_cast<TestTexture*>(pRes);
    }

    RenderDevice* m_pDevice = NULL;
    std::vector<std::string>* m_pDestroyed = NULL;
};

// Holds the texture factory in a base that is built before the device and destroyed after it,
// since the device destroys its textures in its own destructor.
struct TestTextureFactoryHolder
{
    TestTextureFactory m_TestFactory;
};

class TestDevice : private TestTextureFactoryHolder, public RenderDevice
{
public:
    // pDestroyed, when given, receives the names of the textures the device destroys.
    explicit TestDevice(ApplicationD3D* pApp, std::vector<std::string>* pDestroyed = NULL)
        : RenderDevice(DEVICE_SOFTWARE, pApp)
    {
        m_TestFactory.m_pDevice = this;
        m_TestFactory.m_pDestroyed = pDestroyed;
        m_ResourceManager.UnregisterType(TEXTURE_TYPE_ID);
        m_ResourceManager.RegisterType(TEXTURE_TYPE_ID, "Texture", &m_TestFactory);
    }

    void SetRenderState(DWORD dwState, DWORD dwValue) override { StoreRenderState(dwState, dwValue); }
    DWORD GetRenderState(DWORD dwState) override { return LoadRenderState(dwState); }
    void SetMaterial(Material*) override {}
    void SetTexture(Texture*) override {}
    void SetWorld(const Matrix* pWorld) override { m_World = *pWorld; }
    void SetView(const Matrix* pView) override { m_View = *pView; }
    void SetProj(const Matrix* pProj) override { m_Proj = *pProj; }
    void SetCameraPosition(const Vector3& vPosition) override { m_vCamera = vPosition; }
    void SetViewport(DWORD, DWORD, DWORD, DWORD) override {}
    void Clear(DWORD) override {}
    void ClearZ(float) override {}
    void Present() override {}
    bool BeginScene() override { return true; }
    void EndScene() override {}
    bool RenderScene(Scene*) override { return true; }

    Matrix m_World, m_View, m_Proj;
    Vector3 m_vCamera{0.0f};
};
