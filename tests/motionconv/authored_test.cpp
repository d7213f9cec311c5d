// Imported models as their authors set them up: a 3DS target camera plays through the engine's
// Camera01 and Camera01.Target with the file's own keys, no track is keyed at sub-millisecond
// steps, a scene in centimetres is scaled into the renderers' depth range, the up axis follows
// the format's convention or --up, and the tool checks its command line and outputs before it
// converts. Morph weights are kept as the blend of two shapes the show's morphs play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "tests/motionconv/convtest.h"
#include "tools/motionconv/import/units.h"
#include "tools/motionconv/importer.h"
#include "tools/motionconv/output.h"

namespace
{

namespace fs = std::filesystem;

const std::string kModels = "/usr/share/assimp/models/";
const std::string kTargetCamera = kModels + "3DS/TargetCameraAnim.3ds";

using AuthoredTest = ConvTest;

Vector3 WorldPlace(Scene& scene, const char* szName)
{
    const Object* pObject = scene.FindObject(szName);
    return pObject != nullptr ? GetTranslation(pObject->m_AnimWorldMatrix) : Vector3(1e30f);
}

const Conv::TrackData* FindTrack(const Conv::AnimationData& anim, const std::string& name)
{
    for (const Conv::TrackData& track : anim.tracks)
        if (track.name == name)
            return &track;
    return nullptr;
}

// The file's camera (chunk 0x4700 and keyframer) stands at x -65.9, y 16.1, rising and falling in
// z at frames 0, 30, 60 and 90; its target rests at (14.4, 28.2, 0) until frame 30, then moves to
// (100.4, 28.2, 0) by frame 60. Frames are 40 ms (Assimp's 25 a second for 3DS).
TEST_F(AuthoredTest, TargetCameraOf3dsPlaysThroughTheEnginesCameraWithTheFilesKeys)
{
    if (!fs::exists(kTargetCamera))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    const std::string model = (Dir() / "m.mm").string(), anim = (Dir() / "m.ma").string();
    Conv::ImportResult result;
    ASSERT_TRUE(Convert(kTargetCamera, model, anim, result)) << LastError();
    ASSERT_TRUE(result.bAnimated);
    // Its field-of-view track says 45 degrees across, narrower than the engine's views.
    EXPECT_NE(std::find(result.warnings.begin(), result.warnings.end(),
                        "the camera sees 45 degrees across; the engine's views see 58 (45 high at 4:3)"),
              result.warnings.end());

    // The file's keys and one past the end for the spline's last tangent; nothing between.
    for (const char* szName : {"Camera01", "Camera01.Target"})
    {
        SCOPED_TRACE(szName);
        const Conv::TrackData* pTrack = FindTrack(result.animation, szName);
        ASSERT_NE(pTrack, nullptr);
        EXPECT_LE(pTrack->keys.size(), 5u);
        EXPECT_FLOAT_EQ(pTrack->keys.front().m_fTime, 0.0f);
    }

    const struct
    {
        float fTimeMs;
        Vector3 vEye, vTarget;
    } moments[] = {
        {0.0f, {-65.87f, 16.12f, 0.0f}, {14.43f, 28.22f, 0.0f}},
        {1200.0f, {-65.87f, 16.12f, 85.42f}, {14.43f, 28.22f, 0.0f}},
        {2400.0f, {-65.87f, 16.12f, 85.42f}, {100.41f, 28.22f, 0.0f}},
        {3600.0f, {-65.87f, 16.12f, -90.27f}, {100.41f, 28.22f, 0.0f}},
    };
    ASSERT_TRUE(Conv::LoadWithEngine(model, anim, [&](Scene& scene, Animation*) {
        for (const auto& moment : moments)
        {
            SCOPED_TRACE(moment.fTimeMs);
            scene.Animate(moment.fTimeMs);
            const Vector3 vEye = WorldPlace(scene, "Camera01"), vTarget = WorldPlace(scene, "Camera01.Target");
            EXPECT_LT(Length(vEye - moment.vEye), 0.05f);
            EXPECT_LT(Length(vTarget - moment.vTarget), 0.05f);
        }
        // At the start the box (its centre at x 10.5, z 19) is in front of the camera, within
        // the tools' 45-degree view.
        scene.Animate(0.0f);
        Vector3 vView = WorldPlace(scene, "Camera01.Target") - WorldPlace(scene, "Camera01");
        Vector3 vBox = Vector3(10.54f, -0.85f, 19.4f) - WorldPlace(scene, "Camera01");
        Normalize(vView);
        Normalize(vBox);
        EXPECT_GT(Dot(vView, vBox), std::cos(30.0f * kDegToRad));
    }));
}

// A glTF camera stands at its node's origin, looking down the node's -Z (the engine's +Y once
// the scene is turned Z-up); Assimp also copies the node's translation into the camera's own
// position, which would count it twice.
TEST_F(AuthoredTest, GltfCameraStandsAtItsNode)
{
    const std::string source = kModels + "glTF2/cameras/Cameras.gltf";
    if (!fs::exists(source))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    const std::string model = (Dir() / "m.mm").string();
    Conv::ImportResult result;
    ASSERT_TRUE(Convert(source, model, "", result)) << LastError();
    ASSERT_TRUE(Conv::LoadWithEngine(model, "", [&](Scene& scene, Animation*) {
        scene.Animate(0.0f);
        const Vector3 vEye = WorldPlace(scene, "Camera01");
        Vector3 vView = WorldPlace(scene, "Camera01.Target") - vEye;
        Normalize(vView);
        EXPECT_LT(Length(vEye - Vector3(0.5f, -3.0f, 0.5f)), 1e-4f);
        EXPECT_GT(vView.y, 0.999f);
    }));
}

// Keys at the source's times, or at the rate asked for; never closer than a millisecond.
TEST_F(AuthoredTest, TracksAreKeyedAtTheFilesTimesOrTheAskedRate)
{
    if (!fs::exists(kTargetCamera))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    const struct
    {
        std::string file;
        float fFps;
    } cases[] = {
        {kTargetCamera, 0.0f},
        {kTargetCamera, 10.0f},
        {kModels + "3DS/RotatingCube.3DS", 0.0f},
        {kModels + "Collada/box_nested_animation.dae", 0.0f},
        {kModels + "glTF2/simple_skin/simple_skin.gltf", 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file + " at " + std::to_string(c.fFps) + " fps");
        Conv::ImportOptions options;
        options.fFps = c.fFps;
        Conv::ImportResult result;
        ASSERT_TRUE(Convert(c.file, (Dir() / "m.mm").string(), (Dir() / "m.ma").string(), result, options))
            << LastError();
        ASSERT_FALSE(result.animation.tracks.empty());
        for (const Conv::TrackData& track : result.animation.tracks)
        {
            for (size_t i = 0; i + 1 < track.keys.size(); i++)
                ASSERT_GE(track.keys[i + 1].m_fTime - track.keys[i].m_fTime, 0.999f) << track.name << " key " << i;
            if (c.fFps > 0.0f)
            {
                for (size_t i = 0; i + 1 < track.keys.size(); i++)
                    EXPECT_NEAR(std::fmod(track.keys[i].m_fTime, 100.0f), 0.0f, 1e-2f) << track.name << " key " << i;
            }
        }
    }
}

// A glTF morph-weight animation becomes the blend the show's morphs play: from the base
// (shape 1) towards a shape (NN of "_morphNN") by a weight, on the track "<base>.Blend". The
// cube's two targets take turns; at each key the strongest one is blended with its own weight.
TEST_F(AuthoredTest, MorphWeightAnimationBecomesTheMorphsBlend)
{
    const std::string source = kModels + "glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf";
    if (!fs::exists(source))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    const std::string model = (Dir() / "m.mm").string(), anim = (Dir() / "m.ma").string();
    const RunResult run = RunTool({source, "-o", model, "--anim", anim});
    ASSERT_EQ(run.iExit, 0) << run.err;
    EXPECT_EQ(run.err.find("has no"), std::string::npos) << run.err;

    Conv::ImportResult result;
    ASSERT_TRUE(Convert(source, model, anim, result)) << LastError();
    ASSERT_TRUE(result.bAnimated);
    const Conv::TrackData* pTrack = FindTrack(result.animation, "AnimatedMorphCube_morph01.Blend");
    ASSERT_NE(pTrack, nullptr);
    EXPECT_EQ(pTrack->keys.size(), 127u); // the file's keys
    float fStrongest[2] = {0.0f, 0.0f};
    for (const Key& key : pTrack->keys)
    {
        EXPECT_EQ(key.m_vPosition.x, 1.0f);
        ASSERT_TRUE(key.m_vPosition.y == 2.0f || key.m_vPosition.y == 3.0f) << key.m_vPosition.y;
        EXPECT_GE(key.m_vPosition.z, 0.0f);
        EXPECT_LE(key.m_vPosition.z, 1.0f);
        float& fMost = fStrongest[static_cast<int>(key.m_vPosition.y) - 2];
        fMost = std::max(fMost, key.m_vPosition.z);
    }
    // Both shapes are reached in full.
    EXPECT_GT(fStrongest[0], 0.99f);
    EXPECT_GT(fStrongest[1], 0.99f);
    // The shapes the numbers name are in the model, and the engine loads the animation.
    ASSERT_TRUE(Conv::LoadWithEngine(model, anim, [&](Scene& scene, Animation* pAnim) {
        EXPECT_NE(scene.FindObject("AnimatedMorphCube_morph02"), nullptr);
        EXPECT_NE(scene.FindObject("AnimatedMorphCube_morph03"), nullptr);
        EXPECT_NE(pAnim->FindTrack("AnimatedMorphCube_morph01.Blend"), nullptr);
    }));
}

// A scene measured in a unit far from the renderers' range comes into it by a power of ten, with
// a warning; a scale asked for is kept.
TEST_F(AuthoredTest, ScenesOutsideTheDepthRangeAreScaledIntoIt)
{
    EXPECT_FLOAT_EQ(Conv::FittingScale(30.0f), 1.0f);
    EXPECT_FLOAT_EQ(Conv::FittingScale(7000.0f), 1.0f);
    EXPECT_FLOAT_EQ(Conv::FittingScale(16000.0f), 0.1f);
    EXPECT_FLOAT_EQ(Conv::FittingScale(160000.0f), 0.01f);
    EXPECT_FLOAT_EQ(Conv::FittingScale(0.003f), 1000.0f);

    const struct
    {
        float fSide;  // of the cube in the file
        float fScale; // asked for
        float fWritten;
        bool bWarned;
    } cases[] = {
        {2.0f, 1.0f, 2.0f, false},
        {50000.0f, 1.0f, 5000.0f, true},
        {0.001f, 1.0f, 1.0f, true},
        {50000.0f, 0.5f, 25000.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.fSide) + " scaled by " + std::to_string(c.fScale));
        const fs::path obj = Dir() / "cube.obj";
        {
            std::ofstream out(obj);
            for (int i = 0; i < 8; i++)
                out << "v " << (i & 1 ? c.fSide : 0.0f) << ' ' << (i & 2 ? c.fSide : 0.0f) << ' '
                    << (i & 4 ? c.fSide : 0.0f) << '\n';
            out << "f 1 2 4 3\nf 5 7 8 6\nf 1 5 6 2\nf 3 4 8 7\nf 1 3 7 5\nf 2 6 8 4\n";
        }
        Conv::ImportOptions options;
        options.fScale = c.fScale;
        Conv::ImportResult result;
        ASSERT_TRUE(Convert(obj.string(), (Dir() / "m.mm").string(), "", result, options)) << LastError();
        float fLo = 1e30f, fHi = -1e30f;
        ASSERT_TRUE(Conv::LoadWithEngine((Dir() / "m.mm").string(), "", [&](Scene& scene, Animation*) {
            scene.Animate(0.0f);
            for (List<Mesh*>::Iterator it = scene.GetMeshes().Begin(); it != scene.GetMeshes().End(); it++)
                for (DWORD i = 0; i < (*it)->m_dwNumVertices; i++)
                {
                    const Vertex& v = (*it)->m_pVertices[i];
                    const Vector3 p = TransformPoint((*it)->m_AnimWorldMatrix, Vector3(v.x, v.y, v.z));
                    fLo = std::min(fLo, p.z);
                    fHi = std::max(fHi, p.z);
                }
        }));
        EXPECT_NEAR(fHi - fLo, c.fWritten, c.fWritten * 1e-4f);
        bool bWarned = false;
        for (const std::string& warning : result.warnings)
            bWarned = bWarned || warning.find("depth range") != std::string::npos;
        EXPECT_EQ(bWarned, c.bWarned);
    }
}

