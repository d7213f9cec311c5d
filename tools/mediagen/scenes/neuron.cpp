// The Neuron scene's media: the pulsing neuron in its glass.
#include "tools/mediagen/scenes/parts.h"

#include "tools/mediagen/common/noise.h"
#include "tools/mediagen/common/random.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace mediagen::models {

namespace {

// The whole cell as one mesh; `pulse` 0..1 swells the soma and sways the dendrites, with the
// same vertices in the same order for every value.
MeshData neuronShape(double pulse)
{
    // The soma is a lumpy blob whose radii grow by 12% at full pulse: 55 becomes 61.6 across and
    // 50 becomes 56 in height.
    MeshData m = grid({48, 36, 3, 3}, blob({0, 0, 0}, Vec3{55, 55, 50} * (1 + 0.12 * pulse), lumpy(7101, 0.12, 2.0)));
    // Offsets a point along sines and cosines of its own coordinates, scaled by 18·pulse·|p|/200.
    // The offset is zero at pulse 0 and grows with distance from the centre, so at pulse 1 a point
    // 200 out moves up to 18 on each axis. Only positions depend on pulse, never counts or seeds.
    auto sway = [pulse](Vec3 p) {
        return p +
            Vec3{std::sin(p.z * 0.02), std::cos(p.x * 0.02), std::sin(p.y * 0.02)} * (18 * pulse * length(p) / 200);
    };
    // Six dendrite directions, normalized before use, so their lengths here carry no meaning.
    const Vec3 dirs[6] = {
        {1, 0.2, 0.6}, {-0.4, 1, 0.5}, {-0.6, -0.8, 0.7}, {0.3, -0.9, -0.4}, {-0.5, 0.6, -0.8}, {0.8, 0.7, -0.2}};
    for (int i = 0; i < 6; ++i) {
        Vec3 d = normalize(dirs[i]);
        // Each tree starts 40 units out along its direction, inside the soma's 50 to 55 radius.
        // Its seed, 7200+i, and every other field are independent of pulse, so both morphs grow
        // from identical specs.
        TreeSpec spec{d * 40, d, 80, 9, 3, 2, 30, 0.75, 0.22, 7200 + static_cast<uint64_t>(i)};
        for (const Branch& b : growTree(spec)) {
            std::vector<Vec3> pts;
            for (const Vec3& p : b.points)
                pts.push_back(sway(p));
            // The final flag is set only for branches at the tree's deepest level.
            append(m,
                tube(Curve(pts),
                    {8, 10, 1, 2, [b](double v) { return b.r0 + (b.r1 - b.r0) * v; }, {}, b.depth == spec.depth}));
        }
    }
    // The axon with its myelin beads, leaving downwards and curling away.
    std::vector<Vec3> axon{
        {0, 0, -40}, {10, -10, -120}, {40, -20, -220}, {90, 0, -320}, {160, 40, -400}, {260, 60, -460}};
    // The axon sways through the same function, so it moves in step with the dendrites.
    for (Vec3& p : axon)
        p = sway(p);
    // The radius tapers from 9 to 6 along the axon, plus up to 5 from |sin(9πv)|⁶. That gives nine
    // narrow beads; the first peaks near v≈0.056 with radius ≈13.8.
    append(m,
        tube(Curve(axon),
            {10, 120, 1, 20,
                [](double v) { return 9.0 - 3.0 * v + 5.0 * std::pow(std::abs(std::sin(v * kPi * 9)), 6.0); }, {},
                false}));
    return m;
}

// The two morphs are pulse 0 and pulse 1 with the same material. The glass shell is a separate,
// unblended mesh.
ModelData neuronModel()
{
    ModelData m;
    MaterialData glenz = material("neuron", "glenz", 0.28, 0.7, 0.5);
    glenz.emissive = {0.03, 0.02, 0.08};
    m.materials = {material("neuron", "neuron", 0.2, 0.6), glenz};
    m.meshes.push_back(named(neuronShape(0), "neuron_morph01", "neuron"));
    m.meshes.push_back(named(neuronShape(1), "neuron_morph02", "neuron"));
    // The shell is centred 40 below the soma, the same point the camera looks at.
    MeshData shell = grid({48, 32, 4, 4}, blob({0, 0, -40}, {260, 260, 300}, lumpy(7300, 0.08, 1.5)));
    m.meshes.push_back(named(shell, "glass", "glenz"));
    m.lights = {{"Omni01", {-300, -350, 250}, {0.7, 0.5, 1.0}, 0}, {"Omni02", {300, 250, -200}, {0.2, 0.8, 1.0}, 0}};
    addCamera(m, {0, -520, 100}, {0, 0, -40});
    return m;
}

// Seven eye keys are 10 s apart. The angle sweeps 0.9π from −90° to 72°, the radius closes from
// 520 to 400 and the height falls from 120 to −60.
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

} // namespace

// Built once on first call. material() in neuronModel searches these folder/name pairs.
// numbered("neuron_morph", 2) yields exactly the two mesh names neuronModel gives its pulse
// shapes.
const SceneMedia& neuronMedia()
{
    static const SceneMedia row = {
        "Neuron",
        {
            {"neuron", "neuron", "dbeg",
                {{0.45f, 0.15f, 0.7f}, {0.3f, 0.9f, 1.0f}, {0.25f, 0.7f, 1.0f}, 3, 1.0, 0.2, 1.0, 71}},
            {"neuron", "glenz", "dbe",
                {{0.12f, 0.07f, 0.3f}, {0.25f, 0.7f, 0.9f}, {0.1f, 0.25f, 0.5f}, 2, 0.8, 0.5, 1.0, 72}},
        },
        {
            {"neuron/neuron.mm", neuronModel, {{"neuron/neuron.ma", neuronAnimation}}, {numbered("neuron_morph", 2)},
                {"glenz"}},
        },
    };
    return row;
}

} // namespace mediagen::models
