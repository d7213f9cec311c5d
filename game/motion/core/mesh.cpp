#include "game/motion/core/mesh.h"

#include <cmath>
#include <utility>
#include <vector>

#include "game/utils/system/mem.h"

namespace
{

// Below this difference of texture coordinates an edge counts as level (no division).
constexpr float kLevelEdge = 0.00001f;

Vector3 Position(const Vertex& vert)
{
    return Vector3(vert.x, vert.y, vert.z);
}

// Direction within the triangle in which the coordinate chosen by Coord grows: the vertices are
// ordered A >= B >= C by that coordinate, P is the point of edge A-C level with B, and the
// direction runs from B to P (flipped when the other coordinate decreases that way). The result
// is made perpendicular to the face normal and normalised.
template <float Vertex::*Coord, float Vertex::*Other>
Vector3 SurfaceDirection(const Vertex& v0, const Vertex& v1, const Vertex& v2, const Vector3& vNormal)
{
    const Vertex* pA = &v0;
    const Vertex* pB = &v1;
    const Vertex* pC = &v2;
    if (pA->*Coord < pB->*Coord)
        std::swap(pA, pB);
    if (pA->*Coord < pC->*Coord)
        std::swap(pA, pC);
    if (pB->*Coord < pC->*Coord)
        std::swap(pB, pC);

    const float fSpan = pC->*Coord - pA->*Coord;
    const float s = std::fabs(fSpan) < kLevelEdge ? 1.0f : (pB->*Coord - pA->*Coord) / fSpan;
    const Vector3 vA = Position(*pA);
    const Vector3 vP = vA + (Position(*pC) - vA) * s;
    const float fOtherP = pA->*Other + (pC->*Other - pA->*Other) * s;

    Vector3 vDir = vP - Position(*pB);
    if (fOtherP < pB->*Other)
        vDir.Negate();
    vDir -= vNormal * Dot(vNormal, vDir);
    Normalize(vDir);
    return vDir;
}

} // namespace

namespace Motion
{

void ComputeTriangleTangents(const Vertex& a, const Vertex& b, const Vertex& c, const Vector3& vNormal,
                             Vector3& vTangent, Vector3& vBinormal)
{
    // The tangent follows u: measured across the triangle at constant v, and vice versa.
    vTangent = SurfaceDirection<&Vertex::v, &Vertex::u>(a, b, c, vNormal);
    vBinormal = SurfaceDirection<&Vertex::u, &Vertex::v>(a, b, c, vNormal);
}

} // namespace Motion

Mesh::Mesh(const char* szName)
    : Object(OBJECT_MESH, szName),
      m_pMaterial(NULL),
      m_dwNumTriangles(0),
      m_pTriangles(NULL),
      m_pFaceNormals(NULL),
      m_dwNumVertices(0),
      m_pVertices(NULL),
      m_piVertexTags(NULL),
      m_iTexChannels(0),
      m_vBoundsMin(0.0f),
      m_vBoundsMax(0.0f),
      m_dwFirstVertex(0),
      m_iVisible(1)
{
    m_TangentFrames.TrackStorage();
}

Mesh::~Mesh()
{
    FreeGeometry();
}

void Mesh::FreeGeometry()
{
    delete[] m_piVertexTags;
    m_piVertexTags = NULL;
    delete[] m_pVertices;
    m_pVertices = NULL;
    delete[] m_pTriangles;
    m_pTriangles = NULL;
    delete[] m_pFaceNormals;
    m_pFaceNormals = NULL;
    // Frames left from earlier geometry would pass for the new vertices' own.
    m_TangentFrames = Array<TangentFrame>();
    m_dwNumVertices = 0;
    m_dwNumTriangles = 0;
}

void Mesh::ComputeFaceNormals()
{
    for (DWORD i = 0; i < m_dwNumTriangles; i++)
    {
        const Triangle& tri = m_pTriangles[i];
        const Vector3 v0 = Position(m_pVertices[tri.i0]);
        Vector3 vNormal = Cross(Position(m_pVertices[tri.i1]) - v0, Position(m_pVertices[tri.i2]) - v0);
        Normalize(vNormal);
        m_pFaceNormals[i] = vNormal;
    }
}

