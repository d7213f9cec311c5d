// What one pass of the application's message loop costs on the Win32 substitute: looking for
// a message when there is none, reading a timer, polling a key. The loop spins through these
// as fast as it can while the window is active, so they bound how often Update can run.
#include <benchmark/benchmark.h>

#include "game/utils/system/timer.h"
#include "win32clock.h"
#include "win32sdl.h"

namespace {

LRESULT CALLBACK QuietProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// A window like the application's, or null (and the benchmark skipped) without a display.
HWND MakeWindow(benchmark::State& state) {
  if (!Win32InitVideo()) {
    state.SkipWithError("no display");
    return nullptr;
  }
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = QuietProc;
  wc.lpszClassName = "BenchClass";
  RegisterClassExA(&wc);
  return CreateWindowExA(0, "BenchClass", "", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 100, 100, 640,
                         480, nullptr, nullptr, nullptr, nullptr);
}

void DrainMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

void BM_QueryPerformanceCounter(benchmark::State& state) {
  Win32ClockUseVirtual(state.range(0) != 0);
  LARGE_INTEGER count;
  for (auto _ : state) {
    QueryPerformanceCounter(&count);
    benchmark::DoNotOptimize(count.QuadPart);
  }
  Win32ClockUseVirtual(false);
}
BENCHMARK(BM_QueryPerformanceCounter)->ArgName("virtual")->Arg(0)->Arg(1);

void BM_TimerGetSeconds(benchmark::State& state) {
  Timer timer;
  timer.Start();
  for (auto _ : state) benchmark::DoNotOptimize(timer.GetSeconds());
}
BENCHMARK(BM_TimerGetSeconds);

void BM_PeekMessageEmptyQueue(benchmark::State& state) {
  const HWND hWnd = MakeWindow(state);
  if (hWnd == nullptr) return;
  DrainMessages();
  MSG msg;
  for (auto _ : state) benchmark::DoNotOptimize(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(hWnd);
}
BENCHMARK(BM_PeekMessageEmptyQueue);

void BM_PostPeekDispatch(benchmark::State& state) {
  const HWND hWnd = MakeWindow(state);
  if (hWnd == nullptr) return;
  DrainMessages();
  MSG msg;
  for (auto _ : state) {
    PostMessageA(hWnd, WM_USER, 0, 0);
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    DispatchMessageA(&msg);
  }
  DestroyWindow(hWnd);
}
BENCHMARK(BM_PostPeekDispatch);

void BM_GetAsyncKeyState(benchmark::State& state) {
  const HWND hWnd = MakeWindow(state);
  if (hWnd == nullptr) return;
  for (auto _ : state) benchmark::DoNotOptimize(GetAsyncKeyState(VK_ESCAPE));
  DestroyWindow(hWnd);
}
BENCHMARK(BM_GetAsyncKeyState);

}  // namespace

BENCHMARK_MAIN();
