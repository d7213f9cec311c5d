// Small scenes drawn off screen and compared with stored pictures, with checks of what each
// picture must show so that a wrong golden picture cannot pass unnoticed.
#include <algorithm>
#include <cstdlib>

#include "fixture.h"

namespace
{

// Channel differences up to this are rounding between drivers; a few pixels beyond it are
// allowed along silhouettes.
constexpr int kChannelTolerance = 8;
constexpr double kAllowedBadFraction = 0.005;

class GoldenRenders : public D3DTest
{
protected:
    // The scene most cases use: a bump-mapped, striped sphere.
    SceneD3D* BumpSphereScene()
    {
        SceneD3D* pScene = NewScene();
        StandardMaterial* pMaterial =
            AddMaterial(pScene, "skin", {StripePicture("skin_d.png"), BumpPicture("skin_b.png")});
        pMaterial->m_fGlossiness = 0.4f;
        pMaterial->m_fSpecularLevel = 0.15f;
        AddSphere(pScene, "ball", "skin", 20.0f, Vector3(0.0f));
        return pScene;
    }

    void ExpectGolden(const std::string& name, const std::vector<uint32_t>& pixels)
    {
        const std::filesystem::path shown = std::filesystem::path("d3d_renders") / (name + ".png");
        std::filesystem::create_directories(shown.parent_path());
        Render::WritePng(shown.string(), pixels, kWidth, kHeight);
        const std::string golden = std::string(D3D_GOLDEN_DIR) + "/" + name + ".png";
        if (std::getenv("OSTIN_UPDATE_GOLDEN") != nullptr)
        {
            ASSERT_TRUE(Render::WritePng(golden, pixels, kWidth, kHeight));
            return;
        }
        std::vector<uint32_t> expected;
        DWORD dwWidth = 0, dwHeight = 0;
        ASSERT_TRUE(Render::ReadPng(golden, expected, dwWidth, dwHeight)) << "missing " << golden;
        ASSERT_EQ(dwWidth, kWidth);
        ASSERT_EQ(dwHeight, kHeight);
        size_t bad = 0;
        for (size_t i = 0; i < pixels.size(); i++)
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(Channel(pixels[i], shift) - Channel(expected[i], shift)) > kChannelTolerance)
                {
                    bad++;
                    break;
                }
        EXPECT_LE(bad, static_cast<size_t>(kAllowedBadFraction * pixels.size()))
            << name << ": compare " << shown << " with " << golden;
    }

    // Mean luminance over a rectangle.
    float MeanLuma(const std::vector<uint32_t>& pixels, DWORD x0, DWORD y0, DWORD x1, DWORD y1) const
    {
        float fSum = 0.0f;
        for (DWORD y = y0; y < y1; y++)
            for (DWORD x = x0; x < x1; x++)
                fSum += Luma(Pixel(pixels, x, y));
        return fSum / static_cast<float>((x1 - x0) * (y1 - y0));
    }

    // Sum of absolute luminance steps between horizontal neighbours: how sharp a region is.
    float Sharpness(const std::vector<uint32_t>& pixels, DWORD x0, DWORD y0, DWORD x1, DWORD y1) const
    {
        float fSum = 0.0f;
        for (DWORD y = y0; y < y1; y++)
            for (DWORD x = x0 + 1; x < x1; x++)
                fSum += std::fabs(Luma(Pixel(pixels, x, y)) - Luma(Pixel(pixels, x - 1, y)));
        return fSum;
    }

    const Vector3 m_vEye{0.0f, -90.0f, 20.0f};
};

TEST_F(GoldenRenders, BumpMappedSphereOneLight)
{
    SceneD3D* pScene = BumpSphereScene();
    AddLight(pScene, "Omni01", Vector3(-60.0f, -80.0f, 60.0f), Vector3(1.0f, 0.95f, 0.9f));
    Prepare(pScene);
    const std::vector<uint32_t> pixels = Draw(pScene, Options(), m_vEye);
    // Lit from the upper left: that side is brighter than the lower right; the corners stay black.
    EXPECT_GT(MeanLuma(pixels, 60, 35, 75, 50), MeanLuma(pixels, 85, 70, 100, 85) + 20.0f);
    EXPECT_EQ(Pixel(pixels, 2, 2) & 0xFFFFFF, 0u);
    ExpectGolden("bump_one_light", pixels);
}

