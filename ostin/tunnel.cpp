/*
 * Plays one timeline scene that fades in at its start and fades picture and sound out near its
 * end. Load reads the model, its animation and cameras, makes a clock and loads the sample. The
 * first Update starts the sample, the clock and a fade; once the clock passes FADE_OUT_TIME a
 * second fade starts and m_bFadeOut switches how brightness is derived and adds a volume ramp.
 * Render draws the model and Unload deletes what Load made. Update reads m_pClock and m_pScene
 * without a check, so it needs a Load that returned true.
 */
#include "ostin/tunnel.h"

#include "game/motion/core/animation.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"
#include "ostin/fmoderrors.h"

namespace
{

const char* const CLASS_NAME = "Tunnel";
const float FOV = 80.0f;
// Scene-clock seconds after which the fade-out starts.
const float FADE_OUT_TIME = 42.0f;
// End time handed to FadeOutVolume: three seconds after FADE_OUT_TIME.
const float SOUND_FADE_END = 45.0f;

} // namespace

Tunnel::Tunnel(RenderDevice* pDevice, float fStart, float fDuration)
    : BaseScene(pDevice, fStart, fDuration),
      m_pClock(NULL),
      m_pScene(NULL),
      m_pAnim(NULL),
      m_pCamera(NULL),
      m_pCameraTarget(NULL),
      m_bFadeOut(false),
      m_pTunel1(NULL)
{
}

bool Tunnel::Load()
{
    if (!LoadModel(&m_pScene, "media/tunnel/tunnel.mm", CLASS_NAME) || !PreProcessModel(m_pScene, CLASS_NAME) ||
        !LoadAnimation(&m_pAnim, m_pScene, "media/tunnel/tunnel.ma", CLASS_NAME))
        return false;
    if (!FindCameras(m_pScene, &m_pCamera, &m_pCameraTarget, CLASS_NAME))
        return false;
    m_pDevice->SetRenderState(RS_FOGCOLOR, 0);
    m_pClock = TRACKED_NEW Timer();
    m_pClock->SetSpeed(1.0);
    return LoadSample(&m_pTunel1, "media/music/tunel1.mp3");
}

void Tunnel::Unload()
{
    DeleteAndClear(m_pClock);
    DeleteAndClear(m_pScene);
    DeleteAndClear(m_pAnim);
    FreeSample(&m_pTunel1);
}

// Picture and sound fade out together over the last three seconds of the slot.
bool Tunnel::Update()
{
    // First call of the slot: sample, clock and the opening fade start together, so all three
    // count from the same moment.
    if (!m_pClock->IsRunning())
    {
        PlaySample(m_pTunel1, true);
        m_pClock->Start(false);
        StartFade(2.0f, 3.0f);
    }
    // m_bFadeOut makes this branch run once; without it StartFade would be called again on every
    // frame past 42 seconds.
    if (m_pClock->GetSeconds() > FADE_OUT_TIME && !m_bFadeOut)
    {
        StartFade(2.0f, 3.0f);
        m_bFadeOut = true;
    }
    // The fade value is advanced before either branch below reads m_fFade.
    UpdateFade();
    RenderDeviceD3D* pDevice = GetDeviceD3D();
    if (m_bFadeOut)
    {
        // During the fade-out the brightness is the fade value less 2.0; before it, the fade value
        // is used unchanged.
        pDevice->SetBrightness(m_fFade - 2.0f);
        // FSOUND_ALL sets the volume of every FMOD channel, not only this scene's sample.
        FSOUND_SetVolume(FSOUND_ALL, FadeOutVolume(SOUND_FADE_END, static_cast<float>(m_pClock->GetSeconds())));
    }
    else
    {
        pDevice->SetBrightness(m_fFade);
    }

    // Glow on at 1.25 and focus blur off, set each frame like the brightness above.
    pDevice->SetGlow(true, 1.25f, 1);
    pDevice->SetFocusBlur(false, 400.0f, 200.0f, 1.0f, 1);
    SetSceneCamera(m_pCamera, m_pCameraTarget, FOV);
    m_pScene->Animate(static_cast<float>(m_pClock->GetMilliseconds()));
    return true;
}

bool Tunnel::Render()
{
    return RenderModel(m_pScene, CLASS_NAME);
}
