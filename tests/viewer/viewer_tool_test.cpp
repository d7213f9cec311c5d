// The viewer and softrender programs end to end: the viewer's counted runs through its real
// window path, compared with softrender's picture of the same model, view and animation time;
// softrender on textures the software device refuses, which it converts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/render/renderer.h"
#include "tests/support/sanitized.h"
#include "tests/viewer/deviceprobe.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#pragma GCC diagnostic pop
#include "stb_image.h"

namespace
{

std::string Text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kModel = OSTIN_SOFT_DATA "/cube.mm";
// Built by appending: "'" + string trips a false -Wrestrict in GCC 12's Release builds.
std::string Quoted(const std::string& text)
{
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

const std::string kAnimation = OSTIN_SOFT_DATA "/cube.ma";

class ToolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Dir =
            std::filesystem::temp_directory_path() / ("viewer_" + std::to_string(getpid()) + "_" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Dir);
    }
    void TearDown() override
    {
        std::error_code error;
        if (!m_Dir.empty())
            std::filesystem::remove_all(m_Dir, error);
    }

    // The program's exit status; its output goes to a log in the scratch folder. environment:
    // "NAME=value ..." for the program alone.
    int Run(const std::string& program, const std::string& arguments, const std::string& environment = "") const
    {
        const std::string command =
            environment + " " + Quoted(program) + " " + arguments + " >>" + Quoted((m_Dir / "log").string()) + " 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<uint32_t> Picture(const std::string& name) const
    {
        std::vector<uint32_t> pixels;
        DWORD dwWidth = 0, dwHeight = 0;
        EXPECT_TRUE(Render::ReadPng((m_Dir / name).string(), pixels, dwWidth, dwHeight)) << name;
        EXPECT_EQ(dwWidth, 160u);
        EXPECT_EQ(dwHeight, 120u);
        return pixels;
    }

    std::string Out(const std::string& name) const { return Quoted((m_Dir / name).string()); }

    // Starts a program (arguments[0]) with its output going to the log, the variables given
    // added to this process's environment, and SIGINT and SIGTERM taking their default course.
    pid_t Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) const
    {
        // The first of a name is the one getenv finds.
        std::vector<std::string> variables = environment;
        for (char** pEntry = environ; *pEntry != nullptr; pEntry++)
            variables.emplace_back(*pEntry);
        std::vector<char*> argv, envp;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        for (const std::string& variable : variables)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (m_Dir / "log").string();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    std::filesystem::path m_Dir;
};

class ViewerToolTest : public ToolTest
{
protected:
    void SetUp() override
    {
        if (!CanOpenDevice())
            GTEST_SKIP() << "no display to open OpenGL on";
        ToolTest::SetUp();
    }
};

int Channel(uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// Pixels whose channels differ by more than a rounding step.
size_t DifferentPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    size_t count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        for (int shift : {0, 8, 16})
            if (std::abs(Channel(a[i], shift) - Channel(b[i], shift)) > 2)
            {
                count++;
                break;
            }
    return count;
}

size_t BrightPixels(const std::vector<uint32_t>& pixels)
{
    size_t count = 0;
    for (uint32_t pixel : pixels)
        count += Channel(pixel, 16) + Channel(pixel, 8) + Channel(pixel, 0) > 150;
    return count;
}

TEST_F(ViewerToolTest, SoftwareFrameMatchesSoftrender)
{
    // The third frame of the fixed 40 ms clock is at 80 ms: the cube has turned a little.
    ASSERT_EQ(Run(OSTIN_VIEWER,
                  kModel + " --anim " + kAnimation + " --soft --size 160x120 --frames 3 -o " + Out("viewer.png")),
              0)
        << Text(m_Dir / "log");
    ASSERT_EQ(Run(OSTIN_SOFTRENDER,
                  kModel + " -o " + Out("softrender.png") + " --anim " + kAnimation + " --time 80 --size 160x120"),
              0)
        << Text(m_Dir / "log");
    const std::vector<uint32_t> viewer = Picture("viewer.png");
    const std::vector<uint32_t> reference = Picture("softrender.png");
    EXPECT_GT(BrightPixels(viewer), viewer.size() / 20) << "the lit cube is in the frame";
    EXPECT_LE(DifferentPixels(viewer, reference), viewer.size() / 100);

    // The first frame is at time 0, a different picture: the animation is followed.
    ASSERT_EQ(
        Run(OSTIN_VIEWER, kModel + " --anim " + kAnimation + " --size 160x120 --frames 1 --out " + Out("first.png")),
        0);
    EXPECT_GT(DifferentPixels(Picture("first.png"), viewer), viewer.size() / 100);
}

TEST_F(ViewerToolTest, Direct3DFrameShowsTheModel)
{
    ASSERT_EQ(Run(OSTIN_VIEWER,
                  kModel + " --anim " + kAnimation + " --d3d --size 160x120 --frames 2 --out " + Out("d3d.png")),
              0)
        << Text(m_Dir / "log");
    const std::vector<uint32_t> pixels = Picture("d3d.png");
    EXPECT_GT(BrightPixels(pixels), pixels.size() / 20);
}

TEST_F(ViewerToolTest, RefusesBadArgumentsAndMissingFiles)
{
    const struct
    {
        std::string arguments;
        int status;
    } cases[] = {
        {"", 2},
        {kModel + " --frames 3", 2},            // a counted run writes a picture
        {kModel + " --out " + Out("x.png"), 2}, // and a picture needs a counted run
        {kModel + " --frames 0 --out " + Out("x.png"), 2},
        {kModel + " --size 2x2 --frames 1 --out " + Out("x.png"), 2},
        {kModel + " --bogus", 2},
        {Quoted((m_Dir / "missing.mm").string()) + " --frames 1 --out " + Out("x.png"), 1},
        {kModel + " --anim " + Quoted((m_Dir / "missing.ma").string()) + " --frames 1 --out " + Out("x.png"), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(OSTIN_VIEWER, c.arguments), c.status) << c.arguments;
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "x.png"));
}

