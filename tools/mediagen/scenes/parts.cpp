/*
 * Shared helpers for scene models. material() searches every scene's texture sets in sceneTable()
 * by folder and name, then lists one PNG per role letter. It therefore throws for any pair no
 * scene lists. The camera, track and naming helpers fill plain records, while lumpy, redCell and
 * place shape and position meshes.
 */
#include "tools/mediagen/scenes/parts.h"

#include "tools/mediagen/common/noise.h"

#include <cmath>
#include <memory>
#include <stdexcept>

namespace mediagen::models {

namespace {

const TextureSet& textureSet(const std::string& folder, const std::string& name)
{
    // Linear search; the first match wins, so a later duplicate folder/name pair is never reached.
    for (const SceneMedia& scene : sceneTable())
        for (const TextureSet& t : scene.textures)
            if (folder == t.folder && name == t.name)
                return t;
    throw std::runtime_error("no texture set " + folder + "/" + name);
}

} // namespace

MaterialData material(
    const std::string& folder, const std::string& name, double specLevel, double gloss, double opacity)
{
    const TextureSet& t = textureSet(folder, name);
    MaterialData m;
    m.name = name;
    m.opacity = opacity;
    m.glossiness = gloss;
    m.specularLevel = specLevel;
    m.ambient = {0.06, 0.03, 0.03};
    // Adds one file per role character up to the terminating NUL. For example, roles "dbe" on
    // blue_glass give blue_glass_d.png, blue_glass_b.png and blue_glass_e.png.
    for (const char* r = t.roles; *r; ++r)
        m.textures.push_back(name + "_" + std::string(1, *r) + ".png");
    return m;
}

void addCamera(ModelData& m, Vec3 eye, Vec3 target)
{
    // The names are fixed and match the tracks the animations key. Calling this twice adds a
    // second pair with the same names.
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

MeshData named(MeshData m, const std::string& name, const std::string& material, const std::string& parent)
{
    m.name = name;
    m.material = material;
    m.parent = parent;
    return m;
}

// Organic surface relief from 3D gradient noise on the direction.
std::function<double(Vec3)> lumpy(uint32_t seed, double amount, double freq)
{
    // Held by shared_ptr so that every copy of the returned function shares one Noise, which lives
    // as long as any copy.
    auto noise = std::make_shared<Noise>(seed);
    return [noise, amount, freq](Vec3 d) { return 1.0 + amount * noise->fbm(d.x * freq, d.y * freq, d.z * freq, 3); };
}

// Red blood cell: a biconcave disc as a surface of revolution (profile over the upper and
// lower faces), radius r.
MeshData redCell(double r, int nu, int nv)
{
    auto profile = [r](double v) {
        double a = kPi * v;          // 0 bottom centre .. pi top centre
        double rr = r * std::sin(a); // rim at v = 0.5
        // Thin in the middle, thick towards the rim: the dimple of a red cell.
        double thick = r * (0.12 + 0.5 * std::pow(std::sin(a * 0.5) * std::sin(a), 2.0)) * 0.6;
        double z = -std::cos(a) * thick;
        return std::pair<double, double>{rr, z};
    };
    return grid({nu, nv, 1, 1}, revolution(profile));
}

MeshData place(MeshData m, Vec3 offset, Quat q, double scale)
{
    // Rotation by the quaternion through v + w·t + u×t, with t = 2(u×v). This holds only for a
    // unit q.
    auto rot = [&](Vec3 v) {
        Vec3 u{q.x, q.y, q.z};
        Vec3 t = 2.0 * cross(u, v);
        return v + q.w * t + cross(u, t);
    };
    for (Vertex& v : m.vertices) {
        // Scale comes first, then rotation, then offset. Normals are only rotated.
        v.p = rot(v.p * scale) + offset;
        v.n = rot(v.n);
    }
    return m;
}

Quat randomRotation(Rng& rng)
{
    return axisAngle({rng.bipolar(), rng.bipolar(), rng.bipolar() + 0.01}, rng.range(0, 360));
}

std::vector<std::string> numbered(const std::string& prefix, int count)
{
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(prefix + (i < 10 ? "0" : "") + std::to_string(i));
    return out;
}

} // namespace mediagen::models
