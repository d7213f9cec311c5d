// Virtual-key codes and SDL scancodes, and the keyboard and mouse state.
#include <iterator>

#include "internal.h"
#include "win32sdl.h"

namespace {

// One row of KEYS. Lookups scan it in either direction, and the first row that matches wins.
struct KeyPair {
  int iVk;
  SDL_Scancode scancode;
};

// Keys whose virtual-key code does not follow the keyboard layout. Letters and digits are
// looked up through the layout (see below).
constexpr KeyPair KEYS[] = {
    {VK_BACK, SDL_SCANCODE_BACKSPACE},
    {VK_TAB, SDL_SCANCODE_TAB},
    {VK_RETURN, SDL_SCANCODE_RETURN},
    {VK_PAUSE, SDL_SCANCODE_PAUSE},
    {VK_CAPITAL, SDL_SCANCODE_CAPSLOCK},
    {VK_ESCAPE, SDL_SCANCODE_ESCAPE},
    {VK_SPACE, SDL_SCANCODE_SPACE},
    {VK_PRIOR, SDL_SCANCODE_PAGEUP},
    {VK_NEXT, SDL_SCANCODE_PAGEDOWN},
    {VK_END, SDL_SCANCODE_END},
    {VK_HOME, SDL_SCANCODE_HOME},
    {VK_LEFT, SDL_SCANCODE_LEFT},
    {VK_UP, SDL_SCANCODE_UP},
    {VK_RIGHT, SDL_SCANCODE_RIGHT},
    {VK_DOWN, SDL_SCANCODE_DOWN},
    {VK_SNAPSHOT, SDL_SCANCODE_PRINTSCREEN},
    {VK_INSERT, SDL_SCANCODE_INSERT},
    {VK_DELETE, SDL_SCANCODE_DELETE},
    {VK_LWIN, SDL_SCANCODE_LGUI},
    {VK_RWIN, SDL_SCANCODE_RGUI},
    {VK_APPS, SDL_SCANCODE_APPLICATION},
    {VK_NUMPAD0, SDL_SCANCODE_KP_0},
    {VK_NUMPAD1, SDL_SCANCODE_KP_1},
    {VK_NUMPAD2, SDL_SCANCODE_KP_2},
    {VK_NUMPAD3, SDL_SCANCODE_KP_3},
    {VK_NUMPAD4, SDL_SCANCODE_KP_4},
    {VK_NUMPAD5, SDL_SCANCODE_KP_5},
    {VK_NUMPAD6, SDL_SCANCODE_KP_6},
    {VK_NUMPAD7, SDL_SCANCODE_KP_7},
    {VK_NUMPAD8, SDL_SCANCODE_KP_8},
    {VK_NUMPAD9, SDL_SCANCODE_KP_9},
    {VK_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY},
    {VK_ADD, SDL_SCANCODE_KP_PLUS},
    {VK_SUBTRACT, SDL_SCANCODE_KP_MINUS},
    {VK_DECIMAL, SDL_SCANCODE_KP_PERIOD},
    {VK_DIVIDE, SDL_SCANCODE_KP_DIVIDE},
    {VK_F1, SDL_SCANCODE_F1},
    {VK_F2, SDL_SCANCODE_F2},
    {VK_F3, SDL_SCANCODE_F3},
    {VK_F4, SDL_SCANCODE_F4},
    {VK_F5, SDL_SCANCODE_F5},
    {VK_F6, SDL_SCANCODE_F6},
    {VK_F7, SDL_SCANCODE_F7},
    {VK_F8, SDL_SCANCODE_F8},
    {VK_F9, SDL_SCANCODE_F9},
    {VK_F10, SDL_SCANCODE_F10},
    {VK_F11, SDL_SCANCODE_F11},
    {VK_F12, SDL_SCANCODE_F12},
    {VK_NUMLOCK, SDL_SCANCODE_NUMLOCKCLEAR},
    {VK_SCROLL, SDL_SCANCODE_SCROLLLOCK},
    {VK_LSHIFT, SDL_SCANCODE_LSHIFT},
    {VK_RSHIFT, SDL_SCANCODE_RSHIFT},
    {VK_LCONTROL, SDL_SCANCODE_LCTRL},
    {VK_RCONTROL, SDL_SCANCODE_RCTRL},
    {VK_LMENU, SDL_SCANCODE_LALT},
    {VK_RMENU, SDL_SCANCODE_RALT},
    {VK_OEM_1, SDL_SCANCODE_SEMICOLON},
    {VK_OEM_PLUS, SDL_SCANCODE_EQUALS},
    {VK_OEM_COMMA, SDL_SCANCODE_COMMA},
    {VK_OEM_MINUS, SDL_SCANCODE_MINUS},
    {VK_OEM_PERIOD, SDL_SCANCODE_PERIOD},
    {VK_OEM_2, SDL_SCANCODE_SLASH},
    {VK_OEM_3, SDL_SCANCODE_GRAVE},
    {VK_OEM_4, SDL_SCANCODE_LEFTBRACKET},
    {VK_OEM_5, SDL_SCANCODE_BACKSLASH},
    {VK_OEM_6, SDL_SCANCODE_RIGHTBRACKET},
    {VK_OEM_7, SDL_SCANCODE_APOSTROPHE},
};

// Keyboard messages name a modifier by its generic code, whichever side was pressed.
int GenericModifier(int iVk) {
  switch (iVk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return iVk;
  }
}

bool IsLetter(int iVk) { return iVk >= 'A' && iVk <= 'Z'; }
bool IsDigit(int iVk) { return iVk >= '0' && iVk <= '9'; }

SDL_Scancode DigitScancode(int iVk) {
  // SDL places 0 after 9, so '0' is mapped on its own and '1' to '9' count up from SDL_SCANCODE_1:
  // '4' gives SDL_SCANCODE_1 + 3.
  return iVk == '0' ? SDL_SCANCODE_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (iVk - '1'));
}

