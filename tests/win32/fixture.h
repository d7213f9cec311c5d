// Shared by the Win32 substitute tests: a window class whose procedure records every message,
// a display check, and helpers that drive the X server like a person would.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32sdl.h"

struct Recorded {
  HWND hWnd;
  UINT uMsg;
  WPARAM wParam;
  LPARAM lParam;
};

// Messages seen by the recording procedure, oldest first.
std::vector<Recorded>& Log();
std::vector<UINT> LoggedMessages();
LRESULT CALLBACK RecordingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Registers "RecordingClass" once.
void RegisterRecordingClass();

// Handles every message that is ready now (PeekMessageA with PM_REMOVE, then translate and
// dispatch), after giving the X server a moment to deliver its events.
void PumpMessages();

// The style of an ordinary top-level window with a title bar.
constexpr DWORD WINDOWED_STYLE = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// A window of the recording class.
HWND CreateRecordingWindow(DWORD dwStyle, DWORD dwExStyle, int iX, int iY, int iWidth, int iHeight);

// True when windows live on an X server that command-line tools can drive (not SDL's
// off-screen video driver, which SDL falls back to without a display).
bool OnXServer();
// The X window id of a window ("0x..."), for tools that send it input directly rather than to
// whichever window has the focus (tests may run beside other programs on the same display).
std::string XWindowId(HWND hWnd);
// True when a command-line tool is there to drive the display.
bool HaveTool(const char* szName);
// Runs a shell command, returns its standard output.
std::string RunCommand(const std::string& strCommand);

// Base fixture: skips every test when there is no display; destroys leftover windows.
// Windows are hidden (Win32SetHiddenWindows) unless a test shows them on purpose, so that
// programs sharing the display cannot move the keyboard focus under a test's feet.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A recording window that TearDown destroys if the test did not.
  HWND Create(DWORD dwStyle, DWORD dwExStyle = 0, int iX = 100, int iY = 100, int iWidth = 320,
              int iHeight = 240);

  std::vector<HWND> m_windows;
};