// The height of a converted model along the engine's Z, against its extent across X and Y.
struct Stance
{
    float fHeight = 0.0f, fWidth = 0.0f;
};

Stance StanceOf(const std::string& model)
{
    Vector3 vMin(1e30f), vMax(-1e30f);
    Conv::LoadWithEngine(model, "", [&](Scene& scene, Animation*) {
        scene.Animate(0.0f);
        for (List<Mesh*>::Iterator it = scene.GetMeshes().Begin(); it != scene.GetMeshes().End(); it++)
            for (DWORD i = 0; i < (*it)->m_dwNumVertices; i++)
            {
                const Vertex& v = (*it)->m_pVertices[i];
                const Vector3 p = TransformPoint((*it)->m_AnimWorldMatrix, Vector3(v.x, v.y, v.z));
                vMin = Vector3(std::min(vMin.x, p.x), std::min(vMin.y, p.y), std::min(vMin.z, p.z));
                vMax = Vector3(std::max(vMax.x, p.x), std::max(vMax.y, p.y), std::max(vMax.z, p.z));
            }
    });
    return Stance{vMax.z - vMin.z, std::max(vMax.x - vMin.x, vMax.y - vMin.y)};
}

// A thin spike 10 units tall along the file's Z (STL) or Y (OBJ), 1 across.
void WriteSpike(const fs::path& path)
{
    const bool bStl = path.extension() == ".stl";
    const float a[3][3] = {{0, 0, 0}, {1, 0, 0}, {0.5f, 0, 10}};
    std::ofstream out(path);
    if (bStl)
    {
        out << "solid spike\n";
        for (int side = 0; side < 2; side++)
        {
            out << " facet normal 0 " << (side ? 1 : -1) << " 0\n  outer loop\n";
            for (int k = 0; k < 3; k++)
            {
                const int i = side ? 2 - k : k;
                out << "   vertex " << a[i][0] << ' ' << a[i][1] << ' ' << a[i][2] << '\n';
            }
            out << "  endloop\n endfacet\n";
        }
        out << "endsolid spike\n";
        return;
    }
    for (const auto& v : a)
        out << "v " << v[0] << ' ' << v[2] << ' ' << v[1] << '\n';
    out << "f 1 2 3\nf 3 2 1\n";
}

