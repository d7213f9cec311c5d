// The message queue: SDL events as window messages, order, filters, blocking, signals.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>
#include <thread>

#include "fixture.h"
#include "win32process.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Each test gets one 640x480 titled recording window, made after Win32SetUpProcess has taken over
// the signals, with the log cleared once its creation messages are pumped. PushWindowEvent and
// PushKey put SDL events carrying that window's SDL id on the queue, so the pump turns them into
// messages as it would real input.
class MessageTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // Without this check the test body's window creation would run with no display.
    if (IsSkipped()) return;
    // Signals become WM_CLOSE only in a program that hands them over, as the show does.
    Win32SetUpProcess();
    m_hWnd = Create(WINDOWED_STYLE, 0, 100, 100, 640, 480);
    ASSERT_NE(m_hWnd, nullptr);
    PumpMessages();
    Log().clear();
  }

  void PushWindowEvent(Uint8 uEvent, Sint32 iData1 = 0, Sint32 iData2 = 0) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(Win32GetSDLWindow(m_hWnd));
    event.window.event = uEvent;
    event.window.data1 = iData1;
    event.window.data2 = iData2;
    SDL_PushEvent(&event);
  }

  void PushKey(Uint32 uType, SDL_Scancode scancode, Uint16 uMod, bool bRepeat = false) {
    SDL_Event event{};
    event.type = uType;
    event.key.windowID = SDL_GetWindowID(Win32GetSDLWindow(m_hWnd));
    event.key.state = uType == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = bRepeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = uMod;
    SDL_PushEvent(&event);
  }

  // The recorded messages for the test window only, without the mouse.
  std::vector<Recorded> Seen() {
    std::vector<Recorded> seen;
    for (const Recorded& r : Log()) {
      if (r.hWnd == m_hWnd && r.uMsg != WM_MOUSEMOVE) seen.push_back(r);
    }
    return seen;
  }

  HWND m_hWnd = nullptr;
};

struct WindowEventCase {
  Uint8 uEvent;
  UINT uMsg;
  WPARAM wParam;
};

// Each SDL window event reaches the procedure as the message Windows would send.
TEST_F(MessageTest, WindowEventsBecomeMessages) {
  // Each RESTORED follows a changed state (minimized, then maximized), so each one is reported.
  const WindowEventCase cases[] = {
      {SDL_WINDOWEVENT_FOCUS_LOST, WM_KILLFOCUS, 0},
      {SDL_WINDOWEVENT_FOCUS_GAINED, WM_SETFOCUS, 0},
      {SDL_WINDOWEVENT_MINIMIZED, WM_SIZE, SIZE_MINIMIZED},
      {SDL_WINDOWEVENT_RESTORED, WM_SIZE, SIZE_RESTORED},
      {SDL_WINDOWEVENT_MAXIMIZED, WM_SIZE, SIZE_MAXIMIZED},
      {SDL_WINDOWEVENT_RESTORED, WM_SIZE, SIZE_RESTORED},
  };
  for (const WindowEventCase& c : cases) {
    Log().clear();
    PushWindowEvent(c.uEvent);
    PumpMessages();
    const std::vector<Recorded> seen = Seen();
    ASSERT_FALSE(seen.empty()) << "SDL window event " << int(c.uEvent);
    EXPECT_EQ(seen.front().uMsg, c.uMsg) << "SDL window event " << int(c.uEvent);
    if (c.uMsg == WM_SIZE) {
      EXPECT_EQ(seen.front().wParam, c.wParam);
    }
  }
  // A restore reports the client size; a repeated state is not reported again.
  Log().clear();
  // The second MINIMIZED repeats the state, so only two messages come: SIZE_MINIMIZED, then
  // SIZE_RESTORED, whose lParam packs width 640 in the low word and height 480 in the high word.
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  PumpMessages();
  std::vector<Recorded> seen = Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].lParam, MAKELPARAM(640, 480));
}

