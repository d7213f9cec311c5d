// Path and line helpers of the text-file loaders.
#include "game/utils/math/geometry.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

// A temporary file holding exactly `text`, read back from the start. Opened in binary mode so
// the bytes (carriage returns included) reach the reader as written.
class TextFile
{
public:
    // The stream is created, filled and rewound in one step, so each test reads its lines from the
    // first byte without touching the file itself.
    explicit TextFile(const std::string& text) : m_pFile(std::tmpfile())
    {
        std::fwrite(text.data(), 1, text.size(), m_pFile);
        // Without the rewind the position would sit past the written bytes and the first ReadLine
        // would meet end of file at once.
        std::rewind(m_pFile);
    }
    // A stream from tmpfile is removed when it is closed; copying is deleted so that this close
    // happens exactly once.
    ~TextFile() { std::fclose(m_pFile); }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    FILE* Get() const { return m_pFile; }

    // Reads one line through ReadLine into a buffer prefilled with 'X', so a missing terminator
    // would leave visible garbage; it also holds ReadLine's returned pointer to the terminating
    // zero and to strlen of the result.
    std::string Line(DWORD dwSize = 255)
    {
        // 300 bytes leave room for the default size of 255 plus the terminator, with spare bytes
        // after it.
        char szBuffer[300];
        std::memset(szBuffer, 'X', sizeof(szBuffer));
        char* pEnd = ReadLine(m_pFile, szBuffer, dwSize);
        EXPECT_EQ('\0', *pEnd);
        EXPECT_EQ(std::strlen(szBuffer), static_cast<size_t>(pEnd - szBuffer));
        return szBuffer;
    }

private:
    FILE* m_pFile;
};

} // namespace

// ------------------------------------------------------------------------------------------------
// SplitPath