TEST_F(GoldenRenders, BumpMappedSphereTwoLights)
{
    SceneD3D* pScene = BumpSphereScene();
    AddLight(pScene, "Omni01", Vector3(-60.0f, -80.0f, 60.0f), Vector3(1.0f, 0.6f, 0.4f));
    AddLight(pScene, "Omni02", Vector3(80.0f, -60.0f, -20.0f), Vector3(0.3f, 0.5f, 1.0f));
    Prepare(pScene);
    const std::vector<uint32_t> pixels = Draw(pScene, Options(), m_vEye);
    // The second, blue light reaches the right side.
    const uint32_t right = Pixel(pixels, 98, 62);
    EXPECT_GT(Channel(right, 0), 40) << std::hex << right;
    ExpectGolden("bump_two_lights", pixels);
}

TEST_F(GoldenRenders, InverseDecayDarkensFartherSpheres)
{
    SceneD3D* pScene = NewScene();
    AddMaterial(pScene, "white", {});
    const float afX[3] = {-36.0f, 0.0f, 36.0f};
    const char* const names[3] = {"left", "middle", "right"};
    for (int i = 0; i < 3; i++)
        AddSphere(pScene, names[i], "white", 12.0f, Vector3(afX[i], 0.0f, 0.0f));
    Light* pLight = AddLight(pScene, "Omni01", Vector3(-70.0f, -40.0f, 0.0f), Vector3(1.0f));
    pLight->m_iDecay = DECAY_INVERSE;
    pLight->m_fDecayRadius = 30.0f;
    Prepare(pScene);
    const Vector3 vEye(0.0f, -110.0f, 0.0f);
    const std::vector<uint32_t> decayed = Draw(pScene, Options(), vEye);
    ExpectGolden("inverse_decay", decayed);
    pLight->m_iDecay = DECAY_NONE;
    const std::vector<uint32_t> constant = Draw(pScene, Options(), vEye);
    // What decay leaves of each sphere's light (mean over its square on screen) falls with the
    // sphere's distance from the light: about 30/52, 30/80 and 30/113.
    const DWORD ax[3] = {8, 62, 116};
    float afKept[3];
    for (int i = 0; i < 3; i++)
        afKept[i] = MeanLuma(decayed, ax[i], 42, ax[i] + 36, 78) / MeanLuma(constant, ax[i], 42, ax[i] + 36, 78);
    EXPECT_LT(afKept[0], 0.9f);
    EXPECT_GT(afKept[0], afKept[1] * 1.2f);
    EXPECT_GT(afKept[1], afKept[2] * 1.2f);
}

// Each lighting program (one or two lights, with or without a bump map) carries its own
// decay term, for each of its lights. Three spheres in a row away from the light keep less of
// it the farther they are. In the two-light programs the other light sits at the same place,
// black and without decay, so only the light under test reaches the spheres.
TEST_F(GoldenRenders, InverseDecayInEveryLightingProgram)
{
    struct Case
    {
        const char* szName;
        bool bBump;
        int iLights;
        int iDecaying; // which light decays; the other one is black
    };
    const Case cases[] = {
        {"one light", false, 1, 0},
        {"two lights, the first decaying", false, 2, 0},
        {"two lights, the second decaying", false, 2, 1},
        {"bump map, one light", true, 1, 0},
        {"bump map, two lights, the first decaying", true, 2, 0},
        {"bump map, two lights, the second decaying", true, 2, 1},
    };
    const float afX[3] = {-36.0f, 0.0f, 36.0f};
    const char* const names[3] = {"left", "middle", "right"};
    const Vector3 vLight(-70.0f, -40.0f, 0.0f);
    const Vector3 vEye(0.0f, -110.0f, 0.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        SceneD3D* pScene = NewScene();
        if (c.bBump)
            AddMaterial(pScene, "white", {BumpPicture("dimples_b.png")});
        else
            AddMaterial(pScene, "white", {});
        for (int i = 0; i < 3; i++)
            AddSphere(pScene, names[i], "white", 12.0f, Vector3(afX[i], 0.0f, 0.0f));
        Light* apLights[2] = {};
        for (int i = 0; i < c.iLights; i++)
        {
            const bool bTested = i == c.iDecaying;
            apLights[i] = AddLight(pScene, i == 0 ? "Omni01" : "Omni02", vLight, Vector3(bTested ? 1.0f : 0.0f));
        }
        Light* pLight = apLights[c.iDecaying];
        pLight->m_iDecay = DECAY_INVERSE;
        pLight->m_fDecayRadius = 30.0f;
        Prepare(pScene);
        const std::vector<uint32_t> decayed = Draw(pScene, Options(), vEye);
        pLight->m_iDecay = DECAY_NONE;
        const std::vector<uint32_t> constant = Draw(pScene, Options(), vEye);
        const DWORD ax[3] = {8, 62, 116};
        float afKept[3];
        for (int i = 0; i < 3; i++)
            afKept[i] = MeanLuma(decayed, ax[i], 42, ax[i] + 36, 78) / MeanLuma(constant, ax[i], 42, ax[i] + 36, 78);
        EXPECT_LT(afKept[0], 0.9f);
        EXPECT_GT(afKept[0], afKept[1] * 1.2f);
        EXPECT_GT(afKept[1], afKept[2] * 1.2f);
    }
}