// The layout decides which key types a letter; without a keyboard map (no video yet) the US
// positions stand in.
SDL_Scancode LetterOrDigitScancode(int iVk) {
  if (win32::VideoReady()) {
    // Asks the layout which key types this letter or digit.
    const SDL_Keycode key = IsLetter(iVk) ? SDLK_a + (iVk - 'A') : SDLK_0 + (iVk - '0');
    const SDL_Scancode scancode = SDL_GetScancodeFromKey(key);
    // A character that no key on the current layout types falls back to its US position.
    if (scancode != SDL_SCANCODE_UNKNOWN) return scancode;
  }
  return IsLetter(iVk) ? static_cast<SDL_Scancode>(SDL_SCANCODE_A + (iVk - 'A'))
                       : DigitScancode(iVk);
}

bool ScancodeDown(const Uint8* pState, SDL_Scancode scancode) {
  // An unknown scancode counts as up.
  return scancode != SDL_SCANCODE_UNKNOWN && pState[scancode] != 0;
}

bool MouseButtonDown(int iVk) {
  // This is the global state, so a button held down outside the window counts too.
  const Uint32 uButtons = SDL_GetGlobalMouseState(nullptr, nullptr);
  switch (iVk) {
    case VK_LBUTTON: return (uButtons & SDL_BUTTON_LMASK) != 0;
    case VK_RBUTTON: return (uButtons & SDL_BUTTON_RMASK) != 0;
    case VK_MBUTTON: return (uButtons & SDL_BUTTON_MMASK) != 0;
    case VK_XBUTTON1: return (uButtons & SDL_BUTTON_X1MASK) != 0;
    // Within the range KeyDown passes on, VK_XBUTTON2 is the only code left over for this case.
    default: return (uButtons & SDL_BUTTON_X2MASK) != 0;
  }
}

bool KeyDown(int iVk) {
  // Codes from VK_LBUTTON to VK_XBUTTON2 are read as mouse buttons; 0x03 is the one exception, and
  // it goes to the keyboard lookup.
  if (iVk >= VK_LBUTTON && iVk <= VK_XBUTTON2 && iVk != 0x03) return MouseButtonDown(iVk);
  const Uint8* pState = SDL_GetKeyboardState(nullptr);
  switch (iVk) {
    // A generic modifier counts as down when either side is down.
    case VK_SHIFT:
      return ScancodeDown(pState, SDL_SCANCODE_LSHIFT) || ScancodeDown(pState, SDL_SCANCODE_RSHIFT);
    case VK_CONTROL:
      return ScancodeDown(pState, SDL_SCANCODE_LCTRL) || ScancodeDown(pState, SDL_SCANCODE_RCTRL);
    case VK_MENU:
      return ScancodeDown(pState, SDL_SCANCODE_LALT) || ScancodeDown(pState, SDL_SCANCODE_RALT);
    default: return ScancodeDown(pState, Win32ScancodeFromVirtualKey(iVk));
  }
}

