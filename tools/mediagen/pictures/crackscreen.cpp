// Loading screen, 640x480: a dark field of flesh, veins and blood cells, the title "OSTIN" in
// glossy blood-red letters with a glow, and the group tag "QRX" below it.
#include "tools/mediagen/common/font.h"
#include "tools/mediagen/common/noise.h"
#include "tools/mediagen/common/random.h"
#include "tools/mediagen/pictures/pictures.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace mediagen::pictures {
namespace {

constexpr int kWidth = 640, kHeight = 480;

float smooth(float a, float b, float x)
{
    // Smoothstep: 0 at or below a, 1 at or above b, and 0.5 halfway between.
    float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

void paintFlesh(Image& img)
{
    // Fixed seeds here and below make the picture identical on every run.
    Noise noise(1905);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // 160 pixels per noise unit, so the 640-pixel width spans 4 units.
            double u = x / 160.0, v = y / 160.0;
            // Domain warping turns plain fractal noise into folded, tissue-like shapes.
            double wx = u + 0.9 * noise.fbm(u * 0.6, v * 0.6, 4);
            double wy = v + 0.9 * noise.fbm(u * 0.6 + 5.2, v * 0.6 + 1.3, 4);
            auto flesh = static_cast<float>(0.5 + 0.5 * noise.fbm(wx * 1.4, wy * 1.4, 5));
            auto vein = static_cast<float>(std::pow(noise.ridged(wx * 1.1 + 3.0, wy * 1.1, 4), 10.0));
            Noise::Cell cell = noise.cellular(u * 2.2 + 0.3 * wx, v * 2.2 + 0.3 * wy);
            // Blood cells: bright rims and darker dimpled centres, fading into the tissue.
            auto rim = static_cast<float>(smooth(0.18f, 0.42f, static_cast<float>(cell.f1)) *
                (1.0f - smooth(0.42f, 0.5f, static_cast<float>(cell.f1))));
            // Only cells whose id is a multiple of 3 get a rim.
            float cellMask = (cell.id % 3 == 0) ? 1.0f : 0.0f;
            Color c = mix(rgb(0.035f, 0.0f, 0.008f), rgb(0.42f, 0.02f, 0.035f), flesh * flesh);
            c = c + rgb(0.75f, 0.06f, 0.05f) * (vein * 0.9f);
            c = c + rgb(0.5f, 0.04f, 0.04f) * (rim * cellMask * 0.35f);
            float dx = (x - kWidth * 0.5f) / (kWidth * 0.5f), dy = (y - kHeight * 0.5f) / (kHeight * 0.5f);
            // The vignette is 1 at the centre, 0.45 at the middle of each edge (squared to about
            // 0.2), and clamps to 0 in the corners.
            float vignette = std::clamp(1.0f - 0.55f * (dx * dx + dy * dy), 0.0f, 1.0f);
            c = c * (vignette * vignette);
            c.a = 1.0f;
            img.at(x, y) = c;
        }
    }
}

// Glossy lettering: the blurred mask is a height field; light from the upper left gives a
// rounded bevel and a specular streak, like wet, extruded letters.
void glossyText(Image& img, const Mask& m, int ox, int oy, Color top, Color bottom, float glowStrength)
{
    Mask glow = m;
    glow.blur(28);
    // The wide glow and then the offset shadow go down before the letters, which are painted over
    // both.
    img.addMask(glow, ox, oy, rgb(0.85f, 0.06f, 0.03f) * glowStrength);

    Mask shadow = m;
    shadow.blur(8);
    img.blendMask(shadow, ox + 5, oy + 7, Color{0, 0, 0, 0.8f});

    Mask height = m;
    height.blur(7);
    Noise grain(77);
    const float lx = -0.5f, ly = -0.6f, lz = 0.62f;
    for (int y = 0; y < m.height(); ++y) {
        for (int x = 0; x < m.width(); ++x) {
            float cover = m.at(x, y);
            if (cover <= 0.0f)
                continue;
            // Central differences of the blurred mask give the slope; the factor 6 steepens the
            // bevel, and the surface normal's z component is 1 before dividing by len.
            float nx = (height.get(x - 1, y) - height.get(x + 1, y)) * 6.0f;
            float ny = (height.get(x, y - 1) - height.get(x, y + 1)) * 6.0f;
            float len = std::sqrt(nx * nx + ny * ny + 1.0f);
            float dot = (nx * lx + ny * ly + lz) / len;
            float hx = lx, hy = ly, hz = lz + 1.0f; // Blinn half vector towards a front viewer
            float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
            // The exponent 40 keeps the highlight to a narrow streak.
            float spec = std::pow(std::max(0.0f, (nx * hx + ny * hy + hz) / (len * hl)), 40.0f);
            // The colour gradient runs over the whole mask height, padding included.
            float t = static_cast<float>(y) / m.height();
            auto g = static_cast<float>(0.85 + 0.15 * grain.fbm(x / 9.0, y / 9.0, 3));
            Color c = mix(top, bottom, t) * ((0.35f + 0.9f * std::max(0.0f, dot)) * g) +
                rgb(1.0f, 0.8f, 0.75f) * (spec * 0.9f);
            c.a = 1.0f;
            int tx = x + ox, ty = y + oy;
            if (tx < 0 || ty < 0 || tx >= img.width() || ty >= img.height())
                continue;
            // Edge pixels with partial coverage blend the lit colour into the flesh behind.
            img.at(tx, ty) = mix(img.at(tx, ty), c, cover);
        }
    }
}

