// ID3DXSprite drawing through the Direct3D 9 substitute, read back from the back buffer.
#include <cmath>

#include "d3dx9.h"
#include "devicefixture.h"

namespace {

// A texel drawn onto its pixel may pick up a trace of its neighbours from the rasterizer's
// interpolation; a half-pixel misplacement would mix them half and half.
constexpr int kTexelTolerance = 8;

// Distinct opaque colours, one per texel.
const std::vector<DWORD> kTexels = {
    0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,  //
    0xFF00FFFF, 0xFFFF00FF, 0xFF804020, 0xFF208040,  //
    0xFF402080, 0xFFC0C0C0, 0xFF404040, 0xFFFF8000,  //
    0xFF0080FF, 0xFF80FF00, 0xFFFFFFFF, 0xFF101010,  //
};

class SpriteTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // After a skipped or failed device set-up no sprite is created; m_sprite stays null and
    // TearDown checks for that.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(D3DXCreateSprite(m_pDevice, &m_sprite), D3D_OK);
  }
  void TearDown() override {
    if (m_texture != nullptr) m_texture->Release();
    if (m_sprite != nullptr) {
      // The test holds the only reference it took, so any other count left at this point fails the
      // test.
      EXPECT_EQ(m_sprite->Release(), 0u);
    }
    DeviceTest::TearDown();
  }

  // Loaded the way screen pictures are: one level in the default pool.
  void LoadTexture(int width, int height, const std::vector<DWORD>& texels) {
    std::string path = WritePicture("sprite.png", width, height, texels);
    // Width and height 0 take the file's size, 1 mip level, no usage, the file's format, default
    // filters, colour key 0, and no image info or palette.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(m_pDevice, path.c_str(), 0, 0, 1, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                           nullptr, &m_texture),
              D3D_OK);
  }

  void Clear(D3DCOLOR color) {
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0), D3D_OK);
  }

  // One Begin/Draw/End inside a scene.
  void DrawOnce(const RECT* source, const D3DXVECTOR3* center, const D3DXVECTOR3* position,
                D3DCOLOR color) {
    // The sprite batch runs inside a device scene, and the sprite is ended before the scene is.
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    ASSERT_EQ(m_sprite->Begin(D3DXSPRITE_ALPHABLEND), D3D_OK);
    EXPECT_EQ(m_sprite->Draw(m_texture, source, center, position, color), D3D_OK);
    ASSERT_EQ(m_sprite->End(), D3D_OK);
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  }

  ID3DXSprite* m_sprite = nullptr;
  IDirect3DTexture9* m_texture = nullptr;
};

// Multiplies each 8-bit channel of texel and color, alpha included, and divides by 255, rounded to
// nearest: 0xFF with 0x80 gives (255 * 128 + 127) / 255 = 128.
DWORD Modulate(DWORD texel, DWORD color) {
  DWORD result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int channel = (ChannelOf(texel, shift) * ChannelOf(color, shift) + 127) / 255;
    result |= static_cast<DWORD>(channel) << shift;
  }
  return result;
}

TEST_F(SpriteTest, DrawsEachTexelOnOnePixelAtThePositionModulatedByTheColour) {
  LoadTexture(4, 4, kTexels);
  Clear(0xFF000000);
  const D3DXVECTOR3 position(10, 20, 0);
  const DWORD color = 0xFFFF80FF;  // green halved
  DrawOnce(nullptr, nullptr, &position, color);

  std::vector<DWORD> pixels = ReadBackBuffer();
  for (UINT y = 0; y < kSize; ++y)
    for (UINT x = 0; x < kSize; ++x) {
      // With no transform and no source rectangle, the 4x4 texture at (10, 20) covers x 10..13 and
      // y 20..23, and pixel (x, y) shows texel (x - 10, y - 20).
      bool inside = x >= 10 && x < 14 && y >= 20 && y < 24;
      DWORD expected = inside ? Modulate(kTexels[(y - 20) * 4 + (x - 10)], color) : 0xFF000000;
      // ASSERT stops at the first wrong pixel instead of reporting every pixel after it.
      ASSERT_TRUE(NearColor(pixels[y * kSize + x] | 0xFF000000, expected, kTexelTolerance))
          << std::hex << pixels[y * kSize + x] << " instead of " << expected << std::dec << " at "
          << x << "," << y;
    }
}

