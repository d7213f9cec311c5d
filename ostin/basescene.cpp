/*
 * Shared machinery of the scenes: a fade level that falls linearly to 0 on its own timer, a
 * right-handed camera set from an eye and a target, and load, sample and render helpers that print
 * the scene's class name on failure. A scene calls StartFade, then UpdateFade on each update, and
 * reads m_fFade to drive brightness or glow.
 */
#include "ostin/basescene.h"

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/renderdevice.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/assertion.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"
#include "ostin/fmoderrors.h"
#include "ostin/morph.h"

namespace
{

const float CAMERA_NEAR = 1.0f;
const float CAMERA_FAR = 10000.0f;

} // namespace

// The fade timer stays stopped until the first StartFade, so UpdateFade leaves the level at 1
// until the scene starts a fade of its own.
BaseScene::BaseScene(RenderDevice* pDevice, float fStart, float fDuration)
    : m_pDevice(pDevice),
      m_fStart(fStart),
      m_fDuration(fDuration),
      m_fEnd(fStart + fDuration),
      m_fFade(1.0f),
      m_fFadeStart(1.0f),
      m_fFadeDuration(0.0f)
{
    ASSERT(pDevice != NULL);
}

void BaseScene::StartFade(float fLevel, float fDuration)
{
    // The level is set at once, so a read before the next UpdateFade already sees the start level.
    m_fFade = fLevel;
    m_fFadeStart = fLevel;
    m_fFadeDuration = fDuration;
    m_FadeTimer.Reset();
    m_FadeTimer.Start(false);
}

// A straight line from the start level down to 0 over the fade's duration; then exactly 0.
void BaseScene::UpdateFade()
{
    if (!m_FadeTimer.IsRunning())
        return;
    float fElapsed = static_cast<float>(m_FadeTimer.GetSeconds());
    // A zero duration skips the division and drops the level straight to 0.
    if (fElapsed < m_fFadeDuration)
    {
        // Example: start level 2, duration 2 s and 0.5 s elapsed give 2 - 2 * 0.25 = 1.5.
        m_fFade = m_fFadeStart - m_fFadeStart * (fElapsed / m_fFadeDuration);
        return;
    }
    // Stopping makes later calls return at once, so the level stays at exactly 0 and IsFading
    // stays false until the next StartFade.
    m_FadeTimer.Stop();
    m_fFade = 0.0f;
}

void BaseScene::SetCamera(const Vector3& vEye, const Vector3& vTarget, float fFov, float fNear, float fFar)
{
    DWORD dwWidth = m_pDevice->GetWidth();
    DWORD dwHeight = m_pDevice->GetHeight();
    m_pDevice->SetViewport(0, 0, dwWidth, dwHeight);

    // The up vector is +z, so the models are treated as z-up.
    Matrix view = LookAtRH(vEye, vTarget, Vector3(0.0f, 0.0f, 1.0f));
    m_pDevice->SetView(&view);
    m_pDevice->SetCameraPosition(vEye);

    // A 640 by 480 device gives an aspect of about 1.333.
    float fAspect = static_cast<float>(dwWidth) / static_cast<float>(dwHeight);
    Matrix proj = PerspectiveFovRH(fFov, fAspect, fNear, fFar);
    m_pDevice->SetProj(&proj);
}

void BaseScene::SetSceneCamera(Object* pEye, Object* pTarget, float fFov)
{
    SetCamera(GetTranslation(pEye->m_AnimWorldMatrix), GetTranslation(pTarget->m_AnimWorldMatrix), fFov, CAMERA_NEAR,
              CAMERA_FAR);
}

void BaseScene::SetMaterialBlend(SceneD3D* pScene, const char* szMaterial, DWORD dwSrcBlend, DWORD dwDestBlend)
{
    // Only the first element with a matching material name is changed. The early return leaves any
    // later matches with their own blend.
    for (List<RenderElement*>::Iterator it = pScene->m_Elements.Begin(); it != pScene->m_Elements.End(); it++)
    {
        RenderElement* e = *it;
        if (e->m_pMaterial != NULL && e->m_pMaterial->m_Name == szMaterial)
        {
            e->m_dwSrcBlend = dwSrcBlend;
            e->m_dwDestBlend = dwDestBlend;
            return;
        }
    }
}

