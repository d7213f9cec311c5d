#include "ostin/ostin.h"

#include <cstdint>
#include <cstdio>

#include "game/motion/core/renderdevice.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/utils/system/dx/inputdx.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"
#include "game/utils/system/timer.h"
#include "ostin/bagslogo.h"
#include "ostin/fmoderrors.h"
#include "ostin/group.h"
#include "ostin/heartbeat.h"
#include "ostin/image.h"
#include "ostin/lungs.h"
#include "ostin/neuron.h"
#include "ostin/spine.h"
#include "ostin/tunnel.h"

namespace
{

const uint32_t KEY_Q = 0x51;
const uint32_t KEY_ESCAPE = VK_ESCAPE;

template <class T>
BaseScene* CreateScene(RenderDevice* pDevice, float fStart, float fDuration)
{
    return TRACKED_NEW T(pDevice, fStart, fDuration);
}

} // namespace

const Ostin::SceneEntry Ostin::SCENES[NUM_SCENES] = {
    {"BagsLogo", 65.0f, CreateScene<BagsLogo>}, {"HeartBeat", 22.0f, CreateScene<HeartBeat>},
    {"Tunnel", 45.0f, CreateScene<Tunnel>},     {"Group", 30.0f, CreateScene<Group>},
    {"Lungs", 60.0f, CreateScene<Lungs>},       {"Spine", 28.0f, CreateScene<Spine>},
    {"Neuron", 60.0f, CreateScene<Neuron>},
};

float Ostin::GetShowSeconds()
{
    float fSeconds = 0.0f;
    for (const SceneEntry& entry : SCENES)
        fSeconds += entry.fDuration;
    return fSeconds;
}

Ostin::Ostin()
    : m_pRenderDevice(NULL),
      m_pScenes(NULL),
      m_pShowTimer(NULL),
      m_pFrameTimer(NULL),
      m_pLoadingImage(NULL),
      m_pMusic(NULL)
{
}

// Every failure prints its line and closes the application; Shutdown releases what was made.
// A switch of mode whose new device could not be made leaves no Direct3D device: that counts as
// a render device that could not be made, rather than a device built on nothing.
void Ostin::Init()
{
    if (GetDevice() != NULL)
        m_pRenderDevice = Motion::CreateRenderDevice(DEVICE_D3D, this);
    if (m_pRenderDevice == NULL)
    {
        PrintMessage("Error: Motion::CreateRenderDevice() failed...\n");
        Close();
        return;
    }

    FSOUND_DSPUNIT* pFFTUnit = NULL;
    if (FSOUND_Init(44100, 64, 0))
        pFFTUnit = FSOUND_DSP_GetFFTUnit();
    if (pFFTUnit == NULL)
    {
        PrintMessage("FMOD Error: %s.\n", FMOD_ErrorString(FSOUND_GetError()));
        Close();
        return;
    }
    FSOUND_DSP_SetActive(pFFTUnit, true);

    m_pShowTimer = TRACKED_NEW Timer();
    m_pFrameTimer = TRACKED_NEW Timer();
    m_pScenes = TRACKED_NEW List<BaseScene*>();
    m_pShowTimer->Start(false);

    ShowLoadingScreen();
    CreateScenes();
    if (!LoadScenes())
    {
        Close();
        return;
    }
    StartShow();
}

// The picture stays on screen, the tracker module playing, while the scenes load. Without the
// module the loading stays silent.
void Ostin::ShowLoadingScreen()
{
    RenderDeviceD3D* pDevice = static_cast<RenderDeviceD3D*>(m_pRenderDevice);
    m_pLoadingImage = TRACKED_NEW Image(pDevice->GetD3DDevice());
    m_pLoadingImage->Load("media/crackscreen/crack_screen.png");

    m_pMusic = FMUSIC_LoadSong("media/music/chip.it");
    if (ASSERT_SOFT(m_pMusic != NULL))
        FMUSIC_PlaySong(m_pMusic);

    InputDX::ShowCursor(false);

    m_pRenderDevice->Clear(0);
    m_pRenderDevice->BeginScene();
    m_pLoadingImage->Draw(static_cast<float>(GetWidth() / 2), static_cast<float>(GetHeight() / 2), 1.0f, 0.0f, 1.0f);
    m_pRenderDevice->EndScene();
    m_pRenderDevice->Present();
}

void Ostin::CreateScenes()
{
    float fStart = 0.0f;
    for (const SceneEntry& entry : SCENES)
    {
        m_pScenes->PushBack(entry.pfnCreate(m_pRenderDevice, fStart, entry.fDuration));
        fStart += entry.fDuration;
    }
}

