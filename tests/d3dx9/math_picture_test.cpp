// Matrix helpers and the picture resampling behind texture loading (no device needed).
#include <gtest/gtest.h>

#include <cmath>

#include "d3dx9math.h"
#include "platform/d3dx9/picture.h"

namespace {

TEST(D3DXMathTest, RotationZTurnsXTowardsYWithRowVectors) {
  D3DXMATRIX rotation;
  // The function returns its output pointer, and the matrix is laid out for row vectors: x maps to
  // (cos, sin) through the first row.
  EXPECT_EQ(D3DXMatrixRotationZ(&rotation, 0.5f), &rotation);
  EXPECT_FLOAT_EQ(rotation._11, std::cos(0.5f));
  EXPECT_FLOAT_EQ(rotation._12, std::sin(0.5f));
  EXPECT_FLOAT_EQ(rotation._21, -std::sin(0.5f));
  EXPECT_FLOAT_EQ(rotation._22, std::cos(0.5f));
  EXPECT_FLOAT_EQ(rotation._33, 1.0f);
  EXPECT_FLOAT_EQ(rotation._44, 1.0f);

  // A quarter turn plus 10 in _41: (1,0,0) turns to (0,1,0) and then moves to (10,1,0), which
  // shows that translation sits in the fourth row.
  D3DXMatrixRotationZ(&rotation, 3.14159265f / 2);
  rotation._41 = 10;
  const D3DXVECTOR3 x(1, 0, 0);
  D3DXVECTOR3 turned;
  D3DXVec3TransformCoord(&turned, &x, &rotation);
  EXPECT_NEAR(turned.x, 10.0f, 1e-5f);
  EXPECT_NEAR(turned.y, 1.0f, 1e-5f);
  EXPECT_NEAR(turned.z, 0.0f, 1e-5f);
}

TEST(D3DXMathTest, ProductAppliesTheLeftMatrixFirst) {
  D3DXMATRIX turn, move, identity;
  D3DXMatrixRotationZ(&turn, 3.14159265f / 2);
  D3DXMatrixIdentity(&move);
  move._41 = 5;
  D3DXMatrixIdentity(&identity);
  // With row vectors, turn * move applies the turn first: (1,0,0) → (0,1,0) → (5,1,0). The other
  // order would give (0,6,0).
  D3DXMATRIX both = turn * move;
  const D3DXVECTOR3 x(1, 0, 0);
  D3DXVECTOR3 result;
  D3DXVec3TransformCoord(&result, &x, &both);
  EXPECT_NEAR(result.x, 5.0f, 1e-5f);
  EXPECT_NEAR(result.y, 1.0f, 1e-5f);
  D3DXMatrixMultiply(&both, &both, &identity);  // the output may be a factor
  D3DXVec3TransformCoord(&result, &x, &both);
  EXPECT_NEAR(result.x, 5.0f, 1e-5f);
}

TEST(PictureTest, FullChainCountsLevelsDownToOneByOne) {
  struct Case {
    UINT width, height, levels;
  };
  // The larger side is halved, rounding down, until it reaches 1: 12 → 6 → 3 → 1 is 4 levels, 640
  // down to 1 is 10 levels, and 1024 down to 1 is 11.
  for (const Case& c : {Case{1, 1, 1}, Case{2, 1, 2}, Case{5, 3, 3}, Case{12, 5, 4},
                        Case{640, 480, 10}, Case{1, 1024, 11}})
    EXPECT_EQ(d3dx9::FullChainLevels(c.width, c.height), c.levels) << c.width << "x" << c.height;
}

// Takes the texels by value and moves them in, so callers can pass a braced list.
d3dx9::Picture MakePicture(UINT width, UINT height, std::vector<uint32_t> texels) {
  d3dx9::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.texels = std::move(texels);
  return picture;
}

TEST(PictureTest, HalvingKeepsASideOfOneAndDropsAnOddLastColumn) {
  d3dx9::Picture column = MakePicture(1, 4, {0x00000000, 0x00000010, 0x00000020, 0x00000040});
  // A side of 1 stays 1 while the other side halves, and each output texel averages its pair:
  // (0x00 + 0x10) / 2 = 0x08 and (0x20 + 0x40) / 2 = 0x30.
  d3dx9::Picture halved = d3dx9::HalveBox(column);
  EXPECT_EQ(halved.width, 1u);
  EXPECT_EQ(halved.height, 2u);
  EXPECT_EQ(halved.texels, (std::vector<uint32_t>{0x00000008, 0x00000030}));

  d3dx9::Picture odd = MakePicture(3, 2, {0x04, 0x08, 0xFF, 0x0C, 0x10, 0xFF});
  // Width 3 halves to 1 and the 0xFF column is dropped, so the single texel averages 0x04, 0x08,
  // 0x0C and 0x10: 0x28 / 4 = 0x0A.
  halved = d3dx9::HalveBox(odd);
  EXPECT_EQ(halved.width, 1u);
  EXPECT_EQ(halved.height, 1u);
  EXPECT_EQ(halved.texels, (std::vector<uint32_t>{0x0A}));
}

TEST(PictureTest, ResamplingIsBilinearBetweenTexelCentresOrNearest) {
  d3dx9::Picture row = MakePicture(2, 1, {0x00000000, 0xC8C8C8C8});
  // Destination centres map to source positions −0.25, 0.25, 0.75 and 1.25, clamped to the end
  // texels. A channel going from 0 to 200 therefore gives 0, 50, 150 and 200, that is 0x00, 0x32,
  // 0x96 and 0xC8.
  EXPECT_EQ(d3dx9::Resample(row, 4, 1, false).texels,
            (std::vector<uint32_t>{0x00000000, 0x32323232, 0x96969696, 0xC8C8C8C8}));
  // Nearest sampling takes the source texel under each destination centre, so each source texel
  // appears twice.
  EXPECT_EQ(d3dx9::Resample(row, 4, 1, true).texels,
            (std::vector<uint32_t>{0x00000000, 0x00000000, 0xC8C8C8C8, 0xC8C8C8C8}));
}

TEST(PictureTest, DamagedOrForeignBytesDoNotDecode) {
  const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H'};
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  // Input that is cut short or not a supported picture must be refused rather than read past its
  // end.
  EXPECT_FALSE(d3dx9::DecodePicture(png, sizeof(png)));
  EXPECT_FALSE(d3dx9::DecodePicture(gif, sizeof(gif)));
  // A zero length must be refused even with a valid pointer.
  EXPECT_FALSE(d3dx9::DecodePicture(png, 0));
  // A Huffman table of 16 x 255 symbols, far more than the 256 a table holds.
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00};
  jpeg.insert(jpeg.end(), 16, 0xFF);
  jpeg.resize(jpeg.size() + 64, 0x11);
  EXPECT_FALSE(d3dx9::DecodePicture(jpeg.data(), jpeg.size()));
  // A PNG whose image data chunk claims two gigabytes.
  std::vector<uint8_t>
      huge = {0x89, 'P',  'N',  'G',  '\r', '\n', 0x1A, '\n', 0,    0,    0, 13,
              'I',  'H',  'D',  'R',  0,    0,    0,    4,    0,    0,    0, 4,
              8,    6,    0,    0,    0,    0,    0,    0,    0,  // CRC, which stb_image does not check
              0x7F, 0xFF, 0xFF, 0xF0, 'I',  'D',  'A',  'T',  0x78, 0x9C, 0, 0};
  EXPECT_FALSE(d3dx9::DecodePicture(huge.data(), huge.size()));
  // A null pointer must be refused even when the length claims there are bytes.
  EXPECT_FALSE(d3dx9::DecodePicture(nullptr, 10));
}

}  // namespace
