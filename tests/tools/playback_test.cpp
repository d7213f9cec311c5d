// What render and softrender draw of a model: the orbit keeps a tall or wide model whole in any
// picture and lens, and a morph-weight track blends the morph's shapes as its keys say.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/motion/core/animation.h"
#include "tools/common/framing.h"
#include "tools/common/morphs.h"
#include "tools/motionconv/convmodel.h"
#include "tools/render/renderer.h"

namespace
{

namespace fs = std::filesystem;

const std::string kMorphCube =
    "/usr/share/assimp/models/glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf";

fs::path Folder()
{
    const fs::path folder = fs::temp_directory_path() / "playback_test";
    fs::create_directories(folder);
    return folder;
}

// The tool's exit status; its output goes to a file beside the picture, shown on failure.
int RunTool(const std::string& tool, const std::string& arguments)
{
    const std::string log = (Folder() / "tool.txt").string();
    const int status = std::system((tool + " " + arguments + " >" + log + " 2>&1").c_str());
    if (status != 0)
    {
        std::ifstream in(log);
        std::printf("%s %s:\n%s\n", tool.c_str(), arguments.c_str(),
                    std::string(std::istreambuf_iterator<char>(in), {}).c_str());
    }
    return status;
}

struct Picture
{
    std::vector<uint32_t> pixels;
    DWORD dwWidth = 0, dwHeight = 0;
};

Picture Read(const fs::path& path)
{
    Picture picture;
    EXPECT_TRUE(Render::ReadPng(path.string(), picture.pixels, picture.dwWidth, picture.dwHeight)) << path;
    return picture;
}

// Pixels whose colour differs from the other picture's by more than a step of rounding.
size_t Differing(const Picture& a, const Picture& b)
{
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    size_t count = 0;
    for (size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); i++)
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                         static_cast<int>((b.pixels[i] >> shift) & 0xFF)) > 2)
            {
                count++;
                break;
            }
    return count;
}

// A grey box of the given size centred on the origin, lit by one light.
std::string WriteBox(const Vector3& vSize)
{
    Conv::ModelData model;
    Conv::MaterialData material;
    material.name = "grey";
    material.vDiffuse = Vector3(0.6f);
    material.vAmbient = Vector3(0.6f);
    model.materials.push_back(material);
    Conv::MeshData mesh;
    mesh.name = "Box";
    mesh.material = "grey";
    for (int i = 0; i < 8; i++)
    {
        Vertex v{};
        v.x = (i & 1 ? 0.5f : -0.5f) * vSize.x;
        v.y = (i & 2 ? 0.5f : -0.5f) * vSize.y;
        v.z = (i & 4 ? 0.5f : -0.5f) * vSize.z;
        Vector3 n(v.x, v.y, v.z);
        Normalize(n);
        v.nx = n.x;
        v.ny = n.y;
        v.nz = n.z;
        v.r = v.g = v.b = 1.0f;
        mesh.vertices.push_back(v);
    }
    const WORD faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                               {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces)
        mesh.triangles.push_back(Triangle{f[0], f[1], f[2], 0});
    model.meshes.push_back(mesh);
    Conv::LightData light;
    light.name = "Omni01";
    SetTranslation(light.local, Vector3(30.0f, -40.0f, 50.0f));
    model.lights.push_back(light);
    const fs::path path = Folder() / "box.mm";
    std::ofstream(path, std::ios::binary) << Conv::WriteModel(model);
    return path.string();
}

