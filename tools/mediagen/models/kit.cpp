/*
 * Turns procedural shapes into triangle meshes for the generated models. Parametric surfaces
 * (tubes along Catmull-Rom curves with twist-free frames, surfaces of revolution, displaced
 * ellipsoids) are sampled by grid into vertices with finite-difference normals. Trees are grown as
 * a list of branch polylines from one seeded Rng, so each seed gives the same tree. Lettering
 * takes glyph outlines from FreeType, flattens their curves, sorts contours into outers and holes,
 * splices the holes in through bridges, ear-clips front and back caps, and joins them with wall
 * quads.
 */
#include "tools/mediagen/models/kit.h"

#include "tools/mediagen/common/font.h"
#include "tools/mediagen/common/random.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace mediagen::models {

namespace {

constexpr double kPi = std::numbers::pi;

// Derivative of the patch along u and v by central differences, kept inside [0, 1]. Where the
// patch degenerates (a pole: dP/du vanishes) the normal is taken slightly inside the patch.
Vec3 patchNormal(const Surface& s, double u, double v)
{
    // Finite-difference step in u and v; only v is clamped to [0, 1], the inset then moving it
    // away from the poles.
    const double e = 1e-4;
    // Tried in turn: the exact v first, then v pulled 0.002 and 0.01 inside, so a pole at v = 0 or
    // 1 can still give a non-zero cross product.
    for (double inset : {0.0, 0.002, 0.01}) {
        double vv = std::clamp(v, inset, 1.0 - inset);
        double u0 = u - e, u1 = u + e, v0 = std::max(0.0, vv - e), v1 = std::min(1.0, vv + e);
        Vec3 du = s(u1, vv) - s(u0, vv);
        Vec3 dv = s(u, v1) - s(u, v0);
        Vec3 n = cross(du, dv);
        // The threshold grows with the squared distance from the origin, so a point 10 units out
        // needs a cross product longer than about 1.01e-12.
        if (length(n) > 1e-14 * (1.0 + dot(s(u, vv), s(u, vv))))
            return normalize(n);
    }
    // Reached only when all three insets give a degenerate cross product.
    return {0, 0, 1};
}

} // namespace

MeshData grid(const GridSpec& g, const Surface& s)
{
    MeshData m;
    // Vertices run row by row in v with nu + 1 per row; nu = 4, nv = 2 gives 15 vertices and 16
    // triangles.
    m.vertices.reserve(static_cast<size_t>(g.nu + 1) * (g.nv + 1));
    for (int j = 0; j <= g.nv; ++j) {
        for (int i = 0; i <= g.nu; ++i) {
            // u and v both reach 1 exactly, so a closed surface gets a duplicated seam column
            // whose texture coordinate is uScale rather than 0.
            double u = static_cast<double>(i) / g.nu, v = static_cast<double>(j) / g.nv;
            Vertex vx;
            vx.p = s(u, v);
            vx.n = patchNormal(s, u, v);
            vx.u = u * g.uScale;
            vx.v = v * g.vScale;
            m.vertices.push_back(vx);
        }
    }
    const uint32_t row = static_cast<uint32_t>(g.nu + 1);
    for (int j = 0; j < g.nv; ++j) {
        for (int i = 0; i < g.nu; ++i) {
            // Quad corners: a at (i, j), b one step in u, c one step in v, d diagonal; with nu = 4
            // (row 5), j = 1, i = 2 gives a = 7, b = 8, c = 12, d = 13.
            uint32_t a = static_cast<uint32_t>(j) * row + static_cast<uint32_t>(i);
            uint32_t b = a + 1, c = a + row, d = c + 1;
            m.triangles.push_back({a, b, d});
            m.triangles.push_back({a, d, c});
        }
    }
    return m;
}

// Vertex indices from src are offset by dst's old vertex count; sub-materials are kept only once
// either mesh has them or the base is non-zero, and then dst's list is first padded with 0 so it
// stays one entry per triangle.
void append(MeshData& dst, const MeshData& src, uint16_t subMaterialBase)
{
    const uint32_t base = static_cast<uint32_t>(dst.vertices.size());
    dst.vertices.insert(dst.vertices.end(), src.vertices.begin(), src.vertices.end());
    const bool indexed = !dst.subMaterials.empty() || !src.subMaterials.empty() || subMaterialBase != 0;
    if (indexed)
        dst.subMaterials.resize(dst.triangles.size(), 0);
    for (size_t i = 0; i < src.triangles.size(); ++i) {
        const auto& t = src.triangles[i];
        dst.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
        if (indexed)
            dst.subMaterials.push_back(static_cast<uint16_t>(subMaterialBase + src.subMaterial(i)));
    }
}