// Pixels whose channels differ by more than the conversion's palette steps.
size_t FarPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    size_t count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        for (int shift : {0, 8, 16})
            if (std::abs(Channel(a[i], shift) - Channel(b[i], shift)) > 48)
            {
                count++;
                break;
            }
    return count;
}

// The fixture cube's checker written again as the kinds of TGA the software device refuses:
// softrender converts each, says so naming the user's file and why, and draws the textured cube
// much as from the 8-bit original.
TEST_F(ToolTest, SoftrenderConvertsTheTexturesTheDeviceRefuses)
{
    int w = 0, h = 0, n = 0;
    unsigned char* pChecker = stbi_load(OSTIN_SOFT_DATA "/checker.tga", &w, &h, &n, 3);
    ASSERT_NE(pChecker, nullptr);
    const std::vector<unsigned char> checker(pChecker, pChecker + w * h * 3);
    stbi_image_free(pChecker);
    // The checker resampled to 100 x 64 (nearest texel).
    std::vector<unsigned char> wide;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 100; x++)
            for (int c = 0; c < 3; c++)
                wide.push_back(checker[((y * h / 64) * w + x * w / 100) * 3 + c]);
    std::vector<unsigned char> grey;
    for (size_t i = 0; i < checker.size(); i += 3)
        grey.push_back(checker[i + 1]);

    const std::string model = Text(kModel);
    ASSERT_NE(model.find("\"checker.tga\""), std::string::npos);
    ASSERT_EQ(Run(OSTIN_SOFTRENDER, kModel + " -o " + Out("reference.png") + " --size 160x120"), 0)
        << Text(m_Dir / "log");
    const std::vector<uint32_t> reference = Picture("reference.png");
    EXPECT_GT(BrightPixels(reference), reference.size() / 20) << "the lit cube is in the frame";
    // The grey checker's own reference: an 8-bit TGA with a grey ramp for its colour map (entry 0
    // is drawn transparent, so black takes entry 1).
    std::filesystem::create_directories(m_Dir / "greyref");
    std::ofstream(m_Dir / "greyref" / "cube.mm", std::ios::binary) << model;
    {
        std::ofstream tga(m_Dir / "greyref" / "checker.tga", std::ios::binary);
        const char header[18] = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, char(w), 0, char(h), 0, 8, 0};
        tga.write(header, sizeof(header));
        for (int t = 0; t < 256; t++)
            tga << char(t) << char(t) << char(t);
        for (int y = h - 1; y >= 0; y--)
            for (int x = 0; x < w; x++)
                tga << char(std::max<int>(grey[size_t(y) * w + x], 1));
    }
    ASSERT_EQ(Run(OSTIN_SOFTRENDER,
                  Quoted((m_Dir / "greyref" / "cube.mm").string()) + " -o " + Out("greyref.png") + " --size 160x120"),
              0)
        << Text(m_Dir / "log");
    const std::vector<uint32_t> greyReference = Picture("greyref.png");

    const struct
    {
        const char* szName;
        int iRle;
        int iWidth, iHeight, iComponents;
        const unsigned char* pPixels;
        const char* szReason;
        const std::vector<uint32_t>& expected;
    } cases[] = {
        {"truecolour", 0, w, h, 3, checker.data(), "(true-colour): 32x32 to 32x32", reference},
        {"rle", 1, w, h, 3, checker.data(), "(run-length encoded true-colour): 32x32 to 32x32", reference},
        {"grey", 0, w, h, 1, grey.data(), "(grey): 32x32 to 32x32", greyReference},
        {"wide", 0, 100, 64, 3, wide.data(),
         "(true-colour, 100x64 is not a power of two on each side): 100x64 to 128x64", reference},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szName);
        const std::filesystem::path folder = m_Dir / c.szName;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "cube.mm", std::ios::binary) << model;
        stbi_write_tga_with_rle = c.iRle;
        ASSERT_TRUE(stbi_write_tga((folder / "checker.tga").c_str(), c.iWidth, c.iHeight, c.iComponents, c.pPixels));
        const std::string picture = std::string(c.szName) + ".png";
        ASSERT_EQ(
            Run(OSTIN_SOFTRENDER, Quoted((folder / "cube.mm").string()) + " -o " + Out(picture) + " --size 160x120"),
            0);
        const std::string log = Text(m_Dir / "log");
        EXPECT_NE(log.find("softrender: converted texture " + (folder / "checker.tga").string() +
                           " for the software renderer " + c.szReason),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("/tmp/softrender-"), std::string::npos) << "a scratch file named: " << log;
        EXPECT_EQ(log.find("using Direct3D"), std::string::npos) << log;
        const std::vector<uint32_t> pixels = Picture(picture);
        EXPECT_LE(FarPixels(pixels, c.expected), pixels.size() / 50);
    }
}

} // namespace

