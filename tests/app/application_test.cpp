// The application frame: its loop while the window is active, inactive, lost or closing, the
// repaint rule, the switch between windowed and full screen, and the display-mode list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "d3d9substitute.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "tests/support/messages.h"
#include "win32clock.h"
#include "win32sdl.h"

namespace {

using ::testing::ElementsAre;

constexpr DWORD kWidth = 160;
constexpr DWORD kHeight = 120;
constexpr int64_t kSleepStep = 100 * WIN32_CLOCK_FREQUENCY / 1000;  // Sleep(100) on the clock

// Logs every call the loop makes into it; a test scripts what happens at a given Update.
class RecordingApp : public ApplicationD3D {
 public:
  using ApplicationD3D::CreateWindowAndDevice;
  using ApplicationD3D::WindowProc;

  void Init() override {
    D3D9LIVEOBJECTS live;
    D3D9GetLiveObjects(&live);
    m_initStates.push_back(
        {m_bWindowed, live.Objects, m_pDevice ? m_pDevice->TestCooperativeLevel() : E_FAIL});
    m_log.push_back("Init");
  }
  void Shutdown() override {
    m_shutdownTimes.push_back(Win32ClockNow());
    m_log.push_back(m_pDevice != nullptr ? "Shutdown" : "Shutdown(no device)");
  }
  void Update() override {
    m_log.push_back("Update");
    const int iCall = ++m_iUpdates;
    if (m_onUpdate) m_onUpdate(*this, iCall);
  }
  void Render() override {
    m_log.push_back("Render");
    m_iRenders++;
    if (m_onRender) m_onRender(*this);
  }

  struct InitState {
    bool bWindowed;
    UINT uLiveObjects;
    HRESULT hrCooperative;
  };

  std::vector<std::string> m_log;
  std::vector<InitState> m_initStates;
  std::vector<int64_t> m_shutdownTimes;
  std::atomic<int> m_iUpdates{0};
  std::atomic<int> m_iRenders{0};
  std::function<void(RecordingApp&, int)> m_onUpdate;
  std::function<void(RecordingApp&)> m_onRender;

  // The members the loop and the procedure decide on.
  bool& Active() { return m_bActive; }
  bool& Windowed() { return m_bWindowed; }
  bool& Closing() { return m_bClosing; }
  bool& DeviceLost() { return m_bDeviceLost; }
  bool HasDirect3D() const { return m_pDirect3D != nullptr; }
  HWND Window() const { return m_hWnd; }
  DWORD NumModes() const { return m_dwNumModes; }
  std::pair<DWORD, DWORD> Mode(DWORD i) const { return {m_pModes[i][0], m_pModes[i][1]}; }
  void ForceSize(DWORD dwWidth, DWORD dwHeight) {
    m_dwWidth = dwWidth;
    m_dwHeight = dwHeight;
  }
};

void PushWindowEvent(HWND hWnd, Uint8 uEvent) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = SDL_GetWindowID(Win32GetSDLWindow(hWnd));
  event.window.event = uEvent;
  SDL_PushEvent(&event);
}

// Windows stay off screen and devices draw off screen; the clock is virtual and moves only by
// Sleep, so the waits of a lost device can be read off it. Skips when no device can be opened.
class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Win32SetHiddenWindows(true);
    D3D9SetOffscreen(TRUE);
    Win32ClockUseVirtual(true);
    m_iReadStep = Win32ClockGetReadStep();
    Win32ClockSetReadStep(0);
    auto pProbe = NewApp();
    pProbe->SetDisplayMode(kWidth, kHeight, false, false);
    if (pProbe->CreateWindowAndDevice() != 0) GTEST_SKIP() << "no display to open a device on";
  }
  void TearDown() override {
    Win32ClockSetReadStep(m_iReadStep);
    Win32ClockUseVirtual(false);
    D3D9SetOffscreen(FALSE);
    Win32SetHiddenWindows(false);
  }

  // The constructor's greeting line stays out of the test output.
  static std::unique_ptr<RecordingApp> NewApp() {
    std::unique_ptr<RecordingApp> pApp;
    MessagesOf([&] { pApp = std::make_unique<RecordingApp>(); });
    return pApp;
  }

  // Runs the loop with its messages captured; returns Run's result.
  static int32_t RunCaptured(RecordingApp& app, std::string* pOutput = nullptr) {
    int32_t iResult = 0;
    const std::string strOutput = MessagesOf([&] { iResult = app.Run(); });
    if (pOutput) *pOutput = strOutput;
    return iResult;
  }

  int64_t m_iReadStep = 0;
};