RenderDeviceD3D* BaseScene::GetDeviceD3D() const
{
    // No check of the device's real type is made here.
    return static_cast<RenderDeviceD3D*>(m_pDevice);
}

Morph* BaseScene::CreateMorph(SceneD3D* pScene, const char* szClass, const char* const* pszNames, DWORD dwNumTargets)
{
    // Every name, the base included, is checked before anything is created, so a failure allocates
    // no morph. The base is compared with itself as target 0.
    Mesh* pBase = pScene->FindMesh(pszNames[0]);
    for (DWORD i = 0; i < dwNumTargets; i++)
    {
        Mesh* pMesh = pScene->FindMesh(pszNames[i]);
        if (pMesh == NULL)
        {
            PrintMessage("%s Error: morph target \"%s\" not found.\n", szClass, pszNames[i]);
            return NULL;
        }
        if (!Morph::CanReadTarget(pBase, pMesh))
        {
            PrintMessage("%s Error: morph target \"%s\" does not match its base mesh.\n", szClass, pszNames[i]);
            return NULL;
        }
    }

    Morph* pMorph = TRACKED_NEW Morph(pScene, dwNumTargets);
    for (DWORD i = 0; i < dwNumTargets; i++)
        pMorph->SetTarget(i, pScene->FindMesh(pszNames[i]));
    return pMorph;
}

bool BaseScene::LoadModel(SceneD3D** ppScene, const char* szFile, const char* szClass)
{
    *ppScene = TRACKED_NEW SceneD3D(GetDeviceD3D());
    if ((*ppScene)->Load(szFile))
        return true;
    PrintMessage("%s Error: Scene::Load() failed...\n", szClass);
    return false;
}

bool BaseScene::PreProcessModel(SceneD3D* pScene, const char* szClass)
{
    if (pScene->PreProcess())
        return true;
    PrintMessage("%s Error: SceneD3D::PreProcess() failed...\n", szClass);
    return false;
}

bool BaseScene::LoadAnimation(Animation** ppAnim, SceneD3D* pScene, const char* szFile, const char* szClass)
{
    *ppAnim = TRACKED_NEW Animation("Default");
    if (!(*ppAnim)->Load(szFile))
    {
        PrintMessage("%s Error: Animation::Load() failed...\n", szClass);
        return false;
    }
    // The animation is bound to the scene only when its file has loaded.
    pScene->SetAnimation(*ppAnim);
    return true;
}

bool BaseScene::FindCameras(SceneD3D* pScene, Object** ppEye, Object** ppTarget, const char* szClass)
{
    *ppEye = pScene->FindObject("Camera01");
    *ppTarget = pScene->FindObject("Camera01.Target");
    if (*ppEye != NULL && *ppTarget != NULL)
        return true;
    if (szClass != NULL)
        PrintMessage("%s Error: Update() failed, camera not found.\n", szClass);
    return false;
}

// FSOUND_FREE lets FMOD choose the sample slot, and the sample is loaded as a 2D sound.
bool BaseScene::LoadSample(FSOUND_SAMPLE** ppSample, const char* szFile)
{
    *ppSample = FSOUND_Sample_Load(FSOUND_FREE, szFile, FSOUND_2D, 0, 0);
    if (*ppSample != NULL)
        return true;
    PrintMessage("FMOD Error: %s.\n", FMOD_ErrorString(FSOUND_GetError()));
    return false;
}

void BaseScene::PlaySample(FSOUND_SAMPLE* pSample, bool bSetLoopOff)
{
    if (bSetLoopOff)
        FSOUND_Sample_SetMode(pSample, FSOUND_LOOP_OFF);
    FSOUND_PlaySound(FSOUND_FREE, pSample);
}

void BaseScene::FreeSample(FSOUND_SAMPLE** ppSample)
{
    // The null check and the clearing mean that a second call, or a call on a sample never loaded,
    // does nothing.
    if (*ppSample == NULL)
        return;
    FSOUND_Sample_Free(*ppSample);
    *ppSample = NULL;
}

bool BaseScene::RenderModel(SceneD3D* pScene, const char* szClass)
{
    if (m_pDevice->RenderScene(pScene))
        return true;
    PrintMessage("%s Error: RenderScene() failed...\n", szClass);
    return false;
}