namespace
{

// Pixels that are not the background the tools clear to (black for render, the fog colour for
// softrender and the viewer).
size_t DrawnPixels(const std::vector<uint32_t>& pixels)
{
    const uint32_t background = pixels.empty() ? 0 : pixels[0];
    return static_cast<size_t>(std::count_if(pixels.begin(), pixels.end(), [background](uint32_t pixel) {
        return (pixel & 0xFFFFFF) != (background & 0xFFFFFF);
    }));
}

// Which renderer draws is said once at the start; a picture drawn in software is not announced
// as drawn with Direct3D, even though the window's Direct3D device presents it.
TEST_F(ViewerToolTest, SaysWhichRendererDraws)
{
    const struct
    {
        const char* szMode;
        const char* szLine;
    } cases[] = {
        {"--soft", "viewer: drawing with the software renderer; its pictures are shown through the window's Direct3D "
                   "device.\n"},
        {"--d3d", "viewer: drawing with the Direct3D renderer.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szMode);
        std::filesystem::remove(m_Dir / "log");
        ASSERT_EQ(Run(OSTIN_VIEWER, kModel + " " + c.szMode + " --size 160x120 --frames 1 -o " + Out("x.png")), 0)
            << Text(m_Dir / "log");
        const std::string log = Text(m_Dir / "log");
        EXPECT_NE(log.find(c.szLine), std::string::npos) << log;
        EXPECT_EQ(log.find("using Direct3D"), std::string::npos) << log;
    }
}

// Models of other programs open directly in every tool: converted in a scratch folder that the
// messages never name, drawn, the scratch folder gone at exit.
TEST_F(ViewerToolTest, ToolsOpenModelsOfOtherPrograms)
{
    const std::string models = "/usr/share/assimp/models/";
    const std::string glb = models + "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb";
    const std::string obj = models + "OBJ/spider.obj"; // with its .mtl and JPEG textures
    if (!std::filesystem::exists(glb) || !std::filesystem::exists(obj))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    const std::string size = " --size 160x120";
    for (const std::string& model : {glb, obj})
    {
        const std::string name = std::filesystem::path(model).stem().string();
        const struct
        {
            const char* szTool;
            std::string arguments;
        } runs[] = {
            {OSTIN_RENDER, Quoted(model) + " -o " + Out(name + "-render.png") + size},
            {OSTIN_SOFTRENDER, Quoted(model) + " -o " + Out(name + "-softrender.png") + size},
            {OSTIN_VIEWER, Quoted(model) + " --soft --frames 1 -o " + Out(name + "-viewer.png") + size},
            {OSTIN_VIEWER, Quoted(model) + " --d3d --frames 1 -o " + Out(name + "-viewerd3d.png") + size},
        };
        for (const auto& run : runs)
        {
            SCOPED_TRACE(std::string(run.szTool) + " " + run.arguments);
            std::filesystem::remove(m_Dir / "log");
            ASSERT_EQ(Run(run.szTool, run.arguments), 0) << Text(m_Dir / "log");
            const std::string log = Text(m_Dir / "log");
            EXPECT_EQ(log.find("-model-"), std::string::npos) << "a scratch file named: " << log;
            // The converter's warnings reach the user in the tool's own words.
            const std::string tool = std::filesystem::path(run.szTool).filename().string();
            EXPECT_NE(log.find(tool + ": " + model + ": warning: no light in the file"), std::string::npos) << log;
        }
        for (const char* szTool : {"render", "softrender", "viewer", "viewerd3d"})
        {
            SCOPED_TRACE(name + " " + szTool);
            const std::vector<uint32_t> pixels = Picture(name + "-" + szTool + ".png");
            EXPECT_GT(DrawnPixels(pixels), pixels.size() / 20);
        }
    }
}

// A file no converter reads: one line naming it, exit status 1, nothing written.
TEST_F(ViewerToolTest, ToolsRefuseAFileNothingReads)
{
    const std::filesystem::path bad = m_Dir / "notes.obj";
    std::ofstream(bad) << "these are notes, not a model\x01\x02\n";
    const struct
    {
        const char* szTool;
        const char* szName;
        std::string arguments;
    } runs[] = {
        {OSTIN_RENDER, "render", " -o " + Out("x.png")},
        {OSTIN_SOFTRENDER, "softrender", " -o " + Out("x.png")},
        {OSTIN_VIEWER, "viewer", " --frames 1 -o " + Out("x.png")},
    };
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.szName);
        std::filesystem::remove(m_Dir / "log");
        EXPECT_EQ(Run(run.szTool, Quoted(bad.string()) + run.arguments), 1);
        const std::string log = Text(m_Dir / "log");
        EXPECT_EQ(log.rfind(std::string(run.szName) + ": " + bad.string() + " cannot be read: ", 0), 0u) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "x.png"));
}