int g_iCursorCount = 0;  // Windows' display counter: the cursor shows while it is 0 or more

}  // namespace

SDL_Scancode Win32ScancodeFromVirtualKey(int vKey) {
  // Letters and digits follow the layout, and every other code comes from the generic cases or
  // KEYS.
  if (IsLetter(vKey) || IsDigit(vKey)) return LetterOrDigitScancode(vKey);
  switch (vKey) {
    // A generic modifier code stands for its left-hand key.
    case VK_SHIFT: return SDL_SCANCODE_LSHIFT;
    case VK_CONTROL: return SDL_SCANCODE_LCTRL;
    case VK_MENU: return SDL_SCANCODE_LALT;
    default: break;
  }
  for (const KeyPair& pair : KEYS) {
    if (pair.iVk == vKey) return pair.scancode;
  }
  // Codes that appear in neither place give SDL_SCANCODE_UNKNOWN, which ScancodeDown reports as
  // up.
  return SDL_SCANCODE_UNKNOWN;
}

int Win32VirtualKeyFromScancode(SDL_Scancode scancode) {
  // The layout comes first, so the key that types 'a' reports 'A' wherever it sits.
  if (win32::VideoReady()) {
    const SDL_Keycode key = SDL_GetKeyFromScancode(scancode);
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  }
  // When video is not up, or the key types no letter or digit, the US positions decide.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return 'A' + (scancode - SDL_SCANCODE_A);
  }
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return '1' + (scancode - SDL_SCANCODE_1);
  }
  if (scancode == SDL_SCANCODE_0) return '0';
  // Keypad Enter shares VK_RETURN with Return; only the extended flag in lParam tells them apart.
  if (scancode == SDL_SCANCODE_KP_ENTER) return VK_RETURN;
  for (const KeyPair& pair : KEYS) {
    // A sided modifier is reported by its generic code, so Right Shift gives VK_SHIFT.
    if (pair.scancode == scancode) return GenericModifier(pair.iVk);
  }
  // 0 means no virtual key, and TranslateKey drops such events.
  return 0;
}

namespace win32 {

// Called when the count crosses 0 and also usable later, so the current count can be applied once
// video is up.
void ApplyCursorState() { SDL_ShowCursor(g_iCursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE); }

}  // namespace win32

SHORT WINAPI GetAsyncKeyState(int vKey) {
  // Codes out of range, or calls made before video is up, read as not pressed.
  if (vKey <= 0 || vKey > 0xFF || !win32::VideoReady()) return 0;
  SDL_PumpEvents();  // the state "at this moment", not as of the last message
  // Only the down bit is ever set; the low bit for "pressed since the last call" is never
  // reported.
  return KeyDown(vKey) ? static_cast<SHORT>(0x8000) : 0;
}

int WINAPI ShowCursor(BOOL bShow) {
  const bool bWasShown = g_iCursorCount >= 0;
  // The counter has no bounds: starting at 0, two ShowCursor(FALSE) calls leave -2, and two
  // ShowCursor(TRUE) calls are then needed to show the cursor again.
  g_iCursorCount += bShow ? 1 : -1;
  // SDL is told only when the count crosses 0 while video is up; otherwise only the count changes.
  if (win32::VideoReady() && bWasShown != (g_iCursorCount >= 0)) win32::ApplyCursorState();
  return g_iCursorCount;
}

BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
  if (lpPoint == nullptr || !win32::VideoReady()) return FALSE;
  int iX = 0, iY = 0;
  SDL_GetGlobalMouseState(&iX, &iY);
  // The raw position is converted to the screen the program sees.
  const SDL_Point point = win32::ToScreen(iX, iY);
  *lpPoint = POINT{point.x, point.y};
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  const win32::Window* pWindow = win32::FindWindow(hWnd);
  if (pWindow == nullptr || lpPoint == nullptr) return FALSE;
  // iX and iY are the client area's top-left corner on the screen, so no border or caption offset
  // is needed.
  lpPoint->x -= pWindow->iX;
  lpPoint->y -= pWindow->iY;
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  const win32::Window* pWindow = win32::FindWindow(hWnd);
  if (pWindow == nullptr || lpPoint == nullptr) return FALSE;
  lpPoint->x += pWindow->iX;
  lpPoint->y += pWindow->iY;
  return TRUE;
}
