// The line reader of both text formats: number lines read by ReadNumberLine and by patterns alike,
// the number forms a file may hold with the values they give to the bit, and the free, header and
// block lines around them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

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

class TextFile : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Path = std::filesystem::temp_directory_path() / ("motionfile_" + std::to_string(getpid()) + ".txt");
    }
    void TearDown() override { std::filesystem::remove(m_Path); }

    void Open(MotionFile& file, const std::string& text)
    {
        FILE* pFile = std::fopen(m_Path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), pFile);
        std::fclose(pFile);
        EXPECT_TRUE(file.Open(m_Path.c_str()));
    }

    std::filesystem::path m_Path;
};

// What is left of the current line.
std::string Rest(MotionFile& file)
{
    char szLine[MOTION_LINE_SIZE + 1];
    file.ReadHeaderLine(szLine);
    return szLine;
}

class NumberLines : public TextFile
{
protected:
    // Reads text with the direct reader (bDirect) or formatted input, then the line after it.
    Reading Read(const std::string& text, int iInts, int iFloats, bool bDirect)
    {
        MotionFile file;
        Open(file, text);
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

// One number on a line, read by ReadNumberLine and by a pattern: whether it reads, the value, and
// where the next read starts (the rest of that line, and whether the file's end was met once it
// is read).
struct NumberCase
{
    const char* szText;
    bool bRead;
    uint32_t uValue; // the float's bits, or the integer
    const char* szRest;
    bool bAtEnd;
};

const std::vector<NumberCase> kFloatCases = {
    // Rounded once, to the nearest float: through a double first this would be 1.0f.
    {"\t1.00000005960464477550\n", true, 0x3f800001, "", true},
    {"\t16777217\n", true, 0x4b800000, "", true},
    {"\t16777219\n", true, 0x4b800002, "", true},
    // Signs, fractions without a digit on one side, exponent forms.
    {"\t+1.5\n", true, 0x3fc00000, "", true},
    {"\t-0\n", true, 0x80000000, "", true},
    {"\t.5\n", true, 0x3f000000, "", true},
    {"\t5.\n", true, 0x40a00000, "", true},
    {"\t-2.5E+2\n", true, 0xc37a0000, "", true},
    {"\t1e-3\n", true, 0x3a83126f, "", true},
    {"\t0.000000000000000000000000000000000000000000001\n", true, 0x00000001, "", true},
    // Infinities, not-a-numbers (any case) and hexadecimal numbers.
    {"\tinf\n", true, 0x7f800000, "", true},
    {"\t-Infinity\n", true, 0xff800000, "", true},
    {"\tNaN\n", true, 0x7fc00000, "", true},
    {"\t-nan\n", true, 0xffc00000, "", true},
    {"\t0x1.8p1\n", true, 0x40400000, "", true},
    {"\t-0X.8P1\n", true, 0xbf800000, "", true},
    // Out of range: infinity above, zero (or the smallest denormal) below.
    {"\t3.4028235e38\n", true, 0x7f7fffff, "", true},
    {"\t3.4028236e38\n", true, 0x7f800000, "", true},
    {"\t-1e39\n", true, 0xff800000, "", true},
    {"\t1e99999999999\n", true, 0x7f800000, "", true},
    {"\t1e-45\n", true, 0x00000001, "", true},
    {"\t-1e-50\n", true, 0x80000000, "", true},
    {"\t1e-99999999999\n", true, 0x00000000, "", true},
    {"\t0x1p128\n", true, 0x7f800000, "", true},
    {"\t0x1p-150\n", true, 0x00000000, "", true},
    // A number ends where its form does; what the form took but cannot use is lost, the rest stays.
    {"\t1e\n", true, 0x3f800000, "", true},
    {"\t1e+x\n", true, 0x3f800000, "x", false},
    {"\t0x1p\n", true, 0x3f800000, "", true},
    {"\t0x.\n", true, 0x00000000, "", true},
    {"\t1.5junk\n", true, 0x3fc00000, "junk", false},
    {"\t12.5.5\n", true, 0x41480000, ".5", false},
    {"\tinfx\n", true, 0x7f800000, "x", false},
    {"\tnan(1)\n", true, 0x7fc00000, "(1)", false},
    // Blank lines and carriage returns around the number; the last line without its line feed.
    {"\r\n\n  \t2\r\n\r\nNext\n", true, 0x40000000, "Next", false},
    {"2", true, 0x40000000, "", true},
    {"\t2\n\tNext", true, 0x40000000, "Next", true},
    // No number at all.
    {"\t// 4\n", false, 0, "", false},
    {"\t.\n", false, 0, "", false},
    {"\t.e1\n", false, 0, "", false},
    {"\t-\n", false, 0, "", false},
    {"\t+-1\n", false, 0, "", false},
    {"\t0x\n", false, 0, "", false},
    {"\tinfin\n", false, 0, "", false},
    {"\t\n", false, 0, "", false},
    {"", false, 0, "", false},
};

const std::vector<NumberCase> kIntCases = {
    {"\t+7\n", true, 7, "", true},
    {"\t-0\n", true, 0, "", true},
    {"\t007\n", true, 7, "", true},
    // Past the range of a long the value saturates, and then only its low 32 bits are kept.
    {"\t2147483648\n", true, 0x80000000, "", true},
    {"\t99999999999\n", true, 1215752191, "", true},
    {"\t99999999999999999999\n", true, 0xffffffff, "", true},
    {"\t-99999999999999999999\n", true, 0, "", true},
    {"\t12.5\n", true, 12, ".5", false},
    {"\t0x10\n", true, 0, "x10", false},
    {"\t5 \r\n\r\nNext", true, 5, "Next", true},
    {"\t-\n", false, 0, "", false},
    {"\t- 1\n", false, 0, "", false},
    {"\tx\n", false, 0, "", false},
    {"", false, 0, "", false},
};

} // namespace

TEST_F(TextFile, NumberFormsReadToTheBit)
{
    for (const bool bInt : {false, true})
        for (const NumberCase& c : bInt ? kIntCases : kFloatCases)
            for (const bool bDirect : {true, false})
            {
                SCOPED_TRACE(testing::PrintToString(c.szText) + (bDirect ? " direct" : " pattern"));
                MotionFile file;
                Open(file, c.szText);
                INT iValue = 0;
                float fValue = 0.0f;
                bool bRead;
                if (bDirect)
                    bRead = bInt ? file.ReadNumberLine(1, &iValue, 0, NULL) : file.ReadNumberLine(0, NULL, 1, &fValue);
                else
                    bRead = bInt ? file.ReadPattern(1, "\t%d\n", &iValue) : file.ReadPattern(1, "\t%f\n", &fValue);
                ASSERT_EQ(bRead, c.bRead);
                if (!bRead)
                    continue;
                uint32_t uValue;
                std::memcpy(&uValue, bInt ? static_cast<void*>(&iValue) : static_cast<void*>(&fValue), 4);
                EXPECT_EQ(uValue, c.uValue);
                EXPECT_EQ(Rest(file), c.szRest);
                EXPECT_EQ(file.AtEnd(), c.bAtEnd);
            }
}

// Header lines are read without their line end (carriage returns dropped), at most
// MOTION_LINE_SIZE characters at a time; a skipped block ends after a piece of line, of at most that
// size, that is a brace and the line end. Each read below adds its line and '|' when the line feed
// was there, '.' when the file ended instead, until the file's end is met.
TEST_F(TextFile, HeaderLinesAndSkippedBlocks)
{
    struct Case
    {
        std::string text;
        bool bSkipBlockFirst;
        std::string reads;
    };
    const std::string a254(254, 'a');
    const Case cases[] = {
        {"Mesh{\r\nx\n", false, "Mesh{|x|."},
        {std::string(300, 'a') + "\n", false, a254 + "|" + std::string(46, 'a') + "|."},
        {"Mesh{", false, "Mesh{."},
        {"", false, "."},
        {"a\n}\nNext\n", true, "Next|."},
        {"a\n}\r\nNext", true, "Next."},
        {" }\n}x\n}}\n}\nNext\n", true, "Next|."},
        {a254 + "}\nNext\n", true, "Next|."},
        {"a\n}\n", true, "."},
        {"a\n}", true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.text));
        MotionFile file;
        Open(file, c.text);
        if (c.bSkipBlockFirst)
            file.SkipBlock();
        std::string reads;
        for (int i = 0; i < 8 && !file.AtEnd(); i++)
        {
            char szLine[MOTION_LINE_SIZE + 1];
            const bool bLineFeed = file.ReadHeaderLine(szLine);
            reads += std::string(szLine) + (bLineFeed ? "|" : ".");
        }
        EXPECT_EQ(reads, c.reads);
    }
}

