// Real input through the X server, as a person gives it: keys, the pointer and the message box.
// Each test process runs on an X server of its own (see CMakeLists.txt), so that no other
// program's window takes the keyboard focus halfway through a key press.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fixture.h"

namespace {

// A visible window with the keyboard focus, and input sent to it through the X server.
class XInputTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped()) return;
    if (!OnXServer() || !HaveTool("xdotool")) GTEST_SKIP() << "needs an X server and xdotool";
    Win32SetHiddenWindows(false);
    m_hWnd = Create(WINDOWED_STYLE, 0, 200, 100, 640, 480);
    ASSERT_NE(m_hWnd, nullptr);
    m_strWindow = XWindowId(m_hWnd);
    SetFocus(m_hWnd);
    PumpMessages();
  }

  bool WaitForKey(int iVk, bool bDown) {
    // A loaded machine can take seconds to start xdotool and deliver its event.
    for (int i = 0; i < 1000; ++i) {
      if (((GetAsyncKeyState(iVk) & 0x8000) != 0) == bDown) return true;
      usleep(10000);
    }
    return false;
  }

  HWND m_hWnd = nullptr;
  // Keys go to this window alone, whatever has the focus.
  void Keys(const std::string& strAction, const std::string& strKeys) {
    RunCommand("xdotool " + strAction + " --window " + m_strWindow + " " + strKeys);
  }

  std::string m_strWindow;
};

TEST_F(XInputTest, AsyncKeyStateFollowsTheKeyboard) {
  struct {
    const char* szKey;
    int iVk;
  } const keys[] = {
      {"Escape", VK_ESCAPE}, {"q", 'Q'}, {"Return", VK_RETURN}, {"Shift_R", VK_SHIFT}};
  for (const auto& key : keys) {
    EXPECT_FALSE(GetAsyncKeyState(key.iVk) & 0x8000) << key.szKey;
    Keys("keydown", key.szKey);
    EXPECT_TRUE(WaitForKey(key.iVk, true)) << key.szKey;
    Keys("keyup", key.szKey);
    EXPECT_TRUE(WaitForKey(key.iVk, false)) << key.szKey;
  }
  // A press and release between two polls is not seen.
  Keys("key", "Escape");
  EXPECT_FALSE(GetAsyncKeyState(VK_ESCAPE) & 0x8000);
}

// Alt+F4 is how a person closes a window without a window manager's close button.
TEST_F(XInputTest, AltF4ClosesTheWindow) {
  Log().clear();
  Keys("key", "alt+F4");
  for (int i = 0; i < 50 && IsWindow(m_hWnd); ++i) PumpMessages();
  EXPECT_FALSE(IsWindow(m_hWnd));
  std::vector<UINT> closing;
  for (const Recorded& r : Log()) {
    if (r.uMsg == WM_SYSCOMMAND || r.uMsg == WM_CLOSE || r.uMsg == WM_DESTROY) {
      closing.push_back(r.uMsg);
    }
  }
  EXPECT_THAT(closing, ::testing::ElementsAre(WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY));
}

TEST_F(XInputTest, CursorPositionInClientCoordinates) {
  RunCommand("xdotool mousemove 300 250");
  PumpMessages();
  POINT point{};
  ASSERT_TRUE(GetCursorPos(&point));
  EXPECT_EQ(point.x, 300);
  EXPECT_EQ(point.y, 250);
  ASSERT_TRUE(ScreenToClient(m_hWnd, &point));
  EXPECT_EQ(point.x, 100);
  EXPECT_EQ(point.y, 150);
}

class XBoxTest : public DisplayTest {};

// The box a person sees, answered through the X server: Return takes the default button,
// Escape the Cancel button.
TEST_F(XBoxTest, MessageBoxIsAnsweredLikeAPerson) {
  if (!OnXServer() || !HaveTool("xdotool") || !HaveTool("xwininfo")) {
    GTEST_SKIP() << "needs an X server, xdotool and xwininfo";
  }
  struct {
    const char* szKey;
    UINT uType;
    int iAnswer;
  } const cases[] = {
      {"Return", MB_YESNO | MB_ICONQUESTION, IDYES},
      {"Return", MB_YESNO | MB_DEFBUTTON2, IDNO},
      {"Escape", MB_OKCANCEL, IDCANCEL},
  };
  for (const auto& c : cases) {
    // A separate shell answers, as a person would, once the box is on screen. (No thread of
    // ours: forking from a second thread can hang under the address sanitizer.)
    const std::string strAnswerer =
        std::string("(for i in $(seq 200); do ") +
        "id=$(xwininfo -root -tree 2>/dev/null | grep '\"Boxed?\"' | awk '{print $1}' | head "
        "-n1); " +
        "if [ -n \"$id\" ]; then sleep 0.1; xdotool key --window \"$id\" " + c.szKey +
        "; exit 0; fi; sleep 0.05; done) >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(strAnswerer.c_str()), 0);
    const int iAnswer = MessageBoxA(nullptr, "Is it your desire?", "Boxed?", c.uType);
    EXPECT_EQ(iAnswer, c.iAnswer) << c.szKey << " " << c.uType;
  }
}

}  // namespace
