// Normal maps turned into height maps: the normal map the renderer generates from the height map
// must shade as the source did.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tools/motionconv/pictures.h"

namespace
{

Conv::Picture Grey(int w, int h, double (*height)(double, double))
{
    Conv::Picture picture{"h.png", w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 255)};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            const double value = height(static_cast<double>(x) / w, static_cast<double>(y) / h);
            std::fill_n(&picture.rgba[(static_cast<size_t>(y) * w + x) * 4], 3,
                        static_cast<uint8_t>(std::lround(255.0 * value)));
        }
    return picture;
}

// Mean angle in degrees between the normals two normal maps encode.
double MeanAngle(const Conv::Picture& a, const Conv::Picture& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.rgba.size(); i += 4)
    {
        double dot = 0.0, la = 0.0, lb = 0.0;
        for (int ch = 0; ch < 3; ch++)
        {
            // Each byte maps to the range -1 to 1: 0 gives -1, 255 gives 1 and 128 gives about
            // 0.004. The encoded vectors need not be unit length, which is why the cosine is
            // divided by both lengths.
            const double va = a.rgba[i + ch] / 127.5 - 1.0, vb = b.rgba[i + ch] / 127.5 - 1.0;
            dot += va * vb;
            la += va * va;
            lb += vb * vb;
        }
        // Rounding can push the cosine slightly past 1, and the clamp keeps acos within its
        // domain.
        sum += std::acos(std::clamp(dot / std::sqrt(la * lb), -1.0, 1.0));
    }
    // Sums radians over every pixel, then averages and converts to degrees. b must hold at least
    // as many bytes as a.
    return sum / static_cast<double>(a.rgba.size() / 4) * 180.0 / std::numbers::pi;
}

TEST(HeightMapTest, NormalsRegeneratedFromTheHeightMapMatchTheSource)
{
    struct Case
    {
        const char* szName;
        int w, h;
        double (*height)(double, double);
    };
    const Case cases[] = {
        {"waves", 64, 64,
         [](double u, double v) {
             return 0.5 + 0.2 * std::sin(2 * std::numbers::pi * u) * std::cos(4 * std::numbers::pi * v);
         }},
        {"bumps, not a power of two", 48, 40,
         [](double u, double v) {
             return 0.5 + 0.3 * std::sin(6 * std::numbers::pi * u) * std::sin(2 * std::numbers::pi * v);
         }},
        {"flat", 16, 16, [](double, double) { return 0.5; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        // Turns the source heights into normals, recovers heights from those normals, and further
        // down regenerates normals from the recovered heights to compare them with the first ones.
        const Conv::Picture normals = Conv::NormalsFromHeight(Grey(c.w, c.h, c.height));
        // Starts as true so that the EXPECT_FALSE below proves HeightFromNormals clears it.
        bool bFlattened = true;
        const Conv::Picture height = Conv::HeightFromNormals(normals, bFlattened);
        EXPECT_FALSE(bFlattened);
        ASSERT_EQ(height.width, c.w);
        ASSERT_EQ(height.height, c.h);
        // 8-bit heights and normals: a degree or two of rounding.
        EXPECT_LT(MeanAngle(Conv::NormalsFromHeight(height), normals), 2.0);
    }
}

TEST(HeightMapTest, ReliefBeyondTheGreyRangeIsFlattenedAndSaid)
{
    // Steep ramps: far more relief than heights 0 to 1 at the renderer's bump scale hold.
    Conv::Picture normals{"n.png", 32, 32, std::vector<uint8_t>(32 * 32 * 4, 255)};
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
        {
            uint8_t* p = &normals.rgba[(static_cast<size_t>(y) * 32 + x) * 4];
            // Decodes to x = -0.84 or +0.84 with z = 160 / 127.5 - 1 = 0.25, which gives steep
            // slopes that flip sign at the middle column.
            p[0] = x < 16 ? 20 : 235;
            p[1] = 128;
            p[2] = 160;
        }
    // Starts as false so that the EXPECT_TRUE below proves HeightFromNormals sets it.
    bool bFlattened = false;
    const Conv::Picture height = Conv::HeightFromNormals(normals, bFlattened);
    EXPECT_TRUE(bFlattened);
    // After flattening, the heights must span the whole byte range from 0 to 255.
    const auto [lo, hi] = std::minmax_element(height.rgba.begin(), height.rgba.end());
    EXPECT_EQ(*lo, 0);
    EXPECT_EQ(*hi, 255);
}

} // namespace
