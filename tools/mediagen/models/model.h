// In-memory form of the engine's two text formats (the model file, version 107, and the
// animation file, version 100) as the generators build them, and their writers (through the
// tools' shared writer, with the media's number formats).
#pragma once

#include "tools/mediagen/common/bytes.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace mediagen::models {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(double s, Vec3 a) { return a * s; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 normalize(Vec3 a)
{
    double l = length(a);
    return l > 1e-12 ? a * (1.0 / l) : Vec3{0, 0, 1};
}
inline Vec3 lerp(Vec3 a, Vec3 b, double t) { return a + (b - a) * t; }

struct Vertex {
    Vec3 p;
    Vec3 n;
    Vec3 color{1, 1, 1};
    double u = 0, v = 0;
};

struct MeshData {
    std::string name;
    std::string parent;
    std::string material;
    Vec3 position; // translation of the local matrix; the axes stay the identity
    std::vector<Vertex> vertices;
    std::vector<std::array<uint32_t, 3>> triangles; // counter-clockwise seen from the front
    // Sub-material index of each triangle when `material` names a multi-material; empty means
    // every triangle uses sub-material 0.
    std::vector<uint16_t> subMaterials;

    uint16_t subMaterial(size_t triangle) const { return subMaterials.empty() ? 0 : subMaterials[triangle]; }
};

struct MaterialData {
    std::string name;
    int doubleSided = 0;
    double opacity = 1, glossiness = 0.3, specularLevel = 0.5;
    Vec3 emissive, ambient{0.05, 0.05, 0.05}, diffuse{1, 1, 1}, specular{1, 1, 1};
    std::vector<std::string> textures; // file names relative to the model's folder
};

// Lets one mesh draw with several standard materials: its triangles pick one by index.
struct MultiMaterialData {
    std::string name;
    std::vector<std::string> subMaterials; // standard material names, by index
};

struct LightData {
    std::string name;
    Vec3 position;
    Vec3 color{1, 1, 1};
    double decayRadius = 0; // > 0: inverse decay beyond this radius; 0: no decay
};

struct HelperData {
    std::string name;
    std::string parent;
    Vec3 position;
};

struct ModelData {
    std::vector<MaterialData> materials;
    std::vector<MultiMaterialData> multiMaterials;
    std::vector<MeshData> meshes;
    std::vector<LightData> lights;
    std::vector<HelperData> helpers;

    size_t visibleVertices(const std::vector<std::string>& hiddenMeshes) const;
};

struct Quat {
    double x = 0, y = 0, z = 0, w = 1;
};
// Rotation by `degrees` about a (not necessarily unit) axis.
Quat axisAngle(Vec3 axis, double degrees);

struct Key {
    double time = 0; // milliseconds
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
};

struct TrackData {
    std::string name;
    std::vector<Key> keys; // strictly increasing times
};

struct AnimationData {
    double length = 0; // milliseconds
    std::vector<TrackData> tracks;
};

Bytes writeModel(const ModelData& model);
Bytes writeAnimation(const AnimationData& anim);

} // namespace mediagen::models