struct DeactivationCase {
  const char* szName;
  Uint8 uLeave;
  Uint8 uReturn;
};

// Losing the focus or being minimised parks the loop in GetMessageA: no Update, no Render until
// a message makes the window active again; then the frames go on.
TEST_F(ApplicationTest, LoopWaitsWhileInactiveAndResumesWhenActive) {
  const DeactivationCase cases[] = {
      {"focus", SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
      {"minimise", SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
  };
  for (const DeactivationCase& c : cases) {
    SCOPED_TRACE(c.szName);
    auto pApp = NewApp();
    ASSERT_EQ(pApp->SetDisplayMode(kWidth, kHeight, false, false), 0);
    pApp->m_onUpdate = [&c](RecordingApp& app, int iCall) {
      if (iCall == 1) PushWindowEvent(app.Window(), c.uLeave);
      if (iCall == 2) app.Close();
    };
    std::atomic<int> iUpdatesWhileParked{-1};
    std::atomic<int> iUpdatesLater{-1};
    std::atomic<bool> bDone{false};
    std::thread waker([&] {
      while (pApp->m_iUpdates.load() < 1 && !bDone) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      iUpdatesWhileParked = pApp->m_iUpdates.load();
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      iUpdatesLater = pApp->m_iUpdates.load();
      if (bDone) return;
      // Being active again does not wake GetMessageA by itself (the focus and size messages are
      // sent, not posted); the next posted message does.
      PushWindowEvent(pApp->Window(), c.uReturn);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      PostMessageA(pApp->Window(), WM_NULL, 0, 0);
    });
    const int32_t iResult = RunCaptured(*pApp);
    bDone = true;
    waker.join();
    EXPECT_EQ(iResult, 0);
    EXPECT_EQ(iUpdatesWhileParked.load(), 1);
    EXPECT_EQ(iUpdatesLater.load(), 1);
    // The second Update asked to close, so no Render followed it.
    EXPECT_THAT(pApp->m_log, ElementsAre("Init", "Update", "Render", "Update", "Shutdown"));
  }
}

struct PaintCase {
  bool bHaveDirect3D;
  bool bActive;
  bool bWindowed;
  bool bClosing;
  bool bLost;
  bool bRenders;
};

// A repaint draws a frame only for a windowed, inactive window whose loop draws none itself,
// and never while closing, without Direct3D or with a lost device.
TEST_F(ApplicationTest, PaintRendersOnlyForAnInactiveHealthyWindow) {
  const PaintCase cases[] = {
      {true, false, true, false, false, true},   {true, true, true, false, false, false},
      {true, false, false, false, false, false}, {true, false, true, true, false, false},
      {true, false, true, false, true, false},   {false, false, true, false, false, false},
  };
  for (const PaintCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "direct3d " << c.bHaveDirect3D << " active " << c.bActive << " windowed "
                 << c.bWindowed << " closing " << c.bClosing << " lost " << c.bLost);
    auto pApp = NewApp();
    pApp->SetDisplayMode(kWidth, kHeight, false, false);
    if (c.bHaveDirect3D) {
      ASSERT_EQ(pApp->CreateWindowAndDevice(), 0);
    }
    ASSERT_EQ(pApp->HasDirect3D(), c.bHaveDirect3D);
    pApp->Active() = c.bActive;
    pApp->Windowed() = c.bWindowed;
    pApp->Closing() = c.bClosing;
    pApp->DeviceLost() = c.bLost;
    pApp->WindowProc(pApp->Window(), WM_PAINT, 0, 0);
    EXPECT_EQ(pApp->m_iRenders.load(), c.bRenders ? 1 : 0);
  }
}

// Alt+Enter takes the program down and up again in the other mode: Shutdown while the old device
// still lives, Init with a new device in the flipped mode and the old one already released.
TEST_F(ApplicationTest, AltEnterSwitchesModeThroughShutdownAndInit) {
  auto pProbe = NewApp();
  if (pProbe->NumModes() == 0) GTEST_SKIP() << "the adapter lists no mode to go full screen in";
  // A listed size, so that the full-screen device can be made.
  const auto [dwWidth, dwHeight] = pProbe->Mode(0);
  pProbe.reset();

  auto pApp = NewApp();
  ASSERT_EQ(pApp->SetDisplayMode(dwWidth, dwHeight, false, false), 0);
  ASSERT_EQ(pApp->CreateWindowAndDevice(), 0);
  const HWND hOld = pApp->Window();
  D3D9LIVEOBJECTS before;
  D3D9GetLiveObjects(&before);

  MessagesOf([&] { pApp->WindowProc(hOld, WM_SYSKEYDOWN, VK_RETURN, 0); });

  EXPECT_THAT(pApp->m_log, ElementsAre("Shutdown", "Init"));
  ASSERT_EQ(pApp->m_initStates.size(), 1u);
  EXPECT_FALSE(pApp->m_initStates[0].bWindowed);
  EXPECT_EQ(pApp->m_initStates[0].uLiveObjects, before.Objects);  // old ones gone, new ones made
  EXPECT_FALSE(IsWindow(hOld));
  EXPECT_NE(pApp->GetDevice(), nullptr);

  // Any other key with Alt does nothing.
  pApp->WindowProc(pApp->Window(), WM_SYSKEYDOWN, 'A', 0);
  EXPECT_EQ(pApp->m_log.size(), 2u);
}

// A Present that reports the device lost stops the frames; the loop waits in 100 ms steps until
// the device can be reset, then runs Shutdown, Reset and Init before drawing again.
TEST_F(ApplicationTest, LostDeviceWaitsInStepsThenShutsDownResetsAndInits) {
  auto pApp = NewApp();
  ASSERT_EQ(pApp->SetDisplayMode(kWidth, kHeight, false, false), 0);
  int64_t iLostAt = -1;
  std::thread restorer;
  pApp->m_onRender = [&](RecordingApp& app) {
    if (app.m_iRenders != 1) return;
    D3D9SetDeviceLost(app.GetDevice(), TRUE);
    app.Present();
    iLostAt = Win32ClockNow();
    // The device comes back a while later, as when a full-screen program regains the screen.
    restorer = std::thread([pDevice = app.GetDevice()] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      D3D9SetDeviceLost(pDevice, FALSE);
    });
  };
  pApp->m_onUpdate = [](RecordingApp& app, int iCall) {
    if (iCall == 2) app.Close();
  };
  const int32_t iResult = RunCaptured(*pApp);
  if (restorer.joinable()) restorer.join();

  EXPECT_EQ(iResult, 0);
  EXPECT_THAT(pApp->m_log,
              ElementsAre("Init", "Update", "Render", "Shutdown", "Init", "Update", "Shutdown"));
  ASSERT_GE(iLostAt, 0);
  ASSERT_EQ(pApp->m_shutdownTimes.size(), 2u);
  const int64_t iWaited = pApp->m_shutdownTimes[0] - iLostAt;
  EXPECT_GE(iWaited, kSleepStep);
  EXPECT_EQ(iWaited % kSleepStep, 0) << iWaited << " ticks";
  ASSERT_EQ(pApp->m_initStates.size(), 2u);
  EXPECT_EQ(pApp->m_initStates[1].hrCooperative, D3D_OK);  // Init came after a good Reset
}

