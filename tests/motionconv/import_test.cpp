// The converter on model files nobody here wrote (Debian's assimp-testmodels): each converts,
// loads with the engine's loaders and draws something through both renderers; every file of
// the package's invalid/ folder is refused with one line and writes nothing; the animated ones
// play back in the engine as Assimp's own interpolation of the source has them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/motion/soft/renderdevicesoft.h"
#include "tests/motionconv/convtest.h"
#include "tools/motionconv/importer.h"
#include "tools/motionconv/output.h"
#include "tools/motionconv/pictures.h"
#include "tools/common/memoryapp.h"
#include "tools/common/morphs.h"
#include "tools/common/offscreenapp.h"
#include "tools/common/softcopy.h"
#include "tools/render/renderer.h"

namespace
{

namespace fs = std::filesystem;

// Every frame in both renderers has this size, and the coverage checks use one percent of it: 160
// × 120 / 100 = 192 pixels.
constexpr DWORD kWidth = 160, kHeight = 120;
constexpr uint32_t kBackground = 0x00FF00FF; // magenta: no test model is drawn in it
// The sample paths and the invalid folder are joined to this prefix by plain string concatenation,
// so it keeps its trailing slash.
const std::string kModels = "/usr/share/assimp/models/";

// One outside file that the tests convert. Each entry gives the first three fields, and the last
// two keep their defaults unless a sample needs otherwise.
struct Sample
{
    const char* szFile; // under kModels
    const char* szWhat;
    // The draw test checks ImportResult::bAnimated against this flag, and the playback test only
    // runs the samples where it is true.
    bool bAnimated;
    // The draw test also checks that Conv::DrawnVertices agrees with this flag for every sample,
    // so a wrong claim fails even when there is no display.
    bool bFitsDirect3D = true; // at most 65,536 drawn vertices
    // The draw test passes this as ImportOptions::fScale. The playback test converts with default
    // options.
    float fScale = 1.0f;       // into the Direct3D views' depth range (1 to 10,000)
};

// The draw test and the playback test walk this table in order. Each sample's output goes to a
// subfolder named after its file's stem.
const Sample kSamples[] = {
    {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", "glTF binary, embedded texture", false},
    {"glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf", "glTF with data URIs", false},
    {"glTF2/BoxTextured-glTF/BoxTextured.gltf", "glTF with a PNG beside it", false},
    {"glTF2/BoxTextured-glTF-pbrSpecularGlossiness/BoxTextured.gltf", "glTF specular-glossiness", false},
    {"glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf", "glTF morph targets, weights animated",
     true},
    {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", "glTF binary, deep hierarchy, too big for Direct3D",
     false, false},
    {"glTF2/simple_skin/simple_skin.gltf", "glTF skinned and animated", true},
    {"glTF2/ClearCoat-glTF/ClearCoatTest.gltf", "glTF with normal maps (height maps written)", false},
    {"OBJ/spider.obj", "OBJ with MTL and JPEG textures", false},
    {"OBJ/regr01.obj", "OBJ with several materials", false},
    {"FBX/spider.fbx", "FBX in centimetres, scaled down", false, true, 0.01f},
    {"FBX/maxPbrMaterial_metalRough.fbx", "FBX metallic-roughness", false},
    {"3DS/RotatingCube.3DS", "3DS animated", true},
    {"3DS/fels.3ds", "3DS", false},
    {"3DS/TargetCameraAnim.3ds", "3DS animated camera with target", true},
    {"Collada/duck.dae", "Collada textured", false},
    {"Collada/box_nested_animation.dae", "Collada animated hierarchy", true},
    {"Collada/teapot_instancenodes.DAE", "Collada instanced nodes", false},
    {"PLY/Wuson.ply", "PLY", false},
    {"PLY/float-color.ply", "PLY with vertex colours", false},
};

// Counts the pixels whose low 24 bits differ from the background. The top byte is masked off, so
// the Direct3D clear colour (0xFF000000 | kBackground) still counts as empty.
size_t Covered(const std::vector<uint32_t>& pixels)
{
    return static_cast<size_t>(
        std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0x00FFFFFFu) != kBackground; }));
}