TEST(SplitPathTest, FolderNameAndExtension)
{
    // Each case gives a path and the three parts SplitPath must write for it.
    struct Case
    {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    };
    // The extension starts at the first dot after the last separator of either kind, so
    // "media/a.b.tga" splits into "media/", "a" and "b.tga"; a name with no dot gets an empty
    // extension.
    const Case cases[] = {
        {"media/bagslogo/bloodbag.mm", "media/bagslogo/", "bloodbag", "mm"},
        {"media/a.b.tga", "media/", "a", "b.tga"}, // first dot after the separator
        {"a.b.tga", "", "a", "b.tga"},             // no separator: the scan stops at the start
        {"media\\x.tga", "media\\", "x", "tga"},   // backslash separates too
        {"media\\maps/x_d.png", "media\\maps/", "x_d", "png"},
        {"media/maps\\x.png", "media/maps\\", "x", "png"},
        {"media/readme", "media/", "readme", ""},
        {"media.v2/readme", "media.v2/", "readme", ""}, // dots in folders do not count
        {"media/", "media/", "", ""},
        {"media/name.", "media/", "name", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases)
    {
        char szFolder[255], szName[255], szExt[255];
        // Garbage in the buffers must not show through: every output is terminated.
        std::memset(szFolder, 'X', sizeof(szFolder));
        std::memset(szName, 'X', sizeof(szName));
        std::memset(szExt, 'X', sizeof(szExt));
        // Every output buffer gets a terminated string, including the empty ones.
        SplitPath(c.path, szFolder, szName, szExt);
        EXPECT_STREQ(c.folder, szFolder) << c.path;
        EXPECT_STREQ(c.name, szName) << c.path;
        EXPECT_STREQ(c.ext, szExt) << c.path;
    }
}

// A null output is skipped, and the remaining ones are still filled.
TEST(SplitPathTest, OutputsMayBeLeftOut)
{
    char szExt[255] = {};
    SplitPath("media/spine/spine.ma", nullptr, nullptr, szExt);
    EXPECT_STREQ("ma", szExt);

    char szFolder[255] = {};
    SplitPath("media/spine/spine.ma", szFolder, nullptr, nullptr);
    EXPECT_STREQ("media/spine/", szFolder);
}

// The loaders' format check: split, upper-case the extension, compare.
TEST(ToUpperTest, UpperCasesLettersOnly)
{
    // The same buffer serves as source and destination, which is how the loaders upper-case an
    // extension in place.
    char szExt[255] = {};
    SplitPath("media/tunnel/Tunnel.mM", nullptr, nullptr, szExt);
    ToUpper(szExt, szExt);
    EXPECT_STREQ("MM", szExt);

    char szOut[32];
    std::memset(szOut, 'X', sizeof(szOut));
    // Only a to z change; digits, punctuation and the byte above 127 are copied as they are, and
    // the terminator is written too.
    ToUpper("az_AZ-09.{}`\xe9", szOut);
    EXPECT_STREQ("AZ_AZ-09.{}`\xe9", szOut);
}

// ------------------------------------------------------------------------------------------------
// ReadQuoted

TEST(ReadQuotedTest, CopiesTheFirstQuotedText)
{
    // The size is the limit passed to ReadQuoted; rest is what the returned pointer must point at.
    struct Case
    {
        const char* line;
        DWORD size;
        const char* name;
        const char* rest;
    };
    // The limit counts every byte from the start of the line: for "xx\"abcdef\"" with size 5, the
    // two x's and the quote use 3, leaving "ab", and reading resumes at "cdef\"".
    const Case cases[] = {
        {"\"Box01\"", 255, "Box01", ""},
        {"\"Camera01.Target\" {", 255, "Camera01.Target", " {"},
        {"Object \"Sphere 02\" 3 \"second\"", 255, "Sphere 02", " 3 \"second\""}, // text before is skipped
        {"\"\" tail", 255, "", " tail"},
        {"\"abcdef\"", 4, "abc", "def\""},     // quote + 3 characters fill the size of 4
        {"xx\"abcdef\"", 5, "ab", "cdef\""},   // the skipped prefix counts against the size
        {"xxxxxx\"abc\"", 4, "", "xx\"abc\""}, // the size ends the search for the opening quote
        {"\"unclosed", 255, "unclosed", ""},
        {"no quotes here", 255, "", ""},
    };
    for (const Case& c : cases)
    {
        char szName[300];
        // Prefilling with 'X' lets the checks below tell the bytes ReadQuoted cleared from those
        // it never touched.
        std::memset(szName, 'X', sizeof(szName));
        const char* pRest = ReadQuoted(c.line, szName, c.size);
        EXPECT_STREQ(c.name, szName) << c.line;
        EXPECT_STREQ(c.rest, pRest) << c.line;
        // The whole size was cleared, so the copy is terminated even at the limit.
        for (DWORD i = static_cast<DWORD>(std::strlen(c.name)); i < c.size; ++i)
            ASSERT_EQ('\0', szName[i]) << c.line << " at " << i;
        // The byte at index size stays 'X': ReadQuoted clears exactly size bytes and writes
        // nothing past them.
        EXPECT_EQ('X', szName[c.size]) << c.line;
    }
}

// Unlike the "no quotes here" case, whose destination is cleared, an empty line returns at once
// with the line itself and no byte written.
TEST(ReadQuotedTest, EmptyLineLeavesTheDestinationAlone)
{
    char szLine[] = "";
    char szName[8] = "keep";
    // sizeof(szName) is 8, so the limit is the whole array.
    char* pRest = ReadQuoted(szLine, szName, sizeof(szName));
    EXPECT_EQ(szLine, pRest);
    EXPECT_STREQ("keep", szName);
}

TEST(ReadQuotedTest, ReturnsAPositionInAWritableLine)
{
    char szLine[] = "Material \"Skin\" 2";
    char szName[255];
    char* pRest = ReadQuoted(szLine, szName, sizeof(szName));
    // "Material \"Skin\"" is 15 characters, so the returned pointer lands just past the closing
    // quote, on " 2".
    EXPECT_EQ(szLine + 15, pRest);
    EXPECT_STREQ("Skin", szName);
}

// ------------------------------------------------------------------------------------------------
// ReadLine

TEST(ReadLineTest, DropsLineEndsOfBothKinds)
{
    // "\n\r\n" after "second" yields one empty line; spaces and tabs inside a line are kept, and
    // "last" has no line end at all.
    TextFile file("first\r\nsecond\n\r\n  indented\t\r\nlast");
    EXPECT_EQ("first", file.Line());
    EXPECT_EQ("second", file.Line());
    EXPECT_EQ("", file.Line());
    EXPECT_EQ("  indented\t", file.Line());
    EXPECT_EQ("last", file.Line());
    // Reading "last" ran into the end of the file, so the end-of-file flag is already set.
    EXPECT_NE(0, std::feof(file.Get()));
    // Reading past the end still writes a terminated, empty string.
    EXPECT_EQ("", file.Line());
}

TEST(ReadLineTest, StopsAfterSizeCharacters)
{
    // With size 5 the long line is cut after "abcde"; the next call continues in the same line
    // with "fgh" instead of skipping the rest.
    TextFile file("abcdefgh\nnext\n");
    EXPECT_EQ("abcde", file.Line(5));
    EXPECT_EQ("fgh", file.Line(5));
    EXPECT_EQ("next", file.Line(5));
}

TEST(ReadLineTest, CarriageReturnsCountButAreNotStored)
{
    // With size 4, "ab" and the two carriage returns fill the four characters, so the first call
    // stops before "cd", which the second call then reads.
    TextFile file("ab\r\rcd\n");
    EXPECT_EQ("ab", file.Line(4));
    EXPECT_EQ("cd", file.Line(4));
}

// With size 6 the reader writes six characters and a terminator at index 6; index 7 must stay 'X'.
TEST(ReadLineTest, WritesNoMoreThanSizePlusOneBytes)
{
    TextFile file("0123456789");
    char szBuffer[16];
    std::memset(szBuffer, 'X', sizeof(szBuffer));
    ReadLine(file.Get(), szBuffer, 6);
    EXPECT_STREQ("012345", szBuffer);
    EXPECT_EQ('X', szBuffer[7]);
}

// ------------------------------------------------------------------------------------------------
// SkipBlock

TEST(SkipBlockTest, ContinuesAtTheNextBlock)
{
    // Only the line that is exactly "}" ends the skip: the indented, doubled and space-led braces
    // before it do not.
    TextFile file("  Unknown 3\n"
                  "  {\n"
                  "  }\n"
                  "}}\n"
                  " }\n"
                  "}\n"
                  "Mesh \"Box01\"\n"
                  "{\n");
    SkipBlock(file.Get());
    EXPECT_EQ("Mesh \"Box01\"", file.Line());
    EXPECT_EQ("{", file.Line());
}

TEST(SkipBlockTest, AcceptsWindowsLineEnds)
{
    // The carriage return is dropped before the comparison, so "}\r\n" still ends the block.
    TextFile file("Key 0 1 2\r\n}\r\nNext\r\n");
    SkipBlock(file.Get());
    EXPECT_EQ("Next", file.Line());
}

TEST(SkipBlockTest, StopsAtTheEndOfAnUnclosedBlock)
{
    // Reading stops at the end of the file instead of looping on empty reads.
    TextFile file("a\nb\n}");
    SkipBlock(file.Get());
    EXPECT_NE(0, std::feof(file.Get()));
}

TEST(SkipBlockTest, LongLinesAreReadInPieces)
{
    // A line longer than 254 characters whose tail happens to be "}\n" ends the block: the
    // reader sees the tail as a line of its own.
    TextFile file(std::string(254, 'a') + "}\nNext\n");
    SkipBlock(file.Get());
    EXPECT_EQ("Next", file.Line());
}

// ------------------------------------------------------------------------------------------------
// Spline

namespace
{

// Collects assertion reports instead of printing them.
class AssertCapture
{
public:
    // Installs Record and keeps the previous handler to restore; the shared list is cleared
    // because it outlives each capture.
    AssertCapture() : m_pPrevious(SetAssertHandler(&Record)) { Reports().clear(); }
    ~AssertCapture() { SetAssertHandler(m_pPrevious); }
    AssertCapture(const AssertCapture&) = delete;
    AssertCapture& operator=(const AssertCapture&) = delete;

    // A function-local static gives Record, which has no instance, a single list shared by every
    // capture.
    static std::vector<std::string>& Reports()
    {
        static std::vector<std::string> reports;
        return reports;
    }

private:
    // Only the expression text is kept; the file and line arguments are ignored.
    static void Record(const char* szExpr, const char*, int) { Reports().push_back(szExpr); }

    AssertHandler m_pPrevious;
};

void ExpectVec(const Vector3& expected, const Vector3& actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.z, actual.z);
}

// Capacity equals the number of points, so none is dropped; tangents are computed only after all
// points exist, since each depends on its neighbours.
Spline MakeSpline(std::initializer_list<Vector3> points)
{
    Spline spline(static_cast<DWORD>(points.size()));
    for (const Vector3& v : points)
        spline.AddPoint(v);
    spline.ComputeTangents();
    return spline;
}

// A spline of capacity 0, its construction report kept off the output.
Spline MakeEmptySpline()
{
    // The capture lives only while Spline(0) is built, so its "dwSize > 0" report goes to the list
    // instead of the output.
    AssertCapture capture;
    return Spline(0);
}

} // namespace