void Mesh::ComputeBounds()
{
    if (m_dwNumVertices == 0)
    {
        m_vBoundsMin.Zero();
        m_vBoundsMax.Zero();
        return;
    }
    m_vBoundsMin = m_vBoundsMax = Position(m_pVertices[0]);
    for (DWORD i = 1; i < m_dwNumVertices; i++)
    {
        const Vertex& vert = m_pVertices[i];
        m_vBoundsMin.Set(std::fmin(m_vBoundsMin.x, vert.x), std::fmin(m_vBoundsMin.y, vert.y),
                         std::fmin(m_vBoundsMin.z, vert.z));
        m_vBoundsMax.Set(std::fmax(m_vBoundsMax.x, vert.x), std::fmax(m_vBoundsMax.y, vert.y),
                         std::fmax(m_vBoundsMax.z, vert.z));
    }
}

void Mesh::ComputeTangentFrames()
{
    if (m_dwNumVertices == 0)
        return;

    std::vector<Vector3> aTangents(m_dwNumTriangles), aBinormals(m_dwNumTriangles);
    for (DWORD i = 0; i < m_dwNumTriangles; i++)
    {
        const Triangle& tri = m_pTriangles[i];
        Motion::ComputeTriangleTangents(m_pVertices[tri.i0], m_pVertices[tri.i1], m_pVertices[tri.i2],
                                        m_pFaceNormals[i], aTangents[i], aBinormals[i]);
    }

    // Each vertex sums the triangles that use it, in triangle order, so the sums come out the
    // same as when every triangle is tested against every vertex, without the quadratic cost.
    // A triangle naming a vertex twice counts once for it.
    std::vector<DWORD> aFirst(m_dwNumVertices + 1, 0);
    auto forEachCorner = [this](auto&& fnVisit) {
        for (DWORD i = 0; i < m_dwNumTriangles; i++)
        {
            const Triangle& tri = m_pTriangles[i];
            fnVisit(tri.i0, i);
            if (tri.i1 != tri.i0)
                fnVisit(tri.i1, i);
            if (tri.i2 != tri.i0 && tri.i2 != tri.i1)
                fnVisit(tri.i2, i);
        }
    };
    forEachCorner([&](DWORD dwVertex, DWORD) { aFirst[dwVertex + 1]++; });
    for (DWORD i = 0; i < m_dwNumVertices; i++)
        aFirst[i + 1] += aFirst[i];
    std::vector<DWORD> aUsers(aFirst[m_dwNumVertices]);
    std::vector<DWORD> aNext(aFirst.begin(), aFirst.end() - 1);
    forEachCorner([&](DWORD dwVertex, DWORD dwTriangle) { aUsers[aNext[dwVertex]++] = dwTriangle; });

    m_TangentFrames.Resize(m_dwNumVertices);
    for (DWORD r = 0; r < m_dwNumVertices; r++)
    {
        TangentFrame& frame = m_TangentFrames[r];
        frame.vTangent.Zero();
        frame.vBinormal.Zero();
        for (DWORD k = aFirst[r]; k < aFirst[r + 1]; k++)
        {
            frame.vTangent += aTangents[aUsers[k]];
            frame.vBinormal += aBinormals[aUsers[k]];
        }
        const Vertex& vert = m_pVertices[r];
        frame.vNormal.Set(vert.nx, vert.ny, vert.nz);
        Normalize(frame.vTangent);
        Normalize(frame.vBinormal);
    }
}

void Mesh::AllocateGeometry(DWORD dwNumVertices, DWORD dwNumTriangles)
{
    m_dwNumVertices = dwNumVertices;
    m_pVertices = TRACKED_NEW Vertex[dwNumVertices];
    m_dwNumTriangles = dwNumTriangles;
    m_pTriangles = TRACKED_NEW Triangle[dwNumTriangles];
    m_pFaceNormals = TRACKED_NEW Vector3[dwNumTriangles];
}

// A generator replaces whatever the mesh held and places it at the origin.
void Mesh::StartPrimitive()
{
    FreeGeometry();
    m_iTexChannels = 1;
    ResetMatrices();
}

