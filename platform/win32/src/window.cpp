// Window classes and windows over SDL windows.
//
// The desktop's window manager draws captions and borders outside the SDL window, so the
// rectangles these calls see are the client area itself: AdjustWindowRect(Ex) leaves a
// rectangle as it is and the window size given to CreateWindowExA is the client size.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "internal.h"
#include "win32sdl.h"

namespace win32 {
namespace {

struct WindowClass {
  std::string strName;
  WNDPROC pProc = nullptr;
  UINT uStyle = 0;
};

// Orders class names with strcasecmp, so "Main" and "MAIN" are one key: the lookup in
// CreateWindowExA, the duplicate check in RegisterClassExA and the erase in UnregisterClassA all
// ignore case.
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

std::map<std::string, WindowClass, CaseInsensitiveLess> g_classes;
// Keyed by handle value; handles only grow, so the map's order is the creation order.
std::map<uintptr_t, std::unique_ptr<Window>> g_windows;
// Register hands out this value and then adds 0x10, so handles are non-null, distinct and
// ascending: 0x10010, 0x10020, 0x10030 and so on.
uintptr_t g_uNextHandle = 0x10010;
// Written only by MoveFocus, so every change of focus sends WM_KILLFOCUS and WM_SETFOCUS.
HWND g_hFocus = nullptr;
// Copied into each new window's bHidden when the window is created; changing it later leaves
// existing windows as they are.
bool g_bHiddenWindows = false;

// SDL windows lent out by Win32RetainSDLWindow: retain count, and whether the handle is gone.
struct Loan {
  int iCount = 0;
  // Set when the handle was destroyed while the SDL window was still lent, so the last release
  // destroys the SDL window.
  bool bOrphaned = false;
};
// An entry lives only while its count is above zero; the last Win32ReleaseSDLWindow erases it.
std::map<SDL_Window*, Loan> g_loans;

// A window reaches the screen only when ShowWindow made it visible and it was not created hidden;
// SDL focus, raise and minimise calls are made only for mapped windows.
bool IsMapped(const Window& window) { return window.bVisible && !window.bHidden; }

// Every SDL window starts hidden and Show puts it on screen later. WS_CAPTION is two bits
// (WS_BORDER and WS_DLGFRAME), so both must be set; a style with only WS_BORDER still gets a
// borderless SDL window.
Uint32 SdlFlags(DWORD dwStyle, DWORD dwExStyle) {
  Uint32 uFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if ((dwStyle & WS_CAPTION) != WS_CAPTION) uFlags |= SDL_WINDOW_BORDERLESS;
  if (dwStyle & WS_THICKFRAME) uFlags |= SDL_WINDOW_RESIZABLE;
  if (dwExStyle & WS_EX_TOPMOST) uFlags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (dwExStyle & WS_EX_TOOLWINDOW) uFlags |= SDL_WINDOW_SKIP_TASKBAR;
  return uFlags;
}

// A lent window is only hidden and marked orphaned, so the borrower's pointer stays valid;
// Win32ReleaseSDLWindow destroys it when the count reaches zero.
void DestroySdlWindow(SDL_Window* pSdl) {
  auto it = g_loans.find(pSdl);
  if (it != g_loans.end() && it->second.iCount > 0) {
    it->second.bOrphaned = true;
    SDL_HideWindow(pSdl);
    return;
  }
  SDL_DestroyWindow(pSdl);
}

// The focus moves even to a window that is off screen, so the program still gets WM_SETFOCUS. The
// window is looked up after MoveFocus, because the focus messages may have destroyed it.
void Activate(HWND hWnd) {
  MoveFocus(hWnd);
  Window* pWindow = FindWindow(hWnd);
  if (pWindow != nullptr && IsMapped(*pWindow)) SDL_SetWindowInputFocus(pWindow->pSdl);
}

// Sets bNeedsPaint so the next UpdateWindow sends WM_PAINT. A window created hidden becomes
// logically visible and gets WM_SHOWWINDOW, but its SDL window stays off screen.
void Show(HWND hWnd) {
  Window* pWindow = FindWindow(hWnd);
  if (pWindow == nullptr || pWindow->bVisible) return;
  pWindow->bVisible = true;
  pWindow->dwStyle |= WS_VISIBLE;
  pWindow->bNeedsPaint = true;
  if (!pWindow->bHidden) SDL_ShowWindow(pWindow->pSdl);
  Send(hWnd, WM_SHOWWINDOW, TRUE, 0);
}

// ShowWindow announces the change with WM_SHOWWINDOW; a window being destroyed just goes.
void Hide(HWND hWnd, bool bAnnounce) {
  Window* pWindow = FindWindow(hWnd);
  if (pWindow == nullptr || !pWindow->bVisible) return;
  pWindow->bVisible = false;
  pWindow->dwStyle &= ~WS_VISIBLE;
  SDL_HideWindow(pWindow->pSdl);
  if (bAnnounce) Send(hWnd, WM_SHOWWINDOW, FALSE, 0);
  // Checked after WM_SHOWWINDOW, since the procedure may already have moved the focus itself.
  if (g_hFocus == hWnd) MoveFocus(nullptr);
}

// Takes ownership of the window and publishes the new window count, which OnSignal in the video
// code reads to decide whether a signal closes windows or ends the process.
HWND Register(std::unique_ptr<Window> pWindow) {
  const HWND hWnd = reinterpret_cast<HWND>(g_uNextHandle);
  g_uNextHandle += 0x10;
  pWindow->hWnd = hWnd;
  g_windows.emplace(reinterpret_cast<uintptr_t>(hWnd), std::move(pWindow));
  NotePostable(hWnd, true);
  NoteWindowCount(static_cast<int>(g_windows.size()));
  return hWnd;
}

void Unregister(HWND hWnd) {
  auto it = g_windows.find(reinterpret_cast<uintptr_t>(hWnd));
  if (it == g_windows.end()) return;
  // Read before the erase, because erasing frees the Window.
  SDL_Window* pSdl = it->second->pSdl;
  g_windows.erase(it);
  // Posting is turned off and queued messages dropped before the SDL window is destroyed, or left
  // hidden for a borrower.
  NotePostable(hWnd, false);
  NoteWindowCount(static_cast<int>(g_windows.size()));
  DropMessagesFor(hWnd);
  DestroySdlWindow(pSdl);
}

// Windows that are being destroyed answer no further calls but still get their last messages.
std::map<uintptr_t, bool> g_destroying;

}  // namespace

// Null for a handle never issued or already unregistered. Callers look the window up again after
// each Send, because a procedure may destroy its own window.
Window* FindWindow(HWND hWnd) {
  auto it = g_windows.find(reinterpret_cast<uintptr_t>(hWnd));
  return it == g_windows.end() ? nullptr : it->second.get();
}

// SDL events carry a window ID, not a handle, so this is a linear search that returns the first
// match or null.
Window* FindWindowBySdlId(Uint32 uId) {
  for (auto& [handle, pWindow] : g_windows) {
    if (pWindow->uSdlId == uId) return pWindow.get();
  }
  return nullptr;
}

HWND FirstWindow() { return g_windows.empty() ? nullptr : g_windows.begin()->second->hWnd; }

// upper_bound finds the next larger handle even after hWnd itself was removed, so a walk like
// DeliverPendingSignals' survives a window closing during it.
HWND NextWindow(HWND hWnd) {
  auto it = g_windows.upper_bound(reinterpret_cast<uintptr_t>(hWnd));
  return it == g_windows.end() ? nullptr : it->second->hWnd;
}

// Calls the procedure directly on this thread, bypassing the message queue; returns 0 for an
// unknown handle or a window without a procedure.
LRESULT Send(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  Window* pWindow = FindWindow(hWnd);
  if (pWindow == nullptr || pWindow->pProc == nullptr) return 0;
  const WNDPROC pProc = pWindow->pProc;
  return pProc(hWnd, uMsg, wParam, lParam);
}

// g_hFocus changes before either message is sent, so GetFocus during WM_KILLFOCUS already returns
// the new window. Moving the focus from A to B gives A WM_KILLFOCUS(B), then B WM_SETFOCUS(A).
void MoveFocus(HWND hWnd) {
  if (hWnd == g_hFocus) return;
  const HWND hOld = g_hFocus;
  g_hFocus = hWnd;
  if (hOld != nullptr) Send(hOld, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  // The old window's procedure may have moved the focus again; only announce what still holds.
  if (hWnd != nullptr && g_hFocus == hWnd) {
    Send(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(hOld), 0);
  }
}

HWND Focus() { return g_hFocus; }

// Sends WM_SIZE only when the minimised or maximised state changes; a minimised window reports a
// size of 0, any other its stored client size.
void ChangeSizeState(HWND hWnd, WPARAM sizeType) {
  Window* pWindow = FindWindow(hWnd);
  if (pWindow == nullptr) return;
  const bool bMinimized = sizeType == SIZE_MINIMIZED;
  const bool bMaximized = sizeType == SIZE_MAXIMIZED;
  if (pWindow->bMinimized == bMinimized && pWindow->bMaximized == bMaximized) return;
  pWindow->bMinimized = bMinimized;
  pWindow->bMaximized = bMaximized;
  const LPARAM lSize = bMinimized ? 0 : MAKELPARAM(pWindow->iWidth, pWindow->iHeight);
  Send(hWnd, WM_SIZE, sizeType, lSize);
}

// While a scaled size is set, the program sees only that size: a 320x240 scaled client inside a
// 1280x960 SDL window reports 320x240. WM_SIZE is sent only on change.
void ChangeClientSize(HWND hWnd, int iWidth, int iHeight) {
  Window* pWindow = FindWindow(hWnd);
  if (pWindow == nullptr) return;
  if (pWindow->iScaledWidth > 0) {
    iWidth = pWindow->iScaledWidth;
    iHeight = pWindow->iScaledHeight;
  }
  if (pWindow->iWidth == iWidth && pWindow->iHeight == iHeight) return;
  pWindow->iWidth = iWidth;
  pWindow->iHeight = iHeight;
  const WPARAM sizeType = pWindow->bMaximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
  Send(hWnd, WM_SIZE, sizeType, MAKELPARAM(iWidth, iHeight));
}

void ChangeClientPosition(HWND hWnd, int iX, int iY) {
  Window* pWindow = FindWindow(hWnd);
  if (pWindow == nullptr || (pWindow->iX == iX && pWindow->iY == iY)) return;
  pWindow->iX = iX;
  pWindow->iY = iY;
  Send(hWnd, WM_MOVE, 0, MAKELPARAM(iX, iY));
}

// Converts a point in the SDL window to scaled client coordinates. For an outer size of 1000x600
// and a scaled size of 320x240, the picture is at x 100 with width 800, so x 500 gives
// (400*320)/800 = 160 and x 50 gives -20, clamped to 0.
SDL_Point ToClient(const Window& window, int iX, int iY) {
  if (window.iScaledWidth <= 0) return SDL_Point{iX, iY};
  int iOuterWidth = 0, iOuterHeight = 0;
  SDL_GetWindowSize(window.pSdl, &iOuterWidth, &iOuterHeight);
  const SDL_Rect picture =
      Win32FitPicture(iOuterWidth, iOuterHeight, window.iScaledWidth, window.iScaledHeight);
  if (picture.w <= 0 || picture.h <= 0) return SDL_Point{0, 0};
  // Positions on the bars clamp to the picture's edge, as the cursor would stop there.
  const auto map = [](int iValue, int iStart, int iOuter, int iInner) {
    const long long llInner = static_cast<long long>(iValue - iStart) * iInner / iOuter;
    return static_cast<int>(SDL_clamp(llInner, 0LL, static_cast<long long>(iInner - 1)));
  };
  return SDL_Point{map(iX, picture.x, picture.w, window.iScaledWidth),
                   map(iY, picture.y, picture.h, window.iScaledHeight)};
}

// Only the first scaled window in handle order is used: the point is made relative to its SDL
// window, mapped into scaled coordinates and offset by the stored position. With no scaled window
// the point is returned unchanged.
SDL_Point ToScreen(int iX, int iY) {
  for (const auto& [uHandle, pWindow] : g_windows) {
    if (pWindow->iScaledWidth <= 0) continue;
    int iLeft = 0, iTop = 0;
    SDL_GetWindowPosition(pWindow->pSdl, &iLeft, &iTop);
    const SDL_Point point = ToClient(*pWindow, iX - iLeft, iY - iTop);
    return SDL_Point{pWindow->iX + point.x, pWindow->iY + point.y};
  }
  return SDL_Point{iX, iY};
}

// Reports the first scaled window's size, which GetSystemMetrics then gives as the screen size.
bool ScaledScreenSize(int* pWidth, int* pHeight) {
  for (const auto& [uHandle, pWindow] : g_windows) {
    if (pWindow->iScaledWidth <= 0) continue;
    *pWidth = pWindow->iScaledWidth;
    *pHeight = pWindow->iScaledHeight;
    return true;
  }
  return false;
}

}  // namespace win32

using namespace win32;

// Returns 0 for a wrong cbSize, a missing name or procedure, or a name already taken in any case.
// Atoms count up from 0xC000 and are never reused; classes are found only by name here.
ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* lpwcx) {
  if (lpwcx == nullptr || lpwcx->cbSize != sizeof(WNDCLASSEXA) || lpwcx->lpszClassName == nullptr ||
      lpwcx->lpfnWndProc == nullptr) {
    return 0;
  }
  if (g_classes.count(lpwcx->lpszClassName) != 0) return 0;  // already registered
  WindowClass wc{lpwcx->lpszClassName, lpwcx->lpfnWndProc, lpwcx->style};
  g_classes.emplace(wc.strName, wc);
  static ATOM s_atom = 0xC000;
  return s_atom++;
}

