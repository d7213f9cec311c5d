// Rasterizer: span ownership and scanline rules, depth ties, transparency, wrap, bilinear
// weights, perspective runs, fog and lines, checked against hand-computed pixels.
#include "tests/soft/softtest.h"

namespace
{

// A target over the app's buffers with the clip rectangle at the whole buffer.
struct Frame
{
    // Declared before device so it is built first: members initialise in declaration order, and
    // the device is handed this app's address.
    BufferApp app;
    RenderDeviceSoft device;

    // BeginScene runs here so that Target() already points at the app's buffers when a test calls
    // a span, edge or line routine directly, without a scene pass.
    Frame(DWORD w, DWORD h) : app(w, h), device(&app) { EXPECT_TRUE(device.BeginScene()); }
    SoftTarget* Target() { return device.GetTarget(); }
};

// A 64 x 2 texture whose texel (c, r) is index c (column 0 is index 0, transparent), palette
// entry t = (3t, 0, 255 - t).
TextureSoft* MakeRampTexture()
{
    // 64 x 2 texels are 128 bytes, and 256 palette entries of three bytes are 768.
    std::vector<BYTE> texels(128), palette(768);
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 64; c++)
            texels[r * 64 + c] = (BYTE)c;
    for (int t = 0; t < 256; t++)
    {
        // The red channel wraps past 255; for example, t = 100 gives 300 & 255 = 44.
        palette[3 * t] = (BYTE)((3 * t) & 255);
        // Green stays 0 because the vector starts zeroed.
        palette[3 * t + 2] = (BYTE)(255 - t);
    }
    // The caller owns the texture and deletes it at the end of each test.
    TextureSoft* pTexture = new TextureSoft(NULL);
    EXPECT_TRUE(pTexture->Load(WriteTGA("ramp.tga", 64, 2, texels, palette).c_str()));
    return pTexture;
}

// Expected pixel for palette entry t at intensity r: each channel is scaled by r / 256, so r = 255
// never gives the full value. For example, t = 10 gives R = (30 * 255) >> 8 = 29 and B = (245 *
// 255) >> 8 = 244, which is 0x001D00F4.
DWORD RampColor(int t, int r)
{
    const DWORD R = ((DWORD)((3 * t) & 255) * r) >> 8, B = ((DWORD)(255 - t) * r) >> 8;
    return (R << 16) | B;
}

SoftVertex V(float x, float y, float z = 100.0f, float r = 255, float g = 255, float b = 255)
{
    return SoftVertex{x, y, z, 1.0f, r, g, b, 0.0f, 0.0f, 0};
}

void Fill(Frame& f, SpanRoutine pSpan, std::initializer_list<SoftVertex> verts, SurfaceSoft* pSurface = NULL)
{
    // Room for 20 vertices; the count is reset so the loop appends from slot 0.
    SoftPolygon polygon(20);
    polygon.m_dwNumVerts = 0;
    for (const SoftVertex& v : verts)
        polygon.m_pVerts[polygon.m_dwNumVerts++] = v;
    Motion::FillPolygon(f.Target(), pSurface, pSpan, &polygon, true);
}

} // namespace

TEST(SpanTest, DrawsPixelsAfterTheLeftEdgeUpToAndIncludingTheRightEdge)
{
    struct Case
    {
        float fLeft, fRight;
        // The left edge is exclusive and the right inclusive: 1.99..5.01 covers 2 to 5, while
        // 2.0..2.9 covers no pixel centre after 2.
        int iFirst, iLast; // iLast < iFirst: nothing
    } cases[] = {
        {2.0f, 5.0f, 3, 5}, {2.5f, 5.5f, 3, 5}, {1.99f, 5.01f, 2, 5}, {2.0f, 2.9f, 0, -1}, {3.0f, 3.0f, 0, -1}};
    for (const Case& c : cases)
    {
        Frame f(8, 1);
        HandSpan span(c.fLeft, c.fRight);
        span.Values(10, 0, 0, 255, 255, 255);
        Motion::SpanFlat(f.Target(), NULL, &span.left, &span.right, &span.g);
        // A non-zero colour marks a drawn pixel, as in CountDrawn.
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(f.app.Color(x, 0) != 0, x >= c.iFirst && x <= c.iLast)
                << c.fLeft << ".." << c.fRight << " x " << x;
    }
}

