// What the other substitutes, tools and tests need from the Win32 substitute beyond the Win32
// calls themselves (no Windows counterpart).
#pragma once

#include <SDL.h>

#include "windows.h"

// The SDL window behind a live window handle; null for anything else. Windows are created
// with SDL_WINDOW_OPENGL, so a GL context can be made on them.
SDL_Window* Win32GetSDLWindow(HWND hWnd);

// Keeps the SDL window of a live handle alive past DestroyWindow (it is then hidden), so that
// a GL context made on it stays usable until its owner lets go. Every successful retain is
// matched by one release; the SDL window is destroyed at the last release after DestroyWindow.
SDL_Window* Win32RetainSDLWindow(HWND hWnd);
void Win32ReleaseSDLWindow(SDL_Window* pWindow);

// Full screen at a size the screen has no mode for: the window fills the screen and shows the
// program's picture of iWidth x iHeight scaled with its shape kept (Win32FitPicture), as
// compatibility layers show classic modes on today's screens. Towards the program nothing
// changes: its client area, WM_SIZE, the screen metrics and every mouse position stay in the
// picture's own pixels. 0 x 0 ends it.
void Win32SetScaledClient(SDL_Window* pWindow, int iWidth, int iHeight);

// Where a picture of iWidth x iHeight lands when scaled to fill iOuterWidth x iOuterHeight with
// its shape kept: centred, with black bars left and right or above and below.
SDL_Rect Win32FitPicture(int iOuterWidth, int iOuterHeight, int iWidth, int iHeight);

// Windows created from now on stay unmapped (never shown on screen) while behaving as visible
// and focused windows towards the program: for capture and tests.
void Win32SetHiddenWindows(bool bHidden);
bool Win32GetHiddenWindows();

// A non-zero answer (IDYES, IDNO, ...) makes MessageBoxA return it at once without showing a
// box; 0 shows boxes again.
void Win32SetMessageBoxAnswer(int iAnswer);

// The key behind a virtual-key code (layout-aware for letters and digits; the generic VK_SHIFT,
// VK_CONTROL and VK_MENU give their left key), and back (the generic code for modifiers, as
// keyboard messages carry them). SDL_SCANCODE_UNKNOWN and 0 when there is none.
SDL_Scancode Win32ScancodeFromVirtualKey(int vKey);
int Win32VirtualKeyFromScancode(SDL_Scancode scancode);

// Called with every SDL event the message pump takes from SDL, before it becomes window
// messages: what a library reading SDL events itself (an interface toolkit) is fed from. A
// dropped file's name is freed after the hook returns. Null removes the hook.
typedef void (*Win32SdlEventHook)(const SDL_Event* pEvent, void* pUser);
void Win32SetSdlEventHook(Win32SdlEventHook pfnHook, void* pUser);

// Makes SDL's video subsystem ready as the window calls do (hints, signal handling); false
// when there is no display.
bool Win32InitVideo();
