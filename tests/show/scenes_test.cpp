// The scene base (fades, camera, slot, material blend) and the schedules of the scenes against
// their descriptions: HeartBeat's phase table, Lungs' breath, Neuron's pulse and pictures,
// BagsLogo's slow clock. That the updates feed them is checked on the running scenes (morphs, and
// the whole show's effects on the virtual clock).
#include <gtest/gtest.h>

#include <d3d9substitute.h>
#include <win32sdl.h>

#include <vector>

#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/math/mathdefs.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "ostin/bagslogo.h"
#include "ostin/basescene.h"
#include "ostin/fmoderrors.h"
#include "ostin/heartbeat.h"
#include "ostin/lungs.h"
#include "ostin/neuron.h"
#include "tests/support/messages.h"
#include "tests/support/nulldevice.h"
#include "win32clock.h"

namespace
{

// The overrides do nothing, so only the base's fade, camera and slot behaviour is exercised.
class PlainScene : public BaseScene
{
public:
    using BaseScene::BaseScene;
    bool Load() override { return true; }
    void Unload() override {}
    bool Update() override { return true; }
    bool Render() override { return true; }
};

class SceneBase : public testing::Test
{
protected:
    void SetUp() override
    {
        // With a read step of 0, reading the clock never moves it, so time passes only through
        // Advance. TearDown restores the default step before leaving the virtual clock.
        Win32ClockUseVirtual(true);
        Win32ClockSetReadStep(0);
        // This 640 by 480 mode supplies the aspect and viewport that the camera test expects.
        m_App.SetDisplayMode(640, 480, false, false);
    }
    void TearDown() override
    {
        Win32ClockSetReadStep(WIN32_CLOCK_DEFAULT_READ_STEP);
        Win32ClockUseVirtual(false);
    }
    static void Advance(double dSeconds) { Win32ClockAdvance(Win32ClockTicksFromSeconds(dSeconds)); }