// A view from outside the drawn meshes' bounds, looking at their centre.
CameraView ViewOf(Scene& scene)
{
    // The bounds start inverted, so the first point sets both corners.
    Vector3 vMin(1e30f), vMax(-1e30f);
    for (List<Mesh*>::Iterator it = scene.GetMeshes().Begin(); it != scene.GetMeshes().End(); it++)
    {
        const Mesh* pMesh = *it;
        // Only base meshes frame the view. Morph shapes are skipped.
        if (Conv::IsMorphShape(pMesh->m_Name.CStr()))
            continue;
        for (DWORD i = 0; i < pMesh->m_dwNumVertices; i++)
        {
            const Vertex& v = pMesh->m_pVertices[i];
            // Uses the animated world matrix, so the view frames the pose set by the last Animate
            // call. Both draw functions call Animate at time 0 first.
            const Vector3 p = TransformPoint(pMesh->m_AnimWorldMatrix, Vector3(v.x, v.y, v.z));
            vMin = Vector3(std::min(vMin.x, p.x), std::min(vMin.y, p.y), std::min(vMin.z, p.z));
            vMax = Vector3(std::max(vMax.x, p.x), std::max(vMax.y, p.y), std::max(vMax.z, p.z));
        }
    }
    const Vector3 vCentre = (vMin + vMax) * 0.5f;
    // Half the diagonal, floored at 1e-3, so a single point or a flat mesh still gives a non-zero
    // eye distance and near plane.
    const float fRadius = std::max(Length(vMax - vMin) * 0.5f, 1e-3f);
    // The eye sits along a fixed oblique direction of length about 1.005, at 2.2 radii from the
    // centre. For example, a radius of 10 puts it about 22 units out, which is beyond the bounds
    // on any side.
    return CameraView{vCentre + Vector3(0.6f, -0.7f, 0.4f) * (fRadius * 2.2f), vCentre};
}

std::vector<uint32_t> DrawSoftware(const std::string& model, const fs::path& scratch)
{
    // The software device loads SoftCopy's copy of the model in the scratch folder, not the
    // converted file itself.
    const std::string copy = SoftCopy::CopyModel(model.c_str(), scratch, "test");
    MemoryBufferApp app(kWidth, kHeight);
    // The buffer is cleared to the background first, so Covered counts only what the render wrote.
    app.ClearBuffers(kBackground);
    RenderDeviceSoft device(&app);
    Scene scene(&device);
    // A failed load returns no pixels. Covered of an empty vector is 0, so the caller's coverage
    // check fails instead of the test crashing.
    if (!scene.Load(copy.c_str()))
        return {};
    scene.Animate(0.0f);
    const CameraView view = ViewOf(scene);
    const float fDistance = Length(view.vEye - view.vTarget);
    // Z is the up direction for this view, as it is in ViewOf's eye offset.
    const Matrix viewMatrix = LookAtRH(view.vEye, view.vTarget, Vector3(0.0f, 0.0f, 1.0f));
    // The near and far planes follow the eye distance, at 1% and 10 times of it. A distance of 22
    // gives 0.22 to 220, which holds the whole bounds, since they lie at most one radius from the
    // centre.
    const Matrix proj =
        PerspectiveFovRH(45.0f, static_cast<float>(kWidth) / kHeight, fDistance * 0.01f, fDistance * 10.0f);
    device.SetView(&viewMatrix);
    device.SetProj(&proj);
    device.SetCameraPosition(view.vEye);
    device.SetRenderState(RS_TEXTURE, 1);
    device.SetRenderState(RS_PERSPECTIVE, 1);
    // Fog blends toward the background colour, so fully fogged pixels read as uncovered.
    device.SetRenderState(RS_FOGCOLOR, kBackground);
    device.BeginScene();
    device.RenderScene(&scene);
    device.EndScene();
    return app.Pixels();
}

