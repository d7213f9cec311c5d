// Seconds of show captured per second of wall time at 640x480, 30 frames a second, without
// and with encoding (the goal is above 1: faster than real time). Run from the build folder so
// the show finds its media; without them the stand-in is measured and the benchmark's label says
// so. Without DISPLAY it draws through SDL's off-screen (EGL) driver. CAPTURE_BENCH_SECONDS sets the stretch (default 20 s from
// the show's start).
#include <benchmark/benchmark.h>
#include <d3d9substitute.h>
#include <win32sdl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ostin/ostin.h"
#include "platform/processsetup.h"
#include "tools/capture/capturedapp.h"
#include "tools/capture/standin.h"

namespace {

bool ShowMediaPresent() { return std::filesystem::exists("media/music/chip.it"); }

template <class App>
void CaptureOnce(benchmark::State& state, std::vector<CaptureScene> scenes, double seconds,
                 bool encode) {
  CaptureOptions options;
  options.end = seconds;
  options.encode = encode;
  options.progress = false;
  options.output = "/tmp/ostin-capture-bench-" + std::to_string(getpid()) + ".mp4";
  double shown = 0.0, wall = 0.0;
  for (auto _ : state) {
    Capture capture(options, scenes);
    if (RunCapture<App>(capture, options) != 0) {
      state.SkipWithError("capture failed (see its messages)");
      break;
    }
    shown += capture.ShowSecondsCaptured();
    wall += capture.CaptureWallSeconds();
  }
  std::filesystem::remove(options.output);
  state.counters["show_s_per_wall_s"] = wall > 0.0 ? shown / wall : 0.0;
  state.counters["show_s"] = shown;
}

void BM_Capture(benchmark::State& state) {
  const bool encode = state.range(0) != 0;
  const char* env = getenv("CAPTURE_BENCH_SECONDS");
  const double seconds = env != nullptr ? atof(env) : 20.0;
  if (ShowMediaPresent()) {
    state.SetLabel(encode ? "show, encoded" : "show, no encoding");
    CaptureOnce<Ostin>(state, {{"show", 0.0, 1e9}}, seconds, encode);
  } else {
    state.SetLabel(encode ? "stand-in (no show media), encoded"
                          : "stand-in (no show media), no encoding");
    CaptureOnce<StandInShow>(state, StandInShow::Scenes(), 4.0, encode);
  }
}
BENCHMARK(BM_Capture)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  PlatformSetUpProcess();  // as the capture tool runs the show: its heap settings move frame times
  if (getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  Win32SetMessageBoxAnswer(IDNO);
  Win32SetHiddenWindows(true);
  D3D9SetOffscreen(TRUE);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
