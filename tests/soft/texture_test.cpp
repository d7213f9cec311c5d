// Paletted textures: TGA header checks in their order, file layout, palettes and shade tables,
// the mip chain and its nearest-colour rule.
#include <algorithm>
#include <cstring>

#include "tests/soft/softtest.h"
#include "tests/support/messages.h"

namespace
{

// A file of `size` bytes: an accepted header for w x h, then `fill` everywhere else.
std::vector<BYTE> TGAFile(int w, int h, size_t size, BYTE fill)
{
    // The standard 18-byte TGA header: no ID, a colour map, image type 1, a map of 256 entries
    // (bytes 5 and 6 little-endian) of 24 bits, then width and height little-endian, 8 bits per
    // pixel and descriptor 0.
    const BYTE header[18] = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, (BYTE)w, (BYTE)(w >> 8), (BYTE)h, (BYTE)(h >> 8),
                             8, 0};
    // Palette and texels are all `fill`, so only the size and header decide whether the file
    // loads.
    std::vector<BYTE> bytes(size, fill);
    std::copy(header, header + 18, bytes.begin());
    return bytes;
}

std::string WriteRaw(const std::string& name, const std::vector<BYTE>& bytes)
{
    // Writes the bytes unchanged, so broken headers and cut files reach Load exactly as built.
    const std::string path = ::testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

std::string LoadOutput(TextureSoft& texture, const std::string& path, bool* pResult)
{
    // Returns the captured messages and reports Load's result through pResult.
    return MessagesOf([&] { *pResult = texture.Load(path.c_str()); });
}

// Loading the file fails with "Motion Error: texture \"<path>\" <complaint>\n".
void ExpectRefused(TextureSoft& texture, const std::string& path, const std::string& complaint, const char* szCase)
{
    // Starts true so that a false result from Load is visible.
    bool bResult = true;
    EXPECT_EQ(LoadOutput(texture, path, &bResult), "Motion Error: texture \"" + path + "\" " + complaint + "\n")
        << szCase;
    EXPECT_FALSE(bResult) << szCase;
}

} // namespace

TEST(TextureSoftTest, LoadsPaletteAndPictureBottomUpPastTheImageId)
{
    std::vector<BYTE> texels(16 * 4), palette(768);
    // Values 1 to 64, so no texel is the transparent index 0.
    for (int i = 0; i < 64; i++)
        texels[i] = (BYTE)(i + 1);
    for (int t = 0; t < 256; t++)
    {
        palette[3 * t] = (BYTE)t;
        palette[3 * t + 1] = (BYTE)(t / 2);
        palette[3 * t + 2] = (BYTE)(255 - t);
    }
    TextureSoft texture(NULL);
    // Five ID bytes follow the header, so the palette is found only if the loader skips them.
    ASSERT_TRUE(texture.Load(WriteTGA("picture.tga", 16, 4, texels, palette, 5).c_str()));
    EXPECT_TRUE(texture.IsLoaded());
    SurfaceSoft* pLevel = texture.GetSurfaceSoft(0);
    EXPECT_EQ(pLevel->m_dwLog2Width, 4u);
    // WriteTGA writes the bottom row first, so this match shows the loader flipped the rows back.
    EXPECT_EQ(std::memcmp(pLevel->m_pBits, texels.data(), 64), 0); // top row first in memory
    // Entry 10 is (10, 10 / 2, 255 - 10), packed as 0x00RRGGBB.
    EXPECT_EQ(pLevel->m_pdwPixelPalette[10], (10u << 16) | (5u << 8) | 245u);
    const BYTE* pColor = texture.GetPalette();
    // GetPalette has four bytes per entry with red, green and blue at offsets 1 to 3.
    EXPECT_EQ(pColor[4 * 10 + 1], 10);
    EXPECT_EQ(pColor[4 * 10 + 2], 5);
    EXPECT_EQ(pColor[4 * 10 + 3], 245);
    // 16 x 4 has two levels: 16 x 4 and 8 x 2.
    EXPECT_EQ(texture.GetNumLevels(), 2u);
    EXPECT_EQ(texture.GetWidth(1), 8u);
    EXPECT_EQ(texture.GetHeight(1), 2u);
}

