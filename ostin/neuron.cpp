/*
 * The closing scene shows a model pulsing between two morph shapes, ten seconds each way, drawn
 * with additive glass blending over a background picture and a scrolling greetings picture. Load
 * builds the model, morph, animation, both pictures, cameras and sound, and stops at the first
 * failure. Update starts the clock, morph timer, choir and fade on its first call, starts the
 * fade-out after 67 seconds and advances the pulse. Render draws both pictures, faded by the same
 * fade level, before the model, so the model lies over them.
 */
#include "ostin/neuron.h"

#include "game/motion/core/animation.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"
#include "ostin/image.h"
#include "ostin/morph.h"

namespace
{

const char* const CLASS_NAME = "Neuron";
const char* const TARGETS[] = {"neuron_morph01", "neuron_morph02"};
const float PULSE_SECONDS = 10.0f;
const float FOV = 80.0f;
const float FADE_OUT_TIME = 67.0f;
const float SCREEN_HEIGHT = 480.0f;
const float SCROLL_SPEED = 38.0f; // pixels a second

} // namespace

Neuron::Neuron(RenderDevice* pDevice, float fStart, float fDuration)
    : BaseScene(pDevice, fStart, fDuration),
      m_pClock(NULL),
      m_pScene(NULL),
      m_pAnim(NULL),
      m_pCamera(NULL),
      m_pCameraTarget(NULL),
      m_pMorph(NULL),
      m_bFadeOut(false),
      m_pChoir(NULL),
      m_pBackground(NULL),
      m_pGreetings(NULL),
      m_bDirection(true)
{
}

// The leg that just passed ten seconds ends on its own target shape (weight clamped to 1); the
// flipped direction takes over from the next update, so the shape never jumps.
bool Neuron::PulseStep(float m, bool bDirection, MorphStep& step)
{
    // With bDirection true the leg blends shape 0 towards shape 1 over 0 to 10 s. At m = 10.02 the
    // weight clamps to 1 and the leg is reported over.
    step = {0.0f, PULSE_SECONDS, bDirection ? 0u : 1u, bDirection ? 1u : 0u};
    return m > PULSE_SECONDS;
}

float Neuron::PictureAlpha(float fFade)
{
    // An fFade of 0.25 gives alpha 0.75, and anything at or above 1 gives 0.
    float a = fFade < 0.0f ? 0.0f : (fFade > 1.0f ? 1.0f : fFade);
    return 1.0f - a;
}

float Neuron::GreetingsTop(float t)
{
    // At t = 0 the top sits on the bottom edge of the 480-line screen; at t = 10 it is at 480 -
    // 380 = 100.
    return SCREEN_HEIGHT - SCROLL_SPEED * t;
}

bool Neuron::Load()
{
    if (!LoadModel(&m_pScene, "media/neuron/neuron.mm", CLASS_NAME))
        return false;
    m_pMorph = CreateMorph(m_pScene, CLASS_NAME, TARGETS, 2);
    if (m_pMorph == NULL)
        return false;
    m_MorphTimer.SetSpeed(1.0);
    m_MorphTimer.Reset();
    if (!PreProcessModel(m_pScene, CLASS_NAME) ||
        !LoadAnimation(&m_pAnim, m_pScene, "media/neuron/neuron.ma", CLASS_NAME))
        return false;
    if (!LoadImage(&m_pBackground, "media/neuron/back_neuron.png") ||
        !LoadImage(&m_pGreetings, "media/neuron/greets.png"))
        return false;
    if (!FindCameras(m_pScene, &m_pCamera, &m_pCameraTarget, CLASS_NAME))
        return false;
    m_pDevice->SetRenderState(RS_FOGCOLOR, 0);
    m_pClock = TRACKED_NEW Timer();
    m_pClock->SetSpeed(1.0);
    return LoadSample(&m_pChoir, "media/music/choir.mp3");
}

bool Neuron::LoadImage(Image** ppImage, const char* szFile)
{
    *ppImage = TRACKED_NEW Image(GetDeviceD3D()->GetD3DDevice());
    if ((*ppImage)->Load(szFile))
        return true;
    PrintMessage("%s Error: Image::Load() failed...\n", CLASS_NAME);
    return false;
}

void Neuron::Unload()
{
    DeleteAndClear(m_pClock);
    DeleteAndClear(m_pScene);
    DeleteAndClear(m_pAnim);
    DeleteAndClear(m_pMorph);
    DeleteAndClear(m_pBackground);
    DeleteAndClear(m_pGreetings);
    FreeSample(&m_pChoir);
}

bool Neuron::Update()
{
    if (!m_pClock->IsRunning())
    {
        PlaySample(m_pChoir, true);
        m_pClock->Start(false);
        m_MorphTimer.Start(false);
        StartFade(2.0f, 5.0f);
    }
    if (m_pClock->GetSeconds() > FADE_OUT_TIME && !m_bFadeOut)
    {
        StartFade(2.0f, 5.0f);
        m_bFadeOut = true;
    }
    UpdateFade();
    RenderDeviceD3D* pDevice = GetDeviceD3D();
    pDevice->SetBrightness(m_bFadeOut ? m_fFade - 2.0f : -m_fFade);
    pDevice->SetGlow(true, 1.25f, 1);
    pDevice->SetFocusBlur(false, 400.0f, 200.0f, 1.0f, 1);
    SetSceneCamera(m_pCamera, m_pCameraTarget, FOV);

    float m = static_cast<float>(m_MorphTimer.GetSeconds());
    MorphStep step;
    bool bLegOver = PulseStep(m, m_bDirection, step);
    m_pMorph->BlendRange(m, step.fLow, step.fHigh, step.dwFrom, step.dwTo);
    if (bLegOver)
    {
        m_MorphTimer.Reset();
        m_bDirection = !m_bDirection;
    }

    // Unlike Lungs, the animation here follows the scene clock's milliseconds directly.
    m_pScene->Animate(static_cast<float>(m_pClock->GetMilliseconds()));
    return true;
}

bool Neuron::Render()
{
    float fAlpha = PictureAlpha(m_fFade);
    m_pBackground->Draw(320.0f, 240.0f, 1.0f, 0.0f, fAlpha);
    // Each Image has its own sprite and the greetings only use DrawAt, so the transform that Draw
    // gives the background's sprite never applies to them.
    m_pGreetings->DrawAt(25.0f, GreetingsTop(static_cast<float>(m_pClock->GetSeconds())), fAlpha);
    SetMaterialBlend(m_pScene, "glenz", D3DBLEND_ONE, D3DBLEND_ONE);
    return RenderModel(m_pScene, CLASS_NAME);
}
