#include "tools/viewer/viewerapp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <unistd.h>

#include "d3d9substitute.h"
#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/renderdevice.h"
#include "game/motion/core/scene.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "tools/render/renderer.h"
#include "tools/common/framing.h"
#include "tools/common/softcopy.h"

namespace
{

// The fixed clock of a counted run: 25 frames a second.
constexpr float kFrameStepMs = 40.0f;
// The background, also the software device's fog colour.
constexpr DWORD kBackground = 0x00202030;
// Without a camera in the model the view circles it.
constexpr float kOrbitYaw = 35.0f;
constexpr float kOrbitPitch = 25.0f;
constexpr float kOrbitDegreesPerMs = 0.02f;

int64_t Ticks()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

float TicksToMs(int64_t llTicks)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<float>(static_cast<double>(llTicks) * 1000.0 / static_cast<double>(frequency.QuadPart));
}

bool IsKeyDown(int vKey)
{
    return (GetAsyncKeyState(vKey) & 0x8000) != 0;
}

} // namespace

ViewerApp::ViewerApp(const ViewerOptions& options)
    : m_Options(options),
      m_pRenderDevice(nullptr),
      m_pScene(nullptr),
      m_bLoaded(false),
      m_dwFrame(0),
      m_fTimeMs(0.0f),
      m_llLastTick(0)
{
    SetBackground(kBackground);
    // A counted run shows nothing: the device draws into a hidden window's back buffer.
    D3D9SetOffscreen(options.dwFrames > 0 ? TRUE : FALSE);
    SetDisplayMode(options.dwWidth, options.dwHeight, false, false);
}

ViewerApp::~ViewerApp()
{
    Shutdown();
    D3D9SetOffscreen(FALSE);
}

void ViewerApp::Init()
{
    m_bLoaded = Load();
    if (!m_bLoaded)
    {
        Close();
        return;
    }
    SetTitle(m_Options.bSoft ? "viewer (software)" : "viewer (Direct3D)");
    D3D9SetPresentHook(&ViewerApp::OnPresent, this);
    m_llLastTick = Ticks();
}

// The software device reads only TGA textures: it gets a soft copy of the model. A model that
// cannot be copied is loaded as it is, so that the loader reports what is wrong with it.
std::string ViewerApp::ModelToLoad()
{
    if (!m_Options.bSoft)
        return m_Options.model;
    m_SoftCopyFolder = std::filesystem::temp_directory_path() / ("viewer-" + std::to_string(getpid()));
    const std::string copy = SoftCopy::CopyModel(m_Options.model.c_str(), m_SoftCopyFolder, "viewer");
    return copy.empty() ? m_Options.model : copy;
}

bool ViewerApp::Load()
{
    m_pRenderDevice = Motion::CreateRenderDevice(m_Options.bSoft ? DEVICE_SOFTWARE : DEVICE_D3D, this);
    if (m_pRenderDevice == nullptr)
    {
        std::fprintf(stderr, "viewer: no render device\n");
        return false;
    }
    if (m_Options.bSoft)
    {
        m_pSoftScene = std::make_unique<Scene>(m_pRenderDevice);
        m_pScene = m_pSoftScene.get();
    }
    else
    {
        m_pSceneD3D = std::make_unique<SceneD3D>(static_cast<RenderDeviceD3D*>(m_pRenderDevice));
        m_pScene = m_pSceneD3D.get();
    }
    // Only the Direct3D scene is prepared for drawing after loading, without the morph shapes.
    const bool bLoaded = m_pScene->Load(ModelToLoad().c_str());
    if (bLoaded && m_pSceneD3D != nullptr)
        Render::HideMorphTargets(m_pSceneD3D.get());
    if (!bLoaded || (m_pSceneD3D != nullptr && !m_pSceneD3D->PreProcess()))
    {
        std::fprintf(stderr, "viewer: cannot load %s\n", m_Options.model.c_str());
        return false;
    }
    if (!m_Options.animation.empty())
    {
        m_pAnimation = std::make_unique<Animation>("viewer");
        if (!m_pAnimation->Load(m_Options.animation.c_str()))
        {
            std::fprintf(stderr, "viewer: cannot load %s\n", m_Options.animation.c_str());
            return false;
        }
        m_pScene->SetAnimation(m_pAnimation.get());
    }
    // The software renderer's best quality, as softrender draws.
    m_pRenderDevice->SetRenderState(RS_TEXTURE, 1);
    m_pRenderDevice->SetRenderState(RS_PERSPECTIVE, 1);
    m_pRenderDevice->SetRenderState(RS_MIPMAP, 1);
    m_pRenderDevice->SetRenderState(RS_FILTER, 1);
    m_pRenderDevice->SetRenderState(RS_FOGCOLOR, kBackground);
    return true;
}

