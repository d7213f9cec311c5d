/*
 * Drives four morphs from the beat phase p, found by multiplying the clock's seconds by 0.6 and
 * wrapping the result into 0 to 1, and looks up each morph's step for p in ordered tables. The
 * heartbeat sounds follow a separate beat timer through a three-state cycle, while glow,
 * brightness and volume follow scene time t and the shared fade level. Each Update runs in a fixed
 * order: start on the first call, advance the fade, read t and p, then handle sounds, morphs,
 * effects, the one-off valve sound, camera and animation.
 */
#include "ostin/heartbeat.h"

#include <cmath>
#include <cstdio>

#include "game/motion/core/animation.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"
#include "ostin/fmoderrors.h"
#include "ostin/morph.h"

namespace
{

const char* const CLASS_NAME = "HeartBeat";
// This value is used both for p and as the beat timer's speed, so one beat-timer second is one
// cycle, 1 / 0.6 ≈ 1.667 real seconds.
const double BEAT_SPEED = 0.6; // heart cycles per second
const float FOV = 29.711f;
const float VALVE_TIME = 12.1f;
const float SOUND_FADE_END = 22.0f;

const char* const HEART_TARGETS[] = {"heart_morph01", "heart_morph02", "heart_morph03"};
const char* const CABLE_TARGETS[] = {"cabo01_morph01", "cabo01_morph02", "cabo01_morph03"};
const char* const ARTERY1_TARGETS[] = {"arteria01_morph01", "arteria01_morph02", "arteria01_morph03",
                                       "arteria01_morph04", "arteria01_morph05"};
const char* const ARTERY2_TARGETS[] = {"arteria02_morph01", "arteria02_morph02", "arteria02_morph03",
                                       "arteria02_morph04", "arteria02_morph05"};

// Shape 0 whatever the phase.
const MorphStep REST = {0.0f, 1.0f, 0, 0};

// Each beat: the heart goes 0 -> 1 -> 2 -> 1 and back to 0 slowly; the arteries carry a pulse
// wave 0 -> 1 -> 2 -> 3 -> 4 -> 0. Ranges include their lower bound and exclude the upper.
struct PhaseRow
{
    float fFrom; // first phase of the row
    MorphStep step;
};

const PhaseRow HEART_ROWS[] = {
    {0.00f, REST},
    {0.10f, {0.10f, 0.16f, 0, 1}},
    {0.16f, {0.16f, 0.22f, 1, 2}},
    {0.22f, {0.22f, 0.28f, 2, 1}},
    {0.28f, {0.28f, 0.46f, 1, 0}},
    {0.46f, {0.46f, 0.52f, 0, 1}},
    {0.52f, {0.52f, 0.58f, 1, 2}},
    {0.58f, {0.58f, 0.64f, 2, 1}},
    {0.64f, {0.64f, 0.82f, 1, 0}},
    {0.82f, REST},
};

// Before the first beat the arteries' first blend gives shape 0, after the second it gives
// shape 1, their resting shape between beats. A row with fLow == fHigh leaves them unchanged.
const MorphStep ARTERY_FIRST = {0.10f, 0.16f, 0, 1};
// ArteryStep compares a whole step with KEEP, so only the 0.42 row, which reaches up to 0.46,
// leaves the arteries alone.
const MorphStep KEEP = {0.0f, 0.0f, 0, 0};

const PhaseRow ARTERY_ROWS[] = {
    {0.00f, ARTERY_FIRST},
    {0.10f, {0.10f, 0.16f, 0, 1}},
    {0.16f, {0.16f, 0.22f, 1, 2}},
    {0.22f, {0.22f, 0.28f, 2, 3}},
    {0.28f, {0.28f, 0.34f, 3, 4}},
    {0.34f, {0.34f, 0.42f, 4, 0}},
    {0.42f, KEEP},
    {0.46f, {0.46f, 0.52f, 0, 1}},
    {0.52f, {0.52f, 0.58f, 1, 2}},
    {0.58f, {0.58f, 0.64f, 2, 3}},
    {0.64f, {0.64f, 0.70f, 3, 4}},
    {0.70f, {0.70f, 0.78f, 4, 0}},
    {0.78f, ARTERY_FIRST},
};

template <size_t N>
const MorphStep& FindRow(const PhaseRow (&rows)[N], float p)
{
    // Scans down from the last row to the first row whose fFrom is at most p, so rows must be
    // sorted by fFrom. For example, p = 0.43 picks the 0.42 row of ARTERY_ROWS, and p = 0.9 picks
    // the last row.
    size_t i = N - 1;
    while (i > 0 && p < rows[i].fFrom)
        i--;
    return rows[i].step;
}

void Apply(Morph* pMorph, const MorphStep& step, float p)
{
    pMorph->BlendRange(p, step.fLow, step.fHigh, step.dwFrom, step.dwTo);
}

} // namespace

