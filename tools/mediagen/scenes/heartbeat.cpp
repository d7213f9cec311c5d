// The HeartBeat scene's media: the heart that beats and opens.
#include "tools/mediagen/scenes/parts.h"

#include "tools/mediagen/common/noise.h"
#include "tools/mediagen/common/random.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace mediagen::models {

namespace {

//
// The heart is cut in two along the plane x = 0, which the camera (on the -y side) sees nearly
// edge on. The left half (x <= 0) is the heart's own morph family; the right half rides in the
// cable's meshes, which the show blends with exactly the heart's weights, so both halves beat
// as one. The two halves share every rim vertex in every shape and one pivot, the hinge at the
// apex, so the seam stays closed until heart_open.ma swings them apart.

constexpr int kHeartAround = 40; // quads round one half
constexpr int kHeartAlong = 48;  // quads from the apex to the top
constexpr int kCapRings = 8;     // rings of the cut face, rim to middle
constexpr double kHeartTexU = 3; // texture repeats round the whole heart
constexpr double kHeartTexV = 3;
const Vec3 kHeartHinge{0, 0, -50};
const double kHeartBeats[3] = {1.0, 0.9, 1.06}; // shape 0 at rest, 1 contracted, 2 filled
const double kOpenAngle = 34;                   // degrees each half swings out
const Vec3 kOpenShift{34, 0, -6};               // and slides (x mirrored for the left half)

// The heart: a lumpy cone with two shoulders; `beat` scales it (contraction < 1 < filling).
Surface heartSurface(double beat, double twist)
{
    auto relief = lumpy(2101, 0.06, 2.5);
    auto shape = [relief, twist](Vec3 d) {
        double apex = std::max(0.0, -d.z);
        // Fading towards the top pole, where the direction's angle round Z is undefined.
        double rho = std::sqrt(d.x * d.x + d.y * d.y);
        double shoulders = 0.11 * std::cos(2 * std::atan2(d.y, d.x) + twist) * rho * std::max(0.0, d.z);
        return (1.0 - 0.38 * apex * apex) * relief(d) + shoulders;
    };
    return blob({0, 0, 0}, Vec3{68, 58, 88} * beat, shape);
}

// The surface's parameter u of the cut meridians: x = 0 there, since the blob displaces along
// its direction and the direction has x = cos(2 pi u) = 0.
constexpr double kCutBack = 0.25, kCutFront = 0.75;

// Half of the heart's skin: side -1 is u in [0.25, 0.75] (x <= 0), side +1 is u in [0.75, 1.25].
// Both halves evaluate the cut meridians at the very same parameters and put them exactly on
// the plane, so their rims are identical; texture coordinates continue the whole heart's (they
// differ by whole repeats at u = 0.25), so the seam does not show either.
MeshData heartShell(const Surface& s, int side)
{
    const double u0 = side < 0 ? kCutBack : kCutFront;
    Surface half = [s, u0](double u, double v) {
        double uu = u0 + 0.5 * u;
        return s(uu >= 1.0 ? uu - 1.0 : uu, v);
    };
    MeshData m = grid({kHeartAround, kHeartAlong, 1, kHeartTexV}, half);
    const size_t row = kHeartAround + 1;
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        Vertex& vx = m.vertices[i];
        vx.u = kHeartTexU * (u0 + 0.5 * vx.u);
        if (i % row == 0 || i % row == row - 1)
            vx.p.x = 0;
        // The poles' rows are one point each (sin(pi) is not quite 0), so the skin closes there.
        if (i < row || i >= m.vertices.size() - row)
            vx.p = {0, 0, m.vertices[i < row ? 0 : m.vertices.size() - row].p.z};
    }
    return m;
}

// The rim vertex of a shell on meridian u = kCutBack or kCutFront at row j.
const Vertex& shellRim(const MeshData& shell, int side, double meridian, int j)
{
    const bool first = (side < 0) == (meridian == kCutBack);
    return shell.vertices[static_cast<size_t>(j) * (kHeartAround + 1) + (first ? 0 : kHeartAround)];
}

