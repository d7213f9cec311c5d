// Keys, cursor and message box.
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "fixture.h"

namespace {

constexpr DWORD WINDOWED_STYLE = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

class InputTest : public DisplayTest {};

struct KeyCase {
  int iVk;
  SDL_Scancode scancode;
  int iVkBack;  // what keyboard messages carry for that key
};

TEST_F(InputTest, VirtualKeysMapToScancodesAndBack) {
  const KeyCase cases[] = {
      {VK_ESCAPE, SDL_SCANCODE_ESCAPE, VK_ESCAPE},
      {'Q', SDL_SCANCODE_Q, 'Q'},
      {'A', SDL_SCANCODE_A, 'A'},
      {'0', SDL_SCANCODE_0, '0'},
      {'1', SDL_SCANCODE_1, '1'},
      {VK_RETURN, SDL_SCANCODE_RETURN, VK_RETURN},
      {VK_SPACE, SDL_SCANCODE_SPACE, VK_SPACE},
      {VK_F4, SDL_SCANCODE_F4, VK_F4},
      {VK_F12, SDL_SCANCODE_F12, VK_F12},
      {VK_LEFT, SDL_SCANCODE_LEFT, VK_LEFT},
      {VK_NUMPAD0, SDL_SCANCODE_KP_0, VK_NUMPAD0},
      {VK_NUMPAD9, SDL_SCANCODE_KP_9, VK_NUMPAD9},
      {VK_OEM_2, SDL_SCANCODE_SLASH, VK_OEM_2},
      {VK_SHIFT, SDL_SCANCODE_LSHIFT, VK_SHIFT},
      {VK_RSHIFT, SDL_SCANCODE_RSHIFT, VK_SHIFT},
      {VK_RMENU, SDL_SCANCODE_RALT, VK_MENU},
      {VK_LCONTROL, SDL_SCANCODE_LCTRL, VK_CONTROL},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Win32ScancodeFromVirtualKey(c.iVk), c.scancode) << "VK " << c.iVk;
    EXPECT_EQ(Win32VirtualKeyFromScancode(c.scancode), c.iVkBack) << "VK " << c.iVk;
  }
  EXPECT_EQ(Win32ScancodeFromVirtualKey(0x07), SDL_SCANCODE_UNKNOWN);  // reserved code
  EXPECT_EQ(Win32VirtualKeyFromScancode(SDL_SCANCODE_KP_ENTER), VK_RETURN);
  EXPECT_EQ(GetAsyncKeyState(0), 0);
  EXPECT_EQ(GetAsyncKeyState(511), 0);  // beyond the byte of key codes: never down
}

TEST_F(InputTest, ShowCursorKeepsTheDisplayCounter) {
  EXPECT_EQ(ShowCursor(TRUE), 1);
  EXPECT_EQ(ShowCursor(TRUE), 2);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(ShowCursor(FALSE), 1);
  EXPECT_EQ(ShowCursor(FALSE), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);  // shown while 0 or more
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(ShowCursor(FALSE), -2);
  EXPECT_EQ(ShowCursor(TRUE), -1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// Real input through the X server's test extension, as a person at the keyboard gives it.
class XInputTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    if (IsSkipped()) return;
    if (!OnXServer() || !HaveTool("xdotool")) GTEST_SKIP() << "needs an X server and xdotool";
    m_pLock = std::make_unique<XInputLock>();
    Win32SetHiddenWindows(false);
    m_hWnd = Create(WINDOWED_STYLE, 0, 200, 100, 640, 480);
    ASSERT_NE(m_hWnd, nullptr);
    m_strWindow = XWindowId(m_hWnd);
    SetFocus(m_hWnd);
    PumpMessages();
  }

  bool WaitForKey(int iVk, bool bDown) {
    for (int i = 0; i < 100; ++i) {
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
  std::unique_ptr<XInputLock> m_pLock;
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

TEST_F(InputTest, MessageBoxAnswersAutomaticallyWhenTold) {
  Win32SetMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "Question?", "Caption", MB_YESNO | MB_ICONQUESTION), IDNO);
  Win32SetMessageBoxAnswer(0);
}

// The box a person sees, answered through the X server: Return takes the default button,
// Escape the Cancel button.
TEST_F(InputTest, MessageBoxIsAnsweredLikeAPerson) {
  if (!OnXServer() || !HaveTool("xdotool") || !HaveTool("xwininfo")) {
    GTEST_SKIP() << "needs an X server, xdotool and xwininfo";
  }
  XInputLock lock;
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
