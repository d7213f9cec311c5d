// The viewer program end to end: counted runs through its real window path, compared with
// softrender's picture of the same model, view and animation time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "d3d9substitute.h"
#include "tools/render/renderer.h"
#include "tools/viewer/softapplication.h"

namespace
{

const std::string kModel = OSTIN_SOFT_DATA "/cube.mm";
// Whether this machine can open the window and device the viewer draws with.
class DeviceProbe : public SoftApplication
{
public:
    bool Open()
    {
        SetDisplayMode(64, 64, false, false);
        D3D9SetOffscreen(TRUE);
        const bool bOpen = CreateWindowAndDevice() == 0;
        D3D9SetOffscreen(FALSE);
        return bOpen;
    }
};

bool CanOpenDevice()
{
    testing::internal::CaptureStdout(); // the application's greeting line
    const bool bOpen = DeviceProbe().Open();
    testing::internal::GetCapturedStdout();
    return bOpen;
}

// Built by appending: "'" + string trips a false -Wrestrict in GCC 12's Release builds.
std::string Quoted(const std::string& text)
{
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

const std::string kAnimation = OSTIN_SOFT_DATA "/cube.ma";

class ViewerToolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!CanOpenDevice())
            GTEST_SKIP() << "no display to open OpenGL on";
        m_Dir = std::filesystem::temp_directory_path() /
                ("viewer_" + std::to_string(getpid()) + "_" +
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
        const std::string command = Quoted(program) + " " + arguments + " >>" + Quoted((m_Dir / "log").string()) + " 2>&1";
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
    ASSERT_EQ(Run(OSTIN_VIEWER, kModel + " --anim " + kAnimation + " --soft --size 160x120 --frames 3 --out " +
                                    Out("viewer.png")),
              0);
    ASSERT_EQ(Run(OSTIN_SOFTRENDER, kModel + " " + Out("softrender.png") + " --anim " + kAnimation +
                                        " --time 80 --size 160x120"),
              0);
    const std::vector<uint32_t> viewer = Picture("viewer.png");
    const std::vector<uint32_t> reference = Picture("softrender.png");
    EXPECT_GT(BrightPixels(viewer), viewer.size() / 20) << "the lit cube is in the frame";
    EXPECT_LE(DifferentPixels(viewer, reference), viewer.size() / 100);

    // The first frame is at time 0, a different picture: the animation is followed.
    ASSERT_EQ(Run(OSTIN_VIEWER, kModel + " --anim " + kAnimation + " --size 160x120 --frames 1 --out " +
                                    Out("first.png")),
              0);
    EXPECT_GT(DifferentPixels(Picture("first.png"), viewer), viewer.size() / 100);
}

TEST_F(ViewerToolTest, Direct3DFrameShowsTheModel)
{
    ASSERT_EQ(Run(OSTIN_VIEWER, kModel + " --anim " + kAnimation + " --d3d --size 160x120 --frames 2 --out " +
                                    Out("d3d.png")),
              0);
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
        {kModel + " --frames 3", 2},                      // a counted run writes a picture
        {kModel + " --out " + Out("x.png"), 2},           // and a picture needs a counted run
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

} // namespace
