// The whole show on the virtual clock with the offline sound output: every sound starts at its
// moment of the show. The sound system logs each start with the clock's reading, which maps to
// show time through the show timer's start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <d3d9substitute.h>
#include <fmodoffline.h>
#include <win32sdl.h>

#include "game/utils/system/mem.h"
#include "game/utils/system/timer.h"
#include "ostin/ostin.h"
#include "tests/show/wholeshowfixture.h"
#include "tests/support/messages.h"
#include "win32clock.h"

namespace fs = std::filesystem;

namespace
{

// Clock readings of the started sounds, by file name.
typedef std::map<std::string, std::vector<int64_t>> PlayLog;

void RecordPlay(const char* szName, int64_t iTicks, void* pUser)
{
    (*static_cast<PlayLog*>(pUser))[szName].push_back(iTicks);
}

// Pulls what the clock has mixed so far, as a capture would; returns the loudest sample value.
int PullSound(int64_t iOrigin)
{
    static int16_t s_aPcm[2 * 4096];
    const double dSeconds = static_cast<double>(Win32ClockNow() - iOrigin) / WIN32_CLOCK_FREQUENCY;
    int64_t iDue = static_cast<int64_t>(dSeconds * 44100.0) - static_cast<int64_t>(FSOUND_Offline_GetPosition());
    int iPeak = 0;
    while (iDue > 0)
    {
        const int iFrames = static_cast<int>(iDue < 4096 ? iDue : 4096);
        const int iWritten = FSOUND_Offline_Render(s_aPcm, iFrames);
        for (int i = 0; i < 2 * iWritten; i++)
            iPeak = std::max(iPeak, std::abs(static_cast<int>(s_aPcm[i])));
        if (iWritten < iFrames)
            break;
        iDue -= iWritten;
    }
    return iPeak;
}

// Runs the show to its end on the virtual clock, 10 ms per update, pulling the sound as a capture
// would. Gives the start times of every sound in show seconds, the loudest sample the output
// gave and the show time the program closed at; checks that every tracked block was released.
void RunShow(std::map<std::string, std::vector<double>>& starts, int& iPeak, double& dEnd)
{
    PlayLog log;
    const int64_t iOrigin = Win32ClockNow();
    EXPECT_TRUE(FSOUND_Offline_SetClock(Win32ClockNow, WIN32_CLOCK_FREQUENCY));
    FSOUND_Offline_SetPlayLog(RecordPlay, &log);
    int64_t iShowStart = 0;
    const int32_t iLiveBefore = GetAllocationCount();
    {
        WholeShowApp app;
        EXPECT_TRUE(app.Open());
        std::string out = MessagesOf([&] { app.Init(); });
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        // The show timer counts the clock's ticks since it started; reading it moves the clock
        // by one read step, a ten-thousandth of a second.
        const double dNow = app.m_pShowTimer->GetSeconds();
        iShowStart = Win32ClockNow() - Win32ClockTicksFromSeconds(dNow);
        const int64_t iStep = Win32ClockTicksFromSeconds(0.01);
        for (int i = 0; i < 32000 && !app.IsClosing(); i++)
        {
            Win32ClockAdvance(iStep);
            app.Update();
            if (i % 100 == 0)
                iPeak = std::max(iPeak, PullSound(iOrigin));
        }
        EXPECT_TRUE(app.IsClosing());
        dEnd = static_cast<double>(Win32ClockNow() - iShowStart) / WIN32_CLOCK_FREQUENCY;
        app.Shutdown();
    }
    EXPECT_EQ(GetAllocationCount(), iLiveBefore) << "the show leaked tracked blocks";
    FSOUND_Offline_SetPlayLog(NULL, NULL);
    FSOUND_Offline_SetClock(NULL, 0);
    FSOUND_Offline_Select(0);
    for (const auto& entry : log)
    {
        std::vector<double>& times = starts[fs::path(entry.first).filename().string()];
        for (int64_t iTicks : entry.second)
            times.push_back(static_cast<double>(iTicks - iShowStart) / WIN32_CLOCK_FREQUENCY);
    }
}

// Two thumps per heart cycle of 1/0.6 s, 0.26 cycles apart, from the first update of HeartBeat
// at 65 s until it ends at 87 s. Each cycle restarts at the first update after it ends, so a
// cycle may run one update (10 ms) long.
void ExpectHeartbeats(const std::vector<double>& times)
{
    const double dCycle = 1.0 / 0.6;
    ASSERT_GE(times.size(), 26u);
    EXPECT_LE(times.size(), 27u);
    EXPECT_NEAR(times[0], 65.0 + 0.11 * dCycle, 0.03);
    for (size_t i = 1; i < times.size(); i++)
    {
        const double dGap = times[i] - times[i - 1];
        const double dWant = i % 2 == 1 ? 0.26 * dCycle : 0.74 * dCycle;
        EXPECT_GE(dGap, dWant - 0.011) << "heartbeat " << i;
        EXPECT_LE(dGap, dWant + 0.021) << "heartbeat " << i;
    }
    EXPECT_LT(times.back(), 87.0);
}

TEST(WholeShowSound, EverySoundStartsAtItsMomentAndTheShowEnds)
{
    fs::path media = fs::current_path() / "media";
    if (!fs::exists(media / "music/begin1.mp3") || !fs::exists(media / "shaders/blinn.vsh"))
        GTEST_SKIP() << "no built media in " << media;
    ShowFolder folder;
    ASSERT_TRUE(folder.Make(media));

    Win32ClockUseVirtual(true);
    D3D9SetOffscreen(TRUE);
    Win32SetHiddenWindows(true);
    std::map<std::string, std::vector<double>> starts;
    int iPeak = 0;
    double dEnd = 0.0;
    RunShow(starts, iPeak, dEnd);
    Win32ClockUseVirtual(false);

    // The show closes at the first update after its last scene ends at 310 s.
    EXPECT_GE(dEnd, 310.0);
    EXPECT_LT(dEnd, 310.1);
    EXPECT_GT(iPeak, 1000) << "the offline output stayed silent";
    // Every stretch of the mix, sounds over music included, stays at or below -1 dBFS.
    EXPECT_LE(iPeak, 29204) << "the mix peaks above -1 dBFS";

    const std::map<std::string, std::vector<double>> expected = {
        {"begin1.mp3", {0.0, 65.0}},   {"drop.wav", {51.4}},          {"valvula.mp3", {65.0 + 12.1}},
        {"tunel1.mp3", {87.0, 132.5}}, {"choir.mp3", {162.0, 250.0}}, {"spine.mp3", {222.0}},
    };
    for (const auto& sound : expected)
    {
        const std::vector<double>& times = starts[sound.first];
        ASSERT_EQ(times.size(), sound.second.size()) << sound.first;
        for (size_t i = 0; i < times.size(); i++)
            EXPECT_NEAR(times[i], sound.second[i], 0.1) << sound.first << " start " << i;
    }
    ExpectHeartbeats(starts["heartbeat.mp3"]);
    EXPECT_EQ(starts.size(), expected.size() + 1) << "a sound outside the show's list started";
}

} // namespace
