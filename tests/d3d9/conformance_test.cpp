// Scenes drawn off screen and read back, pinning Direct3D's rules on top of OpenGL.
#include <cstring>

#include "d3d9fixture.h"
#include "d3d9shaderform.h"

namespace {

constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000,
                   kWhite = 0xFFFFFFFF;

// Returns the 8-bit channel at bit offset shift of a packed D3DCOLOR, whose layout is alpha at 24,
// red at 16, green at 8 and blue at 0; for example, Channel(0x80112233, 16) gives 0x11.
int Channel(DWORD color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

// Compares all four channels separately within tolerance, so a rounding difference of one step in
// a blended channel passes while a wrong channel anywhere still fails, and every failure prints
// both whole colours in hex.
void ExpectColorNear(DWORD expected, DWORD actual, int tolerance) {
  for (int shift : {0, 8, 16, 24})
    EXPECT_NEAR(Channel(expected, shift), Channel(actual, shift), tolerance)
        << std::hex << "expected " << expected << " got " << actual;
}

TEST_F(D3D9Test, ClearKeepsExactColourAndStaysInsideTheViewport) {
  // With no viewport set yet, a clear with no rectangles covers the whole target; the colour has
  // alpha 0x80, so the exact comparison below also checks that the clear keeps alpha rather than
  // forcing it opaque.
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80112233, 1.0f, 0));
  // The fields are X, Y, Width, Height, MinZ and MaxZ, so the rectangle runs over columns 8 to 23
  // and rows 4 to 23.
  D3DVIEWPORT9 viewport = {8, 4, 16, 20, 0.0f, 1.0f};
  ASSERT_EQ(D3D_OK, m_pDevice->SetViewport(&viewport));
  // A clear with no rectangles is limited to the current viewport, so only the 16 by 20 block may
  // turn green.
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0));
  std::vector<DWORD> pixels = ReadBackBuffer();
  for (UINT y = 0; y < kSize; ++y)
    for (UINT x = 0; x < kSize; ++x) {
      bool inside = x >= 8 && x < 24 && y >= 4 && y < 24;
      // Outside the viewport the first clear's colour must survive bit for bit, including its
      // alpha of 0x80.
      ASSERT_EQ(inside ? kGreen : 0x80112233u, pixels[y * kSize + x]) << x << "," << y;
    }
}

TEST_F(D3D9Test, ViewportOutsideTheTargetIsRefused) {
  // Starting at column 60 with width 8, the viewport reaches past the right edge of the target, so
  // SetViewport must refuse it.
  D3DVIEWPORT9 viewport = {60, 0, 8, 8, 0.0f, 1.0f};
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetViewport(&viewport));
  // With no depth-stencil surface set, a depth clear is refused instead of being silently ignored.
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0))
      << "no depth surface is set";
}

TEST_F(D3D9Test, PretransformedQuadOfTargetSizeCoversExactlyTheTarget) {
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // With stage 0 disabled, the colour reaching the target does not depend on any texture, and the
  // test expects white wherever the quad lands.
  m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  // The screen quad exactly as the renderer writes it: no half-pixel offset.
  DrawTexturedQuad(0, 0, kSize, kSize);
  // Every pixel must be white: a quad from 0 to kSize drawn without a half-pixel offset must
  // neither lose the last row or column nor spill past the edge.
  std::vector<DWORD> full = ReadBackBuffer();
  for (DWORD pixel : full) ASSERT_EQ(kWhite, pixel);

  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  // The arguments are left, top, right and bottom, so this quad must cover exactly the 10 by 3
  // block of columns 10 to 19 and rows 12 to 14, which is 30 pixels.
  DrawTexturedQuad(10, 12, 20, 15);
  std::vector<DWORD> small = ReadBackBuffer();
  for (UINT y = 0; y < kSize; ++y)
    for (UINT x = 0; x < kSize; ++x) {
      bool inside = x >= 10 && x < 20 && y >= 12 && y < 15;
      ASSERT_EQ(inside ? kWhite : kBlack, small[y * kSize + x]) << x << "," << y;
    }
}

// Pixel centres sit on integer coordinates: pixel i of a 64-wide quad samples u = i / 64,
// so with point filtering pixel i shows texel i / 16 of a 4-texel row, top row first.
TEST_F(D3D9Test, TextureMapsTopLeftFirstWithDirect3DPixelCentres) {
  std::vector<DWORD> texels(16);
  // Each texel gets its own opaque grey: i = 5 gives 0xFF505050 and i = 15 gives 0xFFF0F0F0, so a
  // misplaced texel shows as a wrong value.
  for (UINT i = 0; i < 16; ++i) texels[i] = 0xFF000000 | (i * 0x101010);
  IDirect3DTexture9* pTexture = MakeManagedTexture(4, 4, texels);
  m_pDevice->SetTexture(0, pTexture);
  m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  DrawTexturedQuad(0, 0, kSize, kSize);
  std::vector<DWORD> pixels = ReadBackBuffer();
  for (UINT y = 0; y < kSize; ++y)
    for (UINT x = 0; x < kSize; ++x)
      ASSERT_EQ(texels[(y / 16) * 4 + x / 16], pixels[y * kSize + x]) << x << "," << y;
  // The texture is unbound before its last reference is released, so the device holds no binding
  // to a released object.
  m_pDevice->SetTexture(0, nullptr);
  pTexture->Release();
}

// One cull mode, paired with whether a clockwise and a counter-clockwise triangle should each
// still reach the target under it.
struct CullCase {
  DWORD cullMode;
  bool clockwiseDrawn;
  bool counterClockwiseDrawn;
};

// Runs the cull test once for each CullCase given to INSTANTIATE_TEST_SUITE_P below.
class CullTest : public D3D9Test, public ::testing::WithParamInterface<CullCase> {};

// The right triangle (10,10) (50,10) (10,50) is clockwise on screen. Direct3D's top-left rule
// keeps the pixel centres on its left and top edges and drops those on the hypotenuse:
// x >= 10, y >= 10, x + y < 60, which is 40 + 39 + ... + 1 = 820 pixels.
TEST_P(CullTest, CullModeRemovesTheNamedWindingAndCoverageFollowsTheTopLeftRule) {
  const CullCase& c = GetParam();
  const ColorVertex clockwise[3] = {
      {10, 10, 0.5f, 1, kRed}, {50, 10, 0.5f, 1, kRed}, {10, 50, 0.5f, 1, kRed}};
  // Swapping the second and third vertices reverses the winding while covering the same pixels, so
  // any difference between the two draws comes from culling alone.
  const ColorVertex counterClockwise[3] = {clockwise[0], clockwise[2], clockwise[1]};
  // The fixture helper sets up the stages so that the vertices' red is what reaches the target.
  UseDiffuseStage();
  m_pDevice->SetFVF(kColorFVF);
  m_pDevice->SetRenderState(D3DRS_CULLMODE, c.cullMode);
  // Pass 0 draws the clockwise triangle and pass 1 the counter-clockwise one, each on a freshly
  // cleared target.
  for (int winding = 0; winding < 2; ++winding) {
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, winding == 0 ? clockwise : counterClockwise,
                               sizeof(ColorVertex));
    std::vector<DWORD> pixels = ReadBackBuffer();
    bool drawn = winding == 0 ? c.clockwiseDrawn : c.counterClockwiseDrawn;
    for (UINT y = 0; y < kSize; ++y)
      for (UINT x = 0; x < kSize; ++x) {
        // For example, (49, 10) gives 59 and is covered, while (50, 10) gives 60 and lies on the
        // hypotenuse, so it must stay black even though it is a vertex position.
        bool inside = drawn && x >= 10 && y >= 10 && x + y < 60;
        ASSERT_EQ(inside ? kRed : kBlack, pixels[y * kSize + x])
            << "winding " << winding << " at " << x << "," << y;
      }
  }
}

