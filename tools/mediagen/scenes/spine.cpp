// The Spine scene's media: the spine in its glass.
#include "tools/mediagen/scenes/parts.h"

#include "tools/mediagen/common/noise.h"
#include "tools/mediagen/common/random.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace mediagen::models {

namespace {

// The spine's centre line is a sideways wave in y, amplitude 25, repeating about every 1634 in z.
// The vertebrae, discs, glass axis and camera target all follow it, so they stay lined up.
Vec3 spineAt(double z) { return {0, 25 * std::sin(z / 260.0), 0}; }

MeshData vertebra(double scale, uint64_t seed)
{
    Rng rng(seed);
    // The radius is 26·sin(πv)^0.25, so the body stays near full width for most of its 22-unit
    // height and closes sharply at top and bottom. At v=0.1 the radius is already ≈19.4.
    auto body = [](double v) {
        double z = -11 + 22 * v;
        double r = 26 * std::pow(std::sin(kPi * std::clamp(v, 0.0, 1.0)), 0.25);
        return std::pair<double, double>{r, z};
    };
    MeshData m = grid({28, 10, 2, 1}, revolution(body));
    // Captures m by reference, so each tube is appended to the body.
    auto process = [&](std::vector<Vec3> pts, double r0, double r1) {
        append(m, tube(Curve(pts), {10, 12, 1, 2, [r0, r1](double v) { return r0 + (r1 - r0) * v; }, {}, true}));
    };
    // One draw per vertebra moves the spinous tip's height and tilts the two transverse tips
    // oppositely (+j on the left, −j on the right). Neighbouring vertebrae therefore differ.
    double j = rng.range(-3, 3);
    process({{0, -20, 0}, {0, -40, -4}, {0, -62, -12 + j}, {0, -78, -20}}, 7, 4); // spinous
    process({{-14, -18, 2}, {-32, -24, 2}, {-50, -26, 0 + j}}, 6, 3.5);           // transverse, left
    process({{14, -18, 2}, {32, -24, 2}, {50, -26, 0 - j}}, 6, 3.5);              // transverse, right
    process({{-12, -16, 0}, {-6, -30, 4}, {6, -30, 4}, {12, -16, 0}}, 4, 4);      // arch
    // Scaled about the origin after every part is appended, so the body and processes keep their
    // proportions before place moves them.
    for (Vertex& v : m.vertices)
        v.p = v.p * scale;
    return m;
}

ModelData spineModel()
{
    ModelData m;
    MaterialData glass = material("spine", "yellow_glenz", 0.26, 0.65, 0.5);
    glass.emissive = {0.08, 0.04, 0.0};
    m.materials = {material("spine", "bone", 0.12, 0.35), material("spine", "disc", 0.16, 0.5), glass};
    MeshData bones, discs;
    // 22 vertebrae are set 60 apart from z −650 to 610. Scale rises from 0.8 to about 1.18 at the
    // last one.
    const int count = 22;
    for (int i = 0; i < count; ++i) {
        double z = -650 + i * 60.0;
        double scale = 0.8 + 0.4 * i / count;
        // The per-vertebra seed 6100+i gives each vertebra its own jitter, the same on every run.
        append(bones, place(vertebra(scale, 6100 + static_cast<uint64_t>(i)), spineAt(z) + Vec3{0, 0, z}));
        auto disc = [scale](double v) {
            double r = 24 * scale * std::pow(std::sin(kPi * v), 0.3);
            return std::pair<double, double>{r, -8 + 16 * v};
        };
        // Each disc sits midway to the next vertebra (z+30), and its radius follows that
        // vertebra's scale.
        append(discs, place(grid({24, 6, 2, 1}, revolution(disc)), spineAt(z + 30) + Vec3{0, 0, z + 30}));
    }
    m.meshes.push_back(named(bones, "vertebrae", "bone"));
    m.meshes.push_back(named(discs, "discs", "disc"));
    // The glass axis has 13 points from z −700 to 700, about 116.7 apart. It is shifted −20 in y,
    // towards the processes, which all point along −y.
    std::vector<Vec3> axis;
    for (int i = 0; i <= 12; ++i) {
        double z = -700 + i * 1400.0 / 12;
        axis.push_back(spineAt(z) + Vec3{0, -20, z});
    }
    auto noise = std::make_shared<Noise>(6200);
    // The radius ripples 95±10 along the length. The relief of ±8% takes noise on cos and sin of
    // the angle, so it closes without a seam where u wraps.
    MeshData shell = tube(Curve(axis),
        {36, 90, 3, 24, [](double v) { return 95 + 10 * std::sin(v * 40); },
            [noise](double u, double v) {
                double a = 2 * kPi * u;
                return 1.0 + 0.08 * noise->fbm(std::cos(a), std::sin(a), v * 20, 3);
            },
            false});
    m.meshes.push_back(named(shell, "glass", "yellow_glenz"));
    m.lights = {{"Omni01", {-300, -400, -300}, {1.0, 0.92, 0.8}, 0}, {"Omni02", {250, -300, 450}, {1.0, 0.7, 0.3}, 0}};
    addCamera(m, {-60, -170, -600}, {0, 0, -480});
    return m;
}

// Eight keys are 4 s apart over 28 s. The eye climbs from z −620 to 480 at radius 150, swaying up
// to 0.5 rad around the front (−y), and the target leads it by 110 in z, so the view looks upward.
AnimationData spineAnimation()
{
    AnimationData a;
    a.length = 28000;
    std::vector<std::pair<double, Vec3>> eye, target;
    for (int i = 0; i <= 7; ++i) {
        double time = a.length * i / 7.0, z = -600 + 1100.0 * i / 7.0;
        double ang = -kPi / 2 + 0.5 * std::sin(i * 0.8);
        eye.push_back({time, Vec3{150 * std::cos(ang), 150 * std::sin(ang), z - 20}});
        target.push_back({time, spineAt(z + 90) + Vec3{0, 0, z + 90}});
    }
    a.tracks.push_back(pathTrack("Camera01", eye));
    a.tracks.push_back(pathTrack("Camera01.Target", target));
    return a;
}

} // namespace

// Bone has roles "db", so two textures. The morph list is empty because the spine has no morph
// shapes.
const SceneMedia& spineMedia()
{
    static const SceneMedia row = {
        "Spine",
        {
            {"spine", "bone", "db", {{0.95f, 0.88f, 0.74f}, {0.7f, 0.6f, 0.45f}, {0, 0, 0}, 3, 0.3, 0.2, 1.0, 61}},
            {"spine", "disc", "dbe",
                {{0.82f, 0.72f, 0.7f}, {0.9f, 0.55f, 0.5f}, {0.25f, 0.08f, 0.05f}, 2, 0.4, 0.0, 1.0, 62}},
            {"spine", "yellow_glenz", "dbe",
                {{0.3f, 0.18f, 0.03f}, {0.9f, 0.65f, 0.25f}, {0.35f, 0.2f, 0.02f}, 3, 0.7, 0.5, 1.0, 63}},
        },
        {
            {"spine/spine.mm", spineModel, {{"spine/spine.ma", spineAnimation}}, {}, {"yellow_glenz"}},
        },
    };
    return row;
}

} // namespace mediagen::models