void ViewerApp::Shutdown()
{
    D3D9SetPresentHook(nullptr, nullptr);
    m_pScene = nullptr;
    m_pSoftScene.reset();
    m_pSceneD3D.reset();
    m_pAnimation.reset();
    Motion::DestroyRenderDevice(m_pRenderDevice);
    m_pRenderDevice = nullptr;
    if (!m_SoftCopyFolder.empty())
    {
        std::error_code error;
        std::filesystem::remove_all(m_SoftCopyFolder, error);
        m_SoftCopyFolder.clear();
    }
    SoftApplication::Shutdown();
}

void ViewerApp::Update()
{
    // Nothing to animate or draw after a failed load or after Shutdown.
    if (!m_bLoaded || m_pScene == nullptr)
        return;
    if (IsKeyDown(VK_ESCAPE) || IsKeyDown('Q'))
    {
        Close();
        return;
    }
    if (m_Options.dwFrames > 0)
    {
        m_fTimeMs = static_cast<float>(m_dwFrame) * kFrameStepMs;
    }
    else
    {
        const int64_t llNow = Ticks();
        m_fTimeMs += TicksToMs(llNow - m_llLastTick);
        m_llLastTick = llNow;
    }
    const float fLength = m_pAnimation ? m_pAnimation->GetLength() : 0.0f;
    m_pScene->Animate(fLength > 0.0f ? std::fmod(m_fTimeMs, fLength) : m_fTimeMs);
}

void ViewerApp::Render()
{
    // Nothing to animate or draw after a failed load or after Shutdown.
    if (!m_bLoaded || m_pScene == nullptr)
        return;
    if (m_Options.bSoft)
        DrawSoft();
    else
        DrawD3D();
    m_pRenderDevice->Present();
    m_dwFrame++;
    if (m_Options.dwFrames > 0 && m_dwFrame >= m_Options.dwFrames)
        Close();
}

// The same view softrender takes, so both draw the same picture of a model.
void ViewerApp::PlaceCameraSoft()
{
    Framing::SetSoftwareView(m_pRenderDevice, m_pScene, false, kOrbitYaw + m_fTimeMs * kOrbitDegreesPerMs, kOrbitPitch,
                             static_cast<float>(m_dwWidth) / static_cast<float>(m_dwHeight));
}

void ViewerApp::DrawSoft()
{
    PlaceCameraSoft();
    m_pRenderDevice->Clear(kBackground);
    m_pRenderDevice->ClearZ(0.0f);
    if (m_pRenderDevice->BeginScene())
        m_pRenderDevice->RenderScene(m_pScene);
    m_pRenderDevice->EndScene();
}

void ViewerApp::DrawD3D()
{
    RenderOptions options;
    options.dwWidth = m_dwWidth;
    options.dwHeight = m_dwHeight;
    options.fOrbitYaw = kOrbitYaw + m_fTimeMs * kOrbitDegreesPerMs;
    options.fOrbitPitch = kOrbitPitch;
    options.dwBackground = 0xFF000000 | kBackground;
    Render::DrawFrame(static_cast<RenderDeviceD3D*>(m_pRenderDevice), m_pSceneD3D.get(),
                      Render::ChooseCamera(m_pSceneD3D.get(), options), options);
}

// Inside Present the back buffer still holds the frame; only a counted run's last one is kept.
void ViewerApp::OnPresent(IDirect3DDevice9* pDevice, void* pUser)
{
    ViewerApp* pApp = static_cast<ViewerApp*>(pUser);
    if (pApp->m_Options.dwFrames == 0 || pApp->m_dwFrame + 1 != pApp->m_Options.dwFrames)
        return;
    pApp->m_LastFrame.resize(static_cast<size_t>(pApp->m_dwWidth) * pApp->m_dwHeight);
    D3D9ReadBackBuffer(pDevice, pApp->m_LastFrame.data(), static_cast<INT>(pApp->m_dwWidth * 4));
}