TEST(SpanTest, TrianglesSharingAnEdgeNeverBothDrawAPixel)
{
    // b and c are shared: the second triangle closes the quad along the diagonal b-c.
    const SoftVertex a = V(1.3f, 0.7f), b = V(14.6f, 3.2f), c = V(3.1f, 13.9f), d = V(15.2f, 15.5f);
    Frame one(16, 16), two(16, 16), both(16, 16);
    Fill(one, Motion::SpanFlat, {a, b, c});
    Fill(two, Motion::SpanFlat, {b, d, c});
    Fill(both, Motion::SpanFlat, {a, b, c});
    Fill(both, Motion::SpanFlat, {b, d, c});
    EXPECT_GT(one.app.CountDrawn(), 0);
    // The counts add up only if no pixel of the shared edge is drawn by both triangles, since a
    // pixel drawn twice counts once in both.
    EXPECT_EQ(one.app.CountDrawn() + two.app.CountDrawn(), both.app.CountDrawn());
}

TEST(SpanTest, ScanlineRules)
{
    SpanGradients g{};
    SpanEdge edge;
    const SoftVertex top1 = V(0, 1.0f), bottom = V(0, 4.0f), top0 = V(0, 0.0f), topHalf = V(0, 1.5f);
    // From y = 1 to y = 4: three scanlines, starting on 1.
    Motion::SetupEdge(&edge, &top1, &bottom, &g, true);
    EXPECT_EQ(edge.iY, 1);
    EXPECT_EQ(edge.iCount, 3);
    Motion::SetupEdge(&edge, &top0, &bottom, &g, true);
    EXPECT_EQ(edge.iY, 1); // 0.0 starts on scanline 1
    Motion::SetupEdge(&edge, &topHalf, &bottom, &g, true);
    // Starting at 1.5 puts the first scanline at 2, leaving two before 4.
    EXPECT_EQ(edge.iY, 2);
    EXPECT_EQ(edge.iCount, 2);
}

TEST(SpanTest, DepthTestRejectsTiesAndFartherPixels)
{
    Frame f(4, 1);
    // A larger depth value is nearer: a pixel is written only where the stored value is strictly
    // smaller than the span's.
    f.app.Depth(1, 0) = 100; // tie
    f.app.Depth(2, 0) = 101; // nearer already
    f.app.Depth(3, 0) = 99;
    // The span covers pixels 1 to 3; pixel 0 is left for the PlotPixelZ checks below.
    HandSpan span(0.0f, 3.0f);
    span.Values(100.0f, 0, 0, 10, 20, 30);
    Motion::SpanShadedZ(f.Target(), NULL, &span.left, &span.right, &span.g);
    EXPECT_EQ(f.app.Color(1, 0), 0u);
    EXPECT_EQ(f.app.Color(2, 0), 0u);
    // Flat colour 10, 20, 30 packs as 0x0A141E, and the winning pixel also takes the span's depth.
    EXPECT_EQ(f.app.Color(3, 0), 0x000A141Eu);
    EXPECT_EQ(f.app.Depth(3, 0), 100);

    f.app.Depth(0, 0) = 100;
    // Equal depth is rejected here too; only 101 goes through.
    Motion::PlotPixelZ(f.Target(), f.device.GetViewport(), 0, 0, 100, 0xFF);
    EXPECT_EQ(f.app.Color(0, 0), 0u);
    Motion::PlotPixelZ(f.Target(), f.device.GetViewport(), 0, 0, 101, 0xFF);
    EXPECT_EQ(f.app.Color(0, 0), 0xFFu);
}