// Files on which Assimp's readers crash, loop for ever, or ask for more memory than the
// converter may have (see tests/motionconv/damaged/): every tool outlives its converter, says why
// in one line naming the user's file, exits with 1, writes nothing and leaves nothing in its
// temporary folder.
TEST_F(ToolTest, ToolsOutliveAConverterThatCrashesHangsOrRunsOutOfMemory)
{
    const bool bDisplay = CanOpenDevice();
    const struct
    {
        const char* szFile;
        const char* szEnvironment;
        const char* szReason;
        bool bPlainBuild; // a sanitizer's runtime reports a crash itself, and takes no memory limit
    } inputs[] = {
        {"crash.x", "", "the converter stopped on signal 11 (Segmentation fault)", true},
        {"hang.ply", "OSTIN_CONVERTER_SECONDS=1", "the converter took longer than 1 s and was stopped", false},
        {"memory.ply", "", "the converter ran out of memory (limit 4096 MiB)", true},
    };
    // Only the viewer needs a display before it converts.
    const struct
    {
        const char* szTool;
        const char* szName;
        std::string arguments;
        bool bDisplay;
    } tools[] = {
        {OSTIN_RENDER, "render", " -o " + Out("x.png"), false},
        {OSTIN_SOFTRENDER, "softrender", " -o " + Out("x.png"), false},
        {OSTIN_VIEWER, "viewer", " --frames 1 -o " + Out("x.png"), true},
    };
    const std::filesystem::path temporary = m_Dir / "tmp";
    std::filesystem::create_directories(temporary);
    for (const auto& input : inputs)
        for (const auto& tool : tools)
        {
            if ((tool.bDisplay && !bDisplay) || (input.bPlainBuild && Sanitized()))
                continue;
            SCOPED_TRACE(std::string(tool.szName) + " " + input.szFile);
            std::filesystem::remove(m_Dir / "log");
            const std::string file = std::string(OSTIN_DAMAGED_MODELS) + "/" + input.szFile;
            EXPECT_EQ(Run(tool.szTool, Quoted(file) + tool.arguments,
                          "TMPDIR=" + Quoted(temporary.string()) + " " + input.szEnvironment),
                      1);
            EXPECT_EQ(Text(m_Dir / "log"),
                      std::string(tool.szName) + ": " + file + " cannot be read: " + input.szReason + "\n");
            EXPECT_TRUE(std::filesystem::is_empty(temporary)) << std::filesystem::directory_iterator(temporary)->path();
        }
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "x.png"));
    if (!bDisplay)
        GTEST_SKIP() << "no display: the viewer was not run";
}