// Refuses while any window of the class still exists, comparing names without case, as the map
// does.
BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
  if (lpClassName == nullptr) return FALSE;
  for (auto& [handle, pWindow] : g_windows) {
    if (strcasecmp(pWindow->strClass.c_str(), lpClassName) == 0) return FALSE;  // still in use
  }
  return g_classes.erase(lpClassName) != 0 ? TRUE : FALSE;
}

// Video is started on the first creation. The handle is registered before WM_NCCREATE, so the
// procedure can use it from its first message; then come WM_CREATE, WM_SIZE, WM_MOVE and, for
// WS_VISIBLE, the show.
HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                            HINSTANCE hInstance, LPVOID lpParam) {
  if (lpClassName == nullptr) return nullptr;
  auto itClass = g_classes.find(lpClassName);
  if (itClass == g_classes.end() || !Win32InitVideo()) return nullptr;

  const bool bDefaultPos = X == CW_USEDEFAULT;
  // CW_USEDEFAULT in nWidth gives 640x480 and nHeight is then ignored; any zero or negative size
  // becomes 1.
  const int iWidth = nWidth == CW_USEDEFAULT ? 640 : (nWidth > 0 ? nWidth : 1);
  const int iHeight = nWidth == CW_USEDEFAULT ? 480 : (nHeight > 0 ? nHeight : 1);
  SDL_Window* pSdl = SDL_CreateWindow(
      lpWindowName != nullptr ? lpWindowName : "", bDefaultPos ? SDL_WINDOWPOS_UNDEFINED : X,
      bDefaultPos ? SDL_WINDOWPOS_UNDEFINED : Y, iWidth, iHeight, SdlFlags(dwStyle, dwExStyle));
  if (pSdl == nullptr) {
    std::fprintf(stderr, "CreateWindowExA: %s\n", SDL_GetError());
    return nullptr;
  }

  auto pWindow = std::make_unique<Window>();
  pWindow->pSdl = pSdl;
  pWindow->uSdlId = SDL_GetWindowID(pSdl);
  pWindow->pProc = itClass->second.pProc;
  pWindow->strClass = itClass->second.strName;
  pWindow->strText = lpWindowName != nullptr ? lpWindowName : "";
  // WS_VISIBLE is cleared so that Show, run at the end, finds the window not yet visible and
  // performs the whole show, including WM_SHOWWINDOW.
  pWindow->dwStyle = dwStyle & ~WS_VISIBLE;
  pWindow->dwExStyle = dwExStyle;
  pWindow->bHidden = g_bHiddenWindows;
  // With CW_USEDEFAULT, SDL picks the place, so the stored position is read back from SDL.
  SDL_GetWindowPosition(pSdl, &pWindow->iX, &pWindow->iY);
  pWindow->iWidth = iWidth;
  pWindow->iHeight = iHeight;
  const HWND hWnd = Register(std::move(pWindow));

  // Initialised in CREATESTRUCTA's member order: cy, cx, y, x, then style, name and class, with
  // the sizes after their defaults.
  CREATESTRUCTA cs{lpParam,
                   hInstance,
                   hMenu,
                   hWndParent,
                   iHeight,
                   iWidth,
                   Y,
                   X,
                   static_cast<LONG>(dwStyle),
                   lpWindowName,
                   lpClassName,
                   dwExStyle};
  const LPARAM lCreate = reinterpret_cast<LPARAM>(&cs);
  // A zero from WM_NCCREATE fails the creation: the window gets WM_NCDESTROY without WM_DESTROY
  // and is removed at once.
  if (!Send(hWnd, WM_NCCREATE, 0, lCreate)) {
    Send(hWnd, WM_NCDESTROY, 0, 0);
    Unregister(hWnd);
    return nullptr;
  }
  // -1 from WM_CREATE goes through DestroyWindow, so both WM_DESTROY and WM_NCDESTROY arrive.
  if (Send(hWnd, WM_CREATE, 0, lCreate) == -1) {
    DestroyWindow(hWnd);
    return nullptr;
  }
  Window* pCreated = FindWindow(hWnd);
  if (pCreated == nullptr) return nullptr;  // its procedure destroyed it
  Send(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(pCreated->iWidth, pCreated->iHeight));
  if (FindWindow(hWnd) == nullptr) return nullptr;
  Send(hWnd, WM_MOVE, 0, MAKELPARAM(FindWindow(hWnd)->iX, FindWindow(hWnd)->iY));
  if (dwStyle & WS_VISIBLE) {
    Show(hWnd);
    Activate(hWnd);
  }
  return FindWindow(hWnd) != nullptr ? hWnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  // A DestroyWindow on a window already in g_destroying returns FALSE, so a procedure calling it
  // from WM_DESTROY does not repeat the messages.
  if (FindWindow(hWnd) == nullptr || g_destroying.count(reinterpret_cast<uintptr_t>(hWnd))) {
    return FALSE;
  }
  g_destroying[reinterpret_cast<uintptr_t>(hWnd)] = true;
  Hide(hWnd, false);
  // Hide returns early for a window that is not visible, yet such a window can hold the focus
  // through Activate, so the focus is cleared here as well.
  if (g_hFocus == hWnd) MoveFocus(nullptr);
  Send(hWnd, WM_DESTROY, 0, 0);
  Send(hWnd, WM_NCDESTROY, 0, 0);
  g_destroying.erase(reinterpret_cast<uintptr_t>(hWnd));
  // Unregistered only after both messages, so the procedure can still use its handle while
  // handling them.
  Unregister(hWnd);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) { return FindWindow(hWnd) != nullptr ? TRUE : FALSE; }

