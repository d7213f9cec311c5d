// SDL's video subsystem and the signals that close the windows.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "internal.h"
#include "win32process.h"
#include "win32sdl.h"

namespace win32 {
namespace {

std::atomic<int> g_iWindowCount{0};
std::atomic<bool> g_bSignalPending{false};
std::atomic<bool> g_bVideoReady{false};  // read by threads that post messages

// What SIGINT and SIGTERM did before Win32SetUpProcess took them over; written before the
// handler goes in and never after, so the handler reads it without a lock.
struct sigaction g_previousInt {};
struct sigaction g_previousTerm {};

// Async-signal-safe: only atomics, sigaction(), raise() and the earlier handler, which was
// written to run in a signal handler too.
void OnSignal(int iSignal, siginfo_t* pInfo, void* pContext) {
  const bool bTaken = g_iWindowCount.load() != 0 && !g_bSignalPending.exchange(true);
  const struct sigaction& previous = iSignal == SIGINT ? g_previousInt : g_previousTerm;
  if (previous.sa_handler == SIG_IGN) return;
  if (previous.sa_handler == SIG_DFL) {
    // Untaken (no window, or the last signal still waits for a program stuck outside its
    // message loop), the signal ends the process as it would have without us.
    if (bTaken) return;
    sigaction(iSignal, &previous, nullptr);
    raise(iSignal);  // delivered when this handler returns, as the signal is blocked in it
    return;
  }
  if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(iSignal, pInfo, pContext);
  } else {
    previous.sa_handler(iSignal);
  }
}

void TakeSignal(int iSignal, struct sigaction& previous) {
  sigaction(iSignal, nullptr, &previous);
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  // The earlier handler runs inside ours, so it keeps the signals it had blocked.
  action.sa_mask = previous.sa_mask;
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  sigaction(iSignal, &action, nullptr);
}

void QuitVideo() {
  if (g_bVideoReady.exchange(false)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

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

void Win32SetUpProcess() {
  using namespace win32;
  static std::atomic<bool> s_bDone{false};
  if (s_bDone.exchange(true)) return;
  TakeSignal(SIGINT, g_previousInt);
  TakeSignal(SIGTERM, g_previousTerm);
  std::atexit(QuitVideo);
}

bool Win32InitVideo() {
  using namespace win32;
  if (g_bVideoReady) return true;
  // Signals are the program's business (Win32SetUpProcess), never SDL's; windows close one by
  // one, never the whole program behind its back.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    static bool s_bReported = false;
    if (!s_bReported) std::fprintf(stderr, "Win32: no display: %s\n", SDL_GetError());
    s_bReported = true;
    return false;
  }
  g_bVideoReady.store(true);
  ApplyCursorState();
  return true;
}
