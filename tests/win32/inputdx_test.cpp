// InputDX: key-code range, cursor counter, the start-up line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/utils/system/assertion.h"
#include "game/utils/system/dx/inputdx.h"
#include "tests/support/messages.h"
#include "windows.h"

namespace {

std::vector<std::string> g_reports;

void CaptureReport(const char* szExpr, const char* szFile, int) {
  g_reports.push_back(std::string(szExpr) + " @ " + szFile);
}

TEST(InputDXTest, ConstructorAnnouncesWin32) {
  EXPECT_EQ(MessagesOf([&] { InputDX input; }), "Input: using Win32.\n");
}

TEST(InputDXTest, KeyCodesBeyondTheTableFailTheAssertion) {
  g_reports.clear();
  const AssertHandler pOld = SetAssertHandler(CaptureReport);
  EXPECT_FALSE(InputDX::IsKeyDown(511));
  EXPECT_TRUE(g_reports.empty());
  EXPECT_FALSE(InputDX::IsKeyDown(512));
  EXPECT_FALSE(InputDX::IsKeyDown(0xFFFFFFFFu));
  SetAssertHandler(pOld);
  ASSERT_EQ(g_reports.size(), 2u);
  EXPECT_NE(g_reports[0].find("key < MAX_KEYS"), std::string::npos);
  EXPECT_NE(g_reports[0].find("game/utils/system/dx/inputdx"), std::string::npos);
}

// The Win32 counter after the call tells which side of zero InputDX left it on.
TEST(InputDXTest, ShowCursorWinsOverTheDisplayCounter) {
  for (int i = 0; i < 3; ++i) ShowCursor(TRUE);
  InputDX::ShowCursor(false);
  EXPECT_EQ(ShowCursor(TRUE), 0);  // it was -1: just hidden
  ShowCursor(FALSE);
  for (int i = 0; i < 4; ++i) ShowCursor(FALSE);
  InputDX::ShowCursor(true);
  EXPECT_EQ(ShowCursor(FALSE), -1);  // it was 0: just shown
  InputDX::ShowCursor(true);
  EXPECT_EQ(ShowCursor(TRUE), 1);  // from -1 one step was enough: left at 0
  ShowCursor(FALSE);
}

}  // namespace