std::vector<uint32_t> DrawDirect3D(OffscreenApp& app, const std::string& model)
{
    std::vector<uint32_t> pixels;
    // A null device means none could be made. The empty result then fails the caller's size
    // assertion.
    RenderDeviceD3D* pDevice = static_cast<RenderDeviceD3D*>(Motion::CreateRenderDevice(DEVICE_D3D, &app));
    if (pDevice == nullptr)
        return pixels;
    {
        // The scene lives in its own block, so it is destroyed before the device it was built on
        // is destroyed below.
        SceneD3D scene(pDevice);
        bool bLoaded = scene.Load(model.c_str());
        if (bLoaded)
        {
            // This runs on the loaded scene before PreProcess. A failing PreProcess is treated
            // like a failed load.
            Morphs::HideLaterShapes(&scene);
            bLoaded = scene.PreProcess();
        }
        if (bLoaded)
        {
            scene.Animate(0.0f);
            RenderOptions options;
            options.dwWidth = kWidth;
            options.dwHeight = kHeight;
            // Direct3D clears to an opaque version of the background. Covered masks the alpha byte
            // off again.
            options.dwBackground = 0xFF000000u | kBackground;
            // Pixels are read back only when the frame was drawn. Otherwise the empty vector fails
            // the caller's size assertion.
            if (Render::DrawFrame(pDevice, &scene, ViewOf(scene), options))
                pixels = app.ReadBackBuffer();
        }
    }
    Motion::DestroyRenderDevice(pDevice);
    return pixels;
}

// One off-screen application for the whole test program.
OffscreenApp& SharedApp()
{
    // A lambda in a static initializer builds this once, on the first call. The application is
    // itself a function-local static, so it lives until the program exits and every test shares
    // one device.
    static OffscreenApp* const s_pApp = [] {
        // Capturing stdout around construction keeps that line out of the test output. The
        // captured text is discarded.
        testing::internal::CaptureStdout(); // the application's greeting line
        static OffscreenApp app(kWidth, kHeight);
        testing::internal::GetCapturedStdout();
        return &app;
    }();
    return *s_pApp;
}

using ImportTest = ConvTest;

TEST_F(ImportTest, OutsideModelsConvertLoadAndDrawInBothRenderers)
{
    // This is asked once. Without a device, every sample still gets its software checks, the
    // Direct3D half is skipped, and the test ends as skipped after the loop.
    const bool bGpu = SharedApp().HasDevice();
    for (const Sample& sample : kSamples)
    {
        SCOPED_TRACE(std::string(sample.szFile) + " (" + sample.szWhat + ")");
        const fs::path folder = Dir() / fs::path(sample.szFile).stem();
        fs::create_directories(folder);
        const std::string model = (folder / "model.mm").string();
        const std::string anim = (folder / "model.ma").string();
        Conv::ImportResult result;
        Conv::ImportOptions options;
        options.fScale = sample.fScale;
        // The animation path is always given. result.bAnimated says whether an animation was
        // written to it.
        ASSERT_TRUE(Convert(kModels + sample.szFile, model, anim, result, options)) << LastError();
        EXPECT_EQ(result.bAnimated, sample.bAnimated);

        size_t triangles = 0;
        // The engine loads the animation only when the conversion reported one. Triangles are
        // summed over all meshes.
        ASSERT_TRUE(Conv::LoadWithEngine(model, result.bAnimated ? anim : "", [&](Scene& scene, Animation*) {
            for (List<Mesh*>::Iterator it = scene.GetMeshes().Begin(); it != scene.GetMeshes().End(); it++)
                triangles += (*it)->m_dwNumTriangles;
        }));
        EXPECT_GT(triangles, 0u);
        // Every picture has its PNG and TGA beside the model.
        for (const Conv::Picture& picture : result.model.pictures)
        {
            EXPECT_TRUE(fs::is_regular_file(folder / picture.file)) << picture.file;
            // Conv::TgaName gives the TGA companion's name for each picture file.
            EXPECT_TRUE(fs::is_regular_file(folder / Conv::TgaName(picture.file))) << picture.file;
        }

        // The software render runs in a "soft" subfolder and must cover more than 1% of the frame:
        // 192 of 19,200 pixels.
        const size_t soft = Covered(DrawSoftware(model, folder / "soft"));
        EXPECT_GT(soft, kWidth * kHeight / 100) << "software renderer";
        EXPECT_EQ(Conv::DrawnVertices(result.model) <= 65536, sample.bFitsDirect3D);
        if (bGpu && sample.bFitsDirect3D)
        {
            const std::vector<uint32_t> gpu = DrawDirect3D(SharedApp(), model);
            // The frame must have exactly 19,200 pixels. An empty vector means the device, the
            // load, PreProcess or the draw failed.
            ASSERT_EQ(gpu.size(), static_cast<size_t>(kWidth * kHeight));
            EXPECT_GT(Covered(gpu), kWidth * kHeight / 100) << "Direct3D renderer";
        }
    }
    if (!bGpu)
        GTEST_SKIP() << "no display for the Direct3D renderer; the software renderer was checked";
}