// D3DCULL_CW removes clockwise triangles and D3DCULL_CCW removes counter-clockwise ones;
// D3DCULL_NONE keeps both.
INSTANTIATE_TEST_SUITE_P(Modes, CullTest,
                         ::testing::Values(CullCase{D3DCULL_NONE, true, true},
                                           CullCase{D3DCULL_CW, false, true},
                                           CullCase{D3DCULL_CCW, true, false}));

TEST_F(D3D9Test, DepthClearAndLessEqualTestWithADepthSurfaceLargerThanTheTarget) {
  IDirect3DSurface9* pDepth = nullptr;
  // The depth surface is 1024 square, far larger than the render target, which Direct3D allows;
  // only its top-left region lines up with the target.
  ASSERT_EQ(D3D_OK, m_pDevice->CreateDepthStencilSurface(
                        1024, 1024, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &pDepth, nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->SetDepthStencilSurface(pDepth));
  m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  m_pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  UseDiffuseStage();
  // ClearZ(0.25) in the renderer's words: depth 1 - 0.25.
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 0.75f, 0);
  // 0.8 is greater than 0.75, so it fails and the left half of the top rows stays black.
  DrawColorQuad(0, 0, 32, 64, kRed, 0.8f);     // behind: rejected
  // 0.5 is at most 0.75, so columns 32 to 63 turn green and their depth becomes 0.5.
  DrawColorQuad(32, 0, 64, 64, kGreen, 0.5f);  // in front: drawn, writes 0.5
  // Against the green's stored 0.5, depth 0.6 fails, so columns 48 to 63 stay green.
  DrawColorQuad(48, 0, 64, 64, kBlue, 0.6f);   // behind the green: rejected
  // On the left the stored depth is 0.75 and on the right 0.5; 0.5 passes both under LESSEQUAL,
  // whereas LESS would reject the right part and leave it green.
  DrawColorQuad(0, 32, 64, 64, kWhite, 0.5f);  // equal to the green, in front of the clear
  std::vector<DWORD> pixels = ReadBackBuffer();
  // The pixel at (10, 10) was covered only by the rejected red quad, so it keeps the clear's
  // black.
  EXPECT_EQ(kBlack, pixels[10 * kSize + 10]);
  EXPECT_EQ(kGreen, pixels[10 * kSize + 40]);
  // The pixel at (56, 10) is under both the green and the rejected blue quads, so it stays green.
  EXPECT_EQ(kGreen, pixels[10 * kSize + 56]);
  EXPECT_EQ(kWhite, pixels[40 * kSize + 10]);
  // The pixel at (56, 40) has a stored depth of 0.5 equal to the white's, so this check is the one
  // that tells LESSEQUAL apart from LESS.
  EXPECT_EQ(kWhite, pixels[40 * kSize + 56]);
  // The depth surface is detached before its reference is released.
  m_pDevice->SetDepthStencilSurface(nullptr);
  pDepth->Release();
}

// One blend setting with its expected result: the colour factors, whether separate alpha blending
// is on, the alpha factors, and the resulting pixel from the fixed source and destination
// described above the test.
struct BlendCase {
  const char* name;
  DWORD src, dest;
  bool separate;
  DWORD srcAlpha, destAlpha;
  DWORD expected;
};

// Runs the blend test once for each BlendCase given to INSTANTIATE_TEST_SUITE_P below.
class BlendTest : public D3D9Test, public ::testing::WithParamInterface<BlendCase> {};

// Destination 0x40404040, source 0x80FF0000 (alpha 128/255).
TEST_P(BlendTest, BlendFactorsCombineSourceAndDestination) {
  const BlendCase& c = GetParam();
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40404040, 1.0f, 0);
  UseDiffuseStage();
  m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  m_pDevice->SetRenderState(D3DRS_SRCBLEND, c.src);
  m_pDevice->SetRenderState(D3DRS_DESTBLEND, c.dest);
  // The bool is passed as the render state's TRUE or FALSE; when it is FALSE, the SRCBLENDALPHA
  // and DESTBLENDALPHA set below must have no effect.
  m_pDevice->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, c.separate);
  m_pDevice->SetRenderState(D3DRS_SRCBLENDALPHA, c.srcAlpha);
  m_pDevice->SetRenderState(D3DRS_DESTBLENDALPHA, c.destAlpha);
  DrawColorQuad(0, 0, kSize, kSize, 0x80FF0000);
  // The quad covers the whole target, so any pixel would do; the tolerance of 1 allows the blend
  // to round either way.
  ExpectColorNear(c.expected, BackBufferPixel(20, 30), 1);
}

