// The greetings list: white text on a transparent background, one greeting a line. The show
// draws it at x = 25 and scrolls it up from the bottom of the screen at 38 px/s for a minute:
// 2,280 px of travel. The lines fill the first ~1,900 px so the last one is well on screen
// before the scene ends; the picture is 2,320 px tall and no wider than 600 px.
#include "tools/mediagen/common/font.h"
#include "tools/mediagen/common/image.h"
#include "tools/mediagen/pictures/pictures.h"

#include <algorithm>
#include <string_view>

namespace mediagen::pictures {
namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 2320;
constexpr int kLineSpacing = 48;
constexpr int kFirstBaseline = 60; // the heading enters the screen at once

constexpr std::string_view kHeading = "QRX greets";
// Made-up crews, all of them: no real group, company, product or person.
constexpr std::string_view kGreetings[] = {
    "Capillary Cartographers",
    "The Platelet Choir",
    "Marrow Lantern Society",
    "Sleepy Ventricle",
    "Synapse Gardeners",
    "Lymph Node Lounge",
    "Cartilage Kites",
    "The Quiet Alveoli",
    "Vagus Velocipede",
    "Tendon Tinkerers",
    "Plasma Pamphleteers",
    "Corpuscle Carousel",
    "Axon Allotment",
    "Myelin Mittens",
    "Pulmonary Pixel Guild",
    "Cortex Kettle Club",
    "Aorta Orchestra",
    "Femur Fountain",
    "Retina Rowing Team",
    "Clavicle Clockworks",
    "Dendrite Drifters",
    "Spleen Spinners",
    "Sternum Semaphore",
    "Thalamus Teahouse",
    "Pancreas Postal Service",
    "Ligament Lighthouse",
    "Bronchiole Brass Band",
    "Vertebra Velvet",
    "Meniscus Mariners",
    "Septum Sailors",
    "Hippocampus Hikers",
    "Cochlea Compass",
    "Sinew Sextet",
    "Patella Parade",
    "everyone at the party",
    "and you, for watching",
};

// Draws `text` left-aligned on `baseline`: white, with alpha from the glyph coverage.
void drawLine(Image& img, const Font& font, std::string_view text, int baseline)
{
    int baselineRow = 0;
    Mask m = font.render(text, 0, &baselineRow);
    int top = baseline - baselineRow;
    for (int y = 0; y < m.height(); ++y) {
        int ty = top + y;
        if (ty < 0 || ty >= img.height())
            continue;
        for (int x = 0; x < std::min(m.width(), img.width()); ++x) {
            Color& d = img.at(x, ty);
            d.a = std::max(d.a, m.at(x, y));
        }
    }
}

} // namespace

Bytes greetings()
{
    // Transparent white, so filtering at glyph edges never darkens the text.
    Image img(kWidth, kHeight, Color{1.0f, 1.0f, 1.0f, 0.0f});
    Font heading(dejavuPath("DejaVuSans-Bold.ttf"), 38);
    Font names(dejavuPath("DejaVuSans.ttf"), 28);
    int baseline = kFirstBaseline;
    drawLine(img, heading, kHeading, baseline);
    baseline += kLineSpacing * 2;
    for (std::string_view g : kGreetings) {
        drawLine(img, names, g, baseline);
        baseline += kLineSpacing;
    }
    return img.encodePng(true);
}

} // namespace mediagen::pictures