TEST_F(ImportTest, InvalidFilesGiveOneLineAndWriteNothing)
{
    size_t files = 0;
    // Every entry of the folder is run except .txt files, which are not counted.
    for (const fs::directory_entry& entry : fs::directory_iterator(kModels + "invalid"))
    {
        if (entry.path().extension() == ".txt")
            continue;
        files++;
        SCOPED_TRACE(entry.path().string());
        const fs::path out = Dir() / entry.path().filename();
        // The output folder is created beforehand and must still be empty after the run, so any
        // partial model or animation write shows up.
        fs::create_directories(out);
        const RunResult run =
            RunTool({entry.path().string(), "-o", (out / "m.mm").string(), "--anim", (out / "m.ma").string()});
        EXPECT_EQ(run.iExit, 1);
        // One line, naming the file.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(entry.path().string()), std::string::npos) << run.err;
        EXPECT_TRUE(fs::is_empty(out)) << "something was written";
    }
    // At least ten files must have been tried, so a thinned-out folder cannot pass silently.
    EXPECT_GE(files, 10u);
}

TEST_F(ImportTest, BadCommandsAndMissingFiles)
{
    struct Case
    {
        std::vector<std::string> args;
        int iExit;
        const char* szSays;
    };
    const std::string out = (Dir() / "m.mm").string();
    // Exit code 1 is for inputs or outputs that cannot be read or written. Exit code 2 is for bad
    // commands, such as a wrong output extension or a missing output. szSays is a fragment that
    // must appear in stderr.
    const Case cases[] = {
        {{(Dir() / "missing.glb").string(), "-o", out}, 1, "no such file"},
        {{Dir().string(), "-o", out}, 1, "not a file"},
        {{kModels + "PLY/cube.ply", "-o", (Dir() / "m.obj").string()}, 2, ".mm"},
        {{kModels + "PLY/cube.ply", "-o", (Dir() / "no-folder" / "m.mm").string()}, 1, "does not exist"},
        {{kModels + "PLY/cube.ply"}, 2, "output"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args[0]);
        const RunResult run = RunTool(c.args);
        EXPECT_EQ(run.iExit, c.iExit);
        EXPECT_NE(run.err.find(c.szSays), std::string::npos) << run.err;
    }
    // No case may create m.mm, including the cases whose output path names a different file.
    EXPECT_FALSE(fs::exists(out));
}

// Bytes in memory with their extension for a hint (the fuzz target's way in) come to the same
// scene as the file; the check of an OFF header's counts holds there too.
TEST_F(ImportTest, ImportFromMemoryMatchesTheFile)
{
    for (const char* szFile : {"PLY/cube_binary.ply", "STL/triangle.stl", "X/test_cube_text.x",
                               "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", "3DS/RotatingCube.3DS"})
    {
        SCOPED_TRACE(szFile);
        const fs::path path = kModels + szFile;
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file into a string. The braces build the end-of-stream iterator.
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        Conv::ImportResult fromFile, fromMemory;
        std::string error;
        ASSERT_TRUE(Conv::ImportFile(path.string(), {}, fromFile, error)) << error;
        ASSERT_TRUE(
            Conv::ImportMemory(bytes.data(), bytes.size(), path.extension().string().substr(1), {}, fromMemory, error))
            << error;
        // The models are compared by the bytes WriteModel produces, so any difference in the
        // serialized scene fails.
        EXPECT_EQ(Conv::WriteModel(fromMemory.model), Conv::WriteModel(fromFile.model));
        EXPECT_EQ(fromMemory.bAnimated, fromFile.bAnimated);
        EXPECT_EQ(fromMemory.warnings, fromFile.warnings);
    }
    // An OFF header that declares 300,000,000 vertices but carries no data. The import must refuse
    // it from the header's counts, and the message must quote the number.
    const std::string off = "OFF\n300000000 1 0\n";
    Conv::ImportResult result;
    std::string error;
    EXPECT_FALSE(Conv::ImportMemory(off.data(), off.size(), "off", {}, result, error));
    EXPECT_NE(error.find("the header declares 300000000 vertices"), std::string::npos) << error;
}

