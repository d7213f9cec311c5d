#include "tools/mediagen/models/scenes.h"

#include "tools/mediagen/common/noise.h"
#include "tools/mediagen/common/random.h"
#include "tools/mediagen/models/kit.h"
#include "tools/mediagen/textures/textures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>

namespace mediagen::models {

namespace {

constexpr double kPi = std::numbers::pi;
using textures::Role;
using textures::Style;

// ---- materials and their textures ----------------------------------------------------------

struct TextureSet {
    const char* folder;
    const char* name;
    const char* roles;  // any of "dbeg"
    Style style;
};

// Every textured material of the show; a material named X uses folder/X_<role>.png.
const std::vector<TextureSet>& textureSets()
{
    static const std::vector<TextureSet> sets = {
        {"bagslogo", "bag", "dbe", {{0.55f, 0.02f, 0.03f}, {0.25f, 0.0f, 0.01f}, {0.45f, 0.02f, 0.02f}, 4, 0.5, 0.0, 1.0, 11}},
        {"bagslogo", "tube", "db", {{0.8f, 0.85f, 0.9f}, {0.6f, 0.1f, 0.1f}, {0, 0, 0}, 2, 0.2, 0.0, 0.3, 12}},
        {"bagslogo", "blood", "dbe", {{0.6f, 0.0f, 0.02f}, {0.3f, 0.0f, 0.0f}, {0.5f, 0.02f, 0.02f}, 3, 0.3, 0.0, 1.0, 13}},
        {"bagslogo", "logo", "dbe", {{0.7f, 0.04f, 0.05f}, {0.35f, 0.0f, 0.02f}, {0.35f, 0.01f, 0.02f}, 2, 0.6, 0.0, 1.0, 14}},
        {"heartbeat", "heart", "dbeg", {{0.6f, 0.06f, 0.07f}, {0.25f, 0.0f, 0.05f}, {0.6f, 0.05f, 0.05f}, 3, 1.0, 0.2, 1.0, 21}},
        {"heartbeat", "myocardium", "dbe", {{0.3f, 0.025f, 0.035f}, {0.5f, 0.12f, 0.1f}, {0.12f, 0.01f, 0.015f}, 6, 0.35, 0.7, 1.0, 25}},
        {"heartbeat", "artery", "dbe", {{0.55f, 0.05f, 0.08f}, {0.2f, 0.0f, 0.1f}, {0.45f, 0.03f, 0.08f}, 2, 0.8, 0.0, 1.0, 22}},
        {"heartbeat", "cable", "db", {{0.75f, 0.65f, 0.6f}, {0.4f, 0.3f, 0.3f}, {0, 0, 0}, 2, 0.1, 0.0, 1.0, 23}},
        {"heartbeat", "valve", "dbe", {{0.85f, 0.55f, 0.55f}, {0.6f, 0.2f, 0.25f}, {0.4f, 0.1f, 0.1f}, 2, 0.4, 0.3, 1.0, 24}},
        {"tunnel", "vessel", "dbeg", {{0.5f, 0.03f, 0.04f}, {0.9f, 0.15f, 0.1f}, {1.0f, 0.15f, 0.08f}, 3, 1.0, 0.3, 1.0, 31}},
        {"tunnel", "cell", "dbe", {{0.75f, 0.05f, 0.05f}, {0.4f, 0.0f, 0.02f}, {0.5f, 0.05f, 0.03f}, 2, 0.2, 0.5, 1.0, 32}},
        {"group", "redcell", "dbe", {{0.78f, 0.06f, 0.06f}, {0.45f, 0.0f, 0.03f}, {0.3f, 0.02f, 0.02f}, 2, 0.2, 0.5, 1.0, 41}},
        {"group", "whitecell", "dbe", {{0.85f, 0.82f, 0.8f}, {0.6f, 0.5f, 0.65f}, {0.2f, 0.15f, 0.25f}, 4, 0.3, 1.0, 1.0, 42}},
        {"lungs", "blue_glass", "dbe", {{0.07f, 0.2f, 0.45f}, {0.45f, 0.75f, 1.0f}, {0.04f, 0.18f, 0.45f}, 3, 0.8, 0.6, 1.0, 51}},
        {"lungs", "bronchi", "dbe", {{0.7f, 0.12f, 0.15f}, {0.9f, 0.4f, 0.4f}, {0.5f, 0.05f, 0.05f}, 2, 0.5, 0.3, 1.0, 52}},
        {"spine", "bone", "db", {{0.95f, 0.88f, 0.74f}, {0.7f, 0.6f, 0.45f}, {0, 0, 0}, 3, 0.3, 0.2, 1.0, 61}},
        {"spine", "disc", "dbe", {{0.82f, 0.72f, 0.7f}, {0.9f, 0.55f, 0.5f}, {0.25f, 0.08f, 0.05f}, 2, 0.4, 0.0, 1.0, 62}},
        {"spine", "yellow_glenz", "dbe", {{0.3f, 0.18f, 0.03f}, {0.9f, 0.65f, 0.25f}, {0.35f, 0.2f, 0.02f}, 3, 0.7, 0.5, 1.0, 63}},
        {"neuron", "neuron", "dbeg", {{0.45f, 0.15f, 0.7f}, {0.3f, 0.9f, 1.0f}, {0.25f, 0.7f, 1.0f}, 3, 1.0, 0.2, 1.0, 71}},
        {"neuron", "glenz", "dbe", {{0.12f, 0.07f, 0.3f}, {0.25f, 0.7f, 0.9f}, {0.1f, 0.25f, 0.5f}, 2, 0.8, 0.5, 1.0, 72}},
    };
    return sets;
}

const TextureSet& textureSet(const std::string& folder, const std::string& name)
{
    for (const TextureSet& t : textureSets())
        if (folder == t.folder && name == t.name)
            return t;
    throw std::runtime_error("no texture set " + folder + "/" + name);
}

// The renderer's Blinn terms: highlight strength is SpecularLevel x 8 and the exponent
// Glossiness x 150, so wet tissue sits near 0.2 / 0.6 and glass a little higher.
MaterialData material(const std::string& folder, const std::string& name, double specLevel, double gloss,
                      double opacity = 1.0)
{
    const TextureSet& t = textureSet(folder, name);
    MaterialData m;
    m.name = name;
    m.opacity = opacity;
    m.glossiness = gloss;
    m.specularLevel = specLevel;
    m.ambient = {0.06, 0.03, 0.03};
    for (const char* r = t.roles; *r; ++r)
        m.textures.push_back(name + "_" + std::string(1, *r) + ".png");
    return m;
}

// ---- common scene parts ----------------------------------------------------------------------

void addCamera(ModelData& m, Vec3 eye, Vec3 target)
{
    m.helpers.push_back({"Camera01", "", eye});
    m.helpers.push_back({"Camera01.Target", "", target});
}

TrackData pathTrack(const std::string& name, const std::vector<std::pair<double, Vec3>>& keys)
{
    TrackData t;
    t.name = name;
    for (const auto& [time, p] : keys) {
        Key k;
        k.time = time;
        k.position = p;
        t.keys.push_back(k);
    }
    return t;
}

MeshData named(MeshData m, const std::string& name, const std::string& material, const std::string& parent = "")
{
    m.name = name;
    m.material = material;
    m.parent = parent;
    return m;
}

// Organic surface relief from 3D gradient noise on the direction.
std::function<double(Vec3)> lumpy(uint32_t seed, double amount, double freq)
{
    auto noise = std::make_shared<Noise>(seed);
    return [noise, amount, freq](Vec3 d) { return 1.0 + amount * noise->fbm(d.x * freq, d.y * freq, d.z * freq, 3); };
}

// Red blood cell: a biconcave disc as a surface of revolution (profile over the upper and
// lower faces), radius r.
MeshData redCell(double r, int nu = 20, int nv = 12)
{
    auto profile = [r](double v) {
        double a = kPi * v;           // 0 bottom centre .. pi top centre
        double rr = r * std::sin(a);  // rim at v = 0.5
        // Thin in the middle, thick towards the rim: the dimple of a red cell.
        double thick = r * (0.12 + 0.5 * std::pow(std::sin(a * 0.5) * std::sin(a), 2.0)) * 0.6;
        double z = -std::cos(a) * thick;
        return std::pair<double, double>{rr, z};
    };
    return grid({nu, nv, 1, 1}, revolution(profile));
}

MeshData place(MeshData m, Vec3 offset, Quat q = {}, double scale = 1.0)
{
    auto rot = [&](Vec3 v) {
        Vec3 u{q.x, q.y, q.z};
        Vec3 t = 2.0 * cross(u, v);
        return v + q.w * t + cross(u, t);
    };
    for (Vertex& v : m.vertices) {
        v.p = rot(v.p * scale) + offset;
        v.n = rot(v.n);
    }
    return m;
}

Quat randomRotation(Rng& rng)
{
    return axisAngle({rng.bipolar(), rng.bipolar(), rng.bipolar() + 0.01}, rng.range(0, 360));
}

// ---- BagsLogo: the blood bag ------------------------------------------------------------------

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
    append(tubes, tube(Curve({{0, 0, 48}, {0, 0, 38}, {0, 0, 28}, {0, 0, 20}}), {12, 8, 1, 2, [](double) { return 5.0; }, {}, false}));
    // Drip chamber: a clear cylinder with rounded shoulders.
    auto chamber = [](double v) {
        double z = 20 - 70 * (1 - v);
        double r = 12 * std::pow(std::sin(kPi * std::clamp(v * 1.05, 0.0, 1.0)), 0.35) + 1.0;
        return std::pair<double, double>{r, z};
    };
    append(tubes, grid({24, 16, 1, 2}, revolution(chamber)));
    // The line leaves the chamber and curls down out of view.
    append(tubes, tube(Curve({{0, 0, -50}, {0, 0, -80}, {10, -10, -120}, {50, -30, -170}, {70, -60, -240}, {40, -80, -320}}),
                       {10, 60, 1, 12, [](double) { return 3.0; }, {}, false}));
    m.meshes.push_back(named(tubes, "line", "tube"));
    // Blood in the line: a thin core, and the drops that form and fall inside the chamber.
    for (int i = 0; i < 3; ++i) {
        MeshData drop = grid({16, 12, 1, 1}, blob({0, 0, 0}, {4.2, 4.2, 5.4}, [](Vec3 d) { return 1.0 - 0.25 * std::max(0.0, d.z); }));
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
    a.tracks.push_back(pathTrack("Camera01", {{0, {200, -260, 230}}, {5000, {90, -270, 170}}, {9000, {-20, -170, 60}},
                                              {13000, {-70, -110, 10}}, {17000, {-90, -100, -20}}, {24000, {-200, -60, -60}}}));
    a.tracks.push_back(pathTrack("Camera01.Target", {{0, {0, 0, 130}}, {5000, {0, 0, 110}}, {9000, {0, 0, 20}},
                                                     {13000, {0, 0, -5}}, {17000, {0, 0, -10}}, {24000, {0, 0, -40}}}));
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

// ---- BagsLogo: the title ----------------------------------------------------------------------

ModelData logo()
{
    ModelData m;
    m.materials = {material("bagslogo", "logo", 0.24, 0.75), material("bagslogo", "blood", 0.2, 0.7)};
    MeshData text = extrudedText("OSTIN", 56, 18, 1);
    m.meshes.push_back(named(text, "logo", "logo"));
    MeshData drop = grid({20, 16, 1, 1}, blob({0, 0, 0}, {4.5, 4.5, 6}, [](Vec3 d) { return 1.0 - 0.3 * std::max(0.0, d.z); }));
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
    a.tracks.push_back(pathTrack("Camera01", {{0, {-80, -420, 110}}, {5000, {-40, -380, 60}}, {10000, {0, -350, 30}},
                                              {15000, {30, -330, 15}}, {20000, {50, -315, 5}}}));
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

// ---- HeartBeat -------------------------------------------------------------------------------
//
// The heart is cut in two along the plane x = 0, which the camera (on the -y side) sees nearly
// edge on. The left half (x <= 0) is the heart's own morph family; the right half rides in the
// cable's meshes, which the show blends with exactly the heart's weights, so both halves beat
// as one. The two halves share every rim vertex in every shape and one pivot, the hinge at the
// apex, so the seam stays closed until heart_open.ma swings them apart.

constexpr int kHeartAround = 40;  // quads round one half
constexpr int kHeartAlong = 48;   // quads from the apex to the top
constexpr int kCapRings = 8;      // rings of the cut face, rim to middle
constexpr double kHeartTexU = 3;  // texture repeats round the whole heart
constexpr double kHeartTexV = 3;
const Vec3 kHeartHinge{0, 0, -50};
const double kHeartBeats[3] = {1.0, 0.9, 1.06};  // shape 0 at rest, 1 contracted, 2 filled
const double kOpenAngle = 34;                      // degrees each half swings out
const Vec3 kOpenShift{34, 0, -6};                  // and slides (x mirrored for the left half)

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
        double bowl = 1.0 - f * f * (3 - 2 * f);  // flat floor, then rising to a flat wall top
        return Vec3{side * 26.0 * bowl, p.y, p.z};
    };
    MeshData m = grid({2 * kHeartAlong, kCapRings, 1, 1}, cap);
    for (Vertex& vx : m.vertices) {
        vx.u = 0.5 + vx.p.y / 110.0;
        vx.v = 0.5 - vx.p.z / 110.0;
    }
    // Facing out of the half: towards +x on the left half, -x on the right.
    const Vertex& middle = m.vertices[2 * kHeartAlong + 1 + kHeartAlong / 2];  // on the flat floor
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
    flip(vl);  // seen from above: dP/du x dP/dv points down for this parametrisation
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
        append(vl, tube(Curve({top, lerp(top, foot, 0.5) + Vec3{0, 0, -3}, foot}), {6, 12, 1, 2, [](double) { return 1.2; }, {}, false}));
    }
    for (int side = -1; side <= 1; side += 2)
        append(vl, grid({16, 12, 1, 1}, blob({side * 15.0, 0, -40}, {7, 7, 10}, lumpy(2400 + static_cast<uint32_t>(side + 1), 0.1, 2.0))));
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
        std::vector<Vec3> pts{{26, -30, 60}, {40 + s, -45, 110}, {90 + s, -40, 150}, {160, -20 + s, 160}, {240, 0, 120}, {320, 20, 60}};
        MeshData cable = place(tube(Curve(pts), {10, 48, 1, 10, [](double) { return 4.0; }, {}, false}), -kHeartHinge);
        append(cable, heartHalf(k, 1, 1));
        m.meshes.push_back(named(cable, "cabo01_morph0" + std::to_string(k + 1), "cable_heart"));
        m.meshes.back().position = kHeartHinge;
    }
    // Arteries: shape 0 at rest, 1..4 carry the pulse from the heart outwards. Each leaves one
    // half, clear of the cut, and swings open with it; their points stay in world units, the
    // parent's hinge offset undone by their own.
    const std::vector<Vec3> a1{{-28, 5, 68}, {-38, 10, 110}, {-64, 20, 150}, {-120, 25, 170}, {-190, 20, 150}, {-250, 10, 100}};
    const std::vector<Vec3> a2{{24, 15, 72}, {28, 25, 120}, {22, 40, 170}, {0, 60, 220}, {-20, 70, 270}, {-30, 70, 330}};
    for (int k = 0; k < 5; ++k) {
        double at = k == 0 ? -1.0 : (k - 1) / 3.0;
        m.meshes.push_back(named(vessel(a1, 16, at), "arteria01_morph0" + std::to_string(k + 1), "artery", "heart_morph01"));
        m.meshes.back().position = -kHeartHinge;
    }
    for (int k = 0; k < 5; ++k) {
        double at = k == 0 ? -1.0 : (k - 1) / 3.0;
        m.meshes.push_back(named(vessel(a2, 13, at), "arteria02_morph0" + std::to_string(k + 1), "artery", "cabo01_morph01"));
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
    a.tracks.push_back(pathTrack("Camera01", {{0, {-130, -430, 130}}, {5000, {-50, -450, 90}}, {10000, {30, -420, 120}},
                                              {13000, {50, -190, 150}}, {18000, {0, -150, 160}}, {22000, {-40, -140, 150}}}));
    a.tracks.push_back(pathTrack("Camera01.Target", {{0, {0, 0, 50}}, {10000, {0, 0, 40}}, {13000, {0, 0, -5}}, {22000, {0, 0, -10}}}));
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

// ---- Tunnel ----------------------------------------------------------------------------------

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
    Rng rng(3102);
    MeshData cells;
    for (int i = 0; i < 48; ++i) {
        double v = 0.03 + 0.95 * i / 48.0;
        Vec3 off{rng.bipolar() * 60, rng.bipolar() * 60, rng.bipolar() * 60};
        append(cells, place(redCell(16, 20, 12), c.at(v) + off, randomRotation(rng)));
    }
    m.meshes.push_back(named(cells, "cells", "cell"));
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
    for (int i = 0; i <= 12; ++i) {
        double time = a.length * i / 12.0, v = 0.02 + 0.9 * i / 12.0;
        eye.push_back({time, c.at(v) + Vec3{0, 0, 20 * std::sin(i * 1.3)}});
        target.push_back({time, c.at(v + 0.05)});
    }
    a.tracks.push_back(pathTrack("Camera01", eye));
    a.tracks.push_back(pathTrack("Camera01.Target", target));
    return a;
}

// ---- Group -----------------------------------------------------------------------------------

ModelData groupModel()
{
    ModelData m;
    m.materials = {material("group", "redcell", 0.18, 0.55), material("group", "whitecell", 0.12, 0.4)};
    Rng rng(4101);
    const char* names[4] = {"cells_a", "cells_b", "cells_c", "cells_d"};
    for (int g = 0; g < 4; ++g) {
        MeshData red;
        for (int i = 0; i < 18; ++i) {
            Vec3 p{rng.bipolar() * 600, rng.bipolar() * 600, rng.bipolar() * 300};
            append(red, place(redCell(30, 24, 12), p, randomRotation(rng), rng.range(0.85, 1.15)));
        }
        m.meshes.push_back(named(red, names[g], "redcell"));
    }
    MeshData white;
    for (int i = 0; i < 10; ++i) {
        Vec3 p{rng.bipolar() * 550, rng.bipolar() * 550, rng.bipolar() * 280};
        append(white, place(grid({24, 16, 2, 2}, blob({0, 0, 0}, {40, 40, 40}, lumpy(4200 + static_cast<uint32_t>(i), 0.18, 2.2))), p));
    }
    m.meshes.push_back(named(white, "whitecells", "whitecell"));
    m.lights = {{"Omni01", {-500, -700, 500}, {1.0, 0.9, 0.85}, 0}, {"Omni02", {600, 400, -300}, {0.6, 0.15, 0.2}, 0}};
    addCamera(m, {-200, -700, 120}, {0, -300, 0});
    return m;
}

AnimationData groupAnimation()
{
    AnimationData a;
    a.length = 30000;
    a.tracks.push_back(pathTrack("Camera01", {{0, {-260, -760, 150}}, {10000, {-120, -720, 100}}, {20000, {40, -690, 60}},
                                              {30000, {180, -650, 30}}}));
    a.tracks.push_back(pathTrack("Camera01.Target", {{0, {-60, -360, 40}}, {15000, {0, -320, 0}}, {30000, {60, -280, -20}}}));
    // The crowd drifts and tumbles slowly, each group its own way.
    const char* names[5] = {"cells_a", "cells_b", "cells_c", "cells_d", "whitecells"};
    Rng rng(4102);
    for (int g = 0; g < 5; ++g) {
        TrackData t;
        t.name = names[g];
        Vec3 drift{rng.bipolar() * 120, rng.bipolar() * 120, rng.bipolar() * 60};
        Vec3 axis{rng.bipolar(), rng.bipolar(), 1};
        for (int i = 0; i <= 4; ++i) {
            Key k;
            k.time = a.length * i / 4.0;
            k.position = drift * (i / 4.0);
            k.rotation = axisAngle(axis, 6.0 * i);
            t.keys.push_back(k);
        }
        a.tracks.push_back(t);
    }
    return a;
}

// ---- Lungs -----------------------------------------------------------------------------------

// Each lung is scaled by `inflate` about its centre, which also moves out a little as it fills.
const Vec3 kLungRadii{66, 58, 130};
Vec3 lungCentre(int side, double inflate) { return {side * 80.0 * (0.9 + 0.1 * inflate), 0, -10}; }

MeshData lungPair(double inflate)
{
    MeshData both;
    for (int side = -1; side <= 1; side += 2) {
        auto relief = lumpy(5101 + static_cast<uint32_t>(side + 1), 0.05, 2.0);
        auto shape = [relief, side, inflate](Vec3 d) {
            double medial = std::max(0.0, -side * d.x);  // flattened towards the heart
            double base = std::max(0.0, -d.z);            // broad base, narrow apex
            double dome = std::max(0.0, -d.z - 0.75);     // hollow where it rests on the diaphragm
            // Oblique fissure between the lobes: a shallow groove round the lung.
            double f = d.z + 0.55 * d.y - 0.1;
            double fissure = 0.05 * std::exp(-f * f / 0.004);
            return (1.0 - 0.35 * medial * medial + 0.1 * base - 1.6 * dome * dome - fissure) * relief(d) *
                   (1 + 0.1 * (inflate - 1) * (1 - medial));
        };
        append(both, grid({48, 40, 3, 3}, blob(lungCentre(side, inflate), kLungRadii * inflate, shape)));
    }
    return both;
}

// The trachea and the bronchial tree in the lungs' shape `inflate`. Away from the carina (where
// the trachea forks) each branch point moves with its lung, scaled about the lung's centre
// like the lung itself, so the tree stays inside the glass; towards the carina the motion fades
// out, and the trachea stays put, so the fork never tears.
MeshData bronchialTree(double inflate)
{
    const Vec3 carina{0, 0, 70};
    MeshData tree = tube(Curve({{0, 0, 200}, {0, 0, 150}, {0, 0, 100}, carina}), {14, 16, 1, 4, [](double) { return 12.0; }, {}, false});
    for (int side = -1; side <= 1; side += 2) {
        TreeSpec spec{carina, {side * 0.5, 0.0, -0.85}, 70, 10, 5, 2, 38, 0.8, 0.2, static_cast<uint64_t>(5200 + side)};
        MeshData branches;
        for (const Branch& b : growTree(spec))
            append(branches, tube(Curve(b.points), {10, 10, 1, 2, [b](double v) { return b.r0 + (b.r1 - b.r0) * v; }, {}, false}));
        const Vec3 rest = lungCentre(side, 1.0), moved = lungCentre(side, inflate);
        for (Vertex& v : branches.vertices) {
            // Tips that reach towards the thin sides of the lung are drawn in, softly, to stay
            // well within its radii.
            Vec3 q = v.p - rest;
            const double medial = side * q.x < 0 ? 0.7 : 1.0;  // the inner face is flattened
            Vec3 unit{q.x / (kLungRadii.x * medial), q.y / kLungRadii.y, q.z / kLungRadii.z};
            double r = length(unit);
            if (r > 0.7)
                q = q * ((0.7 + 0.15 * std::tanh((r - 0.7) / 0.15)) / r);
            double f = std::clamp(length(v.p - carina) / 70.0, 0.0, 1.0);
            v.p = lerp(v.p, moved + q * inflate, f * f * (3 - 2 * f));
        }
        append(tree, branches);
    }
    return tree;
}

ModelData lungsModel()
{
    ModelData m;
    MaterialData glass = material("lungs", "blue_glass", 0.28, 0.7, 0.6);
    glass.emissive = {0.0, 0.05, 0.12};
    m.materials = {glass, material("lungs", "bronchi", 0.18, 0.55)};
    m.multiMaterials = {{"lungs_and_bronchi", {"blue_glass", "bronchi"}}};
    // The breath blends these meshes, so the bronchial tree rides in them beside the glass and
    // fills with the lungs.
    const double inflate[4] = {1.0, 1.05, 1.12, 0.97};
    for (int k = 0; k < 4; ++k) {
        MeshData lungs = lungPair(inflate[k]);
        append(lungs, bronchialTree(inflate[k]), 1);
        m.meshes.push_back(named(lungs, "cubo_morph0" + std::to_string(k + 1), "lungs_and_bronchi"));
    }
    m.lights = {{"Omni01", {-300, -400, 300}, {0.85, 0.92, 1.0}, 0}, {"Omni02", {300, 200, -200}, {0.2, 0.4, 0.9}, 0}};
    addCamera(m, {0, -420, 60}, {0, 0, 0});
    return m;
}

AnimationData lungsAnimation()
{
    AnimationData a;
    a.length = 60000;
    // The wide lens needs the camera close: it drifts in from the left, comes nearest while
    // the lungs fill with the one breath (40.8 to 57 s) and ends a little to their right.
    a.tracks.push_back(pathTrack("Camera01", {{0, {-200, -250, 120}}, {15000, {-90, -270, 70}}, {30000, {30, -250, 40}},
                                              {45000, {80, -220, 20}}, {60000, {150, -200, 0}}}));
    a.tracks.push_back(pathTrack("Camera01.Target", {{0, {0, 0, 30}}, {30000, {0, 0, 10}}, {60000, {0, 0, 0}}}));
    return a;
}

// ---- Spine -----------------------------------------------------------------------------------

Vec3 spineAt(double z) { return {0, 25 * std::sin(z / 260.0), 0}; }

MeshData vertebra(double scale, uint64_t seed)
{
    Rng rng(seed);
    auto body = [](double v) {
        double z = -11 + 22 * v;
        double r = 26 * std::pow(std::sin(kPi * std::clamp(v, 0.0, 1.0)), 0.25);
        return std::pair<double, double>{r, z};
    };
    MeshData m = grid({28, 10, 2, 1}, revolution(body));
    auto process = [&](std::vector<Vec3> pts, double r0, double r1) {
        append(m, tube(Curve(pts), {10, 12, 1, 2, [r0, r1](double v) { return r0 + (r1 - r0) * v; }, {}, true}));
    };
    double j = rng.range(-3, 3);
    process({{0, -20, 0}, {0, -40, -4}, {0, -62, -12 + j}, {0, -78, -20}}, 7, 4);     // spinous
    process({{-14, -18, 2}, {-32, -24, 2}, {-50, -26, 0 + j}}, 6, 3.5);               // transverse, left
    process({{14, -18, 2}, {32, -24, 2}, {50, -26, 0 - j}}, 6, 3.5);                  // transverse, right
    process({{-12, -16, 0}, {-6, -30, 4}, {6, -30, 4}, {12, -16, 0}}, 4, 4);          // arch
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
    const int count = 22;
    for (int i = 0; i < count; ++i) {
        double z = -650 + i * 60.0;
        double scale = 0.8 + 0.4 * i / count;
        append(bones, place(vertebra(scale, 6100 + static_cast<uint64_t>(i)), spineAt(z) + Vec3{0, 0, z}));
        auto disc = [scale](double v) {
            double r = 24 * scale * std::pow(std::sin(kPi * v), 0.3);
            return std::pair<double, double>{r, -8 + 16 * v};
        };
        append(discs, place(grid({24, 6, 2, 1}, revolution(disc)), spineAt(z + 30) + Vec3{0, 0, z + 30}));
    }
    m.meshes.push_back(named(bones, "vertebrae", "bone"));
    m.meshes.push_back(named(discs, "discs", "disc"));
    std::vector<Vec3> axis;
    for (int i = 0; i <= 12; ++i) {
        double z = -700 + i * 1400.0 / 12;
        axis.push_back(spineAt(z) + Vec3{0, -20, z});
    }
    auto noise = std::make_shared<Noise>(6200);
    MeshData shell = tube(Curve(axis), {36, 90, 3, 24, [](double v) { return 95 + 10 * std::sin(v * 40); },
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

// ---- Neuron ----------------------------------------------------------------------------------

// The whole cell as one mesh; `pulse` 0..1 swells the soma and sways the dendrites, with the
// same vertices in the same order for every value.
MeshData neuronShape(double pulse)
{
    MeshData m = grid({48, 36, 3, 3}, blob({0, 0, 0}, Vec3{55, 55, 50} * (1 + 0.12 * pulse), lumpy(7101, 0.12, 2.0)));
    auto sway = [pulse](Vec3 p) {
        return p + Vec3{std::sin(p.z * 0.02), std::cos(p.x * 0.02), std::sin(p.y * 0.02)} * (18 * pulse * length(p) / 200);
    };
    const Vec3 dirs[6] = {{1, 0.2, 0.6}, {-0.4, 1, 0.5}, {-0.6, -0.8, 0.7}, {0.3, -0.9, -0.4}, {-0.5, 0.6, -0.8}, {0.8, 0.7, -0.2}};
    for (int i = 0; i < 6; ++i) {
        Vec3 d = normalize(dirs[i]);
        TreeSpec spec{d * 40, d, 80, 9, 3, 2, 30, 0.75, 0.22, 7200 + static_cast<uint64_t>(i)};
        for (const Branch& b : growTree(spec)) {
            std::vector<Vec3> pts;
            for (const Vec3& p : b.points)
                pts.push_back(sway(p));
            append(m, tube(Curve(pts), {8, 10, 1, 2, [b](double v) { return b.r0 + (b.r1 - b.r0) * v; }, {}, b.depth == spec.depth}));
        }
    }
    // The axon with its myelin beads, leaving downwards and curling away.
    std::vector<Vec3> axon{{0, 0, -40}, {10, -10, -120}, {40, -20, -220}, {90, 0, -320}, {160, 40, -400}, {260, 60, -460}};
    for (Vec3& p : axon)
        p = sway(p);
    append(m, tube(Curve(axon), {10, 120, 1, 20,
                                 [](double v) { return 9.0 - 3.0 * v + 5.0 * std::pow(std::abs(std::sin(v * kPi * 9)), 6.0); },
                                 {}, false}));
    return m;
}

ModelData neuronModel()
{
    ModelData m;
    MaterialData glenz = material("neuron", "glenz", 0.28, 0.7, 0.5);
    glenz.emissive = {0.03, 0.02, 0.08};
    m.materials = {material("neuron", "neuron", 0.2, 0.6), glenz};
    m.meshes.push_back(named(neuronShape(0), "neuron_morph01", "neuron"));
    m.meshes.push_back(named(neuronShape(1), "neuron_morph02", "neuron"));
    MeshData shell = grid({48, 32, 4, 4}, blob({0, 0, -40}, {260, 260, 300}, lumpy(7300, 0.08, 1.5)));
    m.meshes.push_back(named(shell, "glass", "glenz"));
    m.lights = {{"Omni01", {-300, -350, 250}, {0.7, 0.5, 1.0}, 0}, {"Omni02", {300, 250, -200}, {0.2, 0.8, 1.0}, 0}};
    addCamera(m, {0, -520, 100}, {0, 0, -40});
    return m;
}

AnimationData neuronAnimation()
{
    AnimationData a;
    a.length = 60000;
    std::vector<std::pair<double, Vec3>> eye;
    for (int i = 0; i <= 6; ++i) {
        double ang = -kPi / 2 + 0.9 * i / 6.0 * kPi;
        double r = 520 - 120 * i / 6.0;
        eye.push_back({a.length * i / 6.0, Vec3{r * std::cos(ang), r * std::sin(ang), 120 - 30.0 * i}});
    }
    a.tracks.push_back(pathTrack("Camera01", eye));
    a.tracks.push_back(pathTrack("Camera01.Target", {{0, {0, 0, -20}}, {30000, {20, 0, -60}}, {60000, {40, 0, -100}}}));
    return a;
}

// A picture wanted by several files, made by whichever asks first (the files may be made on
// different threads) and dropped once every user has had it; asked again, it is made again.
class SharedPicture {
public:
    SharedPicture(std::function<Image()> make, int users) : m_make(std::move(make)), m_users(users) {}

    Image take()
    {
        std::lock_guard lock(m_mutex);
        if (!m_picture)
            m_picture = std::make_unique<Image>(m_make());
        Image copy = *m_picture;
        if (--m_users <= 0)
            m_picture.reset();
        return copy;
    }

private:
    std::mutex m_mutex;
    std::function<Image()> m_make;
    std::unique_ptr<Image> m_picture;
    int m_users;
};

std::vector<std::string> numbered(const std::string& prefix, int count)
{
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(prefix + (i < 10 ? "0" : "") + std::to_string(i));
    return out;
}

std::vector<std::string> allButFirst(const std::vector<std::vector<std::string>>& lists)
{
    std::vector<std::string> out;
    for (const auto& l : lists)
        out.insert(out.end(), l.begin() + 1, l.end());
    return out;
}

SceneModel scene(std::string path, std::vector<std::string> anims, std::vector<std::vector<std::string>> morphs = {},
                 std::vector<std::string> materials = {})
{
    SceneModel s{std::move(path), std::move(anims), allButFirst(morphs), morphs, std::move(materials)};
    return s;
}

} // namespace

const std::vector<SceneModel>& sceneModels()
{
    static const std::vector<SceneModel> scenes = {
        scene("bagslogo/bloodbag.mm", {"bagslogo/bloodbag.ma"}),
        scene("bagslogo/logotipo.mm", {"bagslogo/logotipo.ma"}),
        scene("heartbeat/heart_open.mm", {"heartbeat/heart_beat.ma", "heartbeat/heart_open.ma"},
              {numbered("heart_morph", 3), numbered("cabo01_morph", 3), numbered("arteria01_morph", 5),
               numbered("arteria02_morph", 5)}),
        scene("tunnel/tunnel.mm", {"tunnel/tunnel.ma"}),
        scene("group/group.mm", {"group/group.ma"}),
        scene("lungs/lungs.mm", {"lungs/lungs.ma"}, {numbered("cubo_morph", 4)}, {"blue_glass"}),
        scene("spine/spine.mm", {"spine/spine.ma"}, {}, {"yellow_glenz"}),
        scene("neuron/neuron.mm", {"neuron/neuron.ma"}, {numbered("neuron_morph", 2)}, {"glenz"}),
    };
    return scenes;
}

ModelData buildModel(const std::string& path)
{
    static const std::map<std::string, ModelData (*)()> builders = {
        {"bagslogo/bloodbag.mm", bloodBag}, {"bagslogo/logotipo.mm", logo}, {"heartbeat/heart_open.mm", heart},
        {"tunnel/tunnel.mm", tunnelModel},  {"group/group.mm", groupModel}, {"lungs/lungs.mm", lungsModel},
        {"spine/spine.mm", spineModel},     {"neuron/neuron.mm", neuronModel},
    };
    return builders.at(path)();
}

AnimationData buildAnimation(const std::string& path)
{
    static const std::map<std::string, AnimationData (*)()> builders = {
        {"bagslogo/bloodbag.ma", bloodBagAnimation}, {"bagslogo/logotipo.ma", logoAnimation},
        {"heartbeat/heart_beat.ma", heartBeatAnimation}, {"heartbeat/heart_open.ma", heartOpenAnimation},
        {"tunnel/tunnel.ma", tunnelAnimation},       {"group/group.ma", groupAnimation},
        {"lungs/lungs.ma", lungsAnimation},          {"spine/spine.ma", spineAnimation},
        {"neuron/neuron.ma", neuronAnimation},
    };
    return builders.at(path)();
}

std::vector<MediaFile> modelFiles()
{
    std::vector<MediaFile> out;
    for (const SceneModel& s : sceneModels()) {
        std::string path = s.path;
        out.push_back({path, [path] { return writeModel(buildModel(path)); }});
    }
    for (const SceneModel& s : sceneModels())
        for (const std::string& a : s.animations)
            out.push_back({a, [a] { return writeAnimation(buildAnimation(a)); }});
    // Each texture picture is made once and written twice: as the PNG the materials name and as
    // its 8-bit TGA copy for the software renderer.
    for (const TextureSet& t : textureSets()) {
        for (const char* r = t.roles; *r; ++r) {
            Role role = *r == 'd' ? Role::Diffuse : *r == 'b' ? Role::Bump : *r == 'e' ? Role::Emissive : Role::Glow;
            Style style = t.style;
            auto picture = std::make_shared<SharedPicture>([style, role] { return textures::render(style, role); }, 2);
            const std::string base = std::string(t.folder) + "/" + t.name + "_" + *r;
            out.push_back({base + ".png", [picture, role] { return textures::encodePng(picture->take(), role); }});
            out.push_back({base + ".tga", [picture] { return textures::encodeTga(picture->take()); }});
        }
    }
    return out;
}

} // namespace mediagen::models
