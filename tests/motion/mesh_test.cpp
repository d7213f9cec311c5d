// Meshes: the generated box and sphere, bounds, face normals and tangent frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "game/motion/core/mesh.h"
#include "game/utils/system/mem.h"

namespace
{

void ExpectVector(const Vector3& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

Vertex MakeVertex(float x, float y, float z, float u, float v)
{
    return Vertex{x, y, z, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, u, v};
}

// Hands a mesh geometry the way the model loader does.
void SetGeometry(Mesh& mesh, const std::vector<Vertex>& vertices, const std::vector<Triangle>& triangles)
{
    mesh.FreeGeometry();
    mesh.m_dwNumVertices = static_cast<DWORD>(vertices.size());
    mesh.m_pVertices = new Vertex[vertices.size()];
    std::copy(vertices.begin(), vertices.end(), mesh.m_pVertices);
    mesh.m_dwNumTriangles = static_cast<DWORD>(triangles.size());
    mesh.m_pTriangles = new Triangle[triangles.size()];
    std::copy(triangles.begin(), triangles.end(), mesh.m_pTriangles);
    mesh.m_pFaceNormals = new Vector3[triangles.size()];
    mesh.ComputeFaceNormals();
    mesh.ComputeBounds();
    mesh.ComputeTangentFrames();
}

} // namespace

TEST(MeshBox, HasTwelveOutwardTrianglesAndTheBoundsOfItsSize)
{
    for (const Vector3& vSize : {Vector3(2, 4, 6), Vector3(-2, 4, 6)})
    {
        Mesh mesh("Box");
        mesh.m_LocalMatrix.m[12] = 5.0f;
        mesh.CreateBox(vSize);

        ASSERT_EQ(mesh.m_dwNumVertices, 24u);
        ASSERT_EQ(mesh.m_dwNumTriangles, 12u);
        EXPECT_EQ(mesh.m_iTexChannels, 1);
        EXPECT_EQ(mesh.m_LocalMatrix.m[12], 0.0f);
        ExpectVector(mesh.m_vBoundsMin, -1, -2, -3);
        ExpectVector(mesh.m_vBoundsMax, 1, 2, 3);
        for (DWORD i = 0; i < mesh.m_dwNumTriangles; i++)
        {
            // Both triangles of a face carry the face's vertex normal, pointing out of the box.
            const Vertex& corner = mesh.m_pVertices[mesh.m_pTriangles[i].i0];
            ExpectVector(mesh.m_pFaceNormals[i], corner.nx, corner.ny, corner.nz);
            EXPECT_GT(Dot(mesh.m_pFaceNormals[i], Vector3(corner.x, corner.y, corner.z)), 0.0f);
            EXPECT_EQ(mesh.m_pTriangles[i].wSubMaterial, 0);
        }
    }
}

TEST(MeshSphere, FourSegmentsGiveFourPoleCellsAndTwelveFullCells)
{
    Mesh mesh("Sphere");
    mesh.CreateSphere(1.0f, 4);
    EXPECT_EQ(mesh.m_dwNumVertices, 60u);
    EXPECT_EQ(mesh.m_dwNumTriangles, 28u);
    for (DWORD i = 0; i < mesh.m_dwNumVertices; i++)
        EXPECT_NEAR(Length(Vector3(mesh.m_pVertices[i].x, mesh.m_pVertices[i].y, mesh.m_pVertices[i].z)), 1.0f, 1e-5f);
    // The first cell meets the south pole; the last row reaches the north pole.
    EXPECT_FLOAT_EQ(mesh.m_pVertices[0].z, -1.0f);
    EXPECT_FLOAT_EQ(mesh.m_vBoundsMax.z, 1.0f);
    EXPECT_NEAR(mesh.m_vBoundsMin.x, -1.0f, 1e-6f);
}

TEST(MeshSphere, GeneratingAgainReplacesTheOldGeometry)
{
    Mesh mesh("Sphere");
    mesh.CreateBox(Vector3(1, 1, 1));
    mesh.CreateSphere(2.0f, 8);
    mesh.CreateSphere(2.0f, 8);
    EXPECT_GT(mesh.m_dwNumVertices, 24u);
    EXPECT_FLOAT_EQ(mesh.m_vBoundsMax.z, 2.0f);
}

// A generator leaves no tangent frames behind, not even those of a larger mesh that the new
// geometry would otherwise pick up as its own.
TEST(MeshSphere, GeneratingDropsTheOldTangentFrames)
{
    Mesh mesh("Shape");
    mesh.CreateSphere(2.0f, 8);
    mesh.ComputeTangentFrames();
    ASSERT_EQ(mesh.m_TangentFrames.Size(), mesh.m_dwNumVertices);
    mesh.CreateBox(Vector3(1, 1, 1));
    EXPECT_EQ(mesh.m_TangentFrames.Size(), 0u);
    mesh.ComputeTangentFrames();
    mesh.CreateSphere(1.0f, 4);
    EXPECT_EQ(mesh.m_TangentFrames.Size(), 0u);
}

// A mesh's tangent frames are part of what it owns in the leak report.
TEST(MeshTangentFrames, StorageIsTracked)
{
    Mesh mesh("Box");
    mesh.CreateBox(Vector3(1, 1, 1));
    mesh.ComputeTangentFrames();
    const AllocationRecord* pRecord = FindAllocation(mesh.m_TangentFrames.GetData());
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->iSize, static_cast<int32_t>(24 * sizeof(TangentFrame)));
}