TEST_F(GoldenRenders, GlowOnAndOff)
{
    SceneD3D* pScene = NewScene();
    AddMaterial(pScene, "lamp", {FlatPicture("lamp_e.png", 0xFFFF6020), BumpPicture("lamp_b.png")});
    AddSphere(pScene, "ball", "lamp", 15.0f, Vector3(0.0f));
    AddLight(pScene, "Omni01", Vector3(-60.0f, -80.0f, 60.0f), Vector3(0.5f));
    Prepare(pScene);
    RenderOptions options = Options();
    const std::vector<uint32_t> off = Draw(pScene, options, m_vEye);
    options.bGlow = true;
    options.fGlowIntensity = 2.5f;
    options.dwGlowPasses = 1;
    const std::vector<uint32_t> on = Draw(pScene, options, m_vEye);
    ExpectGolden("glow_off", off);
    ExpectGolden("glow_on", on);
    // Outside the sphere the glow spills into the black background, reddish like its source.
    const DWORD x = 80 + 31, y = 60;
    EXPECT_LT(Luma(Pixel(off, x, y)), 2.0f);
    EXPECT_GT(Channel(Pixel(on, x, y), 16), 20) << std::hex << Pixel(on, x, y);
    EXPECT_GT(Channel(Pixel(on, x, y), 16), Channel(Pixel(on, x, y), 0));
}

// Brightness is an offset on every drawn colour channel, clamped, and leaves the background
// alone; with glow on it also lifts the glow source, so the glow spills grey around the model.
TEST_F(GoldenRenders, BrightnessOffsetsTheModelsColours)
{
    SceneD3D* pScene = NewScene();
    AddMaterial(pScene, "grey", {FlatPicture("grey_d.png", 0xFF808080)});
    AddSphere(pScene, "ball", "grey", 15.0f, Vector3(0.0f));
    AddLight(pScene, "Omni01", Vector3(0.0f, -90.0f, 20.0f), Vector3(0.4f));
    Prepare(pScene);
    RenderOptions options = Options();
    const std::vector<uint32_t> plain = Draw(pScene, options, m_vEye);
    const uint32_t base = Pixel(plain, 80, 60);
    for (int shift = 0; shift < 24; shift += 8)
    {
        ASSERT_GT(Channel(base, shift), 70) << std::hex << base;
        ASSERT_LT(Channel(base, shift), 185) << std::hex << base;
    }
    struct Case
    {
        float fBrightness;
        int iShift; // expected change of each channel at the centre, before clamping
    };
    const Case cases[] = {{0.25f, 64}, {-0.25f, -64}, {1.0f, 255}, {-1.0f, -255}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "brightness " << c.fBrightness);
        options.fBrightness = c.fBrightness;
        const std::vector<uint32_t> shown = Draw(pScene, options, m_vEye);
        for (int shift = 0; shift < 24; shift += 8)
        {
            const int iWant = std::clamp(Channel(base, shift) + c.iShift, 0, 255);
            EXPECT_NEAR(Channel(Pixel(shown, 80, 60), shift), iWant, 3) << std::hex << Pixel(shown, 80, 60);
        }
        EXPECT_EQ(Pixel(shown, 3, 3) & 0xFFFFFFu, 0u) << "the background is not lifted";
    }
    // A model without emissive colour has a black glow source: only brightness makes it glow.
    options.fBrightness = 0.0f;
    options.bGlow = true;
    const DWORD x = 80 + 31, y = 60;
    EXPECT_LT(Luma(Pixel(Draw(pScene, options, m_vEye), x, y)), 2.0f);
    options.fBrightness = 0.5f;
    const uint32_t lit = Pixel(Draw(pScene, options, m_vEye), x, y);
    EXPECT_GT(Luma(lit), 10.0f) << std::hex << lit;
    EXPECT_NEAR(Channel(lit, 16), Channel(lit, 0), 2) << "grey like the offset";
}

