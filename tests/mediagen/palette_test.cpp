// The 8-bit colour-mapped TGA copies of the textures: the palette fitting and the file layout on
// small pictures, then every generated copy against its PNG.
#include "tests/mediagen/fixtures.h"
#include "tools/mediagen/catalog.h"
#include "tools/mediagen/common/palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using mediagen::Bytes;
using mediagen::encodeTga8;
using mediagen::Image;
using mediagen::IndexedPicture;
using mediagen::quantize;
using mediagen::test::decodePng;
using mediagen::test::Picture;
using mediagen::test::readMedia;

namespace {

struct Error {
    double mean = 0; // mean absolute difference per channel, in 8-bit levels
    int max = 0;
};

// a and b: decoded pictures of the same size; only the colour channels are compared.
Error compare(const Picture& a, const Picture& b)
{
    Error e;
    const size_t n = static_cast<size_t>(a.width) * a.height;
    for (size_t i = 0; i < n; ++i)
        for (int ch = 0; ch < 3; ++ch) {
            int d = std::abs(a.pixels[i * a.channels + ch] - b.pixels[i * b.channels + ch]);
            e.mean += d;
            e.max = std::max(e.max, d);
        }
    e.mean /= 3.0 * static_cast<double>(n);
    return e;
}

Picture decodedTga(const Image& img) { return decodePng(encodeTga8(quantize(img))); }

Picture decodedPng(const Image& img) { return decodePng(img.encodePng(false)); }

TEST(IndexedTga, HeaderAndRowsFollowTheColourMappedLayout)
{
    Image img(8, 4);
    img.at(0, 0) = mediagen::rgb(1, 0, 0); // top left: red
    img.at(7, 3) = mediagen::rgb(0, 0, 1); // bottom right: blue
    const Bytes tga = encodeTga8(quantize(img));
    ASSERT_EQ(tga.size(), 18u + 256 * 3 + 8 * 4);
    EXPECT_EQ(tga[0], 0); // no image id
    EXPECT_EQ(tga[1], 1); // colour map present
    EXPECT_EQ(tga[2], 1); // uncompressed colour-mapped
    EXPECT_EQ(tga[5] | tga[6] << 8, 256);
    EXPECT_EQ(tga[7], 24);
    EXPECT_EQ(tga[12] | tga[13] << 8, 8);
    EXPECT_EQ(tga[14] | tga[15] << 8, 4);
    EXPECT_EQ(tga[16], 8);
    // Rows bottom first: the first stored row holds the blue corner at its end, the last row
    // the red one at its start; the palette is stored blue, green, red.
    const size_t pixels = 18 + 256 * 3;
    const uint8_t blue = tga[pixels + 7], red = tga[pixels + 3 * 8];
    EXPECT_EQ(tga[18 + 3 * blue], 255);
    EXPECT_EQ(tga[18 + 3 * blue + 2], 0);
    EXPECT_EQ(tga[18 + 3 * red + 2], 255);
    EXPECT_EQ(tga[18 + 3 * red], 0);
    // Index 0 is the transparent texel of the software renderer: never used.
    for (size_t i = pixels; i < tga.size(); ++i)
        EXPECT_NE(tga[i], 0) << i;
}

TEST(IndexedTga, FewColoursAreKeptExactly)
{
    // 255 distinct colours (one short of 256 pixels: the first repeats).
    Image img(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int i = (y * 16 + x) % 255;
            img.at(x, y) = mediagen::rgb(static_cast<float>(i) / 254.0f, static_cast<float>(i % 16) / 15.0f, 0.5f);
        }
    const Error e = compare(decodedTga(img), decodedPng(img));
    EXPECT_EQ(e.max, 0);
}

// A smooth picture with tens of thousands of colours, like the generated textures: the fitted
// palette keeps every pixel close and the average error under about a level.
TEST(IndexedTga, SmoothGradientsStayClose)
{
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float u = x / 255.0f, v = y / 255.0f;
            img.at(x, y) =
                mediagen::rgb(0.2f + 0.7f * u, 0.05f + 0.3f * v * u, 0.1f + 0.2f * std::sin(6 * v) * std::sin(6 * v));
        }
    const Error e = compare(decodedTga(img), decodedPng(img));
    EXPECT_LT(e.mean, 2.0);
    EXPECT_LE(e.max, 12);
}

TEST(IndexedTga, RefusesSidesThatAreNotPowersOfTwo)
{
    for (auto [w, h] : {std::pair{48, 32}, std::pair{32, 24}, std::pair{0, 16}}) {
        IndexedPicture pic;
        pic.width = w;
        pic.height = h;
        pic.indices.assign(static_cast<size_t>(w) * h, 1);
        EXPECT_THROW(encodeTga8(pic), std::runtime_error) << w << "x" << h;
    }
}

// Every texture PNG has its TGA copy beside it, the same size, decoding to nearly the same
// colours.
TEST(IndexedTga, EveryGeneratedTextureHasAFaithfulCopy)
{
    std::set<std::string> paths;
    for (const mediagen::MediaFile& f : mediagen::catalog())
        paths.insert(f.path);
    int copies = 0;
    for (const std::string& path : paths) {
        if (!path.ends_with(".tga"))
            continue;
        SCOPED_TRACE(path);
        const std::string png = path.substr(0, path.size() - 4) + ".png";
        ASSERT_TRUE(paths.count(png));
        const Picture a = decodePng(readMedia(path)), b = decodePng(readMedia(png));
        ASSERT_GT(a.width, 0) << "missing or unreadable: build the media_generated target";
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        const Error e = compare(a, b);
        EXPECT_LT(e.mean, 1.0);
        EXPECT_LE(e.max, 8);
        ++copies;
    }
    int textures = 0;
    for (const std::string& path : paths)
        textures += path.find("_d.png") != std::string::npos || path.find("_b.png") != std::string::npos ||
            path.find("_e.png") != std::string::npos || path.find("_g.png") != std::string::npos;
    EXPECT_EQ(copies, textures);
}

} // namespace
