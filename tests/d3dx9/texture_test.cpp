// D3DXCreateTextureFromFileA / ExA: sizes, formats, levels and texels of loaded pictures.
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

#include "d3dx9.h"
#include "devicefixture.h"

namespace {

// A smooth pattern (so that JPEG keeps it closely) with varying alpha.
std::vector<DWORD> Pattern(int width, int height, bool alpha) {
  // Texels are stored row-major, top row first, matching the order ReadLevel returns.
  std::vector<DWORD> texels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The multiply comes before the integer division, so the steps stay fine. With width 12 and
      // x = 6, a = 0x30 + 0xC0 * 6 / 12 = 0x90 and r = 40 + 180 * 6 / 12 = 130. Without alpha
      // every texel is fully opaque (0xFF).
      DWORD a = alpha ? 0x30u + static_cast<DWORD>(0xC0 * x / width) : 0xFFu;
      DWORD r = static_cast<DWORD>(40 + 180 * x / width);
      DWORD g = static_cast<DWORD>(30 + 200 * y / height);
      DWORD b = 128;
      // Packed as A8R8G8B8: alpha in the top byte, blue in the bottom one.
      texels.push_back(a << 24 | r << 16 | g << 8 | b);
    }
  return texels;
}

class TextureLoadTest : public DeviceTest {
 protected:
  // Texels of one level of a lockable texture, top row first.
  std::vector<DWORD> ReadLevel(IDirect3DTexture9* texture, UINT level) {
    D3DSURFACE_DESC desc;
    EXPECT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
    D3DLOCKED_RECT locked;
    std::vector<DWORD> texels(desc.Width * desc.Height);
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Rows are copied one at a time because the lock's Pitch may be wider than Width * 4 bytes.
    // The 4 bytes per texel match the 32-bit formats these tests expect.
    for (UINT y = 0; y < desc.Height; ++y)
      std::memcpy(&texels[y * desc.Width],
                  static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch, desc.Width * 4);
    // Unlocking before returning lets the same level be locked and read again later.
    texture->UnlockRect(level);
    return texels;
  }
};

// One picture file for the parameterised format test.
struct FormatCase {
  const char* file;
  // Whether the file carries alpha. This picks both the Pattern written and the format the loaded
  // texture must have.
  bool alpha;
  // Per-channel slack handed to NearColor: 0 for the lossless files, 8 for JPEG.
  int tolerance;
};

class TextureFormatTest : public TextureLoadTest,
                          public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TextureFormatTest, KeepsSizeAlphaAndTexelsWithAFullChain) {
  const FormatCase& format = GetParam();
  const int width = 12, height = 5;
  std::vector<DWORD> expected = Pattern(width, height, format.alpha);
  std::string path = WritePicture(format.file, width, height, expected);

  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(m_pDevice, path.c_str(), &texture), D3D_OK);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 12u);
  EXPECT_EQ(desc.Height, 5u);
  // Files with alpha must load as A8R8G8B8. The others load as X8R8G8B8.
  EXPECT_EQ(desc.Format, format.alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  EXPECT_EQ(texture->GetLevelCount(), 4u);  // 12x5, 6x2, 3x1, 1x1

  std::vector<DWORD> texels = ReadLevel(texture, 0);
  // ASSERT stops at the first texel that differs, so a wrong picture reports one texel rather than
  // all 60.
  for (size_t i = 0; i < texels.size(); ++i)
    ASSERT_TRUE(NearColor(texels[i], expected[i], format.tolerance))
        << std::hex << texels[i] << " vs " << expected[i] << " at " << std::dec << i;
  texture->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Files, TextureFormatTest,
    ::testing::Values(FormatCase{"picture.png", true, 0}, FormatCase{"picture.tga", true, 0},
                      FormatCase{"picture.bmp", false, 0}, FormatCase{"picture.jpg", false, 8}),
    [](const ::testing::TestParamInfo<FormatCase>& info) {
      // The test name is the extension without its dot, so "picture.jpg" names the case "jpg".
      return std::filesystem::path(info.param.file).extension().string().substr(1);
    });

TEST_F(TextureLoadTest, LowerLevelsAreBoxFiltered) {
  // A 4x2 picture, top row first. Its right half mixes alpha 0x80 and 0x00, so the averages must
  // show whether transparent texels still count.
  const std::vector<DWORD> picture = {
      0xFF000000, 0xFF0000FF, 0x80FF0000, 0x00FFFFFF,  //
      0xFF00FF00, 0xFFFFFFFF, 0x80FF0000, 0x0000FF00,  //
  };
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(m_pDevice, WritePicture("mips.png", 4, 2, picture).c_str(),
                                       &texture),
            D3D_OK);
  // 4x2 halves to 2x1, then to 1x1, which gives three levels.
  ASSERT_EQ(texture->GetLevelCount(), 3u);
  // Means of the 2x2 blocks, rounded: (0+0+0+255)/4 and so on, per channel.
  const std::vector<DWORD> level1 = {0xFF408080, 0x40BF8040};
  // The RGB of fully transparent texels counts like any other. The right block's red is
  // (255+255+255+0)/4 = 191.25, which rounds to 0xBF, so alpha does not weight the average.
  EXPECT_EQ(ReadLevel(texture, 1), level1);
  const std::vector<DWORD> level2 = {0xA0808060};
  std::vector<DWORD> texels2 = ReadLevel(texture, 2);
  ASSERT_EQ(texels2.size(), 1u);
  // Alpha 159.5 and red 127.5 fall on halves, whether this level is averaged from level 1 or from
  // all eight top texels. The check therefore allows 1 per channel.
  EXPECT_TRUE(NearColor(texels2[0], level2[0], 1)) << std::hex << texels2[0];
  texture->Release();
}