// Returns whether the window was visible before the call, not whether the call succeeded.
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  Window* pWindow = FindWindow(hWnd);
  if (pWindow == nullptr) return FALSE;
  const BOOL bWasVisible = pWindow->bVisible ? TRUE : FALSE;
  switch (nCmdShow) {
    case SW_HIDE: Hide(hWnd, true); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      Show(hWnd);
      // A window that is not mapped is not minimised in SDL, but it still loses the focus and gets
      // WM_SIZE with SIZE_MINIMIZED.
      if (FindWindow(hWnd) != nullptr && IsMapped(*FindWindow(hWnd))) {
        SDL_MinimizeWindow(FindWindow(hWnd)->pSdl);
      }
      if (g_hFocus == hWnd) MoveFocus(nullptr);
      ChangeSizeState(hWnd, SIZE_MINIMIZED);
      break;
    case SW_MAXIMIZE:
      Show(hWnd);
      if (FindWindow(hWnd) != nullptr) SDL_MaximizeWindow(FindWindow(hWnd)->pSdl);
      ChangeSizeState(hWnd, SIZE_MAXIMIZED);
      Activate(hWnd);
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE: Show(hWnd); break;
    default:  // SW_SHOWNORMAL, SW_SHOW, SW_RESTORE, SW_SHOWDEFAULT
      Show(hWnd);
      if (Window* pShown = FindWindow(hWnd);
          pShown != nullptr && (pShown->bMinimized || pShown->bMaximized)) {
        SDL_RestoreWindow(pShown->pSdl);
        ChangeSizeState(hWnd, SIZE_RESTORED);
      }
      Activate(hWnd);
      break;
  }
  return bWasVisible;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
  Window* pWindow = FindWindow(hWnd);
  if (pWindow == nullptr) return FALSE;
  // Nothing in this file clears bNeedsPaint except ValidateRect, so repeated calls keep sending
  // WM_PAINT until something does.
  if (pWindow->bNeedsPaint && pWindow->bVisible) Send(hWnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                         UINT uFlags) {
  Window* pWindow = FindWindow(hWnd);
  if (pWindow == nullptr) return FALSE;
  SDL_Window* pSdl = pWindow->pSdl;
  if (!(uFlags & SWP_NOZORDER)) {
    // Only the topmost switch and HWND_TOP change the order; any other insert-after handle is
    // ignored.
    if (hWndInsertAfter == HWND_TOPMOST || hWndInsertAfter == HWND_NOTOPMOST) {
      const bool bTop = hWndInsertAfter == HWND_TOPMOST;
      SDL_SetWindowAlwaysOnTop(pSdl, bTop ? SDL_TRUE : SDL_FALSE);
      pWindow->dwExStyle =
          bTop ? (pWindow->dwExStyle | WS_EX_TOPMOST) : (pWindow->dwExStyle & ~WS_EX_TOPMOST);
    } else if (hWndInsertAfter == HWND_TOP && IsMapped(*pWindow)) {
      SDL_RaiseWindow(pSdl);
    }
  }
  if (!(uFlags & SWP_NOMOVE)) {
    SDL_SetWindowPosition(pSdl, X, Y);
    ChangeClientPosition(hWnd, X, Y);
  }
  // WM_MOVE may have destroyed the window, so it is looked up again before resizing.
  if (!(uFlags & SWP_NOSIZE) && FindWindow(hWnd) != nullptr) {
    const int iWidth = cx > 0 ? cx : 1;
    const int iHeight = cy > 0 ? cy : 1;
    SDL_SetWindowSize(pSdl, iWidth, iHeight);
    ChangeClientSize(hWnd, iWidth, iHeight);
  }
  if (uFlags & SWP_HIDEWINDOW) Hide(hWnd, false);
  if (uFlags & SWP_SHOWWINDOW) Show(hWnd);
  // Activates unless SWP_NOACTIVATE or SWP_HIDEWINDOW is given, the same rule as the Win32 flags.
  if (!(uFlags & (SWP_NOACTIVATE | SWP_HIDEWINDOW))) Activate(hWnd);
  return FindWindow(hWnd) != nullptr ? TRUE : FALSE;
}

BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu) {
  return AdjustWindowRectEx(lpRect, dwStyle, bMenu, 0);
}

BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD, BOOL, DWORD) {
  // Only a null rectangle fails.
  return lpRect != nullptr ? TRUE : FALSE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  Window* pWindow = FindWindow(hWnd);
  if (pWindow == nullptr || lpRect == nullptr) return FALSE;
  *lpRect = RECT{0, 0, pWindow->iWidth, pWindow->iHeight};
  return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  Window* pWindow = FindWindow(hWnd);
  // Same as the client area placed at the stored position: a 640x480 window at (100, 50) gives
  // 100, 50, 740, 530.
  if (pWindow == nullptr || lpRect == nullptr) return FALSE;
  *lpRect =
      RECT{pWindow->iX, pWindow->iY, pWindow->iX + pWindow->iWidth, pWindow->iY + pWindow->iHeight};
  return TRUE;
}

LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) {
  Window* pWindow = FindWindow(hWnd);
  if (pWindow == nullptr) return 0;
  if (nIndex == GWL_STYLE) return static_cast<LONG>(pWindow->dwStyle);
  if (nIndex == GWL_EXSTYLE) return static_cast<LONG>(pWindow->dwExStyle);
  return 0;
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  if (FindWindow(hWnd) == nullptr) return FALSE;
  // The text goes to the procedure in WM_SETTEXT, and strText is not written here; the result is
  // the procedure's answer.
  return Send(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  Window* pWindow = FindWindow(hWnd);
  if (pWindow == nullptr || lpString == nullptr || nMaxCount <= 0) return 0;
  // Copies at most nMaxCount - 1 bytes and always terminates: "Hello" with nMaxCount 4 gives "Hel"
  // and returns 3.
  const size_t uCount = std::min(pWindow->strText.size(), static_cast<size_t>(nMaxCount - 1));
  std::memcpy(lpString, pWindow->strText.data(), uCount);
  lpString[uCount] = '\0';
  return static_cast<int>(uCount);
}

HWND WINAPI SetFocus(HWND hWnd) {
  // A non-null unknown handle returns null and leaves the focus as it is; otherwise the previous
  // focus is returned.
  if (hWnd != nullptr && FindWindow(hWnd) == nullptr) return nullptr;
  const HWND hOld = g_hFocus;
  if (hWnd == nullptr) {
    MoveFocus(nullptr);
  } else {
    Activate(hWnd);
  }
  return hOld;
}

HWND WINAPI GetFocus(void) { return g_hFocus; }

HWND WINAPI GetForegroundWindow(void) { return g_hFocus; }

// The rectangle is ignored and the whole window is marked; a null handle marks every window.
BOOL WINAPI InvalidateRect(HWND hWnd, const RECT*, BOOL) {
  if (hWnd == nullptr) {
    for (auto& [handle, pWindow] : g_windows) pWindow->bNeedsPaint = true;
    return TRUE;
  }
  Window* pWindow = FindWindow(hWnd);
  if (pWindow == nullptr) return FALSE;
  pWindow->bNeedsPaint = true;
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND hWnd, const RECT*) {
  Window* pWindow = FindWindow(hWnd);
  if (pWindow == nullptr) return FALSE;
  pWindow->bNeedsPaint = false;
  return TRUE;
}

int WINAPI GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CYFULLSCREEN: {
      int iWidth = 0, iHeight = 0;
      // With a scaled window, the screen size is the scaled size; otherwise it is display 0's
      // current mode, which may start video.
      if (ScaledScreenSize(&iWidth, &iHeight))
        return (nIndex == SM_CXSCREEN || nIndex == SM_CXFULLSCREEN) ? iWidth : iHeight;
      SDL_DisplayMode mode{};
      if (!Win32InitVideo() || SDL_GetCurrentDisplayMode(0, &mode) != 0) return 0;
      return (nIndex == SM_CXSCREEN || nIndex == SM_CXFULLSCREEN) ? mode.w : mode.h;
    }
    case SM_MOUSEPRESENT: return 1;
    case SM_CMONITORS: return Win32InitVideo() ? SDL_GetNumVideoDisplays() : 0;
    default:  // frames and captions belong to the window manager, outside our rectangles
      return 0;
  }
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  static char s_executable;  // any stable non-null address stands for the executable
  // A null name gives the executable's token; any named module gives null.
  return lpModuleName == nullptr ? reinterpret_cast<HMODULE>(&s_executable) : nullptr;
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
  // Only the system's predefined icons exist; modules carry no resources here.
  const uintptr_t uId = reinterpret_cast<uintptr_t>(lpIconName);
  // Only these ids with a null instance give a handle, and the handle is the id itself.
  return hInstance == nullptr && uId >= 32512 && uId <= 32517 ? reinterpret_cast<HICON>(uId)
                                                              : nullptr;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  const uintptr_t uId = reinterpret_cast<uintptr_t>(lpCursorName);
  return hInstance == nullptr && uId == 32512 ? reinterpret_cast<HCURSOR>(uId) : nullptr;
}