TEST(MeshSphereDeathTest, RefusesTooFewOrTooManySegmentsAndNoRadius)
{
    Mesh mesh("Sphere");
    EXPECT_DEATH(mesh.CreateSphere(1.0f, 3), "iNumSegments >= 4");
    EXPECT_DEATH(mesh.CreateSphere(0.0f, 8), "fRadius > 0.0f");
    // 128 segments still fit 16-bit vertex indices (65,408 vertices), 129 would wrap them.
    mesh.CreateSphere(1.0f, 128);
    EXPECT_LE(mesh.m_dwNumVertices, 65536u);
    EXPECT_DEATH(mesh.CreateSphere(1.0f, 129), "dwNumVertices <= 65536");
}

TEST(MeshTangentFrames, FollowIncreasingUAndV)
{
    // A quad in the xy plane with u growing along -x and v along +y.
    Mesh mesh("Quad");
    SetGeometry(
        mesh,
        {MakeVertex(0, 0, 0, 1, 0), MakeVertex(1, 0, 0, 0, 0), MakeVertex(1, 1, 0, 0, 1), MakeVertex(0, 1, 0, 1, 1)},
        {{0, 1, 2, 0}, {2, 3, 0, 0}});
    ASSERT_EQ(mesh.m_TangentFrames.Size(), 4u);
    for (DWORD i = 0; i < 4; i++)
    {
        ExpectVector(mesh.m_TangentFrames[i].vTangent, -1, 0, 0);
        ExpectVector(mesh.m_TangentFrames[i].vBinormal, 0, 1, 0);
        ExpectVector(mesh.m_TangentFrames[i].vNormal, 0, 0, 1);
    }
}

