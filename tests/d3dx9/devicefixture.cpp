/*
 * Runs each drawing test against a 64×64 off-screen Direct3D 9 device and gives the test its own
 * temporary folder for picture files. SetUp makes the folder, switches the library to off-screen
 * drawing, takes a snapshot of the live-object counts, then creates the Direct3D object and a
 * windowed A8R8G8B8 device. TearDown removes the folder, releases the device and then the Direct3D
 * object, and requires the counts to match the snapshot again, so any object a test leaves alive
 * fails it. ReadBackBuffer copies the drawn image out as 0xAARRGGBB texels, and WritePicture and
 * WriteBytes put encoded pictures or raw bytes into the folder.
 */
#include "devicefixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "stb_image_write.h"
#pragma GCC diagnostic pop

// Compares the four 8-bit channels one at a time. For example, actual 0xFF102030 against expected
// 0xFF10202A with tolerance 5 fails on blue, whose values differ by 6.
bool NearColor(DWORD actual, DWORD expected, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(ChannelOf(actual, shift) - ChannelOf(expected, shift)) > tolerance) return false;
  return true;
}

void DeviceTest::SetUp() {
  // The folder name carries the process id and the test name, so separate test processes get
  // separate folders; TearDown deletes the folder whole.
  m_dir = std::filesystem::temp_directory_path() /
          ("d3dx9_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(m_dir);
  D3D9SetOffscreen(TRUE);
  // The snapshot is taken before this test creates any object, so TearDown's comparison sees only
  // what the test made and left alive.
  D3D9GetLiveObjects(&m_liveBefore);
  m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
  // Without a display the test is skipped rather than failed; m_pD3D stays null, which TearDown
  // checks for.
  if (m_pD3D == nullptr) GTEST_SKIP() << "no display to open OpenGL on";
  D3DPRESENT_PARAMETERS params{};
  params.BackBufferWidth = kSize;
  params.BackBufferHeight = kSize;
  params.BackBufferFormat = D3DFMT_A8R8G8B8;
  params.BackBufferCount = 1;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.Windowed = TRUE;
  params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  // A fatal failure here ends SetUp, but gtest still runs TearDown, which releases whatever was
  // created.
  ASSERT_EQ(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
                                 &params, &m_pDevice),
            D3D_OK);
}

void DeviceTest::TearDown() {
  std::filesystem::remove_all(m_dir);
  if (m_pDevice != nullptr) {
    // Release returns the remaining reference count, so anything other than 0 means an object made
    // by the test still refers to the device.
    EXPECT_EQ(m_pDevice->Release(), 0u) << "objects still hold the device";
  }
  if (m_pD3D != nullptr) {
    EXPECT_EQ(m_pD3D->Release(), 0u);
  }
  D3D9LIVEOBJECTS after;
  D3D9GetLiveObjects(&after);
  // The device and the Direct3D object are released before these counts are read, so they are not
  // counted as survivors.
  EXPECT_EQ(after.Objects, m_liveBefore.Objects);
  EXPECT_EQ(after.GLObjects, m_liveBefore.GLObjects);
}

std::vector<DWORD> DeviceTest::ReadBackBuffer() {
  // kSize × kSize DWORDs (4096), read with a row pitch of kSize × 4 = 256 bytes, so the rows are
  // packed with no gap.
  std::vector<DWORD> pixels(kSize * kSize);
  EXPECT_EQ(D3D9ReadBackBuffer(m_pDevice, pixels.data(), kSize * 4), D3D_OK);
  return pixels;
}

std::string DeviceTest::WritePicture(const std::string& name, int width, int height,
                                     const std::vector<DWORD>& texels) {
  std::string path = (m_dir / name).string();
  std::string extension = std::filesystem::path(name).extension().string();
  // Only PNG and TGA get an alpha channel; BMP and JPEG get 3 bytes per texel.
  bool alpha = extension == ".png" || extension == ".tga";
  int channels = alpha ? 4 : 3;
  std::vector<uint8_t> bytes;
  for (DWORD texel : texels) {
    // Bytes go out as red, green, blue, then alpha, the reverse of the bit order, so 0x80FF2010
    // becomes FF 20 10 80.
    bytes.push_back(static_cast<uint8_t>(ChannelOf(texel, 16)));
    bytes.push_back(static_cast<uint8_t>(ChannelOf(texel, 8)));
    bytes.push_back(static_cast<uint8_t>(ChannelOf(texel, 0)));
    if (alpha) bytes.push_back(static_cast<uint8_t>(ChannelOf(texel, 24)));
  }
  // An extension other than the four leaves ok at 0, so the expectation below fails, yet the path
  // is still returned.
  int ok = 0;
  // The PNG stride is width × channels bytes, for example 64 × 4 = 256; JPEG is written at quality
  // 100 but stays lossy.
  if (extension == ".png")
    ok = stbi_write_png(path.c_str(), width, height, channels, bytes.data(), width * channels);
  else if (extension == ".tga")
    ok = stbi_write_tga(path.c_str(), width, height, channels, bytes.data());
  else if (extension == ".bmp")
    ok = stbi_write_bmp(path.c_str(), width, height, channels, bytes.data());
  else if (extension == ".jpg")
    ok = stbi_write_jpg(path.c_str(), width, height, channels, bytes.data(), 100);
  EXPECT_NE(ok, 0) << path;
  return path;
}

std::string DeviceTest::WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = (m_dir / name).string();
  // The temporary stream is closed at the end of this statement, which flushes the bytes before
  // the path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}