// Worked numbers for alpha with a = 128/255: red is 255a + 64(1 - a), about 160, giving 0xA0;
// green and blue are 64(1 - a), about 32, giving 0x20; without separate blending, alpha uses the
// colour factors too, 128a + 64(1 - a), about 96, giving 0x60. For additive, red 255 + 64 clamps
// at 0xFF and alpha is 128 + 64 = 0xC0.
INSTANTIATE_TEST_SUITE_P(
    Factors, BlendTest,
    ::testing::Values(BlendCase{"alpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false,
                                D3DBLEND_ONE, D3DBLEND_ZERO, 0x60A02020},
                      BlendCase{"additive", D3DBLEND_ONE, D3DBLEND_ONE, false, D3DBLEND_ONE,
                                D3DBLEND_ZERO, 0xC0FF4040},
                      BlendCase{"replace_colour_keep_alpha", D3DBLEND_ONE, D3DBLEND_ZERO, true,
                                D3DBLEND_ZERO, D3DBLEND_ONE, 0x40FF0000},
                      BlendCase{"replace_colour_write_alpha", D3DBLEND_ONE, D3DBLEND_ZERO, true,
                                D3DBLEND_ONE, D3DBLEND_ZERO, 0x80FF0000},
                      BlendCase{"separate_alpha_additive", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                true, D3DBLEND_ONE, D3DBLEND_ONE, 0xC0A02020}),
    [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

// Draws into the top quarter of a texture, then shows the texture full screen: the red band
// must stay at the top (no vertical flip on either side).
TEST_F(D3D9Test, RenderToTextureKeepsTheTopRowOnTop) {
  IDirect3DTexture9* pTarget = nullptr;
  // A 32 by 32 render-target texture with a single level; it has to be in D3DPOOL_DEFAULT to be
  // usable as a target.
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                             D3DPOOL_DEFAULT, &pTarget, nullptr));
  IDirect3DSurface9* pSurface = nullptr;
  ASSERT_EQ(D3D_OK, pTarget->GetSurfaceLevel(0, &pSurface));
  IDirect3DSurface9* pBack = nullptr;
  // GetRenderTarget adds a reference to the back buffer, which keeps it available for restoring
  // later and is released at the end.
  m_pDevice->GetRenderTarget(0, &pBack);
  ASSERT_EQ(D3D_OK, m_pDevice->SetRenderTarget(0, pSurface));
  D3DVIEWPORT9 viewport;
  m_pDevice->GetViewport(&viewport);
  // Direct3D resets the viewport to the whole new target, so the clear and quad below cover 32 by
  // 32 rather than the back buffer's size.
  EXPECT_EQ(32u, viewport.Width) << "SetRenderTarget resets the viewport to the new target";
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
  UseDiffuseStage();
  // Red fills texel rows 0 to 7, the top quarter of the texture, and the rest stays blue.
  DrawColorQuad(0, 0, 32, 8, kRed);

  m_pDevice->SetRenderTarget(0, pBack);
  m_pDevice->SetTexture(0, pTarget);
  m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  // Alpha is also taken from the texture, so the copied pixels stay opaque and can be compared
  // with kRed and kBlue exactly.
  m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  DrawTexturedQuad(0, 0, kSize, kSize);
  std::vector<DWORD> pixels = ReadBackBuffer();
  for (UINT y = 0; y < kSize; ++y)
    ASSERT_EQ(y < 16 ? kRed : kBlue, pixels[y * kSize + 5]) << "row " << y;
  m_pDevice->SetTexture(0, nullptr);
  pBack->Release();
  // The surface taken from GetSurfaceLevel holds its own reference and is released before the
  // texture.
  pSurface->Release();
  pTarget->Release();
}

TEST_F(D3D9Test, StretchRectWithoutFilterShrinksBlocksToPixels) {
  IDirect3DSurface9* pSource = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateRenderTarget(64, 48, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                                  FALSE, &pSource, nullptr));
  // 4x4 blocks, each with its own colour.
  for (LONG by = 0; by < 12; ++by)
    for (LONG bx = 0; bx < 16; ++bx) {
      // Block (bx, by) gets red = by and green = bx; for example, block (3, 5) is 0xFF050300, so
      // every block has its own colour.
      RECT block = {bx * 4, by * 4, bx * 4 + 4, by * 4 + 4};
      ASSERT_EQ(D3D_OK, m_pDevice->ColorFill(pSource, &block,
                                             0xFF000000 | static_cast<DWORD>(by << 16 | bx << 8)));
    }
  IDirect3DTexture9* pQuarter = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(16, 12, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                             D3DPOOL_DEFAULT, &pQuarter, nullptr));
  IDirect3DSurface9* pDest = nullptr;
  pQuarter->GetSurfaceLevel(0, &pDest);
  // Null rectangles stretch the whole source onto the whole destination, so each 4 by 4 block must
  // shrink to exactly one pixel.
  ASSERT_EQ(D3D_OK, m_pDevice->StretchRect(pSource, nullptr, pDest, nullptr, D3DTEXF_NONE));
  std::vector<DWORD> pixels = ReadSurface(pDest);
  for (DWORD y = 0; y < 12; ++y)
    for (DWORD x = 0; x < 16; ++x)
      ASSERT_EQ(0xFF000000 | (y << 16 | x << 8), pixels[y * 16 + x]) << x << "," << y;
  // A StretchRect whose source and destination are the same surface is refused.
  EXPECT_EQ(D3DERR_INVALIDCALL,
            m_pDevice->StretchRect(pDest, nullptr, pDest, nullptr, D3DTEXF_NONE));
  pDest->Release();
  pQuarter->Release();
  pSource->Release();
}

// Every source texel of an 8x8 target has its own colour; each destination pixel of an
// unfiltered stretch must hold the texel whose span holds its centre mapped into the source, the
// right or lower one where the centre falls on a boundary (every even shrink), on any driver.
TEST_F(D3D9Test, StretchRectWithoutFilterTakesTheTexelHoldingEachMappedCentre) {
  IDirect3DSurface9* pSource = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                                  FALSE, &pSource, nullptr));
  // The +1 keeps every texel colour different from the 0 that the destination is cleared to, so an
  // unwritten pixel can never pass as texel (0, 0); for example, texel (0, 0) is 0xFF010100.
  auto texelColor = [](DWORD x, DWORD y) { return 0xFF000000 | (y + 1) << 16 | (x + 1) << 8; };
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 8; ++x) {
      RECT texel = {x, y, x + 1, y + 1};
      ASSERT_EQ(D3D_OK, m_pDevice->ColorFill(pSource, &texel, texelColor(x, y)));
    }
  // Source column for destination pixel i is from.left + (i + 0.5) * fromWidth / toWidth, rounded
  // down. For 8 to 6, pixel 1 maps to 2.0 and takes texel 2, and pixel 2 maps to 3.33 and takes
  // texel 3. In the last case, pixel 0 maps to 2 + 0.5 * 2 = 3 and takes texel 3.
  const struct {
    UINT size;                // of the destination, square
    RECT from, to;            // rectangles of source and destination
    std::vector<int> texels;  // source column (and row) of each destination column in `to`
  } cases[] = {
      {2, {0, 0, 8, 8}, {0, 0, 2, 2}, {2, 6}},
      {4, {0, 0, 8, 8}, {0, 0, 4, 4}, {1, 3, 5, 7}},
      {6, {0, 0, 8, 8}, {0, 0, 6, 6}, {0, 2, 3, 4, 6, 7}},
      {16, {0, 0, 8, 8}, {0, 0, 16, 16}, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}},
      {4, {2, 2, 6, 6}, {1, 1, 3, 3}, {3, 5}},
  };
  for (const auto& c : cases) {
    // Both filter types must give the same unfiltered result.
    for (D3DTEXTUREFILTERTYPE filter : {D3DTEXF_NONE, D3DTEXF_POINT}) {
      IDirect3DSurface9* pDest = nullptr;
      ASSERT_EQ(D3D_OK,
                m_pDevice->CreateRenderTarget(c.size, c.size, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE,
                                              0, FALSE, &pDest, nullptr));
      // The destination is filled with 0 first, so that pixels outside the `to` rectangle can be
      // checked to stay 0.
      ASSERT_EQ(D3D_OK, m_pDevice->ColorFill(pDest, nullptr, 0));
      ASSERT_EQ(D3D_OK, m_pDevice->StretchRect(pSource, &c.from, pDest, &c.to, filter));
      const std::vector<DWORD> pixels = ReadSurface(pDest);
      for (LONG y = 0; y < static_cast<LONG>(c.size); ++y)
        for (LONG x = 0; x < static_cast<LONG>(c.size); ++x) {
          const bool inside = x >= c.to.left && x < c.to.right && y >= c.to.top && y < c.to.bottom;
          // The destination is square and scaled the same way in both directions, so one list
          // gives both the column from x and the row from y.
          const DWORD expected =
              inside ? texelColor(c.texels[x - c.to.left], c.texels[y - c.to.top]) : 0;
          ASSERT_EQ(expected, pixels[y * c.size + x])
              << "8 to " << c.size << ", filter " << filter << ", pixel " << x << "," << y;
        }
      pDest->Release();
    }
  }
  pSource->Release();
}

