// capture: records the show (or a small stand-in) to an MP4 file, frame by frame on a virtual
// clock. It runs from any folder: the show's media come from the build's or the install's media
// folder, or the one given with --media.
#include <windows.h>
#include <win32sdl.h>
#include <d3d9substitute.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "ostin/ostin.h"
#include "platform/processsetup.h"
#include "tools/capture/capture.h"
#include "tools/capture/capturedapp.h"
#include "tools/capture/standin.h"
#include "tools/common/commandline.h"
#include "tools/common/datafolder.h"
#include "tools/common/leakreport.h"
#include "tools/common/outputpath.h"

namespace {

std::vector<CaptureScene> ShowScenes() {
  std::vector<CaptureScene> scenes;
  double start = 0.0;
  for (const Ostin::SceneEntry& entry : Ostin::SCENES) {
    scenes.push_back({entry.szName, start, start + entry.fDuration});
    start += entry.fDuration;
  }
  return scenes;
}

// 0 or more to exit with that status, -1 to go on.
int ParseOptions(int argc, char** argv, CaptureOptions& options, bool& bStandIn,
                 std::string& media) {
  CLI::App app(
      "Records the show to an MP4 file (H.264 and AAC through ffmpeg), frame by frame on a virtual "
      "clock. "
      "Without DISPLAY it draws through SDL's off-screen (EGL) driver, or else a private Xvfb.",
      "capture");
  app.add_option("-o,--output", options.output, "MP4 file to write (default ostin.mp4)")
      ->type_name("FILE");
  app.add_option("--fps", options.fps,
                 "frames a second (default 30); the show draws at most 30 frames a second, so "
                 "above 30 pictures "
                 "repeat (at 60 each one twice)")
      ->check(CLI::Range(1, 240).description(""))
      ->type_name("N");
  app.add_option("--start", options.start, "show second to start at (default 0)")
      ->check(CLI::NonNegativeNumber.description(""))
      ->type_name("S");
  app.add_option("--end", options.end, "show second to end at (default: the end of the show)")
      ->check(CLI::NonNegativeNumber.description(""))
      ->type_name("S");
  CommandLine::AddSize(app, options.width, options.height, 16, CommandLine::MAX_PICTURE_SIDE, true,
                       "; another shape than 4:3 shows a wider (or taller) view with the same "
                       "vertical field of view");
  app.add_flag(
      "--no-encode", [&options](int64_t) { options.encode = false; },
      "run without ffmpeg: the show's frame-time benchmark");
  app.add_option("--timing", options.timingFile, "also write the timing report to FILE")
      ->type_name("FILE");
  app.add_option("--frame-hashes", options.hashFile,
                 "one hash per raw frame, for comparing captures")
      ->type_name("FILE");
  app.add_option("--ffmpeg", options.ffmpeg, "the ffmpeg to run (default ffmpeg)")
      ->type_name("PATH");
  app.add_flag("--stand-in", bStandIn, "capture a 4-second stand-in instead of the show");
  app.add_flag(
      "--quiet", [&options](int64_t) { options.progress = false; }, "no progress bar");
  app.add_option("--media", media,
                 "the show's media folder (default: the build's or the install's)")
      ->type_name("DIR");
  return CommandLine::Parse(app, argc, argv);
}

// The stretch to capture must lie within the timeline; refused before anything runs.
int CheckStretch(CaptureOptions& options, const std::vector<CaptureScene>& scenes) {
  const double length = scenes.empty() ? 0.0 : scenes.back().end;
  if (options.end < 0.0) options.end = length;
  if (options.end > length) {
    fprintf(stderr, "capture: --end %g is past the end of the show (%g s)\n", options.end, length);
    return CommandLine::BAD_COMMAND_LINE;
  }
  if (options.end <= options.start) {
    fprintf(stderr, "capture: --end must come after --start\n");
    return CommandLine::BAD_COMMAND_LINE;
  }
  return -1;
}

// Every file the capture writes is checked before the show starts: a capture takes minutes, and
// one that could only fail at its end wastes them. ffmpeg picks the container by the output's
// extension; these hold H.264 and AAC.
int CheckOutputs(const CaptureOptions& options) {
  if (options.encode) {
    if (!OutputPath::CheckFile(options.output, "capture")) return 1;
    if (!OutputPath::HasExtension(options.output, {".mp4", ".m4v", ".mov", ".mkv"})) {
      fprintf(stderr,
              "capture: -o %s: ffmpeg picks the container by the name's extension; give one "
              "ending in .mp4 (or .m4v, .mov, .mkv)\n",
              options.output.c_str());
      return CommandLine::BAD_COMMAND_LINE;
    }
  }
  for (const std::string* path : {&options.timingFile, &options.hashFile})
    if (!path->empty() && !OutputPath::CheckFile(*path, "capture")) return 1;
  return -1;
}

// Whether a Direct3D device can be made through SDL's off-screen driver: EGL may initialise and
// still make no OpenGL context. Tried in a child process, so that this one's video is not yet
// set up when the answer is no and a private Xvfb serves instead.
bool OffscreenDeviceWorks() {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 1;
    if (Win32InitVideo()) {
      D3D9SetOffscreen(TRUE);
      IDirect3D9* pD3D = Direct3DCreate9(D3D_SDK_VERSION);
      D3DPRESENT_PARAMETERS params{};
      params.BackBufferWidth = params.BackBufferHeight = 16;
      params.BackBufferFormat = D3DFMT_X8R8G8B8;
      params.SwapEffect = D3DSWAPEFFECT_DISCARD;
      params.Windowed = TRUE;
      IDirect3DDevice9* pDevice = nullptr;
      if (pD3D != nullptr &&
          SUCCEEDED(pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                       D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &pDevice))) {
        pDevice->Release();
        code = 0;
      }
      if (pD3D != nullptr) pD3D->Release();
    }
    _exit(code);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Without an X display the device draws through SDL's off-screen video driver (EGL, Mesa's
// surfaceless platform), which needs nothing else; where that is not available, or makes no
// device, a private Xvfb serves for the run (it picks a free display number itself).
bool UseOffscreenVideoDriver() {
  if (getenv("SDL_VIDEODRIVER") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (OffscreenDeviceWorks() && Win32InitVideo()) {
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
    // Without -noreset the server resets whenever its last client leaves, and a connection
    // made meanwhile fails.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
           "tcp", "-noreset", (char*)nullptr);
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
  PlatformSetUpProcess();
  LeakReport::ForTool();
  CaptureOptions options;
  bool bStandIn = false;
  std::string media;
  int status = ParseOptions(argc, argv, options, bStandIn, media);
  if (status >= 0) return status;
  const std::vector<CaptureScene> scenes = bStandIn ? StandInShow::Scenes() : ShowScenes();
  status = CheckStretch(options, scenes);
  if (status >= 0) return status;
  // The show reads media/... from its working folder: the files named here are made absolute first.
  for (std::string* path : {&options.output, &options.timingFile, &options.hashFile})
    *path = DataFolder::Absolute(*path);
  if (options.ffmpeg.find('/') != std::string::npos)
    options.ffmpeg = DataFolder::Absolute(options.ffmpeg);
  status = CheckOutputs(options);
  if (status >= 0) return status;
  if (!bStandIn && !DataFolder::UseMedia(media, "capture")) return CAPTURE_SHOW_FAILED;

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
  const int result =
      bStandIn ? RunCapture<StandInShow>(options, scenes) : RunCapture<Ostin>(options, scenes);
  if (xvfb > 0) {
    // The server goes only after the last connection to it: Xlib ends a process (with status
    // 1) whose server vanishes under a connection still open.
    SDL_Quit();
    kill(xvfb, SIGTERM), waitpid(xvfb, nullptr, 0);
  }
  return result;
}