TEST_F(AuthoredTest, UpAxisFollowsTheFormatUnlessGiven)
{
    const struct
    {
        const char* szFile;
        const char* szUp; // --up, or none
        bool bUpright;
    } cases[] = {
        {"spike.stl", nullptr, true},                                                          // STL is Z-up
        {"spike.stl", "z", true},     {"spike.stl", "y", false}, {"spike.obj", nullptr, true}, // OBJ is Y-up
        {"spike.obj", "y", true},     {"spike.obj", "z", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.szFile) + " --up " + (c.szUp ? c.szUp : "(none)"));
        const fs::path source = Dir() / c.szFile;
        WriteSpike(source);
        const std::string model = (Dir() / "m.mm").string();
        std::vector<std::string> args{source.string(), "-o", model};
        if (c.szUp != nullptr)
            args.insert(args.end(), {"--up", c.szUp});
        const RunResult run = RunTool(args);
        ASSERT_EQ(run.iExit, 0) << run.err;
        const Stance stance = StanceOf(model);
        EXPECT_NEAR(c.bUpright ? stance.fHeight : stance.fWidth, 10.0f, 1e-3f);
        EXPECT_LE(c.bUpright ? stance.fWidth : stance.fHeight, 1.0f + 1e-3f);
    }
    const RunResult wrong = RunTool({(Dir() / "spike.obj").string(), "-o", (Dir() / "m.mm").string(), "--up", "x"});
    EXPECT_EQ(wrong.iExit, 2) << wrong.err;
}