HeartBeat::HeartBeat(RenderDevice* pDevice, float fStart, float fDuration)
    : BaseScene(pDevice, fStart, fDuration),
      m_pClock(NULL),
      m_pScene(NULL),
      m_pBeatAnim(NULL),
      m_pOpenAnim(NULL),
      m_pCamera(NULL),
      m_pCameraTarget(NULL),
      m_pHeartMorph(NULL),
      m_pCableMorph(NULL),
      m_pArtery1Morph(NULL),
      m_pArtery2Morph(NULL),
      m_dwPulse(0),
      m_dwBeatState(0),
      m_bValvePlayed(false),
      m_pHeartbeat(NULL),
      m_pValvula(NULL),
      m_pBegin1(NULL)
{
}

MorphStep HeartBeat::HeartStep(float p)
{
    return FindRow(HEART_ROWS, p);
}

bool HeartBeat::ArteryStep(float p, MorphStep& step)
{
    step = FindRow(ARTERY_ROWS, p);
    return !(step == KEEP);
}

bool HeartBeat::Load()
{
    if (!LoadModel(&m_pScene, "media/heartbeat/heart_open.mm", CLASS_NAME))
        return false;

    m_pHeartMorph = CreateMorph(m_pScene, CLASS_NAME, HEART_TARGETS, 3);
    if (m_pHeartMorph == NULL)
        return false;
    // The beat timer gets its speed here but starts only on the first Update.
    m_BeatTimer.SetSpeed(BEAT_SPEED);
    m_BeatTimer.Reset();
    // The morphs are created in a chain: the first null stops the later ones, and any made before
    // it stay in their members for Unload to delete.
    m_pCableMorph = CreateMorph(m_pScene, CLASS_NAME, CABLE_TARGETS, 3);
    m_pArtery1Morph = m_pCableMorph ? CreateMorph(m_pScene, CLASS_NAME, ARTERY1_TARGETS, 5) : NULL;
    m_pArtery2Morph = m_pArtery1Morph ? CreateMorph(m_pScene, CLASS_NAME, ARTERY2_TARGETS, 5) : NULL;
    if (m_pArtery2Morph == NULL)
        return false;

    if (!PreProcessModel(m_pScene, CLASS_NAME))
        return false;
    // An object animated by both files follows the heart opening, bound last.
    if (!LoadAnimation(&m_pBeatAnim, m_pScene, "media/heartbeat/heart_beat.ma", CLASS_NAME) ||
        !LoadAnimation(&m_pOpenAnim, m_pScene, "media/heartbeat/heart_open.ma", CLASS_NAME))
        return false;
    if (!FindCameras(m_pScene, &m_pCamera, &m_pCameraTarget, CLASS_NAME))
        return false;
    m_pDevice->SetRenderState(RS_FOGCOLOR, 0);
    m_pClock = TRACKED_NEW Timer();
    m_pClock->SetSpeed(1.0);
    return LoadSample(&m_pHeartbeat, "media/music/heartbeat.mp3") &&
           LoadSample(&m_pValvula, "media/music/valvula.mp3") && LoadSample(&m_pBegin1, "media/music/begin1.mp3");
}

void HeartBeat::Unload()
{
    DeleteAndClear(m_pClock);
    DeleteAndClear(m_pScene);
    DeleteAndClear(m_pBeatAnim);
    DeleteAndClear(m_pOpenAnim);
    DeleteAndClear(m_pHeartMorph);
    DeleteAndClear(m_pCableMorph);
    DeleteAndClear(m_pArtery1Morph);
    DeleteAndClear(m_pArtery2Morph);
    FreeSample(&m_pHeartbeat);
    FreeSample(&m_pValvula);
    FreeSample(&m_pBegin1);
}

