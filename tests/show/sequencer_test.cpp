// The sequencer on the virtual clock: the timeline, which scenes are updated, drawn and removed
// at which show time, the frame limiter, failures and the release of everything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/utils/system/mem.h"
#include "game/utils/system/timer.h"
#include "ostin/basescene.h"
#include "ostin/ostin.h"
#include "tests/support/messages.h"
#include "tests/support/nulldevice.h"
#include "win32clock.h"

namespace
{

// Records what the sequencer asks of it as "<name> <operation>" lines.
class FakeScene : public BaseScene
{
public:
    FakeScene(RenderDevice* pDevice, float fStart, float fDuration, const char* szName, std::vector<std::string>* pLog)
        : BaseScene(pDevice, fStart, fDuration),
          m_Name(szName),
          m_pLog(pLog)
    {
    }

    bool Load() override { return Record("Load", m_bLoadResult); }
    void Unload() override { Record("Unload", true); }
    bool Update() override { return Record("Update", m_bUpdateResult); }
    bool Render() override { return Record("Render", m_bRenderResult); }

    bool m_bLoadResult = true;
    bool m_bUpdateResult = true;
    bool m_bRenderResult = true;

private:
    bool Record(const char* szOperation, bool bResult)
    {
        m_pLog->push_back(m_Name + " " + szOperation);
        return bResult;
    }

    std::string m_Name;
    std::vector<std::string>* m_pLog;
};

// The sequencer with its members reachable, running fake scenes on a test device.
class TestOstin : public Ostin
{
public:
    using Ostin::CreateScenes;
    using Ostin::m_pFrameTimer;
    using Ostin::m_pRenderDevice;
    using Ostin::m_pScenes;
    using Ostin::m_pShowTimer;
    using Ostin::StartShow;

    bool IsClosing() const { return m_bClosing; }
};

class Sequencer : public testing::Test
{
protected:
    void SetUp() override
    {
        Win32ClockUseVirtual(true);
        Win32ClockSetReadStep(0);
        m_App.SetDisplayMode(640, 480, false, false);
        m_pDevice = new NullDevice(&m_App);
        m_App.m_pRenderDevice = m_pDevice;
        m_App.m_pScenes = TRACKED_NEW List<BaseScene*>();
        m_App.m_pShowTimer = TRACKED_NEW Timer();
        m_App.m_pFrameTimer = TRACKED_NEW Timer();
    }

    void TearDown() override
    {
        // The device is the test's; the sequencer releases everything else.
        m_App.m_pRenderDevice = NULL;
        m_App.Shutdown();
        delete m_pDevice;
        Win32ClockSetReadStep(WIN32_CLOCK_DEFAULT_READ_STEP);
        Win32ClockUseVirtual(false);
    }

    FakeScene* AddScene(const char* szName, float fStart, float fDuration)
    {
        FakeScene* pScene = TRACKED_NEW FakeScene(m_pDevice, fStart, fDuration, szName, &m_Log);
        m_App.m_pScenes->PushBack(pScene);
        return pScene;
    }

    void StartShow()
    {
        m_App.m_pShowTimer->Start(false);
        m_App.m_pFrameTimer->Start(false);
    }

    void AdvanceTo(double dShowSeconds)
    {
        double dNow = m_App.m_pShowTimer->GetSeconds();
        Win32ClockAdvance(Win32ClockTicksFromSeconds(dShowSeconds - dNow));
    }

    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        log.swap(m_Log);
        return log;
    }

    TestOstin m_App;
    NullDevice* m_pDevice = NULL;
    std::vector<std::string> m_Log;
};

TEST_F(Sequencer, TimelineSlotsFollowEachOther)
{
    m_App.CreateScenes();
    const float afStarts[] = {0.0f, 65.0f, 87.0f, 132.0f, 162.0f, 222.0f, 250.0f};
    const float afEnds[] = {65.0f, 87.0f, 132.0f, 162.0f, 222.0f, 250.0f, 310.0f};
    ASSERT_EQ(m_App.m_pScenes->Count(), NUM_SCENES);
    DWORD i = 0;
    for (List<BaseScene*>::Iterator it = m_App.m_pScenes->Begin(); it != m_App.m_pScenes->End(); it++, i++)
    {
        EXPECT_EQ((*it)->GetStart(), afStarts[i]) << "scene " << i;
        EXPECT_EQ((*it)->GetEnd(), afEnds[i]) << "scene " << i;
    }
}

TEST_F(Sequencer, SlotIncludesItsStartAndExcludesItsEnd)
{
    FakeScene* pScene = AddScene("heart", 65.0f, 22.0f);
    struct Case
    {
        float t;
        bool bActive;
        bool bFinished;
    } cases[] = {{64.999f, false, false},
                 {65.0f, true, false},
                 {86.999f, true, false},
                 {87.0f, false, true},
                 {300.0f, false, true}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(pScene->IsActive(c.t), c.bActive) << c.t;
        EXPECT_EQ(pScene->IsFinished(c.t), c.bFinished) << c.t;
    }
}

// At 65.0 exactly the first scene is removed and the second gets its first update in the same
// pass; at the end of the last slot the list empties and the next update closes.
TEST_F(Sequencer, ScenesAreUpdatedAndRemovedAtTheirTimes)
{
    AddScene("bags", 0.0f, 65.0f);
    AddScene("heart", 65.0f, 22.0f);
    StartShow();

    AdvanceTo(64.5);
    m_App.Update();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"bags Update"}));

    AdvanceTo(65.0);
    m_App.Update();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"bags Unload", "heart Update"}));
    EXPECT_EQ(m_App.m_pScenes->Count(), 1u);

    AdvanceTo(87.0);
    m_App.Update();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"heart Unload"}));
    EXPECT_FALSE(m_App.IsClosing());

    m_App.Update();
    EXPECT_TRUE(m_App.IsClosing());
}