    ApplicationD3D m_App;
    // This is declared after m_App, so m_App is already constructed when its address is passed
    // here. The null device keeps the view, projection, camera and viewport that the scene sets.
    NullDevice m_Device{&m_App};
};

TEST_F(SceneBase, FadeRunsDownToExactlyZeroAndStops)
{
    PlainScene scene(&m_Device, 0.0f, 10.0f);
    scene.UpdateFade();
    EXPECT_EQ(scene.GetFade(), 1.0f) << "no fade before the first StartFade";

    // The level falls linearly from 2 to 0 over 3 s. At 1.5 s that gives 2 − 2 × 1.5 / 3 = 1. It
    // lands on 0 exactly at 3 s and holds there afterwards.
    scene.StartFade(2.0f, 3.0f);
    scene.UpdateFade();
    EXPECT_FLOAT_EQ(scene.GetFade(), 2.0f);
    Advance(1.5);
    scene.UpdateFade();
    EXPECT_FLOAT_EQ(scene.GetFade(), 1.0f);
    Advance(1.5);
    scene.UpdateFade();
    EXPECT_EQ(scene.GetFade(), 0.0f);
    EXPECT_FALSE(scene.IsFading());
    Advance(5.0);
    scene.UpdateFade();
    EXPECT_EQ(scene.GetFade(), 0.0f);
}

TEST_F(SceneBase, FadeRestartsFromTheGivenLevel)
{
    PlainScene scene(&m_Device, 0.0f, 10.0f);
    scene.StartFade(2.0f, 2.0f);
    Advance(1.0);
    // The second StartFade discards the first fade's progress. 0.4 s into a 0.8 s fade from 1.5
    // gives 1.5 − 1.5 × 0.4 / 0.8 = 0.75.
    scene.StartFade(1.5f, 0.8f);
    Advance(0.4);
    scene.UpdateFade();
    EXPECT_FLOAT_EQ(scene.GetFade(), 0.75f);
}

TEST_F(SceneBase, CameraLooksFromEyeToTargetWithTheWindowAspect)
{
    PlainScene scene(&m_Device, 0.0f, 10.0f);
    Vector3 vEye(0.0f, -300.0f, 50.0f), vTarget(0.0f, 0.0f, 0.0f);
    scene.SetCamera(vEye, vTarget, 60.0f, 1.0f, 10000.0f);

    // The expected matrices come from the same helpers, with z as up and the 640/480 aspect. They
    // are compared exactly, element by element.
    Matrix view = LookAtRH(vEye, vTarget, Vector3(0.0f, 0.0f, 1.0f));
    Matrix proj = PerspectiveFovRH(60.0f, 640.0f / 480.0f, 1.0f, 10000.0f);
    for (int i = 0; i < 16; i++)
    {
        EXPECT_EQ(m_Device.m_View.m[i], view.m[i]) << i;
        EXPECT_EQ(m_Device.m_Proj.m[i], proj.m[i]) << i;
    }
    EXPECT_EQ(m_Device.m_vCamera.y, -300.0f);
    // Viewport entries 2 and 3 hold the window's width and height.
    EXPECT_EQ(m_Device.m_adwViewport[2], 640u);
    EXPECT_EQ(m_Device.m_adwViewport[3], 480u);
}

class BlendApp : public ApplicationD3D
{
public:
    bool Open()
    {
        SetDisplayMode(64, 64, false, false);
        return CreateWindowAndDevice() == 0;
    }
};

// The first element drawn with the named material (exact name) gets the blend; a name no
// material has, or one differing only in case, changes nothing.
TEST(MaterialBlend, FirstElementOfTheNamedMaterialOnly)
{
    D3D9SetOffscreen(TRUE);
    Win32SetHiddenWindows(true);
    // If no display is available, the test is skipped rather than failed. Opening and device
    // creation run inside MessagesOf so their output is taken in.
    BlendApp app = MadeQuietly<BlendApp>();
    bool bOpen = false;
    RenderDeviceD3D* pDevice = NULL;
    MessagesOf([&] {
        bOpen = app.Open();
        pDevice = bOpen ? TRACKED_NEW RenderDeviceD3D(&app) : NULL;
    });
    if (!bOpen)
        GTEST_SKIP() << "no display to open a device on";
    {
        StandardMaterial glass("glass"), glenz("glenz");
        SceneD3D scene(pDevice);
        // The elements are glass, the first glenz, one with no material, and a second glenz. Only
        // the second element should change.
        StandardMaterial* apMaterials[] = {&glass, &glenz, NULL, &glenz};
        for (StandardMaterial* pMaterial : apMaterials)
        {
            RenderElement* e = TRACKED_NEW RenderElement();
            e->m_pMaterial = pMaterial;
            scene.m_Elements.PushBack(e);
        }
        // The first element's blends serve as the default for every element in the expectation
        // below. 2 must differ from it, or a change could not be seen.
        const DWORD dwSrc = (*scene.m_Elements.Begin())->m_dwSrcBlend;
        const DWORD dwDest = (*scene.m_Elements.Begin())->m_dwDestBlend;
        ASSERT_NE(dwSrc, 2u);

        // This flattens each element's source and destination blend in list order, giving eight
        // values for four elements.
        auto Blends = [&scene]() {
            std::vector<DWORD> blends;
            for (List<RenderElement*>::Iterator it = scene.m_Elements.Begin(); it != scene.m_Elements.End(); it++)
                blends.insert(blends.end(), {(*it)->m_dwSrcBlend, (*it)->m_dwDestBlend});
            return blends;
        };
        const std::vector<DWORD> before = Blends();
        // None of these names match "glenz" exactly. They differ by case, are a prefix of it, or
        // match no material, so nothing may change.
        for (const char* szName : {"nothing", "Glenz", "glen", ""})
        {
            BaseScene::SetMaterialBlend(&scene, szName, 2, 2);
            EXPECT_EQ(Blends(), before) << '"' << szName << '"';
        }
        BaseScene::SetMaterialBlend(&scene, "glenz", 2, 2);
        EXPECT_EQ(Blends(), (std::vector<DWORD>{dwSrc, dwDest, 2, 2, dwSrc, dwDest, dwSrc, dwDest}));
    }
    delete pDevice;
}

TEST(SceneBaseDeathTest, NeedsADevice)
{
    EXPECT_DEATH(PlainScene(NULL, 0.0f, 1.0f), "pDevice != NULL");
}

MorphStep Step(float fLow, float fHigh, DWORD dwFrom, DWORD dwTo)
{
    // The fields are filled in order: low phase, high phase, from shape, to shape.
    return MorphStep{fLow, fHigh, dwFrom, dwTo};
}

// The shape a step gives at phase p, as "from + weight" (weight clamped as Morph does).
float ShapeAt(const MorphStep& s, float p)
{
    // When a step stays in one shape, the weight does not matter.
    if (s.dwFrom == s.dwTo)
        return static_cast<float>(s.dwFrom);
    float w = (p - s.fLow) / (s.fHigh - s.fLow);
    // For example, the step 0.10..0.16 at p = 0.05 gives w = -0.83, which clamps to 0 and so gives
    // shape 0.
    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    // -1 marks a weight strictly between 0 and 1, that is, a step caught mid-blend.
    return w == 0.0f ? static_cast<float>(s.dwFrom) : (w == 1.0f ? static_cast<float>(s.dwTo) : -1.0f);
}

TEST(HeartBeatPhases, StepsOfTheHeartAndArteries)
{
    struct Case
    {
        float p;
        MorphStep heart;
        MorphStep artery;
    } cases[] = {
        {0.05f, Step(0.0f, 1.0f, 0, 0), Step(0.10f, 0.16f, 0, 1)},
        {0.10f, Step(0.10f, 0.16f, 0, 1), Step(0.10f, 0.16f, 0, 1)},
        {0.20f, Step(0.16f, 0.22f, 1, 2), Step(0.16f, 0.22f, 1, 2)},
        {0.25f, Step(0.22f, 0.28f, 2, 1), Step(0.22f, 0.28f, 2, 3)},
        {0.30f, Step(0.28f, 0.46f, 1, 0), Step(0.28f, 0.34f, 3, 4)},
        {0.40f, Step(0.28f, 0.46f, 1, 0), Step(0.34f, 0.42f, 4, 0)},
        {0.50f, Step(0.46f, 0.52f, 0, 1), Step(0.46f, 0.52f, 0, 1)},
        {0.60f, Step(0.58f, 0.64f, 2, 1), Step(0.58f, 0.64f, 2, 3)},
        {0.75f, Step(0.64f, 0.82f, 1, 0), Step(0.70f, 0.78f, 4, 0)},
        {0.82f, Step(0.0f, 1.0f, 0, 0), Step(0.10f, 0.16f, 0, 1)},
        {0.99f, Step(0.0f, 1.0f, 0, 0), Step(0.10f, 0.16f, 0, 1)},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(HeartBeat::HeartStep(c.p) == c.heart) << "p = " << c.p;
        MorphStep artery;
        EXPECT_TRUE(HeartBeat::ArteryStep(c.p, artery)) << "p = " << c.p;
        EXPECT_TRUE(artery == c.artery) << "p = " << c.p;
    }
}

TEST(HeartBeatPhases, ArteriesRestInShapeOneBetweenBeatsAndHoldBeforeTheSecond)
{
    MorphStep artery;
    ASSERT_TRUE(HeartBeat::ArteryStep(0.05f, artery));
    EXPECT_EQ(ShapeAt(artery, 0.05f), 0.0f);
    ASSERT_TRUE(HeartBeat::ArteryStep(0.9f, artery));
    EXPECT_EQ(ShapeAt(artery, 0.9f), 1.0f);
    EXPECT_EQ(ShapeAt(HeartBeat::HeartStep(0.9f), 0.9f), 0.0f);
    // Between 0.42 and 0.46 ArteryStep gives false, and its caller then blends nothing into the
    // arteries.
    EXPECT_FALSE(HeartBeat::ArteryStep(0.42f, artery));
    EXPECT_FALSE(HeartBeat::ArteryStep(0.45f, artery));
}

TEST(LungsBreath, RestInAndOutOncePerTimerSecond)
{
    struct Case
    {
        float b;
        bool bBlend;
        MorphStep step;
    } cases[] = {
        {0.0f, true, Step(0.0f, 1.0f, 0, 0)},      {0.679f, true, Step(0.0f, 1.0f, 0, 0)},
        {0.68f, true, Step(0.68f, 0.785f, 0, 2)},  {0.78f, true, Step(0.68f, 0.785f, 0, 2)},
        {0.785f, true, Step(0.785f, 0.95f, 2, 0)}, {0.949f, true, Step(0.785f, 0.95f, 2, 0)},
        {0.95f, true, Step(0.0f, 1.0f, 0, 0)},     {1.0f, false, Step(0.0f, 0.0f, 0, 0)},
    };
    for (const Case& c : cases)
    {
        // The step starts at zero and is checked only when BreathStep gives true.
        MorphStep step{0.0f, 0.0f, 0, 0};
        EXPECT_EQ(Lungs::BreathStep(c.b, step), c.bBlend) << "b = " << c.b;
        if (c.bBlend)
        {
            EXPECT_TRUE(step == c.step) << "b = " << c.b;
        }
    }
}

// Ten seconds towards shape 1, ten back; the leg that passes ten seconds ends on its own target.
TEST(NeuronPulse, DirectionFlipsAfterTenSecondsWithoutAJump)
{
    MorphStep step;
    EXPECT_FALSE(Neuron::PulseStep(5.0f, true, step));
    EXPECT_TRUE(step == Step(0.0f, 10.0f, 0, 1));
    // The outward leg is over past 10 s, and its clamped weight of 1 leaves it on shape 1.
    EXPECT_TRUE(Neuron::PulseStep(10.01f, true, step));
    EXPECT_EQ(ShapeAt(step, 10.01f), 1.0f);
    EXPECT_FALSE(Neuron::PulseStep(0.0f, false, step));
    EXPECT_EQ(ShapeAt(step, 0.0f), 1.0f) << "the way back starts where the way out ended";
    EXPECT_TRUE(Neuron::PulseStep(10.5f, false, step));
    EXPECT_EQ(ShapeAt(step, 10.5f), 0.0f);
}

TEST(NeuronPictures, AlphaFollowsTheFadeAndGreetingsScrollUp)
{
    struct Case
    {
        float fFade;
        float fAlpha;
    } cases[] = {{2.0f, 0.0f}, {1.0f, 0.0f}, {0.75f, 0.25f}, {0.0f, 1.0f}, {-0.5f, 1.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Neuron::PictureAlpha(c.fFade), c.fAlpha) << c.fFade;
    // Only two readings are checked: 480 at 0 s and 100 at 10 s.
    EXPECT_FLOAT_EQ(Neuron::GreetingsTop(0.0f), 480.0f);
    EXPECT_FLOAT_EQ(Neuron::GreetingsTop(10.0f), 100.0f);
}

TEST(BagsLogoClock, SlowFromEightToSeventeenSeconds)
{
    EXPECT_EQ(BagsLogo::BloodBagSpeed(7.99), 1.0);
    // The slow speed of 0.3 includes 8 s and ends at 17 s, where the speed is back to 1.
    EXPECT_EQ(BagsLogo::BloodBagSpeed(8.0), 0.3);
    EXPECT_EQ(BagsLogo::BloodBagSpeed(16.99), 0.3);
    EXPECT_EQ(BagsLogo::BloodBagSpeed(17.0), 1.0);
}

TEST(SoundFade, VolumeFallsOverTheLastThreeSeconds)
{
    EXPECT_EQ(FadeOutVolume(45.0f, 42.0f), 255);
    // Halfway through the last three seconds gives half of 255, with the fraction dropped.
    EXPECT_EQ(FadeOutVolume(45.0f, 43.5f), 127);
    EXPECT_EQ(FadeOutVolume(45.0f, 45.0f), 0);
}

} // namespace
