// The checks of the files and folders a tool is told to write: what each kind of path that cannot
// be written is told apart by, and that checking leaves nothing behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/common/outputpath.h"

namespace
{

namespace fs = std::filesystem;

class OutputPathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Dir = fs::temp_directory_path() / ("outputpath_" + std::to_string(getpid()));
        fs::create_directories(m_Dir);
        std::ofstream(m_Dir / "plain") << "kept";
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_Dir, error);
    }
    std::string In(const std::string& name) const { return (m_Dir / name).string(); }
    // Every entry under the folder, for checking that nothing was made.
    size_t Entries() const { return static_cast<size_t>(std::distance(fs::recursive_directory_iterator(m_Dir), {})); }

    fs::path m_Dir;
};

TEST_F(OutputPathTest, FileProblems)
{
    const struct
    {
        std::string path;
        std::string problem;
    } cases[] = {
        {In("new.png"), ""},
        {In("plain"), ""}, // an existing file is opened, not emptied
        {In(""), "it is a folder"},
        {In("missing/x.png"), "the folder " + In("missing") + " does not exist"},
        {In("plain/x.png"), In("plain") + " is not a folder"},
        {In("sub/"), "it names a folder"},
        {"/proc/x.png", "/proc takes no new files"},
        {"", "no file name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputPath::FileProblem(c.path), c.problem) << c.path;
    EXPECT_EQ(Entries(), 1u) << "a check made a file";
    std::ifstream in(m_Dir / "plain");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

// A bare name is a file in the working folder.
TEST_F(OutputPathTest, ABareNameIsInTheWorkingFolder)
{
    const fs::path previous = fs::current_path();
    fs::current_path(m_Dir);
    EXPECT_EQ(OutputPath::FileProblem("x.png"), "");
    EXPECT_EQ(OutputPath::FileProblem("plain/x.png"), "plain is not a folder");
    fs::current_path(previous);
    EXPECT_EQ(Entries(), 1u);
}

// A folder to write into may be missing: the nearest folder that is there has to take it.
TEST_F(OutputPathTest, FolderProblems)
{
    const struct
    {
        std::string path;
        std::string problem;
    } cases[] = {
        {In(""), ""},
        {In("a/b/c"), ""},
        {In("plain"), "it is not a folder"},
        {In("plain/sub"), In("plain") + " is not a folder"},
        {"/proc/x", "/proc takes no new folders"},
        {"", "no folder name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputPath::FolderProblem(c.path), c.problem) << c.path;
    EXPECT_EQ(Entries(), 1u) << "a check made a folder";
}

TEST(OutputPathExtension, ComparesTheLastExtensionInAnyCase)
{
    const struct
    {
        const char* szPath;
        bool bFits;
    } cases[] = {
        {"x.mp4", true}, {"a/x.MKV", true},  {"x.mp4.part", false},
        {"x", false},    {"x.mp4/y", false}, {".mp4", false}, // a hidden file without extension
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputPath::HasExtension(c.szPath, {".mp4", ".mkv"}), c.bFits) << c.szPath;
}

} // namespace
