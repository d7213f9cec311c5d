// The order of state changes, constants and draws of scene rendering and the post effects,
// read from a recording device put between the render device and Direct3D.
#include <algorithm>
#include <map>

#include "fixture.h"
#include "recordingdevice.h"

namespace
{

class RenderOrder : public D3DTest
{
protected:
    void SetUp() override
    {
        D3DTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_pReal = m_pDevice->m_pDevice;
        m_pRecorder = std::make_unique<RecordingDevice>(m_pReal);
        m_pRecorder->Name(m_pDevice->m_pBackBuffer, "BackBuffer");
        m_pRecorder->Name(m_pDevice->m_pDepthSurface, "Depth");
        m_pRecorder->Name(m_pDevice->m_pQuarterDepth, "QuarterDepth");
        m_pRecorder->Name(m_pDevice->m_pQuarterSurf[0], "Quarter0");
        m_pRecorder->Name(m_pDevice->m_pQuarterSurf[1], "Quarter1");
        m_pRecorder->Name(m_pDevice->m_pQuarterTex[0], "QuarterTex0");
        m_pRecorder->Name(m_pDevice->m_pQuarterTex[1], "QuarterTex1");
        m_pRecorder->Name(m_pDevice->m_pFullQuadVB, "FullQuad");
        m_pRecorder->Name(m_pDevice->m_pQuarterQuadVB, "QuarterQuad");
        NamePrograms();
    }

    void TearDown() override
    {
        if (m_pReal)
            m_pDevice->m_pDevice = m_pReal;
        D3DTest::TearDown();
    }

    // Two materials, the second more opaque; two meshes for the first.
    SceneD3D* TwoElementScene(int iLights)
    {
        SceneD3D* pScene = NewScene();
        AddMaterial(pScene, "thin", {BumpPicture("thin_b.png")})->m_fOpacity = 0.5f;
        AddMaterial(pScene, "solid", {});
        AddSphere(pScene, "a", "thin", 10.0f, Vector3(-20.0f, 0.0f, 0.0f));
        AddBox(pScene, "b", "solid", Vector3(10.0f), Vector3(20.0f, 0.0f, 0.0f));
        AddSphere(pScene, "c", "thin", 5.0f, Vector3(0.0f, 0.0f, 15.0f));
        for (int i = 0; i < iLights; i++)
            AddLight(pScene, i ? "Omni02" : "Omni01", Vector3(0.0f, -50.0f, 50.0f * i), Vector3(1.0f));
        Prepare(pScene);
        NamePrograms();
        return pScene;
    }

    // Every program of the device's table that is made by now, by its file and defines: the
    // variants exist once a scene that needs them is prepared (null stays "null").
    void NamePrograms()
    {
        DWORD dwCount = 0;
        const ProgramSource* pPrograms = RenderDeviceD3D::Programs(dwCount);
        ProgramCacheD3D& cache = m_pDevice->GetProgramCache();
        for (DWORD i = 0; i < dwCount; i++)
        {
            const std::string name = ProgramDescription(pPrograms[i]).CStr();
            if (const void* pShader = cache.FindPixelShader(pPrograms[i]))
                m_pRecorder->Name(pShader, name);
            if (const void* pShader = cache.FindVertexShader(pPrograms[i]))
                m_pRecorder->Name(pShader, name);
        }
    }

    // The recorded calls of one RenderScene.
    std::vector<std::string> Record(SceneD3D* pScene, bool bGlow, bool bFocus, DWORD dwPasses = 1)
    {
        m_pDevice->SetGlow(bGlow, 2.0f, dwPasses);
        m_pDevice->SetFocusBlur(bFocus, 60.0f, 40.0f, 1.0f, dwPasses);
        m_pDevice->Clear(0);
        m_pDevice->ClearZ(0.0f);
        m_pDevice->BeginScene();
        m_pDevice->m_pDevice = m_pRecorder.get();
        m_pRecorder->m_Log.clear();
        EXPECT_TRUE(m_pDevice->RenderScene(pScene));
        m_pDevice->m_pDevice = m_pReal;
        m_pDevice->EndScene();
        return m_pRecorder->m_Log;
    }

    static std::vector<std::string> Only(const std::vector<std::string>& log, const std::vector<std::string>& prefixes)
    {
        std::vector<std::string> kept;
        for (const std::string& line : log)
            for (const std::string& prefix : prefixes)
                if (line.rfind(prefix, 0) == 0)
                {
                    kept.push_back(line);
                    break;
                }
        return kept;
    }

