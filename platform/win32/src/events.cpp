// SDL events as window messages. State changes (focus, size, position) are sent at once, the
// way Windows sends them; input and close requests are posted and come out of the queue.
#include "internal.h"
#include "win32sdl.h"

namespace win32 {
namespace {

// The keys whose keystroke lParam gets KF_EXTENDED in KeyLParam. It is the only flag that tells
// keypad Enter apart from Return, since both map to VK_RETURN.
bool IsExtendedKey(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_PRINTSCREEN:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_APPLICATION: return true;
    default: return false;
  }
}

// The window SDL names, or the focus window when the id matches none, as for a key event that
// carries no window.
HWND TargetOf(Uint32 uWindowId) {
  const Window* pWindow = FindWindowBySdlId(uWindowId);
  return pWindow != nullptr ? pWindow->hWnd : Focus();
}

// Keystroke lParam: repeat count 1, extended-key flag, context code (Alt held), previous key
// state and transition state. The hardware scan-code byte is left 0.
LPARAM KeyLParam(const SDL_KeyboardEvent& key, bool bAlt) {
  const bool bUp = key.type == SDL_KEYUP;
  DWORD dwFlags = 0;
  if (IsExtendedKey(key.keysym.scancode)) dwFlags |= KF_EXTENDED;
  if (bAlt) dwFlags |= KF_ALTDOWN;
  if (bUp || key.repeat) dwFlags |= KF_REPEAT;
  if (bUp) dwFlags |= KF_UP;
  // The flags sit in the high word and the low word holds the repeat count 1. A plain first press
  // gives just 1; a release always carries KF_REPEAT and KF_UP, since the key was down before.
  return static_cast<LPARAM>(static_cast<DWORD>(1u | (dwFlags << 16)));
}

void TranslateKey(const SDL_KeyboardEvent& key) {
  const HWND hWnd = TargetOf(key.windowID);
  const int iVk = Win32VirtualKeyFromScancode(key.keysym.scancode);
  // Keys with no virtual-key code, and events with no window to receive them, are dropped.
  if (hWnd == nullptr || iVk == 0) return;
  const bool bUp = key.type == SDL_KEYUP;
  const bool bAlt = (key.keysym.mod & KMOD_ALT) != 0;
  const bool bCtrl = (key.keysym.mod & KMOD_CTRL) != 0;
  // Alt without Ctrl (Ctrl+Alt is AltGr), F10, and the release of Alt itself are system keys.
  const bool bSystem = (bAlt && !bCtrl) || iVk == VK_F10 || (bUp && iVk == VK_MENU);
  const UINT uMsg = bSystem ? (bUp ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (bUp ? WM_KEYUP : WM_KEYDOWN);
  // The Alt flag in lParam uses the same Alt-without-Ctrl test, so AltGr keystrokes are plain keys
  // with no KF_ALTDOWN.
  PostToQueue(hWnd, uMsg, static_cast<WPARAM>(iVk), KeyLParam(key, bAlt && !bCtrl));
}

WPARAM MouseKeyFlags(Uint32 uButtons) {
  // Shift and Ctrl come from SDL's current modifier state, not from the event.
  const SDL_Keymod mod = SDL_GetModState();
  WPARAM flags = 0;
  if (uButtons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
  if (uButtons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
  if (uButtons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
  if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
  if (mod & KMOD_CTRL) flags |= MK_CONTROL;
  return flags;
}

LPARAM PointLParam(int iX, int iY) {
  // Each coordinate goes through SHORT into 16 bits, so positions left of or above the client area
  // keep their sign when read back as signed: -5 becomes 0xFFFB.
  return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(iX)),
                    static_cast<WORD>(static_cast<SHORT>(iY)));
}

void TranslateButton(const SDL_MouseButtonEvent& button) {
  const bool bDown = button.type == SDL_MOUSEBUTTONDOWN;
  UINT uMsg = 0;
  switch (button.button) {
    case SDL_BUTTON_LEFT: uMsg = bDown ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: uMsg = bDown ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: uMsg = bDown ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    // Other buttons, such as the side buttons, post nothing.
    default: return;
  }
  const Window* pWindow = FindWindowBySdlId(button.windowID);
  if (pWindow == nullptr) return;
  const SDL_Point point = ToClient(*pWindow, button.x, button.y);
  // The button flags come from SDL's current mouse state rather than from the event.
  PostToQueue(pWindow->hWnd, uMsg, MouseKeyFlags(SDL_GetMouseState(nullptr, nullptr)),
              PointLParam(point.x, point.y));
}

void TranslateMotion(const SDL_MouseMotionEvent& motion) {
  const Window* pWindow = FindWindowBySdlId(motion.windowID);
  if (pWindow == nullptr) return;
  const SDL_Point point = ToClient(*pWindow, motion.x, motion.y);
  // The screen position, the window's client origin plus the client point, is recorded for the pt
  // of messages posted later.
  NoteCursor(pWindow->iX + point.x, pWindow->iY + point.y);
  PostToQueue(pWindow->hWnd, WM_MOUSEMOVE, MouseKeyFlags(motion.state),
              PointLParam(point.x, point.y));
}

void TranslateWheel(const SDL_MouseWheelEvent& wheel) {
  const Window* pWindow = FindWindowBySdlId(wheel.windowID);
  // Horizontal-only wheel movement posts nothing.
  if (pWindow == nullptr || wheel.y == 0) return;
  int iX = 0, iY = 0;
  const Uint32 uButtons = SDL_GetGlobalMouseState(&iX, &iY);
  // A flipped wheel is negated, and each notch counts WHEEL_DELTA: y = -2 on a flipped wheel gives
  // +2 * WHEEL_DELTA.
  const int iDelta = (wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y) * WHEEL_DELTA;
  // Unlike the button messages, WM_MOUSEWHEEL carries a screen position, so it is taken from the
  // global mouse state.
  const SDL_Point point = ToScreen(iX, iY);
  PostToQueue(pWindow->hWnd, WM_MOUSEWHEEL,
              MAKEWPARAM(MouseKeyFlags(uButtons), static_cast<WORD>(static_cast<SHORT>(iDelta))),
              PointLParam(point.x, point.y));
}

void TranslateWindowEvent(const SDL_WindowEvent& event) {
  Window* pWindow = FindWindowBySdlId(event.windowID);
  if (pWindow == nullptr) return;
  const HWND hWnd = pWindow->hWnd;
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:  // the close button, as Windows' system menu reports it
      // It is posted, so WM_CLOSE only follows once the message is dispatched and DefWindowProcA
      // or the program acts on the WM_SYSCOMMAND.
      PostToQueue(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: MoveFocus(hWnd); break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Focus is cleared only if this window still holds it, so focus that has already moved to
      // another window is kept.
      if (Focus() == hWnd) MoveFocus(nullptr);
      break;
    case SDL_WINDOWEVENT_MINIMIZED: ChangeSizeState(hWnd, SIZE_MINIMIZED); break;
    case SDL_WINDOWEVENT_MAXIMIZED: ChangeSizeState(hWnd, SIZE_MAXIMIZED); break;
    case SDL_WINDOWEVENT_RESTORED: ChangeSizeState(hWnd, SIZE_RESTORED); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: ChangeClientSize(hWnd, event.data1, event.data2); break;
    case SDL_WINDOWEVENT_MOVED: ChangeClientPosition(hWnd, event.data1, event.data2); break;
    // The window is only marked; WM_PAINT comes out of the queue later, once no posted message,
    // SDL event or WM_QUIT is waiting.
    case SDL_WINDOWEVENT_EXPOSED: pWindow->bNeedsPaint = true; break;
    default: break;
  }
}

// The character a key types, for TranslateMessage: ASCII only, which is all a keyboard
// accelerator or the system menu looks at.
int CharacterOf(int iVk) {
  const SDL_Keymod mod = SDL_GetModState();
  const bool bShift = (mod & KMOD_SHIFT) != 0;
  const bool bCaps = (mod & KMOD_CAPS) != 0;
  // Shift and Caps Lock cancel each other: the letter is upper case when exactly one of them is
  // on.
  if (iVk >= 'A' && iVk <= 'Z') return (bShift != bCaps) ? iVk : iVk + ('a' - 'A');
  // Shifted digits give no character.
  if (iVk >= '0' && iVk <= '9' && !bShift) return iVk;
  switch (iVk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_ESCAPE: return 0x1B;
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    default: return 0;
  }
}

}  // namespace

void TranslateSdlEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // SDL_QUIT becomes a WM_CLOSE posted to each live window rather than a WM_QUIT, so each
      // window procedure decides what closing means.
      for (HWND hWnd = FirstWindow(); hWnd != nullptr; hWnd = NextWindow(hWnd)) {
        PostToQueue(hWnd, WM_CLOSE, 0, 0);
      }
      break;
    case SDL_WINDOWEVENT: TranslateWindowEvent(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(event.key); break;
    case SDL_MOUSEMOTION: TranslateMotion(event.motion); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: TranslateButton(event.button); break;
    case SDL_MOUSEWHEEL: TranslateWheel(event.wheel); break;
    default:  // wake-ups and everything the program has no message for
      break;
  }
}

}  // namespace win32

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
  if (lpMsg == nullptr) return FALSE;
  const UINT uMsg = lpMsg->message;
  // Messages other than keystrokes return FALSE. A key release returns TRUE but makes no
  // character.
  if (uMsg != WM_KEYDOWN && uMsg != WM_SYSKEYDOWN) {
    return uMsg == WM_KEYUP || uMsg == WM_SYSKEYUP ? TRUE : FALSE;
  }
  const int iChar = win32::CharacterOf(static_cast<int>(lpMsg->wParam));
  if (iChar != 0) {
    // The character takes the keystroke's lParam, and WM_SYSKEYDOWN makes WM_SYSCHAR, so Alt+Space
    // reaches the SC_KEYMENU path in DefWindowProcA.
    win32::PostToQueue(lpMsg->hwnd, uMsg == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR,
                       static_cast<WPARAM>(iChar), lpMsg->lParam);
  }
  return TRUE;
}