void Mesh::CreateBox(const Vector3& vSize)
{
    StartPrimitive();

    const float hx = std::fabs(vSize.x * 0.5f);
    const float hy = std::fabs(vSize.y * 0.5f);
    const float hz = std::fabs(vSize.z * 0.5f);
    // Four corners per face, counter-clockwise seen from outside, and the face's normal.
    const float aFaces[6][5][3] = {
        {{-hx, -hy, -hz}, {-hx, hy, -hz}, {hx, hy, -hz}, {hx, -hy, -hz}, {0, 0, -1}},
        {{-hx, -hy, hz}, {hx, -hy, hz}, {hx, hy, hz}, {-hx, hy, hz}, {0, 0, 1}},
        {{-hx, -hy, -hz}, {hx, -hy, -hz}, {hx, -hy, hz}, {-hx, -hy, hz}, {0, -1, 0}},
        {{hx, -hy, -hz}, {hx, hy, -hz}, {hx, hy, hz}, {hx, -hy, hz}, {1, 0, 0}},
        {{hx, hy, -hz}, {-hx, hy, -hz}, {-hx, hy, hz}, {hx, hy, hz}, {0, 1, 0}},
        {{-hx, hy, -hz}, {-hx, -hy, -hz}, {-hx, -hy, hz}, {-hx, hy, hz}, {-1, 0, 0}},
    };

    AllocateGeometry(24, 12);
    for (WORD f = 0; f < 6; f++)
    {
        const float* pNormal = aFaces[f][4];
        for (WORD c = 0; c < 4; c++)
        {
            const float* pCorner = aFaces[f][c];
            m_pVertices[4 * f + c] = Vertex{pCorner[0], pCorner[1], pCorner[2], pNormal[0], pNormal[1], pNormal[2],
                                            1.0f,       1.0f,       1.0f,       0.0f,       0.0f};
        }
        const WORD w = static_cast<WORD>(4 * f);
        m_pTriangles[2 * f] = Triangle{w, static_cast<WORD>(w + 1), static_cast<WORD>(w + 2), 0};
        m_pTriangles[2 * f + 1] = Triangle{static_cast<WORD>(w + 2), static_cast<WORD>(w + 3), w, 0};
    }

    ComputeFaceNormals();
    ComputeBounds();
}

namespace
{

Vertex SpherePoint(float fLat, float fLon, float fRadius)
{
    const float fPhi = fLat * kDegToRad;
    const float fLambda = fLon * kDegToRad;
    Vector3 vNormal(std::cos(fLambda) * std::cos(fPhi), std::sin(fLambda) * std::cos(fPhi), std::sin(fPhi));
    Normalize(vNormal);
    const Vector3 vPos = vNormal * fRadius;
    return Vertex{vPos.x, vPos.y, vPos.z, vNormal.x, vNormal.y, vNormal.z, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
}

// Visits the cells of the latitude/longitude grid. Both angles are accumulated in single
// precision, as the vertex positions are, so the grid's size follows that rounding.
template <typename Visit>
void ForEachSphereCell(float fLatStep, float fLonStep, Visit&& fnVisit)
{
    for (float fLat = -90.0f; fLat <= 90.0f - fLatStep; fLat += fLatStep)
        for (float fLon = 0.0f; fLon <= 360.0f - fLonStep; fLon += fLonStep)
            fnVisit(fLat, fLon);
}

// The cells of the first row meet at the south pole and need one triangle only.
bool IsPoleCell(float fLat)
{
    return !(fLat > -90.0f && fLat < 90.0f);
}

} // namespace

void Mesh::CreateSphere(float fRadius, INT iNumSegments)
{
    ASSERT(fRadius > 0.0f);
    ASSERT(iNumSegments >= 4);
    StartPrimitive();

    const float fLatStep = 180.0f / static_cast<float>(iNumSegments);
    const float fLonStep = 360.0f / static_cast<float>(iNumSegments);

    DWORD dwNumVertices = 0, dwNumTriangles = 0;
    ForEachSphereCell(fLatStep, fLonStep, [&](float fLat, float) {
        dwNumVertices += IsPoleCell(fLat) ? 3 : 4;
        dwNumTriangles += IsPoleCell(fLat) ? 1 : 2;
    });
    // Triangles index vertices with 16 bits: from 129 segments on they would wrap.
    ASSERT(dwNumVertices <= 65536);
    AllocateGeometry(dwNumVertices, dwNumTriangles);

    DWORD t = 0, dwTriangle = 0;
    ForEachSphereCell(fLatStep, fLonStep, [&](float fLat, float fLon) {
        m_pVertices[t] = SpherePoint(fLat, fLon, fRadius);
        m_pVertices[t + 1] = SpherePoint(fLat + fLatStep, fLon, fRadius);
        m_pVertices[t + 2] = SpherePoint(fLat + fLatStep, fLon + fLonStep, fRadius);
        const WORD w = static_cast<WORD>(t);
        m_pTriangles[dwTriangle++] = Triangle{static_cast<WORD>(w + 2), static_cast<WORD>(w + 1), w, 0};
        if (IsPoleCell(fLat))
        {
            t += 3;
            return;
        }
        m_pVertices[t + 3] = SpherePoint(fLat, fLon + fLonStep, fRadius);
        m_pTriangles[dwTriangle++] = Triangle{static_cast<WORD>(w + 3), static_cast<WORD>(w + 2), w, 0};
        t += 4;
    });

    ComputeFaceNormals();
    ComputeBounds();
}
