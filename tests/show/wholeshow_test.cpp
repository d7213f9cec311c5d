// The whole show on the virtual clock, off screen: loading, the seven slots in order with each
// scene removed at its end (65.0 s exactly hands over to HeartBeat), the end after 310 s, and
// what every pass leaves on the device and the sound system; then the failures of loading.
// Needs the built media under media/ in the build tree.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <d3d9substitute.h>
#include <fmod.h>
#include <win32sdl.h>

#include "game/motion/d3d/renderdeviced3d.h"
#include "game/utils/math/mathdefs.h"
#include "game/utils/system/timer.h"
#include "ostin/basescene.h"
#include "ostin/ostin.h"
#include "tests/show/wholeshowfixture.h"
#include "tests/support/messages.h"
#include "win32clock.h"

namespace fs = std::filesystem;

namespace
{

// What the show has left on the render device and the sound system after one pass of its loop.
struct FrameState
{
    float t; // show time the pass read
    bool bGlow;
    float fGlowIntensity;
    DWORD dwGlowPasses;
    bool bFocus;
    float fFocusDistance;
    float fFocusRange;
    float fFocusIntensity;
    DWORD dwFocusPasses;
    float fBrightness;
    float fProjY; // the projection's vertical scale, cot(fov / 2)
    Vector3 vEye;
    int iVolume; // of channel 0; FSOUND_ALL sets every channel alike
};

FrameState Sample(float t, const RenderDeviceD3D* pDevice)
{
    const RenderDeviceD3D& d = *pDevice;
    return FrameState{t,
                      d.m_bGlow,
                      d.m_fGlowIntensity,
                      d.m_dwGlowPasses,
                      d.m_bFocusBlur,
                      d.m_fFocusDistance,
                      d.m_fFocusRange,
                      d.m_fFocusIntensity,
                      d.m_dwFocusPasses,
                      d.m_vBrightness.x,
                      d.m_Proj.m[5],
                      d.m_vCameraPos,
                      FSOUND_GetVolume(0)};
}

// The whole show, 10 ms per pass and a frame drawn every second: the state of every pass and
// the show time of every pass that found one scene fewer than the pass before.
void RunShow(WholeShowApp& app, std::vector<FrameState>& frames, std::vector<float>& removals)
{
    RenderDeviceD3D* pDevice = static_cast<RenderDeviceD3D*>(app.m_pRenderDevice);
    DWORD dwCount = app.m_pScenes->Count();
    const int64_t iStep = Win32ClockTicksFromSeconds(0.01);
    for (int i = 0; i < 32000 && !app.IsClosing(); i++)
    {
        Win32ClockAdvance(iStep);
        float t = static_cast<float>(app.m_pShowTimer->GetSeconds());
        app.Update();
        if (app.m_pScenes->Count() < dwCount)
        {
            removals.push_back(t);
            dwCount = app.m_pScenes->Count();
        }
        if (i % 100 == 0 && !app.IsClosing())
            app.Render();
        frames.push_back(Sample(t, pDevice));
    }
}

const FrameState& At(const std::vector<FrameState>& frames, double t)
{
    for (const FrameState& f : frames)
        if (f.t >= t)
            return f;
    return frames.back();
}

// Each scene's effects, field of view, brightness and sound volume at moments of its slot,
// as the scenes' descriptions give them. Brightness may lag the fade by one pass.
void ExpectSceneSettings(const std::vector<FrameState>& frames)
{
    const float NO = NAN; // not checked at that moment
    struct Row
    {
        double t;
        const char* szWhat;
        float fFov;
        bool bGlow;
        float fGlow; // intensity
        DWORD dwGlowPasses;
        bool bFocus;
        float fDistance;
        float fRange;
        float fBrightness;
        int iVolume; // -1: not checked
    } rows[] = {
        {4.0, "blood bag fading in from black", 60.0f, true, 1.0f, 1, false, 20, 10, -0.75f, 255},
        {20.0, "blood bag, slow clock", 60.0f, true, 1.0f, 1, false, 20, 10, 0.0f, 255},
        {41.5, "blood bag fading out to black", 60.0f, true, 1.0f, 1, false, 20, 10, -1.0f, -1},
        {44.9, "blood bag, last moment", 60.0f, true, 1.0f, 1, false, 20, 10, NO, -1},
        {45.1, "logo", 34.516f, true, 1.0f, 1, false, 20, 10, 0.0f, -1},
        {64.9, "logo, last moment", 34.516f, true, 1.0f, 1, false, 20, 10, 0.0f, -1},
        {66.0, "heart fading in from white", 29.711f, true, 2.5f, 1, false, 20, 10, 1.0f, 255},
        {75.0, "heart beating", 29.711f, true, NO, 1, false, 20, 10, 0.0f, 255},
        {83.9, "heart before the sound fades", 29.711f, true, NO, 1, false, 20, 10, 0.0f, 255},
        {84.5, "heart, sound fading", 29.711f, true, 2.5f, 1, false, 20, 10, 0.0f, 212},
        {85.5, "heart, sound fading", 29.711f, true, 2.5f, 1, false, 20, 10, 0.0f, 127},
        {86.95, "heart, sound nearly gone", 29.711f, true, 2.5f, 1, false, 20, 10, 0.0f, 4},
        {88.5, "tunnel fading in from white", 80.0f, true, 1.25f, 1, false, 400, 200, 1.0f, -1},
        {107.0, "tunnel", 80.0f, true, 1.25f, 1, false, 400, 200, 0.0f, -1},
        {129.1, "tunnel fading out", 80.0f, true, 1.25f, 1, false, 400, 200, -0.0667f, 246},
        {130.5, "tunnel fading out", 80.0f, true, 1.25f, 1, false, 400, 200, -1.0f, 127},
        {131.95, "tunnel, last moment", 80.0f, true, 1.25f, 1, false, 400, 200, -1.967f, 4},
        {140.0, "group", 19.033f, false, 1.0f, 1, true, 400, 300, 0.0f, -1},
        {161.5, "group, last moment", 19.033f, false, 1.0f, 1, true, 400, 300, 0.0f, -1},
        {163.5, "lungs fading in from black", 79.467f, true, 1.3f, 2, false, 20, 10, -1.0f, -1},
        {192.0, "lungs", 79.467f, true, 1.3f, 2, false, 20, 10, 0.0f, -1},
        {219.5, "lungs fading out", 79.467f, true, 1.3f, 2, false, 20, 10, -1.0f, -1},
        {230.0, "spine", 79.467f, false, 1.0f, 1, false, 400, 200, 0.0f, -1},
        {249.9, "spine, last moment", 79.467f, false, 1.0f, 1, false, 400, 200, 0.0f, -1},
        {252.5, "neuron fading in from black", 80.0f, true, 1.25f, 1, false, 400, 200, -1.0f, -1},
        {309.9, "neuron, no fade-out within its slot", 80.0f, true, 1.25f, 1, false, 400, 200, 0.0f, -1},
    };
    for (const Row& r : rows)
    {
        const FrameState& f = At(frames, r.t);
        SCOPED_TRACE(testing::Message() << r.szWhat << " at " << f.t << " s");
        const Matrix proj = PerspectiveFovRH(r.fFov, 640.0f / 480.0f, 1.0f, 10000.0f);
        EXPECT_NEAR(f.fProjY, proj.m[5], proj.m[5] * 1e-4f) << "field of view " << r.fFov;
        EXPECT_EQ(f.bGlow, r.bGlow);
        if (!std::isnan(r.fGlow))
        {
            EXPECT_FLOAT_EQ(f.fGlowIntensity, r.fGlow);
        }
        EXPECT_EQ(f.dwGlowPasses, r.dwGlowPasses);
        EXPECT_EQ(f.bFocus, r.bFocus);
        EXPECT_EQ(f.fFocusDistance, r.fDistance);
        EXPECT_EQ(f.fFocusRange, r.fRange);
        EXPECT_EQ(f.fFocusIntensity, 1.0f);
        EXPECT_EQ(f.dwFocusPasses, 1u);
        if (!std::isnan(r.fBrightness))
        {
            EXPECT_NEAR(f.fBrightness, r.fBrightness, 0.03f);
        }
        if (r.iVolume >= 0)
        {
            EXPECT_NEAR(f.iVolume, r.iVolume, 2);
        }
    }
}

// From 2 to 19 s of HeartBeat the glow flares to 2.5 at each cycle's first beat (phase 0.1 of a
// 1/0.6 s cycle: 3.5 s, 5.17 s, ... 18.5 s) and sinks to 1.
void ExpectHeartGlowPulses(const std::vector<FrameState>& frames)
{
    int iFlares = 0;
    float fLow = 2.5f, fHigh = 1.0f, fLast = 2.5f;
    for (const FrameState& f : frames)
    {
        if (f.t < 65.0f + 2.05f || f.t >= 65.0f + 18.95f)
            continue;
        EXPECT_GE(f.fGlowIntensity, 1.0f) << f.t;
        EXPECT_LE(f.fGlowIntensity, 2.5f) << f.t;
        fLow = std::min(fLow, f.fGlowIntensity);
        fHigh = std::max(fHigh, f.fGlowIntensity);
        if (fLast < 1.5f && f.fGlowIntensity > 2.4f)
            iFlares++;
        fLast = f.fGlowIntensity;
    }
    EXPECT_EQ(iFlares, 10);
    EXPECT_EQ(fLow, 1.0f);
    EXPECT_GT(fHigh, 2.45f);
}

// Group holds its animation at time 0 until its sound starts 0.5 s into the slot, then plays it
// from time 0: the camera stands still, goes on from where it stood, and then moves.
void ExpectGroupHoldsItsAnimation(const std::vector<FrameState>& frames)
{
    std::vector<const FrameState*> group;
    for (const FrameState& f : frames)
        if (f.t >= 132.0f && f.t < 162.0f)
            group.push_back(&f);
    ASSERT_FALSE(group.empty());
    // The camera of a pass follows the previous pass's animation.
    const Vector3 vStart = group[1]->vEye;
    for (const FrameState* f : group)
    {
        const float fDistance = Length(f->vEye - vStart);
        const float s = f->t - 132.0f;
        if (s > 0.015f && s < 0.49f)
        {
            EXPECT_EQ(fDistance, 0.0f) << "held at " << s << " s";
        }
        else if (s >= 0.52f && s < 0.55f)
        {
            EXPECT_LT(fDistance, 0.5f) << "restarted from time 0 at " << s << " s";
        }
        else if (s >= 2.0f && s < 2.01f)
        {
            EXPECT_GT(fDistance, 5.0f) << "moving at " << s << " s";
        }
    }
}

TEST(WholeShow, EveryPassOnTheVirtualClock)
{
    fs::path media = fs::current_path() / "media";
    if (!fs::exists(media / "music/begin1.mp3") || !fs::exists(media / "shaders/blinn.vsh"))
        GTEST_SKIP() << "no built media in " << media;
    ShowFolder folder;
    ASSERT_TRUE(folder.Make(media));

    Win32ClockUseVirtual(true);
    D3D9SetOffscreen(TRUE);
    Win32SetHiddenWindows(true);
    {
        WholeShowApp app;
        ASSERT_TRUE(app.Open());
        EXPECT_NE(app.Title(), "OSTIN [QRX]");
        std::string out = MessagesOf([&] { app.Init(); });
        ASSERT_EQ(out.find("Error"), std::string::npos) << out;
        ASSERT_FALSE(app.IsClosing());
        EXPECT_EQ(app.Title(), "OSTIN [QRX]");

        std::vector<FrameState> frames;
        std::vector<float> removals;
        RunShow(app, frames, removals);
        EXPECT_TRUE(app.IsClosing());

        // Each slot ends at the first pass at or after its end; 65.0 s exactly hands over to
        // HeartBeat, and the show closes after its last scene.
        const float afEnds[] = {65.0f, 87.0f, 132.0f, 162.0f, 222.0f, 250.0f, 310.0f};
        ASSERT_EQ(removals.size(), 7u);
        for (size_t i = 0; i < 7; i++)
        {
            EXPECT_GE(removals[i], afEnds[i]) << "scene " << i;
            EXPECT_LT(removals[i], afEnds[i] + 0.02f) << "scene " << i;
        }
        ExpectSceneSettings(frames);
        ExpectHeartGlowPulses(frames);
        ExpectGroupHoldsItsAnimation(frames);
        app.Shutdown();
    }
    Win32ClockUseVirtual(false);
}

// Replaces every occurrence of szFrom in the file by szTo.
void Rewrite(const char* szFile, const std::string& from, const std::string& to)
{
    std::ifstream in(szFile);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::string s = text.str();
    for (size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size()))
        s.replace(i, from.size(), to);
    std::ofstream(szFile) << s;
}

