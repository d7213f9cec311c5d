// Meshes: the scene objects that carry geometry, the computations that prepare loaded geometry
// for the renderers, and two generated primitives.
#pragma once

#include <type_traits>

#include "wintypes.h"
#include "game/motion/core/scene.h"
#include "game/utils/math/mathdefs.h"
#include "game/utils/misc/array.h"

// Vertex indices and the sub-material index (chooses the sub-material of a multi-material).
struct Triangle
{
    WORD i0, i1, i2;
    WORD wSubMaterial;
};

// 11 floats, the record both renderers and the model file share.
struct Vertex
{
    float x, y, z;    // position
    float nx, ny, nz; // normal
    float r, g, b;    // colour, 0 to 1
    float u, v;       // texture coordinates
};

// Per-vertex frame of the normal mapping: tangent towards increasing u, binormal towards
// increasing v.
struct TangentFrame
{
    Vector3 vNormal;
    Vector3 vTangent;
    Vector3 vBinormal;
};

static_assert(sizeof(Triangle) == 8 && sizeof(Vertex) == 44 && sizeof(TangentFrame) == 36);
static_assert(std::is_trivially_copyable_v<Vertex> && std::is_trivially_copyable_v<Triangle>);

class Mesh : public Object
{
public:
    explicit Mesh(const char* szName);
    ~Mesh();

    // Frees the four geometry arrays and the tangent frames and sets both counts to 0.
    void FreeGeometry();

    // Unit normal of every triangle: Normalize((v1 - v0) x (v2 - v0)).
    void ComputeFaceNormals();
    // Axis-aligned box of the vertex positions (object space); an empty mesh gets a box of zero
    // size at the origin.
    void ComputeBounds();
    // Tangent and binormal of every vertex, averaged over the triangles that use it.
    void ComputeTangentFrames();

    // A box centred on the origin with edge lengths |size.x|, |size.y|, |size.z|.
    void CreateBox(const Vector3& vSize);
    // A latitude/longitude sphere centred on the origin.
    void CreateSphere(float fRadius, INT iNumSegments);

    String m_MaterialName;
    Material* m_pMaterial; // resolved by name; null when no material has the name
    DWORD m_dwNumTriangles;
    Triangle* m_pTriangles;  // owned
    Vector3* m_pFaceNormals; // owned, one per triangle
    DWORD m_dwNumVertices;
    Vertex* m_pVertices; // owned
    INT* m_piVertexTags; // owned; the integer starting each vertex line of the file
    INT m_iTexChannels;  // texture-coordinate sets per vertex: 0 or 1
    Array<TangentFrame> m_TangentFrames;
    Vector3 m_vBoundsMin;
    Vector3 m_vBoundsMax;
    DWORD m_dwFirstVertex; // first vertex in the Direct3D scene's vertex buffer
    INT m_iVisible;        // 0 keeps the mesh out of the Direct3D renderer

private:
    void AllocateGeometry(DWORD dwNumVertices, DWORD dwNumTriangles);
    void StartPrimitive();
};

// The per-triangle half of ComputeTangentFrames, exposed so that the summation can be checked
// against a plain form.
namespace Motion
{

void ComputeTriangleTangents(const Vertex& a, const Vertex& b, const Vertex& c, const Vector3& vNormal,
                             Vector3& vTangent, Vector3& vBinormal);

} // namespace Motion
