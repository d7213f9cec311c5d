// Export to glTF and back: every model and animation of the show's media comes back as it went
// out (positions, normals, texture coordinates, matrices, animated world matrices at 50 times,
// within 1e-4; lengths relative to the scene's size), the exported files read cleanly in a
// second glTF reader (tinygltf), and a glTF file imported, exported and imported again is stable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <tiny_gltf.h>

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "tests/motionconv/convtest.h"
#include "tools/motionconv/exporter.h"
#include "tools/motionconv/output.h"

namespace
{

namespace fs = std::filesystem;

constexpr float kTolerance = 1e-4f;
constexpr int kTimes = 50;

struct Corner
{
    Vector3 vPosition, vNormal;
    float u, v;
};

// What a loaded scene shows: per object its world matrices (at rest and at kTimes times of the
// animation), per mesh its triangle corners in world space, triangles grouped by sub-material.
struct Snapshot
{
    std::map<std::string, std::vector<Matrix>> worlds;
    std::map<std::string, std::vector<Corner>> corners;
    float fExtent = 1.0f;
};

// Morph shapes in their own space: a glTF morph target is a set of offsets of its base's
// vertices, with no node or matrix of its own.
std::vector<Corner> CornersOf(const Mesh& mesh)
{
    const Matrix world = Conv::IsMorphShape(mesh.m_Name.CStr()) ? Matrix() : mesh.m_WorldMatrix;
    std::vector<const Triangle*> triangles;
    for (DWORD t = 0; t < mesh.m_dwNumTriangles; t++)
        triangles.push_back(&mesh.m_pTriangles[t]);
    std::stable_sort(triangles.begin(), triangles.end(),
                     [](const Triangle* a, const Triangle* b) { return a->wSubMaterial < b->wSubMaterial; });
    std::vector<Corner> corners;
    for (const Triangle* t : triangles)
        for (WORD i : {t->i0, t->i1, t->i2})
        {
            const Vertex& v = mesh.m_pVertices[i];
            Vector3 n = TransformNormal(world, Vector3(v.nx, v.ny, v.nz));
            Normalize(n);
            corners.push_back({TransformPoint(world, Vector3(v.x, v.y, v.z)), n, v.u, v.v});
        }
    return corners;
}

bool Take(const std::string& model, const std::string& anim, Snapshot& snapshot)
{
    return Conv::LoadWithEngine(model, anim, [&](Scene& scene, Animation* pAnim) {
        Vector3 vMin(1e30f), vMax(-1e30f);
        for (List<Mesh*>::Iterator it = scene.GetMeshes().Begin(); it != scene.GetMeshes().End(); it++)
        {
            snapshot.corners[(*it)->m_Name.CStr()] = CornersOf(**it);
            for (const Corner& c : snapshot.corners[(*it)->m_Name.CStr()])
            {
                vMin = Vector3(std::min(vMin.x, c.vPosition.x), std::min(vMin.y, c.vPosition.y),
                               std::min(vMin.z, c.vPosition.z));
                vMax = Vector3(std::max(vMax.x, c.vPosition.x), std::max(vMax.y, c.vPosition.y),
                               std::max(vMax.z, c.vPosition.z));
            }
        }
        snapshot.fExtent = vMax.x >= vMin.x ? std::max(Length(vMax - vMin), 1.0f) : 1.0f;
        auto placed = [](const Object* pObject) {
            return pObject->m_iKind != OBJECT_MESH || !Conv::IsMorphShape(pObject->m_Name.CStr());
        };
        for (List<Object*>::Iterator it = scene.GetObjects().Begin(); it != scene.GetObjects().End(); it++)
            if (placed(*it))
                snapshot.worlds[(*it)->m_Name.CStr()].push_back((*it)->m_WorldMatrix);
        for (int i = 0; pAnim != nullptr && i < kTimes; i++)
        {
            scene.Animate(pAnim->GetLength() * static_cast<float>(i) / (kTimes - 1));
            for (List<Object*>::Iterator it = scene.GetObjects().Begin(); it != scene.GetObjects().End(); it++)
                if (placed(*it))
                    snapshot.worlds[(*it)->m_Name.CStr()].push_back((*it)->m_AnimWorldMatrix);
        }
    });
}

// Every object and mesh of the original is in the copy, the same within kTolerance.
void ExpectSame(const Snapshot& original, const Snapshot& copy)
{
    const float fExtent = original.fExtent;
    for (const auto& [name, worlds] : original.worlds)
    {
        SCOPED_TRACE("object " + name);
        auto found = copy.worlds.find(name);
        ASSERT_NE(found, copy.worlds.end());
        ASSERT_EQ(found->second.size(), worlds.size());
        float fWorst = 0.0f;
        for (size_t i = 0; i < worlds.size(); i++)
            fWorst = std::max(fWorst, Conv::MatrixDistance(worlds[i], found->second[i], fExtent));
        EXPECT_LE(fWorst, kTolerance);
    }
    for (const auto& [name, corners] : original.corners)
    {
        SCOPED_TRACE("mesh " + name);
        auto found = copy.corners.find(name);
        ASSERT_NE(found, copy.corners.end());
        ASSERT_EQ(found->second.size(), corners.size());
        float fPosition = 0.0f, fNormal = 0.0f, fUv = 0.0f;
        for (size_t i = 0; i < corners.size(); i++)
        {
            const Corner &a = corners[i], &b = found->second[i];
            fPosition = std::max(fPosition, Length(a.vPosition - b.vPosition) / fExtent);
            fNormal = std::max(fNormal, Length(a.vNormal - b.vNormal));
            fUv = std::max({fUv, std::fabs(a.u - b.u), std::fabs(a.v - b.v)});
        }
        EXPECT_LE(fPosition, kTolerance);
        EXPECT_LE(fNormal, kTolerance);
        // A morph target carries positions and normals only: the shapes come back with their
        // base's texture coordinates.
        if (!Conv::IsMorphShape(name))
        {
            EXPECT_LE(fUv, kTolerance);
        }
    }
}

void ExpectCleanInTinyGltf(const std::string& path)
{
    tinygltf::TinyGLTF reader;
    tinygltf::Model model;
    std::string error, warning;
    const bool bBinary = fs::path(path).extension() == ".glb";
    const bool bLoaded = bBinary ? reader.LoadBinaryFromFile(&model, &error, &warning, path)
                                 : reader.LoadASCIIFromFile(&model, &error, &warning, path);
    EXPECT_TRUE(bLoaded);
    EXPECT_EQ(error, "");
    EXPECT_EQ(warning, "");
    EXPECT_FALSE(model.nodes.empty());
}

class ExportTest : public ConvTest
{
protected:
    // Export, read back with Assimp, and compare with the original through the engine.
    void RoundTrip(const std::string& model, const std::string& anim, const std::string& extension)
    {
        const std::string gltf = (Dir() / ("out" + extension)).string();
        std::vector<std::string> warnings;
        std::string error;
        ASSERT_TRUE(Conv::ExportGltf(model, anim, gltf, warnings, error)) << error;
        ExpectCleanInTinyGltf(gltf);

        const std::string back = (Dir() / "back.mm").string(), backAnim = (Dir() / "back.ma").string();
        Conv::ImportResult result;
        ASSERT_TRUE(Convert(gltf, back, backAnim, result)) << LastError();
        ASSERT_EQ(result.bAnimated, !anim.empty());
        Snapshot original, copy;
        ASSERT_TRUE(Take(model, anim, original));
        ASSERT_TRUE(Take(back, anim.empty() ? "" : backAnim, copy));
        ExpectSame(original, copy);
    }
};

// Every animation with its model (of the same name, else the folder's one model), and every
// model without an animation of its own on its own.
std::vector<std::pair<std::string, std::string>> ShowPairs()
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator("media"))
    {
        if (entry.path().extension() != ".mm")
            continue;
        fs::path same = entry.path();
        same.replace_extension(".ma");
        bool bPaired = false;
        for (const fs::directory_entry& other : fs::directory_iterator(entry.path().parent_path()))
        {
            if (other.path().extension() != ".ma")
                continue;
            fs::path model = other.path();
            model.replace_extension(".mm");
            const bool bOwn = other.path() == same;
            size_t models = 0;
            for (const fs::directory_entry& m : fs::directory_iterator(entry.path().parent_path()))
                models += m.path().extension() == ".mm";
            if (bOwn || (!fs::exists(model) && models == 1))
            {
                pairs.emplace_back(entry.path().string(), other.path().string());
                bPaired = true;
            }
        }
        if (!bPaired)
            pairs.emplace_back(entry.path().string(), "");
    }
    return pairs;
}

