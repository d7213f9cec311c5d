// The capture loop around an application: every pass of its message loop is one step of the
// capture (see Capture), and RunCapture drives a whole recording.
#pragma once

#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "tools/capture/capture.h"

namespace capture_detail {
inline double WallSeconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}
}  // namespace capture_detail

// Wraps an application so that every pass of its loop is one step of the capture.
template <class App>
class CapturedApp : public App {
 public:
  explicit CapturedApp(Capture& capture) : m_capture(capture), m_dPassStart(0.0) {}

  void Init() override {
    m_capture.InitStarted();
    App::Init();
    m_capture.InitFinished(!this->m_bClosing);
  }
  void Update() override {
    if (!m_capture.BeforePass()) {
      this->Close();
      return;
    }
    m_dPassStart = capture_detail::WallSeconds();
    App::Update();
  }
  void Render() override {
    App::Render();
    m_capture.AfterPass(capture_detail::WallSeconds() - m_dPassStart);
  }

 private:
  Capture& m_capture;
  double m_dPassStart;
};

// Runs App under capture and returns 0 or a CaptureExit code; the capture is left for its report.
template <class App>
int RunCapture(Capture& capture, const CaptureOptions& options) {
  int result = capture.Begin();
  if (result != 0) return result;
  {
    CapturedApp<App> app(capture);
    if (app.SetDisplayMode(options.width, options.height, false, false) < 0) {
      fprintf(stderr, "capture: the %ux%u window or device could not be made\n", options.width,
              options.height);
      return CAPTURE_SHOW_FAILED;
    }
    if (app.Run() != 0) capture.DeviceFailed(app.GetCreationFailure());
  }
  return capture.Finish();
}

template <class App>
int RunCapture(const CaptureOptions& options, std::vector<CaptureScene> scenes) {
  Capture capture(options, std::move(scenes));
  return RunCapture<App>(capture, options);
}
