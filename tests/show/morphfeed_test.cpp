// The scenes' updates drive their morphs by their schedules: HeartBeat's heart and cable follow
// the heart steps of the beat phase and its arteries the artery steps, Lungs breathes by its
// breath timer and Neuron pulses back and forth. A copy of the model with the same morphs, blended
// by the schedules at the same clock readings, must hold the vertices the scene draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <d3d9substitute.h>
#include <fmod.h>
#include <fmodoffline.h>
#include <win32sdl.h>

#include "game/motion/core/renderdevice.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/timer.h"
#include "ostin/heartbeat.h"
#include "ostin/lungs.h"
#include "ostin/morph.h"
#include "ostin/neuron.h"
#include "tests/d3d/recordingdevice.h"
#include "tests/show/wholeshowfixture.h"
#include "win32clock.h"

namespace fs = std::filesystem;

namespace
{

// Keeps the vertex buffer the scene passes draw from (the 60-byte vertex format).
class StreamSpy : public RecordingDevice
{
public:
    using RecordingDevice::RecordingDevice;
    HRESULT WINAPI SetStreamSource(UINT uStream, IDirect3DVertexBuffer9* pBuffer, UINT uOffset, UINT uStride) override
    {
        if (uStride == 60)
            m_pSceneBuffer = pBuffer;
        return RecordingDevice::SetStreamSource(uStream, pBuffer, uOffset, uStride);
    }
    IDirect3DVertexBuffer9* m_pSceneBuffer = nullptr;
};

std::vector<float> Contents(IDirect3DVertexBuffer9* pBuffer)
{
    D3DVERTEXBUFFER_DESC desc;
    pBuffer->GetDesc(&desc);
    std::vector<float> values(desc.Size / sizeof(float));
    void* pData = nullptr;
    if (pBuffer->Lock(0, 0, &pData, D3DLOCK_READONLY) != D3D_OK)
        return {};
    std::memcpy(values.data(), pData, values.size() * sizeof(float));
    pBuffer->Unlock();
    return values;
}

// A model loaded beside the scene's, with morphs of the same meshes, prepared the same way.
class ReferenceModel
{
public:
    ReferenceModel(RenderDeviceD3D* pDevice, const char* szFile, const std::vector<std::vector<const char*>>& morphs)
        : m_Scene(pDevice),
          m_File(szFile),
          m_Names(morphs)
    {
    }
    ~ReferenceModel()
    {
        for (Morph* pMorph : m_apMorphs)
            delete pMorph;
    }

    bool Load()
    {
        if (!m_Scene.Load(m_File.c_str()))
            return false;
        for (const std::vector<const char*>& names : m_Names)
        {
            m_apMorphs.push_back(TRACKED_NEW Morph(&m_Scene, static_cast<DWORD>(names.size())));
            for (DWORD i = 0; i < names.size(); i++)
                m_apMorphs.back()->SetTarget(i, m_Scene.FindMesh(names[i]));
        }
        return m_Scene.PreProcess();
    }

    void Blend(DWORD dwMorph, float x, const MorphStep& step)
    {
        m_apMorphs[dwMorph]->BlendRange(x, step.fLow, step.fHigh, step.dwFrom, step.dwTo);
    }

    SceneD3D m_Scene;
    std::vector<Morph*> m_apMorphs;

private:
    std::string m_File;
    std::vector<std::vector<const char*>> m_Names;
};

// The show's media in a working folder, the virtual clock (no read steps, so a clock started just
// before a scene's first update reads what the scene's clocks read), the offline sound system and
// a Direct3D render device off screen.
class SceneMorphs : public testing::Test
{
protected:
    void SetUp() override
    {
        const fs::path media = fs::current_path() / "media";
        if (!fs::exists(media / "heartbeat/heart_open.mm") || !fs::exists(media / "shaders/blinn.vsh"))
            GTEST_SKIP() << "no built models in " << media;
        ASSERT_TRUE(m_Folder.Make(media));
        D3D9SetOffscreen(TRUE);
        Win32SetHiddenWindows(true);
        Win32ClockUseVirtual(true);
        Win32ClockSetReadStep(0);
        ASSERT_TRUE(FSOUND_Offline_Select(1));
        ASSERT_TRUE(FSOUND_Init(44100, 64, 0));
        ASSERT_TRUE(m_App.Open());
        m_pDevice = static_cast<RenderDeviceD3D*>(Motion::CreateRenderDevice(DEVICE_D3D, &m_App));
        ASSERT_NE(m_pDevice, nullptr);
    }
    void TearDown() override
    {
        if (m_pDevice != nullptr)
            Motion::DestroyRenderDevice(m_pDevice);
        FSOUND_Close();
        FSOUND_Offline_Select(0);
        Win32ClockSetReadStep(WIN32_CLOCK_DEFAULT_READ_STEP);
        Win32ClockUseVirtual(false);
    }

