/*
 * Plays one animated model whose camera helpers are looked up once at Load and reused on every
 * update. The clock starts on the first Update and is reset when the music starts at 0.5 s, so the
 * animation and the music share a time origin.
 */
#include "ostin/group.h"

#include "game/motion/core/animation.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/mem.h"

namespace
{

const char* const CLASS_NAME = "Group";
const float FOV = 19.033f;
const float SOUND_TIME = 0.5f;

} // namespace

Group::Group(RenderDevice* pDevice, float fStart, float fDuration)
    : BaseScene(pDevice, fStart, fDuration),
      m_pClock(NULL),
      m_pScene(NULL),
      m_pAnim(NULL),
      m_pCamera(NULL),
      m_pCameraTarget(NULL),
      m_bSoundStarted(false),
      m_pTunel1(NULL)
{
}

// A missing camera fails without a message of this scene.
bool Group::Load()
{
    if (!LoadModel(&m_pScene, "media/group/group.mm", CLASS_NAME) || !PreProcessModel(m_pScene, CLASS_NAME) ||
        !LoadAnimation(&m_pAnim, m_pScene, "media/group/group.ma", CLASS_NAME))
        return false;
    if (!FindCameras(m_pScene, &m_pCamera, &m_pCameraTarget, NULL))
        return false;
    // The fog colour is set to 0 once, at load.
    m_pDevice->SetRenderState(RS_FOGCOLOR, 0);
    m_pClock = TRACKED_NEW Timer();
    m_pClock->SetSpeed(1.0);
    return LoadSample(&m_pTunel1, "media/music/tunel1.mp3");
}

void Group::Unload()
{
    DeleteAndClear(m_pClock);
    DeleteAndClear(m_pScene);
    DeleteAndClear(m_pAnim);
    FreeSample(&m_pTunel1);
}

// The animation holds at time 0 until the sound starts; the clock then restarts with it.
bool Group::Update()
{
    if (!m_pClock->IsRunning())
        m_pClock->Start(false);
    if (m_pClock->GetSeconds() > SOUND_TIME && !m_bSoundStarted)
    {
        // Reset leaves the clock running, so from this update on it counts from the moment the
        // music starts.
        m_pClock->Reset();
        PlaySample(m_pTunel1, true);
        m_bSoundStarted = true;
    }

    RenderDeviceD3D* pDevice = GetDeviceD3D();
    pDevice->SetGlow(false, 1.0f, 1);
    pDevice->SetFocusBlur(true, 400.0f, 300.0f, 1.0f, 1);
    SetSceneCamera(m_pCamera, m_pCameraTarget, FOV);
    m_pScene->Animate(m_bSoundStarted ? static_cast<float>(m_pClock->GetMilliseconds()) : 0.0f);
    return true;
}

bool Group::Render()
{
    // Brightness is set to 0 on every render rather than relying on whatever value the device
    // already holds.
    GetDeviceD3D()->SetBrightness(0.0f);
    return RenderModel(m_pScene, CLASS_NAME);
}
