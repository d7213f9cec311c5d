// The software renderer's texture loader reads every generated TGA copy: the header passes its
// checks, no texel uses the transparent index 0, and the texels decode, right way up, to the
// colours of the PNG beside the copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/motion/soft/texturesoft.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "tests/mediagen/fixtures.h"
#include "tests/support/nulldevice.h"
#include "tools/mediagen/catalog.h"

namespace {

class GeneratedTgaCopies : public ::testing::Test {
protected:
    ApplicationD3D m_App;
    NullDevice m_Device{&m_App};
};

TEST_F(GeneratedTgaCopies, LoadThroughTheSoftwareTextureWithThePngsColours)
{
    int loaded = 0;
    for (const mediagen::MediaFile& f : mediagen::catalog()) {
        if (!f.path.ends_with(".tga"))
            continue;
        SCOPED_TRACE(f.path);
        const mediagen::test::Picture png =
            mediagen::test::decodePng(mediagen::test::readMedia(f.path.substr(0, f.path.size() - 4) + ".png"));
        ASSERT_GT(png.width, 0);

        TextureSoft texture(&m_Device);
        ASSERT_TRUE(texture.Load(("media/" + f.path).c_str()));
        ASSERT_EQ(texture.GetWidth(0), static_cast<DWORD>(png.width));
        ASSERT_EQ(texture.GetHeight(0), static_cast<DWORD>(png.height));
        EXPECT_EQ(texture.GetNumLevels(), TextureSoft::CountLevels(png.width, png.height));

        const SurfaceSoft* pLevel = texture.GetSurfaceSoft(0);
        const BYTE* pPalette = texture.GetPalette(); // (unused, red, green, blue) per entry
        long total = 0;
        int worst = 0;
        for (int y = 0; y < png.height; y++)
            for (int x = 0; x < png.width; x++) {
                const BYTE t = pLevel->m_pBits[(static_cast<size_t>(y) << pLevel->m_dwLog2Width) + x];
                ASSERT_NE(t, 0) << "transparent texel at " << x << ", " << y;
                const unsigned char* pPixel = &png.pixels[(static_cast<size_t>(y) * png.width + x) * png.channels];
                for (int c = 0; c < 3; c++) {
                    const int d = std::abs(pPalette[4 * t + 1 + c] - pPixel[c]);
                    total += d;
                    worst = std::max(worst, d);
                }
            }
        EXPECT_LT(static_cast<double>(total) / (3.0 * png.width * png.height), 1.0);
        EXPECT_LE(worst, 8);
        loaded++;
    }
    EXPECT_GE(loaded, 60);
}

} // namespace