bool HeartBeat::Update()
{
    if (!m_pClock->IsRunning())
        StartOnFirstUpdate();
    UpdateFade();

    float t = static_cast<float>(m_pClock->GetSeconds());
    // Example: 2.5 clock seconds give 1.5 cycles, so p = 0.5.
    float p = static_cast<float>(std::fmod(m_pClock->GetSeconds() * BEAT_SPEED, 1.0));
    PlayBeatSounds();
    UpdateMorphs(p);
    UpdateEffects(t, p);
    // Played once, with its loop mode left as loaded.
    if (m_pClock->GetSeconds() >= VALVE_TIME && !m_bValvePlayed)
    {
        PlaySample(m_pValvula, false);
        m_bValvePlayed = true;
    }

    GetDeviceD3D()->SetFocusBlur(false, 20.0f, 10.0f, 1.0f, 1);
    SetSceneCamera(m_pCamera, m_pCameraTarget, FOV);
    m_pScene->Animate(static_cast<float>(m_pClock->GetMilliseconds()));
    return true;
}

bool HeartBeat::Render()
{
    return RenderModel(m_pScene, CLASS_NAME);
}

// The music's loop mode is left as loaded.
void HeartBeat::StartOnFirstUpdate()
{
    PlaySample(m_pBegin1, false);
    m_pClock->Start(false);
    m_BeatTimer.Start(false);
    // Brightness follows this level while t < 2, falling from 2 to 0 by about the time t reaches
    // 2.
    StartFade(2.0f, 2.0f);
}

// Two thumps per cycle, 0.26 beat-timer seconds apart; one step per update.
void HeartBeat::PlayBeatSounds()
{
    // b counts in beat-timer seconds, so the thumps at 0.11 and 0.37 come about 0.18 and 0.62 real
    // seconds into the cycle.
    double b = m_BeatTimer.GetSeconds();
    if (m_dwBeatState == 0)
    {
        if (b >= 0.11)
        {
            PlaySample(m_pHeartbeat, false);
            m_dwBeatState = 1;
        }
    }
    else if (m_dwBeatState == 1)
    {
        if (b >= 0.37)
        {
            PlaySample(m_pHeartbeat, false);
            m_dwBeatState = 2;
        }
    }
    else if (b >= 1.0)
    {
        // The timer restarts at the first update past 1.0, not exactly at 1.0, so the sound cycle
        // is timed separately from p.
        m_BeatTimer.Reset();
        m_dwBeatState = 0;
    }
}

void HeartBeat::UpdateMorphs(float p)
{
    MorphStep heart = HeartStep(p);
    Apply(m_pHeartMorph, heart, p);
    // The cable uses the heart's step, so the two move together.
    Apply(m_pCableMorph, heart, p);
    MorphStep artery;
    // At the KEEP row, the arteries hold the blend from their last update.
    if (!ArteryStep(p, artery))
        return;
    Apply(m_pArtery1Morph, artery, p);
    Apply(m_pArtery2Morph, artery, p);
}

// Between 2 and 19 s the glow flares to 2.5 as each cycle's first beat starts and sinks towards
// 1 until the phase passes 0.5; before, the picture fades in from white, and over the last three
// seconds the sound fades out.
void HeartBeat::UpdateEffects(float t, float p)
{
    RenderDeviceD3D* pDevice = GetDeviceD3D();
    if (t >= 2.0f && t < 19.0f)
    {
        // m_dwPulse latches the flare so that it starts once per cycle, when p passes 0.1, and
        // clears past 0.5, ready for the next cycle.
        if (p > 0.1f && m_dwPulse == 0)
        {
            StartFade(1.5f, 0.8f);
            m_dwPulse = 1;
        }
        if (p > 0.5f)
            m_dwPulse = 0;
        // Example: p goes from 0.1 to 0.5 in 0.4 / 0.6 ≈ 0.667 s. At that point the 0.8 s fade is
        // at 1.5 - 1.5 * 0.833 = 0.25, so the glow falls from 2.5 to 1.25 and then snaps to 1.
        pDevice->SetGlow(true, m_dwPulse == 1 ? 1.0f + m_fFade : 1.0f, 1);
        return;
    }
    if (t < 2.0f)
        pDevice->SetBrightness(m_fFade);
    // At t = 20.5, this gives volume 127.
    if (t >= 19.0f)
        FSOUND_SetVolume(FSOUND_ALL, FadeOutVolume(SOUND_FADE_END, t));
    pDevice->SetGlow(true, 2.5f, 1);
}
