// SDL's video subsystem and the signals that close the windows.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "internal.h"
#include "win32sdl.h"

namespace win32 {
namespace {

std::atomic<int> g_iWindowCount{0};
std::atomic<bool> g_bSignalPending{false};
bool g_bHandlersInstalled = false;
std::atomic<bool> g_bVideoReady{false};  // read by threads that post messages

// Async-signal-safe: only atomics, signal() and raise(). With no window to close, or when an
// earlier signal is still waiting for the message loop (a program stuck outside it), the
// signal takes its default course and ends the process.
void OnSignal(int iSignal) {
  if (g_iWindowCount.load() == 0 || g_bSignalPending.exchange(true)) {
    signal(iSignal, SIG_DFL);
    raise(iSignal);
  }
}

void QuitVideo() {
  if (g_bVideoReady.exchange(false)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

void InstallSignalHandlers() {
  if (g_bHandlersInstalled) return;
  g_bHandlersInstalled = true;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void NoteWindowCount(int iCount) { g_iWindowCount.store(iCount); }

void DeliverPendingSignals() {
  if (!g_bSignalPending.load()) return;
  if (FirstWindow() == nullptr) return;  // kept until a window can take it
  g_bSignalPending.store(false);
  for (HWND hWnd = FirstWindow(); hWnd != nullptr; hWnd = NextWindow(hWnd)) {
    PostToQueue(hWnd, WM_CLOSE, 0, 0);
  }
}

bool VideoReady() { return g_bVideoReady.load(); }

}  // namespace win32

#if defined(__SANITIZE_ADDRESS__)
// The display libraries under SDL keep some allocations until the process ends (D-Bus, Xlib,
// Mesa's drivers); they are not ours to free, so the leak checker leaves them out.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libX11.so\nleak:libX11-xcb.so\nleak:libxcb.so\n"
         "leak:libGLX_mesa.so\nleak:libGLX.so\nleak:libEGL_mesa.so\nleak:swrast_dri.so\n"
         "leak:libLLVM\n";
}
#endif

bool Win32InitVideo() {
  using namespace win32;
  if (g_bVideoReady) return true;
  // SIGINT and SIGTERM are ours (they become WM_CLOSE); windows close one by one, never the
  // whole program behind its back.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    static bool s_bReported = false;
    if (!s_bReported) std::fprintf(stderr, "Win32: no display: %s\n", SDL_GetError());
    s_bReported = true;
    return false;
  }
  g_bVideoReady.store(true);
  std::atexit(QuitVideo);
  ApplyCursorState();
  return true;
}
