// Window classes and windows: geometry, styles, the messages of creation and destruction, the
// SDL window behind a handle.
#include <cstdio>

#include "fixture.h"

namespace {

using ::testing::ElementsAre;

// WindowTest adds nothing of its own; each test below relies on the display fixture for creating
// windows, pumping messages and reading the message log.
class WindowTest : public DisplayTest {};

// Registration is refused while cbSize differs from sizeof(WNDCLASSEXA) and when a second name
// differs only in case. After unregistering under a lowercase name, the class can no longer create
// windows.
TEST_F(WindowTest, ClassRegistrationChecksItsArguments) {
  WNDCLASSEXA wc{};
  wc.cbSize = 48;  // the size on 32-bit Windows is not this structure's size here
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "SizedClass";
  EXPECT_EQ(RegisterClassExA(&wc), 0);
  wc.cbSize = sizeof(wc);
  EXPECT_NE(RegisterClassExA(&wc), 0);
  wc.lpszClassName = "SIZEDCLASS";  // class names ignore case
  EXPECT_EQ(RegisterClassExA(&wc), 0);
  EXPECT_TRUE(UnregisterClassA("sizedclass", nullptr));
  EXPECT_EQ(CreateWindowExA(0, "SizedClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);
}

// WS_POPUP maps to a borderless SDL window and WS_EX_TOPMOST to always-on-top, while the extended
// style still reads back exactly as given.
TEST_F(WindowTest, FullScreenStyleIsTopMostPopup) {
  const HWND hWnd = Create(WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, 0, 0, 640, 480);
  ASSERT_NE(hWnd, nullptr);
  const Uint32 uFlags = SDL_GetWindowFlags(Win32GetSDLWindow(hWnd));
  EXPECT_TRUE(uFlags & SDL_WINDOW_BORDERLESS);
  EXPECT_TRUE(uFlags & SDL_WINDOW_ALWAYS_ON_TOP);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hWnd, GWL_EXSTYLE)), WS_EX_TOPMOST);
}

TEST_F(WindowTest, CreationSendsItsMessagesInOrder) {
  int iParam = 7;
  RegisterRecordingClass();
  const HWND hWnd = CreateWindowExA(0, "RecordingClass", "Caption", WINDOWED_STYLE, 10, 20, 200,
                                    100, nullptr, nullptr, nullptr, &iParam);
  m_windows.push_back(hWnd);
  ASSERT_NE(hWnd, nullptr);
  // Non-client creation comes before WM_CREATE, then size and move, then show and focus. So
  // Log()[1] is WM_CREATE and Log()[2] is WM_SIZE.
  EXPECT_THAT(LoggedMessages(),
              ElementsAre(WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_SETFOCUS));
  // The handle seen inside WM_CREATE is already the one CreateWindowExA later returns.
  EXPECT_EQ(Log()[1].hWnd, hWnd);
  // WM_SIZE packs the 200x100 client size with the width in the low word and the height in the
  // high word.
  EXPECT_EQ(Log()[2].lParam, MAKELPARAM(200, 100));
  EXPECT_EQ(GetForegroundWindow(), hWnd);
  EXPECT_EQ(GetFocus(), hWnd);
  char szText[16];
  // The returned length excludes the terminating null: "Caption" is 7 characters.
  EXPECT_EQ(GetWindowTextA(hWnd, szText, sizeof(szText)), 7);
  EXPECT_STREQ(szText, "Caption");
}

// It records every message, checks that WM_CREATE carries the lpParam pointer and class name given
// to CreateWindowExA, and returns -1 to refuse creation.
LRESULT CALLBACK RefusingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  Log().push_back(Recorded{hWnd, uMsg, wParam, lParam});
  if (uMsg == WM_CREATE) {
    const auto* pCreate = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    EXPECT_EQ(*static_cast<int*>(pCreate->lpCreateParams), 42);
    EXPECT_STREQ(pCreate->lpszClass, "RefusingClass");
    return -1;
  }
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