TEST_F(TextFile, QuotedLinesWordsAndCounts)
{
    MotionFile file;
    char szFirst[MOTION_LINE_SIZE + 1], szSecond[MOTION_LINE_SIZE + 1];
    Open(file, "\t\"a b\"\r\n\t\"c\n\t\"x\" \"y\"\n\t\"z\"");
    EXPECT_TRUE(file.ReadQuotedLine(szFirst));
    EXPECT_STREQ(szFirst, "a b");
    EXPECT_FALSE(file.ReadQuotedLine(szFirst)); // unclosed
    EXPECT_TRUE(file.ReadQuotedPair(szFirst, szSecond));
    EXPECT_STREQ(szFirst, "x");
    EXPECT_STREQ(szSecond, "y");
    EXPECT_FALSE(file.ReadQuotedPair(szFirst, szSecond)); // one text only
    EXPECT_FALSE(file.ReadFreeLine());                    // nothing left

    // A word is read up to white space, zero bytes included, and at most MOTION_LINE_SIZE long.
    Open(file, std::string("MotionModelASCII\0junk\n", 22) + std::string(300, 'w') + "\n");
    EXPECT_TRUE(file.ReadPattern(1, "%254s\n", szFirst));
    EXPECT_STREQ(szFirst, "MotionModelASCII");
    EXPECT_TRUE(file.ReadPattern(1, "%254s\n", szFirst));
    EXPECT_EQ(std::string(szFirst), std::string(254, 'w'));
    EXPECT_EQ(Rest(file), std::string(46, 'w'));

    // A count is plausible while that many bytes are left after the line that gave it.
    Open(file, "\tKeys: 3\r\n\n abc");
    INT iCount = 0;
    ASSERT_TRUE(file.ReadPattern(1, "\tKeys: %d\n", &iCount));
    EXPECT_TRUE(file.IsPlausibleCount(3));
    EXPECT_FALSE(file.IsPlausibleCount(4));
    EXPECT_FALSE(file.IsPlausibleCount(-1));
}

// A file that is not there, or a directory (which opens as a file but cannot be read), does not
// open, so the loaders report it instead of reading nothing.
TEST_F(TextFile, UnreadableFilesDoNotOpen)
{
    MotionFile file;
    EXPECT_FALSE(file.Open((m_Path.string() + ".missing").c_str()));
    EXPECT_FALSE(file.Open(std::filesystem::temp_directory_path().c_str()));
    Open(file, "");
    EXPECT_FALSE(file.ReadFreeLine());
    EXPECT_TRUE(file.AtEnd());
}