TEST_F(D3D9Test, BackBufferIsAStretchRectSourceAndColorFillTouchesOnlyItsRectangle) {
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
  IDirect3DSurface9* pBack = nullptr;
  // GetBackBuffer adds a reference, which is released at the end.
  m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack);
  RECT rect = {4, 2, 10, 6};
  // Columns 4 to 9 and rows 2 to 5 turn red, and nothing else changes.
  ASSERT_EQ(D3D_OK, m_pDevice->ColorFill(pBack, &rect, kRed));
  IDirect3DSurface9* pCopy = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8,
                                                  D3DMULTISAMPLE_NONE, 0, FALSE, &pCopy, nullptr));
  // Source and destination are the same size, so even a linear filter must reproduce each pixel
  // exactly, as the check below demands.
  ASSERT_EQ(D3D_OK, m_pDevice->StretchRect(pBack, nullptr, pCopy, nullptr, D3DTEXF_LINEAR));
  std::vector<DWORD> pixels = ReadSurface(pCopy);
  for (UINT y = 0; y < kSize; ++y)
    for (UINT x = 0; x < kSize; ++x) {
      bool inside = x >= 4 && x < 10 && y >= 2 && y < 6;
      ASSERT_EQ(inside ? kRed : kBlue, pixels[y * kSize + x]) << x << "," << y;
    }
  pCopy->Release();
  pBack->Release();
}

// The same vertex program in three GLSL dialects: position is dotted with c0 to c3, and c17 is
// passed on as the output at location 9, which the 3.30 and ES texts reach by the name form_v9.
const FormTexts kPassVS = {R"(#version 450 core
layout(std140, binding = 0) uniform VertexConstants { vec4 c[256]; } vc;
layout(location = 0) in vec4 position;
layout(location = 9) out vec4 color;
out gl_PerVertex { vec4 gl_Position; };
void d3d9_program_main() {
  // mul(v, M) with M uploaded transposed into c0..c3.
  gl_Position = vec4(dot(position, vc.c[0]), dot(position, vc.c[1]), dot(position, vc.c[2]),
                     dot(position, vc.c[3]));
  color = vc.c[17];
}
)",
                           R"(#version 330 core
layout(std140) uniform VertexConstants { vec4 c[256]; } vc;
layout(location = 0) in vec4 position;
out vec4 form_v9;
void d3d9_program_main() {
  gl_Position = vec4(dot(position, vc.c[0]), dot(position, vc.c[1]), dot(position, vc.c[2]),
                     dot(position, vc.c[3]));
  form_v9 = vc.c[17];
}
)",
                           R"(#version 300 es
precision highp float;
layout(std140) uniform VertexConstants { vec4 c[256]; } vc;
layout(location = 0) in vec4 form_a0;
vec4 form_i0;
out vec4 form_v9;
void d3d9_program_main() {
  gl_Position = vec4(dot(form_i0, vc.c[0]), dot(form_i0, vc.c[1]), dot(form_i0, vc.c[2]),
                     dot(form_i0, vc.c[3]));
  form_v9 = vc.c[17];
}
)"};

// The pixel program outputs the incoming colour times c5 plus c12; WithEsText builds the set from
// the 4.50 and 3.30 texts.
const FormTexts kConstantPS = WithEsText(R"(#version 450 core
layout(std140, binding = 1) uniform PixelConstants { vec4 c[256]; } pc;
layout(location = 9) in vec4 color;
layout(location = 0) out vec4 result;
void d3d9_program_main() { result = color * pc.c[5] + pc.c[12]; }
)",
                                         R"(#version 330 core
layout(std140) uniform PixelConstants { vec4 c[256]; } pc;
in vec4 form_v9;
layout(location = 0) out vec4 result;
void d3d9_program_main() { result = form_v9 * pc.c[5] + pc.c[12]; }
)");
// An input at location 0 and an output at location 9, both vec4, with an empty colour name, since
// a vertex program writes no colour; the malformed-table test refuses one that has a name.
const FormInterface kPassVSInterface = {{{0, kFormVec4}}, {{9, kFormVec4}}, ""};
// Reads location 9 and writes a vec4 at location 0 named result, which must match the variable in
// the program text.
const FormInterface kColorPSInterface = {{{9, kFormVec4}}, {{0, kFormVec4}}, "result"};

// A clip-space quad over the left half, moved right by half the screen through a
// translation matrix in c0..c3; its colour comes from c17 (vertex) and c5/c12 (pixel).
TEST_F(D3D9Test, ShaderConstantsReachTheirRegisters) {
  std::vector<DWORD> vsForm = ShaderForm(D3D9SHADERFORM_VERTEX, kPassVS, kPassVSInterface);
  std::vector<DWORD> psForm = ShaderForm(D3D9SHADERFORM_PIXEL, kConstantPS, kColorPSInterface);
  IDirect3DVertexShader9* pVS = nullptr;
  IDirect3DPixelShader9* pPS = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexShader(vsForm.data(), &pVS));
  ASSERT_EQ(D3D_OK, m_pDevice->CreatePixelShader(psForm.data(), &pPS));
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
  IDirect3DVertexDeclaration9* pDecl = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexDeclaration(elements, &pDecl));
  // A triangle strip in clip space covering x from -1 to 0 over the full height, with w = 1.
  const float quad[4][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}};
  IDirect3DVertexBuffer9* pVB = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(sizeof(quad), D3DUSAGE_WRITEONLY, 0,
                                                  D3DPOOL_DEFAULT, &pVB, nullptr));
  void* pData = nullptr;
  ASSERT_EQ(D3D_OK, pVB->Lock(0, 0, &pData, 0));
  std::memcpy(pData, quad, sizeof(quad));
  pVB->Unlock();

  // Row-vector translation by (1, 0, 0), uploaded transposed.
  const float translation[16] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The expected pixel is the colour times the scale plus the bias: (1, 0.5, 0, 1) * (1, 1, 0, 1)
  // + (0, 0, 0.25, 0) = (1, 0.5, 0.25, 1).
  const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  const float scale[4] = {1.0f, 1.0f, 0.0f, 1.0f};
  const float bias[4] = {0.0f, 0.0f, 0.25f, 0.0f};
  ASSERT_EQ(D3D_OK, m_pDevice->SetVertexShaderConstantF(0, translation, 4));
  ASSERT_EQ(D3D_OK, m_pDevice->SetVertexShaderConstantF(17, colour, 1));
  ASSERT_EQ(D3D_OK, m_pDevice->SetPixelShaderConstantF(5, scale, 1));
  ASSERT_EQ(D3D_OK, m_pDevice->SetPixelShaderConstantF(12, bias, 1));
  // The constants run from register 0 to 255, so two registers starting at 255 would reach
  // register 256, and the call is refused.
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetPixelShaderConstantF(255, scale, 2));

  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_pDevice->SetVertexDeclaration(pDecl);
  m_pDevice->SetVertexShader(pVS);
  m_pDevice->SetPixelShader(pPS);
  // The stride is 16 bytes, the four floats of one vertex.
  m_pDevice->SetStreamSource(0, pVB, 0, 16);
  ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
  std::vector<DWORD> pixels = ReadBackBuffer();
  for (UINT y = 0; y < kSize; ++y)
    for (UINT x = 0; x < kSize; ++x) {
      // Taking (1, 0.5, 0.25, 1) times 255 gives red FF, green 127.5 (either 7F or 80), blue 63.75
      // (40), and alpha FF.
      DWORD expected = x >= kSize / 2 ? 0xFFFF8040 : kBlack;
      DWORD actual = pixels[y * kSize + x];
      // Only green may round either way, so it gets a tolerance of 1, while the masked compare
      // below holds alpha, red and blue exactly.
      ASSERT_NEAR(Channel(expected, 8), Channel(actual, 8), 1) << x << "," << y;
      ASSERT_EQ(expected & 0xFFFF00FF, actual & 0xFFFF00FF) << x << "," << y;
    }
  // The shaders, stream, and declaration are all unbound before release, so the device holds no
  // binding to a released object.
  m_pDevice->SetVertexShader(nullptr);
  m_pDevice->SetPixelShader(nullptr);
  m_pDevice->SetStreamSource(0, nullptr, 0, 0);
  m_pDevice->SetVertexDeclaration(nullptr);
  pVB->Release();
  pDecl->Release();
  pPS->Release();
  pVS->Release();
}

