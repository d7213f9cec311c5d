// The BagsLogo scene's media: the blood bag with its drip chamber, and the title.
#include "tools/mediagen/scenes/parts.h"

#include "tools/mediagen/common/noise.h"
#include "tools/mediagen/common/random.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace mediagen::models {

namespace {

ModelData bloodBag()
{
    ModelData m;
    m.materials = {material("bagslogo", "bag", 0.18, 0.55), material("bagslogo", "tube", 0.3, 0.75, 0.3),
        material("bagslogo", "blood", 0.2, 0.7)};
    // Clear plastic catches a little light of its own, so it reads against the black.
    m.materials[1].ambient = {0.12, 0.13, 0.15};
    m.materials[1].emissive = {0.04, 0.05, 0.07};
    // The bag: a soft pillow, flat front and back, rounded top and bottom.
    auto pillow = [](Vec3 d) { return 1.0 + 0.05 * std::cos(3 * std::atan2(d.z, d.x)) * (1 - std::abs(d.y)); };
    MeshData bag = grid({56, 36, 2, 2}, blob({0, 0, 130}, {62, 20, 88}, pillow));
    m.meshes.push_back(named(bag, "bag", "bag"));
    // Hanging loop at the top and the port at the bottom.
    std::vector<Vec3> loop;
    for (int i = 0; i <= 16; ++i) {
        double a = 2 * kPi * i / 16;
        loop.push_back({12 * std::cos(a), 0, 232 + 12 * std::sin(a)});
    }
    MeshData tubes = tube(Curve(loop), {10, 48, 1, 6, [](double) { return 2.5; }, {}, false});
    append(tubes,
        tube(Curve({{0, 0, 48}, {0, 0, 38}, {0, 0, 28}, {0, 0, 20}}),
            {12, 8, 1, 2, [](double) { return 5.0; }, {}, false}));
    // Drip chamber: a clear cylinder with rounded shoulders.
    auto chamber = [](double v) {
        double z = 20 - 70 * (1 - v);
        double r = 12 * std::pow(std::sin(kPi * std::clamp(v * 1.05, 0.0, 1.0)), 0.35) + 1.0;
        return std::pair<double, double>{r, z};
    };
    append(tubes, grid({24, 16, 1, 2}, revolution(chamber)));
    // The line leaves the chamber and curls down out of view.
    append(tubes,
        tube(Curve({{0, 0, -50}, {0, 0, -80}, {10, -10, -120}, {50, -30, -170}, {70, -60, -240}, {40, -80, -320}}),
            {10, 60, 1, 12, [](double) { return 3.0; }, {}, false}));
    m.meshes.push_back(named(tubes, "line", "tube"));
    // Blood in the line: a thin core, and the drops that form and fall inside the chamber.
    for (int i = 0; i < 3; ++i) {
        MeshData drop = grid(
            {16, 12, 1, 1}, blob({0, 0, 0}, {4.2, 4.2, 5.4}, [](Vec3 d) { return 1.0 - 0.25 * std::max(0.0, d.z); }));
        m.meshes.push_back(named(drop, "drop0" + std::to_string(i + 1), "blood"));
        m.meshes.back().position = {0, 0, 12};
    }
    m.lights = {{"Omni01", {220, -260, 320}, {1.0, 0.92, 0.85}, 0}, {"Omni02", {-240, 220, 60}, {0.9, 0.15, 0.12}, 0}};
    addCamera(m, {200, -260, 230}, {0, 0, 130});
    return m;
}

AnimationData bloodBagAnimation()
{
    AnimationData a;
    a.length = 24000;
    // From 8 s to 17 s the scene clock runs slowly: the camera is then close on the drip
    // chamber, where the drops form and fall.
    a.tracks.push_back(pathTrack("Camera01",
        {{0, {200, -260, 230}}, {5000, {90, -270, 170}}, {9000, {-20, -170, 60}}, {13000, {-70, -110, 10}},
            {17000, {-90, -100, -20}}, {24000, {-200, -60, -60}}}));
    a.tracks.push_back(pathTrack("Camera01.Target",
        {{0, {0, 0, 130}}, {5000, {0, 0, 110}}, {9000, {0, 0, 20}}, {13000, {0, 0, -5}}, {17000, {0, 0, -10}},
            {24000, {0, 0, -40}}}));
    // Each drop swells at the chamber's top, lets go and falls; the three take turns.
    for (int i = 0; i < 3; ++i) {
        TrackData t;
        t.name = "drop0" + std::to_string(i + 1);
        const double period = 3000, offset = i * 1000.0;
        double start = offset;
        auto key = [&](double time, double z, double s) {
            Key k;
            k.time = time;
            k.position = {0, 0, z};
            k.scale = {s, s, s};
            t.keys.push_back(k);
        };
        key(0, 12, 0.01);
        for (; start + period <= a.length; start += period) {
            key(start + 1, 12, 0.05);
            key(start + 2300, 12, 1.0);
            key(start + 2650, -40, 1.0);
            key(start + 2700, -42, 0.01);
        }
        key(a.length, 12, 0.01);
        a.tracks.push_back(t);
    }
    return a;
}

ModelData logo()
{
    ModelData m;
    m.materials = {material("bagslogo", "logo", 0.24, 0.75), material("bagslogo", "blood", 0.2, 0.7)};
    MeshData text = extrudedText("OSTIN", 56, 18, 1);
    m.meshes.push_back(named(text, "logo", "logo"));
    MeshData drop =
        grid({20, 16, 1, 1}, blob({0, 0, 0}, {4.5, 4.5, 6}, [](Vec3 d) { return 1.0 - 0.3 * std::max(0.0, d.z); }));
    m.meshes.push_back(named(drop, "drop", "blood"));
    m.meshes.back().position = {8, 0, 260};
    m.lights = {{"Omni01", {-150, -300, 220}, {1.0, 0.95, 0.9}, 0}, {"Omni02", {200, -100, -150}, {0.8, 0.1, 0.1}, 0}};
    addCamera(m, {-80, -420, 110}, {0, 0, 20});
    return m;
}

AnimationData logoAnimation()
{
    AnimationData a;
    a.length = 20000;
    a.tracks.push_back(pathTrack("Camera01",
        {{0, {-80, -420, 110}}, {5000, {-40, -380, 60}}, {10000, {0, -350, 30}}, {15000, {30, -330, 15}},
            {20000, {50, -315, 5}}}));
    a.tracks.push_back(pathTrack("Camera01.Target", {{0, {0, 0, 20}}, {6400, {0, 0, 8}}, {20000, {0, 0, 0}}}));
    // The drop falls onto the "T" and lands at 6.4 s, flattening into the letter.
    TrackData d;
    d.name = "drop";
    auto key = [&](double time, Vec3 p, Vec3 s) {
        Key k;
        k.time = time;
        k.position = p;
        k.scale = s;
        d.keys.push_back(k);
    };
    key(0, {8, 0, 260}, {0.2, 0.2, 0.2});
    key(4200, {8, 0, 240}, {1, 1, 1});
    key(5600, {8, 0, 150}, {0.95, 0.95, 1.15});
    key(6400, {8, 0, 35}, {1, 1, 1.2});
    key(6600, {8, 0, 29.5}, {2.2, 2.2, 0.25});
    key(9000, {8, 0, 29}, {2.6, 2.6, 0.15});
    key(20000, {8, 0, 29}, {2.6, 2.6, 0.15});
    a.tracks.push_back(d);
    return a;
}

} // namespace