// Mistakes of the command line are named in the tool's own words, and outputs that cannot be
// written are refused before anything is converted or written.
TEST_F(AuthoredTest, CommandLineAndOutputsAreCheckedFirst)
{
    const fs::path cube = Dir() / "cube.obj";
    {
        std::ofstream out(cube);
        out << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    }
    const std::string mm = (Dir() / "m.mm").string();
    const struct
    {
        std::vector<std::string> args;
        int iExit;
        const char* szSays;
    } cases[] = {
        {{cube.string(), "-o", mm, "--scale", "-1"}, 2, "--scale: must be a positive number"},
        {{cube.string(), "-o", mm, "--fps", "0"}, 2, "--fps: must be a positive number"},
        {{(Dir() / "x.mm").string(), "-o", (Dir() / "out.obj").string()}, 2, "export writes .glb or .gltf"},
        {{cube.string(), "-o", (Dir() / "newdir" / "x.mm").string()}, 1, "newdir does not exist"},
        // The model's folder is there, the animation's is not: neither is written.
        {{cube.string(), "-o", mm, "--anim", (Dir() / "nodir" / "m.ma").string()}, 1, "nodir does not exist"},
        {{(Dir() / "x.mm").string(), "-o", (Dir() / "nodir" / "x.glb").string()}, 1, "nodir does not exist"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args[2]);
        const RunResult run = RunTool(c.args);
        EXPECT_EQ(run.iExit, c.iExit);
        EXPECT_NE(run.err.find(c.szSays), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("000000"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(mm));
    }
}

} // namespace