// Samples sampler 0 at the location-1 vec2 and swaps red and blue with .bgra, so the output cannot
// be mistaken for the fixed stage's plain texture colour.
const FormTexts kTexturePS = WithEsText(R"(#version 450 core
layout(binding = 0) uniform sampler2D s0;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec4 result;
void d3d9_program_main() { result = texture(s0, uv).bgra; }
)",
                                        R"(#version 330 core
uniform sampler2D form_s0;
in vec2 form_v1;
layout(location = 0) out vec4 result;
void d3d9_program_main() { result = texture(form_s0, form_v1).bgra; }
)");

// A pixel shader with no vertex shader over the screen quad: the built-in vertex program
// must feed TEXCOORD0 in the type the pixel program declares.
TEST_F(D3D9Test, PixelShaderOverPretransformedQuadReplacesTheStageStates) {
  // The texture is a single opaque red texel.
  IDirect3DTexture9* pTexture = MakeManagedTexture(1, 1, {kRed});
  std::vector<DWORD> psForm =
      ShaderForm(D3D9SHADERFORM_PIXEL, kTexturePS, {{{1, kFormVec2}}, {{0, kFormVec4}}, "result"});
  IDirect3DPixelShader9* pPS = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreatePixelShader(psForm.data(), &pPS));
  m_pDevice->SetTexture(0, pTexture);
  m_pDevice->SetPixelShader(pPS);
  DrawTexturedQuad(0, 0, kSize, kSize);
  // Red through .bgra becomes blue, so blue proves the pixel shader ran, while red would mean the
  // stage states were still in use.
  EXPECT_EQ(kBlue, BackBufferPixel(31, 31));
  m_pDevice->SetPixelShader(nullptr);
  m_pDevice->SetTexture(0, nullptr);
  pPS->Release();
  pTexture->Release();
}

// Sampler 0 read as is; the ES text adds the sampler's LOD bias as the compiler writes it.
const FormTexts kBiasedTexturePS = {R"(#version 450 core
layout(binding = 0) uniform sampler2D s0;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec4 result;
void d3d9_program_main() { result = texture(s0, uv); }
)",
                                    R"(#version 330 core
uniform sampler2D form_s0;
in vec2 form_v1;
layout(location = 0) out vec4 result;
void d3d9_program_main() { result = texture(form_s0, form_v1); }
)",
                                    R"(#version 300 es
precision highp float;
uniform float form_lodbias[16];
uniform highp sampler2D form_s0;
in vec2 form_v1;
layout(location = 0) out vec4 result;
void d3d9_program_main() { result = texture(form_s0, form_v1, form_lodbias[0]); }
)"};

// MIPMAPLODBIAS moves the mip level the texture is read from, for the stage states and for a
// pixel shader alike: a quad drawn texel for texel reads level 0, and level 1 with a bias of
// one.
TEST_F(D3D9Test, TheLodBiasChoosesTheMipLevel) {
  IDirect3DTexture9* pTexture = nullptr;
  // Two levels: level 0 is kSize square and level 1 is half that.
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(kSize, kSize, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                             &pTexture, nullptr));
  for (UINT level = 0; level < 2; ++level) {
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, pTexture->LockRect(level, &locked, nullptr, 0));
    // Each level is written row by row using locked.Pitch, since a row may be longer than its
    // pixels: level 0 is all red and level 1 all green.
    const UINT size = kSize >> level;
    for (UINT y = 0; y < size; ++y)
      for (UINT x = 0; x < size; ++x)
        reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] =
            level == 0 ? kRed : kGreen;
    ASSERT_EQ(D3D_OK, pTexture->UnlockRect(level));
  }
  std::vector<DWORD> psForm = ShaderForm(D3D9SHADERFORM_PIXEL, kBiasedTexturePS,
                                         {{{1, kFormVec2}}, {{0, kFormVec4}}, "result"});
  IDirect3DPixelShader9* pPS = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreatePixelShader(psForm.data(), &pPS));
  m_pDevice->SetTexture(0, pTexture);
  // The default mip filter of none would ignore the bias and always read level 0, so point mip
  // filtering is turned on.
  m_pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  // The cast makes the initializer list one pointer type; the first pass uses the stage states
  // with no shader, and the second uses the pixel shader.
  for (IDirect3DPixelShader9* pShader : {static_cast<IDirect3DPixelShader9*>(nullptr), pPS}) {
    SCOPED_TRACE(pShader ? "pixel shader" : "stage states");
    m_pDevice->SetPixelShader(pShader);
    // The bias goes back to 0 at the end, which checks that a bias of 1 is not left in effect once
    // it is cleared.
    for (float bias : {0.0f, 1.0f, 0.0f}) {
      DWORD bits;
      // D3DSAMP_MIPMAPLODBIAS takes the float's bit pattern in a DWORD, so the value is copied bit
      // for bit rather than converted.
      std::memcpy(&bits, &bias, sizeof(bits));
      m_pDevice->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, bits);
      DrawTexturedQuad(0, 0, kSize, kSize);
      EXPECT_EQ(bias == 0.0f ? kRed : kGreen, BackBufferPixel(31, 31)) << "bias " << bias;
    }
  }
  m_pDevice->SetPixelShader(nullptr);
  m_pDevice->SetTexture(0, nullptr);
  pPS->Release();
  pTexture->Release();
}