TEST(SplineTest, OpenPathCountsMissingNeighboursAsOrigin)
{
    const Spline spline = MakeSpline({Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(20, 0, 0)});
    EXPECT_FALSE(spline.IsClosed());
    // A tangent is half of next minus previous, with a missing neighbour taken as the origin:
    // point 0 gives (10 - 0) / 2 = 5, point 2 gives (0 - 10) / 2 = -5.
    ExpectVec(Vector3(5, 0, 0), spline.GetPoint(0).m_vTangent);
    ExpectVec(Vector3(10, 0, 0), spline.GetPoint(1).m_vTangent);
    ExpectVec(Vector3(-5, 0, 0), spline.GetPoint(2).m_vTangent); // not mirrored: (0,0,0) is the "next"
}

TEST(SplineTest, ClosedPathWrapsAroundItsSeam)
{
    // The path is closed because its first and last points match: point 0 takes point 2 (10,10,0)
    // as predecessor and point 1 (10,0,0) as successor, giving (0,-5,0), the same as point 3.
    const Spline spline = MakeSpline({Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10, 10, 0), Vector3(0, 0, 0)});
    EXPECT_TRUE(spline.IsClosed());
    // First point: predecessor is point n - 2; last point: successor is point 1. Both ends of the
    // seam therefore get the same tangent and the loop has no kink.
    ExpectVec(Vector3(0, -5, 0), spline.GetPoint(0).m_vTangent);
    ExpectVec(Vector3(5, 5, 0), spline.GetPoint(1).m_vTangent);
    ExpectVec(Vector3(-5, 0, 0), spline.GetPoint(2).m_vTangent);
    ExpectVec(Vector3(0, -5, 0), spline.GetPoint(3).m_vTangent);
}

