// The number lines of the model format, read directly, against formatted input reading the same
// text: the same success, the same values to the bit, and the same place in the file after.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "game/motion/core/motionfile.h"

namespace
{

struct Reading
{
    bool bRead = false;
    INT aiInts[4] = {};
    float afFloats[11] = {};
    INT iNext = -1; // the number of the "Next" line after, or -1 when it cannot be read
    bool bAtEnd = false;
};

class NumberLines : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Path = std::filesystem::temp_directory_path() / ("motionfile_" + std::to_string(getpid()) + ".txt");
    }
    void TearDown() override { std::filesystem::remove(m_Path); }

    // Reads text with the direct reader (bDirect) or formatted input, then the line after it.
    Reading Read(const std::string& text, int iInts, int iFloats, bool bDirect)
    {
        FILE* pFile = std::fopen(m_Path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), pFile);
        std::fclose(pFile);
        MotionFile file;
        EXPECT_TRUE(file.Open(m_Path.c_str()));
        Reading r;
        INT* pi = r.aiInts;
        float* pf = r.afFloats;
        if (bDirect)
            r.bRead = file.ReadNumberLine(iInts, pi, iFloats, pf);
        else if (iInts == 1)
            r.bRead = file.ReadPattern(12, "\t%d %f %f %f %f %f %f %f %f %f %f %f\n", &pi[0], &pf[0], &pf[1], &pf[2],
                                       &pf[3], &pf[4], &pf[5], &pf[6], &pf[7], &pf[8], &pf[9], &pf[10]);
        else
            r.bRead = file.ReadPattern(4, "\t%d %d %d %d\n", &pi[0], &pi[1], &pi[2], &pi[3]);
        if (!file.ReadPattern(1, "Next %d\n", &r.iNext))
            r.iNext = -1;
        r.bAtEnd = file.AtEnd();
        return r;
    }

    void ExpectAlike(const std::string& text, int iInts, int iFloats)
    {
        SCOPED_TRACE(testing::PrintToString(text));
        const Reading direct = Read(text, iInts, iFloats, true);
        const Reading formatted = Read(text, iInts, iFloats, false);
        EXPECT_EQ(direct.bRead, formatted.bRead);
        EXPECT_EQ(direct.iNext, formatted.iNext);
        EXPECT_EQ(direct.bAtEnd, formatted.bAtEnd);
        if (direct.bRead && formatted.bRead)
        {
            EXPECT_EQ(std::memcmp(direct.aiInts, formatted.aiInts, sizeof(direct.aiInts)), 0);
            EXPECT_EQ(std::memcmp(direct.afFloats, formatted.afFloats, sizeof(direct.afFloats)), 0);
        }
    }

    std::filesystem::path m_Path;
};

const char* const kVertexLines[] = {
    // what the tools write, and plain numbers in other spellings
    "\t0 1.5 -2.25 3 0 0 1 1 1 1 0.5 0.25\n",
    "\t7 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 0.123456789 3.4028235e38\n",
    "\t-3 +1 -0 .5 5. 1e3 1E-3 -2.5e+2 0.000000000000000000000000000000000000000000001 1e-50 1e50 9\n",
    "  12\t1 2 3   4 5 6 7 8 9 10 11   \r\n",
    "\n\n\t1 1 2 3 4 5 6 7 8 9 10 11\n\n\t\n",
    "\t1 1 2 3 4 5 6 7 8 9 10 11",
    // left to formatted input: other number forms, lines split or joined, damage
    "\t1 0x1p3 2 3 4 5 6 7 8 9 10 11\n",
    "\t1 nan inf -infinity 4 5 6 7 8 9 10 11\n",
    "\t1 1 2 3 4 5 6\n\t7 8 9 10 11\n",
    "\t12.5 1 2 3 4 5 6 7 8 9 10\n",
    "\t1 1.5e 2 3 4 5 6 7 8 9 10 11\n",
    "\t1 1 2 3 4 5 6 7 8 9 10 11 junk\n",
    "\t1 1 2 3 4 5 6 7 8 9 10 11junk\n",
    "\t1 1 2 3 4 5 6 7 8 9 10\n",
    "\t1234567890 1 2 3 4 5 6 7 8 9 10 11\n",
    "\t99999999999 1 2 3 4 5 6 7 8 9 10 11\n",
    "\t1 1 2 3 4 5 6 7 8 9 10 11\n",
    "\t1 - 2 3 4 5 6 7 8 9 10 11\n",
    "\t1 . 2 3 4 5 6 7 8 9 10 11\n",
    "",
    "\t",
};

TEST_F(NumberLines, VertexLinesReadAsFormattedInputReadsThem)
{
    for (const char* szLine : kVertexLines)
    {
        ExpectAlike(szLine, 1, 11);
        ExpectAlike(std::string(szLine) + "Next 42\n", 1, 11);
    }
}

TEST_F(NumberLines, TriangleLinesReadAsFormattedInputReadsThem)
{
    const char* const kLines[] = {"\t0 1 2 0\n", "\t65535 -1 +7 3\r\n", "\t0 1 2\n\t3\n",     "\t0 1 2 3.0\n",
                                  "\t0 1 2 x\n", "\t0 1 2 3 4\n",       "\t000000001 2 3 4\n"};
    for (const char* szLine : kLines)
    {
        ExpectAlike(szLine, 4, 0);
        ExpectAlike(std::string(szLine) + "Next 42\n", 4, 0);
    }
}

// A line with a zero byte in it: formatted input stops at the zero, and so must the reader.
TEST_F(NumberLines, ZeroByteAfterTheNumbers)
{
    const std::string text = std::string("\t1 1 2 3 4 5 6 7 8 9 10 11") + '\0' + "Next 5\n";
    ExpectAlike(text, 1, 11);
}

} // namespace