TEST_F(D3D9Test, MalformedOrBrokenShadersAreRefused) {
  IDirect3DPixelShader9* pPS = nullptr;
  // A vertex-stage form, given to CreatePixelShader, is refused.
  std::vector<DWORD> wrongStage = ShaderForm(D3D9SHADERFORM_VERTEX, kConstantPS);
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->CreatePixelShader(wrongStage.data(), &pPS));
  // The unclosed brace makes every dialect fail to compile, so refusing it here shows that
  // compilation errors are reported at creation.
  std::vector<DWORD> broken =
      ShaderForm(D3D9SHADERFORM_PIXEL, {"#version 450 core\nvoid d3d9_program_main() {",
                                        "#version 330 core\nvoid d3d9_program_main() {",
                                        "#version 300 es\nvoid d3d9_program_main() {"});
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->CreatePixelShader(broken.data(), &pPS));
  // These words are not a shader form at all.
  const DWORD notAForm[4] = {0x12345678, 2, 4, 0};
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->CreatePixelShader(notAForm, &pPS));
  // None of the three refused calls may write an object into pPS.
  EXPECT_EQ(nullptr, pPS);
}

// Level 0 is filled blue and the chain generated, then level 0 is filled red: a 1x1 draw
// of the 8x8 texture samples the smallest level, which only follows after the next
// GenerateMipSubLevels.
TEST_F(D3D9Test, AutomaticMipLevelsFollowGenerateMipSubLevels) {
  IDirect3DTexture9* pTexture = nullptr;
  ASSERT_EQ(D3D_OK,
            m_pDevice->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP,
                                     D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &pTexture, nullptr));
  // Although mip levels are generated automatically, the texture reports only the one level it was
  // created with.
  EXPECT_EQ(1u, pTexture->GetLevelCount());
  ASSERT_EQ(D3D_OK, pTexture->SetAutoGenFilterType(D3DTEXF_LINEAR));
  // Automatic mip generation refuses D3DTEXF_NONE as its filter.
  EXPECT_EQ(D3DERR_INVALIDCALL, pTexture->SetAutoGenFilterType(D3DTEXF_NONE));
  IDirect3DSurface9* pLevel = nullptr;
  pTexture->GetSurfaceLevel(0, &pLevel);
  // The chain is generated from blue, then level 0 is overwritten with red, so the smaller levels
  // stay blue until the next generation.
  m_pDevice->ColorFill(pLevel, nullptr, kBlue);
  pTexture->GenerateMipSubLevels();
  m_pDevice->ColorFill(pLevel, nullptr, kRed);

  m_pDevice->SetTexture(0, pTexture);
  // The default COLORARG1 is the texture, so stage 0 outputs the sampled colour.
  m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // The loop variable is a DWORD, so each value is cast back to the sampler-state enumeration.
  for (DWORD state : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER})
    m_pDevice->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(state), D3DTEXF_LINEAR);
  // A 1 by 1 draw of an 8 by 8 texture minifies by 8, which selects the 1 by 1 level.
  DrawTexturedQuad(0, 0, 1, 1);
  EXPECT_EQ(kBlue, BackBufferPixel(0, 0));
  pTexture->GenerateMipSubLevels();
  DrawTexturedQuad(0, 0, 1, 1);
  EXPECT_EQ(kRed, BackBufferPixel(0, 0));
  m_pDevice->SetTexture(0, nullptr);
  pLevel->Release();
  pTexture->Release();
}

// The levels made for a 2x2 texture, the same on every driver since the device filters them
// itself: with the linear filter its 1x1 level is the four texels averaged as rounded halvings,
// across then down ((10, 20; 30, 41) gives 26 where one rounding of the mean would give 25);
// with the point filter it is the first texel.
TEST_F(D3D9Test, AutomaticMipLevelsAreBoxFilteredByTheDevice) {
  // Red channels are 10, 20, 30 and 41. Rounded halvings give (10 + 20) / 2 = 15 and (30 + 41) / 2
  // = 35.5, so 36, then (15 + 36) / 2 = 25.5, so 26, which is 0x1A. For green, 0, 0, 0, 2 gives 0,
  // then 1, then 0.5 rounded to 1, which is 0x01.
  const D3DCOLOR texels[4] = {0xFF0A00FF, 0xFF1400FF, 0xFF1E00FF, 0xFF2902FE};
  const struct {
    D3DTEXTUREFILTERTYPE filter;
    D3DCOLOR expected;
  } cases[] = {{D3DTEXF_LINEAR, 0xFF1A01FF}, {D3DTEXF_POINT, 0xFF0A00FF}};
  for (const auto& c : cases) {
    IDirect3DTexture9* pTexture = nullptr;
    ASSERT_EQ(D3D_OK,
              m_pDevice->CreateTexture(2, 2, 1, D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP,
                                       D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &pTexture, nullptr));
    ASSERT_EQ(D3D_OK, pTexture->SetAutoGenFilterType(c.filter));
    IDirect3DSurface9* pLevel = nullptr;
    IDirect3DSurface9* pMemory = nullptr;
    pTexture->GetSurfaceLevel(0, &pLevel);
    ASSERT_EQ(D3D_OK, m_pDevice->CreateOffscreenPlainSurface(2, 2, D3DFMT_A8R8G8B8,
                                                             D3DPOOL_SYSTEMMEM, &pMemory, nullptr));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, pMemory->LockRect(&locked, nullptr, 0));
    // Texel i goes to row i / 2, column i % 2, so the four values fill the 2 by 2 surface row by
    // row, using the pitch to find each row.
    for (int i = 0; i < 4; ++i)
      reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(locked.pBits) +
                                  (i / 2) * locked.Pitch)[i % 2] = texels[i];
    pMemory->UnlockRect();
    // The default-pool texture is filled by copying from a system-memory surface, which the test
    // can lock and write.
    ASSERT_EQ(D3D_OK, m_pDevice->UpdateSurface(pMemory, nullptr, pLevel, nullptr));
    pTexture->GenerateMipSubLevels();

    m_pDevice->SetTexture(0, pTexture);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Point filtering makes the 1 by 1 draw read the smallest level's single texel exactly, with
    // no further blending.
    for (DWORD state : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER})
      m_pDevice->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(state), D3DTEXF_POINT);
    DrawTexturedQuad(0, 0, 1, 1);
    EXPECT_EQ(c.expected, BackBufferPixel(0, 0)) << "filter " << c.filter;
    m_pDevice->SetTexture(0, nullptr);
    pMemory->Release();
    pLevel->Release();
    pTexture->Release();
  }
}