// The report that a tool opening a file directly reads (--report): the warnings, then the
// outcome, one fact a line; a model that is not written has its reason.
TEST_F(ImportTest, ReportStatesTheOutcomeOneFactALine)
{
    // noLight has no trailing newline, because each case appends "\n" and then the outcome word.
    const std::string noLight =
        "warning no light in the file; added the key light \"KeyLight\" and the fill light \"FillLight\", placed from "
        "the view";
    const std::string noNormals =
        "warning 1 mesh has no normals; computed smooth ones, sharp where faces meet at more than 80 degrees\n";
    const std::string model = (Dir() / "m.mm").string();
    const struct
    {
        std::string input;
        std::string model;
        int iExit;
        std::string report;
    } cases[] = {
        {kModels + "PLY/cube.ply", model, 0, noNormals + noLight + "\nwritten\n"},
        {kModels + "3DS/RotatingCube.3DS", model, 0, noLight + "\nwritten animated\n"},
        {(Dir() / "missing.glb").string(), model, 1, "unreadable no such file\n"},
        {kModels + "PLY/cube.ply", (Dir() / "no-folder" / "m.mm").string(), 1,
         "unconvertible the folder " + (Dir() / "no-folder").string() + " does not exist\n"},
    };
    // The report is removed before each run. A run that writes none then reads as an empty string
    // instead of the previous run's text.
    const fs::path report = Dir() / "report.txt";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input + " to " + c.model);
        fs::remove(report);
        const RunResult run =
            RunTool({"-o", c.model, "--anim", (Dir() / "m.ma").string(), "--report", report.string(), "--", c.input});
        EXPECT_EQ(run.iExit, c.iExit) << run.err;
        std::ifstream in(report, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.report);
    }
}

TEST_F(ImportTest, FixedRateKeysWhenAsked)
{
    Conv::ImportOptions options;
    // At 10 frames per second, keys are 100 ms apart.
    options.fFps = 10.0f;
    Conv::ImportResult result;
    ASSERT_TRUE(Convert(kModels + "3DS/RotatingCube.3DS", (Dir() / "m.mm").string(), (Dir() / "m.ma").string(), result,
                        options))
        << LastError();
    ASSERT_EQ(result.animation.tracks.size(), 1u);
    const std::vector<Key>& keys = result.animation.tracks[0].keys;
    // 100 ms apart from 0, the last step shorter, ending at the length.
    ASSERT_EQ(keys.size(), static_cast<size_t>(std::ceil(result.animation.fLength / 100.0f)) + 1);
    // Every key but the last lies on the 100 ms grid.
    for (size_t i = 0; i + 1 < keys.size(); i++)
        EXPECT_NEAR(keys[i].m_fTime, 100.0f * static_cast<float>(i), 1e-3f);
    // Exact equality: the last key's time is the length itself, not a rounded multiple.
    EXPECT_EQ(keys.back().m_fTime, result.animation.fLength);
}

