// An off-screen Direct3D 9 device for drawing tests, and picture files written for them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "d3d9.h"
#include "d3d9substitute.h"

// Channel (shift 0 blue, 8 green, 16 red, 24 alpha) of a 0xAARRGGBB value.
inline int ChannelOf(DWORD color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

// True when every channel of the two colours differs by at most tolerance.
bool NearColor(DWORD actual, DWORD expected, int tolerance);

class DeviceTest : public ::testing::Test {
 protected:
  static constexpr UINT kSize = 64;

  void SetUp() override;
  void TearDown() override;

  // The back buffer, top row first, as 0xAARRGGBB.
  std::vector<DWORD> ReadBackBuffer();
  // Writes texels (0xAARRGGBB, top row first) as a picture file; the format follows the
  // extension: .png, .tga, .bmp (no alpha) or .jpg (no alpha, lossy).
  std::string WritePicture(const std::string& name, int width, int height,
                           const std::vector<DWORD>& texels);
  std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes);

  IDirect3D9* m_pD3D = nullptr;
  IDirect3DDevice9* m_pDevice = nullptr;
  std::filesystem::path m_dir;
  D3D9LIVEOBJECTS m_liveBefore{};
};
