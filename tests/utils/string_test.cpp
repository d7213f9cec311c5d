/*
 * Tests for String: storage, capacity growth, assigning, appending, formatting, comparison and the
 * assertion reports raised for bad arguments. Text builds a std::string from CStr and Size, so
 * results are checked by the stored length as well as by content. The growth tests depend on one
 * rule, traced with numbers in the comments below.
 */
#include <cstring>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/utils/misc/string.h"
#include "reports.h"

using ::testing::ElementsAre;

namespace
{

std::string Text(const String& str)
{
    return std::string(str.CStr(), str.Size());
}

// 25 characters, needing 26 bytes with the terminator.
const char TEXT_25[] = "abcdefghijklmnopqrstuvwxy";

} // namespace

TEST(String, DefaultHasNoStorage)
{
    String str;
    EXPECT_EQ(str.Size(), 0u);
    EXPECT_EQ(str.Capacity(), 0u);
    EXPECT_EQ(str.CStr(), nullptr);
}

// The growth rule: a shortfall under 20 bytes grows by 20, a larger one to the exact need.
TEST(String, CapacityFollowsTheGrowthRule)
{
    String empty;
    // Assigning "" needs 1 byte, a shortfall under 20, so 20 bytes are allocated.
    empty = "";
    EXPECT_EQ(empty.Capacity(), 20u);
    EXPECT_EQ(empty.Size(), 0u);
    ASSERT_NE(empty.CStr(), nullptr);
    EXPECT_STREQ(empty.CStr(), "");

    // Needs 6 bytes and gets 20.
    String small(5);
    EXPECT_EQ(small.Capacity(), 20u);
    EXPECT_EQ(small.Size(), 0u);
    EXPECT_STREQ(small.CStr(), "");

    // Needs 31, a shortfall of 20 or more, so exactly 31.
    String large(30);
    EXPECT_EQ(large.Capacity(), 31u);

    String grown;
    ASSERT_EQ(std::strlen(TEXT_25), 25u);
    grown = TEXT_25;
    EXPECT_EQ(grown.Capacity(), 26u);
    // Needs 27 with only 26 available; the shortfall of 1 grows the capacity by 20, giving 46.
    grown += 'z';
    EXPECT_EQ(grown.Capacity(), 46u);
    EXPECT_EQ(Text(grown), std::string(TEXT_25) + "z");
}

TEST(String, AppendingOneCharacterAtATimeReallocatesEveryTwentyCharacters)
{
    String str;
    const char* pStorage = nullptr;
    int iReallocations = 0;
    // Capacity goes 0→20 at the first character, 20→40 at the 20th and 40→60 at the 40th. 59
    // characters plus the terminator then fit in 60, so the stored pointer changes 3 times, the
    // first change being from nullptr.
    for (int i = 0; i < 59; i++)
    {
        str += static_cast<char>('a' + i % 26);
        if (str.CStr() != pStorage)
            iReallocations++;
        pStorage = str.CStr();
    }
    EXPECT_EQ(iReallocations, 3);
    EXPECT_EQ(str.Capacity(), 60u);
    EXPECT_EQ(str.Size(), 59u);
}

TEST(String, ShorterAssignmentKeepsTheCapacity)
{
    String str(TEXT_25);
    // The text fits, so the existing 26 bytes are reused and a terminator is written after "ab".
    str = "ab";
    EXPECT_EQ(str.Capacity(), 26u);
    EXPECT_EQ(str.Size(), 2u);
    EXPECT_EQ(str.CStr()[2], '\0');
}

TEST(String, AssignWithACountCopiesExactlyThatMany)
{
    String str;
    str.Assign("abcdef", 3);
    EXPECT_EQ(Text(str), "abc");
    EXPECT_STREQ(str.CStr(), "abc");

    String fromCount("xyz", 2);
    EXPECT_EQ(Text(fromCount), "xy");
}

TEST(String, AssignAndAppendEveryForm)
{
    String str("ab");
    String other("cd");
    str += other;
    str += "ef";
    str.Append("ghij", 2);
    str += 'x';
    EXPECT_EQ(Text(str), "abcdefghx");

    str = 'q';
    EXPECT_EQ(Text(str), "q");
    str = other;
    EXPECT_EQ(Text(str), "cd");
}