// When no device can be made the program never initialises, still shuts down, and Run says the
// start failed.
TEST_F(ApplicationTest, FailedDeviceCreationSkipsInitAndStillShutsDown) {
  auto pApp = NewApp();
  ASSERT_EQ(pApp->SetDisplayMode(kWidth, kHeight, false, false), 0);
  pApp->ForceSize(0, 0);  // a back buffer the device refuses
  std::string strOutput;
  EXPECT_EQ(RunCaptured(*pApp, &strOutput), 1);
  EXPECT_TRUE(FAILED(pApp->GetCreationFailure()));
  ASSERT_EQ(pApp->m_log.size(), 1u);
  EXPECT_EQ(pApp->m_log[0].rfind("Shutdown", 0), 0u) << pApp->m_log[0];
  EXPECT_NE(strOutput.find("ApplicationD3D Error:"), std::string::npos) << strOutput;
  EXPECT_EQ(pApp->GetDevice(), nullptr);
}

// Close stops the loop at once: the frame that asked for it is not drawn and the loop does not
// wait for its WM_CLOSE to come round.
TEST_F(ApplicationTest, CloseEndsTheLoopBeforeItsMessageIsHandled) {
  auto pApp = NewApp();
  ASSERT_EQ(pApp->SetDisplayMode(kWidth, kHeight, false, false), 0);
  pApp->m_onUpdate = [](RecordingApp& app, int) { app.Close(); };
  EXPECT_EQ(RunCaptured(*pApp), 0);
  EXPECT_THAT(pApp->m_log, ElementsAre("Init", "Update", "Shutdown"));
  EXPECT_EQ(pApp->Window(), nullptr);
  D3D9LIVEOBJECTS live;
  D3D9GetLiveObjects(&live);
  EXPECT_EQ(live.Objects, 0u);
}

