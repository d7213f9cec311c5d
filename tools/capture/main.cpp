// capture: records the show (or a small stand-in) to an MP4 file, frame by frame on a virtual
// clock. Run it from the build folder, where the show finds its media.
#include <windows.h>
#include <win32sdl.h>
#include <d3d9substitute.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "ostin/ostin.h"
#include "tools/capture/capture.h"
#include "tools/capture/capturedapp.h"
#include "tools/capture/standin.h"

namespace {

const char* const SHOW_SCENE_NAMES[NUM_SCENES] = {"BagsLogo", "HeartBeat", "Tunnel", "Group", "Lungs", "Spine", "Neuron"};

std::vector<CaptureScene> ShowScenes() {
  std::vector<CaptureScene> scenes;
  double start = 0.0;
  for (DWORD i = 0; i < NUM_SCENES; i++) {
    scenes.push_back({SHOW_SCENE_NAMES[i], start, start + Ostin::SCENE_DURATIONS[i]});
    start += Ostin::SCENE_DURATIONS[i];
  }
  return scenes;
}

void Usage() {
  fprintf(stderr,
          "usage: capture [options]   (run from the build folder)\n"
          "  -o, --output FILE      MP4 file to write (default ostin.mp4)\n"
          "  --fps N                frames a second (default 30)\n"
          "  --start S, --end S     show seconds to capture (default: the whole show)\n"
          "  --size WxH             picture size (default 640x480)\n"
          "  --no-encode            run without ffmpeg: the show's frame-time benchmark\n"
          "  --timing FILE          also write the timing report to FILE\n"
          "  --frame-hashes FILE    one hash per raw frame, for comparing captures\n"
          "  --ffmpeg PATH          the ffmpeg to run (default ffmpeg)\n"
          "  --stand-in             capture a 4-second stand-in instead of the show\n"
          "  --quiet                no progress bar\n"
          "Without DISPLAY it draws through SDL's off-screen (EGL) driver, or else a private Xvfb.\n");
}

bool ParseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(value);
}

// 0 on success, 1 with a message on a bad command line.
int ParseOptions(int argc, char** argv, CaptureOptions& options, bool& bStandIn) {
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    double number = 0.0;
    if (arg == "--no-encode") options.encode = false;
    else if (arg == "--stand-in") bStandIn = true;
    else if (arg == "--quiet") options.progress = false;
    else if (arg == "-h" || arg == "--help") return Usage(), 2;
    else if (!hasValue) return fprintf(stderr, "capture: unknown option or missing value: %s\n", arg.c_str()), 1;
    else if (arg == "-o" || arg == "--output") options.output = argv[++i];
    else if (arg == "--timing") options.timingFile = argv[++i];
    else if (arg == "--frame-hashes") options.hashFile = argv[++i];
    else if (arg == "--ffmpeg") options.ffmpeg = argv[++i];
    else if (arg == "--fps" && ParseNumber(argv[++i], number) && number >= 1 && number <= 240 && number == std::floor(number))
      options.fps = static_cast<int>(number);
    else if (arg == "--start" && ParseNumber(argv[++i], number) && number >= 0) options.start = number;
    else if (arg == "--end" && ParseNumber(argv[++i], number) && number >= 0) options.end = number;
    else if (arg == "--size") {
      unsigned w = 0, h = 0;
      char extra = 0;
      if (sscanf(argv[++i], "%ux%u%c", &w, &h, &extra) != 2 || w < 16 || h < 16 || w > 4096 || h > 4096 || w % 2 || h % 2)
        return fprintf(stderr, "capture: --size wants an even WxH from 16x16 to 4096x4096\n"), 1;
      options.width = w, options.height = h;
    } else
      return fprintf(stderr, "capture: bad option or value: %s %s\n", arg.c_str(), argv[i]), 1;
  }
  if (options.end >= 0 && options.end <= options.start)
    return fprintf(stderr, "capture: --end must come after --start\n"), 1;
  return 0;
}

// Without an X display the device draws through SDL's off-screen video driver (EGL, Mesa's
// surfaceless platform), which needs nothing else; where that is not available a private Xvfb
// serves for the run (it picks a free display number itself).
bool UseOffscreenVideoDriver() {
  if (getenv("SDL_VIDEODRIVER") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (Win32InitVideo()) {
    fprintf(stderr, "capture: no display set; drawing through SDL's off-screen driver\n");
    return true;
  }
  unsetenv("SDL_VIDEODRIVER");
  return false;
}

pid_t StartPrivateDisplay() {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    freopen("/dev/null", "w", stderr);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  char number[16] = {0};
  ssize_t got = pid > 0 ? read(fds[0], number, sizeof(number) - 1) : -1;
  close(fds[0]);
  if (got <= 0) {
    if (pid > 0) kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
    return -1;
  }
  number[strcspn(number, "\n")] = '\0';
  setenv("DISPLAY", (std::string(":") + number).c_str(), 1);
  fprintf(stderr, "capture: no display set; using a private Xvfb on :%s\n", number);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  CaptureOptions options;
  bool bStandIn = false;
  const int parsed = ParseOptions(argc, argv, options, bStandIn);
  if (parsed != 0) return parsed == 2 ? 0 : 1;

  pid_t xvfb = 0;
  if ((getenv("DISPLAY") == nullptr || *getenv("DISPLAY") == '\0') && !UseOffscreenVideoDriver()) {
    xvfb = StartPrivateDisplay();
    if (xvfb < 0) {
      fprintf(stderr, "capture: no display and Xvfb could not be started (Debian package xvfb)\n");
      return CAPTURE_SHOW_FAILED;
    }
  }
  // The show's start-up question is answered "No" (windowed), and the window stays unmapped.
  Win32SetMessageBoxAnswer(IDNO);
  Win32SetHiddenWindows(true);
  D3D9SetOffscreen(TRUE);
  const int result = bStandIn ? RunCapture<StandInShow>(options, StandInShow::Scenes())
                              : RunCapture<Ostin>(options, ShowScenes());
  if (xvfb > 0) kill(xvfb, SIGTERM), waitpid(xvfb, nullptr, 0);
  return result;
}
