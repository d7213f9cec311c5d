// The Lungs scene's media: the breathing lungs and their bronchial tree.
#include "tools/mediagen/scenes/parts.h"

#include "tools/mediagen/common/noise.h"
#include "tools/mediagen/common/random.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace mediagen::models {

namespace {

// Each lung is scaled by `inflate` about its centre, which also moves out a little as it fills.
const Vec3 kLungRadii{66, 58, 130};
Vec3 lungCentre(int side, double inflate) { return {side * 80.0 * (0.9 + 0.1 * inflate), 0, -10}; }

MeshData lungPair(double inflate)
{
    MeshData both;
    for (int side = -1; side <= 1; side += 2) {
        auto relief = lumpy(5101 + static_cast<uint32_t>(side + 1), 0.05, 2.0);
        auto shape = [relief, side, inflate](Vec3 d) {
            double medial = std::max(0.0, -side * d.x); // flattened towards the heart
            double base = std::max(0.0, -d.z);          // broad base, narrow apex
            double dome = std::max(0.0, -d.z - 0.75);   // hollow where it rests on the diaphragm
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
    MeshData tree = tube(
        Curve({{0, 0, 200}, {0, 0, 150}, {0, 0, 100}, carina}), {14, 16, 1, 4, [](double) { return 12.0; }, {}, false});
    for (int side = -1; side <= 1; side += 2) {
        TreeSpec spec{carina, {side * 0.5, 0.0, -0.85}, 70, 10, 5, 2, 38, 0.8, 0.2, static_cast<uint64_t>(5200 + side)};
        MeshData branches;
        for (const Branch& b : growTree(spec))
            append(branches,
                tube(Curve(b.points), {10, 10, 1, 2, [b](double v) { return b.r0 + (b.r1 - b.r0) * v; }, {}, false}));
        const Vec3 rest = lungCentre(side, 1.0), moved = lungCentre(side, inflate);
        for (Vertex& v : branches.vertices) {
            // Tips that reach towards the thin sides of the lung are drawn in, softly, to stay
            // well within its radii.
            Vec3 q = v.p - rest;
            const double medial = side * q.x < 0 ? 0.7 : 1.0; // the inner face is flattened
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
    a.tracks.push_back(pathTrack("Camera01",
        {{0, {-200, -250, 120}}, {15000, {-90, -270, 70}}, {30000, {30, -250, 40}}, {45000, {80, -220, 20}},
            {60000, {150, -200, 0}}}));
    a.tracks.push_back(pathTrack("Camera01.Target", {{0, {0, 0, 30}}, {30000, {0, 0, 10}}, {60000, {0, 0, 0}}}));
    return a;
}

} // namespace

const SceneMedia& lungsMedia()
{
    static const SceneMedia row = {
        "Lungs",
        {
            {"lungs", "blue_glass", "dbe",
                {{0.07f, 0.2f, 0.45f}, {0.45f, 0.75f, 1.0f}, {0.04f, 0.18f, 0.45f}, 3, 0.8, 0.6, 1.0, 51}},
            {"lungs", "bronchi", "dbe",
                {{0.7f, 0.12f, 0.15f}, {0.9f, 0.4f, 0.4f}, {0.5f, 0.05f, 0.05f}, 2, 0.5, 0.3, 1.0, 52}},
        },
        {
            {"lungs/lungs.mm", lungsModel, {{"lungs/lungs.ma", lungsAnimation}}, {numbered("cubo_morph", 4)},
                {"blue_glass"}},
        },
    };
    return row;
}

} // namespace mediagen::models