// The close event arrives as WM_SYSCOMMAND with SC_CLOSE; default handling goes on to close and
// destroy, so the window is gone afterwards.
TEST_F(MessageTest, CloseButtonGoesThroughSysCommandToDestroy) {
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  PumpMessages();
  std::vector<UINT> messages;
  for (const Recorded& r : Seen()) messages.push_back(r.uMsg);
  EXPECT_THAT(messages,
              ElementsAre(WM_SYSCOMMAND, WM_CLOSE, WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY));
  EXPECT_EQ(Seen()[0].wParam, WPARAM{SC_CLOSE});
  EXPECT_FALSE(IsWindow(m_hWnd));
}

// SDL_QUIT and each handed-over signal each queue a WM_CLOSE for the window. Taking it with
// PM_REMOVE and never dispatching it keeps the window alive for all three rounds.
TEST_F(MessageTest, QuitEventAndSignalsArriveAsClose) {
  for (int iSignal : {0, SIGTERM, SIGINT}) {
    Log().clear();
    if (iSignal == 0) {
      SDL_Event event{};
      event.type = SDL_QUIT;
      SDL_PushEvent(&event);
    } else {
      ASSERT_EQ(raise(iSignal), 0);  // the process survives it
    }
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, m_hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE)) << iSignal;
    EXPECT_EQ(msg.hwnd, m_hWnd);
    EXPECT_EQ(msg.message, UINT{WM_CLOSE});
  }
  EXPECT_TRUE(IsWindow(m_hWnd));  // taken from the queue, never dispatched
}

// A program waiting for messages (its window inactive) still hears `kill -TERM`.
TEST_F(MessageTest, SignalWakesAWaitingGetMessage) {
  // Drains the queue first, so GetMessageA really blocks, and the thread's signal, 100 ms later,
  // arrives while it waits; the filter admits only WM_CLOSE.
  PumpMessages();
  std::thread killer([] {
    usleep(100000);
    kill(getpid(), SIGTERM);
  });
  MSG msg;
  const BOOL bResult = GetMessageA(&msg, m_hWnd, WM_CLOSE, WM_CLOSE);
  killer.join();
  EXPECT_EQ(bResult, TRUE);
  EXPECT_EQ(msg.message, UINT{WM_CLOSE});
}

TEST_F(MessageTest, SecondSignalBeforeTheLoopRunsEndsTheProcess) {
  // The threadsafe death-test style re-runs the test binary for the child, since this process
  // already has other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        raise(SIGTERM);
        raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

// While Alt is held, both Enter and Alt itself give system-key messages; the auto-repeated Escape
// stays WM_KEYDOWN; and right Ctrl is reported as VK_CONTROL.
TEST_F(MessageTest, KeysBecomeKeyAndSystemKeyMessages) {
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, KMOD_NONE);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, KMOD_NONE, true);
  PushKey(SDL_KEYUP, SDL_SCANCODE_ESCAPE, KMOD_NONE);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);  // Alt+Enter
  PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_LALT);
  PushKey(SDL_KEYUP, SDL_SCANCODE_LALT, KMOD_NONE);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RCTRL, KMOD_RCTRL);
  PumpMessages();
  std::vector<std::pair<UINT, WPARAM>> keys;
  std::vector<LPARAM> flags;
  for (const Recorded& r : Seen()) {
    // Character messages made by TranslateMessage are left out, so only key transitions are
    // compared.
    if (r.uMsg >= WM_KEYFIRST && r.uMsg <= WM_KEYLAST && r.uMsg != WM_CHAR &&
        r.uMsg != WM_SYSCHAR) {
      keys.emplace_back(r.uMsg, r.wParam);
      flags.push_back(r.lParam);
    }
  }
  using P = std::pair<UINT, WPARAM>;
  EXPECT_THAT(keys, ElementsAre(P{WM_KEYDOWN, VK_ESCAPE}, P{WM_KEYDOWN, VK_ESCAPE},
                                P{WM_KEYUP, VK_ESCAPE}, P{WM_SYSKEYDOWN, VK_MENU},
                                P{WM_SYSKEYDOWN, VK_RETURN}, P{WM_SYSKEYUP, VK_RETURN},
                                P{WM_SYSKEYUP, VK_MENU}, P{WM_KEYDOWN, VK_CONTROL}));
  ASSERT_EQ(flags.size(), 8u);
  // The KF_ flags sit in the high word of lParam; the low word holds the repeat count.
  const auto bits = [](LPARAM l) { return static_cast<DWORD>(l) >> 16; };
  EXPECT_EQ(static_cast<DWORD>(flags[0]) & 0xFFFF, 1u);  // repeat count
  EXPECT_EQ(bits(flags[0]) & (KF_REPEAT | KF_UP), 0u);
  EXPECT_EQ(bits(flags[1]) & KF_REPEAT, DWORD{KF_REPEAT});  // auto-repeat
  // A key-up carries both the previous-state bit and the transition bit.
  EXPECT_EQ(bits(flags[2]) & (KF_REPEAT | KF_UP), DWORD{KF_REPEAT | KF_UP});
  EXPECT_EQ(bits(flags[4]) & KF_ALTDOWN, DWORD{KF_ALTDOWN});    // context code
  EXPECT_EQ(bits(flags[7]) & KF_EXTENDED, DWORD{KF_EXTENDED});  // right Ctrl
}

