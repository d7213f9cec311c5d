// Base of the show's scenes: the renderer, the scene's slot on the timeline, a fade level driven
// by its own timer, and the camera set-up every scene performs on each update.
#pragma once

#include <fmod.h>

#include "game/utils/math/mathdefs.h"
#include "game/utils/system/timer.h"
#include "wintypes.h"

class Animation;
class Morph;
class Object;
class RenderDevice;
class RenderDeviceD3D;
class SceneD3D;

class BaseScene
{
public:
    BaseScene(RenderDevice* pDevice, float fStart, float fDuration);
    // Virtual so that the sequencer's delete reaches the scene; scenes release everything in
    // Unload, so no destructor has work of its own.
    virtual ~BaseScene() {}

    virtual bool Load() = 0;
    virtual void Unload() = 0;
    virtual bool Update() = 0;
    virtual bool Render() = 0;

    bool IsActive(float fTime) const { return m_fStart <= fTime && fTime < m_fEnd; }
    bool IsFinished(float fTime) const { return fTime >= m_fEnd; }

    void StartFade(float fLevel, float fDuration);
    void UpdateFade();
    void SetCamera(const Vector3& vEye, const Vector3& vTarget, float fFov, float fNear, float fFar);
    static void SetMaterialBlend(SceneD3D* pScene, const char* szMaterial, DWORD dwSrcBlend, DWORD dwDestBlend);
    // SetCamera from the animated positions of the model's camera helpers, near 1 and far 10000.
    void SetSceneCamera(Object* pEye, Object* pTarget, float fFov);

    float GetStart() const { return m_fStart; }
    float GetEnd() const { return m_fEnd; }
    float GetFade() const { return m_fFade; }
    bool IsFading() const { return m_FadeTimer.IsRunning(); }

protected:
    // The show only ever runs on the Direct3D device, which carries the effect settings.
    RenderDeviceD3D* GetDeviceD3D() const;

    // A morph of the given meshes of pScene (the first is the base). When the model lacks one of
    // them, or one has fewer vertices than the base, prints "<szClass> Error: ..." naming the
    // mesh and returns null, so no blend can read through a missing target.
    static Morph* CreateMorph(SceneD3D* pScene, const char* szClass, const char* const* pszNames, DWORD dwNumTargets);

    // The steps every scene's Load shares. Each prints "<szClass> Error: ..." (or the FMOD
    // message) on failure; what they made is stored before any check, so Unload releases it.
    bool LoadModel(SceneD3D** ppScene, const char* szFile, const char* szClass);
    static bool PreProcessModel(SceneD3D* pScene, const char* szClass);
    static bool LoadAnimation(Animation** ppAnim, SceneD3D* pScene, const char* szFile, const char* szClass);
    // The scene's eye "Camera01" and its target "Camera01.Target". When either is missing, prints
    // "<szClass> Error: Update() failed, camera not found." unless szClass is null (Group fails
    // without a message).
    static bool FindCameras(SceneD3D* pScene, Object** ppEye, Object** ppTarget, const char* szClass);
    static bool LoadSample(FSOUND_SAMPLE** ppSample, const char* szFile);
    // Plays the sample once on a free channel; some scenes leave its loop mode as it is.
    static void PlaySample(FSOUND_SAMPLE* pSample, bool bSetLoopOff);
    static void FreeSample(FSOUND_SAMPLE** ppSample);
    bool RenderModel(SceneD3D* pScene, const char* szClass);

    RenderDevice* m_pDevice;
    float m_fStart;
    float m_fDuration;
    float m_fEnd;
    float m_fFade;
    float m_fFadeStart;
    float m_fFadeDuration;
    Timer m_FadeTimer;
};

// Deletes what p points to, if anything, and clears the pointer, so releasing may run twice.
template <class T>
void DeleteAndClear(T*& p)
{
    delete p;
    p = NULL;
}

// One step of a morph schedule: BlendRange(x, fLow, fHigh, dwFrom, dwTo).
struct MorphStep
{
    float fLow;
    float fHigh;
    DWORD dwFrom;
    DWORD dwTo;

    bool operator==(const MorphStep& step) const
    {
        return fLow == step.fLow && fHigh == step.fHigh && dwFrom == step.dwFrom && dwTo == step.dwTo;
    }
};