TEST(TextureSoftTest, ExtensionIsComparedInCapitals)
{
    std::vector<BYTE> texels(64, 1);
    // Mixed-case extension, loaded like .tga.
    const std::string path = WriteTGA("upper.TgA", 8, 8, texels, GreyPalette());
    TextureSoft texture(NULL);
    EXPECT_TRUE(texture.Load(path.c_str()));

    bool bResult = true;
    const std::string missing = ::testing::TempDir() + "picture.bmp";
    EXPECT_EQ(LoadOutput(texture, missing, &bResult),
              "Motion Error: invalid texture format found in \"" + missing + "\"\n");
    EXPECT_FALSE(bResult);
    // A failed load leaves the texture unloaded, even though the earlier load succeeded.
    EXPECT_FALSE(texture.IsLoaded());

    const std::string absent = ::testing::TempDir() + "absent.tga";
    EXPECT_EQ(LoadOutput(texture, absent, &bResult), "Motion Error: texture \"" + absent + "\" not found.\n");
    EXPECT_FALSE(bResult);
}

TEST(TextureSoftTest, RejectsEveryOtherKindOfTGA)
{
    struct Case
    {
        const char* szName;
        int iOffset, iValue; // byte of the header changed
    } cases[] = {
        {"16 bit", 16, 16},        {"true colour", 2, 2},   {"run-length", 2, 9},   {"128 entries", 5, 128},
        {"32-bit entries", 7, 32}, {"no colour map", 1, 0}, {"width 100", 12, 100}, {"height 0", 14, 0},
    };
    for (const Case& c : cases)
    {
        // A 64 x 64 file of exactly the declared size, so only the changed header byte can cause
        // the refusal.
        std::vector<BYTE> bytes = TGAFile(64, 64, 18 + 768 + 64 * 64, 1);
        bytes[c.iOffset] = (BYTE)c.iValue;
        // Byte 6 is the high byte of the map length, 1 here: clearing it makes the length exactly
        // 128 instead of 0x0180 = 384.
        if (c.iOffset == 5)
            bytes[6] = 0;
        TextureSoft texture(NULL);
        ExpectRefused(texture, WriteRaw("bad.tga", bytes), "has invalid TGA format, only 8bit TGA is supported.",
                      c.szName);
    }
    // A short header is rejected too.
    TextureSoft texture(NULL);
    // Only three bytes, fewer than the 18 of a header.
    EXPECT_FALSE(texture.Load(WriteRaw("short.tga", {0, 1, 1}).c_str()));
}

TEST(TextureSoftTest, FilesShorterThanTheirHeaderAreRefusedBeforeAnythingIsAllocated)
{
    struct Case
    {
        const char* szName;
        int w, h;
        size_t size;
    } cases[] = {
        {"one texel short", 8, 8, 18 + 768 + 63},
        {"colour map cut", 8, 8, 18 + 100},
        {"32768 x 32768 declared by a tiny file", 32768, 32768, 18 + 768 + 64},
    };
    for (const Case& c : cases)
    {
        TextureSoft texture(NULL);
        ExpectRefused(texture, WriteRaw("cut.tga", TGAFile(c.w, c.h, c.size, 5)),
                      "is shorter than its TGA header declares.", c.szName);
        EXPECT_FALSE(texture.IsLoaded()) << c.szName;
        // A refused file leaves no levels behind.
        EXPECT_EQ(texture.GetNumLevels(), 0u) << c.szName;
    }
    // Exactly long enough loads; trailing bytes (a TGA footer) are allowed.
    for (size_t extra : {0, 26})
    {
        TextureSoft texture(NULL);
        EXPECT_TRUE(texture.Load(WriteRaw("whole.tga", TGAFile(8, 8, 18 + 768 + 64 + extra, 5)).c_str())) << extra;
    }
}