HGDIOBJ WINAPI GetStockObject(int i) {
  static char s_stock[20];  // tokens: the program only hands them back to the system
  // Each index from 0 to 19 gives a distinct, stable, non-null address in the array; other indices
  // give null.
  return i >= 0 && i < 20 ? &s_stock[i] : nullptr;
}

SDL_Window* Win32GetSDLWindow(HWND hWnd) {
  Window* pWindow = FindWindow(hWnd);
  return pWindow != nullptr ? pWindow->pSdl : nullptr;
}

// A positive width and height turn scaling on for the window that holds this SDL window; anything
// else turns it off and reads the client size back from SDL. ChangeClientSize then sends WM_SIZE
// if the size changed.
void Win32SetScaledClient(SDL_Window* pSdl, int iWidth, int iHeight) {
  Window* pWindow = pSdl != nullptr ? FindWindowBySdlId(SDL_GetWindowID(pSdl)) : nullptr;
  if (pWindow == nullptr) return;
  const bool bScaled = iWidth > 0 && iHeight > 0;
  pWindow->iScaledWidth = bScaled ? iWidth : 0;
  pWindow->iScaledHeight = bScaled ? iHeight : 0;
  int iOuterWidth = iWidth, iOuterHeight = iHeight;
  if (!bScaled) SDL_GetWindowSize(pSdl, &iOuterWidth, &iOuterHeight);
  ChangeClientSize(pWindow->hWnd, iOuterWidth, iOuterHeight);
}