// Two quads side by side in one buffer; a lock of the second quad's bytes recolours it.
TEST_F(D3D9Test, PartialVertexBufferLockChangesOnlyThatRange) {
  // The first four vertices make a strip over columns 0 to 31, and the next four over columns 32
  // to 63, all red.
  ColorVertex quads[8] = {{0, 64, 0.5f, 1, kRed},  {0, 0, 0.5f, 1, kRed},   {32, 64, 0.5f, 1, kRed},
                          {32, 0, 0.5f, 1, kRed},  {32, 64, 0.5f, 1, kRed}, {32, 0, 0.5f, 1, kRed},
                          {64, 64, 0.5f, 1, kRed}, {64, 0, 0.5f, 1, kRed}};
  IDirect3DVertexBuffer9* pVB = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(sizeof(quads), D3DUSAGE_WRITEONLY, kColorFVF,
                                                  D3DPOOL_DEFAULT, &pVB, nullptr));
  void* pData = nullptr;
  pVB->Lock(0, 0, &pData, 0);
  std::memcpy(pData, quads, sizeof(quads));
  pVB->Unlock();
  ColorVertex* pSecond = nullptr;
  // The lock starts at the second quad's first byte and spans exactly its four vertices.
  ASSERT_EQ(D3D_OK, pVB->Lock(4 * sizeof(ColorVertex), 4 * sizeof(ColorVertex),
                              reinterpret_cast<void**>(&pSecond), 0));
  for (int i = 0; i < 4; ++i) {
    pSecond[i] = quads[4 + i];
    // Each vertex keeps its position but turns green.
    pSecond[i].color = kGreen;
  }
  pVB->Unlock();
  // This range starts 4 bytes before the end and is 8 bytes long, so it would run 4 bytes past the
  // buffer, and the lock is refused.
  EXPECT_EQ(D3DERR_INVALIDCALL, pVB->Lock(sizeof(quads) - 4, 8, &pData, 0));

  UseDiffuseStage();
  m_pDevice->SetFVF(kColorFVF);
  m_pDevice->SetStreamSource(0, pVB, 0, sizeof(ColorVertex));
  m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  // The second draw starts at vertex 4, the green quad; the red check at (10, 10) shows the first
  // range was untouched by the partial lock.
  m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2);
  EXPECT_EQ(kRed, BackBufferPixel(10, 10));
  EXPECT_EQ(kGreen, BackBufferPixel(50, 10));
  m_pDevice->SetStreamSource(0, nullptr, 0, 0);
  pVB->Release();
}

TEST_F(D3D9Test, IndexedDrawUsesBaseVertexAndStartIndex) {
  // The first two vertices are red decoys; vertices 2 to 5 form a green quad over columns 0 to 31
  // and rows 0 to 31.
  const ColorVertex vertices[6] = {{0, 0, 0.5f, 1, kRed},     {0, 0, 0.5f, 1, kRed},
                                   {0, 32, 0.5f, 1, kGreen},  {0, 0, 0.5f, 1, kGreen},
                                   {32, 32, 0.5f, 1, kGreen}, {32, 0, 0.5f, 1, kGreen}};
  // The two 9s are decoys at the start, so only a draw that honours a start index of 2 reads 0, 1,
  // 2, 3.
  const WORD indices[6] = {9, 9, 0, 1, 2, 3};
  IDirect3DVertexBuffer9* pVB = nullptr;
  IDirect3DIndexBuffer9* pIB = nullptr;
  // The vertex buffer is created without an FVF and in the managed pool; the vertex format comes
  // from SetFVF before the draw.
  m_pDevice->CreateVertexBuffer(sizeof(vertices), 0, 0, D3DPOOL_MANAGED, &pVB, nullptr);
  ASSERT_EQ(D3D_OK, m_pDevice->CreateIndexBuffer(sizeof(indices), D3DUSAGE_WRITEONLY,
                                                 D3DFMT_INDEX16, D3DPOOL_DEFAULT, &pIB, nullptr));
  void* pData = nullptr;
  pVB->Lock(0, 0, &pData, 0);
  std::memcpy(pData, vertices, sizeof(vertices));
  pVB->Unlock();
  pIB->Lock(0, 0, &pData, 0);
  std::memcpy(pData, indices, sizeof(indices));
  pIB->Unlock();
  UseDiffuseStage();
  m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_pDevice->SetFVF(kColorFVF);
  m_pDevice->SetStreamSource(0, pVB, 0, sizeof(ColorVertex));
  m_pDevice->SetIndices(pIB);
  // Indices 2 to 5, which hold 0, 1, 2 and 3, plus a base vertex of 2, select vertices 2 to 5.
  // Ignoring the start index would read index 9, and ignoring the base vertex would draw the red
  // vertices.
  ASSERT_EQ(D3D_OK, m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 2, 0, 4, 2, 2));
  EXPECT_EQ(kGreen, BackBufferPixel(5, 5));
  // The pixel at (31, 31) is the far corner of the green quad, inside both triangles of the strip.
  EXPECT_EQ(kGreen, BackBufferPixel(31, 31));
  m_pDevice->SetIndices(nullptr);
  m_pDevice->SetStreamSource(0, nullptr, 0, 0);
  pIB->Release();
  pVB->Release();
}

}  // namespace

namespace {

// Outputs the interpolated colour from location 9 unchanged, so a pixel's alpha equals its vertex
// alpha.
const FormTexts kDiffusePS = WithEsText(R"(#version 450 core
layout(location = 9) in vec4 diffuse;
layout(location = 0) out vec4 result;
void d3d9_program_main() { result = diffuse; }
)",
                                        R"(#version 330 core
in vec4 form_v9;
layout(location = 0) out vec4 result;
void d3d9_program_main() { result = form_v9; }
)");

// The sprite's set-up: ALPHATESTENABLE with GREATER than 0 keeps every pixel but the fully
// transparent ones, whether the built-in stage or a pixel shader colours them.
TEST_F(D3D9Test, AlphaTestDropsPixelsThatFailTheComparison) {
  std::vector<DWORD> psForm =
      ShaderForm(D3D9SHADERFORM_PIXEL, kDiffusePS, {{{9, kFormVec4}}, {{0, kFormVec4}}, "result"});
  IDirect3DPixelShader9* pPS = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreatePixelShader(psForm.data(), &pPS));
  UseDiffuseStage();
  // With GREATER and a reference of 0, only pixels whose alpha is 0 are dropped.
  m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  m_pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  m_pDevice->SetRenderState(D3DRS_ALPHAREF, 0);
  for (IDirect3DPixelShader9* pShader : {static_cast<IDirect3DPixelShader9*>(nullptr), pPS}) {
    m_pDevice->SetPixelShader(pShader);
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    // With alpha 0 this quad fails the test and leaves the left half black.
    DrawColorQuad(0, 0, 32, 64, 0x00FF0000);
    // With alpha 1 this quad passes; blending is off, so the stored pixel keeps that alpha of 1
    // and matches 0x01FF0000 exactly.
    DrawColorQuad(32, 0, 64, 64, 0x01FF0000);
    EXPECT_EQ(kBlack, BackBufferPixel(10, 10)) << (pShader ? "shader" : "stage");
    EXPECT_EQ(0x01FF0000u, BackBufferPixel(40, 10)) << (pShader ? "shader" : "stage");
  }
  // For the second part, 0x80 is 128: alpha 128 passes LESSEQUAL and alpha 129 fails, so the
  // second quad must leave the first one's pixel as it is.
  m_pDevice->SetRenderState(D3DRS_ALPHAREF, 0x80);
  m_pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL);
  // This last part runs only with the stage states.
  m_pDevice->SetPixelShader(nullptr);
  DrawColorQuad(0, 0, 64, 64, 0x8000FF00);
  DrawColorQuad(0, 0, 64, 64, 0x810000FF);
  EXPECT_EQ(0x8000FF00u, BackBufferPixel(10, 10));
  pPS->Release();
}

