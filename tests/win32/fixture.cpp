/*
 * Shared helpers for the Win32 substitute tests: a window class whose procedure appends each
 * message it gets to one process-wide log before default handling, a pump that drains the queue,
 * probes for an X display and command-line tools, and the DisplayTest fixture. The log is a
 * function-local static, so it exists before the first procedure call whatever the order of static
 * initialisation. DisplayTest::SetUp starts video, hides windows, and pumps and clears the log, so
 * a test sees only its own messages. Create keeps track of each window, so that TearDown can
 * destroy it, throw away queued messages and clear the log again.
 */
#include "fixture.h"

#include <unistd.h>

#include <array>
#include <cstdio>

// After every C++ header: X11's headers define macros (None, Bool) that clash with them.
#include <SDL_syswm.h>

std::vector<Recorded>& Log() {
  static std::vector<Recorded> s_log;
  return s_log;
}

std::vector<UINT> LoggedMessages() {
  std::vector<UINT> messages;
  for (const Recorded& r : Log()) messages.push_back(r.uMsg);
  return messages;
}

// The message is logged before DefWindowProcA runs, so any message sent from inside default
// handling appears after the one that caused it.
LRESULT CALLBACK RecordingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  Log().push_back(Recorded{hWnd, uMsg, wParam, lParam});
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

void RegisterRecordingClass() {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hIconSm = LoadIconA(nullptr, IDI_WINLOGO);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  wc.lpszClassName = "RecordingClass";
  RegisterClassExA(&wc);  // a second registration fails harmlessly
}

void PumpMessages() {
  // Waits 20 ms so the X server can deliver pending events, then handles only what is queued after
  // that wait.
  usleep(20000);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

HWND CreateRecordingWindow(DWORD dwStyle, DWORD dwExStyle, int iX, int iY, int iWidth,
                           int iHeight) {
  RegisterRecordingClass();
  return CreateWindowExA(dwExStyle, "RecordingClass", "", dwStyle, iX, iY, iWidth, iHeight, nullptr,
                         nullptr, GetModuleHandleA(nullptr), nullptr);
}

// False when SDL reports no current video driver.
bool OnXServer() {
  const char* szDriver = SDL_GetCurrentVideoDriver();
  return szDriver != nullptr && std::string(szDriver) == "x11";
}

// Returns an empty string when the handle has no SDL window, the window-manager query fails, or
// the window is not on X11; otherwise gives the id in hex with a 0x prefix. The 32-byte buffer
// holds that prefix plus the 16 digits of a 64-bit id.
std::string XWindowId(HWND hWnd) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  SDL_Window* pWindow = Win32GetSDLWindow(hWnd);
  if (pWindow == nullptr || !SDL_GetWindowWMInfo(pWindow, &info) ||
      info.subsystem != SDL_SYSWM_X11) {
    return "";
  }
  char szId[32];
  std::snprintf(szId, sizeof(szId), "0x%lx", static_cast<unsigned long>(info.info.x11.window));
  return szId;
}

// Asks the shell's `command -v` with its output thrown away; exit status 0 means the tool was
// found.
bool HaveTool(const char* szName) {
  return std::system((std::string("command -v ") + szName + " >/dev/null 2>&1").c_str()) == 0;
}

// Reads the command's standard output in 512-byte chunks until end of file; returns an empty
// string if popen fails, and ignores the exit status.
std::string RunCommand(const std::string& strCommand) {
  std::string strOut;
  FILE* pPipe = popen(strCommand.c_str(), "r");
  if (pPipe == nullptr) return strOut;
  std::array<char, 512> buffer;
  size_t uRead;
  while ((uRead = fread(buffer.data(), 1, buffer.size(), pPipe)) > 0) {
    strOut.append(buffer.data(), uRead);
  }
  pclose(pPipe);
  return strOut;
}

void DisplayTest::SetUp() {
  // GTEST_SKIP only returns from this SetUp, so derived fixtures must check IsSkipped before they
  // do their own work.
  if (!Win32InitVideo()) GTEST_SKIP() << "no display: set DISPLAY (for example under xvfb-run)";
  Win32SetHiddenWindows(true);
  PumpMessages();
  Log().clear();
}

HWND DisplayTest::Create(DWORD dwStyle, DWORD dwExStyle, int iX, int iY, int iWidth, int iHeight) {
  const HWND hWnd = CreateRecordingWindow(dwStyle, dwExStyle, iX, iY, iWidth, iHeight);
  m_windows.push_back(hWnd);
  return hWnd;
}

// Destroys every window made through Create, then drops whatever is left in the queue without
// dispatching it, so none of it reaches the next test's log.
void DisplayTest::TearDown() {
  for (HWND hWnd : m_windows) DestroyWindow(hWnd);
  Win32SetHiddenWindows(false);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
  Log().clear();
}