// The cut face of a half: the rim (up one cut meridian, down the other) drawn in to the middle in
// rings and sunk into the half like a ventricle, so an opened half shows a chamber in a thick
// wall rather than the inside of a shell. Its outer ring is the shell's rim, vertex for vertex.
MeshData heartCap(const Surface& s, int side, const MeshData& shell)
{
    auto rim = [s](double t) { return t <= 0.5 ? s(kCutBack, 2 * t) : s(kCutFront, 2 - 2 * t); };
    Surface cap = [rim, side](double t, double r) {
        Vec3 p = rim(t) * r;
        double f = std::clamp((r - 0.3) / 0.55, 0.0, 1.0);
        double bowl = 1.0 - f * f * (3 - 2 * f); // flat floor, then rising to a flat wall top
        return Vec3{side * 26.0 * bowl, p.y, p.z};
    };
    MeshData m = grid({2 * kHeartAlong, kCapRings, 1, 1}, cap);
    for (Vertex& vx : m.vertices) {
        vx.u = 0.5 + vx.p.y / 110.0;
        vx.v = 0.5 - vx.p.z / 110.0;
    }
    // Facing out of the half: towards +x on the left half, -x on the right.
    const Vertex& middle = m.vertices[2 * kHeartAlong + 1 + kHeartAlong / 2]; // on the flat floor
    if (middle.n.x * side > 0)
        flip(m);
    const size_t outer = static_cast<size_t>(kCapRings) * (2 * kHeartAlong + 1);
    for (int i = 0; i <= 2 * kHeartAlong; ++i) {
        const bool back = i <= kHeartAlong;
        m.vertices[outer + static_cast<size_t>(i)].p =
            shellRim(shell, side, back ? kCutBack : kCutFront, back ? i : 2 * kHeartAlong - i).p;
    }
    return m;
}

// One half in one shape, around the hinge; its skin uses sub-material `skin`, its cut face the
// next one.
MeshData heartHalf(int shape, int side, uint16_t skin)
{
    Surface s = heartSurface(kHeartBeats[shape], 0.15 * shape);
    MeshData shell = heartShell(s, side);
    MeshData half;
    append(half, shell, skin);
    append(half, heartCap(s, side, shell), static_cast<uint16_t>(skin + 1));
    return place(half, -kHeartHinge);
}

// A vessel leaving the heart: a bulge of blood travels along it (`pulseAt` in [0, 1], < 0 none).
MeshData vessel(const std::vector<Vec3>& pts, double r, double pulseAt, int along = 48)
{
    TubeSpec t{14, along, 1, 8, [r](double v) { return r * (1.0 - 0.35 * v); },
        [pulseAt](double, double v) {
            if (pulseAt < 0)
                return 1.0;
            double d = (v - pulseAt) / 0.12;
            return 1.0 + 0.35 * std::exp(-d * d);
        },
        false};
    return tube(Curve(pts), t);
}

// The valve the opened heart shows: three cusps meeting in the middle, a ring, and fine chordae
// down to two papillary muscles, all inside the closed heart.
MeshData valveMesh()
{
    Surface valve = [](double u, double v) {
        double a = 2 * kPi * u, r = 42 * v;
        double cusp = std::pow(std::abs(std::cos(1.5 * a)), 0.6);
        return Vec3{r * std::cos(a), r * std::sin(a), 10 * (1 - v) * (0.4 + 0.6 * cusp) - 6 * v * v};
    };
    MeshData vl = grid({48, 12, 2, 1}, valve);
    flip(vl); // seen from above: dP/du x dP/dv points down for this parametrisation
    MeshData ring = tube(Curve([] {
        std::vector<Vec3> c;
        for (int i = 0; i <= 20; ++i)
            c.push_back({42 * std::cos(2 * kPi * i / 20), 42 * std::sin(2 * kPi * i / 20), -6});
        return c;
    }()),
        {10, 60, 1, 6, [](double) { return 5.0; }, {}, false});
    append(vl, ring);
    // The cords start under the cusps, so their ends stay hidden below the leaflets.
    for (int i = 0; i < 8; ++i) {
        double a = 2 * kPi * (i + 0.5) / 8;
        Vec3 top{30 * std::cos(a), 30 * std::sin(a), -5};
        Vec3 foot{i < 4 ? 15.0 : -15.0, 0, -34};
        append(vl,
            tube(Curve({top, lerp(top, foot, 0.5) + Vec3{0, 0, -3}, foot}),
                {6, 12, 1, 2, [](double) { return 1.2; }, {}, false}));
    }
    for (int side = -1; side <= 1; side += 2)
        append(vl,
            grid({16, 12, 1, 1},
                blob({side * 15.0, 0, -40}, {7, 7, 10}, lumpy(2400 + static_cast<uint32_t>(side + 1), 0.1, 2.0))));
    return vl;
}