// A 2x2 source rectangle about its centre, turned a quarter (x towards y) and moved to (32, 32).
TEST_F(SpriteTest, SourceRectangleTurnsAboutItsCentreWithTheTransform) {
  LoadTexture(4, 4, kTexels);
  Clear(0xFF000000);
  D3DXMATRIX transform;
  // In the row-vector convention a quarter turn maps (x, y) to (-y, x); _41 and _42 are the
  // matrix's translation.
  D3DXMatrixRotationZ(&transform, 3.14159265f / 2);
  transform._41 = 32;
  transform._42 = 32;
  ASSERT_EQ(m_sprite->SetTransform(&transform), D3D_OK);
  // Texel columns 1..2 and rows 0..1, that is kTexels 1, 2, 5 and 6; center (1, 1) is the
  // rectangle's middle in its own coordinates.
  const RECT source = {1, 0, 3, 2};
  const D3DXVECTOR3 center(1, 1, 0);
  DrawOnce(&source, &center, nullptr, 0xFFFFFFFF);

  // Texel (u, v) of the rectangle lands where (x, y) -> (-y, x) takes its centre.
  struct Landing {
    UINT x, y;
    DWORD texel;
  };
  // kTexels[1] is rectangle texel (0, 0), centre (0.5, 0.5); minus center gives (-0.5, -0.5),
  // turned gives (0.5, -0.5), moved gives (32.5, 31.5), so pixel (32, 31).
  const Landing landings[] = {
      {32, 31, kTexels[1]}, {32, 32, kTexels[2]}, {31, 31, kTexels[5]}, {31, 32, kTexels[6]}};
  std::vector<DWORD> pixels = ReadBackBuffer();
  int drawn = 0;
  // Any pixel with a non-zero colour counts, so exactly 4 also shows nothing was drawn beyond the
  // landings.
  for (DWORD pixel : pixels) drawn += (pixel & 0xFFFFFF) != 0;
  EXPECT_EQ(drawn, 4);
  for (const Landing& landing : landings)
    EXPECT_TRUE(NearColor(pixels[landing.y * kSize + landing.x] | 0xFF000000, landing.texel,
                          kTexelTolerance))
        << std::hex << pixels[landing.y * kSize + landing.x] << " at " << std::dec << landing.x
        << "," << landing.y;
}

TEST_F(SpriteTest, AlphaOfTexelAndColourBlendsOverTheTarget) {
  // Four black texels with alpha 0x80 over a white target.
  LoadTexture(2, 2, {0x80000000, 0x80000000, 0x80000000, 0x80000000});
  Clear(0xFFFFFFFF);
  const D3DXVECTOR3 first(4, 4, 0);
  DrawOnce(nullptr, nullptr, &first, 0xFFFFFFFF);
  const D3DXVECTOR3 second(8, 8, 0);
  // Colour alpha 0 modulates the texels' alpha to 0, so this draw must leave the white at (8, 8)
  // as it was.
  DrawOnce(nullptr, nullptr, &second, 0x00FFFFFF);

  std::vector<DWORD> pixels = ReadBackBuffer();
  // Half-transparent black over white: 255 * (1 - 128/255).
  EXPECT_TRUE(NearColor(pixels[4 * kSize + 4] | 0xFF000000, 0xFF7F7F7F, 2))
      << std::hex << pixels[4 * kSize + 4];
  EXPECT_EQ(pixels[8 * kSize + 8] & 0xFFFFFF, 0xFFFFFFu) << "alpha 0 still drew";
}

TEST_F(SpriteTest, EndPutsBackWhatBeginChanged) {
  LoadTexture(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
  IDirect3DTexture9* other = nullptr;
  ASSERT_EQ(m_pDevice->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &other, nullptr),
            D3D_OK);
  // Each state set here must read back with the same value after End, and both shaders must read
  // back null.
  m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  m_pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  m_pDevice->SetTexture(0, other);
  m_pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);

  const D3DXVECTOR3 position(1, 1, 0);
  DrawOnce(nullptr, nullptr, &position, 0xFFFFFFFF);

  DWORD value = 0;
  m_pDevice->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
  EXPECT_EQ(value, static_cast<DWORD>(FALSE));
  m_pDevice->GetRenderState(D3DRS_SRCBLEND, &value);
  EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_ONE));
  m_pDevice->GetRenderState(D3DRS_CULLMODE, &value);
  EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_CW));
  m_pDevice->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
  EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_WRAP));
  m_pDevice->GetFVF(&value);
  EXPECT_EQ(value, static_cast<DWORD>(D3DFVF_XYZRHW | D3DFVF_TEX1));
  IDirect3DBaseTexture9* bound = nullptr;
  // GetTexture adds a reference to what it returns, which is released below.
  m_pDevice->GetTexture(0, &bound);
  EXPECT_EQ(bound, other);
  if (bound != nullptr) bound->Release();
  IDirect3DVertexShader9* vertexShader = nullptr;
  m_pDevice->GetVertexShader(&vertexShader);
  EXPECT_EQ(vertexShader, nullptr);
  IDirect3DPixelShader9* pixelShader = nullptr;
  m_pDevice->GetPixelShader(&pixelShader);
  EXPECT_EQ(pixelShader, nullptr);

  // Unbinds other before releasing it, so stage 0 holds no released texture.
  m_pDevice->SetTexture(0, nullptr);
  other->Release();
}

TEST_F(SpriteTest, CallsOutOfOrderAreRefused) {
  LoadTexture(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
  // Draw and End before Begin are refused, then a second Begin, a Draw with no texture and a null
  // transform; the End that still succeeds shows that none of the refused calls closed the batch.
  EXPECT_EQ(m_sprite->Draw(m_texture, nullptr, nullptr, nullptr, 0xFFFFFFFF), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_sprite->End(), D3DERR_INVALIDCALL);
  ASSERT_EQ(m_sprite->Begin(0), D3D_OK);
  EXPECT_EQ(m_sprite->Begin(0), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_sprite->Draw(nullptr, nullptr, nullptr, nullptr, 0xFFFFFFFF), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_sprite->SetTransform(nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_sprite->End(), D3D_OK);
  ID3DXSprite* none = nullptr;
  // A null device is refused, and the output pointer is left null.
  EXPECT_EQ(D3DXCreateSprite(nullptr, &none), D3DERR_INVALIDCALL);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