TEST(TextureSoftTest, LevelCounts)
{
    struct Case
    {
        DWORD w, h, n;
    } cases[] = {{256, 256, 6}, {256, 64, 4}, {16, 4, 2}, {8, 8, 1}, {4, 2, 1}, {1024, 1, 1}, {1024, 2, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(TextureSoft::CountLevels(c.w, c.h), c.n) << c.w << "x" << c.h;
}

TEST(TextureSoftTest, MipLevelsTakeTheNearestPaletteColourAndAreNeverTransparent)
{
    std::vector<BYTE> palette(768, 0);
    auto set = [&](int t, int r, int g, int b) {
        palette[3 * t] = (BYTE)r;
        palette[3 * t + 1] = (BYTE)g;
        palette[3 * t + 2] = (BYTE)b;
    };
    for (int t = 0; t < 256; t++)
        set(t, 200, 200, 200);
    set(0, 0, 0, 0);
    set(1, 100, 0, 0);
    set(2, 0, 100, 0);
    set(3, 50, 50, 0); // average of 1, 1, 2, 2
    set(4, 50, 50, 0); // equal to 3: the first wins
    set(5, 40, 0, 0);  // near the average of a block holding index 0
    std::vector<BYTE> texels(16 * 16, 1);
    // Block (0, 0): 1 2 / 1 2. Block (1, 0): 0 1 / 0 0 -> average (25, 0, 0), nearest 5.
    texels[0] = 1, texels[1] = 2, texels[16] = 1, texels[17] = 2;
    // Index 0 counts as black in the average: (0 + 100 + 0 + 0) / 4 = 25. Entry 5 (40, 0, 0) is
    // then 15 away, nearer than entry 1 at 75.
    texels[2] = 0, texels[3] = 1, texels[18] = 0, texels[19] = 0;
    TextureSoft texture(NULL);
    ASSERT_TRUE(texture.Load(WriteTGA("mip.tga", 16, 16, texels, palette).c_str()));
    ASSERT_EQ(texture.GetNumLevels(), 2u);
    const BYTE* pLevel1 = texture.GetSurfaceSoft(1)->m_pBits;
    EXPECT_EQ(pLevel1[0], 3);
    EXPECT_EQ(pLevel1[1], 5);
    // Every texel of the 8 x 8 level must avoid the transparent index.
    for (int i = 0; i < 64; i++)
        EXPECT_NE(pLevel1[i], 0);
    // Black matches entry 0 exactly, but entry 0 is skipped, so the nearest of the rest is entry 5
    // at distance 40.
    EXPECT_EQ(TextureSoft::FindNearest(texture.GetPalette(), 0, 0, 0), 5); // never entry 0
}

TEST(TextureSoftTest, LevelSizesOf256By64)
{
    std::vector<BYTE> texels(256 * 64, 7);
    TextureSoft texture(NULL);
    ASSERT_TRUE(texture.Load(WriteTGA("wide.tga", 256, 64, texels, GreyPalette()).c_str()));
    EXPECT_EQ(texture.GetNumLevels(), 4u);
    EXPECT_EQ(texture.GetWidth(1), 128u);
    // Level 3 is 64 / 8 = 8 high.
    EXPECT_EQ(texture.GetHeight(3), 8u);
    // Level 4 is past the last of the four levels; the call dies with this text from the range
    // check.
    EXPECT_DEATH(texture.GetSurface(4), "dwLevel < m_dwNumLevels");
    texture.Unload();
    EXPECT_FALSE(texture.IsLoaded());
    EXPECT_EQ(texture.GetNumLevels(), 0u);
}

TEST(TextureSoftTest, LoadsAColourMappedTGAWrittenByImageMagick)
{
    // data/magick8.tga: ImageMagick 6.9 (`convert grad.ppm -type Palette -compress None`) from a
    // 16 x 16 picture of 256 colours, pixel (x, y) = (16x + 8, 0, 16y + 8). ImageMagick writes the
    // rows in the order it read them with the image descriptor at 0 (bottom-left origin), so
    // by the format the picture's first row is its bottom one: surface row y holds row 15 - y.
    TextureSoft texture(NULL);
    ASSERT_TRUE(texture.Load(OSTIN_SOFT_DATA "/magick8.tga"));
    ASSERT_EQ(texture.GetWidth(0), 16u);
    ASSERT_EQ(texture.GetHeight(0), 16u);
    const SurfaceSoft* pLevel = texture.GetSurfaceSoft(0);
    // Samples every fifth row and third column.
    for (DWORD y = 0; y < 16; y += 5)
        for (DWORD x = 0; x < 16; x += 3)
            EXPECT_EQ(pLevel->m_pdwPixelPalette[pLevel->m_pBits[y * 16 + x]],
                      ((16 * x + 8) << 16) | (16 * (15 - y) + 8))
                << x << "," << y;
    // 16 x 16 gives two levels, 16 x 16 and 8 x 8.
    EXPECT_EQ(texture.GetNumLevels(), 2u);
}

TEST(SurfaceSoftTest, CreateChecksSizesAndFormat)
{
    SurfaceSoft surface(NULL);
    bool bResult = true;
    // The size check comes before the format check, and both print one message and return false.
    EXPECT_EQ(MessagesOf([&] { bResult = surface.Create(100, 64, FMT_P8); }),
              "Motion Error: Invalid size 100x64 for a surface.\n");
    EXPECT_FALSE(bResult);
    EXPECT_EQ(MessagesOf([&] { bResult = surface.Create(64, 64, 1); }),
              "Motion Error: Only FMT_P8 textures are supported by software renderer.\n");
    EXPECT_FALSE(bResult);
    EXPECT_TRUE(surface.Create(256, 8, FMT_P8));
    // 256 = 2^8.
    EXPECT_EQ(surface.m_dwLog2Width, 8u);
    EXPECT_NE(surface.m_pBits, nullptr);
    // Releasing the texels nulls the pointer.
    surface.ReleaseBits();
    EXPECT_EQ(surface.m_pBits, nullptr);
}
