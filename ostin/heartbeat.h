// The beating heart: heart, cable and two arteries deformed by morph targets on a 1/0.6 s cycle
// with two beats, heart sounds on every beat, a glow that flares with each cycle, and the heart
// opening to show its valve.
#pragma once

#include "ostin/basescene.h"

class HeartBeat : public BaseScene
{
public:
    HeartBeat(RenderDevice* pDevice, float fStart, float fDuration);

    bool Load() override;
    void Unload() override;
    bool Update() override;
    bool Render() override;

    // The blends of beat phase p (0 to 1) for the heart and cable (shapes 0 to 2) and for the
    // arteries (shapes 0 to 4). ArteryStep returns false where it leaves the arteries as they are.
    static MorphStep HeartStep(float p);
    static bool ArteryStep(float p, MorphStep& step);

private:
    void StartOnFirstUpdate();
    void PlayBeatSounds();
    void UpdateMorphs(float p);
    void UpdateEffects(float t, float p);

    Timer* m_pClock;
    SceneD3D* m_pScene;
    Animation* m_pBeatAnim;
    Animation* m_pOpenAnim;
    Object* m_pCamera;
    Object* m_pCameraTarget;
    Morph* m_pHeartMorph;
    Morph* m_pCableMorph;
    Morph* m_pArtery1Morph;
    Morph* m_pArtery2Morph;
    Timer m_BeatTimer;
    DWORD m_dwPulse;
    DWORD m_dwBeatState;
    bool m_bValvePlayed;
    FSOUND_SAMPLE* m_pHeartbeat;
    FSOUND_SAMPLE* m_pValvula;
    FSOUND_SAMPLE* m_pBegin1;
};
