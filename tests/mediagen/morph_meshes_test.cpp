// Geometry that rides in the morph meshes the show blends, read back through the engine.
// The heart opens into two halves: the left half is the heart's morph family, the right half
// rides in the cable's meshes. Each half is closed by its cut face, the halves meet edge for
// edge in every shape while closed, and heart_open.ma swings them apart around the valve with
// each artery following its half. The lungs' meshes carry the bronchial tree, which breathes
// with them and stays inside the glass.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "tests/support/nulldevice.h"

namespace {

using Point = std::array<float, 3>;
using Edge = std::array<float, 6>; // the two end points, smaller first

Point PointOf(const Vertex& v) { return {v.x, v.y, v.z}; }

Edge EdgeOf(Point a, Point b)
{
    if (b < a)
        std::swap(a, b);
    return {a[0], a[1], a[2], b[0], b[1], b[2]};
}

// Sub-material indices of the mesh's multi-material whose material has one of these names.
std::vector<DWORD> SubMaterialsNamed(const Mesh* pMesh, std::initializer_list<const char*> names)
{
    std::vector<DWORD> out;
    if (pMesh->m_pMaterial == nullptr || pMesh->m_pMaterial->m_iKind != MATERIAL_MULTI)
        return out;
    const auto* pMulti = static_cast<const MultiMaterial*>(pMesh->m_pMaterial);
    for (DWORD k = 0; k < pMulti->m_aSubMaterials.Size(); k++)
        for (const char* name : names)
            if (pMulti->m_aSubMaterials[k] != nullptr &&
                std::strcmp(pMulti->m_aSubMaterials[k]->m_Name.CStr(), name) == 0)
                out.push_back(k);
    return out;
}

// Which vertices the triangles drawn with the named materials use.
std::vector<bool> UsedVertices(const Mesh* pMesh, std::initializer_list<const char*> materials)
{
    const std::vector<DWORD> subs = SubMaterialsNamed(pMesh, materials);
    std::vector<bool> used(pMesh->m_dwNumVertices, false);
    for (DWORD i = 0; i < pMesh->m_dwNumTriangles; i++) {
        const Triangle& t = pMesh->m_pTriangles[i];
        for (DWORD s : subs)
            if (t.wSubMaterial == s)
                used[t.i0] = used[t.i1] = used[t.i2] = true;
    }
    return used;
}

// How often each edge (by position) is used by the non-degenerate triangles drawn with the
// given materials.
std::map<Edge, int> EdgeUse(const Mesh* pMesh, std::initializer_list<const char*> materials)
{
    const std::vector<DWORD> subs = SubMaterialsNamed(pMesh, materials);
    std::map<Edge, int> use;
    for (DWORD i = 0; i < pMesh->m_dwNumTriangles; i++) {
        const Triangle& t = pMesh->m_pTriangles[i];
        bool wanted = false;
        for (DWORD s : subs)
            wanted = wanted || t.wSubMaterial == s;
        const Point p[3] = {
            PointOf(pMesh->m_pVertices[t.i0]), PointOf(pMesh->m_pVertices[t.i1]), PointOf(pMesh->m_pVertices[t.i2])};
        if (!wanted || p[0] == p[1] || p[1] == p[2] || p[2] == p[0])
            continue;
        for (int e = 0; e < 3; e++)
            use[EdgeOf(p[e], p[(e + 1) % 3])]++;
    }
    return use;
}

std::map<Edge, int> OpenEdges(const std::map<Edge, int>& use)
{
    std::map<Edge, int> open;
    for (const auto& [edge, count] : use)
        if (count == 1)
            open[edge] = count;
    return open;
}

Vector3 World(const Object* pObj, const Vertex& v)
{
    return TransformPoint(pObj->m_AnimWorldMatrix, Vector3(v.x, v.y, v.z));
}

float Distance(const Vector3& a, const Vector3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class GeneratedHeart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Scene.Load("media/heartbeat/heart_open.mm"));
        ASSERT_TRUE(m_OpenAnim.Load("media/heartbeat/heart_open.ma"));
        m_Scene.SetAnimation(&m_OpenAnim);
        m_pLeft = m_Scene.FindMesh("heart_morph01");
        m_pRight = m_Scene.FindMesh("cabo01_morph01");
        m_pValve = m_Scene.FindMesh("valve");
        ASSERT_TRUE(m_pLeft != nullptr && m_pRight != nullptr && m_pValve != nullptr);
    }

    // The halves' vertices (skin and cut face, not the cable) in world space at this time.
    std::vector<Vector3> HalfInWorld(const Mesh* pMesh)
    {
        const std::vector<bool> used = UsedVertices(pMesh, {"heart", "myocardium"});
        std::vector<Vector3> out;
        for (DWORD i = 0; i < pMesh->m_dwNumVertices; i++)
            if (used[i])
                out.push_back(World(pMesh, pMesh->m_pVertices[i]));
        return out;
    }

    ApplicationD3D m_App;
    NullDevice m_Device{&m_App};
    Animation m_OpenAnim{"open"}; // outlives the scene, whose objects point into its tracks
    Scene m_Scene{&m_Device};
    Mesh* m_pLeft = nullptr;
    Mesh* m_pRight = nullptr;
    Mesh* m_pValve = nullptr;
};

