// A render device of the show tests' own: it keeps render states, matrices and the viewport,
// counts frames and draws nothing. No textures are asked of it.
#pragma once

#include "game/motion/core/renderdevice.h"

class ShowTestDevice final : public RenderDevice
{
public:
    // Passes DEVICE_SOFTWARE and the application to the base; nothing else is set up here, and the
    // fields below start at their initial values.
    explicit ShowTestDevice(ApplicationD3D* pApp) : RenderDevice(DEVICE_SOFTWARE, pApp) {}

    // Render states go through the base's store and load, so a value set here reads back through
    // GetRenderState as the base keeps it.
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
    // A test sets m_bBeginSceneResult false to make the start of a frame fail; EndScene and
    // RenderScene do not look at it.
    bool BeginScene() override { return m_bBeginSceneResult; }
    void EndScene() override {}
    bool RenderScene(Scene*) override { return true; }

    Matrix m_World, m_View, m_Proj;
    Vector3 m_vCamera{0.0f};
    // Kept in the order SetViewport takes them: x, y, width, height.
    DWORD m_adwViewport[4] = {0, 0, 0, 0};
    // Holds the colour of the last Clear; until one is made it keeps this initial value.
    DWORD m_dwClearColor = 0xDEADBEEF;
    int m_iPresents = 0;
    bool m_bBeginSceneResult = true;
};