// Turns a mesh inside out: reversing the winding and negating the normals together keeps the two
// consistent.
void flip(MeshData& m)
{
    for (auto& t : m.triangles)
        std::swap(t[0], t[2]);
    for (Vertex& v : m.vertices)
        v.n = -v.n;
}

// Catmull-Rom through the control points, with the end points repeated as their own neighbours.
// For 5 points and t = 0.6: f = 2.4, i = 2, s = 0.4, using points 1 to 4; at t = 1, f = 4 is
// capped to i = 3 with s = 1, which lands on the last point.
Vec3 Curve::at(double t) const
{
    const size_t n = m_p.size();
    if (n == 1)
        return m_p[0];
    double f = std::clamp(t, 0.0, 1.0) * static_cast<double>(n - 1);
    size_t i = std::min(static_cast<size_t>(f), n - 2);
    double s = f - static_cast<double>(i);
    Vec3 p0 = m_p[i == 0 ? 0 : i - 1], p1 = m_p[i], p2 = m_p[i + 1], p3 = m_p[std::min(i + 2, n - 1)];
    double s2 = s * s, s3 = s2 * s;
    return 0.5 *
        ((2.0 * p1) + (p2 - p0) * s + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * s2 +
            (3.0 * p1 - p0 - 3.0 * p2 + p3) * s3);
}

Vec3 Curve::tangent(double t) const
{
    const double e = 1e-3;
    // Central difference of step 1e-3, becoming one-sided where t is within 1e-3 of either end.
    return normalize(at(std::min(1.0, t + e)) - at(std::max(0.0, t - e)));
}

