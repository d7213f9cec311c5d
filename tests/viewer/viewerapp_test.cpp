// The viewer application in this process: the meshes each device shows of a model with morph
// shapes, and a file dropped on its window, delivered as the event a drop produces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include <SDL.h>

#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "tests/support/sanitized.h"
#include "tests/viewer/deviceprobe.h"
#include "tools/viewer/viewerapp.h"

namespace
{

// A viewer that calls a probe after each Update with the number of the frame; the probe may
// close it. A run that goes on too long is closed.
class ProbedViewer : public ViewerApp
{
public:
    using Probe = std::function<void(ProbedViewer&, int)>;
    ProbedViewer(const ViewerOptions& options, Probe probe) : ViewerApp(options), m_Probe(std::move(probe)) {}

    void Update() override
    {
        ViewerApp::Update();
        if (m_iFrame > kMostFrames)
            Close();
        else
            m_Probe(*this, m_iFrame++);
    }

    static constexpr int kMostFrames = 300;
    HWND GetWindow() const { return m_hWnd; }

private:
    Probe m_Probe;
    int m_iFrame = 0;
};

// The meshes a device draws: the software device every mesh with triangles, the Direct3D
// device only the visible ones.
std::set<std::string> DrawnMeshes(Scene* pScene, bool bSoft)
{
    std::set<std::string> names;
    List<Mesh*>& meshes = pScene->GetMeshes();
    for (List<Mesh*>::Iterator it = meshes.Begin(); it != meshes.End(); it++)
        if ((*it)->m_dwNumTriangles > 0 && (bSoft || (*it)->m_iVisible != 0))
            names.insert((*it)->m_Name.CStr());
    return names;
}

// The Direct3D device reads its shaders from media/ under the working folder: the build's.
class ViewerAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!CanOpenDevice())
            GTEST_SKIP() << "no display to open OpenGL on";
        m_Previous = std::filesystem::current_path();
        std::filesystem::current_path(OSTIN_BUILD_DIR);
    }
    void TearDown() override
    {
        if (!m_Previous.empty())
            std::filesystem::current_path(m_Previous);
    }

    std::filesystem::path m_Previous;
};

TEST_F(ViewerAppTest, BothDevicesShowTheSameMeshesOfAMorphModel)
{
    std::set<std::string> shown[2];
    for (bool bSoft : {true, false})
    {
        ViewerOptions options;
        options.model = std::string(OSTIN_BUILD_DIR) + "/media/lungs/lungs.mm";
        options.bSoft = bSoft;
        options.dwWidth = 160;
        options.dwHeight = 120;
        options.dwFrames = 2;
        ProbedViewer viewer(options,
                            [&](ProbedViewer& app, int) { shown[bSoft] = DrawnMeshes(app.GetScene(), bSoft); });
        testing::internal::CaptureStdout();
        viewer.Run();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(viewer.Succeeded());
    }
    EXPECT_EQ(shown[true], shown[false]);
    EXPECT_EQ(shown[false].count("cubo_morph01"), 1u);
    for (const char* szShape : {"cubo_morph02", "cubo_morph03", "cubo_morph04"})
        EXPECT_EQ(shown[true].count(szShape), 0u) << szShape;
}

// Another window taking the focus does not stop the viewer: its frames go on (a paused viewer
// would wait for the focus forever, and a test run with other windows on the display would hang).
TEST_F(ViewerAppTest, FramesGoOnWhenAnotherWindowHasTheFocus)
{
    ViewerOptions options;
    options.model = std::string(OSTIN_SOFT_DATA) + "/cube.mm";
    options.dwWidth = 160;
    options.dwHeight = 120;
    int iLastFrame = -1;
    ProbedViewer viewer(options, [&](ProbedViewer& app, int iFrame) {
        if (iFrame == 1)
            PostMessageA(app.GetWindow(), WM_KILLFOCUS, 0, 0);
        iLastFrame = iFrame;
        if (iFrame == 10)
            app.Close();
    });
    testing::internal::CaptureStdout();
    viewer.Run();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(viewer.Succeeded());
    EXPECT_EQ(iLastFrame, 10);
}

// D switches the renderer as the window runs. Started where no media folder is (an installed
// viewer that found none), there is no Direct3D renderer to switch to: the viewer goes on
// drawing in software and says why, rather than closing.
TEST_F(ViewerAppTest, DSwitchesTheRendererOrSaysWhyNot)
{
    const std::filesystem::path bare = std::filesystem::temp_directory_path() / "viewer-without-media";
    std::filesystem::create_directories(bare);
    const struct
    {
        std::filesystem::path folder;
        bool bSoftAfter;
        const char* szStatus;
    } cases[] = {
        {OSTIN_BUILD_DIR, false, ""},
        {bare, true, "no Direct3D renderer: it needs the shaders of a media folder"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder);
        std::filesystem::current_path(c.folder);
        ViewerOptions options;
        options.model = std::string(OSTIN_SOFT_DATA) + "/cube.mm";
        options.dwWidth = 160;
        options.dwHeight = 120;
        bool bSoftAfter = true;
        std::string status;
        ProbedViewer viewer(options, [&](ProbedViewer& app, int iFrame) {
            if (iFrame == 1)
            {
                SDL_Event event{};
                event.type = SDL_KEYDOWN;
                event.key.keysym.scancode = SDL_SCANCODE_D;
                event.key.keysym.sym = SDLK_d;
                SDL_PushEvent(&event);
            }
            // The key is taken on the next frame's pump and acted on in its Update.
            if (iFrame == 4)
            {
                bSoftAfter = app.IsSoft();
                status = app.GetStatus();
                app.Close();
            }
        });
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        viewer.Run();
        testing::internal::GetCapturedStdout();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(viewer.Succeeded()) << errors;
        EXPECT_EQ(bSoftAfter, c.bSoftAfter);
        EXPECT_EQ(status.rfind(c.szStatus, 0), 0u) << status;
        if (*c.szStatus != '\0')
        {
            EXPECT_NE(errors.find(std::string("viewer: ") + c.szStatus), std::string::npos) << errors;
        }
    }
    std::filesystem::remove_all(bare);
}