TEST_F(ExportTest, EveryShowModelAndAnimationComesBack)
{
    const auto pairs = ShowPairs();
    for (size_t i = 0; i < pairs.size(); i++)
    {
        SCOPED_TRACE(pairs[i].first + " " + pairs[i].second);
        RoundTrip(pairs[i].first, pairs[i].second, i % 2 ? ".gltf" : ".glb");
    }
    EXPECT_GE(pairs.size(), 8u);
}

TEST_F(ExportTest, GltfImportedExportedAndImportedAgainIsStable)
{
    const char* const kFiles[] = {
        "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",
        "glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf",
        "glTF2/simple_skin/simple_skin.gltf",
        "glTF2/cameras/Cameras.gltf",
    };
    for (const char* szFile : kFiles)
    {
        SCOPED_TRACE(szFile);
        Conv::ImportResult result;
        const std::string first = (Dir() / "first.mm").string(), firstAnim = (Dir() / "first.ma").string();
        ASSERT_TRUE(Convert(std::string("/usr/share/assimp/models/") + szFile, first, firstAnim, result))
            << LastError();
        // Morph weights (the "<base>.Blend" tracks) drive no object and are not exported.
        const bool bObjects = std::any_of(
            result.animation.tracks.begin(), result.animation.tracks.end(), [](const Conv::TrackData& track) {
                return track.name.size() < 6 || track.name.compare(track.name.size() - 6, 6, ".Blend") != 0;
            });
        RoundTrip(first, result.bAnimated && bObjects ? firstAnim : "", ".glb");
    }
}

TEST_F(ExportTest, RefusedInputWritesNothing)
{
    const std::string out = (Dir() / "x.glb").string();
    const RunResult missing = RunTool({(Dir() / "missing.mm").string(), "-o", out});
    EXPECT_EQ(missing.iExit, 1);
    EXPECT_NE(missing.err.find("missing.mm"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(fs::is_empty(Dir()));
}

} // namespace