ModelData heart()
{
    ModelData m;
    m.materials = {material("heartbeat", "heart", 0.2, 0.6), material("heartbeat", "myocardium", 0.08, 0.35),
        material("heartbeat", "artery", 0.18, 0.55), material("heartbeat", "cable", 0.14, 0.5),
        material("heartbeat", "valve", 0.16, 0.5)};
    m.multiMaterials = {{"heart_half", {"heart", "myocardium"}}, {"cable_heart", {"cable", "heart", "myocardium"}}};
    for (int k = 0; k < 3; ++k) {
        m.meshes.push_back(named(heartHalf(k, -1, 0), "heart_morph0" + std::to_string(k + 1), "heart_half"));
        m.meshes.back().position = kHeartHinge;
    }
    // The cable sways with the beat; it leaves the right half, whose skin and cut face it carries.
    for (int k = 0; k < 3; ++k) {
        double s = (k == 0 ? 0 : (k == 1 ? -1 : 1)) * 8.0;
        std::vector<Vec3> pts{
            {26, -30, 60}, {40 + s, -45, 110}, {90 + s, -40, 150}, {160, -20 + s, 160}, {240, 0, 120}, {320, 20, 60}};
        MeshData cable = place(tube(Curve(pts), {10, 48, 1, 10, [](double) { return 4.0; }, {}, false}), -kHeartHinge);
        append(cable, heartHalf(k, 1, 1));
        m.meshes.push_back(named(cable, "cabo01_morph0" + std::to_string(k + 1), "cable_heart"));
        m.meshes.back().position = kHeartHinge;
    }
    // Arteries: shape 0 at rest, 1..4 carry the pulse from the heart outwards. Each leaves one
    // half, clear of the cut, and swings open with it; their points stay in world units, the
    // parent's hinge offset undone by their own.
    const std::vector<Vec3> a1{
        {-28, 5, 68}, {-38, 10, 110}, {-64, 20, 150}, {-120, 25, 170}, {-190, 20, 150}, {-250, 10, 100}};
    const std::vector<Vec3> a2{
        {24, 15, 72}, {28, 25, 120}, {22, 40, 170}, {0, 60, 220}, {-20, 70, 270}, {-30, 70, 330}};
    for (int k = 0; k < 5; ++k) {
        double at = k == 0 ? -1.0 : (k - 1) / 3.0;
        m.meshes.push_back(
            named(vessel(a1, 16, at), "arteria01_morph0" + std::to_string(k + 1), "artery", "heart_morph01"));
        m.meshes.back().position = -kHeartHinge;
    }
    for (int k = 0; k < 5; ++k) {
        double at = k == 0 ? -1.0 : (k - 1) / 3.0;
        m.meshes.push_back(
            named(vessel(a2, 13, at), "arteria02_morph0" + std::to_string(k + 1), "artery", "cabo01_morph01"));
        m.meshes.back().position = -kHeartHinge;
    }
    m.meshes.push_back(named(valveMesh(), "valve", "valve"));
    m.meshes.back().position = {0, 0, 10};
    m.lights = {{"Omni01", {-200, -320, 260}, {1.0, 0.9, 0.85}, 0}, {"Omni02", {260, 120, -60}, {0.7, 0.1, 0.15}, 0}};
    addCamera(m, {-130, -430, 130}, {0, 0, 50});
    return m;
}