// Drops delivered through the window's event pump: a model of another program opens (converted);
// a file that cannot be opened leaves that model in view.
TEST_F(ViewerAppTest, AFileDroppedOnTheWindowOpens)
{
    const std::string glb = "/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb";
    if (!std::filesystem::exists(glb))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    const std::string bad = std::string(OSTIN_SOFT_DATA) + "/checker.tga";
    auto drop = [](const std::string& path) {
        SDL_Event event{};
        event.type = SDL_DROPFILE;
        event.drop.file = SDL_strdup(path.c_str()); // the pump frees it, as SDL's own drops
        SDL_PushEvent(&event);
    };
    ViewerOptions options;
    options.model = std::string(OSTIN_SOFT_DATA) + "/cube.mm";
    options.dwWidth = 160;
    options.dwHeight = 120;
    std::set<std::string> before, afterGlb, afterBad;
    int iDroppedBad = -1;
    ProbedViewer viewer(options, [&](ProbedViewer& app, int iFrame) {
        if (iFrame == 1)
        {
            before = DrawnMeshes(app.GetScene(), true);
            drop(glb);
        }
        if (afterGlb.empty() && app.GetModel() == glb)
        {
            afterGlb = DrawnMeshes(app.GetScene(), true);
            drop(bad);
            iDroppedBad = iFrame;
        }
        // The bad drop is taken on the next frame's pump and refused in its Update.
        if (iDroppedBad >= 0 && iFrame == iDroppedBad + 3)
        {
            EXPECT_EQ(app.GetModel(), glb);
            afterBad = DrawnMeshes(app.GetScene(), true);
            app.Close();
        }
    });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    viewer.Run();
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(viewer.Succeeded());
    EXPECT_FALSE(afterGlb.empty()) << "the dropped model was never shown";
    EXPECT_NE(afterGlb, before);
    EXPECT_EQ(afterBad, afterGlb);
    EXPECT_NE(errors.find(bad), std::string::npos) << errors;
}

// The scratch folders of conversions in the temporary folder.
size_t ConversionFolders()
{
    size_t count = 0;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        count += entry.path().filename().string().rfind("viewer-model-", 0) == 0;
    return count;
}

// Files the converter crashes on or is stopped on (see tests/motionconv/damaged/), dropped on the
// window: each is refused with the reason in one line naming it, the model in view stays, and
// the failed conversion leaves no folder.
TEST_F(ViewerAppTest, ADamagedFileDroppedKeepsTheModelInView)
{
    const struct
    {
        const char* szFile;
        const char* szReason;
    } drops[] = {
        {"crash.x", Sanitized() ? "the converter ended with exit code 1"
                                : "the converter stopped on signal 11 (Segmentation fault)"},
        {"hang.ply", "the converter took longer than 1 s and was stopped"},
    };
    setenv("OSTIN_CONVERTER_SECONDS", "1", 1);
    ViewerOptions options;
    options.model = std::string(OSTIN_SOFT_DATA) + "/cube.mm";
    options.dwWidth = 160;
    options.dwHeight = 120;
    std::set<std::string> before;
    size_t next = 0;
    int iDropped = 0;
    ProbedViewer viewer(options, [&](ProbedViewer& app, int iFrame) {
        if (iFrame == 1)
            before = DrawnMeshes(app.GetScene(), true);
        // A drop is taken on the next frame's pump and refused in its Update.
        if (next > 0 && iFrame == iDropped + 3)
        {
            SCOPED_TRACE(drops[next - 1].szFile);
            EXPECT_EQ(app.GetModel(), options.model);
            EXPECT_EQ(DrawnMeshes(app.GetScene(), true), before);
            EXPECT_EQ(ConversionFolders(), 0u);
        }
        if (iFrame == 1 || (next > 0 && iFrame == iDropped + 3))
        {
            if (next == std::size(drops))
            {
                app.Close();
                return;
            }
            SDL_Event event{};
            event.type = SDL_DROPFILE;
            event.drop.file = SDL_strdup((std::string(OSTIN_DAMAGED_MODELS) + "/" + drops[next++].szFile).c_str());
            SDL_PushEvent(&event);
            iDropped = iFrame;
        }
    });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    viewer.Run();
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    unsetenv("OSTIN_CONVERTER_SECONDS");
    EXPECT_TRUE(viewer.Succeeded());
    EXPECT_EQ(next, std::size(drops)) << "the viewer closed before every file was dropped";
    for (const auto& drop : drops)
        EXPECT_NE(errors.find(std::string("viewer: ") + OSTIN_DAMAGED_MODELS + "/" + drop.szFile +
                              " cannot be read: " + drop.szReason),
                  std::string::npos)
            << errors;
}

} // namespace