TEST(MeshTangentFrames, LevelTriangleAndUnusedVertex)
{
    // All three corners share v = 0.5: s is 1, so P is C and the tangent runs from B to C.
    const Vertex a = MakeVertex(0, 0, 0, 0.0f, 0.5f);
    const Vertex b = MakeVertex(1, 0, 0, 0.5f, 0.5f);
    const Vertex c = MakeVertex(3, 0, 0, 1.0f, 0.5f);
    Vector3 vTangent, vBinormal;
    Motion::ComputeTriangleTangents(a, b, c, Vector3(0, 0, 1), vTangent, vBinormal);
    // Ordered by v nothing moves (equal values are not exchanged): B = b, C = c, uP = 1 > 0.5.
    ExpectVector(vTangent, 1, 0, 0);

    // Vertex 3 is used by no triangle: its frame is its own normal and two zero vectors.
    Mesh mesh("Level");
    Vertex unused = MakeVertex(9, 9, 9, 0, 0);
    unused.nx = 2.0f; // not normalised by the frame
    SetGeometry(mesh, {MakeVertex(0, 0, 0, 0, 0), MakeVertex(1, 0, 0, 1, 0), MakeVertex(0, 1, 0, 0, 1), unused},
                {{0, 1, 2, 0}});
    ExpectVector(mesh.m_TangentFrames[3].vNormal, 2, 0, 1);
    ExpectVector(mesh.m_TangentFrames[3].vTangent, 0, 0, 0);
    ExpectVector(mesh.m_TangentFrames[3].vBinormal, 0, 0, 0);
}

// The sums over each vertex's triangles must be exactly those of the plain form that tests every
// triangle for every vertex.
TEST(MeshTangentFrames, MatchThePlainFormBitForBitOnRandomMeshes)
{
    std::mt19937 random(1234);
    for (int iMesh = 0; iMesh < 20; iMesh++)
    {
        const int iNumVertices = 3 + static_cast<int>(random() % 60);
        const int iNumTriangles = 1 + static_cast<int>(random() % 150);
        std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
        std::uniform_int_distribution<int> corner(0, iNumVertices - 1);
        std::uniform_int_distribution<int> quarter(0, 4);

        std::vector<Vertex> vertices;
        for (int i = 0; i < iNumVertices; i++)
        {
            // Texture coordinates on a coarse grid, so that level edges and ties occur.
            Vertex vert = MakeVertex(coord(random), coord(random), coord(random), quarter(random) * 0.25f,
                                     quarter(random) * 0.25f);
            vert.nx = coord(random);
            vertices.push_back(vert);
        }
        std::vector<Triangle> triangles;
        for (int i = 0; i < iNumTriangles; i++)
        {
            // Some triangles name a vertex twice.
            const WORD i0 = static_cast<WORD>(corner(random));
            const WORD i1 = random() % 8 == 0 ? i0 : static_cast<WORD>(corner(random));
            triangles.push_back(Triangle{i0, i1, static_cast<WORD>(corner(random)), 0});
        }

        Mesh mesh("Random");
        SetGeometry(mesh, vertices, triangles);

        std::vector<Vector3> tangents(triangles.size()), binormals(triangles.size());
        for (size_t t = 0; t < triangles.size(); t++)
            Motion::ComputeTriangleTangents(vertices[triangles[t].i0], vertices[triangles[t].i1],
                                            vertices[triangles[t].i2], mesh.m_pFaceNormals[t], tangents[t],
                                            binormals[t]);
        for (int r = 0; r < iNumVertices; r++)
        {
            Vector3 vTangent(0.0f), vBinormal(0.0f);
            for (size_t t = 0; t < triangles.size(); t++)
            {
                const Triangle& tri = triangles[t];
                if (tri.i0 == r || tri.i1 == r || tri.i2 == r)
                {
                    vTangent += tangents[t];
                    vBinormal += binormals[t];
                }
            }
            Normalize(vTangent);
            Normalize(vBinormal);
            const TangentFrame& frame = mesh.m_TangentFrames[r];
            EXPECT_EQ(std::memcmp(&frame.vTangent, &vTangent, sizeof(Vector3)), 0)
                << "mesh " << iMesh << " vertex " << r;
            EXPECT_EQ(std::memcmp(&frame.vBinormal, &vBinormal, sizeof(Vector3)), 0)
                << "mesh " << iMesh << " vertex " << r;
            EXPECT_EQ(frame.vNormal.x, vertices[r].nx);
        }
    }
}
