// The vertebral column under amber glass, seen from close; no fades.
#pragma once

#include "ostin/basescene.h"

class Spine : public BaseScene
{
public:
    Spine(RenderDevice* pDevice, float fStart, float fDuration);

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
    FSOUND_SAMPLE* m_pSpine;
};