TEST(SpanTest, TexelIndexZeroIsTransparentInEveryTexturedRoutine)
{
    TextureSoft* pTexture = MakeRampTexture();
    const SpanRoutine routines[] = {Motion::SpanAffineZ,
                                    Motion::SpanAffine,
                                    Motion::SpanAffineBilinearZ,
                                    Motion::SpanAffineBilinear,
                                    Motion::SpanPerspectiveZ,
                                    Motion::SpanPerspective,
                                    Motion::SpanPerspectiveBilinearZ,
                                    Motion::SpanPerspectiveBilinear};
    for (SpanRoutine pSpan : routines)
    {
        Frame f(2, 1);
        // Preset colour and depth that any write would change, so both must survive an index-0
        // texel.
        f.app.Color(1, 0) = 0x123456;
        f.app.Depth(1, 0) = 7;
        HandSpan span(0.0f, 1.0f);
        // u = v = 0.5 samples column 0, whose index is 0.
        span.Values(100.0f, 0.5f, 0.5f, 255, 255, 255); // texel centre of column 0
        pSpan(f.Target(), pTexture->GetSurfaceSoft(0), &span.left, &span.right, &span.g);
        EXPECT_EQ(f.app.Color(1, 0), 0x123456u);
        EXPECT_EQ(f.app.Depth(1, 0), 7);
    }
    delete pTexture;
}

TEST(SpanTest, NegativeTextureCoordinatesWrap)
{
    TextureSoft* pTexture = MakeRampTexture();
    Frame f(2, 1);
    HandSpan span(0.0f, 1.0f);
    // u = -0.25 wraps on the 64-wide texture to 63.75, so column 63 is sampled.
    span.Values(100.0f, -0.25f, 0.0f, 255, 255, 255);
    Motion::SpanAffine(f.Target(), pTexture->GetSurfaceSoft(0), &span.left, &span.right, &span.g);
    EXPECT_EQ(f.app.Color(1, 0), RampColor(63, 255));
    delete pTexture;
}

// The left edge at x = 1/16 puts the first pixel (1) 15/16 of a pixel after it: with gradients of
// several units a pixel (a minified texture, steep depth or colour), that start offset times the
// gradient no longer fits 32 bits, and the span must still start where the plane says.
TEST(SpanTest, StartValuesOfSteepGradientsAreExact)
{
    TextureSoft* pTexture = MakeRampTexture();
    {
        Frame f(6, 1);
        HandSpan span(0.0625f, 4.0f);
        span.Values(100.0f, 8.0f, 0.0f, 255, 255, 255);
        span.g.iDuDx = Motion::ToFixed(4.0f); // u = 8 + 4 * (x - 1/16): 11.75, 15.75, 19.75, 23.75
        Motion::SpanAffine(f.Target(), pTexture->GetSurfaceSoft(0), &span.left, &span.right, &span.g);
        for (int x = 1; x <= 4; x++)
            EXPECT_EQ(f.app.Color(x, 0), RampColor(11 + 4 * (x - 1), 255)) << "affine, x " << x;
    }
    {
        // Fog off, so the shaded colours below come out unscaled by fog.
        Motion::SetFog(0, 0);
        Frame f(6, 1);
        HandSpan span(0.0625f, 4.0f);
        span.Values(100.0f, 0.0f, 0.0f, 10, 0, 0);
        span.g.iDzDx = Motion::ToFixed(1000.0f); // depth 1037.5, 2037.5, ...
        span.g.iDrDx = Motion::ToFixed(50.0f);   // red 56.875, 106.875, ...
        Motion::SpanShadedZ(f.Target(), NULL, &span.left, &span.right, &span.g);
        for (int x = 1; x <= 4; x++)
        {
            // Stored values drop the fraction: depth 1037.5 becomes 1037, and red 10 + 50 * 15/16
            // = 56.875 becomes 56.
            EXPECT_EQ(f.app.Depth(x, 0), 1037 + 1000 * (x - 1)) << "shaded, x " << x;
            EXPECT_EQ(f.app.Color(x, 0), (DWORD)(56 + 50 * (x - 1)) << 16) << "shaded, x " << x;
        }
    }
    delete pTexture;
}