// Finds the largest rectangle of the iWidth:iHeight shape centred in the outer area, comparing
// cross-products in 64 bits and rounding to nearest. For 1000x600 outer and 320x240 inner: 240000
// > 192000, so w = (192000+120)/240 = 800 and x = 100. Any non-positive size gives an empty
// rectangle.
SDL_Rect Win32FitPicture(int iOuterWidth, int iOuterHeight, int iWidth, int iHeight) {
  if (iOuterWidth <= 0 || iOuterHeight <= 0 || iWidth <= 0 || iHeight <= 0)
    return SDL_Rect{0, 0, 0, 0};
  const long long llWide = static_cast<long long>(iOuterWidth) * iHeight;
  const long long llTall = static_cast<long long>(iOuterHeight) * iWidth;
  SDL_Rect picture{0, 0, iOuterWidth, iOuterHeight};
  if (llWide > llTall) {  // bars left and right
    picture.w = static_cast<int>((llTall + iHeight / 2) / iHeight);
    picture.x = (iOuterWidth - picture.w) / 2;
  } else if (llWide < llTall) {  // bars above and below
    picture.h = static_cast<int>((llWide + iWidth / 2) / iWidth);
    picture.y = (iOuterHeight - picture.h) / 2;
  }
  return picture;
}

SDL_Window* Win32RetainSDLWindow(HWND hWnd) {
  SDL_Window* pSdl = Win32GetSDLWindow(hWnd);
  // Each call adds one to the count; an unknown handle returns null and counts nothing.
  if (pSdl != nullptr) g_loans[pSdl].iCount++;
  return pSdl;
}

void Win32ReleaseSDLWindow(SDL_Window* pWindow) {
  auto it = g_loans.find(pWindow);
  if (it == g_loans.end()) return;
  // Unknown pointers are ignored; only the last release ends the loan, and it destroys the SDL
  // window only if its handle was destroyed during the loan.
  if (--it->second.iCount > 0) return;
  const bool bOrphaned = it->second.bOrphaned;
  g_loans.erase(it);
  if (bOrphaned) SDL_DestroyWindow(pWindow);
}

// Applies to windows created afterwards.
void Win32SetHiddenWindows(bool bHidden) { g_bHiddenWindows = bHidden; }

bool Win32GetHiddenWindows() { return g_bHiddenWindows; }
