// Records a running application to video the way demos are captured: the program runs on the
// virtual performance counter, one pass of its loop per video frame, so every frame lands at
// its exact time however long it takes to draw. Presented frames are read back through the
// Direct3D substitute's present hook and the sound is pulled from the sound system's offline
// output in step with the frames. Video goes to ffmpeg (H.264), the sound to a temporary PCM
// file; both are put together as MP4 (H.264 + AAC) at the end.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct CaptureOptions {
  std::string output = "ostin.mp4";
  int fps = 30;
  double start = 0.0;  // show seconds
  double end = -1.0;   // show seconds; negative: the end of the show
  DWORD width = 640;
  DWORD height = 480;
  bool encode = true;      // false: benchmark mode, frames are read back and dropped
  bool progress = true;    // progress bar on standard error
  std::string timingFile;  // the timing report is also written here
  std::string hashFile;    // one 64-bit hash per captured raw frame (determinism checks)
  std::string ffmpeg = "ffmpeg";
};

// A stretch of the show's timeline with its name, for the timing report.
struct CaptureScene {
  std::string name;
  double start;
  double end;
};

// Exit codes of the tool beyond 0, 1 (a file it cannot write) and 2 (a bad command line).
enum CaptureExit {
  CAPTURE_NO_FFMPEG = 3,
  CAPTURE_FFMPEG_FAILED = 4,
  CAPTURE_SHOW_FAILED = 5,
  CAPTURE_NO_DEVICE = 6
};

class Capture {
 public:
  Capture(const CaptureOptions& options, std::vector<CaptureScene> scenes);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // Switches to the virtual counter and the offline sound output and, when encoding, checks
  // that ffmpeg runs and starts the video encoder. 0 or a CaptureExit code (message printed).
  int Begin();

  // Called by the captured application around its own calls (CapturedApp).
  void InitStarted();
  void InitFinished(bool bStarted);
  // The application's window or Direct3D device could not be made (what it returned).
  void DeviceFailed(HRESULT hr);
  // Moves the counter to the next pass; false when the stretch to capture is done.
  bool BeforePass();
  void AfterPass(double dPassSeconds);

  // Stops the encoder, muxes the sound in and prints the timing report. 0 or a CaptureExit code.
  int Finish();

  int64_t FramesCaptured() const { return m_iFrame; }
  double ShowSecondsCaptured() const { return static_cast<double>(m_iFrame) / m_options.fps; }
  // Wall seconds from the end of loading to the last frame.
  double CaptureWallSeconds() const { return m_dCaptureEnd - m_dCaptureStart; }

 private:
  static void OnPresent(IDirect3DDevice9* pDevice, void* pUser);
  int64_t FrameTick(int64_t iFrame) const;
  uint64_t SoundFrameAt(int64_t iTick) const;
  void PullSound(uint64_t uUntil, bool bKeep);
  void EmitFrame(double dPassSeconds);
  void ShowProgress(bool bFinal);
  bool Fail(int iCode, const std::string& message);
  std::string TimingReport() const;
  int FinishEncoding();

  CaptureOptions m_options;
  std::vector<CaptureScene> m_scenes;
  int64_t m_iPeriod;       // ticks per video frame
  int64_t m_iSoundOrigin;  // counter reading where the sound timeline starts
  int64_t m_iShowOrigin;   // counter reading at show time 0
  int64_t m_iPassTick;     // counter reading of the pass in progress
  int64_t m_iFrame;        // video frames written
  int64_t m_iFrameCount;   // video frames to write
  int64_t m_iRepeats;      // video frames repeating the one before (nothing presented)
  bool m_bShowStarted;
  HRESULT m_hrDevice = D3D_OK;
  bool m_bPassPending;
  bool m_bSkipping;
  bool m_bPresented;  // the pass in progress presented a picture
  int m_iError;
  std::vector<uint8_t> m_frame;  // last presented frame, B G R A
  std::vector<int16_t> m_pcm;
  std::vector<std::vector<double>> m_passSeconds;  // per scene
  double m_dLoadingSeconds;
  double m_dWallStart;
  double m_dCaptureStart;
  double m_dCaptureEnd;
  double m_dLastProgress;
  FILE* m_pVideo;
  FILE* m_pSound;
  FILE* m_pHashes;
  std::string m_tempDir;
};