TEST_F(GoldenRenders, FocusBlurKeepsTheNearObjectSharp)
{
    SceneD3D* pScene = NewScene();
    AddMaterial(pScene, "near", {StripePicture("near_d.png")});
    AddMaterial(pScene, "far", {StripePicture("far_d.png")});
    AddBox(pScene, "nearbox", "near", Vector3(30.0f, 2.0f, 30.0f), Vector3(-25.0f, 0.0f, 0.0f));
    AddBox(pScene, "farbox", "far", Vector3(300.0f, 2.0f, 300.0f), Vector3(250.0f, 800.0f, 0.0f));
    AddLight(pScene, "Omni01", Vector3(0.0f, -100.0f, 50.0f), Vector3(1.0f));
    Prepare(pScene);
    RenderOptions options = Options();
    const Vector3 vEye(0.0f, -100.0f, 0.0f);
    const std::vector<uint32_t> sharp = Draw(pScene, options, vEye);
    options.bFocusBlur = true;
    options.fFocusDistance = 100.0f;
    options.fFocusRange = 200.0f;
    options.fFocusIntensity = 1.0f;
    options.dwFocusPasses = 2;
    const std::vector<uint32_t> blurred = Draw(pScene, options, vEye);
    ExpectGolden("focus_blur", blurred);
    // The near box (left) keeps its stripes; the far one (right) loses most of their edges.
    const float fNearSharp = Sharpness(sharp, 30, 45, 70, 75), fNearBlurred = Sharpness(blurred, 30, 45, 70, 75);
    const float fFarSharp = Sharpness(sharp, 100, 30, 150, 90), fFarBlurred = Sharpness(blurred, 100, 30, 150, 90);
    EXPECT_GT(fNearBlurred, 0.8f * fNearSharp);
    EXPECT_LT(fFarBlurred, 0.5f * fFarSharp);
}

TEST_F(GoldenRenders, AdditiveMaterialAddsToWhatIsBehind)
{
    SceneD3D* pScene = BumpSphereScene();
    StandardMaterial* pGlass = AddMaterial(pScene, "glass", {});
    pGlass->m_vDiffuse = Vector3(0.1f, 0.2f, 0.6f);
    pGlass->m_fOpacity = 0.9f; // drawn after the sphere
    AddBox(pScene, "pane", "glass", Vector3(40.0f, 2.0f, 20.0f), Vector3(0.0f, -30.0f, 0.0f));
    AddLight(pScene, "Omni01", Vector3(-60.0f, -80.0f, 60.0f), Vector3(1.0f));
    Prepare(pScene);
    RenderElement* pPane = pScene->m_Elements.Last()->m_data;
    ASSERT_EQ(pPane->m_pMaterial, pGlass);
    const std::vector<uint32_t> normal = Draw(pScene, Options(), m_vEye);
    pPane->m_dwSrcBlend = D3DBLEND_ONE;
    pPane->m_dwDestBlend = D3DBLEND_ONE;
    const std::vector<uint32_t> additive = Draw(pScene, Options(), m_vEye);
    ExpectGolden("additive", additive);
    // Through the pane the sphere still shows, with the pane's blue added on top.
    const DWORD x = 70, y = 62;
    EXPECT_GE(Channel(Pixel(additive, x, y), 16), Channel(Pixel(normal, x, y), 16) - 2);
    EXPECT_GT(Channel(Pixel(additive, x, y), 0), Channel(Pixel(normal, x, y), 0));
}

TEST_F(GoldenRenders, TranslucentMaterialsDrawAfterOpaqueOnes)
{
    SceneD3D* pScene = NewScene();
    // The translucent shell comes first in the material list but is drawn last.
    StandardMaterial* pShell = AddMaterial(pScene, "shell", {});
    pShell->m_vDiffuse = Vector3(0.2f, 0.4f, 1.0f);
    pShell->m_fOpacity = 0.4f;
    AddMaterial(pScene, "core", {StripePicture("core_d.png")});
    AddSphere(pScene, "outer", "shell", 30.0f, Vector3(0.0f));
    AddBox(pScene, "inner", "core", Vector3(20.0f), Vector3(0.0f));
    AddLight(pScene, "Omni01", Vector3(-60.0f, -80.0f, 60.0f), Vector3(1.0f));
    Prepare(pScene);
    EXPECT_EQ(pScene->m_Elements.Last()->m_data->m_pMaterial, pShell);
    const std::vector<uint32_t> pixels = Draw(pScene, Options(), Vector3(0.0f, -120.0f, 30.0f));
    ExpectGolden("opacity_order", pixels);
    // The striped box shows through the shell: its warm red outweighs the shell's blue.
    const uint32_t centre = Pixel(pixels, 80, 62);
    EXPECT_GT(Channel(centre, 16), Channel(centre, 0)) << std::hex << centre;
}

} // namespace