// The children of a process, as /proc lists those of its main thread (the tools start their
// converter from it).
std::vector<pid_t> ChildrenOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (pid_t child; in >> child;)
        children.push_back(child);
    return children;
}

// The process's name and its processor time in clock ticks (0 when it has gone).
std::pair<std::string, long> NameAndTicks(pid_t pid)
{
    const std::string stat = Text("/proc/" + std::to_string(pid) + "/stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return {"", 0};
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; i++)
        if (i == 14)
            user = std::stol(field);
        else if (i == 15)
            system = std::stol(field);
    return {stat.substr(open + 1, close - open - 1), user + system};
}

// Whether a process has ended, or has SIGKILL on its way.
bool EndingOnKill(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    bool bEnding = false;
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream fields(line);
        std::string name, value;
        fields >> name >> value;
        if (name == "State:")
            bEnding = bEnding || value == "Z" || value == "X";
        else if (name == "SigPnd:" || name == "ShdPnd:")
            bEnding = bEnding || (std::stoull(value, nullptr, 16) & (1ull << (SIGKILL - 1))) != 0;
    }
    return bEnding;
}

// A tool ended by a signal while its converter is stuck in a reader's loop leaves nothing
// either: the converter ends with it, and the scratch folder's watcher removes the folder. This
// process adopts the tool's orphans (as a subreaper) to wait for them and see how they ended.
TEST_F(ToolTest, AToolEndedBySignalLeavesNothingBehind)
{
    const bool bDisplay = CanOpenDevice();
    const struct
    {
        const char* szTool;
        int iSignal;
        bool bDisplay;
    } cases[] = {
        {OSTIN_SOFTRENDER, SIGTERM, false},
        {OSTIN_SOFTRENDER, SIGINT, false},
        {OSTIN_SOFTRENDER, SIGKILL, false},
        {OSTIN_RENDER, SIGTERM, false},
        // With its window open, the viewer takes a first SIGTERM or SIGINT as a close, which waits
        // for the conversion.
        {OSTIN_VIEWER, SIGKILL, true},
    };
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int iCase = 0;
    for (const auto& c : cases)
    {
        if (c.bDisplay && !bDisplay)
            continue;
        SCOPED_TRACE(std::string(c.szTool) + " " + strsignal(c.iSignal));
        const std::filesystem::path temporary = m_Dir / ("tmp" + std::to_string(iCase++));
        std::filesystem::create_directories(temporary);
        const std::string model = std::string(OSTIN_DAMAGED_MODELS) + "/hang.ply";
        const std::string output = (m_Dir / "x.png").string();
        std::vector<std::string> arguments = {c.szTool, model, "-o", output};
        if (std::string(c.szTool) == OSTIN_VIEWER)
            arguments.insert(arguments.begin() + 2, {"--frames", "1"});
        const std::vector<std::string> environment = {"TMPDIR=" + temporary.string(), "OSTIN_CONVERTER_SECONDS=600"};
        const pid_t tool = Start(arguments, environment);
        ASSERT_GT(tool, 0);
        // The converter has started once it is the tool's child, and has taken the tool's end
        // as its own once it has spent a tenth of a second's processor time in the reader.
        pid_t converter = 0;
        while (converter == 0 && waitpid(tool, nullptr, WNOHANG) == 0)
        {
            for (pid_t child : ChildrenOf(tool))
            {
                const auto [name, ticks] = NameAndTicks(child);
                if (name == "motionconv" && ticks >= sysconf(_SC_CLK_TCK) / 10)
                    converter = child;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GT(converter, 0) << Text(m_Dir / "log");
        kill(tool, c.iSignal);
        waitpid(tool, nullptr, 0);
        // The kernel sends the converter its signal as the tool ends, before the tool can be
        // waited for.
        const bool bEnding = EndingOnKill(converter);
        EXPECT_TRUE(bEnding) << "the converter outlived the tool";
        if (!bEnding)
            kill(converter, SIGKILL);
        std::map<pid_t, int> ended;
        int status = 0;
        for (pid_t pid; (pid = waitpid(-1, &status, 0)) > 0;)
            ended[pid] = status;
        ASSERT_EQ(ended.count(converter), 1u);
        EXPECT_TRUE(WIFSIGNALED(ended[converter]) && WTERMSIG(ended[converter]) == SIGKILL) << ended[converter];
        EXPECT_TRUE(std::filesystem::is_empty(temporary)) << std::filesystem::directory_iterator(temporary)->path();
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "x.png"));
    if (!bDisplay)
        GTEST_SKIP() << "no display: the viewer was not run";
}

} // namespace