// Stops at the first scene that fails; the later ones are not loaded.
bool Ostin::LoadScenes()
{
    for (List<BaseScene*>::Iterator it = m_pScenes->Begin(); it != m_pScenes->End(); it++)
    {
        BaseScene* pScene = *it;
        PrintMessage("Begin: %.8x\n", static_cast<unsigned int>(reinterpret_cast<uintptr_t>(pScene)));
        if (!pScene->Load())
        {
            PrintMessage("Error: BaseScene::Load() failed...\n");
            return false;
        }
        PrintMessage("End.\n");
    }
    return true;
}

// Waits out the rest of the ten seconds without handling messages, then starts the show clock
// from 0 and stops the loading music. Preparing the scenes leaves the last generated normal map
// bound as the render target, and the first scene sets its full-window viewport before any frame
// is cleared; clearing now puts the back buffer back first (nothing is presented, the loading
// picture stays on screen).
void Ostin::StartShow()
{
    m_pRenderDevice->Clear(0);
    while (m_pShowTimer->GetSeconds() < MIN_LOADING_SECONDS)
    {
    }
    m_pFrameTimer->Start(false);
    m_pShowTimer->SetSpeed(1.0);
    m_pShowTimer->Start(false);

    DeleteAndClear(m_pLoadingImage);
    if (m_pMusic != NULL)
    {
        FMUSIC_FreeSong(m_pMusic);
        m_pMusic = NULL;
    }
    SetTitle("OSTIN [QRX]");
}

// Scenes are updated from their start time and removed at the first update at or after their
// end, so at 65.0 s exactly BagsLogo goes and HeartBeat gets its first update.
void Ostin::Update()
{
    if (InputDX::IsKeyDown(KEY_Q) || InputDX::IsKeyDown(KEY_ESCAPE) || m_pScenes == NULL || m_pScenes->IsEmpty())
    {
        Close();
        return;
    }

    float t = static_cast<float>(m_pShowTimer->GetSeconds());
    for (List<BaseScene*>::Iterator it = m_pScenes->Begin(); it != m_pScenes->End(); it++)
    {
        BaseScene* pScene = *it;
        if (pScene->IsActive(t) && !pScene->Update())
        {
            PrintMessage("Ostin Error: Update() failed.\n");
            Close();
            return;
        }
        if (pScene->IsFinished(t))
        {
            pScene->Unload();
            delete pScene;
            m_pScenes->Erase(it);
        }
    }
}

// Also reached from WM_PAINT, with the same limiter; the last frame stays on screen between.
void Ostin::Render()
{
    if (m_pFrameTimer == NULL || m_pScenes == NULL || !IsFrameDue(m_pFrameTimer->GetSeconds()))
        return;
    m_pFrameTimer->Reset();

    float t = static_cast<float>(m_pShowTimer->GetSeconds());
    m_pRenderDevice->Clear(m_pRenderDevice->GetRenderState(RS_FOGCOLOR));
    m_pRenderDevice->ClearZ(0.0f);
    if (!m_pRenderDevice->BeginScene())
    {
        PrintMessage("Ostin Error: BeginRender() failed...\n");
        Close();
        return;
    }
    for (List<BaseScene*>::Iterator it = m_pScenes->Begin(); it != m_pScenes->End(); it++)
    {
        BaseScene* pScene = *it;
        if (pScene->IsActive(t) && !pScene->Render())
        {
            PrintMessage("Ostin Error: Render() failed.\n");
            Close();
            return;
        }
    }
    m_pRenderDevice->EndScene();
    m_pRenderDevice->Present();
}

// Releases only what exists and clears each pointer, so it may run without Init, after a failed
// Init and twice in a row.
void Ostin::Shutdown()
{
    while (m_pScenes != NULL && !m_pScenes->IsEmpty())
    {
        BaseScene* pScene = m_pScenes->PopBack();
        pScene->Unload();
        delete pScene;
    }
    DeleteAndClear(m_pScenes);
    DeleteAndClear(m_pShowTimer);
    DeleteAndClear(m_pFrameTimer);
    DeleteAndClear(m_pLoadingImage);
    if (m_pMusic != NULL)
    {
        FMUSIC_FreeSong(m_pMusic);
        m_pMusic = NULL;
    }
    Motion::DestroyRenderDevice(m_pRenderDevice);
    m_pRenderDevice = NULL;
    FSOUND_Close();
}