const SceneMedia& bagsLogoMedia()
{
    static const SceneMedia row = {
        "BagsLogo",
        {
            {"bagslogo", "bag", "dbe",
                {{0.55f, 0.02f, 0.03f}, {0.25f, 0.0f, 0.01f}, {0.45f, 0.02f, 0.02f}, 4, 0.5, 0.0, 1.0, 11}},
            {"bagslogo", "tube", "db", {{0.8f, 0.85f, 0.9f}, {0.6f, 0.1f, 0.1f}, {0, 0, 0}, 2, 0.2, 0.0, 0.3, 12}},
            {"bagslogo", "blood", "dbe",
                {{0.6f, 0.0f, 0.02f}, {0.3f, 0.0f, 0.0f}, {0.5f, 0.02f, 0.02f}, 3, 0.3, 0.0, 1.0, 13}},
            {"bagslogo", "logo", "dbe",
                {{0.7f, 0.04f, 0.05f}, {0.35f, 0.0f, 0.02f}, {0.35f, 0.01f, 0.02f}, 2, 0.6, 0.0, 1.0, 14}},
        },
        {
            {"bagslogo/bloodbag.mm", bloodBag, {{"bagslogo/bloodbag.ma", bloodBagAnimation}}, {}, {}},
            {"bagslogo/logotipo.mm", logo, {{"bagslogo/logotipo.ma", logoAnimation}}, {}, {}},
        },
    };
    return row;
}

} // namespace mediagen::models