TEST(SpanTest, BilinearTexelCentreOfWhiteGives238)
{
    // Every texel is index 1 and every palette entry is white, so the result depends only on the
    // filter weights and the shade table.
    std::vector<BYTE> texels(64, 1), palette(768, 255);
    TextureSoft texture(NULL);
    ASSERT_TRUE(texture.Load(WriteTGA("white.tga", 8, 8, texels, palette).c_str()));
    EXPECT_EQ(texture.GetSurfaceSoft(0)->m_ppdwShadeTables[1][15], 0x00EFEFEFu);
    EXPECT_EQ(texture.GetSurfaceSoft(0)->m_ppdwShadeTables[1][0], 0u);
    Frame f(2, 1);
    HandSpan span(0.0f, 1.0f);
    // u = 2.5, v = 3.5 lands on the centre of texel (2, 3), yet the filtered pixel is one step
    // below the table's 0xEF.
    span.Values(100.0f, 2.5f, 3.5f, 255, 255, 255);
    Motion::SpanAffineBilinear(f.Target(), texture.GetSurfaceSoft(0), &span.left, &span.right, &span.g);
    EXPECT_EQ(f.app.Color(1, 0), 0x00EEEEEEu);
}

TEST(SpanTest, BilinearWeightTable)
{
    const BYTE(*pTable)[4] = Motion::GetBilinearWeights();
    for (int e = 0; e < 256; e++)
        EXPECT_EQ(pTable[e][0] + pTable[e][1] + pTable[e][2] + pTable[e][3], 15) << e;
    // i = 8, j = 0: a = (7 * 15) >> 4 = 6, c = (15 * 8) >> 4 = 7, remainder 2 to the top left.
    EXPECT_EQ(pTable[8][0], 8);
    EXPECT_EQ(pTable[8][2], 7);
    EXPECT_EQ(pTable[8][1], 0);
    // i = j = 15: d = 14, a = 0, remainder 1.
    EXPECT_EQ(pTable[255][0], 1);
    EXPECT_EQ(pTable[255][3], 14);
}

TEST(SpanTest, PerspectiveSpanRunsOf16EndOnTheRightEdgesValues)
{
    TextureSoft* pTexture = MakeRampTexture();
    Frame f(48, 1);
    // 40 pixels (1 to 40) at depth 1, u = x along the gradient, but the right edge carries u = 49:
    // the two runs of 16 follow the gradient, the last 8 pixels step (49 - 33) / 8 = 2.
    HandSpan span(0.0f, 40.0f);
    // At depth 1 the division by z changes nothing, so u is read directly from u*z.
    span.Values(1.0f, 0.0f, 0.0f, 255, 255, 255);
    span.g.fDuDx = 1.0f;
    // The right edge's u disagrees with the gradient; each run of 16 ends by stepping towards this
    // value.
    span.right.fU = 49.0f;
    Motion::SpanPerspective(f.Target(), pTexture->GetSurfaceSoft(0), &span.left, &span.right, &span.g);
    // Pixel 0 is on the left edge itself and pixel 41 is past the right edge, so neither is drawn.
    EXPECT_EQ(f.app.Color(0, 0), 0u);
    for (int x = 1; x <= 32; x++)
        EXPECT_EQ(f.app.Color(x, 0), RampColor(x, 255)) << x;
    for (int x = 33; x <= 40; x++)
        EXPECT_EQ(f.app.Color(x, 0), RampColor((33 + 2 * (x - 33)) & 63, 255)) << x;
    EXPECT_EQ(f.app.Color(41, 0), 0u);
    delete pTexture;
}

