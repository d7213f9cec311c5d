// SIGINT and SIGTERM in a program on the substitute: left alone unless the program calls
// Win32SetUpProcess, and chained to what the program had installed before when it does. Every case
// runs in a fresh process (a death test re-running the program), since the set-up lasts for the
// life of a process and other tests here make it.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "fixture.h"
#include "win32process.h"

namespace {

std::atomic<int> g_iHandlerCalls{0};

void CountingHandler(int) { ++g_iHandlerCalls; }

void CountingInfoHandler(int iSignal, siginfo_t* pInfo, void*) {
  // Counts only a call that carries the signal's own information through.
  if (pInfo != nullptr && pInfo->si_signo == iSignal) ++g_iHandlerCalls;
}

enum class Earlier { kHandler, kInfoHandler, kIgnore, kDefault };

void Install(int iSignal, Earlier earlier) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  switch (earlier) {
    case Earlier::kHandler: action.sa_handler = CountingHandler; break;
    case Earlier::kInfoHandler:
      action.sa_sigaction = CountingInfoHandler;
      action.sa_flags = SA_SIGINFO;
      break;
    case Earlier::kIgnore: action.sa_handler = SIG_IGN; break;
    case Earlier::kDefault: action.sa_handler = SIG_DFL; break;
  }
  sigaction(iSignal, &action, nullptr);
}

// Failures inside a death test's child only show through its exit code and standard error.
class ChildChecks {
 public:
  void Expect(bool bHolds, const char* szWhat) {
    if (bHolds) return;
    std::fprintf(stderr, "failed: %s\n", szWhat);
    m_bFailed = true;
  }
  [[noreturn]] void Exit() { std::_Exit(m_bFailed ? 1 : 0); }

 private:
  bool m_bFailed = false;
};

bool CloseQueued(HWND hWnd) {
  MSG msg;
  return PeekMessageA(&msg, hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE) != FALSE;
}

class SignalSetUpTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

[[noreturn]] void KeepOwnHandlersWithoutSetUp() {
  ChildChecks checks;
  for (int iSignal : {SIGINT, SIGTERM}) Install(iSignal, Earlier::kInfoHandler);
  const HWND hWnd = CreateRecordingWindow(WINDOWED_STYLE, 0, 100, 100, 320, 240);
  checks.Expect(hWnd != nullptr, "a window");
  PumpMessages();
  for (int iSignal : {SIGINT, SIGTERM}) {
    struct sigaction current {};
    sigaction(iSignal, nullptr, &current);
    checks.Expect(current.sa_sigaction == CountingInfoHandler && (current.sa_flags & SA_SIGINFO),
                  "the program's own handler still installed");
    const int iCallsBefore = g_iHandlerCalls.load();
    raise(iSignal);
    checks.Expect(g_iHandlerCalls.load() == iCallsBefore + 1, "the program's handler called");
    checks.Expect(!CloseQueued(hWnd), "no WM_CLOSE from a signal the program did not hand over");
  }
  checks.Exit();
}

TEST_F(SignalSetUpTest, ProgramWithoutSetUpKeepsItsOwnHandlers) {
  EXPECT_EXIT(KeepOwnHandlersWithoutSetUp(), ::testing::ExitedWithCode(0), "");
}

struct ChainCase {
  const char* szName;
  int iSignal;
  Earlier earlier;
  bool bWindow;  // a window is open to take the signal
};

bool HasHandler(Earlier earlier) {
  return earlier == Earlier::kHandler || earlier == Earlier::kInfoHandler;
}

// Only a signal nobody handles and no window takes ends the process.
bool Dies(const ChainCase& c) { return c.earlier == Earlier::kDefault && !c.bWindow; }

[[noreturn]] void RaiseAfterSetUp(const ChainCase& c) {
  ChildChecks checks;
  Install(c.iSignal, c.earlier);
  Win32SetUpProcess();
  const HWND hWnd =
      c.bWindow ? CreateRecordingWindow(WINDOWED_STYLE, 0, 100, 100, 320, 240) : nullptr;
  checks.Expect(hWnd != nullptr || !c.bWindow, "a window");
  PumpMessages();
  raise(c.iSignal);
  checks.Expect(g_iHandlerCalls.load() == (HasHandler(c.earlier) ? 1 : 0),
                "the earlier handler called once, when there is one");
  if (c.bWindow) checks.Expect(CloseQueued(hWnd), "the window asked to close");
  checks.Exit();
}

TEST_F(SignalSetUpTest, SetUpChainsToTheEarlierDisposition) {
  const ChainCase cases[] = {
      {"handler, window", SIGINT, Earlier::kHandler, true},
      {"handler, no window", SIGINT, Earlier::kHandler, false},
      {"siginfo handler, window", SIGTERM, Earlier::kInfoHandler, true},
      {"siginfo handler, no window", SIGTERM, Earlier::kInfoHandler, false},
      {"ignored, window", SIGTERM, Earlier::kIgnore, true},
      {"ignored, no window", SIGINT, Earlier::kIgnore, false},
      {"default, window", SIGINT, Earlier::kDefault, true},
      {"default, no window", SIGTERM, Earlier::kDefault, false},
  };
  for (const ChainCase& c : cases) {
    if (Dies(c)) {
      EXPECT_EXIT(RaiseAfterSetUp(c), ::testing::KilledBySignal(c.iSignal), "") << c.szName;
    } else {
      EXPECT_EXIT(RaiseAfterSetUp(c), ::testing::ExitedWithCode(0), "") << c.szName;
    }
  }
}

}  // namespace