// Blood running off the letters: drips hang from the lowest edges of the strokes, thinning
// and ending in a drop.
void addDrips(Mask& m, uint64_t seed, int count)
{
    Rng rng(seed);
    std::vector<std::pair<int, int>> bottoms; // (column, lowest solid row) on flat stroke bottoms
    for (int x = 2; x < m.width() - 2; ++x) {
        int low = -1;
        // Scans upward for the lowest solid pixel whose neighbours two columns away are solid too,
        // so a drip only starts under a stroke bottom at least five pixels wide.
        for (int y = m.height() - 1; y >= 0 && low < 0; --y)
            if (m.at(x, y) > 0.5f && m.get(x - 2, y) > 0.5f && m.get(x + 2, y) > 0.5f)
                low = y;
        if (low >= 0)
            bottoms.emplace_back(x, low);
    }
    int lastX = -1000;
    // Only the last drip's column is compared, and the 200-try cap ends the loop even if fewer
    // than `count` drips fit.
    for (int placed = 0, tries = 0; placed < count && tries < 200 && !bottoms.empty(); ++tries) {
        auto [cx, top] = bottoms[rng.below(static_cast<int>(bottoms.size()))];
        if (std::abs(cx - lastX) < 40)
            continue;
        lastX = cx;
        ++placed;
        double width = rng.range(7.0, 12.0), length = rng.range(16.0, 50.0);
        // With width 10 and length 30, the drop sits 30 rows below the stroke with radius 6.2, and
        // the stem's half-width tapers from 5 to 2.25.
        double dropR = width * 0.62, dropY = top + length;
        for (int y = top - 2; y < std::min(m.height(), static_cast<int>(dropY + dropR + 2)); ++y) {
            double t = std::clamp((y - top) / length, 0.0, 1.0);
            double half = width * 0.5 * (1.0 - 0.55 * t);
            for (int x = static_cast<int>(cx - width); x <= static_cast<int>(cx + width); ++x) {
                if (x < 0 || x >= m.width())
                    continue;
                double dx = x + 0.5 - cx;
                double stem = y < dropY ? half - std::fabs(dx) + 0.5 : 0.0;
                double dy = y + 0.5 - dropY;
                double drop = dropR - std::sqrt(dx * dx + dy * dy) + 0.5;
                // Stem and drop each get a half-pixel ramp for smooth edges; the larger of the two
                // coverages wins.
                auto cover = static_cast<float>(std::clamp(std::max(stem, drop), 0.0, 1.0));
                // Taking the maximum never thins the letters where a drip overlaps them.
                m.at(x, y) = std::max(m.at(x, y), cover);
            }
        }
    }
}

void taglineRule(Image& img, int x0, int x1, int y, bool fadeLeft)
{
    for (int x = x0; x < x1; ++x) {
        float t = static_cast<float>(x - x0) / (x1 - x0);
        // The weight is squared below; with fadeLeft it rises from 0 at x0 to 1 at x1, so the rule
        // fades towards the edge of the screen.
        float w = fadeLeft ? t : 1.0f - t;
        for (int dy = -1; dy <= 1; ++dy) {
            // The centre row gets full strength and the rows above and below 0.3.
            float k = dy == 0 ? 1.0f : 0.3f;
            img.at(x, y + dy) = img.at(x, y + dy) + rgb(0.9f, 0.15f, 0.1f) * (w * w * k * 0.8f);
        }
    }
}

} // namespace

Bytes crackScreen()
{
    Image img(kWidth, kHeight);
    paintFlesh(img);

    Font title(dejavuPath("DejaVuSans-Bold.ttf"), 150);
    const int pad = 70;
    int baselineRow = 0;
    Mask ostin = title.render("OSTIN", pad, &baselineRow);
    addDrips(ostin, 6401, 5);
    // The text's baseline lands on row 262, and the word is centred horizontally.
    int ox = (kWidth - ostin.width()) / 2, oy = 262 - baselineRow;
    glossyText(img, ostin, ox, oy, rgb(1.0f, 0.22f, 0.16f), rgb(0.45f, 0.0f, 0.02f), 0.9f);

    Font tagFont(dejavuPath("DejaVuSans-Bold.ttf"), 46);
    Mask qrx = tagFont.render("Q R X", 20);
    int qx = (kWidth - qrx.width()) / 2, qy = 352 - qrx.height() / 2;
    Mask qrxGlow = qrx;
    qrxGlow.blur(12);
    img.addMask(qrxGlow, qx, qy, rgb(0.9f, 0.08f, 0.05f) * 0.9f);
    img.blendMask(qrx, qx, qy, rgb(1.0f, 0.88f, 0.84f));
    // The rules run from 150 pixels in to 8 pixels inside the tag mask on each side, at the tag's
    // centre row.
    taglineRule(img, 150, qx + 8, 352, true);
    taglineRule(img, qx + qrx.width() - 8, kWidth - 150, 352, false);

    img.toneMap();
    return img.encodePng(false);
}

} // namespace mediagen::pictures
