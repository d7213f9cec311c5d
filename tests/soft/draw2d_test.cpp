// 2D and debug drawing: overlays restore the device, textures, sprites and text land where they
// should, discs, lines and the viewport frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/motion/core/mesh.h"
#include "tests/soft/softtest.h"

namespace
{

struct Overlay2D
{
    BufferApp app{64, 64};
    RenderDeviceSoft device{&app};
    Texture* pTexture = NULL;

    explicit Overlay2D(int size = 8)
    {
        std::vector<BYTE> texels(size * size, 1);
        std::vector<BYTE> palette(768, 200);
        pTexture = device.CreateTexture(WriteTGA("square.tga", size, size, texels, palette).c_str());
        EXPECT_TRUE(device.BeginScene());
    }

    // The drawn pixels' bounding box: left, top, right, bottom.
    std::vector<int> Bounds()
    {
        int l = 64, t = 64, r = -1, b = -1;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
                if (app.Color(x, y) != 0)
                    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        return {l, t, r, b};
    }
};

} // namespace

TEST(Draw2DTest, DrawTextureOutsideAnOverlayRestoresStatesAndMatrices)
{
    Overlay2D o;
    const Matrix proj = PerspectiveFovRH(60.0f, 1.0f, 1.0f, 10.0f);
    o.device.SetProj(&proj);
    o.device.SetRenderState(RS_PERSPECTIVE, 1);
    o.device.SetRenderState(RS_ZTEST, 1);
    const Matrix before = o.device.GetCombined();
    o.device.DrawTexture(o.pTexture, 10, 20);
    EXPECT_FALSE(o.device.IsOverlayOpen());
    EXPECT_EQ(o.device.GetRenderState(RS_PERSPECTIVE), 1u);
    EXPECT_EQ(o.device.GetRenderState(RS_LIGHTING), 1u);
    EXPECT_EQ(o.device.GetRenderState(RS_TEXTURE), 0u);
    EXPECT_EQ(std::memcmp(&before, &o.device.GetCombined(), sizeof(Matrix)), 0);
    EXPECT_TRUE(o.device.GetDefaultMaterial()->m_Textures.IsEmpty());
    // The corner (x - 1, y - 1) goes through the orthographic projection and the screen mapping
    // (half sizes (64 + 1) / 2): the texture covers the pixels after the mapped left and top
    // edges up to the mapped right and bottom ones, a shift of two pixels up and left.
    const float hw = 32.5f, q = 1.0f / 1.001f;
    auto mapX = [&](float x) { return q * ((x - hw) * 2.0f / 64.0f) * hw + hw - 1.0f; };
    auto mapY = [&](float y) { return hw - q * (-(y - hw) * 2.0f / 64.0f) * hw - 1.0f; };
    const std::vector<int> b = o.Bounds();
    EXPECT_EQ(b, (std::vector<int>{(int)std::floor(mapX(9.0f)) + 1, (int)std::floor(mapY(19.0f)) + 1,
                                   (int)std::floor(mapX(17.0f)), (int)std::floor(mapY(27.0f))}));
    EXPECT_EQ(b[2] - b[0] + 1, 8);
    // Palette grey 200 modulated by the white corners: (200 * 255) >> 8 = 199.
    EXPECT_EQ(o.app.Color(b[0] + 3, b[1] + 3), 0x00C7C7C7u);

    o.device.BeginOverlay();
    o.device.DrawTexture(o.pTexture, 30, 30);
    EXPECT_TRUE(o.device.IsOverlayOpen());
    o.device.EndOverlay();
}

TEST(Draw2DTest, DrawSpriteScalesAroundItsCentre)
{
    Overlay2D o(32);
    o.device.DrawSprite(o.pTexture, 33, 33, 0.5f);
    const std::vector<int> b = o.Bounds();
    EXPECT_NEAR(b[2] - b[0] + 1, 16, 1);
    EXPECT_NEAR(b[3] - b[1] + 1, 16, 1);
    EXPECT_NEAR((b[0] + b[2]) / 2.0, 32, 1.5);
    EXPECT_NEAR((b[1] + b[3]) / 2.0, 32, 1.5);
}

