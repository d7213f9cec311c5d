// The message queue: posted messages, SDL events turned into window messages, WM_QUIT and
// WM_PAINT, in the order Windows hands them out.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

#include "internal.h"
#include "win32sdl.h"

namespace win32 {
namespace {

// Posting is allowed from any thread, so the queue and the set of handles it accepts have
// their own lock; everything else runs on the thread that pumps.
std::mutex g_mutex;
std::condition_variable g_cvPosted;
std::deque<MSG> g_queue;
std::set<HWND> g_postable;
bool g_bQuitPosted = false;
int g_iQuitCode = 0;
POINT g_ptCursor{0, 0};  // the last mouse position seen, for MSG::pt (under g_mutex)

// How long one wait lasts before SDL's events and pending signals are looked at again. The
// wait is on our own queue, never inside SDL: SDL wakes a thread blocked in its event wait
// by sending an X event to a window, and when that window is destroyed before the server
// takes the event, the process dies of a BadWindow error.
constexpr int WAIT_SLICE_MS = 10;

bool Matches(const MSG& msg, HWND hWnd, UINT uMin, UINT uMax) {
  if (hWnd == reinterpret_cast<HWND>(-1)) {
    if (msg.hwnd != nullptr) return false;
  } else if (hWnd != nullptr && msg.hwnd != hWnd) {
    return false;
  }
  return (uMin == 0 && uMax == 0) || (msg.message >= uMin && msg.message <= uMax);
}

bool TakeQueued(LPMSG lpMsg, HWND hWnd, UINT uMin, UINT uMax, bool bRemove) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
    if (!Matches(*it, hWnd, uMin, uMax)) continue;
    *lpMsg = *it;
    if (bRemove) g_queue.erase(it);
    return true;
  }
  return false;
}

bool TakeQuit(LPMSG lpMsg, bool bRemove) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_bQuitPosted) return false;
  *lpMsg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(g_iQuitCode), 0, MessageTime(), g_ptCursor};
  if (bRemove) g_bQuitPosted = false;
  return true;
}

bool TakePaint(LPMSG lpMsg, HWND hWnd, UINT uMin, UINT uMax) {
  const POINT ptCursor = [] {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_ptCursor;
  }();
  for (HWND h = FirstWindow(); h != nullptr; h = NextWindow(h)) {
    const Window* pWindow = FindWindow(h);
    MSG msg{h, WM_PAINT, 0, 0, MessageTime(), ptCursor};
    if (pWindow->bNeedsPaint && pWindow->bVisible && Matches(msg, hWnd, uMin, uMax)) {
      *lpMsg = msg;
      return true;
    }
  }
  return false;
}

bool PollSdlEvent(SDL_Event* pEvent) { return VideoReady() && SDL_PollEvent(pEvent) != 0; }

Win32SdlEventHook g_pfnEventHook = nullptr;
void* g_pEventHookUser = nullptr;

void TakeSdlEvent(SDL_Event& event) {
  if (g_pfnEventHook != nullptr) g_pfnEventHook(&event, g_pEventHookUser);
  TranslateSdlEvent(event);
  // SDL hands the name of a dropped file or text to whoever takes the event.
  if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
}

void Wait() {
  std::unique_lock<std::mutex> lock(g_mutex);
  g_cvPosted.wait_for(lock, std::chrono::milliseconds(WAIT_SLICE_MS),
                      [] { return !g_queue.empty() || g_bQuitPosted; });
}

void Wake() { g_cvPosted.notify_all(); }

// Sent messages are delivered while a message is looked for, as Windows does; the search
// stops at the first posted message that fits, so SDL's order is kept.
BOOL Peek(LPMSG lpMsg, HWND hWnd, UINT uMin, UINT uMax, bool bRemove) {
  if (lpMsg == nullptr) return FALSE;
  SDL_Event event;
  for (;;) {
    DeliverPendingSignals();
    if (TakeQueued(lpMsg, hWnd, uMin, uMax, bRemove)) return TRUE;
    if (!PollSdlEvent(&event)) break;
    TakeSdlEvent(event);
  }
  if (TakeQuit(lpMsg, bRemove)) return TRUE;
  return TakePaint(lpMsg, hWnd, uMin, uMax) ? TRUE : FALSE;
}

}  // namespace

DWORD MessageTime() {
  using namespace std::chrono;
  return static_cast<DWORD>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void PostToQueue(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_queue.push_back(MSG{hWnd, uMsg, wParam, lParam, MessageTime(), g_ptCursor});
  }
  Wake();
}

void NotePostable(HWND hWnd, bool bPostable) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (bPostable) {
    g_postable.insert(hWnd);
  } else {
    g_postable.erase(hWnd);
  }
}

void DropMessagesFor(HWND hWnd) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::erase_if(g_queue, [hWnd](const MSG& msg) { return msg.hwnd == hWnd; });
}

void NoteCursor(int iX, int iY) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_ptCursor = POINT{iX, iY};
}

}  // namespace win32

using namespace win32;

void Win32SetSdlEventHook(Win32SdlEventHook pfnHook, void* pUser) {
  g_pfnEventHook = pfnHook;
  g_pEventHookUser = pUser;
}

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
  return Peek(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0);
}

BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (lpMsg == nullptr) return -1;
  if (hWnd != nullptr && hWnd != reinterpret_cast<HWND>(-1) && FindWindow(hWnd) == nullptr) {
    return -1;
  }
  while (!Peek(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true)) Wait();
  return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (hWnd != nullptr && g_postable.count(hWnd) == 0) return FALSE;
    g_queue.push_back(MSG{hWnd, Msg, wParam, lParam, MessageTime(), g_ptCursor});
  }
  Wake();
  return TRUE;
}

VOID WINAPI PostQuitMessage(int nExitCode) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_bQuitPosted = true;
    g_iQuitCode = nExitCode;
  }
  Wake();
}

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return Send(hWnd, Msg, wParam, lParam);
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
  if (lpMsg == nullptr || lpMsg->hwnd == nullptr) return 0;
  return Send(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_PAINT: ValidateRect(hWnd, nullptr); return 0;
    case WM_SETTEXT:
      if (Window* pWindow = FindWindow(hWnd)) {
        pWindow->strText = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
        SDL_SetWindowTitle(pWindow->pSdl, pWindow->strText.c_str());
        return TRUE;
      }
      return FALSE;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (lParam & (static_cast<LPARAM>(KF_ALTDOWN) << 16))) {
        Send(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_SYSCHAR:
      if (wParam == ' ') Send(hWnd, WM_SYSCOMMAND, SC_KEYMENU, ' ');
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: Send(hWnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hWnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hWnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hWnd, SW_RESTORE); break;
        default:  // no system menu, sizing loop or screen saver to run
          break;
      }
      return 0;
    default: return 0;
  }
}