TEST_F(Sequencer, FailingUpdateClosesAndStopsTheWalk)
{
    FakeScene* pFirst = AddScene("a", 0.0f, 10.0f);
    AddScene("b", 10.0f, 10.0f);
    pFirst->m_bUpdateResult = false;
    StartShow();

    EXPECT_EQ(MessagesOf([&] { m_App.Update(); }), "Ostin Error: Update() failed.\n");
    EXPECT_TRUE(m_App.IsClosing());
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a Update"}));
}

TEST(FrameLimiter, DrawsOnlyAfterMoreThanAThirtiethOfASecond)
{
    EXPECT_FALSE(Ostin::IsFrameDue(0.0));
    EXPECT_FALSE(Ostin::IsFrameDue(0.033333333));
    EXPECT_TRUE(Ostin::IsFrameDue(0.0333334));
    EXPECT_TRUE(Ostin::IsFrameDue(1.0));
}

// Updates run on every pass; a frame is drawn, cleared with the fog colour and presented only
// when the limiter allows, and only the active scene draws.
TEST_F(Sequencer, RenderIsLimitedAndDrawsTheActiveScene)
{
    AddScene("a", 0.0f, 1.0f);
    AddScene("b", 1.0f, 10.0f);
    m_pDevice->SetRenderState(RS_FOGCOLOR, 0x00102030);
    StartShow();

    AdvanceTo(0.02);
    m_App.Update();
    m_App.Render();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a Update"}));
    EXPECT_EQ(m_pDevice->m_iPresents, 0);

    AdvanceTo(0.04);
    m_App.Update();
    m_App.Render();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a Update", "a Render"}));
    EXPECT_EQ(m_pDevice->m_iPresents, 1);
    EXPECT_EQ(m_pDevice->m_dwClearColor, 0x00102030u);

    // The frame timer restarted at the last frame.
    AdvanceTo(0.06);
    m_App.Render();
    EXPECT_EQ(m_pDevice->m_iPresents, 1);
}

TEST_F(Sequencer, RenderFailuresCloseWithoutPresenting)
{
    FakeScene* pScene = AddScene("a", 0.0f, 10.0f);
    StartShow();
    pScene->m_bRenderResult = false;
    AdvanceTo(0.5);

    EXPECT_EQ(MessagesOf([&] { m_App.Render(); }), "Ostin Error: Render() failed.\n");
    EXPECT_TRUE(m_App.IsClosing());
    EXPECT_EQ(m_pDevice->m_iPresents, 0);
}

TEST_F(Sequencer, BeginSceneFailureCloses)
{
    AddScene("a", 0.0f, 10.0f);
    StartShow();
    m_pDevice->m_bBeginSceneResult = false;
    AdvanceTo(0.5);

    EXPECT_EQ(MessagesOf([&] { m_App.Render(); }), "Ostin Error: BeginRender() failed...\n");
    EXPECT_TRUE(m_App.IsClosing());
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});
}

// Shutdown unloads the remaining scenes from the back and may run again.
TEST_F(Sequencer, ShutdownReleasesEverythingAndMayRunTwice)
{
    AddScene("a", 0.0f, 10.0f);
    AddScene("b", 10.0f, 10.0f);
    int32_t iBlocks = GetAllocationCount();
    m_App.m_pRenderDevice = NULL;
    m_App.Shutdown();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"b Unload", "a Unload"}));
    EXPECT_LT(GetAllocationCount(), iBlocks);
    EXPECT_EQ(m_App.m_pScenes, nullptr);
    EXPECT_EQ(m_App.m_pShowTimer, nullptr);
    m_App.Shutdown();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});
}

// The loading screen stays up ten seconds in all, counted from the start of loading: a short load
// waits out the rest, a load of ten seconds or more starts the show at once. Either way the show
// clock starts from 0.
TEST_F(Sequencer, ShowStartsTenSecondsAfterLoadingBeganOrAtOnceAfterALongerLoad)
{
    struct Case
    {
        double dLoad;
        double dWait;
    } cases[] = {{0.0, 10.0}, {3.0, 7.0}, {10.0, 0.0}, {12.5, 0.0}, {40.0, 0.0}};
    const int64_t iStep = Win32ClockTicksFromSeconds(0.0001);
    Win32ClockSetReadStep(iStep);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "loading took " << c.dLoad << " s");
        m_App.m_pShowTimer->Reset();
        m_App.m_pShowTimer->Start(false);
        Win32ClockAdvance(Win32ClockTicksFromSeconds(c.dLoad));
        const int64_t iBefore = Win32ClockNow();
        m_App.StartShow();
        const double dWaited = static_cast<double>(Win32ClockNow() - iBefore) / WIN32_CLOCK_FREQUENCY;
        EXPECT_NEAR(dWaited, c.dWait, 0.001);
        EXPECT_NEAR(m_App.m_pShowTimer->GetSeconds(), 0.0, 0.001);
        EXPECT_EQ(m_App.m_pShowTimer->GetSpeed(), 1.0);
    }
}

// A mode switch whose device could not be made leaves the application without one.
TEST(SequencerInit, WithoutADirect3DDeviceClosesInOrder)
{
    TestOstin app;
    EXPECT_EQ(MessagesOf([&] { app.Init(); }), "Error: Motion::CreateRenderDevice() failed...\n");
    EXPECT_TRUE(app.IsClosing());
    EXPECT_EQ(app.m_pScenes, nullptr);
    app.Shutdown();
}

} // namespace
