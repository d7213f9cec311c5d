// A device on a real (unmapped) window draws the same pixels as an off-screen one and
// presents through the window.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d9.h"
#include "d3d9substitute.h"
#include "win32sdl.h"
#include "windowreadback.h"
#include "windows.h"

namespace {

// Hands every message to the default procedure; the tests only need a window to exist.
LRESULT CALLBACK PlainWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

// The pretransformed layout that D3DFVF_XYZRHW | D3DFVF_DIFFUSE describes: position in pixels,
// depth, rhw, then the colour, in that order.
struct Vertex {
  float x, y, z, rhw;
  D3DCOLOR color;
};

// Draws a gradient triangle over a grey clear and returns the back buffer.
std::vector<DWORD> DrawScene(IDirect3D9* pD3D, HWND hWnd) {
  D3DPRESENT_PARAMETERS params{};
  params.BackBufferWidth = 96;
  params.BackBufferHeight = 64;
  params.BackBufferFormat = D3DFMT_A8R8G8B8;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.hDeviceWindow = hWnd;
  params.Windowed = TRUE;
  IDirect3DDevice9* pDevice = nullptr;
  // Zeroed first, so a failed device creation returns a frame that compares unequal instead of
  // nothing.
  std::vector<DWORD> pixels(96 * 64);
  EXPECT_EQ(D3D_OK, pD3D->CreateDevice(0, D3DDEVTYPE_HAL, hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                       &params, &pDevice));
  if (!pDevice) return pixels;
  const Vertex triangle[3] = {
      {5, 3, 0.5f, 1, 0xFFFF0000}, {90, 20, 0.5f, 1, 0xFF00FF00}, {30, 60, 0.5f, 1, 0xFF0000FF}};
  pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
  pDevice->BeginScene();
  // Culling is off, so the triangle's winding cannot hide it.
  pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Stage 0 passes the vertex colour straight through, with no texture involved.
  pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex));
  pDevice->EndScene();
  EXPECT_EQ(D3D_OK, pDevice->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(D3D_OK, D3D9ReadBackBuffer(pDevice, pixels.data(), 96 * 4));
  // A count of 0 shows that the device was left holding no references.
  EXPECT_EQ(0u, pDevice->Release());
  return pixels;
}

TEST(D3D9Window, WindowedDeviceDrawsTheSamePixelsAsAnOffscreenOne) {
  if (!Win32InitVideo()) GTEST_SKIP() << "no display";
  // The window exists but stays unmapped, so this test needs no visible screen.
  Win32SetHiddenWindows(true);
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = PlainWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "D3D9TestWindow";
  RegisterClassExA(&windowClass);
  HWND hWnd = CreateWindowExA(0, "D3D9TestWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, 96, 64, nullptr,
                              nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(nullptr, hWnd);
  IDirect3D9* pD3D = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(nullptr, pD3D);

  // The same window and scene are drawn twice; only the offscreen switch differs between the two
  // devices.
  D3D9SetOffscreen(FALSE);
  std::vector<DWORD> windowed = DrawScene(pD3D, hWnd);
  D3D9SetOffscreen(TRUE);
  std::vector<DWORD> offscreen = DrawScene(pD3D, hWnd);
  EXPECT_EQ(offscreen, windowed);
  // Pixel (0, 0) is outside the triangle and keeps the grey clear; (30, 20) is inside it and must
  // differ.
  EXPECT_EQ(0xFF808080u, windowed[0]);
  EXPECT_NE(0xFF808080u, windowed[20 * 96 + 30]);

  EXPECT_EQ(0u, pD3D->Release());
  DestroyWindow(hWnd);
  // The hidden-window setting is restored for the tests that follow.
  Win32SetHiddenWindows(false);
}

// A frame whose top, bottom and left differ reaches a mapped window the right way up and the
// right way round: read back from the window itself, not from the back buffer.
TEST(D3D9Window, PresentShowsTheFrameUprightInTheWindow) {
  if (!Win32InitVideo()) GTEST_SKIP() << "no display";
  constexpr int kWidth = 96, kHeight = 64;
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = PlainWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "D3D9ShownWindow";
  RegisterClassExA(&windowClass);
  HWND hWnd = CreateWindowExA(0, "D3D9ShownWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                              kHeight, nullptr, nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(nullptr, hWnd);
  IDirect3D9* pD3D = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(nullptr, pD3D);
  D3D9SetOffscreen(FALSE);
  D3DPRESENT_PARAMETERS params{};
  params.BackBufferWidth = kWidth;
  params.BackBufferHeight = kHeight;
  params.BackBufferFormat = D3DFMT_A8R8G8B8;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.hDeviceWindow = hWnd;
  params.Windowed = TRUE;
  // An immediate interval keeps Present from waiting for the vertical blank, so the retry loop
  // does not stall.
  params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DDevice9* pDevice = nullptr;
  ASSERT_EQ(D3D_OK, pD3D->CreateDevice(0, D3DDEVTYPE_HAL, hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                       &params, &pDevice));

  // D3DRECT is x1, y1, x2, y2: a red band over the top 16 rows, then a green band over the left 16
  // columns below it, on a blue clear.
  const D3DRECT top{0, 0, kWidth, 16};
  const D3DRECT left{0, 16, 16, kHeight};
  std::vector<uint32_t> shown;
  // The window may still be on its way to the screen; a later frame finds it there.
  for (int iTry = 0; iTry < 50; ++iTry) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    pDevice->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    pDevice->Clear(1, &left, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    ASSERT_EQ(D3D_OK, pDevice->Present(nullptr, nullptr, nullptr, nullptr));
    shown = ReadWindowFromServer(Win32GetSDLWindow(hWnd), kWidth, kHeight);
    // An empty result means the window cannot be read from the server, so retrying would not help.
    if (shown.empty()) break;
    // The centre (48, 32) lies in the blue area; it reads 0 until a frame has reached the window.
    // Fifty tries with 20 ms waits give it about a second.
    if (shown[32 * kWidth + 48] != 0) break;
    SDL_Delay(20);
  }
  EXPECT_EQ(0u, pDevice->Release());
  EXPECT_EQ(0u, pD3D->Release());
  DestroyWindow(hWnd);
  // Offscreen drawing is turned back on before any skip, so later tests get their usual setting.
  D3D9SetOffscreen(TRUE);
  if (shown.empty()) GTEST_SKIP() << "the window cannot be read back";

  struct Probe {
    int x, y;
    uint32_t color;
  };
  // The colours are 0xRRGGBB because the read-back keeps only 24 bits. A frame upside down would
  // put red at the bottom, and a mirrored one green on the right, so each probe pair catches one
  // flip.
  const Probe probes[] = {
      {4, 4, 0xFF0000},   {91, 4, 0xFF0000},   // the top rows
      {4, 60, 0x00FF00},  {4, 20, 0x00FF00},   // the left columns
      {91, 60, 0x0000FF}, {91, 20, 0x0000FF},  // the rest
  };
  for (const Probe& probe : probes) {
    EXPECT_EQ(probe.color, shown[probe.y * kWidth + probe.x]) << "at " << probe.x << "," << probe.y;
  }
}

}  // namespace
