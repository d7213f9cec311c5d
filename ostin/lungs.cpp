/*
 * A scene that makes a loaded model breathe by blending four morph shapes on a timer that runs at
 * a sixtieth of real speed. A separate clock drives the choir, the opening fade and, after 55
 * seconds, the fade-out. Load builds the model, morph, animation, cameras and sound in order and
 * stops at the first failure. Update starts everything on its first call, and each call then sets
 * the brightness, effects, camera, morph blend and animation. Render draws the model.
 */
#include "ostin/lungs.h"

#include "game/motion/core/animation.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"
#include "ostin/morph.h"

namespace
{

const char* const CLASS_NAME = "Lungs";
const char* const TARGETS[] = {"cubo_morph01", "cubo_morph02", "cubo_morph03", "cubo_morph04"};
const double BREATH_SPEED = 1.0 / 60.0; // one breath a minute
const float FOV = 79.467f;
const float FADE_OUT_TIME = 55.0f;

} // namespace

Lungs::Lungs(RenderDevice* pDevice, float fStart, float fDuration)
    : BaseScene(pDevice, fStart, fDuration),
      m_pClock(NULL),
      m_pScene(NULL),
      m_pAnim(NULL),
      m_pCamera(NULL),
      m_pCameraTarget(NULL),
      m_pMorph(NULL),
      m_bFadeOut(false),
      m_pChoir(NULL)
{
}

// At one breath a minute: rest until 40.8 s, in to shape 2 until 47.1 s, out until 57 s.
bool Lungs::BreathStep(float b, MorphStep& step)
{
    if (b >= 1.0f)
        return false;
    // At rest the step {0, 1, 0, 0} names shape 0 alone, which Morph reduces to the blend it
    // already holds. At b = 0.9 the weight is (0.9 - 0.785) / 0.165, about 0.70 of the way back to
    // shape 0.
    if (b < 0.68f || b >= 0.95f)
        step = {0.0f, 1.0f, 0, 0};
    else if (b < 0.785f)
        step = {0.68f, 0.785f, 0, 2};
    else
        step = {0.785f, 0.95f, 2, 0};
    return true;
}

bool Lungs::Load()
{
    if (!LoadModel(&m_pScene, "media/lungs/lungs.mm", CLASS_NAME))
        return false;
    m_pMorph = CreateMorph(m_pScene, CLASS_NAME, TARGETS, 4);
    if (m_pMorph == NULL)
        return false;
    m_BreathTimer.SetSpeed(BREATH_SPEED);
    m_BreathTimer.Reset();
    if (!PreProcessModel(m_pScene, CLASS_NAME) ||
        !LoadAnimation(&m_pAnim, m_pScene, "media/lungs/lungs.ma", CLASS_NAME))
        return false;
    if (!FindCameras(m_pScene, &m_pCamera, &m_pCameraTarget, CLASS_NAME))
        return false;
    // Ostin::Render clears each frame to this render state, so the scene's background is colour 0.
    m_pDevice->SetRenderState(RS_FOGCOLOR, 0);
    SetMaterialBlend(m_pScene, "blue_glass", D3DBLEND_ONE, D3DBLEND_ONE);
    m_pClock = TRACKED_NEW Timer();
    m_pClock->SetSpeed(1.0);
    return LoadSample(&m_pChoir, "media/music/choir.mp3");
}

void Lungs::Unload()
{
    DeleteAndClear(m_pClock);
    DeleteAndClear(m_pScene);
    DeleteAndClear(m_pAnim);
    DeleteAndClear(m_pMorph);
    FreeSample(&m_pChoir);
}

bool Lungs::Update()
{
    // The clock is started only here, so this block runs on the scene's first update, and the
    // music, the breath and the fade-in start together.
    if (!m_pClock->IsRunning())
    {
        PlaySample(m_pChoir, true);
        m_pClock->Start(false);
        m_BreathTimer.Start(false);
        StartFade(2.0f, 3.0f);
    }
    if (m_pClock->GetSeconds() > FADE_OUT_TIME && !m_bFadeOut)
    {
        StartFade(2.0f, 5.0f);
        m_bFadeOut = true;
    }
    UpdateFade();
    RenderDeviceD3D* pDevice = GetDeviceD3D();
    pDevice->SetBrightness(m_bFadeOut ? m_fFade - 2.0f : -m_fFade);

    float b = static_cast<float>(m_BreathTimer.GetSeconds());
    MorphStep step;
    if (BreathStep(b, step))
        m_pMorph->BlendRange(b, step.fLow, step.fHigh, step.dwFrom, step.dwTo);
    else
        m_BreathTimer.Reset();

    pDevice->SetGlow(true, 1.3f, 2);
    pDevice->SetFocusBlur(false, 20.0f, 10.0f, 1.0f, 1);
    SetSceneCamera(m_pCamera, m_pCameraTarget, FOV);
    // The breath timer runs at 1/60, so this is real time since the scene began.
    m_pScene->Animate(static_cast<float>(m_BreathTimer.GetMilliseconds() * 60.0));
    return true;
}

bool Lungs::Render()
{
    return RenderModel(m_pScene, CLASS_NAME);
}
