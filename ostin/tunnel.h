// A flight through a blood vessel, fading in from white and, with its sound, out to black.
#pragma once

#include "ostin/basescene.h"

class Tunnel : public BaseScene
{
public:
    Tunnel(RenderDevice* pDevice, float fStart, float fDuration);

    bool Load() override;
    void Unload() override;
    bool Update() override;
    bool Render() override;

private:
    Timer* m_pClock;
    SceneD3D* m_pScene;
    Animation* m_pAnim;
    Object* m_pCamera;
    Object* m_pCameraTarget;
    bool m_bFadeOut;
    FSOUND_SAMPLE* m_pTunel1;
};