TEST_F(MessageTest, AltSpaceAsksForTheSystemMenu) {
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_SPACE, KMOD_LALT);
  PumpMessages();
  bool bKeyMenu = false;
  for (const Recorded& r : Seen()) {
    // The system menu is requested with SC_KEYMENU and the space character as lParam.
    if (r.uMsg == WM_SYSCOMMAND && r.wParam == SC_KEYMENU && r.lParam == ' ') bKeyMenu = true;
  }
  EXPECT_TRUE(bKeyMenu);
}

// Posted messages come out in the order they were posted, ahead of the focus event pushed between
// them. The null-window post is a thread message: PeekMessageA returns it, but dispatching it
// reaches no procedure, so the handled list holds only the window's messages.
TEST_F(MessageTest, PostedMessagesComeBeforeEvents) {
  PostMessageA(m_hWnd, WM_USER + 1, 1, 0);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  PostMessageA(m_hWnd, WM_USER + 2, 2, 0);
  PostMessageA(nullptr, WM_USER + 3, 3, 0);  // a thread message: taken, never dispatched
  MSG msg;
  std::vector<UINT> taken;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The window manager may add pointer motion; it is skipped.
    if (msg.message == WM_MOUSEMOVE) continue;
    taken.push_back(msg.message);
    DispatchMessageA(&msg);
  }
  EXPECT_THAT(taken, ElementsAre(WM_USER + 1, WM_USER + 2, WM_USER + 3));
  std::vector<UINT> handled;
  for (const Recorded& r : Seen()) handled.push_back(r.uMsg);
  // Posted messages come before input and window events, as Windows hands them out.
  EXPECT_THAT(handled, ElementsAre(WM_USER + 1, WM_USER + 2, WM_KILLFOCUS));
}

