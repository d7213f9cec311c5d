// The whole show on the virtual clock, off screen: loading, the seven slots in order with each
// scene removed at its end (65.0 s exactly hands over to HeartBeat), and the end after 310 s.
// Needs the built media under media/ in the build tree.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <d3d9substitute.h>
#include <win32sdl.h>

#include "game/utils/system/timer.h"
#include "ostin/basescene.h"
#include "ostin/ostin.h"
#include "tests/show/wholeshowfixture.h"
#include "tests/support/messages.h"
#include "win32clock.h"

namespace fs = std::filesystem;

namespace
{

TEST(WholeShow, SlotsEndOnTimeAndTheShowClosesAfterItsLastScene)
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
        std::string out = MessagesOf([&] { app.Init(); });
        ASSERT_EQ(out.find("Error"), std::string::npos) << out;
        ASSERT_FALSE(app.IsClosing());

        // Show time of every update that found one scene fewer than the update before.
        std::vector<float> removals;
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
        }
        EXPECT_TRUE(app.IsClosing());
        const float afEnds[] = {65.0f, 87.0f, 132.0f, 162.0f, 222.0f, 250.0f, 310.0f};
        ASSERT_EQ(removals.size(), 7u);
        for (size_t i = 0; i < 7; i++)
        {
            EXPECT_GE(removals[i], afEnds[i]) << "scene " << i;
            EXPECT_LT(removals[i], afEnds[i] + 0.02f) << "scene " << i;
        }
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

// A file missing or a name the scene looks for absent: the messages of the failing scene, then
// the sequencer's, after the scenes before it loaded.
TEST(ShowFailures, MessagesInOrderAndEverythingReleased)
{
    fs::path media = fs::current_path() / "media";
    if (!fs::exists(media / "music/begin1.mp3") || !fs::exists(media / "shaders/blinn.vsh"))
        GTEST_SKIP() << "no built media in " << media;
    struct Case
    {
        const char* szFile;
        const char* szFrom;  // null: the file is removed
        const char* szTo;
        int iScenesLoaded;
        const char* szTail;
    } cases[] = {
        {"media/music/drop.wav", NULL, NULL, 0, "FMOD Error: File not found.\nError: BaseScene::Load() failed...\n"},
        {"media/tunnel/tunnel.ma", NULL, NULL, 2, "Tunnel Error: Animation::Load() failed...\nError: BaseScene::Load() failed...\n"},
        {"media/neuron/greets.png", NULL, NULL, 6,
         "Ostin Error: Image::Load() -> Failed loading \"media/neuron/greets.png\".\n"
         "Neuron Error: Image::Load() failed...\nError: BaseScene::Load() failed...\n"},
        {"media/lungs/lungs.mm", "\"cubo_morph04\"", "\"cubo_morphXX\"", 4,
         "Lungs Error: morph target \"cubo_morph04\" not found.\nError: BaseScene::Load() failed...\n"},
        {"media/heartbeat/heart_open.mm", "\"Camera01\"", "\"Camera02\"", 1,
         "HeartBeat Error: Update() failed, camera not found.\nError: BaseScene::Load() failed...\n"},
        {"media/group/group.mm", "\"Camera01.Target\"", "\"Camera02.Target\"", 3, "\nError: BaseScene::Load() failed...\n"},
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
        std::string tail = c.szTail;
        ASSERT_GE(out.size(), tail.size()) << out;
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << c.szFile << "\n" << out;
        size_t uEnds = 0;
        for (size_t i = out.find("End.\n"); i != std::string::npos; i = out.find("End.\n", i + 1))
            uEnds++;
        EXPECT_EQ(uEnds, static_cast<size_t>(c.iScenesLoaded)) << c.szFile;
        app.Shutdown();
        EXPECT_EQ(app.m_pScenes, nullptr);
    }
}

} // namespace
