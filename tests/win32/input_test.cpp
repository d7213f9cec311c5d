// Key codes, the cursor counter and the message box answered by the program. (Real input
// through the X server is in xinput_test.cpp.)
#include "fixture.h"

namespace {

// Takes DisplayTest's skip when there is no display and its window cleanup; it has no state of its
// own.
class InputTest : public DisplayTest {};

struct KeyCase {
  int iVk;
  SDL_Scancode scancode;
  int iVkBack;  // what keyboard messages carry for that key
};

// Left and right modifier keys map to distinct scancodes but map back to the generic key, e.g.
// VK_RSHIFT gives SDL_SCANCODE_RSHIFT, which gives VK_SHIFT; the keypad Enter also maps back to
// VK_RETURN.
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
  // Code 0 and an out-of-range code both read as not pressed.
  EXPECT_EQ(GetAsyncKeyState(0), 0);
  EXPECT_EQ(GetAsyncKeyState(511), 0);  // beyond the byte of key codes: never down
}

// The counter starts at 0 here, since the first TRUE returns 1. SDL's cursor is visible while the
// counter is 0 or more: going from 0 to -1 hides it, and climbing back from -2 shows it again only
// on reaching 0.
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

// With an answer set, MessageBoxA returns it at once; the answer is put back to 0 afterwards so
// later tests do not inherit it.
TEST_F(InputTest, MessageBoxAnswersAutomaticallyWhenTold) {
  Win32SetMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "Question?", "Caption", MB_YESNO | MB_ICONQUESTION), IDNO);
  Win32SetMessageBoxAnswer(0);
}

}  // namespace
