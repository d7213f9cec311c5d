// The Tunnel scene's media: the flight through the vessel.
#include "tools/mediagen/scenes/parts.h"

#include "tools/mediagen/common/noise.h"
#include "tools/mediagen/common/random.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace mediagen::models {

namespace {

// 15 points are set 500 apart along x, from 0 to 7000, weaving ±260 in y and ±180 in z at
// different rates. Nothing is random, so the model and the animation rebuild the same curve.
Curve tunnelCurve()
{
    std::vector<Vec3> p;
    for (int i = 0; i <= 14; ++i) {
        double x = i * 500.0;
        p.push_back({x, 260 * std::sin(i * 0.9), 180 * std::sin(i * 0.6 + 1.0)});
    }
    return Curve(p);
}

ModelData tunnelModel()
{
    ModelData m;
    m.materials = {material("tunnel", "vessel", 0.2, 0.45), material("tunnel", "cell", 0.18, 0.6)};
    Curve c = tunnelCurve();
    auto noise = std::make_shared<Noise>(3101);
    // 32 x 240 quads: the bump map carries the wall's detail, and more triangles only cost frame
    // time (the wall fills the screen: a denser mesh was 15% slower on llvmpipe, looking the same).
    TubeSpec t{32, 240, 4, 90, [](double v) { return 110 + 25 * std::sin(v * 37); },
        [noise](double u, double v) {
            double a = 2 * kPi * u;
            return 1.0 + 0.12 * noise->fbm(std::cos(a) * 1.5, std::sin(a) * 1.5, v * 60, 3);
        },
        false};
    MeshData wall = tube(c, t);
    flip(wall);
    m.meshes.push_back(named(wall, "vessel", "vessel"));
    // The fixed seed repeats the cells on every run. The draws come offset first, then rotation,
    // so reordering them changes every cell.
    Rng rng(3102);
    MeshData cells;
    for (int i = 0; i < 48; ++i) {
        // 48 cells are spread from v=0.03 to about 0.96, each moved up to 60 on each axis from the
        // centre line.
        double v = 0.03 + 0.95 * i / 48.0;
        Vec3 off{rng.bipolar() * 60, rng.bipolar() * 60, rng.bipolar() * 60};
        append(cells, place(redCell(16, 20, 12), c.at(v) + off, randomRotation(rng)));
    }
    m.meshes.push_back(named(cells, "cells", "cell"));
    // Lights sit a quarter and 70% of the way along the curve.
    m.lights = {{"Omni01", c.at(0.25), {1.0, 0.6, 0.5}, 900}, {"Omni02", c.at(0.7), {1.0, 0.45, 0.35}, 900}};
    addCamera(m, c.at(0.0), c.at(0.03));
    return m;
}

AnimationData tunnelAnimation()
{
    AnimationData a;
    a.length = 45000;
    Curve c = tunnelCurve();
    std::vector<std::pair<double, Vec3>> eye, target;
    // 13 keys are 3.75 s apart. The eye runs from v=0.02 to 0.92, bobbing up to 20 in z, and the
    // target stays 0.05 ahead on the curve, reaching 0.97 at the end.
    for (int i = 0; i <= 12; ++i) {
        double time = a.length * i / 12.0, v = 0.02 + 0.9 * i / 12.0;
        eye.push_back({time, c.at(v) + Vec3{0, 0, 20 * std::sin(i * 1.3)}});
        target.push_back({time, c.at(v + 0.05)});
    }
    a.tracks.push_back(pathTrack("Camera01", eye));
    a.tracks.push_back(pathTrack("Camera01.Target", target));
    return a;
}

} // namespace

const SceneMedia& tunnelMedia()
{
    static const SceneMedia row = {
        "Tunnel",
        {
            {"tunnel", "vessel", "dbeg",
                {{0.5f, 0.03f, 0.04f}, {0.9f, 0.15f, 0.1f}, {1.0f, 0.15f, 0.08f}, 3, 1.0, 0.3, 1.0, 31}},
            {"tunnel", "cell", "dbe",
                {{0.75f, 0.05f, 0.05f}, {0.4f, 0.0f, 0.02f}, {0.5f, 0.05f, 0.03f}, 2, 0.2, 0.5, 1.0, 32}},
        },
        {
            {"tunnel/tunnel.mm", tunnelModel, {{"tunnel/tunnel.ma", tunnelAnimation}}, {}, {}},
        },
    };
    return row;
}

} // namespace mediagen::models