    // Updates the loaded scene every dStep seconds for dSeconds; after each update blend(the
    // reference) mirrors it, and every iEvery updates the scene is drawn and the vertices it drew
    // are compared with the reference's. Gives the number of comparisons.
    int Compare(BaseScene& scene, ReferenceModel& reference, double dSeconds, double dStep, int iEvery,
                const std::function<void()>& blend)
    {
        // As the show does before its first frame: the back buffer is the target again.
        m_pDevice->Clear(0);
        StreamSpy spy(m_pDevice->m_pDevice);
        int iCompared = 0;
        std::vector<float> first;
        bool bMoved = false;
        for (int i = 0; i * dStep < dSeconds; i++)
        {
            EXPECT_TRUE(scene.Update());
            blend();
            if (i % iEvery == 0)
            {
                // Without effects the scene pass leaves its own buffer bound.
                m_pDevice->SetGlow(false, 1.0f, 1);
                m_pDevice->SetFocusBlur(false, 1.0f, 1.0f, 1.0f, 1);
                m_pDevice->BeginScene();
                IDirect3DDevice9* pReal = m_pDevice->m_pDevice;
                m_pDevice->m_pDevice = &spy;
                EXPECT_TRUE(scene.Render());
                m_pDevice->m_pDevice = pReal;
                m_pDevice->EndScene();
                if (spy.m_pSceneBuffer == nullptr)
                {
                    ADD_FAILURE() << "nothing drawn";
                    return iCompared;
                }
                const std::vector<float> drawn = Contents(spy.m_pSceneBuffer);
                const std::vector<float> expected = Contents(reference.m_Scene.m_pVertexBuffer);
                EXPECT_EQ(drawn.size(), expected.size());
                size_t uDiffering = 0;
                for (size_t k = 0; k < std::min(drawn.size(), expected.size()); k++)
                    uDiffering += std::fabs(drawn[k] - expected[k]) > 1e-3f;
                EXPECT_EQ(uDiffering, 0u) << "at " << i * dStep << " s";
                if (first.empty())
                    first = expected;
                bMoved = bMoved || expected != first;
                iCompared++;
            }
            Win32ClockAdvance(Win32ClockTicksFromSeconds(dStep));
        }
        EXPECT_TRUE(bMoved) << "the morphs never moved a vertex";
        scene.Unload();
        return iCompared;
    }

    ShowFolder m_Folder;
    WholeShowApp m_App;
    RenderDeviceD3D* m_pDevice = nullptr;
};

// Whole beat cycles of 1 / 0.6 s, phase read as the scene reads it.
TEST_F(SceneMorphs, HeartBeatFollowsTheBeatPhase)
{
    HeartBeat heart(m_pDevice, 0.0f, 22.0f);
    ASSERT_TRUE(heart.Load());
    ReferenceModel reference(
        m_pDevice, "media/heartbeat/heart_open.mm",
        {{"heart_morph01", "heart_morph02", "heart_morph03"},
         {"cabo01_morph01", "cabo01_morph02", "cabo01_morph03"},
         {"arteria01_morph01", "arteria01_morph02", "arteria01_morph03", "arteria01_morph04", "arteria01_morph05"},
         {"arteria02_morph01", "arteria02_morph02", "arteria02_morph03", "arteria02_morph04", "arteria02_morph05"}});
    ASSERT_TRUE(reference.Load());
    Timer clock;
    clock.Start(false);
    float fLowest = 1.0f, fHighest = 0.0f;
    const int iCompared = Compare(heart, reference, 4.9, 0.0123, 7, [&] {
        const float p = static_cast<float>(std::fmod(clock.GetSeconds() * 0.6, 1.0));
        fLowest = std::min(fLowest, p);
        fHighest = std::max(fHighest, p);
        const MorphStep heartStep = HeartBeat::HeartStep(p);
        reference.Blend(0, p, heartStep);
        reference.Blend(1, p, heartStep);
        MorphStep artery;
        if (HeartBeat::ArteryStep(p, artery))
        {
            reference.Blend(2, p, artery);
            reference.Blend(3, p, artery);
        }
    });
    EXPECT_GT(iCompared, 50);
    EXPECT_LT(fLowest, 0.05f) << "the run covers whole cycles";
    EXPECT_GT(fHighest, 0.95f);
}

// One breath a minute by a timer at 1/60: rest, in, out, and the restart after a minute.
TEST_F(SceneMorphs, LungsBreatheByTheBreathTimer)
{
    Lungs lungs(m_pDevice, 0.0f, 60.0f);
    ASSERT_TRUE(lungs.Load());
    ReferenceModel reference(m_pDevice, "media/lungs/lungs.mm",
                             {{"cubo_morph01", "cubo_morph02", "cubo_morph03", "cubo_morph04"}});
    ASSERT_TRUE(reference.Load());
    Timer breath;
    breath.SetSpeed(1.0 / 60.0);
    breath.Start(false);
    int iResets = 0;
    const int iCompared = Compare(lungs, reference, 63.0, 0.0617, 12, [&] {
        const float b = static_cast<float>(breath.GetSeconds());
        MorphStep step;
        if (Lungs::BreathStep(b, step))
            reference.Blend(0, b, step);
        else
        {
            breath.Reset();
            iResets++;
        }
    });
    EXPECT_GT(iCompared, 80);
    EXPECT_EQ(iResets, 1);
}

// Ten seconds towards the second shape, ten back, and on.
TEST_F(SceneMorphs, NeuronPulsesBackAndForth)
{
    Neuron neuron(m_pDevice, 0.0f, 60.0f);
    ASSERT_TRUE(neuron.Load());
    ReferenceModel reference(m_pDevice, "media/neuron/neuron.mm", {{"neuron_morph01", "neuron_morph02"}});
    ASSERT_TRUE(reference.Load());
    Timer pulse;
    pulse.Start(false);
    bool bDirection = true;
    int iFlips = 0;
    const int iCompared = Compare(neuron, reference, 25.0, 0.0531, 9, [&] {
        const float m = static_cast<float>(pulse.GetSeconds());
        MorphStep step;
        const bool bLegOver = Neuron::PulseStep(m, bDirection, step);
        reference.Blend(0, m, step);
        if (bLegOver)
        {
            pulse.Reset();
            bDirection = !bDirection;
            iFlips++;
        }
    });
    EXPECT_GT(iCompared, 40);
    EXPECT_EQ(iFlips, 2);
}

} // namespace