TEST_F(WindowTest, RefusedCreationDestroysTheWindow) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = RefusingProc;
  wc.lpszClassName = "RefusingClass";
  RegisterClassExA(&wc);
  int iParam = 42;
  EXPECT_EQ(CreateWindowExA(0, "RefusingClass", "", WINDOWED_STYLE, 0, 0, 50, 50, nullptr, nullptr,
                            nullptr, &iParam),
            nullptr);
  // A refused WM_CREATE still gets the window torn down with WM_DESTROY and WM_NCDESTROY, and
  // CreateWindowExA returns null.
  EXPECT_THAT(LoggedMessages(), ElementsAre(WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY));
}

TEST_F(WindowTest, CloseDestroysThroughTheDefaultProcedure) {
  const HWND hWnd = Create(WINDOWED_STYLE);
  ASSERT_NE(hWnd, nullptr);
  // Draining the messages queued at creation first leaves the log holding only what WM_CLOSE
  // causes.
  PumpMessages();
  Log().clear();
  SendMessageA(hWnd, WM_CLOSE, 0, 0);
  // DefWindowProcA answers WM_CLOSE by destroying the window, and focus is taken away before
  // WM_DESTROY.
  EXPECT_THAT(LoggedMessages(), ElementsAre(WM_CLOSE, WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY));
  EXPECT_FALSE(IsWindow(hWnd));
  EXPECT_FALSE(DestroyWindow(hWnd));  // a second release of the handle is refused
  // After destruction the handle maps to no SDL window and nothing is in the foreground.
  EXPECT_EQ(Win32GetSDLWindow(hWnd), nullptr);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(WindowTest, RetainedSdlWindowOutlivesItsHandle) {
  const HWND hWnd = Create(WINDOWED_STYLE);
  // A retained SDL window survives DestroyWindow: it stays findable by its ID, hidden, until it is
  // released.
  SDL_Window* pSdl = Win32RetainSDLWindow(hWnd);
  ASSERT_NE(pSdl, nullptr);
  const Uint32 uId = SDL_GetWindowID(pSdl);
  ASSERT_TRUE(DestroyWindow(hWnd));
  EXPECT_EQ(SDL_GetWindowFromID(uId), pSdl);
  EXPECT_TRUE(SDL_GetWindowFlags(pSdl) & SDL_WINDOW_HIDDEN);
  Win32ReleaseSDLWindow(pSdl);
  EXPECT_EQ(SDL_GetWindowFromID(uId), nullptr);

  // Released before the handle goes: the window lives on with its handle.
  const HWND hOther = Create(WINDOWED_STYLE);
  SDL_Window* pOther = Win32RetainSDLWindow(hOther);
  // Releasing while the handle still exists does not destroy the SDL window; the handle keeps
  // mapping to it.
  Win32ReleaseSDLWindow(pOther);
  EXPECT_EQ(Win32GetSDLWindow(hOther), pOther);
  EXPECT_EQ(Win32RetainSDLWindow(nullptr), nullptr);
}

// Although the SDL window stays hidden, the program sees WS_VISIBLE and the foreground, even after
// ShowWindow.
TEST_F(WindowTest, HiddenWindowsBehaveAsVisibleAndFocused) {
  const HWND hWnd = Create(WINDOWED_STYLE, 0, 0, 0, 640, 480);
  ASSERT_NE(hWnd, nullptr);
  EXPECT_TRUE(SDL_GetWindowFlags(Win32GetSDLWindow(hWnd)) & SDL_WINDOW_HIDDEN);
  EXPECT_TRUE(GetWindowLongA(hWnd, GWL_STYLE) & WS_VISIBLE);
  EXPECT_EQ(GetForegroundWindow(), hWnd);
  ShowWindow(hWnd, SW_SHOW);
  PumpMessages();
  EXPECT_TRUE(SDL_GetWindowFlags(Win32GetSDLWindow(hWnd)) & SDL_WINDOW_HIDDEN);
  EXPECT_EQ(GetForegroundWindow(), hWnd);
}

TEST_F(WindowTest, ShowWindowReportsStateChangesOnce) {
  const HWND hWnd = Create(WINDOWED_STYLE, 0, 100, 100, 320, 240);
  PumpMessages();
  Log().clear();
  // The return value reports the earlier state, so the first SW_MINIMIZE returns nonzero. The
  // repeated minimize adds no second WM_SIZE.
  EXPECT_TRUE(ShowWindow(hWnd, SW_MINIMIZE));  // it was visible
  ShowWindow(hWnd, SW_MINIMIZE);
  PumpMessages();
  ShowWindow(hWnd, SW_RESTORE);
  PumpMessages();
  std::vector<std::pair<UINT, WPARAM>> seen;
  // Only size and focus messages are kept, and only WM_SIZE keeps its wParam, so the expected list
  // reads kill focus, minimized, restored, set focus.
  for (const Recorded& r : Log()) {
    if (r.uMsg == WM_SIZE || r.uMsg == WM_SETFOCUS || r.uMsg == WM_KILLFOCUS) {
      seen.emplace_back(r.uMsg, r.uMsg == WM_SIZE ? r.wParam : 0);
    }
  }
  EXPECT_THAT(seen, ElementsAre(std::make_pair(UINT{WM_KILLFOCUS}, WPARAM{0}),
                                std::make_pair(UINT{WM_SIZE}, WPARAM{SIZE_MINIMIZED}),
                                std::make_pair(UINT{WM_SIZE}, WPARAM{SIZE_RESTORED}),
                                std::make_pair(UINT{WM_SETFOCUS}, WPARAM{0})));
}

TEST_F(WindowTest, TitleAndPaint) {
  const HWND hWnd = Create(WINDOWED_STYLE);
  // The caption is passed through to the SDL window's title.
  ASSERT_TRUE(SetWindowTextA(hWnd, "OSTIN [QRX]"));
  EXPECT_STREQ(SDL_GetWindowTitle(Win32GetSDLWindow(hWnd)), "OSTIN [QRX]");
  // UpdateWindow sends the paint a window is due; the default procedure validates it.
  PumpMessages();  // the exposure from mapping the window
  Log().clear();
  // Invalidating once and updating twice yields a single WM_PAINT, because the default procedure
  // validates the region during the first update.
  InvalidateRect(hWnd, nullptr, FALSE);
  UpdateWindow(hWnd);
  UpdateWindow(hWnd);
  EXPECT_THAT(LoggedMessages(), ElementsAre(WM_PAINT));
  Log().clear();
  PumpMessages();
  // Once validated, no further paint is left in the queue.
  for (UINT uMsg : LoggedMessages()) EXPECT_NE(uMsg, WM_PAINT);
}

// These calls only need to hand back distinct non-null values; the null brush must differ from the
// black brush.
TEST_F(WindowTest, StockObjectsAndResourcesAreTokens) {
  EXPECT_NE(GetStockObject(NULL_BRUSH), nullptr);
  EXPECT_NE(GetStockObject(NULL_BRUSH), GetStockObject(BLACK_BRUSH));
  EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
  EXPECT_NE(LoadIconA(nullptr, IDI_WINLOGO), nullptr);
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

// The picture is scaled to the largest size with its own shape that fits, then centred. For
// 1280x800, the width 1067 is 640*800/480 ≈ 1066.7 rounded, and x 106 is (1280-1067)/2 with the
// half dropped.
TEST(FitPicture, KeepsTheShapeWithBarsOnTwoSides) {
  struct Case {
    int iOuterWidth, iOuterHeight, iWidth, iHeight;
    SDL_Rect expected;
  };
  const Case cases[] = {
      {1280, 800, 640, 480, {106, 0, 1067, 800}},    // wide screen: bars left and right
      {1920, 1080, 640, 480, {240, 0, 1440, 1080}},  // exact scale
      {640, 480, 640, 480, {0, 0, 640, 480}},        // same shape: no bars
      {800, 1280, 640, 480, {0, 340, 800, 600}},     // tall screen: bars above and below
      {0, 480, 640, 480, {0, 0, 0, 0}},              // nothing to fill
  };
  // Each failure message carries the outer size so the failing case can be told apart.
  for (const Case& c : cases) {
    const SDL_Rect r = Win32FitPicture(c.iOuterWidth, c.iOuterHeight, c.iWidth, c.iHeight);
    EXPECT_EQ(r.x, c.expected.x) << c.iOuterWidth << "x" << c.iOuterHeight;
    EXPECT_EQ(r.y, c.expected.y) << c.iOuterWidth << "x" << c.iOuterHeight;
    EXPECT_EQ(r.w, c.expected.w) << c.iOuterWidth << "x" << c.iOuterHeight;
    EXPECT_EQ(r.h, c.expected.h) << c.iOuterWidth << "x" << c.iOuterHeight;
  }
}

// A scaled full screen shows the program its own picture size: client area, screen metrics and
// mouse positions, whatever the window's real size.
TEST_F(WindowTest, ScaledClientKeepsThePicturesPixels) {
  const HWND hWnd = Create(WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, 0, 0, 640, 480);
  ASSERT_NE(hWnd, nullptr);
  SDL_Window* pSdl = Win32GetSDLWindow(hWnd);
  // With a scaled client of 640x480, the client rect and screen metrics keep reporting 640x480
  // even after the SDL window grows to 1280x800.
  Win32SetScaledClient(pSdl, 640, 480);
  SDL_SetWindowSize(pSdl, 1280, 800);
  PumpMessages();
  RECT rc{};
  ASSERT_TRUE(GetClientRect(hWnd, &rc));
  EXPECT_EQ(rc.right, 640);
  EXPECT_EQ(rc.bottom, 480);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);

  // The picture fills x 106..1172 of the 1280x800 window; a point on a bar clamps to the edge.
  Log().clear();
  // Each pair is a point in the window and the client point it should produce. The centre
  // (640,400) maps to (320,240), and (107,0) lies 1 pixel into the picture, so 0.6 truncates to 0.
  // The x of 10 lies on the bar and clamps to 0, while y 799*0.6=479.4 becomes 479.
  const SDL_Point points[][2] = {
      {{640, 400}, {320, 240}}, {{107, 0}, {0, 0}}, {{10, 799}, {0, 479}}};
  for (const auto& point : points) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(pSdl);
    event.motion.x = point[0].x;
    event.motion.y = point[0].y;
    // The pushed SDL motion events arrive as WM_MOUSEMOVE when messages are next pumped.
    SDL_PushEvent(&event);
  }
  PumpMessages();
  std::vector<LPARAM> moves;
  for (const Recorded& r : Log())
    if (r.uMsg == WM_MOUSEMOVE) moves.push_back(r.lParam);
  ASSERT_EQ(moves.size(), 3u);
  for (size_t i = 0; i < moves.size(); ++i) {
    // x sits in the low word and y in the high word, read as signed shorts.
    EXPECT_EQ(static_cast<SHORT>(LOWORD(moves[i])), points[i][1].x) << i;
    EXPECT_EQ(static_cast<SHORT>(HIWORD(moves[i])), points[i][1].y) << i;
  }

  // A 0x0 scale turns scaling off, so the client rect reports the window's real size again.
  Win32SetScaledClient(pSdl, 0, 0);
  ASSERT_TRUE(GetClientRect(hWnd, &rc));
  EXPECT_EQ(rc.right, 1280);
  EXPECT_EQ(rc.bottom, 800);
}