// In every shape each half is a closed surface (its cut face closes the skin), and the open
// edges of the two skins are the same edges on the cut plane: no crack while the heart beats.
TEST_F(GeneratedHeart, HalvesAreClosedAndMeetEdgeForEdgeInEveryShape)
{
    for (int k = 1; k <= 3; k++) {
        SCOPED_TRACE(k);
        const Mesh* pLeft = m_Scene.FindMesh(("heart_morph0" + std::to_string(k)).c_str());
        const Mesh* pRight = m_Scene.FindMesh(("cabo01_morph0" + std::to_string(k)).c_str());
        ASSERT_TRUE(pLeft != nullptr && pRight != nullptr);
        for (const Mesh* pHalf : {pLeft, pRight}) {
            const std::map<Edge, int> use = EdgeUse(pHalf, {"heart", "myocardium"});
            ASSERT_GT(use.size(), 1000u) << pHalf->m_Name.CStr();
            for (const auto& [edge, count] : use)
                ASSERT_EQ(count, 2) << pHalf->m_Name.CStr() << ": edge from " << edge[0] << " " << edge[1] << " "
                                    << edge[2] << " to " << edge[3] << " " << edge[4] << " " << edge[5];
        }
        const std::map<Edge, int> leftRim = OpenEdges(EdgeUse(pLeft, {"heart"}));
        const std::map<Edge, int> rightRim = OpenEdges(EdgeUse(pRight, {"heart"}));
        ASSERT_GT(leftRim.size(), 40u);
        EXPECT_TRUE(leftRim == rightRim);
        for (const auto& [edge, count] : leftRim)
            ASSERT_TRUE(edge[0] == 0.0f && edge[3] == 0.0f) << "rim off the cut plane";
    }
}

// Closed until 10 s (one pivot, one matrix, so the shared rim stays shared on screen), then
// apart, clear of the valve, which stays where it is.
TEST_F(GeneratedHeart, OpeningSwingsTheHalvesClearOfTheValve)
{
    m_Scene.Animate(0.0f);
    const Matrix valveAtRest = m_pValve->m_AnimWorldMatrix;
    for (float t : {0.0f, 5000.0f, 9999.0f}) {
        m_Scene.Animate(t);
        EXPECT_EQ(std::memcmp(m_pLeft->m_AnimWorldMatrix.m, m_pRight->m_AnimWorldMatrix.m, sizeof(Matrix::m)), 0)
            << "at " << t;
    }
    for (float t : {13000.0f, 18000.0f, 22000.0f}) {
        SCOPED_TRACE(t);
        m_Scene.Animate(t);
        EXPECT_EQ(std::memcmp(m_pValve->m_AnimWorldMatrix.m, valveAtRest.m, sizeof(Matrix::m)), 0);
        // Nothing of either half in the column above the valve's leaflets.
        const Vector3 centre = GetTranslation(m_pValve->m_AnimWorldMatrix);
        for (const Mesh* pHalf : {m_pLeft, m_pRight}) {
            const float side = pHalf == m_pLeft ? -1.0f : 1.0f;
            float nearest = 1e9f;
            for (const Vector3& p : HalfInWorld(pHalf)) {
                EXPECT_GT(p.x * side, -1.0f) << pHalf->m_Name.CStr() << " crossed the middle";
                if (p.z > centre.z - 15.0f && p.z < centre.z + 12.0f)
                    nearest = std::min(nearest, std::hypot(p.x - centre.x, p.y - centre.y));
            }
            EXPECT_GT(nearest, 47.0f) << pHalf->m_Name.CStr() << " covers the valve";
        }
    }
}

// Each artery is carried rigidly by one half: its root keeps its distance to that half's skin
// while the half swings away.
TEST_F(GeneratedHeart, ArteriesFollowTheirHalf)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"arteria01_morph01", "heart_morph01"}, {"arteria02_morph01", "cabo01_morph01"}};
    for (const auto& [artery, half] : pairs) {
        SCOPED_TRACE(artery);
        Mesh* pArtery = m_Scene.FindMesh(artery);
        Mesh* pHalf = m_Scene.FindMesh(half);
        ASSERT_NE(pArtery, nullptr);
        m_Scene.Animate(0.0f);
        const Vector3 rootAtRest = World(pArtery, pArtery->m_pVertices[0]);
        const std::vector<Vector3> halfAtRest = HalfInWorld(pHalf);
        size_t nearest = 0;
        for (size_t i = 1; i < halfAtRest.size(); i++)
            if (Distance(halfAtRest[i], rootAtRest) < Distance(halfAtRest[nearest], rootAtRest))
                nearest = i;
        EXPECT_LT(Distance(halfAtRest[nearest], rootAtRest), 40.0f) << "root far from its half";

        m_Scene.Animate(15000.0f);
        const Vector3 rootOpen = World(pArtery, pArtery->m_pVertices[0]);
        EXPECT_GT(Distance(rootOpen, rootAtRest), 20.0f);
        EXPECT_NEAR(Distance(HalfInWorld(pHalf)[nearest], rootOpen), Distance(halfAtRest[nearest], rootAtRest), 0.05f);
    }
}