TEST(Draw2DTest, DrawTextUsesGlyphCellsAndAdvances)
{
    BufferApp app(64, 64);
    RenderDeviceSoft device(&app);
    // A 256 x 256 font whose cell (1, 4) (byte 65) is index 1 and everything else transparent.
    std::vector<BYTE> texels(256 * 256, 0);
    for (int y = 64; y < 80; y++)
        for (int x = 16; x < 32; x++)
            texels[y * 256 + x] = 1;
    std::vector<BYTE> palette(768, 255);
    Texture* pFont = device.CreateTexture(WriteTGA("font.tga", 256, 256, texels, palette).c_str());
    ASSERT_NE(pFont, nullptr);
    ASSERT_TRUE(device.BeginScene());
    device.DrawText(pFont, 4, 4, 20, "AB A");
    // Glyphs at x = 4, 24 (B: transparent), 44 (space), 64 (A, off screen): one 16 x 16 A.
    EXPECT_NEAR(app.CountDrawn(), 16 * 16, 40);
    EXPECT_NE(app.Color(10, 10), 0u);
    EXPECT_EQ(app.Color(30, 10), 0u);
    device.DrawText(pFont, 4, 40, 20, "");
    EXPECT_FALSE(device.IsOverlayOpen());
    EXPECT_TRUE(app.GuardsIntact());
}

TEST(Draw2DTest, DiscOfRadiusZeroPlotsTheCentre)
{
    Overlay2D o;
    o.device.BeginOverlay();
    o.device.DrawDisc(Vector3(0, 0, 1), 0, 0x00FF00, true);
    EXPECT_EQ(o.app.CountDrawn(), 1);
    o.device.DrawDisc(Vector3(0, 0, 1), 5, 0x00FF00, true);
    EXPECT_GT(o.app.CountDrawn(), 70);
    EXPECT_LT(o.app.CountDrawn(), 130);
    o.device.DrawDisc(Vector3(500, 0, 1), 5, 0x00FF00, true); // off screen
    o.device.EndOverlay();
    EXPECT_TRUE(o.app.GuardsIntact());
}

TEST(Draw2DTest, ViewportFrameIncludesRightAndBottom)
{
    // Drawn at depth 0 without the depth test, so it shows over a cleared depth buffer (the
    // default state tests depth).
    Overlay2D o;
    ASSERT_EQ(o.device.GetRenderState(RS_ZTEST), 1u);
    o.device.SetViewport(10, 10, 20, 10);
    o.device.DrawViewportFrame(0x0000FF);
    EXPECT_EQ(o.app.Color(10, 10), 0x0000FFu);
    EXPECT_EQ(o.app.Color(29, 19), 0x0000FFu);
    EXPECT_EQ(o.app.Color(29, 10), 0x0000FFu);
    EXPECT_EQ(o.app.Color(20, 15), 0u);
    EXPECT_EQ(o.app.CountDrawn(), 2 * 20 + 2 * 8);
}

TEST(Draw2DTest, LinesBeyondOnePlaneAreDroppedAndCrossingLinesAreCut)
{
    Overlay2D o;
    const Matrix view = LookAtRH(Vector3(0, -5, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
    const Matrix proj = PerspectiveFovRH(60.0f, 1.0f, 1.0f, 10.0f);
    o.device.SetView(&view);
    o.device.SetProj(&proj);
    o.device.DrawLine3D(Vector3(-1, 20, 0), Vector3(1, 20, 0), 0xFF, false); // beyond the far plane
    EXPECT_EQ(o.app.CountDrawn(), 0);
    // From 5 in front of the eye to 15 behind it, 0.2 right of the view axis: cut at z = -w,
    // which with near 1 and far 10 lies 10 / 19 in front of the eye, where the line is
    // 0.2 * cot(30 deg) * 19 / 10 = 0.658 right of centre. So it runs along the middle row from
    // x = 32 + 32 * 0.069 to 32 + 32 * 0.658. Projecting the point behind the eye instead would
    // mirror that end to the other side of the first.
    o.device.DrawLine3D(Vector3(0.2f, 0, 0), Vector3(0.2f, -20, 0), 0xFF, false);
    const std::vector<int> bounds = o.Bounds();
    EXPECT_NEAR(bounds[0], 34, 1);
    EXPECT_NEAR(bounds[2], 53, 1);
    EXPECT_NEAR(bounds[1], 32, 1);
    EXPECT_LE(bounds[3] - bounds[1], 1);
    EXPECT_EQ(o.app.CountDrawn(), bounds[2] - bounds[0] + 1) << "one pixel per column";
    EXPECT_TRUE(o.app.GuardsIntact());
    Mesh box("Box");
    box.CreateBox(Vector3(1, 1, 1));
    o.app.ClearBuffers();
    o.device.DrawBox(&box, 0xFF00);
    EXPECT_GT(o.app.CountDrawn(), 20);
}