// A file missing or a name the scene looks for absent: the messages of the failing scene (Group
// has none of its own), then the sequencer's, after the scenes before it loaded.
TEST(ShowFailures, MessagesInOrderAndEverythingReleased)
{
    fs::path media = fs::current_path() / "media";
    if (!fs::exists(media / "music/begin1.mp3") || !fs::exists(media / "shaders/blinn.vsh"))
        GTEST_SKIP() << "no built media in " << media;
    struct Case
    {
        const char* szFile;
        const char* szFrom; // null: the file is removed
        const char* szTo;
        int iScenesLoaded;
        const char* szTail;
    } cases[] = {
        {"media/music/drop.wav", NULL, NULL, 0, "FMOD Error: File not found.\nError: BaseScene::Load() failed...\n"},
        {"media/tunnel/tunnel.ma", NULL, NULL, 2,
         "Motion Error: file \"media/tunnel/tunnel.ma\" not found.\n"
         "Motion Error: failed loading animation \"media/tunnel/tunnel.ma\".\n"
         "Tunnel Error: Animation::Load() failed...\nError: BaseScene::Load() failed...\n"},
        {"media/neuron/greets.png", NULL, NULL, 6,
         "Ostin Error: Image::Load() -> Failed loading \"media/neuron/greets.png\".\n"
         "Neuron Error: Image::Load() failed...\nError: BaseScene::Load() failed...\n"},
        {"media/lungs/lungs.mm", "\"cubo_morph04\"", "\"cubo_morphXX\"", 4,
         "Lungs Error: morph target \"cubo_morph04\" not found.\nError: BaseScene::Load() failed...\n"},
        {"media/heartbeat/heart_open.mm", "\"Camera01\"", "\"Camera02\"", 1,
         "HeartBeat Error: Update() failed, camera not found.\nError: BaseScene::Load() failed...\n"},
        {"media/group/group.mm", "\"Camera01.Target\"", "\"Camera02.Target\"", 3,
         "Error: BaseScene::Load() failed...\n"},
    };
    D3D9SetOffscreen(TRUE);
    Win32SetHiddenWindows(true);
    for (const Case& c : cases)
    {
        ShowFolder folder;
        ASSERT_TRUE(folder.Make(media));
        if (c.szFrom == NULL)
            fs::remove(c.szFile);
        else
            Rewrite(c.szFile, c.szFrom, c.szTo);

        WholeShowApp app;
        ASSERT_TRUE(app.Open());
        std::string out = MessagesOf([&] { app.Init(); });
        EXPECT_TRUE(app.IsClosing()) << c.szFile;
        EXPECT_NE(app.Title(), "OSTIN [QRX]") << "the title is set only when the show starts";
        // Everything after the failing scene's "Begin: " line.
        const size_t uBegin = out.rfind("Begin: ");
        ASSERT_NE(uBegin, std::string::npos) << out;
        EXPECT_EQ(out.substr(out.find('\n', uBegin) + 1), c.szTail) << c.szFile << "\n" << out;
        size_t uEnds = 0;
        for (size_t i = out.find("End.\n"); i != std::string::npos; i = out.find("End.\n", i + 1))
            uEnds++;
        EXPECT_EQ(uEnds, static_cast<size_t>(c.iScenesLoaded)) << c.szFile;
        app.Shutdown();
        EXPECT_EQ(app.m_pScenes, nullptr);
    }
}

// A sound system that will not open (here: one the test holds open already) is reported with
// FMOD's text and closes the application before anything loads.
TEST(ShowFailures, SoundSystemThatWillNotOpen)
{
    fs::path media = fs::current_path() / "media";
    if (!fs::exists(media / "shaders/blinn.vsh"))
        GTEST_SKIP() << "no built media in " << media;
    ShowFolder folder;
    ASSERT_TRUE(folder.Make(media));
    D3D9SetOffscreen(TRUE);
    Win32SetHiddenWindows(true);
    ASSERT_TRUE(FSOUND_Init(44100, 64, 0));
    {
        WholeShowApp app;
        ASSERT_TRUE(app.Open());
        const std::string out = MessagesOf([&] { app.Init(); });
        EXPECT_EQ(out, "FMOD Error: Cannot call this command after FSOUND_Init.  Call FSOUND_Close first..\n");
        EXPECT_TRUE(app.IsClosing());
        EXPECT_EQ(app.m_pScenes, nullptr);
        app.Shutdown();
    }
    FSOUND_Close();
}

} // namespace