// The table shared by the counts test: a vec4 in at location 9, a vec4 out at location 0, and the
// colour name result, which is six characters.
const FormInterface kDiffusePSInterface = {{{9, kFormVec4}}, {{0, kFormVec4}}, "result"};

// The device writes a form's interface into GLSL and reads the table by the form's own counts:
// a table that is not one the compiler could write is refused, whatever its program would do.
TEST_F(D3D9Test, FormsWithAMalformedInterfaceTableAreRefused) {
  struct Case {
    const char* what;
    DWORD stage;
    FormInterface table;
  };
  // Each table breaks one rule that the cases show: locations run from 0 to 15 with no location
  // used twice, each type has 1 to 4 components of a known scalar type, a pixel colour name is an
  // identifier of at most 256 characters naming a vec4 at location 0, and a vertex program has no
  // colour name.
  const Case cases[] = {
      {"location beyond 15", D3D9SHADERFORM_PIXEL, {{{16, kFormVec4}}, {{0, kFormVec4}}, "result"}},
      {"one location twice",
       D3D9SHADERFORM_PIXEL,
       {{{9, kFormVec4}, {9, kFormVec2}}, {{0, kFormVec4}}, "result"}},
      {"no components",
       D3D9SHADERFORM_PIXEL,
       {{{9, D3D9SHADERFORM_TYPE(D3D9SHADERFORM_FLOAT, 0)}}, {{0, kFormVec4}}, "result"}},
      {"five components",
       D3D9SHADERFORM_PIXEL,
       {{{9, D3D9SHADERFORM_TYPE(D3D9SHADERFORM_FLOAT, 5)}}, {{0, kFormVec4}}, "result"}},
      {"unknown scalar type",
       D3D9SHADERFORM_PIXEL,
       {{{9, D3D9SHADERFORM_TYPE(3u, 4)}}, {{0, kFormVec4}}, "result"}},
      {"colour name that is not an identifier",
       D3D9SHADERFORM_PIXEL,
       {{{9, kFormVec4}}, {{0, kFormVec4}}, "result.a = 0.0; result"}},
      {"colour name starting with a digit",
       D3D9SHADERFORM_PIXEL,
       {{{9, kFormVec4}}, {{0, kFormVec4}}, "0result"}},
      {"colour name beyond the longest",
       D3D9SHADERFORM_PIXEL,
       {{{9, kFormVec4}}, {{0, kFormVec4}}, std::string(257, 'r')}},
      {"colour name without a vec4 at location 0",
       D3D9SHADERFORM_PIXEL,
       {{{9, kFormVec4}}, {{0, kFormVec2}}, "result"}},
      {"colour name of a vertex program",
       D3D9SHADERFORM_VERTEX,
       {{{0, kFormVec4}}, {{9, kFormVec4}}, "color"}},
  };
  for (const Case& c : cases) {
    std::vector<DWORD> form =
        ShaderForm(c.stage, c.stage == D3D9SHADERFORM_PIXEL ? kDiffusePS : kPassVS, c.table);
    IDirect3DPixelShader9* pPS = nullptr;
    IDirect3DVertexShader9* pVS = nullptr;
    HRESULT hr = c.stage == D3D9SHADERFORM_PIXEL ? m_pDevice->CreatePixelShader(form.data(), &pPS)
                                                 : m_pDevice->CreateVertexShader(form.data(), &pVS);
    EXPECT_EQ(D3DERR_INVALIDCALL, hr) << c.what;
    // Both pointers are checked, so neither creation call may return an object after refusing.
    EXPECT_EQ(nullptr, pPS) << c.what;
    EXPECT_EQ(nullptr, pVS) << c.what;
  }
}

// The counts and the size after the text bound what is read: each case's buffer ends where the
// form says it does, or sooner, so reading by a count before checking it runs off the buffer
// (which the sanitizer build reports).
TEST_F(D3D9Test, FormsWhoseCountsDisagreeWithTheirSizeAreRefused) {
  const std::vector<DWORD> good = ShaderForm(D3D9SHADERFORM_PIXEL, kDiffusePS, kDiffusePSInterface);
  // good[2] is the first text's length, so at is the word holding the form's byte size; it is
  // followed by the input count, the output count and the colour name's length.
  const size_t at = D3D9ShaderFormTextSize(good[2]) / 4;  // the size, then the three counts
  // The byte size must equal the whole form.
  ASSERT_EQ(good[at] / 4, good.size());
  // The header of the GLSL 3.30 text: its dialect and length.
  const size_t other = D3D9ShaderFormSize(good[2], 1, 1, 6) / 4;
  ASSERT_EQ(D3D9SHADERFORM_GLSL330, good[other]);
  struct Case {
    const char* what;
    size_t word;
    DWORD value;
    size_t words;  // the buffer's length
  };
  // Each case overwrites one word. For example, a size of at * 4 + 12 ends before the third count,
  // and the buffer is cut to at + 1 words, so it is shorter still. 0x40000000 is an input count
  // large enough that multiplying it out overflows 32 bits.
  const Case cases[] = {
      {"outputs the size does not hold", at + 2, 16, good.size()},
      {"inputs the size does not hold", at + 1, 2, good.size()},
      {"a name the size does not hold", at + 3, 200, good.size()},
      {"counts whose size overflows", at + 1, 0x40000000u, good.size()},
      {"a size short of the counts", at, static_cast<DWORD>(at * 4 + 12), at + 1},
      {"a size ending inside the header of a text", at, static_cast<DWORD>(other * 4 + 4),
       other + 1},
      {"a text running past the size", other + 1, good[at], good.size()},
      {"a text of no length", other + 1, 0, good.size()},
      {"a text of a dialect the device does not know", other, 320, good.size()},
      {"a size beyond the form", at, good[at] + 4, good.size()},
      {"the first form's magic", 0, 0x4D524F46u, good.size()},
      {"text longer than the longest", 2, D3D9SHADERFORM_MAX_GLSL + 1, good.size()},
  };
  for (const Case& c : cases) {
    // Copies only the first c.words words, so cases that cut the form short really end early.
    std::vector<DWORD> form(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.words));
    form[c.word] = c.value;
    // Asks for the allocation to end where the form does, so the sanitizer build can catch a read
    // past it.
    form.shrink_to_fit();
    IDirect3DPixelShader9* pPS = nullptr;
    EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->CreatePixelShader(form.data(), &pPS)) << c.what;
    EXPECT_EQ(nullptr, pPS) << c.what;
  }
  // The form itself is accepted, and the shader hands back exactly its bytes.
  IDirect3DPixelShader9* pPS = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreatePixelShader(good.data(), &pPS));
  UINT size = 0;
  // With a null buffer, GetFunction only reports the size in bytes; the second call fills a buffer
  // of that size.
  ASSERT_EQ(D3D_OK, pPS->GetFunction(nullptr, &size));
  std::vector<DWORD> function(size / 4);
  ASSERT_EQ(D3D_OK, pPS->GetFunction(function.data(), &size));
  EXPECT_EQ(good, function);
  pPS->Release();
}

}  // namespace
