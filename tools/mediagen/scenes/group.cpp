// The Group scene's media: the crowd of blood cells.
#include "tools/mediagen/scenes/parts.h"

#include "tools/mediagen/common/noise.h"
#include "tools/mediagen/common/random.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace mediagen::models {

namespace {

// Builds the Group scene's model and animation. groupModel merges eighteen placed red cells into
// each of four meshes and ten lumpy blobs into one white-cell mesh, then adds two lights and a
// camera. groupAnimation gives each of those five meshes a five-key track that drifts and turns
// it, matched by name. groupMedia ties both to group/group.mm and group/group.ma.
ModelData groupModel()
{
    ModelData m;
    m.materials = {material("group", "redcell", 0.18, 0.55), material("group", "whitecell", 0.12, 0.4)};
    Rng rng(4101);
    const char* names[4] = {"cells_a", "cells_b", "cells_c", "cells_d"};
    for (int g = 0; g < 4; ++g) {
        MeshData red;
        for (int i = 0; i < 18; ++i) {
            // z is scaled by 300 against 600 for x and y, so each group spreads half as deep as it
            // is wide.
            Vec3 p{rng.bipolar() * 600, rng.bipolar() * 600, rng.bipolar() * 300};
            append(red, place(redCell(30, 24, 12), p, randomRotation(rng), rng.range(0.85, 1.15)));
        }
        // The mesh name is the track name groupAnimation keys on, so renaming one breaks the
        // match.
        m.meshes.push_back(named(red, names[g], "redcell"));
    }
    MeshData white;
    for (int i = 0; i < 10; ++i) {
        Vec3 p{rng.bipolar() * 550, rng.bipolar() * 550, rng.bipolar() * 280};
        append(white,
            place(
                grid({24, 16, 2, 2}, blob({0, 0, 0}, {40, 40, 40}, lumpy(4200 + static_cast<uint32_t>(i), 0.18, 2.2))),
                p));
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
    a.tracks.push_back(pathTrack("Camera01",
        {{0, {-260, -760, 150}}, {10000, {-120, -720, 100}}, {20000, {40, -690, 60}}, {30000, {180, -650, 30}}}));
    a.tracks.push_back(
        pathTrack("Camera01.Target", {{0, {-60, -360, 40}}, {15000, {0, -320, 0}}, {30000, {60, -280, -20}}}));
    // The crowd drifts and tumbles slowly, each group its own way.
    const char* names[5] = {"cells_a", "cells_b", "cells_c", "cells_d", "whitecells"};
    // A separate seed, so changing the model's draws leaves the motion unchanged.
    Rng rng(4102);
    for (int g = 0; g < 5; ++g) {
        TrackData t;
        t.name = names[g];
        Vec3 drift{rng.bipolar() * 120, rng.bipolar() * 120, rng.bipolar() * 60};
        // Z is fixed at 1, so the axis is never the zero vector.
        Vec3 axis{rng.bipolar(), rng.bipolar(), 1};
        for (int i = 0; i <= 4; ++i) {
            Key k;
            // Keys fall at 0, 7500, 15000, 22500 and 30000 ms. Position goes linearly from 0 to
            // drift, and the angle steps 0, 6, 12, 18, 24.
            k.time = a.length * i / 4.0;
            k.position = drift * (i / 4.0);
            k.rotation = axisAngle(axis, 6.0 * i);
            t.keys.push_back(k);
        }
        a.tracks.push_back(t);
    }
    return a;
}

} // namespace

const SceneMedia& groupMedia()
{
    static const SceneMedia row = {
        "Group",
        {
            {"group", "redcell", "dbe",
                {{0.78f, 0.06f, 0.06f}, {0.45f, 0.0f, 0.03f}, {0.3f, 0.02f, 0.02f}, 2, 0.2, 0.5, 1.0, 41}},
            {"group", "whitecell", "dbe",
                {{0.85f, 0.82f, 0.8f}, {0.6f, 0.5f, 0.65f}, {0.2f, 0.15f, 0.25f}, 4, 0.3, 1.0, 1.0, 42}},
        },
        {
            {"group/group.mm", groupModel, {{"group/group.ma", groupAnimation}}, {}, {}},
        },
    };
    return row;
}

} // namespace mediagen::models