    IDirect3DDevice9* m_pReal = nullptr;
    std::unique_ptr<RecordingDevice> m_pRecorder;
};

TEST_F(RenderOrder, PassesTargetsAndQuadsWithBothEffects)
{
    SceneD3D* pScene = TwoElementScene(1);
    const std::vector<std::string> log =
        Only(Record(pScene, true, true, 2), {"SetRenderTarget", "StretchRect", "DrawIndexedPrimitive", "DrawPrimitive",
                                             "SetPixelShader ", "SetVertexShader ", "SetDepthStencilSurface"});
    std::vector<std::string> structure;
    for (const std::string& line : log)
        if (line.rfind("DrawIndexedPrimitive", 0) == 0)
            structure.push_back("Draw");
        else
            structure.push_back(line);
    // Three ranges in each scene pass: the solid box first (most opaque, no bump map), then
    // the two bump-mapped spheres. No material has a glow map or a diffuse map, so the
    // programs that leave those reads out draw them. The screen quads of the effects are
    // pre-transformed: they leave the scene's vertex shader bound.
    const std::vector<std::string> want = {
        "SetRenderTarget 0 Quarter0",
        "SetDepthStencilSurface QuarterDepth",
        "SetVertexShader blinn.vsh",
        "SetPixelShader glow.psh OPAQUE_DIFFUSE",
        "Draw",
        "SetVertexShader blinn.vsh",
        "SetPixelShader glow.psh OPAQUE_DIFFUSE",
        "Draw",
        "SetVertexShader blinn.vsh",
        "SetPixelShader glow.psh OPAQUE_DIFFUSE",
        "Draw",
        "SetRenderTarget 0 BackBuffer",
        "SetDepthStencilSurface Depth",
        "SetPixelShader blinn1w.psh NO_GLOW_MAP",
        "SetVertexShader blinn.vsh",
        "Draw",
        "SetPixelShader blinn1.psh NO_GLOW_MAP",
        "SetVertexShader blinn.vsh",
        "Draw",
        "SetPixelShader blinn1.psh NO_GLOW_MAP",
        "SetVertexShader blinn.vsh",
        "Draw",
        // glow: two passes of horizontal and vertical blur, then the additive composite
        "SetDepthStencilSurface QuarterDepth",
        "SetPixelShader hblur.psh",
        "SetRenderTarget 0 Quarter1",
        "DrawPrimitive 5 0 2",
        "SetPixelShader vblur.psh",
        "SetRenderTarget 0 Quarter0",
        "DrawPrimitive 5 0 2",
        "SetPixelShader hblur.psh",
        "SetRenderTarget 0 Quarter1",
        "DrawPrimitive 5 0 2",
        "SetPixelShader vblur.psh",
        "SetRenderTarget 0 Quarter0",
        "DrawPrimitive 5 0 2",
        "SetPixelShader null",
        "SetDepthStencilSurface Depth",
        "SetRenderTarget 0 BackBuffer",
        "DrawPrimitive 5 0 2",
        // focus blur: the finished frame shrunk, blurred in two passes, blended back
        "StretchRect BackBuffer null Quarter1 null 0",
        "SetDepthStencilSurface QuarterDepth",
        "SetPixelShader hblur.psh",
        "SetRenderTarget 0 Quarter0",
        "DrawPrimitive 5 0 2",
        "SetPixelShader vblur.psh",
        "SetRenderTarget 0 Quarter1",
        "DrawPrimitive 5 0 2",
        "SetPixelShader hblur.psh",
        "SetRenderTarget 0 Quarter0",
        "DrawPrimitive 5 0 2",
        "SetPixelShader vblur.psh",
        "SetRenderTarget 0 Quarter1",
        "DrawPrimitive 5 0 2",
        "SetPixelShader null",
        "SetDepthStencilSurface Depth",
        "SetRenderTarget 0 BackBuffer",
        "DrawPrimitive 5 0 2",
    };
    EXPECT_EQ(structure, want);
}

// Each scene pass binds the textures its program samples and empties every other stage; after
// the frame no stage holds a scene texture. No material has a diffuse or glow map: the glow
// pass reads only the emissive map, the main pass the diffuse and emissive maps, and the
// normal map for the bump-mapped spheres.
TEST_F(RenderOrder, PassesBindOnlyWhatTheirProgramsSample)
{
    SceneD3D* pScene = TwoElementScene(1);
    const char* const aszDefaults[4] = {"black emissive", "white diffuse", "black bump", "white glow"};
    for (DWORD i = 0; i < 4; i++)
        m_pRecorder->Name(m_pDevice->GetDefaultTexture(i), aszDefaults[i]);
    RenderElement* pThin = pScene->m_Elements.Last()->m_data;
    m_pRecorder->Name(pThin->m_pNormalMap, "normal map");
    std::vector<std::string> stages;
    for (const std::string& line : Record(pScene, true, false))
        if (line.rfind("SetTexture ", 0) == 0)
            stages.push_back(line);
        else if (line.rfind("DrawIndexedPrimitive", 0) == 0 && (stages.empty() || stages.back() != "Draw"))
            stages.push_back("Draw");
        else if (line == "SetPixelShader hblur.psh")
            break; // the glow composite
    const std::vector<std::string> glow = {"SetTexture 0 null", "SetTexture 1 null", "SetTexture 2 black emissive",
                                           "SetTexture 3 null", "SetTexture 4 null", "Draw"};
    std::vector<std::string> want = glow;
    want.insert(want.end(), glow.begin(), glow.end());
    want.insert(want.end(),
                {"SetTexture 0 white diffuse", "SetTexture 1 null", "SetTexture 2 black emissive", "SetTexture 3 null",
                 "SetTexture 4 null", "Draw", "SetTexture 0 white diffuse", "SetTexture 1 normal map",
                 "SetTexture 2 black emissive", "SetTexture 3 null", "SetTexture 4 null", "Draw", "SetTexture 0 null",
                 "SetTexture 1 null", "SetTexture 2 null", "SetTexture 3 null", "SetTexture 4 null"});
    EXPECT_EQ(stages, want);
}

// Scene preparation draws each normal map from a pre-transformed quad: the pixel program and
// the draw, with no vertex shader change around them.
TEST_F(RenderOrder, NormalMapGenerationLeavesTheVertexShaderAlone)
{
    SceneD3D* pScene = NewScene();
    AddMaterial(pScene, "bumpy", {BumpPicture("bumpy_b.png")});
    AddSphere(pScene, "a", "bumpy", 10.0f, Vector3(0.0f));
    m_pDevice->m_pDevice = m_pRecorder.get();
    m_pRecorder->m_Log.clear();
    Prepare(pScene);
    m_pDevice->m_pDevice = m_pReal;
    const std::vector<std::string> want = {"SetPixelShader normalgen.psh", "DrawPrimitive 5 0 2"};
    EXPECT_EQ(Only(m_pRecorder->m_Log, {"SetVertexShader ", "SetPixelShader ", "DrawPrimitive"}), want);
}

TEST_F(RenderOrder, NoGlowSourcePassWithoutEffects)
{
    SceneD3D* pScene = TwoElementScene(1);
    const std::vector<std::string> log = Record(pScene, false, false);
    for (const std::string& line : log)
    {
        EXPECT_EQ(line.find("Quarter"), std::string::npos) << line;
        EXPECT_EQ(line.rfind("StretchRect", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind("DrawPrimitive ", 0), std::string::npos) << line;
    }
}

// Per range of the main pass, the constants arrive in this register order; the two-light
// programs get light 1 in vertex c14 after the inverse world-view matrix, and c8, c9.
TEST_F(RenderOrder, MainPassConstantsPerRange)
{
    for (int iLights : {1, 2})
    {
        SCOPED_TRACE(testing::Message() << iLights << " light(s)");
        SceneD3D* pScene = TwoElementScene(iLights);
        const std::vector<std::string> log =
            Only(Record(pScene, false, false),
                 {"SetVertexShaderConstantF", "SetPixelShaderConstantF", "DrawIndexedPrimitive"});
        std::vector<std::string> perRange;
        for (const std::string& line : log)
        {
            if (line.rfind("DrawIndexedPrimitive", 0) == 0)
                break;
            const bool bVertex = line[3] == 'V';
            const std::string rest = line.substr(line.find(' ') + 1);
            perRange.push_back(std::string(bVertex ? "v" : "p") + rest.substr(0, rest.find(' ')));
        }
        std::vector<std::string> want = {"v0", "v4",  "v8", "v12", "v13", "v14", "p0", "p1",
                                         "p2", "p11", "p3", "p4",  "p5",  "p6",  "p7", "p12"};
        if (iLights == 2)
            want.insert(want.end(), {"v14", "p8", "p9"});
        EXPECT_EQ(perRange, want);
    }
}

// Draws follow the elements (most opaque first) and each range's place in the index buffer.
TEST_F(RenderOrder, DrawsFollowOpacityAndRanges)
{
    SceneD3D* pScene = TwoElementScene(1);
    const std::vector<std::string> draws = Only(Record(pScene, false, false), {"DrawIndexedPrimitive"});
    std::vector<std::string> want;
    for (List<RenderElement*>::Iterator it = pScene->m_Elements.Begin(); it != pScene->m_Elements.End(); it++)
        for (List<MeshRange*>::Iterator r = (*it)->m_Ranges.Begin(); r != (*it)->m_Ranges.End(); r++)
            want.push_back("DrawIndexedPrimitive 4 0 " + std::to_string((*r)->m_pMesh->m_dwFirstVertex) + " " +
                           std::to_string((*r)->m_pMesh->m_dwNumVertices) + " " + std::to_string((*r)->m_dwStartIndex) +
                           " " + std::to_string((*r)->m_dwTriangles));
    EXPECT_EQ(draws, want);
    ASSERT_EQ(want.size(), 3u);
    EXPECT_STREQ((*pScene->m_Elements.Begin())->m_pMaterial->m_Name.CStr(), "solid");
}

// Blend states in the post effects, and where the frame's draws go, from the glow composite on.
std::vector<std::string> EffectStates(const std::vector<std::string>& log)
{
    const std::vector<std::string> prefixes = {"SetRenderState 27 ",  "SetRenderState 19 ",  "SetRenderState 20 ",
                                               "SetRenderState 206 ", "SetRenderState 207 ", "SetRenderState 208 ",
                                               "SetRenderTarget",     "DrawPrimitive ",      "StretchRect BackBuffer"};
    std::vector<std::string> kept;
    bool bEffects = false;
    for (const std::string& line : log)
    {
        // The main pass ends with the last scene draw; the effects follow it.
        if (line.rfind("DrawIndexedPrimitive", 0) == 0)
        {
            kept.clear();
            bEffects = true;
            continue;
        }
        for (const std::string& prefix : prefixes)
            if (bEffects && line.rfind(prefix, 0) == 0)
            {
                kept.push_back(line);
                break;
            }
    }
    return kept;
}

DWORD RealState(IDirect3DDevice9* pDevice, D3DRENDERSTATETYPE state)
{
    DWORD dwValue = 0xDEAD;
    pDevice->GetRenderState(state, &dwValue);
    return dwValue;
}

// Colour replaced while alpha is kept through the first horizontal pass, alpha written by the
// programs from then on, and the final blend by alpha; with no pass the alpha rule of the start
// stays. Separate alpha blending is left on, and the next frame, with no effects, inherits it:
// its main pass sets only the colour blend.
TEST_F(RenderOrder, FocusBlurBlendStatesAndWhatTheNextFrameInherits)
{
    SceneD3D* pScene = TwoElementScene(1);
    const std::string quad = "DrawPrimitive 5 0 2";
    for (DWORD dwPasses : {0u, 1u, 2u})
    {
        SCOPED_TRACE(testing::Message() << dwPasses << " pass(es)");
        std::vector<std::string> want = {"StretchRect BackBuffer null Quarter1 null 0",
                                         "SetRenderState 27 1",
                                         "SetRenderState 19 2",
                                         "SetRenderState 20 1",
                                         "SetRenderState 206 1",
                                         "SetRenderState 207 1",
                                         "SetRenderState 208 2"};
        for (DWORD dwPass = 0; dwPass < dwPasses; dwPass++)
        {
            want.insert(want.end(), {"SetRenderTarget 0 Quarter0", quad});
            if (dwPass == 0)
                want.insert(want.end(), {"SetRenderState 207 2", "SetRenderState 208 1"});
            want.insert(want.end(), {"SetRenderTarget 0 Quarter1", quad});
        }
        want.insert(want.end(), {"SetRenderState 206 1", "SetRenderState 19 5", "SetRenderState 20 6",
                                 "SetRenderTarget 0 BackBuffer", quad});
        EXPECT_EQ(EffectStates(Record(pScene, false, true, dwPasses)), want);

        const DWORD dwSrcAlpha = dwPasses ? D3DBLEND_ONE : D3DBLEND_ZERO;
        const DWORD dwDestAlpha = dwPasses ? D3DBLEND_ZERO : D3DBLEND_ONE;
        for (bool bNextFrame : {false, true})
        {
            if (bNextFrame)
            {
                for (const std::string& line : Record(pScene, false, false))
                    for (const char* szState : {"SetRenderState 206 ", "SetRenderState 207 ", "SetRenderState 208 "})
                    {
                        EXPECT_NE(line.rfind(szState, 0), 0u) << line;
                    }
            }
            EXPECT_EQ(RealState(m_pReal, D3DRS_SEPARATEALPHABLENDENABLE), static_cast<DWORD>(TRUE));
            EXPECT_EQ(RealState(m_pReal, D3DRS_SRCBLENDALPHA), dwSrcAlpha);
            EXPECT_EQ(RealState(m_pReal, D3DRS_DESTBLENDALPHA), dwDestAlpha);
        }
        // Back to the device's defaults for the next pass count.
        m_pReal->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
        m_pReal->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
        m_pReal->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
    }
}

// Zero passes: the glow composite adds the shrunk, unblurred glow source and the focus blur
// blends the shrunk frame; no blur program runs.
TEST_F(RenderOrder, ZeroPassesDrawNoBlur)
{
    SceneD3D* pScene = TwoElementScene(1);
    const std::vector<std::string> log = Record(pScene, true, true, 0);
    for (const std::string& line : log)
    {
        EXPECT_NE(line, "SetPixelShader hblur.psh");
        EXPECT_NE(line, "SetPixelShader vblur.psh");
    }
    // After the scene's draws nothing goes into a quarter-size target.
    for (const std::string& line : EffectStates(log))
        EXPECT_EQ(line.rfind("SetRenderTarget 0 Quarter", 0), std::string::npos) << line;
    const std::vector<std::string> want = {"SetRenderState 27 0",
                                           "SetRenderState 27 1",
                                           "SetRenderState 19 2",
                                           "SetRenderState 20 2",
                                           "SetRenderTarget 0 BackBuffer",
                                           "DrawPrimitive 5 0 2",
                                           "StretchRect BackBuffer null Quarter1 null 0",
                                           "SetRenderState 27 1",
                                           "SetRenderState 19 2",
                                           "SetRenderState 20 1",
                                           "SetRenderState 206 1",
                                           "SetRenderState 207 1",
                                           "SetRenderState 208 2",
                                           "SetRenderState 206 1",
                                           "SetRenderState 19 5",
                                           "SetRenderState 20 6",
                                           "SetRenderTarget 0 BackBuffer",
                                           "DrawPrimitive 5 0 2"};
    EXPECT_EQ(EffectStates(log), want);
    m_pReal->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
}

// The glow-source pass gives every element the focus settings in c10 (distance, range, half the
// range), its opacity in c11.w (1 with a diffuse map, whose alpha stands in) and the brightness.
TEST_F(RenderOrder, GlowSourceConstantsPerElement)
{
    SceneD3D* pScene = NewScene();
    AddMaterial(pScene, "solid", {});
    AddMaterial(pScene, "thin", {})->m_fOpacity = 0.5f;
    AddMaterial(pScene, "mapped", {StripePicture("mapped_d.png")})->m_fOpacity = 0.25f;
    AddBox(pScene, "a", "thin", Vector3(10.0f), Vector3(-20.0f, 0.0f, 0.0f));
    AddBox(pScene, "b", "mapped", Vector3(10.0f), Vector3(0.0f));
    AddBox(pScene, "c", "solid", Vector3(10.0f), Vector3(20.0f, 0.0f, 0.0f));
    AddLight(pScene, "Omni01", Vector3(0.0f, -50.0f, 50.0f), Vector3(1.0f));
    Prepare(pScene);
    m_pDevice->SetBrightness(0.25f);
    const std::vector<std::string> log = Record(pScene, true, false);

    std::map<std::string, std::vector<std::string>> values; // register -> values, per element
    for (const std::string& line : log)
    {
        if (line == "SetRenderTarget 0 BackBuffer") // the main pass begins
            break;
        const std::string prefix = "SetPixelShaderConstantF ";
        if (line.rfind(prefix, 0) == 0)
        {
            const std::string rest = line.substr(prefix.size());
            values[rest.substr(0, rest.find(' '))].push_back(rest.substr(rest.find('=') + 2));
        }
    }
    const std::vector<std::string> focus(3, "60 40 20 0");
    EXPECT_EQ(values["10"], focus);
    EXPECT_EQ(values["11"], (std::vector<std::string>{"0.8 0.8 0.8 1", "0.8 0.8 0.8 0.5", "1 1 1 1"}));
    EXPECT_EQ(values["12"], std::vector<std::string>(3, "0.25 0.25 0.25 0"));
}

} // namespace