// Vertices of the mesh used by triangles drawn with the named material.
std::vector<const Vertex*> VerticesOf(const Mesh* pMesh, const char* material)
{
    const std::vector<bool> used = UsedVertices(pMesh, {material});
    std::vector<const Vertex*> out;
    for (DWORD i = 0; i < pMesh->m_dwNumVertices; i++)
        if (used[i])
            out.push_back(&pMesh->m_pVertices[i]);
    return out;
}

float Distance(const Vertex& a, const Vertex& b) { return Distance(Vector3(a.x, a.y, a.z), Vector3(b.x, b.y, b.z)); }

// In every breath shape the branches beyond the lungs' inner faces lie inside the glass: behind the glass
// surface at its nearest vertex. From rest to the full breath they move like the glass does,
// not stay behind.
TEST(GeneratedLungs, BronchialTreeBreathesInsideTheGlass)
{
    ApplicationD3D app;
    NullDevice device{&app};
    Scene scene(&device);
    ASSERT_TRUE(scene.Load("media/lungs/lungs.mm"));
    for (int k = 1; k <= 4; k++) {
        SCOPED_TRACE(k);
        const Mesh* pMesh = scene.FindMesh(("cubo_morph0" + std::to_string(k)).c_str());
        ASSERT_NE(pMesh, nullptr);
        const std::vector<const Vertex*> glass = VerticesOf(pMesh, "blue_glass");
        const std::vector<const Vertex*> tree = VerticesOf(pMesh, "bronchi");
        ASSERT_GT(glass.size(), 1000u);
        ASSERT_GT(tree.size(), 1000u);
        int checked = 0;
        for (const Vertex* p : tree) {
            if (std::fabs(p->x) < 45.0f)
                continue; // the trachea and the main bronchi stand between the lungs
            const Vertex* pNearest = glass[0];
            for (const Vertex* g : glass)
                if (Distance(*g, *p) < Distance(*pNearest, *p))
                    pNearest = g;
            const float out = (p->x - pNearest->x) * pNearest->nx + (p->y - pNearest->y) * pNearest->ny +
                (p->z - pNearest->z) * pNearest->nz;
            ASSERT_LT(out, 0.0f) << "bronchi vertex outside the glass at " << p->x << " " << p->y << " " << p->z;
            checked++;
        }
        EXPECT_GT(checked, 1000);
    }

    // From rest to the full breath the deep branches move the way the nearest glass moves.
    const std::vector<const Vertex*> glassRest = VerticesOf(scene.FindMesh("cubo_morph01"), "blue_glass");
    const std::vector<const Vertex*> glassFull = VerticesOf(scene.FindMesh("cubo_morph03"), "blue_glass");
    const std::vector<const Vertex*> treeRest = VerticesOf(scene.FindMesh("cubo_morph01"), "bronchi");
    const std::vector<const Vertex*> treeFull = VerticesOf(scene.FindMesh("cubo_morph03"), "bronchi");
    ASSERT_EQ(glassRest.size(), glassFull.size());
    ASSERT_EQ(treeRest.size(), treeFull.size());
    int deep = 0, along = 0;
    double treeShift = 0, glassShift = 0;
    for (size_t i = 0; i < treeRest.size(); i++) {
        const Vertex& p = *treeRest[i];
        if (std::fabs(p.x) < 45.0f)
            continue;
        size_t nearest = 0;
        for (size_t g = 1; g < glassRest.size(); g++)
            if (Distance(*glassRest[g], p) < Distance(*glassRest[nearest], p))
                nearest = g;
        const Vertex &t0 = p, &t1 = *treeFull[i], &g0 = *glassRest[nearest], &g1 = *glassFull[nearest];
        const float dot = (t1.x - t0.x) * (g1.x - g0.x) + (t1.y - t0.y) * (g1.y - g0.y) + (t1.z - t0.z) * (g1.z - g0.z);
        along += dot > 0.0f;
        treeShift += Distance(t0, t1);
        glassShift += Distance(g0, g1);
        deep++;
    }
    ASSERT_GT(deep, 1000);
    EXPECT_GT(along, deep * 9 / 10);
    EXPECT_GT(treeShift / deep, 2.0);
    EXPECT_GT(treeShift, 0.25 * glassShift);
}

} // namespace