TEST(SpanTest, PerspectiveCorrectionFollowsUOverZ)
{
    TextureSoft* pTexture = MakeRampTexture();
    Frame f(50, 1);
    // 48 pixels while the depth falls from 2 by 1/64 per pixel and u*z rises by 1 per pixel: the
    // first pixel of each run of 16 takes u = (u*z) / z exactly, where an affine span would
    // give u = x.
    HandSpan span(0.0f, 48.0f);
    span.Values(2.0f, 0.0f, 0.0f, 255, 255, 255);
    // From 2 at x = 0, depth reaches 2 - 48/64 = 1.25 at x = 48, which matches right.fZ.
    span.g.fDzDx = -1.0f / 64.0f;
    span.g.fDuDx = 1.0f;
    span.right.fZ = 1.25f;
    span.right.fU = 48.0f;
    Motion::SpanPerspective(f.Target(), pTexture->GetSurfaceSoft(0), &span.left, &span.right, &span.g);
    for (int x : {17, 33})
    {
        // For x = 17, z = 1.734375 and u = 17 / 1.734375 = 9.80, so the column is 9. For x = 33, z
        // = 1.484375 and u = 22.23, so the column is 22.
        const int iColumn = (int)((float)x / (2.0f - x / 64.0f));
        EXPECT_EQ(f.app.Color(x, 0), RampColor(iColumn, 255)) << x;
        EXPECT_NE(iColumn, x);
    }
    delete pTexture;
}

TEST(SpanTest, Fog)
{
    struct Case
    {
        float fDepth;
        DWORD dwColorIn, dwExpected;
    } cases[] = {
        {0.0f, 0x00FFFFFF, 0x00204060},    // far plane: the fog colour
        {1020.0f, 0x00000000, 0x00000000}, // from 1020 on: untouched
        {512.0f, 0x00000000, 0x00102030},  // w = 128: halfway, 32 - 16 = 16
        {1019.0f, 0x00FFFFFF, 0x00FDFDFD}, // w = 254
    };
    Motion::SetFog(1, 0x00204060);
    for (const Case& c : cases)
    {
        Frame f(2, 1);
        HandSpan span(0.0f, 1.0f);
        // Splits the packed 0x00RRGGBB input into the three channel values.
        span.Values(c.fDepth, 0, 0, (c.dwColorIn >> 16) & 255, (c.dwColorIn >> 8) & 255, c.dwColorIn & 255);
        Motion::SpanShaded(f.Target(), NULL, &span.left, &span.right, &span.g);
        EXPECT_EQ(f.app.Color(1, 0), c.dwExpected) << c.fDepth;
    }
    // Fog is global state, so it is switched off for the tests that follow.
    Motion::SetFog(0, 0);
}

TEST(LineTest, BresenhamPoints)
{
    Frame f(6, 6);
    Motion::DrawLine(f.Target(), f.device.GetViewport(), 0, 0, 0, 3, 1, 0, 0xAB);
    std::vector<std::pair<int, int>> drawn;
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++)
            if (f.app.Color(x, y) == 0xAB)
                drawn.push_back({x, y});
    // From (0, 0) to (3, 1), y steps up at x = 2, halfway along the run.
    EXPECT_EQ(drawn, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));

    Frame g(6, 6);
    // Start and end are the same point, so the line is a single pixel that takes depth 5.
    Motion::DrawLine(g.Target(), g.device.GetViewport(), 2, 2, 5, 2, 2, 5, 0xCD);
    EXPECT_EQ(g.app.CountDrawn(), 1);
    EXPECT_EQ(g.app.Depth(2, 2), 5);
}

TEST(LineTest, PixelsOutsideTheViewportAreDropped)
{
    Frame f(8, 8);
    f.device.SetViewport(2, 2, 4, 4);
    // Only the four columns inside the viewport on row 3 are written, and none of the guards
    // around the buffer change.
    Motion::DrawLine(f.Target(), f.device.GetViewport(), -100, 3, 0, 100, 3, 0, 0x11);
    EXPECT_EQ(f.app.CountDrawn(), 4);
    EXPECT_TRUE(f.app.GuardsIntact());
}