AnimationData heartBeatAnimation()
{
    AnimationData a;
    a.length = 22000;
    // Around the beating heart, then down onto the valve once the heart has opened.
    a.tracks.push_back(pathTrack("Camera01",
        {{0, {-130, -430, 130}}, {5000, {-50, -450, 90}}, {10000, {30, -420, 120}}, {13000, {50, -190, 150}},
            {18000, {0, -150, 160}}, {22000, {-40, -140, 150}}}));
    a.tracks.push_back(pathTrack(
        "Camera01.Target", {{0, {0, 0, 50}}, {10000, {0, 0, 40}}, {13000, {0, 0, -5}}, {22000, {0, 0, -10}}}));
    return a;
}

// One half's hinge track: closed until 10 s, then it swings out about the apex and slides
// sideways with an eased start and stop (the engine moves objects linearly between keys, so
// the easing is sampled), and keeps drifting open slowly to the end.
TrackData hingeTrack(const std::string& name, int side)
{
    TrackData t;
    t.name = name;
    auto key = [&](double time, double open) {
        Key k;
        k.time = time;
        k.position = kHeartHinge + Vec3{side * kOpenShift.x, kOpenShift.y, kOpenShift.z} * open;
        k.rotation = axisAngle({0, 1, 0}, side * kOpenAngle * open);
        t.keys.push_back(k);
    };
    key(0, 0);
    const double from = 10000, to = 12200;
    for (int i = 0; i <= 11; ++i) {
        double f = i / 11.0;
        key(from + (to - from) * f, f * f * (3 - 2 * f));
    }
    key(22000, 1.12);
    return t;
}

AnimationData heartOpenAnimation()
{
    AnimationData a;
    a.length = 22000;
    // From 10 s the heart opens: its halves (with their vessels, their children) swing apart
    // and leave the valve standing between them.
    a.tracks.push_back(hingeTrack("heart_morph01", -1));
    a.tracks.push_back(hingeTrack("cabo01_morph01", 1));
    return a;
}

} // namespace

const SceneMedia& heartBeatMedia()
{
    static const SceneMedia row = {
        "HeartBeat",
        {
            {"heartbeat", "heart", "dbeg",
                {{0.6f, 0.06f, 0.07f}, {0.25f, 0.0f, 0.05f}, {0.6f, 0.05f, 0.05f}, 3, 1.0, 0.2, 1.0, 21}},
            {"heartbeat", "myocardium", "dbe",
                {{0.3f, 0.025f, 0.035f}, {0.5f, 0.12f, 0.1f}, {0.12f, 0.01f, 0.015f}, 6, 0.35, 0.7, 1.0, 25}},
            {"heartbeat", "artery", "dbe",
                {{0.55f, 0.05f, 0.08f}, {0.2f, 0.0f, 0.1f}, {0.45f, 0.03f, 0.08f}, 2, 0.8, 0.0, 1.0, 22}},
            {"heartbeat", "cable", "db", {{0.75f, 0.65f, 0.6f}, {0.4f, 0.3f, 0.3f}, {0, 0, 0}, 2, 0.1, 0.0, 1.0, 23}},
            {"heartbeat", "valve", "dbe",
                {{0.85f, 0.55f, 0.55f}, {0.6f, 0.2f, 0.25f}, {0.4f, 0.1f, 0.1f}, 2, 0.4, 0.3, 1.0, 24}},
        },
        {
            {"heartbeat/heart_open.mm", heart,
                {{"heartbeat/heart_beat.ma", heartBeatAnimation}, {"heartbeat/heart_open.ma", heartOpenAnimation}},
                {numbered("heart_morph", 3), numbered("cabo01_morph", 3), numbered("arteria01_morph", 5),
                    numbered("arteria02_morph", 5)},
                {}},
        },
    };
    return row;
}

} // namespace mediagen::models