TEST_F(MessageTest, PeekFiltersAndKeeps) {
  const HWND hOther = Create(WS_POPUP, 0, 0, 0, 10, 10);
  PostMessageA(m_hWnd, WM_USER + 1, 0, 0);
  PostMessageA(hOther, WM_USER + 2, 0, 0);
  PostMessageA(m_hWnd, WM_APP, 0, 0);
  MSG msg;
  // PM_NOREMOVE leaves hOther's message queued; the following peeks pick messages by message range
  // and by window, removing WM_APP, then WM_USER+1.
  ASSERT_TRUE(PeekMessageA(&msg, hOther, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, UINT{WM_USER + 2});
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT{WM_APP});
  ASSERT_TRUE(PeekMessageA(&msg, m_hWnd, WM_USER, WM_USER + 10, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT{WM_USER + 1});
  EXPECT_FALSE(PeekMessageA(&msg, m_hWnd, WM_USER, WM_USER + 10, PM_REMOVE));
  // Messages for a window that goes away go with it; posting to it fails.
  DestroyWindow(hOther);
  // A false result here shows that hOther's queued WM_USER+2 went away with the window.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER + 10, PM_NOREMOVE));
  EXPECT_FALSE(PostMessageA(hOther, WM_USER, 0, 0));
}

TEST_F(MessageTest, GetMessageBlocksUntilSomethingIsPosted) {
  PumpMessages();
  std::atomic<bool> bPosted{false};
  // bPosted is set before posting, so it must already be true when GetMessageA returns the
  // message.
  std::thread poster([&] {
    usleep(150000);
    bPosted = true;
    PostMessageA(m_hWnd, WM_USER + 7, 77, 0);
  });
  MSG msg;
  BOOL bResult;
  do {  // the window manager may still report things about the window; skip those
    bResult = GetMessageA(&msg, m_hWnd, WM_USER, WM_USER + 10);
  } while (bResult > 0 && msg.message != WM_USER + 7);
  poster.join();
  EXPECT_TRUE(bPosted);
  EXPECT_EQ(bResult, TRUE);
  EXPECT_EQ(msg.wParam, WPARAM{77});

  // WM_QUIT makes GetMessageA return FALSE and carries the exit code 3 in wParam.
  PostQuitMessage(3);
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, UINT{WM_QUIT});
  EXPECT_EQ(msg.wParam, WPARAM{3});
  // A handle that was never created makes GetMessageA return -1.
  EXPECT_EQ(GetMessageA(&msg, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
}

// A single exposure yields exactly one WM_PAINT.
TEST_F(MessageTest, ExposureAsksForOnePaint) {
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  PumpMessages();
  int iPaints = 0;
  for (const Recorded& r : Seen()) iPaints += r.uMsg == WM_PAINT;
  EXPECT_EQ(iPaints, 1);
}

}  // namespace

namespace {

struct HookRecord {
  std::vector<Uint32> types;
  std::vector<std::string> dropped;
  size_t messagesBefore = 0;  // window messages recorded when the hook saw the key
};

// Called for each SDL event the pump takes. The dropped file's name is copied at once, since the
// pump frees it afterwards; the log size at key-down shows whether the key's message had already
// been dispatched.
void RecordEvent(const SDL_Event* pEvent, void* pUser) {
  HookRecord* pRecord = static_cast<HookRecord*>(pUser);
  pRecord->types.push_back(pEvent->type);
  if (pEvent->type == SDL_DROPFILE) pRecord->dropped.push_back(pEvent->drop.file);
  if (pEvent->type == SDL_KEYDOWN) pRecord->messagesBefore = Log().size();
}

// A library reading SDL events itself sees each one the pump takes, before the program gets
// its window messages; a dropped file's name is readable there (the pump frees it afterwards).
TEST_F(MessageTest, EventHookSeesEveryEventBeforeItsMessages) {
  HookRecord record;
  Win32SetSdlEventHook(&RecordEvent, &record);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_F12, KMOD_NONE);
  SDL_Event drop{};
  drop.type = SDL_DROPFILE;
  // The name is SDL_strdup'd because the pump frees it after handling the event.
  drop.drop.file = SDL_strdup("/tmp/model.mm");
  drop.drop.windowID = SDL_GetWindowID(Win32GetSDLWindow(m_hWnd));
  SDL_PushEvent(&drop);
  PumpMessages();
  // Removing the hook here lets the later KEY_UP show that a removed hook is no longer called.
  Win32SetSdlEventHook(nullptr, nullptr);

  EXPECT_NE(std::find(record.types.begin(), record.types.end(), static_cast<Uint32>(SDL_KEYDOWN)),
            record.types.end());
  EXPECT_EQ(record.dropped, std::vector<std::string>{"/tmp/model.mm"});
  EXPECT_EQ(record.messagesBefore, 0u) << "the hook came after the key's message";
  bool bKeyMessage = false;
  for (const Recorded& r : Seen()) bKeyMessage |= r.uMsg == WM_KEYDOWN && r.wParam == VK_F12;
  EXPECT_TRUE(bKeyMessage);

  const size_t seenBefore = record.types.size();
  PushKey(SDL_KEYUP, SDL_SCANCODE_F12, KMOD_NONE);
  PumpMessages();
  EXPECT_EQ(record.types.size(), seenBefore) << "a removed hook is not called";
}

}  // namespace