TEST(SplineTest, ClosedWithinTheTolerance)
{
    // An offset of 0.000005 on x still counts as closed, an offset of 0.0001 does not; the
    // tolerance lies between them.
    EXPECT_TRUE(MakeSpline({Vector3(1, 2, 3), Vector3(5, 5, 5), Vector3(1.000005f, 2, 3)}).IsClosed());
    EXPECT_FALSE(MakeSpline({Vector3(1, 2, 3), Vector3(5, 5, 5), Vector3(1.0001f, 2, 3)}).IsClosed());
}

TEST(SplineTest, OneOrTwoPointsHaveNoTangents)
{
    // A single point is its own first and last point, so it counts as closed; its tangent stays
    // zero.
    const Spline one = MakeSpline({Vector3(4, 5, 6)});
    ExpectVec(Vector3(0, 0, 0), one.GetPoint(0).m_vTangent);
    EXPECT_TRUE(one.IsClosed());

    const Spline two = MakeSpline({Vector3(0, 0, 0), Vector3(10, 0, 0)});
    EXPECT_FALSE(two.IsClosed());
    ExpectVec(Vector3(0, 0, 0), two.GetPoint(0).m_vTangent);
    ExpectVec(Vector3(0, 0, 0), two.GetPoint(1).m_vTangent);
    // With both tangents zero the curve between two points is straight, so t = 0.5 gives the
    // midpoint.
    ExpectVec(Vector3(5, 0, 0), two.Evaluate(0.5f, 0, 1));
}

TEST(SplineTest, EvaluateHitsTheKeysExactlyAndCurvesBetween)
{
    const Spline spline = MakeSpline({Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(20, 0, 0), Vector3(20, 10, -3)});
    // Exact comparisons: at t = 0 and t = 1 the curve weights reduce to the end points themselves.
    for (DWORD j = 0; j + 1 < spline.GetCount(); ++j)
    {
        const Vector3 a = spline.Evaluate(0.0f, j, j + 1);
        const Vector3 b = spline.Evaluate(1.0f, j, j + 1);
        EXPECT_EQ(spline.GetPoint(j).m_vPosition.x, a.x);
        EXPECT_EQ(spline.GetPoint(j).m_vPosition.y, a.y);
        EXPECT_EQ(spline.GetPoint(j).m_vPosition.z, a.z);
        EXPECT_EQ(spline.GetPoint(j + 1).m_vPosition.x, b.x);
        EXPECT_EQ(spline.GetPoint(j + 1).m_vPosition.y, b.y);
        EXPECT_EQ(spline.GetPoint(j + 1).m_vPosition.z, b.z);
    }
    // Halfway between points 0 and 1, tangents 5 and 10: 0.5*0 + 0.5*10 + 0.125*5 - 0.125*10.
    ExpectVec(Vector3(4.375f, 0, 0), spline.Evaluate(0.5f, 0, 1));
}