TEST(String, AppendingItselfOrItsOwnTextDoublesIt)
{
    // 15 characters sit in 20 bytes, and the doubled 30 needs 31, so storage moves while its own
    // text is still the source.
    String str("abcdefghijklmno"); // the doubled text needs more storage
    str += str;
    EXPECT_EQ(Text(str), "abcdefghijklmnoabcdefghijklmno");

    String tail("0123456789");
    // Both the assigned and appended texts point into the string's own storage.
    tail = tail.CStr() + 4;
    EXPECT_EQ(Text(tail), "456789");
    tail += tail.CStr() + 3;
    EXPECT_EQ(Text(tail), "456789789");
}

TEST(String, Format)
{
    String str;
    str.Format("%d", 42);
    EXPECT_EQ(Text(str), "42");
    EXPECT_EQ(str.Size(), 2u);

    str.Format("%s-%.2f", "pi", 3.14159);
    EXPECT_EQ(Text(str), "pi-3.14");

    // A result with no characters leaves the previous text in place.
    str.Format("%s", "");
    EXPECT_EQ(Text(str), "pi-3.14");
}

// Arguments may point into the string itself, whether the result fits its storage or outgrows it
// (the old storage is released while the text is still to be read).
TEST(String, FormatReadsArgumentsFromItsOwnText)
{
    String fits("abc");
    fits.Format("<%s>", fits.CStr());
    EXPECT_EQ(Text(fits), "<abc>");

    String grows("abcdefghij"); // capacity 20; the result needs 31
    const char* p = grows.CStr();
    grows.Format("%s|%s|%s", p, p + 5, p);
    EXPECT_EQ(Text(grows), "abcdefghij|fghij|abcdefghij");
}

TEST(String, FillOverwritesTheCharacters)
{
    String str("abc");
    str.Fill('-');
    EXPECT_STREQ(str.CStr(), "---");
}

TEST(String, PlusLeavesBothOperandsUnchanged)
{
    String a("ab");
    String b("cd");
    EXPECT_EQ(Text(a + b), "abcd");
    EXPECT_EQ(Text(a + "x"), "abx");
    EXPECT_EQ(Text(a + 'y'), "aby");
    EXPECT_EQ(Text(a), "ab");
    EXPECT_EQ(Text(b), "cd");
}

TEST(String, ComparesExactly)
{
    struct Case
    {
        const char* szLeft;
        const char* szRight;
        bool bEqual;
    };
    // Comparison is case-sensitive and length-sensitive, so prefixes are unequal.
    const Case cases[] = {
        {"abc", "abc", true}, {"abc", "abd", false},         {"abc", "ab", false},
        {"ab", "abc", false}, {"Texture", "texture", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.szLeft) + " vs " + c.szRight);
        String left(c.szLeft);
        String right(c.szRight);
        EXPECT_EQ(left == right, c.bEqual);
        EXPECT_EQ(left != right, !c.bEqual);
        EXPECT_EQ(left == c.szRight, c.bEqual);
        EXPECT_EQ(left != c.szRight, !c.bEqual);
    }
}

TEST(String, WithoutStorageEqualsTheEmptyText)
{
    String none;
    // A string with no storage compares equal to "" and unequal to anything longer.
    EXPECT_TRUE(none == "");
    EXPECT_FALSE(none == "a");
}

TEST(String, CopiesAreIndependent)
{
    String a("one");
    String b(a);
    b += "two";
    EXPECT_EQ(Text(a), "one");
    EXPECT_EQ(Text(b), "onetwo");
    EXPECT_NE(a.CStr(), b.CStr());
}

using StringReports = AssertCapture;

TEST_F(StringReports, EmptyRightOperandAndNullFormatAreReported)
{
    String a("a");
    String empty;
    // An empty String on the right raises a report and compares unequal. Format(nullptr) raises a
    // report and keeps the text.
    EXPECT_FALSE(a == empty);
    String unchanged("keep");
    unchanged.Format(nullptr);
    EXPECT_EQ(Text(unchanged), "keep");
    EXPECT_THAT(ReportedExpressions(Reports()), ElementsAre("str.Size() > 0", "pStr != NULL"));
}
