/*
 * Checks the two assertion macros. A failing ASSERT_SOFT returns false, hands the expression text,
 * file and line to the AssertCapture fixture, and lets the test go on. Passing checks report
 * nothing and evaluate their expression exactly once. A failing ASSERT prints "Assertion failed:
 * …" and ends the process, even when the installed handler only captures.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/utils/system/assertion.h"
#include "reports.h"

using ::testing::ElementsAre;

using AssertionReport = AssertCapture;

TEST_F(AssertionReport, SoftCheckReportsTextFileAndLineAndGoesOn)
{
    int* pWorld = nullptr;
    // The expected line is taken one above the check, so it stays right if lines are added above
    // the test.
    const int iLine = __LINE__ + 1;
    bool bOk = ASSERT_SOFT(pWorld != NULL);
    EXPECT_FALSE(bOk);
    EXPECT_THAT(Reports(), ElementsAre("pWorld != NULL|" + std::to_string(iLine)));
    EXPECT_THAT(LastFile(), ::testing::EndsWith("tests/utils/assertion_test.cpp"));
}

TEST_F(AssertionReport, PassingChecksReportNothingAndEvaluateOnce)
{
    int iCalls = 0;
    auto check = [&] { return ++iCalls > 0; };
    EXPECT_TRUE(ASSERT_SOFT(check()));
    ASSERT(check());
    EXPECT_EQ(iCalls, 2);
    EXPECT_TRUE(Reports().empty());
}

TEST(AssertionReportDeathTest, FatalCheckPrintsTheReportAndStops)
{
    unsigned i = 4, m_dwSize = 4;
    EXPECT_DEATH(ASSERT(i < m_dwSize),
                 "^Assertion failed: i < m_dwSize, file .*tests/utils/assertion_test.cpp, line [0-9]+\n");
}

TEST(AssertionReportDeathTest, FatalCheckStopsEvenWithACapturingHandler)
{
    // This handler swallows every report; the death test shows that ASSERT still stops the process
    // afterwards, and the old handler is restored for later tests.
    AssertHandler pOld = SetAssertHandler([](const char*, const char*, int) {});
    EXPECT_DEATH(ASSERT(1 == 2), "");
    SetAssertHandler(pOld);
}