// The source's world matrix of a node at a time, by Assimp's interpolation of its channels.
Matrix SourceWorld(const aiScene& scene, const aiNode* pNode, double fTicks, const float root[16])
{
    // Only the source's first animation is sampled.
    const aiAnimation& anim = *scene.mAnimations[0];
    Matrix world;
    // Walks from the node up to the root. Each parent's local matrix is multiplied on the right,
    // so the node's own local matrix comes first in the product.
    for (const aiNode* p = pNode; p != nullptr; p = p->mParent)
    {
        // The node keeps its rest transform unless a channel names it.
        Matrix local = Conv::FromAssimp(&p->mTransformation.a1);
        for (unsigned c = 0; c < anim.mNumChannels; c++)
            if (anim.mChannels[c]->mNodeName == p->mName)
            {
                aiVector3D s, t;
                aiQuaternion q;
                // The decomposed rest pose is passed to SampleChannel together with the channel
                // and the time in ticks.
                p->mTransformation.Decompose(s, q, t);
                const Conv::Pose rest{Vector3(t.x, t.y, t.z), Quaternion(q.x, q.y, q.z, q.w), Vector3(s.x, s.y, s.z)};
                local = Conv::PoseMatrix(Conv::SampleChannel(*anim.mChannels[c], rest, fTicks));
            }
        world = world * local;
    }
    // The up-axis conversion is applied last, after the topmost node.
    return world * Conv::FromAssimp(root);
}

TEST_F(ImportTest, AnimatedModelsPlayBackAsTheSourceInterpolates)
{
    // World translations are compared relative to the scene's size; rotation and scale as they are.
    constexpr float kTolerance = 1e-3f;
    for (const Sample& sample : kSamples)
    {
        if (!sample.bAnimated)
            continue;
        SCOPED_TRACE(sample.szFile);
        const fs::path folder = Dir() / fs::path(sample.szFile).stem();
        fs::create_directories(folder);
        Conv::ImportResult result;
        ASSERT_TRUE(Convert(kModels + sample.szFile, (folder / "m.mm").string(), (folder / "m.ma").string(), result))
            << LastError();

        Assimp::Importer importer;
        const aiScene* pSource = importer.ReadFile(kModels + sample.szFile, aiProcess_Triangulate);
        ASSERT_NE(pSource, nullptr);
        ASSERT_GT(pSource->mNumAnimations, 0u);
        const aiAnimation& anim = *pSource->mAnimations[0];
        if (anim.mNumChannels == 0)
            continue; // morph weights only (authored_test)
        // A tick rate of zero or less defaults to 25 ticks per second. Engine times are in
        // milliseconds, so at 25 ticks per second 1000 ms is 25 ticks.
        const double fTicksPerMs = (anim.mTicksPerSecond > 0.0 ? anim.mTicksPerSecond : 25.0) / 1000.0;
        float root[16];
        // The up-axis matrix is built here at scale 1, matching the default options that the
        // conversion above used.
        Conv::UpAxisConversion(*pSource, 1.0f, root);
        // MatrixDistance divides translation differences by this extent.
        const float fExtent = SceneExtent(result.model);

        size_t compared = 0;
        float fWorst = 0.0f;
        ASSERT_TRUE(Conv::LoadWithEngine(
            (folder / "m.mm").string(), (folder / "m.ma").string(), [&](Scene& scene, Animation* pAnim) {
                // Fifty evenly spaced times from 0 to the length, both ends included, since i / 49
                // runs from 0 to 1.
                for (int i = 0; i < 50; i++)
                {
                    const float fTime = pAnim->GetLength() * static_cast<float>(i) / 49.0f;
                    scene.Animate(fTime);
                    for (List<Object*>::Iterator it = scene.GetObjects().Begin(); it != scene.GetObjects().End(); it++)
                    {
                        // Camera paths are splines through the file's keys (authored_test).
                        const aiNode* pNode = pSource->mRootNode->FindNode((*it)->m_Name.CStr());
                        // Objects with no node of the same name in the source are skipped, as are
                        // the camera and its target.
                        if (pNode == nullptr || (*it)->m_Name == "Camera01" || (*it)->m_Name == "Camera01.Target")
                            continue;
                        const Matrix expected = SourceWorld(*pSource, pNode, fTime * fTicksPerMs, root);
                        fWorst = std::max(fWorst, Conv::MatrixDistance((*it)->m_AnimWorldMatrix, expected, fExtent));
                        compared++;
                    }
                }
            }));
        // More than 50 comparisons over 50 times means at least one time compared two or more
        // objects.
        EXPECT_GT(compared, 50u);
        EXPECT_LE(fWorst, kTolerance);
        // The worst difference is printed for each file, so the margin shows even when the test
        // passes.
        std::printf("%s: %zu world matrices, largest difference %.2e\n", sample.szFile, compared, fWorst);
    }
}

} // namespace