TEST(RenderFraming, OrbitKeepsATallOrWideModelWhole)
{
    const struct
    {
        Vector3 vSize;
        DWORD dwWidth, dwHeight;
        float fFov;
    } cases[] = {
        {{10.0f, 10.0f, 1.0f}, 60, 160, 45.0f}, // wide model, tall picture
        {{10.0f, 10.0f, 1.0f}, 160, 60, 45.0f}, // wide model, wide picture
        {{1.0f, 1.0f, 10.0f}, 60, 160, 45.0f},  // tall model, tall picture
        {{1.0f, 1.0f, 10.0f}, 160, 60, 45.0f},  // tall model, wide picture
        {{1.0f, 1.0f, 10.0f}, 100, 100, 20.0f}, // tall model, narrow lens
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.vSize.x) + " x " + std::to_string(c.vSize.z) + " in " +
                     std::to_string(c.dwWidth) + " x " + std::to_string(c.dwHeight) + " at " + std::to_string(c.fFov));
        const fs::path output = Folder() / "box.png";
        ASSERT_EQ(RunTool(RENDER, WriteBox(c.vSize) + " -o " + output.string() + " --orbit 35 25 --fov " +
                                      std::to_string(c.fFov) + " --size " + std::to_string(c.dwWidth) + "x" +
                                      std::to_string(c.dwHeight)),
                  0);
        const Picture picture = Read(output);
        size_t covered = 0, edges = 0;
        for (DWORD y = 0; y < picture.dwHeight; y++)
            for (DWORD x = 0; x < picture.dwWidth; x++)
            {
                if ((picture.pixels[y * picture.dwWidth + x] & 0x00FFFFFFu) == 0)
                    continue;
                covered++;
                edges += x == 0 || y == 0 || x + 1 == picture.dwWidth || y + 1 == picture.dwHeight;
            }
        EXPECT_GT(covered, static_cast<size_t>(c.dwWidth * c.dwHeight / 50));
        EXPECT_EQ(edges, 0u);
    }
}

// A box that fits at the old distance asks for no more, so that its pictures stay as they were;
// one that is cut asks for more.
TEST(RenderFraming, OnlyACutBoxMovesTheOrbitBack)
{
    const struct
    {
        Vector3 vSize;
        float fFov, fAspect;
        bool bFits;
    } cases[] = {
        {{1.0f, 1.0f, 1.0f}, 45.0f, 4.0f / 3.0f, true},   {{2.0f, 3.0f, 1.0f}, 45.0f, 1.0f, true},
        {{1.0f, 1.0f, 1.0f}, 90.0f, 0.8f, true},          {{10.0f, 10.0f, 1.0f}, 45.0f, 0.375f, false},
        {{1.0f, 1.0f, 10.0f}, 45.0f, 8.0f / 3.0f, false}, {{1.0f, 1.0f, 1.0f}, 15.0f, 1.0f, false},
    };
    for (const auto& c : cases)
    {
        const Bounds bounds{c.vSize * -0.5f, c.vSize * 0.5f};
        EXPECT_EQ(Framing::BoxFitDistance(bounds, 35.0f, 25.0f, c.fFov, c.fAspect) <= bounds.Radius() * 2.6f, c.bFits)
            << c.vSize.x << " x " << c.vSize.y << " x " << c.vSize.z << " at " << c.fFov << ", " << c.fAspect;
    }
}

class MorphPlayback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!fs::exists(kMorphCube))
            GTEST_SKIP() << "assimp-testmodels is not installed";
        m_Model = (Folder() / "cube.mm").string();
        m_Anim = (Folder() / "cube.ma").string();
        ASSERT_EQ(RunTool(MOTIONCONV, kMorphCube + " -o " + m_Model + " --anim " + m_Anim), 0);
    }

    // An animation that holds one blend all along.
    std::string HoldBlend(const Morphs::Blend& blend, const std::string& name)
    {
        Conv::AnimationData anim;
        anim.fLength = 1000.0f;
        Conv::TrackData track{"AnimatedMorphCube_morph01.Blend", {Key(), Key()}};
        track.keys[1].m_fTime = 1000.0f;
        for (Key& key : track.keys)
            key.m_vPosition = Vector3(static_cast<float>(blend.iFrom), static_cast<float>(blend.iTo), blend.fWeight);
        anim.tracks.push_back(track);
        const fs::path path = Folder() / (name + ".ma");
        std::ofstream(path, std::ios::binary) << Conv::WriteAnimation(anim);
        return path.string();
    }

    Picture Draw(const std::string& tool, const std::string& anim, float fTimeMs, const std::string& name)
    {
        const fs::path output = Folder() / (name + ".png");
        char time[32];
        std::snprintf(time, sizeof time, "%.9g", fTimeMs);
        EXPECT_EQ(RunTool(tool, m_Model + " --anim " + anim + " --time " + time + " -o " + output.string() +
                                    " --orbit 30 20 --size 160x120"),
                  0);
        return Read(output);
    }

    std::string m_Model, m_Anim;
};

