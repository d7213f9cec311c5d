// The opening: a blood bag fading in from black, its clock slowed down in the middle and fading
// out to black, then the title logo with a falling drop.
#pragma once

#include "ostin/basescene.h"

class BagsLogo : public BaseScene
{
public:
    BagsLogo(RenderDevice* pDevice, float fStart, float fDuration);

    bool Load() override;
    void Unload() override;
    bool Update() override;
    bool Render() override;

    // The blood bag's clock speed at its own time t: slow from 8 to 17 s.
    static double BloodBagSpeed(double t);

    DWORD GetPhase() const { return m_dwPhase; }

private:
    bool UpdateBloodBag();
    bool UpdateLogo();
    bool ShowScene(SceneD3D* pScene, float fFov);

    Timer* m_pClock;
    SceneD3D* m_pBloodBag;
    SceneD3D* m_pLogo;
    Animation* m_pBloodBagAnim;
    Animation* m_pLogoAnim;
    Object* m_pCamera;
    Object* m_pCameraTarget;
    bool m_bFadeOut;
    DWORD m_dwPhase;
    DWORD m_dwDropPlayed;
    FSOUND_SAMPLE* m_pBegin1;
    FSOUND_SAMPLE* m_pDrop;
};