// The application's own window for a 640x480 windowed mode, on screen: the client area is exact
// and centred on the desktop, with a caption and no sizing border.
TEST_F(ApplicationTest, WindowedClientAreaIsExactAndCentred) {
  Win32SetHiddenWindows(false);
  auto pApp = NewApp();
  ASSERT_EQ(pApp->SetDisplayMode(640, 480, false, false), 0);
  ASSERT_EQ(pApp->CreateWindowAndDevice(), 0);
  const HWND hWnd = pApp->Window();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);

  const int iX = (GetSystemMetrics(SM_CXSCREEN) - 640) / 2;
  const int iY = (GetSystemMetrics(SM_CYSCREEN) - 480) / 2;
  RECT client;
  ASSERT_TRUE(GetClientRect(hWnd, &client));
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  POINT origin{0, 0};
  ClientToScreen(hWnd, &origin);
  EXPECT_EQ(origin.x, iX);
  EXPECT_EQ(origin.y, iY);

  SDL_Window* pSdl = Win32GetSDLWindow(hWnd);
  ASSERT_NE(pSdl, nullptr);
  const Uint32 uFlags = SDL_GetWindowFlags(pSdl);
  EXPECT_TRUE(uFlags & SDL_WINDOW_SHOWN);
  EXPECT_FALSE(uFlags & SDL_WINDOW_RESIZABLE);
  EXPECT_FALSE(uFlags & SDL_WINDOW_BORDERLESS);
  int iW = 0, iH = 0, iSdlX = 0, iSdlY = 0;
  SDL_GetWindowSize(pSdl, &iW, &iH);
  SDL_GetWindowPosition(pSdl, &iSdlX, &iSdlY);
  EXPECT_EQ(iW, 640);
  EXPECT_EQ(iH, 480);
  EXPECT_EQ(iSdlX, iX);
  EXPECT_EQ(iSdlY, iY);
}

// The adapter lists a size once per refresh rate and format; the application keeps each once,
// and accepts a full-screen size only from that list.
TEST_F(ApplicationTest, ModeListHoldsEachSizeOnceAndGuardsFullScreen) {
  auto pApp = NewApp();
  std::set<std::pair<DWORD, DWORD>> adapterSizes;
  IDirect3D9* pD3D = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(pD3D, nullptr);
  const UINT uCount = pD3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
  for (UINT i = 0; i < uCount; i++) {
    D3DDISPLAYMODE mode;
    if (SUCCEEDED(pD3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode)))
      adapterSizes.insert({mode.Width, mode.Height});
  }
  pD3D->Release();

  std::set<std::pair<DWORD, DWORD>> kept;
  for (DWORD i = 0; i < pApp->NumModes(); i++) {
    EXPECT_TRUE(kept.insert(pApp->Mode(i)).second)
        << pApp->Mode(i).first << "x" << pApp->Mode(i).second;
    EXPECT_TRUE(pApp->IsModeSupported(pApp->Mode(i).first, pApp->Mode(i).second));
  }
  EXPECT_EQ(kept, adapterSizes);

  ASSERT_EQ(pApp->SetDisplayMode(kWidth, kHeight, false, false), 0);
  EXPECT_EQ(pApp->SetDisplayMode(123, 45, true, true), -1);
  EXPECT_EQ(pApp->GetWidth(), kWidth);                       // a refused mode changes nothing
  EXPECT_EQ(pApp->SetDisplayMode(123, 45, false, true), 0);  // any size in a window
  if (!kept.empty()) {
    EXPECT_EQ(pApp->SetDisplayMode(kept.begin()->first, kept.begin()->second, true, false), 0);
  }
}

}  // namespace