// At the key where a shape is reached in full and at the key nearest the base, each tool draws
// what a held blend of that key draws, and the two moments differ as the shapes do.
TEST_F(MorphPlayback, WeightTrackBlendsTheShapesTheKeysName)
{
    Animation animation("test");
    ASSERT_TRUE(animation.Load(m_Anim.c_str()));
    const Track* pTrack = animation.FindTrack("AnimatedMorphCube_morph01.Blend");
    ASSERT_NE(pTrack, nullptr);
    const Key* pFull = &pTrack->m_aKeys[0];
    const Key* pRest = &pTrack->m_aKeys[0];
    for (DWORD i = 0; i < pTrack->m_aKeys.Size(); i++)
    {
        const Key& key = pTrack->m_aKeys[i];
        if (key.m_vPosition.z > pFull->m_vPosition.z)
            pFull = &key;
        if (key.m_vPosition.z < pRest->m_vPosition.z)
            pRest = &key;
    }
    ASSERT_GT(pFull->m_vPosition.z, 0.99f);
    ASSERT_LT(pRest->m_vPosition.z, 0.01f);
    const Morphs::Blend full = Morphs::BlendAt(*pTrack, pFull->m_fTime);
    const Morphs::Blend rest = Morphs::BlendAt(*pTrack, pRest->m_fTime);
    EXPECT_EQ(full.fWeight, pFull->m_vPosition.z);
    EXPECT_EQ(rest.fWeight, pRest->m_vPosition.z);

    const std::string holdFull = HoldBlend(full, "full");
    const std::string holdRest = HoldBlend(rest, "rest");
    const std::string holdBase = HoldBlend(Morphs::Blend{1, 1, 0.0f}, "base");
    for (const char* szTool : {RENDER, SOFTRENDER})
    {
        SCOPED_TRACE(szTool);
        const Picture atFull = Draw(szTool, m_Anim, pFull->m_fTime, "at_full");
        const Picture atRest = Draw(szTool, m_Anim, pRest->m_fTime, "at_rest");
        const Picture heldFull = Draw(szTool, holdFull, 0.0f, "held_full");
        const Picture heldRest = Draw(szTool, holdRest, 0.0f, "held_rest");
        const Picture base = Draw(szTool, holdBase, 0.0f, "base");
        const size_t pixels = atFull.pixels.size();
        EXPECT_EQ(Differing(atFull, heldFull), 0u);
        EXPECT_EQ(Differing(atRest, heldRest), 0u);
        EXPECT_LT(Differing(atRest, base), pixels / 100);
        EXPECT_GT(Differing(atFull, atRest), pixels / 20);
        EXPECT_GT(Differing(atFull, base), pixels / 20);
    }
}

// Between two keys of the same shapes the weight goes linearly; where the shapes change, the
// earlier key holds up to the later one; the track loops over its length.
TEST(MorphBlend, TrackKeysGiveTheBlendAtAnyTime)
{
    Track track("m_morph01.Blend");
    const float keys[][4] = {{0.0f, 1, 2, 0.0f}, {100.0f, 1, 2, 1.0f}, {200.0f, 1, 3, 0.5f}, {300.0f, 1, 3, 0.7f}};
    track.m_aKeys.Resize(4);
    for (DWORD i = 0; i < 4; i++)
    {
        track.m_aKeys[i].m_fTime = keys[i][0];
        track.m_aKeys[i].m_vPosition = Vector3(keys[i][1], keys[i][2], keys[i][3]);
    }
    track.m_fLength = 300.0f;
    const struct
    {
        float fTime;
        int iFrom, iTo;
        float fWeight;
    } cases[] = {
        {-50.0f, 1, 2, 0.0f}, {0.0f, 1, 2, 0.0f},   {25.0f, 1, 2, 0.25f}, {100.0f, 1, 2, 1.0f}, {150.0f, 1, 2, 1.0f},
        {199.0f, 1, 2, 1.0f}, {200.0f, 1, 3, 0.5f}, {250.0f, 1, 3, 0.6f}, {300.0f, 1, 3, 0.7f}, {325.0f, 1, 2, 0.25f},
    };
    for (const auto& c : cases)
    {
        const Morphs::Blend blend = Morphs::BlendAt(track, c.fTime);
        EXPECT_EQ(blend.iFrom, c.iFrom) << c.fTime;
        EXPECT_EQ(blend.iTo, c.iTo) << c.fTime;
        EXPECT_NEAR(blend.fWeight, c.fWeight, 1e-5f) << c.fTime;
    }
}

} // namespace
