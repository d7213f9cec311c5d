// What the scenes' models are made of beyond the modelling kit: materials with their textures,
// cameras, keyframe paths, named and placed meshes, organic relief and the red blood cell that
// several scenes share.
#pragma once

#include "tools/mediagen/common/random.h"
#include "tools/mediagen/models/kit.h"
#include "tools/mediagen/models/scenes.h"

#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace mediagen::models {

constexpr double kPi = std::numbers::pi;

// The material `name` with the textures of its texture set in `folder` (see SceneMedia). The
// renderer's Blinn terms: highlight strength is SpecularLevel x 8 and the exponent
// Glossiness x 150, so wet tissue sits near 0.2 / 0.6 and glass a little higher.
MaterialData material(
    const std::string& folder, const std::string& name, double specLevel, double gloss, double opacity = 1.0);

// "Camera01" at eye looking at "Camera01.Target".
void addCamera(ModelData& m, Vec3 eye, Vec3 target);
// A track of position keys, (time in ms, position).
TrackData pathTrack(const std::string& name, const std::vector<std::pair<double, Vec3>>& keys);
MeshData named(MeshData m, const std::string& name, const std::string& material, const std::string& parent = "");
// Organic surface relief from 3D gradient noise on the direction.
std::function<double(Vec3)> lumpy(uint32_t seed, double amount, double freq);
// Red blood cell: a biconcave disc of radius r.
MeshData redCell(double r, int nu = 20, int nv = 12);
// The mesh scaled, rotated by q and moved by offset.
MeshData place(MeshData m, Vec3 offset, Quat q = {}, double scale = 1.0);
Quat randomRotation(Rng& rng);
// prefix01, prefix02, ... up to count.
std::vector<std::string> numbered(const std::string& prefix, int count);

} // namespace mediagen::models
