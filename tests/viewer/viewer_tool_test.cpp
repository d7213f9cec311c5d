// The viewer and softrender programs end to end: the viewer's counted runs through its real
// window path, compared with softrender's picture of the same model, view and animation time;
// softrender on textures the software device refuses, which it converts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/render/renderer.h"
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

    // The program's exit status; its output goes to a log in the scratch folder.
    int Run(const std::string& program, const std::string& arguments) const
    {
        const std::string command =
            Quoted(program) + " " + arguments + " >>" + Quoted((m_Dir / "log").string()) + " 2>&1";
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

} // namespace
