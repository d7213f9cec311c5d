// The closing scene: a pulsing neuron in glass over a background picture, with the greetings
// scrolling up.
#pragma once

#include "ostin/basescene.h"

class Image;

class Neuron : public BaseScene
{
public:
    Neuron(RenderDevice* pDevice, float fStart, float fDuration);

    bool Load() override;
    void Unload() override;
    bool Update() override;
    bool Render() override;

    // The blend of morph-timer reading m: ten seconds towards shape 1, ten seconds back. True
    // when the leg is over: the timer restarts and the direction flips after this blend.
    static bool PulseStep(float m, bool bDirection, MorphStep& step);
    // The pictures' alpha for fade level fFade: invisible while the opening fade is above 1.
    static float PictureAlpha(float fFade);
    // Top edge of the greetings at scene time t: up from the bottom at 38 pixels a second.
    static float GreetingsTop(float t);

private:
    bool LoadImage(Image** ppImage, const char* szFile);

    Timer* m_pClock;
    SceneD3D* m_pScene;
    Animation* m_pAnim;
    Object* m_pCamera;
    Object* m_pCameraTarget;
    Morph* m_pMorph;
    Timer m_MorphTimer;
    bool m_bFadeOut;
    FSOUND_SAMPLE* m_pChoir;
    Image* m_pBackground;
    Image* m_pGreetings;
    bool m_bDirection;
};