TEST(SplineTest, EvaluateClampsTheLaterIndex)
{
    const Spline spline = MakeSpline({Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(20, 0, 0)});
    // A later index past the end, whether 3 or 1000, is clamped to the last point, so t = 1 gives
    // point 2.
    ExpectVec(Vector3(20, 0, 0), spline.Evaluate(1.0f, 2, 3));
    ExpectVec(Vector3(20, 0, 0), spline.Evaluate(1.0f, 1, 1000));
}

TEST(SplineTest, EvaluateOutsideThePointsStops)
{
    // Death checks run in a freshly started child process instead of a fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Spline spline = MakeSpline({Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(20, 0, 0)});
    // The earlier index is not clamped: 3 is out of range and the "i < m_dwSize" check stops the
    // process.
    EXPECT_DEATH(spline.Evaluate(0.5f, 3, 1), "i < m_dwSize");
    const Spline empty = MakeEmptySpline();
    // With no points even index 0 is out of range.
    EXPECT_DEATH(empty.Evaluate(0.5f, 0, 1), "i < m_dwSize");
}

TEST(SplineTest, PointsBeyondTheCapacityAreLeftOut)
{
    // Capacity 3 with five additions: the last two points are dropped, and the spline does not
    // grow.
    Spline spline(3);
    for (int i = 0; i < 5; ++i)
        spline.AddPoint(static_cast<float>(i), 0.0f, 0.0f);
    spline.ComputeTangents();
    EXPECT_EQ(3u, spline.GetCount());
    EXPECT_EQ(3u, spline.GetCapacity());
    ExpectVec(Vector3(2, 0, 0), spline.GetPoint(2).m_vPosition);
}

TEST(SplineTest, ZeroCapacityIsReportedAndStaysEmpty)
{
    AssertCapture capture;
    // The zero capacity is reported once through the handler, and construction goes on.
    Spline spline(0);
    ASSERT_EQ(1u, AssertCapture::Reports().size());
    EXPECT_EQ("dwSize > 0", AssertCapture::Reports()[0]);
    spline.AddPoint(1.0f, 2.0f, 3.0f);
    spline.ComputeTangents(); // no point to read: nothing happens
    EXPECT_EQ(0u, spline.GetCount());
}

TEST(SplineTest, LayoutOfAPoint)
{
    // A point is its position followed by its tangent, three floats each with no padding, so the
    // tangent starts at byte 12.
    static_assert(sizeof(SplinePoint) == 6 * sizeof(float));
    EXPECT_EQ(12u, offsetof(SplinePoint, m_vTangent));
}

// ------------------------------------------------------------------------------------------------
// Polygon

namespace
{
struct TestVertex
{
    float x, y, z, w;
};
} // namespace

TEST(PolygonTest, VerticesAreTrackedUnderThisFile)
{
    // The inner scope lets the polygon's destructor run before the count is checked again.
    const int32_t iBefore = GetAllocationCount();
    {
        Polygon<TestVertex> polygon(20);
        EXPECT_EQ(20u, polygon.m_dwNumVerts);
        EXPECT_EQ(0u, polygon.m_dwFlags);
        EXPECT_EQ(0u, polygon.m_dwClipFlags);
        ASSERT_NE(nullptr, polygon.m_pVerts);
        const AllocationRecord* pRecord = FindAllocation(polygon.m_pVerts);
        ASSERT_NE(nullptr, pRecord);
        // Twenty 16-byte vertices make a record of 320 bytes.
        EXPECT_EQ(static_cast<int32_t>(20 * sizeof(TestVertex)), pRecord->iSize);
        // The allocation record names the geometry header as its file.
        EXPECT_NE(nullptr, std::strstr(pRecord->szFile, "game/utils/math/geometry")) << pRecord->szFile;
        EXPECT_EQ(iBefore + 1, GetAllocationCount());
        polygon.m_pVerts[19].w = 1.0f; // the whole capacity is usable
    }
    EXPECT_EQ(iBefore, GetAllocationCount());
}

TEST(PolygonTest, CountAndFlagsConstructor)
{
    AssertCapture capture;
    Polygon<TestVertex> quad(4, 0x55);
    EXPECT_EQ(4u, quad.m_dwNumVerts);
    EXPECT_EQ(0x55u, quad.m_dwFlags);
    EXPECT_TRUE(AssertCapture::Reports().empty());

    // A zero count is reported once with "dwNumVerts > 0", and the polygon keeps 0 vertices.
    Polygon<TestVertex> empty(0, 1);
    ASSERT_EQ(1u, AssertCapture::Reports().size());
    EXPECT_EQ("dwNumVerts > 0", AssertCapture::Reports()[0]);
    EXPECT_EQ(0u, empty.m_dwNumVerts);
}
