#include "tools/capture/capture.h"

#include <d3d9substitute.h>
#include <dxerr9.h>
#include <fmod.h>
#include <fmodoffline.h>
#include <win32clock.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <utility>

namespace {

constexpr int SOUND_RATE = 44100;  // the show's mixing rate
constexpr int SOUND_CHANNELS = 2;
// Passes before the start time step this far, so skipping ahead renders few frames while the
// show still sees every scene begin and end.
constexpr double SKIP_STEP_SECONDS = 0.25;

double WallSeconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Single quotes for the shell, so paths with spaces or quotes reach ffmpeg intact.
std::string Quote(const std::string& s) {
  std::string quoted = "'";
  for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The video is written under this name beside the output and takes the output's name only once
// ffmpeg has finished it, so an interrupted capture never leaves a file that looks complete.
// The name keeps the extension, from which ffmpeg picks the container.
std::string PartialName(const std::string& output) {
  const std::filesystem::path path(output);
  return (path.parent_path() / (".partial-" + path.filename().string())).string();
}

// How a child program ended, for a message: "exit code N" or "killed by signal N". ffmpeg runs
// under the shell, which reports a command killed by signal N as exit code 128 + N.
std::string Ending(int status) {
  if (status == -1) return "could not be run";
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  const int code = WEXITSTATUS(status);
  if (code > 128 && code < 128 + 64) return "killed by signal " + std::to_string(code - 128);
  return "exit code " + std::to_string(code);
}

uint64_t HashBytes(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t index = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
  return values[std::min(index, values.size() - 1)];
}

std::string Clock(double seconds) {
  const int s = static_cast<int>(std::max(0.0, seconds) + 0.5);
  char text[32];
  snprintf(text, sizeof(text), "%d:%02d", s / 60, s % 60);
  return text;
}

}  // namespace

Capture::Capture(const CaptureOptions& options, std::vector<CaptureScene> scenes)
    : m_options(options),
      m_scenes(std::move(scenes)),
      // Rounded up: the show draws only when more than a thirtieth of a second has passed since
      // its last frame, so at 30 frames a second a period one tick short would skip frames.
      m_iPeriod((WIN32_CLOCK_FREQUENCY + options.fps - 1) / options.fps),
      m_iSoundOrigin(0),
      m_iShowOrigin(0),
      m_iPassTick(0),
      m_iFrame(0),
      m_iFrameCount(0),
      m_iRepeats(0),
      m_bShowStarted(false),
      m_bPassPending(false),
      m_bSkipping(false),
      m_bPresented(false),
      m_iError(0),
      m_frame(static_cast<size_t>(options.width) * options.height * 4, 0),
      m_passSeconds(m_scenes.size() + 1),
      m_dLoadingSeconds(0.0),
      m_dWallStart(WallSeconds()),
      m_dCaptureStart(0.0),
      m_dCaptureEnd(0.0),
      m_dLastProgress(0.0),
      m_pVideo(nullptr),
      m_pSound(nullptr),
      m_pHashes(nullptr) {
  if (m_options.end < 0.0) m_options.end = m_scenes.empty() ? 0.0 : m_scenes.back().end;
  const double length = std::max(0.0, m_options.end - m_options.start);
  m_iFrameCount = static_cast<int64_t>(std::llround(length * m_options.fps));
}

Capture::~Capture() {
  D3D9SetPresentHook(nullptr, nullptr);
  if (m_pVideo != nullptr) pclose(m_pVideo);
  if (m_pSound != nullptr) fclose(m_pSound);
  if (m_pHashes != nullptr) fclose(m_pHashes);
  if (!m_tempDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_tempDir, ignored);
  }
  if (m_options.encode) {
    std::error_code ignored;
    std::filesystem::remove(PartialName(m_options.output), ignored);
  }
}

void Capture::DeviceFailed(HRESULT hr) { m_hrDevice = hr; }

bool Capture::Fail(int iCode, const std::string& message) {
  fprintf(stderr, "\ncapture: %s\n", message.c_str());
  if (m_iError == 0) m_iError = iCode;
  return false;
}

