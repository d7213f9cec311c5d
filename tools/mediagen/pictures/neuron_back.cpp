// Background of the neuron scene, 640x480: a dark violet and cyan nebula threaded with nerve
// fibres. Fibres are traced through a smooth flow field from a few bright cell bodies, so they
// bundle and curve like tissue rather than crossing at random.
#include "tools/mediagen/common/image.h"
#include "tools/mediagen/common/noise.h"
#include "tools/mediagen/common/random.h"
#include "tools/mediagen/pictures/pictures.h"

#include <algorithm>
#include <cmath>

namespace mediagen::pictures {
namespace {

constexpr int kWidth = 640, kHeight = 480;

void paintNebula(Image& img, const Noise& noise)
{
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double u = x / 220.0, v = y / 220.0;
            double wx = u + 0.7 * noise.fbm(u * 0.8 + 11.0, v * 0.8, 4);
            double wy = v + 0.7 * noise.fbm(u * 0.8, v * 0.8 + 7.0, 4);
            auto cloud = static_cast<float>(std::clamp(0.5 + 0.6 * noise.fbm(wx, wy, 6), 0.0, 1.0));
            auto hue = static_cast<float>(std::clamp(0.5 + 0.9 * noise.fbm(wx * 0.5 + 3.0, wy * 0.5, 3), 0.0, 1.0));
            Color violet = rgb(0.20f, 0.03f, 0.30f), cyan = rgb(0.0f, 0.17f, 0.24f);
            Color c = mix(violet, cyan, hue) * (cloud * cloud * 1.25f);
            // Faint dust: ridged noise at a finer scale.
            auto dust = static_cast<float>(std::pow(noise.ridged(wx * 3.0, wy * 3.0, 3), 6.0));
            c = c + mix(violet, cyan, 1.0f - hue) * (dust * 0.25f * cloud);
            c.a = 1.0f;
            img.at(x, y) = c;
        }
    }
}

struct Soma {
    double x, y;
    Color color;
};

double flowAngle(const Noise& noise, double x, double y)
{
    return noise.fbm(x / 260.0, y / 260.0, 3) * 4.0 * 3.14159265;
}

// One fibre: walks the flow field (with some wander of its own), getting thinner and dimmer,
// and sometimes splits into a branch.
void traceFibre(Image& img, const Noise& noise, Rng& rng, double x, double y, double angle, double width, Color color,
    int steps, int depth)
{
    double wander = rng.range(-0.6, 0.6);
    for (int i = 0; i < steps; ++i) {
        double t = static_cast<double>(i) / steps;
        double target = flowAngle(noise, x, y) + wander;
        // Turn towards the flow gradually, so fibres keep their initial direction near the soma.
        double diff = std::remainder(target - angle, 2.0 * 3.14159265);
        angle += diff * 0.06 + rng.bipolar() * 0.05;
        x += std::cos(angle) * 1.5;
        y += std::sin(angle) * 1.5;
        if (x < -20 || y < -20 || x > kWidth + 20 || y > kHeight + 20)
            return;
        double fade = (1.0 - t) * std::min(1.0, i / 12.0 + 0.3);
        double beads = 0.75 + 0.25 * std::sin(i * 0.35 + wander * 10.0); // varicosities along the axon
        img.addSpot(x, y, width * (1.0 - 0.6 * t), color * static_cast<float>(fade * beads * 0.22));
        if (depth < 2 && i > 20 && rng.uniform() < 0.006) {
            traceFibre(img, noise, rng, x, y, angle + rng.range(0.4, 0.9) * (rng.uniform() < 0.5 ? -1 : 1), width * 0.7,
                color, static_cast<int>((steps - i) * 0.8), depth + 1);
        }
    }
}

} // namespace

Bytes neuronBackground()
{
    Noise noise(4242);
    Image img(kWidth, kHeight);
    paintNebula(img, noise);

    Rng rng(31337);
    const Color violet = rgb(0.62f, 0.25f, 1.0f), cyan = rgb(0.2f, 0.85f, 1.0f);
    Soma somas[7];
    for (Soma& s : somas)
        s = {rng.range(40, kWidth - 40), rng.range(40, kHeight - 40),
            mix(violet, cyan, static_cast<float>(rng.uniform()))};

    for (const Soma& s : somas) {
        int fibres = 10 + rng.below(8);
        for (int f = 0; f < fibres; ++f) {
            double a = rng.range(0, 2 * 3.14159265);
            Color c = mix(s.color, rng.uniform() < 0.5 ? violet : cyan, 0.35f);
            traceFibre(img, noise, rng, s.x + std::cos(a) * 6, s.y + std::sin(a) * 6, a, rng.range(0.9, 1.6), c,
                120 + rng.below(260), 0);
        }
        img.addSpot(s.x, s.y, 14.0, s.color * 0.35f);
        img.addSpot(s.x, s.y, 5.0, s.color * 0.9f);
        img.addSpot(s.x, s.y, 2.0, rgb(1.0f, 1.0f, 1.0f) * 0.8f);
    }
    // Loose fibres passing through from outside the frame.
    for (int f = 0; f < 60; ++f) {
        Color c = mix(violet, cyan, static_cast<float>(rng.uniform())) * 0.7f;
        traceFibre(img, noise, rng, rng.range(0, kWidth), rng.range(0, kHeight), rng.range(0, 2 * 3.14159265),
            rng.range(0.6, 1.1), c, 150 + rng.below(200), 1);
    }
    // Synaptic sparks.
    for (int i = 0; i < 140; ++i) {
        double r = rng.range(0.5, 1.3);
        img.addSpot(rng.range(0, kWidth), rng.range(0, kHeight), r,
            mix(violet, cyan, static_cast<float>(rng.uniform())) * static_cast<float>(rng.range(0.2, 0.8)));
    }
    img.toneMap();
    return img.encodePng(false);
}

} // namespace mediagen::pictures
