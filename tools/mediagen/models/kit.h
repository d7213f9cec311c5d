// The procedural modelling kit. Every surface is a parametric patch P(u, v) over [0,1]²
// sampled on a fixed grid, so a morph target is the same patch with another position function:
// same vertex count, same order, same triangles. Normals come from the patch's derivatives,
// so seams (where u wraps) stay smooth.
#pragma once

#include "tools/mediagen/models/model.h"

#include <functional>
#include <string_view>

namespace mediagen::models {

using Surface = std::function<Vec3(double u, double v)>;

struct GridSpec {
    int nu = 16, nv = 16;          // quads around (u) and along (v)
    double uScale = 1, vScale = 1; // texture repeats over the patch
};

// A patch: (nu+1)·(nv+1) vertices; the front is the side dP/du × dP/dv points to.
MeshData grid(const GridSpec& g, const Surface& s);
// Appends src's vertices and triangles to dst (instancing: one mesh, one draw call). The
// appended triangles take src's sub-material indices plus `subMaterialBase`, so one mesh can
// gather parts drawn with different materials of a multi-material.
void append(MeshData& dst, const MeshData& src, uint16_t subMaterialBase = 0);
// Turns a patch inside out (for tunnels seen from within).
void flip(MeshData& m);

// Catmull-Rom curve through points (ends repeated), t in [0, 1] over the whole curve.
class Curve {
public:
    explicit Curve(std::vector<Vec3> points) : m_p(std::move(points)) { }
    Vec3 at(double t) const;
    Vec3 tangent(double t) const;

private:
    std::vector<Vec3> m_p;
};

// Tube along a curve: radius(v) with v in [0, 1] along it; u runs round. Frames are carried
// along the curve without twisting. `ring` may displace the surface (noise, bulges):
// it receives (u, v, radial direction) and returns the radius factor.
struct TubeSpec {
    int around = 12, along = 24;
    double uScale = 1, vScale = 4;
    std::function<double(double v)> radius;
    std::function<double(double u, double v)> ring; // optional
    bool capEnds = false;                           // close ends to a point (radius forced to 0)
};
Surface tubeSurface(const Curve& c, const TubeSpec& t);
MeshData tube(const Curve& c, const TubeSpec& t);

// Surface of revolution about Z: profile(v) gives (radius, z), v running bottom to top.
Surface revolution(std::function<std::pair<double, double>(double v)> profile);

// Ellipsoid-like blob: centre, radii, and a displacement factor along the radial direction
// (1 = plain ellipsoid) from the direction and (u, v).
Surface blob(Vec3 centre, Vec3 radii, std::function<double(Vec3 dir)> displacement);

// A branching tree of curves (bronchi, dendrites): each branch has a curve and radii at both ends.
struct Branch {
    std::vector<Vec3> points;
    double r0, r1;
    int depth;
};
struct TreeSpec {
    Vec3 root, direction;
    double length, radius;
    int depth;          // levels of branching
    int children = 2;   // branches per fork
    double spread = 35; // degrees between parent and child
    double shrink = 0.72;
    double wiggle = 0.15;
    uint64_t seed = 1;
};
std::vector<Branch> growTree(const TreeSpec& spec);

// Extruded lettering from the DejaVu font outlines: front face at z = depth/2 facing +Y...
// Letters stand in the XZ plane (Z up), extruded along Y, centred on the origin, `height` tall.
MeshData extrudedText(std::string_view text, double height, double depth, double bevel);

} // namespace mediagen::models
