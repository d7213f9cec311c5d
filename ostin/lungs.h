// Breathing lungs with the bronchial tree under blue glass: one slow breath a minute.
#pragma once

#include "ostin/basescene.h"

class Lungs : public BaseScene
{
public:
    Lungs(RenderDevice* pDevice, float fStart, float fDuration);

    bool Load() override;
    void Unload() override;
    bool Update() override;
    bool Render() override;

    // The blend of breath-timer reading b (one breath per timer second): false when the breath
    // is over, the timer is to restart and the shape stays as it is this update.
    static bool BreathStep(float b, MorphStep& step);

private:
    Timer* m_pClock;
    SceneD3D* m_pScene;
    Animation* m_pAnim;
    Object* m_pCamera;
    Object* m_pCameraTarget;
    Morph* m_pMorph;
    Timer m_BreathTimer;
    bool m_bFadeOut;
    FSOUND_SAMPLE* m_pChoir;
};