int Capture::Begin() {
  // A dead encoder must show up as a failed write, not kill the process.
  signal(SIGPIPE, SIG_IGN);
  if (!m_options.hashFile.empty()) {
    m_pHashes = fopen(m_options.hashFile.c_str(), "w");
    if (m_pHashes == nullptr) return Fail(1, "cannot write " + m_options.hashFile), m_iError;
  }
  if (m_options.encode) {
    if (system((Quote(m_options.ffmpeg) + " -version >/dev/null 2>&1").c_str()) != 0) {
      Fail(CAPTURE_NO_FFMPEG, "cannot run ffmpeg (\"" + m_options.ffmpeg +
                                  "\"): install Debian's ffmpeg package, pass --ffmpeg PATH, or "
                                  "use --no-encode");
      return m_iError;
    }
    // An output that cannot be written is found out now, not after the whole capture.
    const std::string partial = PartialName(m_options.output);
    const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
      return Fail(1, "cannot write " + m_options.output + ": " + strerror(errno)), m_iError;
    close(fd);
    char pattern[] = "/tmp/ostin-capture-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      return Fail(CAPTURE_FFMPEG_FAILED, "no temporary folder"), m_iError;
    m_tempDir = pattern;
    m_pSound = fopen((m_tempDir + "/sound.pcm").c_str(), "wb");
    std::ostringstream cmd;
    cmd << Quote(m_options.ffmpeg)
        << " -hide_banner -loglevel error -nostdin -y -f rawvideo -pix_fmt bgra -s "
        << m_options.width << "x" << m_options.height << " -r " << m_options.fps
        << " -i - -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p "
        << Quote(m_tempDir + "/video.mkv");
    m_pVideo = popen(cmd.str().c_str(), "w");
    if (m_pSound == nullptr || m_pVideo == nullptr)
      return Fail(CAPTURE_FFMPEG_FAILED, "cannot start ffmpeg"), m_iError;
  }
  Win32ClockUseVirtual(true);
  Win32ClockSetReadStep(WIN32_CLOCK_DEFAULT_READ_STEP);
  FSOUND_Offline_Select(TRUE);
  FSOUND_Offline_SetClock(Win32ClockNow, WIN32_CLOCK_FREQUENCY);
  m_iSoundOrigin = Win32ClockNow();
  D3D9SetPresentHook(&Capture::OnPresent, this);
  return 0;
}

void Capture::InitStarted() { m_dLoadingSeconds = WallSeconds(); }

// The show clock starts at the end of loading. From here nothing busy-waits on the counter, so
// it is frozen between passes and every call in a pass sees the frame's exact time.
void Capture::InitFinished(bool bStarted) {
  m_dLoadingSeconds = WallSeconds() - m_dLoadingSeconds;
  if (!bStarted) return;
  Win32ClockSetReadStep(0);
  m_iShowOrigin = Win32ClockNow();
  m_iPassTick = m_iShowOrigin;
  m_bShowStarted = true;
  m_dCaptureStart = WallSeconds();
}

int64_t Capture::FrameTick(int64_t iFrame) const {
  return m_iShowOrigin + Win32ClockTicksFromSeconds(m_options.start) + iFrame * m_iPeriod;
}

uint64_t Capture::SoundFrameAt(int64_t iTick) const {
  const double seconds =
      static_cast<double>(iTick - m_iSoundOrigin) / static_cast<double>(WIN32_CLOCK_FREQUENCY);
  return static_cast<uint64_t>(std::llround(seconds * SOUND_RATE));
}

bool Capture::BeforePass() {
  if (!m_bShowStarted || m_iError != 0 || m_iFrame >= m_iFrameCount) return false;
  const int64_t first = FrameTick(0);
  m_bSkipping = m_iPassTick + Win32ClockTicksFromSeconds(SKIP_STEP_SECONDS) < first;
  m_iPassTick = m_bSkipping ? m_iPassTick + Win32ClockTicksFromSeconds(SKIP_STEP_SECONDS)
                            : FrameTick(m_iFrame);
  // Rates count from the first captured frame, not from the skip to it.
  if (!m_bSkipping && m_iFrame == 0) m_dCaptureStart = WallSeconds();
  Win32ClockAdvanceTo(m_iPassTick);
  m_bPassPending = true;
  m_bPresented = false;
  return true;
}

void Capture::AfterPass(double dPassSeconds) {
  if (!m_bPassPending) return;
  m_bPassPending = false;
  if (m_bSkipping) {
    PullSound(SoundFrameAt(m_iPassTick), false);
  } else {
    // Sound before the first frame (loading, skipped time) is dropped; then each frame takes
    // its exact share, so the sound is as long as the video.
    if (m_iFrame == 0) PullSound(SoundFrameAt(m_iPassTick), false);
    // The frame time includes the read back: it is where the frame's drawing is waited for, so
    // without it a frame would look as cheap as issuing its calls.
    EmitFrame(dPassSeconds);
  }
  ShowProgress(false);
}