// The frame starts perpendicular to the first tangent (measured against z, or x when the tangent
// is near z) and at each sample loses its component along the new tangent, so the tube does not
// spin about the curve.
Surface tubeSurface(const Curve& c, const TubeSpec& spec)
{
    // Frames carried along the curve without twist, tabulated and interpolated.
    const int samples = 256;
    struct Frame {
        Vec3 p, n, b;
    };
    // Held by shared pointer so every copy of the returned Surface shares one table of 257 frames.
    auto frames = std::make_shared<std::vector<Frame>>(samples + 1);
    Vec3 t0 = c.tangent(0);
    Vec3 ref = std::abs(t0.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    Vec3 n = normalize(cross(cross(t0, ref), t0));
    for (int i = 0; i <= samples; ++i) {
        double v = static_cast<double>(i) / samples;
        Vec3 t = c.tangent(v);
        n = normalize(n - t * dot(n, t));
        (*frames)[static_cast<size_t>(i)] = {c.at(v), n, cross(t, n)};
    }
    return [frames, spec](double u, double v) {
        double f = std::clamp(v, 0.0, 1.0) * samples;
        // i is capped at samples - 1 so i + 1 stays in the table; v = 1 gives f = 256, i = 255, s
        // = 1.
        int i = std::min(static_cast<int>(f), samples - 1);
        double s = f - i;
        const Frame& a = (*frames)[static_cast<size_t>(i)];
        const Frame& b = (*frames)[static_cast<size_t>(i + 1)];
        // Linearly blended axes are shorter than unit length between samples, hence the
        // renormalising.
        Vec3 p = lerp(a.p, b.p, s), nn = normalize(lerp(a.n, b.n, s)), bb = normalize(lerp(a.b, b.b, s));
        double r = spec.radius(v);
        if (spec.ring)
            r *= spec.ring(u, v);
        // Shrinks the radius to zero over the last 2.5 % at each end; v = 0.01 gives sqrt(0.4),
        // about 0.63 of the radius.
        if (spec.capEnds)
            r *= std::min(1.0, std::sqrt(std::min(v, 1.0 - v) * 40.0));
        double ang = 2.0 * kPi * u;
        return p + (nn * std::cos(ang) + bb * std::sin(ang)) * r;
    };
}

MeshData tube(const Curve& c, const TubeSpec& t)
{
    // around becomes the u resolution and along the v resolution of the grid.
    return grid({t.around, t.along, t.uScale, t.vScale}, tubeSurface(c, t));
}

Surface revolution(std::function<std::pair<double, double>(double v)> profile)
{
    // profile(v) gives radius and height; u sweeps it once around the z axis.
    return [profile](double u, double v) {
        auto [r, z] = profile(v);
        double a = 2.0 * kPi * u;
        return Vec3{r * std::cos(a), r * std::sin(a), z};
    };
}

Surface blob(Vec3 centre, Vec3 radii, std::function<double(Vec3 dir)> displacement)
{
    return [=](double u, double v) {
        // u is longitude and v runs from the pole at -z (v = 0) to the one at +z; with no
        // displacement the result is the plain ellipsoid.
        double th = 2.0 * kPi * u, ph = kPi * v;
        Vec3 dir{std::sin(ph) * std::cos(th), std::sin(ph) * std::sin(th), -std::cos(ph)};
        double d = displacement ? displacement(dir) : 1.0;
        return centre + Vec3{dir.x * radii.x, dir.y * radii.y, dir.z * radii.z} * d;
    };
}

namespace {

// Any unit vector perpendicular to d.
Vec3 perpendicular(Vec3 d)
{
    Vec3 ref = std::abs(d.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    return normalize(cross(d, ref));
}

Vec3 rotateAbout(Vec3 v, Vec3 axis, double radians)
{
    Vec3 k = normalize(axis);
    // Rodrigues rotation of v by radians about the normalised axis.
    return v * std::cos(radians) + cross(k, v) * std::sin(radians) + k * (dot(k, v) * (1 - std::cos(radians)));
}

// Each branch is four points a third of len apart along dir; the two inner ones are pushed
// sideways by up to len * wiggle in a random direction, while the end stays on the axis so the
// children start exactly at the last point.
void growBranch(const TreeSpec& spec, Rng& rng, Vec3 start, Vec3 dir, double len, double radius, int depth,
    std::vector<Branch>& out)
{
    Branch b;
    b.depth = depth;
    b.r0 = radius;
    // A child's base radius is its parent's tip radius, so radii fall by the factor shrink at each
    // level.
    b.r1 = radius * spec.shrink;
    Vec3 p = start;
    b.points.push_back(p);
    Vec3 side = perpendicular(dir);
    for (int i = 1; i <= 3; ++i) {
        Vec3 jitter = rotateAbout(side, dir, rng.range(0, 2 * kPi)) * (len * spec.wiggle * rng.uniform());
        p = p + dir * (len / 3.0);
        b.points.push_back(p + (i < 3 ? jitter : Vec3{}));
    }
    out.push_back(b);
    // Depth counts from 0, so 3 children and depth 2 give 1 + 3 + 9 = 13 branches in pre-order.
    if (depth >= spec.depth)
        return;
    double twist = rng.range(0, 2 * kPi);
    for (int c = 0; c < spec.children; ++c) {
        // Children are spaced evenly around the parent's axis from a random starting twist, each
        // tilted away by spread degrees plus up to 8 either way.
        Vec3 axis = rotateAbout(side, dir, twist + 2 * kPi * c / spec.children);
        double ang = (spec.spread + rng.range(-8, 8)) * kPi / 180.0;
        Vec3 nd = normalize(rotateAbout(dir, axis, ang));
        growBranch(spec, rng, p, nd, len * spec.shrink * rng.range(0.85, 1.1), b.r1, depth + 1, out);
    }
}

} // namespace

std::vector<Branch> growTree(const TreeSpec& spec)
{
    // Every branch draws from this one generator depth-first, so changing the number or order of
    // draws changes every tree for a given seed.
    Rng rng(spec.seed);
    std::vector<Branch> out;
    growBranch(spec, rng, spec.root, normalize(spec.direction), spec.length, spec.radius, 0, out);
    return out;
}

// ------------------------------------------------------------------------------------------
// Extruded lettering

namespace {

struct P2 {
    double x, y;
};
using Contour = std::vector<P2>;

// Shoelace formula, positive for counter-clockwise; the unit square (0,0), (1,0), (1,1), (0,1)
// gives 1.
double signedArea(const Contour& c)
{
    double a = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        const P2& p = c[i];
        const P2& q = c[(i + 1) % c.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a * 0.5;
}

// Even-odd test with a ray towards +x.
bool inside(const Contour& c, P2 p)
{
    bool in = false;
    for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
        if ((c[i].y > p.y) != (c[j].y > p.y) && p.x < (c[j].x - c[i].x) * (p.y - c[i].y) / (c[j].y - c[i].y) + c[i].x)
            in = !in;
    }
    return in;
}

double cross2(P2 o, P2 a, P2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool segmentsCross(P2 a, P2 b, P2 c, P2 d)
{
    double d1 = cross2(a, b, c), d2 = cross2(a, b, d), d3 = cross2(c, d, a), d4 = cross2(c, d, b);
    // Only proper crossings count: a shared endpoint or a touch gives a zero product and is
    // ignored, which lets a bridge start on the hole and end on the outer contour.
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}

struct OutlineSink {
    std::vector<Contour> contours;
    P2 pen{0, 0};
    double offsetX = 0;
    // Coordinates are in font units, as the glyphs are loaded unscaled; offsetX places each glyph
    // after the ones before it.
    P2 at(const FT_Vector* v) const { return {static_cast<double>(v->x) + offsetX, static_cast<double>(v->y)}; }
};

int moveTo(const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    s->contours.emplace_back();
    s->pen = s->at(to);
    s->contours.back().push_back(s->pen);
    return 0;
}

int lineTo(const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    s->pen = s->at(to);
    s->contours.back().push_back(s->pen);
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    P2 a = s->pen, c = s->at(control), b = s->at(to);
    // The start point is already in the contour, so only the 6 (or for cubics 8) points after it
    // are added.
    for (int i = 1; i <= 6; ++i) {
        double t = i / 6.0, m = 1 - t;
        s->contours.back().push_back(
            {m * m * a.x + 2 * m * t * c.x + t * t * b.x, m * m * a.y + 2 * m * t * c.y + t * t * b.y});
    }
    s->pen = b;
    return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    P2 a = s->pen, p1 = s->at(c1), p2 = s->at(c2), b = s->at(to);
    for (int i = 1; i <= 8; ++i) {
        double t = i / 8.0, m = 1 - t;
        double w0 = m * m * m, w1 = 3 * m * m * t, w2 = 3 * m * t * t, w3 = t * t * t;
        s->contours.back().push_back(
            {w0 * a.x + w1 * p1.x + w2 * p2.x + w3 * b.x, w0 * a.y + w1 * p1.y + w2 * p2.y + w3 * b.y});
    }
    s->pen = b;
    return 0;
}

std::vector<Contour> textOutlines(std::string_view text)
{
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0)
        throw std::runtime_error("FreeType did not initialise");
    FT_Face face;
    if (FT_New_Face(lib, dejavuPath("DejaVuSans-Bold.ttf").c_str(), 0, &face) != 0) {
        FT_Done_FreeType(lib);
        throw std::runtime_error("cannot open the DejaVu bold face");
    }
    OutlineSink sink;
    FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    // Each byte is loaded as a character code; a character that fails to load is skipped and adds
    // no advance.
    for (unsigned char ch : text) {
        if (FT_Load_Char(face, ch, FT_LOAD_NO_SCALE) == 0) {
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink);
            // 60 font units of extra spacing between letters.
            sink.offsetX += static_cast<double>(face->glyph->advance.x) + 60.0;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    std::vector<Contour> out;
    for (Contour& c : sink.contours) {
        // Drop repeated points (the closing point, flattened curves meeting at a join).
        Contour clean;
        for (const P2& p : c)
            if (clean.empty() || std::hypot(p.x - clean.back().x, p.y - clean.back().y) > 1e-6)
                clean.push_back(p);
        // Also trims points equal to the first, since outlines repeat their starting point at the
        // end.
        while (
            clean.size() > 1 && std::hypot(clean.front().x - clean.back().x, clean.front().y - clean.back().y) < 1e-6)
            clean.pop_back();
        if (clean.size() >= 3)
            out.push_back(std::move(clean));
    }
    return out;
}

// Splices each hole into its outer contour through a bridge to a visible outer point, so ear
// clipping sees one simple polygon (with the bridge walked both ways).
Contour mergeHoles(Contour outer, std::vector<Contour> holes)
{
    // Holes are spliced in from the one reaching furthest right, taking its rightmost vertex as
    // the bridge end.
    std::sort(holes.begin(), holes.end(), [](const Contour& a, const Contour& b) {
        auto mx = [](const Contour& c) {
            return std::max_element(c.begin(), c.end(), [](P2 p, P2 q) { return p.x < q.x; })->x;
        };
        return mx(a) > mx(b);
    });
    for (size_t h = 0; h < holes.size(); ++h) {
        const Contour& hole = holes[h];
        size_t m = static_cast<size_t>(
            std::max_element(hole.begin(), hole.end(), [](P2 p, P2 q) { return p.x < q.x; }) - hole.begin());
        P2 mp = hole[m];
        size_t best = 0;
        double bestD = 1e300;
        // Keeps the nearest outer vertex whose bridge crosses no edge of the outer contour or of
        // the holes still to merge; if every bridge is blocked, vertex 0 is used.
        for (size_t i = 0; i < outer.size(); ++i) {
            double d = std::hypot(outer[i].x - mp.x, outer[i].y - mp.y);
            if (d >= bestD)
                continue;
            bool blocked = false;
            auto check = [&](const Contour& c) {
                for (size_t k = 0; k < c.size() && !blocked; ++k)
                    blocked = segmentsCross(mp, outer[i], c[k], c[(k + 1) % c.size()]);
            };
            check(outer);
            for (size_t k = h; k < holes.size() && !blocked; ++k)
                check(holes[k]);
            if (!blocked) {
                best = i;
                bestD = d;
            }
        }
        // outer[0..best], the hole from m round to m again, then outer[best..]: a 4-point outer
        // with best = 1 and a 3-point hole with m = 0 becomes o0 o1 h0 h1 h2 h0 o1 o2 o3.
        Contour merged(outer.begin(), outer.begin() + static_cast<long>(best) + 1);
        for (size_t k = 0; k <= hole.size(); ++k)
            merged.push_back(hole[(m + k) % hole.size()]);
        merged.insert(merged.end(), outer.begin() + static_cast<long>(best), outer.end());
        outer = std::move(merged);
    }
    return outer;
}

// Strict inequalities, so the doubled bridge vertices lying on a candidate ear's edge do not block
// it.
bool inTriangle(P2 p, P2 a, P2 b, P2 c) { return cross2(a, b, p) > 0 && cross2(b, c, p) > 0 && cross2(c, a, p) > 0; }

// Ear clipping of a counter-clockwise polygon; returns index triples into `poly`.
std::vector<std::array<uint32_t, 3>> earClip(const Contour& poly)
{
    std::vector<uint32_t> idx(poly.size());
    for (uint32_t i = 0; i < idx.size(); ++i)
        idx[i] = i;
    std::vector<std::array<uint32_t, 3>> tris;
    // Each pass clips the first convex vertex with no other remaining vertex strictly inside its
    // triangle, removing that vertex.
    while (idx.size() > 3) {
        const size_t n = idx.size();
        bool clipped = false;
        for (size_t i = 0; i < n && !clipped; ++i) {
            uint32_t a = idx[(i + n - 1) % n], b = idx[i], c = idx[(i + 1) % n];
            if (cross2(poly[a], poly[b], poly[c]) <= 0)
                continue;
            bool ear = true;
            for (size_t k = 0; k < n && ear; ++k) {
                uint32_t q = idx[k];
                if (q == a || q == b || q == c)
                    continue;
                ear = !inTriangle(poly[q], poly[a], poly[b], poly[c]);
            }
            if (ear) {
                tris.push_back({a, b, c});
                idx.erase(idx.begin() + static_cast<long>(i));
                clipped = true;
            }
        }
        if (!clipped) // degenerate remainder (collinear bridge points): drop one point
            idx.erase(idx.begin());
    }
    // A final triangle of zero or negative area is dropped.
    if (idx.size() == 3 && cross2(poly[idx[0]], poly[idx[1]], poly[idx[2]]) > 0)
        tris.push_back({idx[0], idx[1], idx[2]});
    return tris;
}

} // namespace

MeshData extrudedText(std::string_view text, double height, double depth, double bevel)
{
    std::vector<Contour> contours = textOutlines(text);
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (const Contour& c : contours)
        for (const P2& p : c) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    // Scales so the whole string's outline spans height, then centres it on the origin.
    const double scale = height / (maxY - minY);
    for (Contour& c : contours)
        for (P2& p : c)
            p = {(p.x - 0.5 * (minX + maxX)) * scale, (p.y - 0.5 * (minY + maxY)) * scale};

    // Outer contours are those not inside any other; each hole goes to the contour holding it.
    std::vector<int> owner(contours.size(), -1);
    // A contour's owner is a larger contour containing its first point; with several such, the one
    // found last is kept.
    for (size_t i = 0; i < contours.size(); ++i)
        for (size_t j = 0; j < contours.size(); ++j)
            if (i != j && inside(contours[j], contours[i][0]) &&
                std::abs(signedArea(contours[j])) > std::abs(signedArea(contours[i])))
                owner[i] = static_cast<int>(j);
    for (size_t i = 0; i < contours.size(); ++i) {
        bool hole = owner[i] >= 0;
        // Outer contours end up counter-clockwise and holes clockwise, the orientation earClip and
        // the wall normals need.
        if ((signedArea(contours[i]) > 0) == hole)
            std::reverse(contours[i].begin(), contours[i].end());
    }

    MeshData m;
    const double hy = depth * 0.5;
    // Glyph x and y become mesh x and z, the text being extruded along y; the back cap reverses
    // the winding so it faces +y.
    auto addCap = [&](const Contour& poly, bool front) {
        uint32_t base = static_cast<uint32_t>(m.vertices.size());
        for (const P2& p : poly) {
            Vertex v;
            v.p = {p.x, front ? -hy : hy, p.y};
            v.n = {0, front ? -1.0 : 1.0, 0};
            v.u = p.x / height;
            v.v = -p.y / height;
            m.vertices.push_back(v);
        }
        for (auto t : earClip(poly)) {
            if (front)
                m.triangles.push_back({base + t[0], base + t[1], base + t[2]});
            else
                m.triangles.push_back({base + t[2], base + t[1], base + t[0]});
        }
    };
    for (size_t i = 0; i < contours.size(); ++i) {
        if (owner[i] >= 0)
            continue;
        std::vector<Contour> holes;
        for (size_t j = 0; j < contours.size(); ++j)
            if (owner[j] == static_cast<int>(i))
                holes.push_back(contours[j]);
        Contour poly = mergeHoles(contours[i], holes);
        addCap(poly, true);
        addCap(poly, false);
    }

    // Walls: each edge its own quad; across gentle turns the normals are shared so curves read
    // smooth, while the corners of the letters stay sharp. The rim normals are
    // tilted towards front and back by `bevel` so the highlight rolls round the edge.
    for (const Contour& c : contours) {
        const size_t n = c.size();
        // For a counter-clockwise contour this points outward; on a clockwise hole it points into
        // the hole, away from the solid.
        auto edgeNormal = [&](size_t i) {
            P2 p = c[i], q = c[(i + 1) % n];
            return normalize(Vec3{q.y - p.y, 0, -(q.x - p.x)});
        };
        double run = 0;
        for (size_t i = 0; i < n; ++i) {
            P2 p = c[i], q = c[(i + 1) % n];
            Vec3 en = edgeNormal(i);
            Vec3 np = normalize(en + edgeNormal((i + n - 1) % n));
            Vec3 nq = normalize(en + edgeNormal((i + 1) % n));
            // 0.94 is about cos 20°, so a corner turning more than about 40° keeps the flat edge
            // normal and stays sharp.
            if (dot(np, en) < 0.94)
                np = en;
            if (dot(nq, en) < 0.94)
                nq = en;
            double len = std::hypot(q.x - p.x, q.y - p.y);
            uint32_t base = static_cast<uint32_t>(m.vertices.size());
            for (int k = 0; k < 4; ++k) {
                bool atQ = k == 1 || k == 2;
                bool back = k >= 2;
                P2 s = atQ ? q : p;
                Vertex v;
                Vec3 nn = atQ ? nq : np;
                v.p = {s.x, back ? hy : -hy, s.y};
                // bevel only switches the tilt on or off: any positive value adds 0.35 towards the
                // face that vertex lies on.
                v.n = normalize(nn + Vec3{0, back ? 0.35 : -0.35, 0} * (bevel > 0 ? 1.0 : 0.0));
                // u follows the arc length along the contour so the texture runs on across edges;
                // v spans the depth in units of height.
                v.u = (run + (atQ ? len : 0)) / height;
                v.v = back ? depth / height : 0;
                m.vertices.push_back(v);
            }
            run += len;
            // p_front(0), q_front(1), q_back(2), p_back(3): counter-clockwise seen from outside.
            m.triangles.push_back({base + 0, base + 2, base + 1});
            m.triangles.push_back({base + 0, base + 3, base + 2});
        }
    }
    return m;
}

} // namespace mediagen::models
