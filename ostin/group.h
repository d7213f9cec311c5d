// A crowd of blood cells, only those at the focus distance sharp; the sound and the animation
// start half a second into the slot.
#pragma once

#include "ostin/basescene.h"

class Group : public BaseScene
{
public:
    Group(RenderDevice* pDevice, float fStart, float fDuration);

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
    bool m_bSoundStarted;
    FSOUND_SAMPLE* m_pTunel1;
};