// The arguments the screen pictures load with: one level in the default pool.
TEST_F(TextureLoadTest, ExTakesSizeFromTheFileIntoTheDefaultPool) {
  std::string path = WritePicture("screen.png", 7, 3, Pattern(7, 3, true));
  D3DXIMAGE_INFO info{};
  IDirect3DTexture9* texture = nullptr;
  // Width and height 0 take the size from the file, and 1 asks for one level. D3DFMT_UNKNOWN keeps
  // the file's format, and colour key 0 turns keying off. &info receives the file's own
  // description.
  ASSERT_EQ(D3DXCreateTextureFromFileExA(m_pDevice, path.c_str(), 0, 0, 1, 0, D3DFMT_UNKNOWN,
                                         D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info,
                                         nullptr, &texture),
            D3D_OK);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 7u);
  EXPECT_EQ(desc.Height, 3u);
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(texture->GetLevelCount(), 1u);
  EXPECT_EQ(info.Width, 7u);
  EXPECT_EQ(info.Height, 3u);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
  EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
  texture->Release();
}

TEST_F(TextureLoadTest, ExResamplesToAnAskedSizeAndAppliesTheColorKey) {
  const DWORD key = 0xFFFF00FF;
  const std::vector<DWORD> picture = {0xFF102030, key, 0xFF405060, 0x80706050};
  std::string path = WritePicture("keyed.png", 2, 2, picture);
  IDirect3DTexture9* texture = nullptr;
  // A 2x2 picture is asked for at 4x4 with point filtering, so each source texel must fill a 2x2
  // block. Texels equal to key must become 0.
  ASSERT_EQ(D3DXCreateTextureFromFileExA(m_pDevice, path.c_str(), 4, 4, 1, 0, D3DFMT_A8R8G8B8,
                                         D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_DEFAULT, key,
                                         nullptr, nullptr, &texture),
            D3D_OK);
  std::vector<DWORD> texels = ReadLevel(texture, 0);
  ASSERT_EQ(texels.size(), 16u);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Example: x = 3, y = 1 reads picture[0 * 2 + 1], which is the key, so that texel must read
      // 0. The key is compared with its alpha included, so 0x80706050 passes through unchanged.
      DWORD source = picture[(y / 2) * 2 + x / 2];
      EXPECT_EQ(texels[y * 4 + x], source == key ? 0u : source) << x << "," << y;
    }
  texture->Release();
}

// name picks the file MakeFile builds and also names the test. errorName is the text
// DXGetErrorString9 must give for expected.
struct FailureCase {
  const char* name;
  HRESULT expected;
  const char* errorName;
};

class TextureFailureTest : public TextureLoadTest,
                           public ::testing::WithParamInterface<FailureCase> {
 protected:
  std::string MakeFile(const std::string& kind) {
    // Nothing is written at this path, so the load meets a file that does not exist.
    if (kind == "Missing") return (m_dir / "missing.png").string();
    if (kind == "Empty") return WriteBytes("empty.png", {});
    if (kind == "Text") return WriteBytes("text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i'});
    // "TruncatedPng" and so on: the first two thirds of a real file.
    std::string extension = ".";
    // substr(9) drops the nine letters of "Truncated", so "TruncatedPng" becomes ".png" once
    // lowercased below.
    extension += kind.substr(9);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string whole = WritePicture("whole" + extension, 16, 16, Pattern(16, 16, true));
    std::ifstream file(whole, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    // Keeps the first two thirds, rounded down by integer division.
    bytes.resize(bytes.size() * 2 / 3);
    return WriteBytes("truncated" + extension, bytes);
  }
};

TEST_P(TextureFailureTest, FailsWithANamedCodeAndNoTexture) {
  const FailureCase& failure = GetParam();
  std::string path = MakeFile(failure.name);
  // texture starts as a non-null address that is never dereferenced. The check below then shows
  // the failing call wrote nullptr rather than leaving the pointer untouched.
  IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(this);
  HRESULT hr = D3DXCreateTextureFromFileA(m_pDevice, path.c_str(), &texture);
  EXPECT_EQ(hr, failure.expected);
  EXPECT_STREQ(DXGetErrorString9(hr), failure.errorName);
  EXPECT_EQ(texture, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TextureFailureTest,
    ::testing::Values(FailureCase{"Missing", D3DERR_NOTFOUND, "D3DERR_NOTFOUND"},
                      FailureCase{"Empty", D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"},
                      FailureCase{"Text", D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"},
                      FailureCase{"TruncatedPng", D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"},
                      FailureCase{"TruncatedTga", D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"},
                      FailureCase{"TruncatedBmp", D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"},
                      FailureCase{"TruncatedJpg", D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(TextureLoadTest, MissingArgumentsAreInvalidCalls) {
  std::string path = WritePicture("ok.png", 2, 2, Pattern(2, 2, true));
  IDirect3DTexture9* texture = nullptr;
  EXPECT_EQ(D3DXCreateTextureFromFileA(nullptr, path.c_str(), &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateTextureFromFileA(m_pDevice, nullptr, &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateTextureFromFileA(m_pDevice, path.c_str(), nullptr), D3DERR_INVALIDCALL);
  // texture started null, and none of the three calls may set it.
  EXPECT_EQ(texture, nullptr);
}

}  // namespace