void Capture::PullSound(uint64_t uUntil, bool bKeep) {
  const uint64_t position = FSOUND_Offline_GetPosition();
  if (uUntil <= position) return;
  const int frames = static_cast<int>(uUntil - position);
  m_pcm.assign(static_cast<size_t>(frames) * SOUND_CHANNELS, 0);
  FSOUND_Offline_Render(m_pcm.data(), frames);
  if (bKeep && m_pSound != nullptr &&
      fwrite(m_pcm.data(), sizeof(int16_t), m_pcm.size(), m_pSound) != m_pcm.size())
    Fail(CAPTURE_FFMPEG_FAILED, "cannot write the temporary sound file");
}

void Capture::EmitFrame(double dPassSeconds) {
  const double showTime = m_options.start + static_cast<double>(m_iFrame) / m_options.fps;
  size_t scene = m_scenes.size();  // past the last scene: reported as "after the show"
  for (size_t i = 0; i < m_scenes.size(); i++)
    if (showTime >= m_scenes[i].start && showTime < m_scenes[i].end) scene = i;
  // A pass that drew nothing is no frame time: at more than 30 frames a second the show skips
  // passes, and their cost of a read back alone would pass for the show's frame time.
  if (m_bPresented)
    m_passSeconds[scene].push_back(dPassSeconds);
  else
    m_iRepeats++;

  if (m_pHashes != nullptr)
    fprintf(m_pHashes, "%016llx\n",
            static_cast<unsigned long long>(HashBytes(m_frame.data(), m_frame.size())));
  if (m_pVideo != nullptr && fwrite(m_frame.data(), 1, m_frame.size(), m_pVideo) != m_frame.size())
    Fail(CAPTURE_FFMPEG_FAILED, "ffmpeg stopped taking frames (see its messages above)");
  m_iFrame++;
  m_dCaptureEnd = WallSeconds();
  const uint64_t soundStart = SoundFrameAt(FrameTick(0));
  PullSound(soundStart + static_cast<uint64_t>(std::llround(static_cast<double>(m_iFrame) *
                                                            SOUND_RATE / m_options.fps)),
            true);
}

// Frames the program presents between two captured frames replace each other; a pass that
// presents nothing (the show draws at most 30 frames a second) repeats the last one.
void Capture::OnPresent(IDirect3DDevice9* pDevice, void* pUser) {
  Capture* self = static_cast<Capture*>(pUser);
  if (!self->m_bPassPending || self->m_bSkipping) return;
  IDirect3DSurface9* pBack = nullptr;
  if (FAILED(pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack))) return;
  D3DSURFACE_DESC desc;
  pBack->GetDesc(&desc);
  pBack->Release();
  if (desc.Width != self->m_options.width || desc.Height != self->m_options.height) {
    self->Fail(CAPTURE_SHOW_FAILED, "the back buffer is not the size asked for");
    return;
  }
  D3D9ReadBackBuffer(pDevice, self->m_frame.data(), static_cast<INT>(desc.Width * 4));
  self->m_bPresented = true;
}

void Capture::ShowProgress(bool bFinal) {
  if (!m_options.progress) return;
  const double now = WallSeconds();
  if (!bFinal && now - m_dLastProgress < 0.25) return;
  m_dLastProgress = now;
  const int width = 30;
  auto bar = [width](double done) {
    const int filled = static_cast<int>(std::clamp(done, 0.0, 1.0) * width);
    return std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(width - filled), '-');
  };
  const double elapsed = now - m_dCaptureStart;
  // Before --start the show runs from its beginning in steps of SKIP_STEP_SECONDS, drawing each:
  // that takes a while, and no frame is captured meanwhile.
  if (m_bSkipping) {
    const double shown = static_cast<double>(m_iPassTick - m_iShowOrigin) /
                         static_cast<double>(WIN32_CLOCK_FREQUENCY);
    const double done = m_options.start > 0.0 ? shown / m_options.start : 1.0;
    const double left = done > 0.0 ? elapsed * (1.0 - done) / done : 0.0;
    fprintf(stderr, "\rseeking to %.2f s [%s] %7.2f s  left %s         ", m_options.start,
            bar(done).c_str(), shown, Clock(left).c_str());
    return;
  }
  const double done =
      m_iFrameCount > 0 ? static_cast<double>(m_iFrame) / static_cast<double>(m_iFrameCount) : 1.0;
  const double fps = elapsed > 0.0 ? static_cast<double>(m_iFrame) / elapsed : 0.0;
  const double left = fps > 0.0 ? static_cast<double>(m_iFrameCount - m_iFrame) / fps : 0.0;
  fprintf(stderr, "\r[%s] %7.2f s / %.2f s  %6.1f fps  left %s ", bar(done).c_str(),
          m_options.start + static_cast<double>(m_iFrame) / m_options.fps, m_options.end, fps,
          Clock(left).c_str());
  if (bFinal) fprintf(stderr, "\n");
}

