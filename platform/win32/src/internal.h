// Shared state of the window and message parts of the substitute (private to platform/win32).
#pragma once

#include <SDL.h>

#include <string>

#include "windows.h"

namespace win32 {

// What a window handle stands for. Looked up by handle on every use and never held across a
// call into a window procedure, because the procedure may destroy the window.
struct Window {
  HWND hWnd = nullptr;
  SDL_Window* pSdl = nullptr;
  Uint32 uSdlId = 0;
  WNDPROC pProc = nullptr;
  std::string strClass;
  std::string strText;
  DWORD dwStyle = 0;
  DWORD dwExStyle = 0;
  int iX = 0, iY = 0, iWidth = 0, iHeight = 0;  // client area on the screen
  bool bVisible = false;
  bool bMinimized = false;
  bool bMaximized = false;
  bool bNeedsPaint = false;
  bool bHidden = false;  // never mapped on screen (Win32SetHiddenWindows)
  // The picture size of a scaled full screen (Win32SetScaledClient); 0 when not scaled.
  int iScaledWidth = 0, iScaledHeight = 0;
};

// A position in a window's pixels as the program sees it: in the picture's pixels while the
// window shows a scaled picture, else unchanged.
SDL_Point ToClient(const Window& window, int iX, int iY);
// A screen position as the program sees it: on the scaled picture's screen while one fills it.
SDL_Point ToScreen(int iX, int iY);
// The screen size the program sees: the scaled picture's while one fills the screen.
bool ScaledScreenSize(int* pWidth, int* pHeight);

Window* FindWindow(HWND hWnd);
Window* FindWindowBySdlId(Uint32 uId);
HWND FirstWindow();          // any live window, or null
HWND NextWindow(HWND hWnd);  // the live window after hWnd in creation order, or null

// Calls the window's procedure now (the way Windows sends a message); 0 for a dead handle.
LRESULT Send(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Focus as the program sees it: sends WM_KILLFOCUS to the old and WM_SETFOCUS to the new.
void MoveFocus(HWND hWnd);
HWND Focus();

// Size-state changes reported as WM_SIZE only when something changed.
void ChangeSizeState(HWND hWnd, WPARAM sizeType);
void ChangeClientSize(HWND hWnd, int iWidth, int iHeight);
void ChangeClientPosition(HWND hWnd, int iX, int iY);

// Message queue (messages.cpp).
void PostToQueue(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void DropMessagesFor(HWND hWnd);
void NotePostable(HWND hWnd, bool bPostable);
void NoteCursor(int iX, int iY);

// Turns one SDL event into sent or posted window messages (events.cpp).
void TranslateSdlEvent(const SDL_Event& event);

// Signals (video.cpp), once Win32SetUpProcess has taken them: delivers a pending one as WM_CLOSE.
void DeliverPendingSignals();
void NoteWindowCount(int iCount);

bool VideoReady();
void ApplyCursorState();
DWORD MessageTime();

}  // namespace win32
