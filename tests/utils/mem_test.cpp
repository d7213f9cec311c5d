// The tracker's header comes first on purpose: everything included after it, standard headers
// and GoogleTest among them, must compile unchanged.
#include "game/utils/system/mem.h"

#include <sys/wait.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{

// Frames every report top and bottom. ExpectedReport and the "none" test build the same 118 dashes
// plus newline, so a width change on either side breaks the byte-for-byte comparisons.
const std::string SEPARATOR = std::string(118, '-') + "\n";

// Reads in binary so reports compare byte for byte. A missing file inserts no characters, so the
// result is an empty string; the "other.txt" check relies on that to fail plainly.
std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// One "<address> <size> <line>" line of the leak child's standard output.
struct Leak
{
    std::string strAddress; // lower-case hexadecimal, no prefix
    int iSize;
    int iLine;
};

// What a run of the leak child left behind: its report file, its debugger output, and the
// blocks it says it leaked.
struct ChildRun
{
    // Stays -1 when the shell did not exit normally, so a crashed child fails the exit-code
    // assertions.
    int iExitCode = -1;
    bool bReportExists = false;
    std::string strReport;
    std::string strDebugOutput;
    std::string strSourceFile;
    std::vector<Leak> leaks;
};

// A fresh working directory for one child run, so its default memory.txt never meets another
// test's. mkdtemp replaces the six X's and creates the directory, and the destructor removes it
// with everything inside.
class TempDir
{
public:
    TempDir()
    {
        std::string strTemplate = (fs::temp_directory_path() / "utils_mem_XXXXXX").string();
        // mkdtemp writes the chosen name into the buffer it is given, so the string's own mutable
        // data must be passed, not a copy.
        if (!mkdtemp(strTemplate.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = strTemplate;
    }
    ~TempDir() { fs::remove_all(m_path); }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// The child runs in dir, so a relative report name lands there. LEAK_CHILD_PATH is a string
// literal joined at compile time. szMode may hold two words, e.g. "two nofile", which the shell
// splits into the child's first and second arguments. Standard error is kept as the debugger
// output.
ChildRun RunChild(const TempDir& dir, const char* szMode)
{
    std::string strCommand =
        "cd '" + dir.Path().string() + "' && '" LEAK_CHILD_PATH "' " + szMode + " >stdout.txt 2>stderr.txt";
    ChildRun run;
    int iStatus = std::system(strCommand.c_str());
    // Decodes the wait status returned by system into the child's own exit code.
    run.iExitCode = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;

    fs::path report = dir.Path() / "memory.txt";
    run.bReportExists = fs::is_regular_file(report);
    if (run.bReportExists)
        run.strReport = ReadFile(report);
    run.strDebugOutput = ReadFile(dir.Path() / "stderr.txt");

    // The first line is the child's __FILE__. Each later line fills one Leak, and the loop stops
    // at end of text or the first line that does not parse.
    std::istringstream out(ReadFile(dir.Path() / "stdout.txt"));
    std::getline(out, run.strSourceFile);
    Leak leak;
    while (out >> leak.strAddress >> leak.iSize >> leak.iLine)
        run.leaks.push_back(leak);
    return run;
}

// The report the child must write: its leaks newest first, addresses padded to eight digits.
std::string ExpectedReport(const ChildRun& run)
{
    std::string strReport = SEPARATOR + ">> Memory Leaks: " + std::to_string(run.leaks.size()) + "\n";
    int iTotal = 0;
    for (auto it = run.leaks.rbegin(); it != run.leaks.rend(); ++it)
    {
        // Parses the child's unpadded hex back to a number so it can be printed again with the
        // report's padding.
        uintptr_t uAddress = std::stoull(it->strAddress, nullptr, 16);
        char szLine[512];
        std::snprintf(szLine, sizeof(szLine), "## ADDR: 0x%.8" PRIxPTR " SIZE: %.8d bytes, LINE: %.4d -- %s\n",
                      uAddress, it->iSize, it->iLine, run.strSourceFile.c_str());
        strReport += szLine;
        iTotal += it->iSize;
    }
    return strReport + ">> Total Leaked: " + std::to_string(iTotal) + " bytes\n" + SEPARATOR;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Records of live blocks

TEST(TrackedAllocation, RecordsSizeFileAndLineUntilDeleted)
{
    // iLine names the line of the TRACKED_NEW statement that follows. The expected size of 8 is
    // sizeof(double) on the targets these tests assume.
    int32_t iBefore = GetAllocationCount();
    const int iLine = __LINE__ + 1;
    double* pValue = TRACKED_NEW double(2.5);
    const AllocationRecord* pRecord = FindAllocation(pValue);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->pAddress, pValue);
    EXPECT_EQ(pRecord->iSize, 8);
    EXPECT_EQ(pRecord->iLine, iLine);
    EXPECT_STREQ(pRecord->szFile, __FILE__);
    EXPECT_EQ(GetAllocationCount(), iBefore + 1);

    delete pValue;
    EXPECT_EQ(FindAllocation(pValue), nullptr);
    EXPECT_EQ(GetAllocationCount(), iBefore);
}

TEST(TrackedAllocation, ArrayFormIsRecordedAndRemoved)
{
    int32_t iBefore = GetAllocationCount();
    // 40 bytes is ten 4-byte ints.
    int* pArray = TRACKED_NEW int[10];
    ASSERT_NE(FindAllocation(pArray), nullptr);
    EXPECT_EQ(FindAllocation(pArray)->iSize, 40);
    delete[] pArray;
    EXPECT_EQ(GetAllocationCount(), iBefore);
}

TEST(TrackedAllocation, UntrackedAndNullReleasesLeaveTheListAlone)
{
    int* pTracked = TRACKED_NEW int(1);
    // The count is taken after pTracked exists, so it measures only the untracked and null
    // releases below. pTracked still being found shows none of them removed a tracked record.
    int32_t iBefore = GetAllocationCount();

    int* pPlain = new int(2);
    int* pPlainArray = new int[4];
    EXPECT_EQ(FindAllocation(pPlain), nullptr);
    delete pPlain;
    delete[] pPlainArray;
    delete static_cast<int*>(nullptr);
    delete[] static_cast<int*>(nullptr);
    EXPECT_EQ(GetAllocationCount(), iBefore);
    EXPECT_NE(FindAllocation(pTracked), nullptr);
    delete pTracked;
}

TEST(TrackedAllocation, LongFileNamesAreCutTo127Characters)
{
    // The alphabet cycles so the cut point is visible. The file-and-line operator new is called
    // directly to pass a 200-character name, of which 127 characters are kept.
    std::string strLong(200, 'x');
    for (size_t i = 0; i < strLong.size(); i++)
        strLong[i] = static_cast<char>('a' + i % 26);
    void* pData = operator new(16, strLong.c_str(), 12);
    ASSERT_NE(FindAllocation(pData), nullptr);
    EXPECT_EQ(std::string(FindAllocation(pData)->szFile), strLong.substr(0, 127));
    operator delete(pData);
}

TEST(TrackedAllocation, ThrowingConstructorLeavesNoRecord)
{
    struct Throws
    {
        Throws() { throw std::runtime_error("no"); }
    };
    // The constructor throws after the block is allocated. An unchanged count shows the record
    // made for that block is gone once the exception propagates.
    int32_t iBefore = GetAllocationCount();
    EXPECT_THROW(TRACKED_NEW Throws, std::runtime_error);
    EXPECT_EQ(GetAllocationCount(), iBefore);
}

TEST(TrackedAllocation, ReportListsLiveBlocksNewestFirst)
{
    TempDir dir;
    fs::path report = dir.Path() / "report.txt";
    // Lines are the separator, the count line, one line per live block (earlier live blocks plus
    // these two), the total and the separator, hence iLive + 2 + 4. The blocks are deleted only
    // after the report is written, and the newest, 5 bytes, comes first.
    int32_t iLive = GetAllocationCount();
    char* pOld = TRACKED_NEW char[3];
    char* pNew = TRACKED_NEW char[5];
    ASSERT_TRUE(WriteLeakReport(report.c_str()));
    delete[] pOld;
    delete[] pNew;

    std::istringstream text(ReadFile(report));
    std::vector<std::string> lines;
    for (std::string strLine; std::getline(text, strLine);)
        lines.push_back(strLine);
    ASSERT_EQ(lines.size(), static_cast<size_t>(iLive + 2 + 4));
    EXPECT_EQ(lines[1], ">> Memory Leaks: " + std::to_string(iLive + 2));
    EXPECT_THAT(lines[2], ::testing::HasSubstr(" SIZE: 00000005 bytes"));
    EXPECT_THAT(lines[3], ::testing::HasSubstr(" SIZE: 00000003 bytes"));
}

TEST(TrackedAllocation, ReportIsNotWrittenWhereTheFileCannotBeCreated)
{
    TempDir dir;
    // A directory named memory.txt cannot be opened as a file, so writing there must report
    // failure.
    fs::create_directory(dir.Path() / "memory.txt");
    EXPECT_FALSE(WriteLeakReport((dir.Path() / "memory.txt").c_str()));
}

// ------------------------------------------------------------------------------------------------
// The report written at process exit

TEST(LeakReport, RunThatReleasesEverythingWritesFourLines)
{
    TempDir dir;
    ChildRun run = RunChild(dir, "none");
    ASSERT_EQ(run.iExitCode, 0);
    ASSERT_TRUE(run.bReportExists);
    // With nothing leaked the report is exactly four lines, and standard error carries the same
    // text as the file.
    EXPECT_EQ(run.strReport, SEPARATOR + ">> Memory Leaks: 0\n>> Total Leaked: 0 bytes\n" + SEPARATOR);
    EXPECT_EQ(run.strDebugOutput, run.strReport);
}

// "## ADDR: 0x<8 or more hex digits> SIZE: <8 digits> bytes, LINE: <4 digits> -- <path>leak_child.cpp"
static bool IsRecordLine(const std::string& strLine)
{
    // i is a cursor shared by both lambdas. literal matches exact text and advances. run consumes
    // the longest stretch of characters from szSet and checks its length, so "0042" passes the
    // 4-digit line field while "00042" fails. Any path may precede the closing file name.
    size_t i = 0;
    const auto literal = [&](const char* szText) {
        const size_t n = std::char_traits<char>::length(szText);
        if (strLine.compare(i, n, szText) != 0)
            return false;
        i += n;
        return true;
    };
    const auto run = [&](const char* szSet, size_t uMin, size_t uMax) {
        const size_t uStart = i;
        while (i < strLine.size() &&
               std::char_traits<char>::find(szSet, std::char_traits<char>::length(szSet), strLine[i]))
            i++;
        return i - uStart >= uMin && i - uStart <= uMax;
    };
    const char* szSuffix = "leak_child.cpp";
    const size_t uSuffix = std::char_traits<char>::length(szSuffix);
    return literal("## ADDR: 0x") && run("0123456789abcdef", 8, 64) && literal(" SIZE: ") && run("0123456789", 8, 8) &&
           literal(" bytes, LINE: ") && run("0123456789", 4, 4) && literal(" -- ") && strLine.size() >= i + uSuffix &&
           strLine.compare(strLine.size() - uSuffix, uSuffix, szSuffix) == 0;
}

TEST(LeakReport, LeakedBlocksAreListedNewestFirst)
{
    // Both modes leave two blocks. Lines starting with "## " are counted, and each must match the
    // record format.
    for (const char* szMode : {"two", "sameline"})
    {
        SCOPED_TRACE(szMode);
        TempDir dir;
        ChildRun run = RunChild(dir, szMode);
        ASSERT_EQ(run.iExitCode, 0);
        ASSERT_EQ(run.leaks.size(), 2u);
        ASSERT_TRUE(run.bReportExists);
        EXPECT_EQ(run.strReport, ExpectedReport(run));
        EXPECT_EQ(run.strDebugOutput, run.strReport);

        std::istringstream text(run.strReport);
        int iRecordLines = 0;
        for (std::string strLine; std::getline(text, strLine);)
            if (strLine.rfind("## ", 0) == 0)
            {
                EXPECT_TRUE(IsRecordLine(strLine)) << strLine;
                iRecordLines++;
            }
        EXPECT_EQ(iRecordLines, 2);
    }
}

// A program that is not the show sets where its report goes: without a file it is written
// nowhere unless something leaked, and then to the debugger output alone; with another file
// name that file gets the report memory.txt would have had.
TEST(LeakReport, ReportCanGoElsewhereOrOnlyToTheDebugOutputOnALeak)
{
    {
        TempDir dir;
        // Nothing leaked and no file was requested, so the child writes nothing at all.
        ChildRun run = RunChild(dir, "none nofile");
        ASSERT_EQ(run.iExitCode, 0);
        EXPECT_FALSE(run.bReportExists);
        EXPECT_EQ(run.strDebugOutput, "");
    }
    {
        TempDir dir;
        // A leak with no file goes to standard error alone.
        ChildRun run = RunChild(dir, "two nofile");
        ASSERT_EQ(run.leaks.size(), 2u);
        EXPECT_FALSE(run.bReportExists);
        EXPECT_EQ(run.strDebugOutput, ExpectedReport(run));
    }
    {
        TempDir dir;
        // memory.txt stays absent while other.txt holds the full report.
        ChildRun run = RunChild(dir, "two file=other.txt");
        ASSERT_EQ(run.leaks.size(), 2u);
        EXPECT_FALSE(run.bReportExists);
        EXPECT_EQ(ReadFile(dir.Path() / "other.txt"), ExpectedReport(run));
    }
}

// Blocks made during static construction are recorded, and blocks that static objects release
// in their destructors are gone before the report (the "none" run above covers the latter).
TEST(LeakReport, BlockMadeByAStaticConstructorIsReported)
{
    TempDir dir;
    // Only the static holder's block remains.
    ChildRun run = RunChild(dir, "static");
    ASSERT_EQ(run.iExitCode, 0);
    ASSERT_EQ(run.leaks.size(), 1u);
    EXPECT_EQ(run.strReport, ExpectedReport(run));
}

TEST(LeakReport, TwoKnownBlocksGiveTheirSizesAndTotal)
{
    TempDir dir;
    // The 40-byte array is made after the 48-byte object, so newest-first puts it earlier in the
    // text. The total is 40 + 48 = 88.
    ChildRun run = RunChild(dir, "two");
    ASSERT_EQ(run.leaks.size(), 2u);
    EXPECT_THAT(run.strReport, ::testing::HasSubstr(">> Memory Leaks: 2\n## ADDR: 0x"));
    EXPECT_THAT(run.strReport, ::testing::HasSubstr(" SIZE: 00000040 bytes, LINE: "));
    EXPECT_THAT(run.strReport, ::testing::HasSubstr(" SIZE: 00000048 bytes, LINE: "));
    EXPECT_THAT(run.strReport, ::testing::HasSubstr(">> Total Leaked: 88 bytes\n"));
    EXPECT_LT(run.strReport.find("00000040"), run.strReport.find("00000048"));
}

TEST(LeakReport, NothingIsWrittenWhenMemoryTxtCannotBeCreated)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "memory.txt");
    // The child still exits 0 when the report file cannot be created, and it writes no debugger
    // output either.
    ChildRun run = RunChild(dir, "two");
    EXPECT_EQ(run.iExitCode, 0);
    EXPECT_FALSE(run.bReportExists);
    EXPECT_EQ(run.strDebugOutput, "");
}