std::string Capture::TimingReport() const {
  std::ostringstream out;
  char line[160];
  snprintf(line, sizeof(line), "%-12s %8s %12s %12s\n", "scene", "frames", "median ms", "p99 ms");
  out << line;
  for (size_t i = 0; i < m_passSeconds.size(); i++) {
    if (m_passSeconds[i].empty()) continue;
    const std::string name = i < m_scenes.size() ? m_scenes[i].name : "(after)";
    snprintf(line, sizeof(line), "%-12s %8zu %12.2f %12.2f\n", name.c_str(),
             m_passSeconds[i].size(), Percentile(m_passSeconds[i], 0.5) * 1000.0,
             Percentile(m_passSeconds[i], 0.99) * 1000.0);
    out << line;
  }
  snprintf(line, sizeof(line),
           "pictures %lld: %lld drawn, %lld repeating the one before (the show draws at most 30 "
           "a second)\n",
           static_cast<long long>(m_iFrame), static_cast<long long>(m_iFrame - m_iRepeats),
           static_cast<long long>(m_iRepeats));
  out << line;
  const double wall = CaptureWallSeconds();
  const double shown = ShowSecondsCaptured();
  snprintf(line, sizeof(line),
           "loading %.2f s (wall)\ncaptured %.2f s of show in %.2f s: %.2f s of show per second\n",
           m_dLoadingSeconds, shown, wall, wall > 0.0 ? shown / wall : 0.0);
  out << line;
  return out.str();
}

int Capture::FinishEncoding() {
  if (m_pSound != nullptr && fclose(m_pSound) != 0)
    Fail(CAPTURE_FFMPEG_FAILED, "cannot write the temporary sound file");
  m_pSound = nullptr;
  const int status = pclose(m_pVideo);
  m_pVideo = nullptr;
  if (status != 0)
    Fail(CAPTURE_FFMPEG_FAILED, "ffmpeg failed to encode the video (" + Ending(status) + ")");
  if (m_iError != 0) return m_iError;
  const std::string partial = PartialName(m_options.output);
  std::ostringstream cmd;
  cmd << Quote(m_options.ffmpeg) << " -hide_banner -loglevel error -nostdin -y -i "
      << Quote(m_tempDir + "/video.mkv") << " -f s16le -ar " << SOUND_RATE << " -ac "
      << SOUND_CHANNELS << " -i " << Quote(m_tempDir + "/sound.pcm")
      << " -map 0:v -map 1:a -c:v copy -c:a aac -b:a 192k -movflags +faststart " << Quote(partial);
  const int muxStatus = system(cmd.str().c_str());
  if (muxStatus != 0)
    return Fail(CAPTURE_FFMPEG_FAILED,
                "ffmpeg failed to write " + m_options.output + " (" + Ending(muxStatus) + ")"),
           m_iError;
  if (rename(partial.c_str(), m_options.output.c_str()) != 0)
    return Fail(1, "cannot write " + m_options.output + ": " + strerror(errno)), m_iError;
  return 0;
}

int Capture::Finish() {
  D3D9SetPresentHook(nullptr, nullptr);
  ShowProgress(true);
  if (FAILED(m_hrDevice))
    Fail(CAPTURE_NO_DEVICE,
         std::string("no Direct3D device could be made (") + DXGetErrorString9(m_hrDevice) +
             "): the graphics driver cannot draw the show (its words are above)");
  else if (!m_bShowStarted)
    Fail(CAPTURE_SHOW_FAILED, "the show did not start (are its media built? see its output above)");
  else if (m_iFrame < m_iFrameCount && m_iError == 0)
    Fail(CAPTURE_SHOW_FAILED, "the show ended after " + std::to_string(m_iFrame) + " of " +
                                  std::to_string(m_iFrameCount) + " frames");
  if (m_pHashes != nullptr) fclose(m_pHashes);
  m_pHashes = nullptr;
  if (m_pVideo != nullptr) {
    const int status = FinishEncoding();
    if (status != 0 && m_iError == 0) m_iError = status;
  }
  const std::string report = TimingReport();
  fputs(report.c_str(), stderr);
  if (!m_options.timingFile.empty()) {
    FILE* f = fopen(m_options.timingFile.c_str(), "w");
    if (f == nullptr || fputs(report.c_str(), f) < 0)
      Fail(1, "cannot write " + m_options.timingFile);
    if (f != nullptr) fclose(f);
  }
  if (m_iError == 0 && m_options.encode)
    fprintf(stderr, "capture: wrote %s\n", m_options.output.c_str());
  return m_iError;
}
