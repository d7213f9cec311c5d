/*
 * Shows two models in turn on one clock: first the blood bag, whose speed and fades are set from
 * the clock's own reading, then the logo, for which the clock starts again from 0. Update
 * dispatches on the phase, and Render draws the model of that phase. Load must run before Update
 * because the clock is created there. The clock starts only on the first Update, so scene time
 * counts from then, not from loading.
 */
#include "ostin/bagslogo.h"

#include "game/motion/core/animation.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"

namespace
{

const char* const CLASS_NAME = "BagsLogo";
const DWORD PHASE_BLOODBAG = 0;
const DWORD PHASE_LOGO = 1;
const float BLOODBAG_FOV = 60.0f;
const float LOGO_FOV = 34.516f;
const float FADE_OUT_TIME = 17.0f;
const float BLOODBAG_END = 24.0f;
const float DROP_TIME = 6.4f;

} // namespace

BagsLogo::BagsLogo(RenderDevice* pDevice, float fStart, float fDuration)
    : BaseScene(pDevice, fStart, fDuration),
      m_pClock(NULL),
      m_pBloodBag(NULL),
      m_pLogo(NULL),
      m_pBloodBagAnim(NULL),
      m_pLogoAnim(NULL),
      m_pCamera(NULL),
      m_pCameraTarget(NULL),
      m_bFadeOut(false),
      m_dwPhase(PHASE_BLOODBAG),
      m_dwDropPlayed(0),
      m_pBegin1(NULL),
      m_pDrop(NULL)
{
}

double BagsLogo::BloodBagSpeed(double t)
{
    // The range includes 8 and excludes 17. The speed is set from a reading, so each change takes
    // effect at the first update past its bound.
    return (t >= 8.0 && t < 17.0) ? 0.3 : 1.0;
}

// The cameras are looked up by each update in the scene it shows.
bool BagsLogo::Load()
{
    if (!LoadModel(&m_pBloodBag, "media/bagslogo/bloodbag.mm", CLASS_NAME) ||
        !LoadModel(&m_pLogo, "media/bagslogo/logotipo.mm", CLASS_NAME))
        return false;
    if (!PreProcessModel(m_pBloodBag, CLASS_NAME) || !PreProcessModel(m_pLogo, CLASS_NAME))
        return false;
    if (!LoadAnimation(&m_pBloodBagAnim, m_pBloodBag, "media/bagslogo/bloodbag.ma", CLASS_NAME) ||
        !LoadAnimation(&m_pLogoAnim, m_pLogo, "media/bagslogo/logotipo.ma", CLASS_NAME))
        return false;
    m_pDevice->SetRenderState(RS_FOGCOLOR, 0);
    m_pClock = TRACKED_NEW Timer();
    m_pClock->SetSpeed(1.0);
    return LoadSample(&m_pBegin1, "media/music/begin1.mp3") && LoadSample(&m_pDrop, "media/music/drop.wav");
}

void BagsLogo::Unload()
{
    // Null pointers pass through both release helpers, so Unload also works after a Load that
    // failed midway.
    DeleteAndClear(m_pClock);
    DeleteAndClear(m_pBloodBag);
    DeleteAndClear(m_pLogo);
    DeleteAndClear(m_pBloodBagAnim);
    DeleteAndClear(m_pLogoAnim);
    FreeSample(&m_pBegin1);
    FreeSample(&m_pDrop);
}

bool BagsLogo::Update()
{
    if (m_dwPhase == PHASE_BLOODBAG)
        return UpdateBloodBag();
    return UpdateLogo();
}

bool BagsLogo::Render()
{
    return RenderModel(m_dwPhase == PHASE_BLOODBAG ? m_pBloodBag : m_pLogo, CLASS_NAME);
}

// The clock slows itself to 0.3 from 8 to 17 s, so the blood bag's 24 s last 45 real seconds.
bool BagsLogo::UpdateBloodBag()
{
    if (!m_pClock->IsRunning())
    {
        // Brightness is -m_fFade at this point, so this fade raises the picture from -1.25 to 0
        // over 10 real seconds.
        PlaySample(m_pBegin1, true);
        m_pClock->Start(false);
        StartFade(1.25f, 10.0f);
    }
    if (m_pClock->GetSeconds() > FADE_OUT_TIME && !m_bFadeOut)
    {
        // This second fade moves brightness (m_fFade - 2) from 0 down to -2 over 7 s. Halfway, at
        // 3.5 s, the level is 1 and brightness is -1.
        StartFade(2.0f, 7.0f);
        m_bFadeOut = true;
    }
    UpdateFade();
    GetDeviceD3D()->SetBrightness(m_bFadeOut ? m_fFade - 2.0f : -m_fFade);
    m_pClock->SetSpeed(BloodBagSpeed(m_pClock->GetSeconds()));

    if (m_pClock->GetSeconds() < BLOODBAG_END)
        return ShowScene(m_pBloodBag, BLOODBAG_FOV);

    // Stop keeps the reading, but UpdateLogo sees the clock not running and calls Start, which
    // zeroes it, so the logo's animation begins at 0 in this same update.
    m_bFadeOut = false;
    m_dwPhase = PHASE_LOGO;
    m_pClock->Stop();
    return UpdateLogo();
}

bool BagsLogo::UpdateLogo()
{
    if (!m_pClock->IsRunning())
        m_pClock->Start(false);
    GetDeviceD3D()->SetBrightness(0.0f);
    if (m_pClock->GetSeconds() >= DROP_TIME && !m_dwDropPlayed)
    {
        PlaySample(m_pDrop, true);
        m_dwDropPlayed = 1;
    }
    return ShowScene(m_pLogo, LOGO_FOV);
}

bool BagsLogo::ShowScene(SceneD3D* pScene, float fFov)
{
    if (!FindCameras(pScene, &m_pCamera, &m_pCameraTarget, CLASS_NAME))
        return false;
    SetSceneCamera(m_pCamera, m_pCameraTarget, fFov);
    GetDeviceD3D()->SetGlow(true, 1.0f, 1);
    GetDeviceD3D()->SetFocusBlur(false, 20.0f, 10.0f, 1.0f, 1);
    pScene->Animate(static_cast<float>(m_pClock->GetMilliseconds()));
    return true;
}
