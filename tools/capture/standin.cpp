#include "tools/capture/standin.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "game/utils/system/timer.h"

namespace {

const double SCENE_SECONDS = 2.0;
const int SOUND_RATE = 44100;

void Put16(FILE* f, uint16_t v) { fputc(v & 0xff, f), fputc(v >> 8, f); }
void Put32(FILE* f, uint32_t v) { Put16(f, v & 0xffff), Put16(f, v >> 16); }

// One second of a 440 Hz tone followed by one of 660 Hz, mono 16-bit: looped it is loud enough
// to find in the capture and changes often enough to show the sound is in step.
bool WriteToneWav(const std::string& path) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // 2 * 44100 = 88200 samples: the first SOUND_RATE of them at 440 Hz, the rest at 660 Hz.
  const uint32_t frames = 2 * SOUND_RATE;
  // The RIFF size counts what follows its own field: 36 header bytes plus the data, here 36 +
  // 88200 * 2 = 176436.
  fwrite("RIFF", 1, 4, f), Put32(f, 36 + frames * 2), fwrite("WAVEfmt ", 1, 8, f);
  // The fmt chunk: 16 bytes long, PCM (1), one channel, the rate, bytes a second (rate * 2 for one
  // 16-bit channel), block alignment 2, 16 bits a sample.
  Put32(f, 16), Put16(f, 1), Put16(f, 1), Put32(f, SOUND_RATE), Put32(f, SOUND_RATE * 2),
      Put16(f, 2), Put16(f, 16);
  fwrite("data", 1, 4, f), Put32(f, frames * 2);
  for (uint32_t i = 0; i < frames; i++) {
    const double hz = i < static_cast<uint32_t>(SOUND_RATE) ? 440.0 : 660.0;
    // 12000 stays inside the int16 range, and going through int16_t writes negative samples as
    // two's complement, low byte first.
    Put16(f, static_cast<uint16_t>(
                 static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * hz * i / SOUND_RATE))));
  }
  return fclose(f) == 0;
}

}  // namespace

StandInShow::StandInShow() : m_pShowTimer(nullptr), m_pSound(nullptr) {}

StandInShow::~StandInShow() { Shutdown(); }

std::vector<CaptureScene> StandInShow::Scenes() {
  return {{"StandInA", 0.0, SCENE_SECONDS}, {"StandInB", SCENE_SECONDS, 2 * SCENE_SECONDS}};
}

void StandInShow::Init() {
  m_soundFile = "/tmp/ostin-standin-" + std::to_string(getpid()) + ".wav";
  // If any step fails, the application is closed with no timer, so Update and Render then do
  // nothing.
  if (!FSOUND_Init(SOUND_RATE, 8, 0) || !WriteToneWav(m_soundFile) ||
      (m_pSound = FSOUND_Sample_Load(FSOUND_FREE, m_soundFile.c_str(), FSOUND_LOOP_NORMAL, 0, 0)) ==
          nullptr) {
    printf("Stand-in: the sound could not be set up.\n");
    Close();
    return;
  }
  FSOUND_PlaySound(FSOUND_FREE, m_pSound);
  m_pShowTimer = new Timer();
  m_pShowTimer->Start(false);
}

void StandInShow::Shutdown() {
  delete m_pShowTimer;
  m_pShowTimer = nullptr;
  if (m_pSound != nullptr) FSOUND_Sample_Free(m_pSound);
  m_pSound = nullptr;
  FSOUND_Close();
  // Clearing the name keeps the second Shutdown, from the destructor, from removing anything.
  if (!m_soundFile.empty()) remove(m_soundFile.c_str());
  m_soundFile.clear();
}

void StandInShow::Update() {
  if (m_pShowTimer != nullptr && m_pShowTimer->GetSeconds() >= 2 * SCENE_SECONDS) Close();
}

// Scene A: a red square sliding right over a dark background; scene B: a green one sliding down
// over a blue background.
void StandInShow::Render() {
  IDirect3DDevice9* pDevice = GetDevice();
  if (m_pShowTimer == nullptr || pDevice == nullptr) return;
  const double t = m_pShowTimer->GetSeconds();
  const bool sceneA = t < SCENE_SECONDS;
  // Phase runs from 0 to 1 within each scene. At t = 3.0, fmod gives 1.0 and the phase is 0.5, so
  // scene B's square is halfway down.
  const double phase = std::fmod(t, SCENE_SECONDS) / SCENE_SECONDS;
  // The square's side is a quarter of the height: 120 at 480.
  const LONG w = static_cast<LONG>(GetWidth()), h = static_cast<LONG>(GetHeight()), size = h / 4;
  // At 640x480 and phase 0.5, x = 0.5 * (640 - 120) = 260.
  const LONG x = sceneA ? static_cast<LONG>(phase * static_cast<double>(w - size)) : (w - size) / 2;
  const LONG y = sceneA ? (h - size) / 2 : static_cast<LONG>(phase * static_cast<double>(h - size));
  const D3DRECT square = {x, y, x + size, y + size};
  // The first Clear fills the whole target and the second fills only the square; they do all the
  // drawing.
  pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, sceneA ? 0xff202020 : 0xff102060, 1.0f, 0);
  pDevice->Clear(1, &square, D3DCLEAR_TARGET, sceneA ? 0xffe02020 : 0xff20e040, 1.0f, 0);
  pDevice->BeginScene();
  pDevice->EndScene();
  Present();
}
