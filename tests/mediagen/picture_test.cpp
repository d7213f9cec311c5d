// The generated pictures: sizes and channels the show draws them with, and the properties
// each one's use depends on.
#include "tests/mediagen/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using mediagen::test::decodePng;
using mediagen::test::Picture;
using mediagen::test::readMedia;

namespace {

// Each field is divided by 255, so the means and the spread are fractions of full scale from 0 to
// 1.
struct Mean {
    double r = 0, g = 0, b = 0, spread = 0; // spread: standard deviation of the luminance
};

// Only the first three bytes of each pixel are read, so an alpha channel is ignored. The luminance
// uses the weights 0.3, 0.59 and 0.11. Its variance is the mean of the squares minus the square of
// the mean.
Mean meanColour(const Picture& p)
{
    Mean m;
    double sumL = 0, sumL2 = 0;
    size_t n = static_cast<size_t>(p.width) * p.height;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* px = &p.pixels[i * p.channels];
        m.r += px[0];
        m.g += px[1];
        m.b += px[2];
        double lum = 0.3 * px[0] + 0.59 * px[1] + 0.11 * px[2];
        sumL += lum;
        sumL2 += lum * lum;
    }
    m.r /= n * 255.0;
    m.g /= n * 255.0;
    m.b /= n * 255.0;
    double meanL = sumL / n;
    // Rounding can make the mean of squares minus the squared mean slightly negative on a flat
    // picture, so it is clamped at zero before the square root.
    m.spread = std::sqrt(std::max(0.0, sumL2 / n - meanL * meanL)) / 255.0;
    return m;
}

// EXPECT rather than ASSERT records a missing file without stopping the test, so the caller's own
// size assertions come next.
Picture load(const char* path)
{
    mediagen::Bytes file = readMedia(path);
    EXPECT_FALSE(file.empty()) << "media/" << path << " missing: build the media_generated target";
    return decodePng(file);
}

} // namespace

TEST(Pictures, LoadingScreenIsA640x480DarkRedPicture)
{
    Picture p = load("crackscreen/crack_screen.png");
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    Mean m = meanColour(p);
    // Both means must be at least twice as large for red. For example, r = 0.3 passes only with g
    // and b under 0.15.
    EXPECT_GT(m.r, 2 * m.g) << "not red";
    EXPECT_GT(m.r, 2 * m.b) << "not red";
    EXPECT_LT(m.r, 0.5) << "not dark";
    EXPECT_GT(m.spread, 0.05) << "flat, no title to read";
}

TEST(Pictures, NeuronBackgroundIsADarkVioletAndCyanField)
{
    Picture p = load("neuron/back_neuron.png");
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    Mean m = meanColour(p);
    // This is the luminance of the mean colour, with the same weights meanColour uses per pixel.
    EXPECT_LT(0.3 * m.r + 0.59 * m.g + 0.11 * m.b, 0.25) << "too bright to sit behind the scene";
    EXPECT_GT(m.b, m.r) << "violet and cyan are blue-heavy";
    EXPECT_GT(m.spread, 0.02) << "no fibres";
}

TEST(Pictures, GreetingsAreWhiteTextOnTransparency)
{
    Picture p = load("neuron/greets.png");
    ASSERT_EQ(p.channels, 4);
    EXPECT_LE(p.width, 600);
    EXPECT_GE(p.height, 2300);
    // A pixel with partial alpha counts as ink but as neither opaque nor clear.
    size_t opaque = 0, clear = 0, coloured = 0;
    int lastInkRow = -1;
    int inkRows = 0;
    for (int y = 0; y < p.height; ++y) {
        bool ink = false;
        for (int x = 0; x < p.width; ++x) {
            const unsigned char* px = &p.pixels[(static_cast<size_t>(y) * p.width + x) * 4];
            if (px[3] == 0)
                ++clear;
            if (px[3] == 255)
                ++opaque;
            if (px[3] > 0) {
                ink = true;
                // A channel below 250 marks the pixel as not white, so ink within five levels of
                // full white passes.
                if (px[0] < 250 || px[1] < 250 || px[2] < 250)
                    ++coloured;
            }
        }
        if (ink) {
            lastInkRow = y;
            ++inkRows;
        }
    }
    EXPECT_GT(opaque, 10000u) << "no text";
    EXPECT_GT(clear, static_cast<size_t>(p.width) * p.height / 2) << "background not transparent";
    EXPECT_EQ(coloured, 0u) << "text must be white";
    // Scrolling at 38 px/s from the bottom of a 480 px screen for 60 s: the last line has to
    // be on screen before the scene ends, so the text spans most of the 2,280 px of travel.
    EXPECT_GT(lastInkRow, 1500);
    // 38 × 60 = 2280 px of travel. The bound of 2240 keeps the last ink row 40 px short of it.
    EXPECT_LT(lastInkRow, 38 * 60 - 40);
    // 30 × 20 = 600 rows with ink, which is about thirty lines of roughly twenty rows each.
    EXPECT_GT(inkRows, 30 * 20) << "fewer than about thirty lines";
}
