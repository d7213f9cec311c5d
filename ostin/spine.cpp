/*
 * Plays one timeline scene. Load reads the model, its animation and its two camera objects, gives
 * the "yellow_glenz" material source and destination blend factors of one, makes a clock and loads
 * the scene's sample. Update starts the sample and the clock together on its first call, then on
 * each call sets the device's look, the camera and the animation time from that clock. Render
 * draws the model, and Unload deletes what Load made. Update reads m_pClock and m_pScene without a
 * check, so it needs a Load that returned true.
 */
#include "ostin/spine.h"

#include "game/motion/core/animation.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"

namespace
{

const char* const CLASS_NAME = "Spine";
// Field of view handed to SetSceneCamera on every Update.
const float FOV = 79.467f;

} // namespace

Spine::Spine(RenderDevice* pDevice, float fStart, float fDuration)
    : BaseScene(pDevice, fStart, fDuration),
      m_pClock(NULL),
      m_pScene(NULL),
      m_pAnim(NULL),
      m_pCamera(NULL),
      m_pCameraTarget(NULL),
      m_pSpine(NULL)
{
}

bool Spine::Load()
{
    // The || chain stops at the first step that fails, so Load returns false with every member
    // after that step still NULL.
    if (!LoadModel(&m_pScene, "media/spine/spine.mm", CLASS_NAME) || !PreProcessModel(m_pScene, CLASS_NAME) ||
        !LoadAnimation(&m_pAnim, m_pScene, "media/spine/spine.ma", CLASS_NAME))
        return false;
    if (!FindCameras(m_pScene, &m_pCamera, &m_pCameraTarget, CLASS_NAME))
        return false;
    m_pDevice->SetRenderState(RS_FOGCOLOR, 0);
    SetMaterialBlend(m_pScene, "yellow_glenz", D3DBLEND_ONE, D3DBLEND_ONE);
    // The clock exists only once model, animation and cameras were found; Update needs it.
    m_pClock = TRACKED_NEW Timer();
    m_pClock->SetSpeed(1.0);
    return LoadSample(&m_pSpine, "media/music/spine.mp3");
}

void Spine::Unload()
{
    DeleteAndClear(m_pClock);
    DeleteAndClear(m_pScene);
    DeleteAndClear(m_pAnim);
    FreeSample(&m_pSpine);
}

bool Spine::Update()
{
    // The clock is started here rather than in Load, so scene time counts from the first Update of
    // the slot, not from loading, and the sample starts on the same call.
    if (!m_pClock->IsRunning())
    {
        PlaySample(m_pSpine, true);
        m_pClock->Start(false);
    }
    RenderDeviceD3D* pDevice = GetDeviceD3D();
    // Brightness, glow and focus blur are set on every Update, so settings another scene left on
    // the shared device do not carry into this one.
    pDevice->SetBrightness(0.0f);
    pDevice->SetGlow(false, 1.0f, 1);
    pDevice->SetFocusBlur(false, 400.0f, 200.0f, 1.0f, 1);
    SetSceneCamera(m_pCamera, m_pCameraTarget, FOV);
    // The model is posed at the clock's time in milliseconds.
    m_pScene->Animate(static_cast<float>(m_pClock->GetMilliseconds()));
    return true;
}

bool Spine::Render()
{
    return RenderModel(m_pScene, CLASS_NAME);
}
