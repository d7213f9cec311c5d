// Sound files to samples: the formats the show ships, and the error codes of files it cannot use.
#include "fixtures.h"

#include <sndfile.h>

#include <cstdlib>

namespace fmodtest {
namespace {

using Loading = OfflineSound;

// Walks back from the end over frames whose left and right values are both zero and returns how
// many frames remain. Frame f sits at 2f and 2f + 1 of the interleaved buffer. An empty or
// all-silent buffer gives 0.
size_t PlayedFrames(const std::vector<int16_t>& pcm) {
  size_t end = pcm.size() / 2;
  while (end > 0 && pcm[2 * end - 1] == 0 && pcm[2 * end - 2] == 0) --end;
  return end;
}

TEST_F(Loading, EveryFormatPlaysAtItsLevelForItsDuration) {
  struct Case {
    const char* file;
    int format;
    int channels;
    int rate;
    double levelTolerance;  // lossy codecs change the waveform a little
  };
  const Case cases[] = {
      {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.01},
      {"b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 22050, 0.01},
      {"c.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, 0.15},
      {"d.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, 0.15},
  };
  // Each file holds the same duration at its own rate, so the 22050 Hz FLAC gets 8820 * 22050 /
  // 44100 = 4410 frames.
  const size_t kFrames = 8820;  // 0.2 s at 44.1 kHz
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const size_t frames = kFrames * c.rate / 44100;
    std::vector<float> sine;
    // Each mono value is repeated once per channel to build interleaved frames, so the stereo
    // files carry the same sine on both sides.
    for (float v : Sine(frames, 1000.0, c.rate, 0.5f)) sine.insert(sine.end(), c.channels, v);
    WriteSound(m_dir.Path(c.file), c.format, c.channels, c.rate, sine);
    FSOUND_SAMPLE* sample =
        FSOUND_Sample_Load(FSOUND_FREE, m_dir.Path(c.file).c_str(), FSOUND_2D, 0, 0);
    ASSERT_NE(sample, nullptr) << "error " << FSOUND_GetError();
    EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_NONE);
    FSOUND_PlaySound(FSOUND_FREE, sample);
    // Rendering twice the sound's length leaves a silent tail, so PlayedFrames finds where the
    // sound stopped rather than the end of the buffer.
    const auto pcm = Render(2 * kFrames);
    EXPECT_NEAR(static_cast<double>(PlayedFrames(pcm)), kFrames, kFrames * 0.02);
    // A 0.5 amplitude should peak near 16384 of 32768, within 1% for lossless files and 15% for
    // lossy ones; the length may differ by 2%, about 176 frames.
    EXPECT_NEAR(PeakOf(pcm) / 32768.0, 0.5, 0.5 * c.levelTolerance);
    FSOUND_Sample_Free(sample);
  }
}

// libsndfile reads a file with no header as 8 kHz mono mu-law when its name ends in ".au"; such
// a sample plays for its length like any other.
TEST_F(Loading, AHeaderlessFileKnownByItsNameEndingPlays) {
  const std::string path = m_dir.Path("tone.au");
  // 800 one-byte frames at 8 kHz last 0.1 s, which resamples to 4410 frames at the mixing rate.
  WriteBytes(path, std::vector<uint8_t>(800, 0x9f));  // a constant level
  FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), FSOUND_2D, 0, 0);
  ASSERT_NE(sample, nullptr) << "error " << FSOUND_GetError();
  FSOUND_PlaySound(FSOUND_FREE, sample);
  const auto pcm = Render(10000);
  EXPECT_NEAR(static_cast<double>(PlayedFrames(pcm)), 4410, 1);  // 0.1 s at 44.1 kHz
  // A frame well inside the sound must be non-zero, so the file really sounds and does not merely
  // last.
  EXPECT_NE(pcm[2 * 2000], 0);
}

TEST_F(Loading, FilesThatCannotBeUsedGiveFmodsErrorCodes) {
  WriteWav(m_dir.Path("good.wav"), 1, 44100, Constant(1000, 0.25f));
  WriteSound(m_dir.Path("good.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100,
             Sine(20000, 440.0, 44100, 0.5f));
  const auto wav = ReadBytes(m_dir.Path("good.wav"));
  auto flac = ReadBytes(m_dir.Path("good.flac"));
  // The first half of the FLAC is left as written and only the second half is altered, so the file
  // is expected to fail as a bad file rather than as an unknown format.
  for (size_t i = flac.size() / 2; i < flac.size(); ++i) flac[i] ^= 0x5a;
  WriteBytes(m_dir.Path("damaged.flac"), flac);
  // Keeps only the first 20 bytes of a valid WAV: a file that begins properly but is cut short.
  WriteBytes(m_dir.Path("cut.wav"), std::vector<uint8_t>(wav.begin(), wav.begin() + 20));
  const std::string text = "these are notes, not sound\n";
  WriteBytes(m_dir.Path("notes.wav"), std::vector<uint8_t>(text.begin(), text.end()));
  WriteBytes(m_dir.Path("empty.mp3"), {});
  WriteSound(m_dir.Path("surround.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 44100,
             Constant(300, 0.1f));

  struct Case {
    std::string name;
    int error;
  };
  const Case cases[] = {
      {m_dir.Path("missing.wav"), FMOD_ERR_FILE_NOTFOUND},
      {m_dir.Path(""), FMOD_ERR_FILE_NOTFOUND},  // a folder
      {m_dir.Path("notes.wav"), FMOD_ERR_FILE_FORMAT},
      {m_dir.Path("surround.wav"), FMOD_ERR_FILE_FORMAT},
      {m_dir.Path("empty.mp3"), FMOD_ERR_FILE_BAD},
      {m_dir.Path("cut.wav"), FMOD_ERR_FILE_BAD},
      {m_dir.Path("damaged.flac"), FMOD_ERR_FILE_BAD},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FSOUND_Sample_Load(FSOUND_FREE, c.name.c_str(), FSOUND_2D, 0, 0), nullptr) << c.name;
    EXPECT_EQ(FSOUND_GetError(), c.error) << c.name;
  }
  // The failures leave nothing behind and the system goes on working.
  EXPECT_NE(FSOUND_Sample_Load(FSOUND_FREE, m_dir.Path("good.wav").c_str(), FSOUND_2D, 0, 0),
            nullptr);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_NONE);
}

TEST_F(Loading, LoadsOfMemoryRawDataOrPartsOfFilesAreRefused) {
  const std::string path = m_dir.Path("good.wav");
  WriteWav(path, 1, 44100, Constant(100, 0.25f));
  struct Case {
    int index;
    const char* name;
    unsigned int mode;
    int offset;
    int length;
  };
  // Each case breaks one rule of this load, and each is refused with the invalid-parameter code:
  // no name, loading from memory, raw data, a non-zero offset, and a fixed sample index instead of
  // FSOUND_FREE.
  const Case cases[] = {
      {FSOUND_FREE, nullptr, FSOUND_2D, 0, 0},
      {FSOUND_FREE, path.c_str(), FSOUND_2D | FSOUND_LOADMEMORY, 0, 100},
      {FSOUND_FREE, path.c_str(), FSOUND_2D | FSOUND_LOADRAW, 0, 0},
      {FSOUND_FREE, path.c_str(), FSOUND_2D, 44, 0},
      {3, path.c_str(), FSOUND_2D, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FSOUND_Sample_Load(c.index, c.name, c.mode, c.offset, c.length), nullptr);
    EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM);
  }
  // FSOUND_UNMANAGED is accepted, unlike a fixed index.
  EXPECT_NE(FSOUND_Sample_Load(FSOUND_UNMANAGED, path.c_str(), FSOUND_2D, 0, 0), nullptr);
}

}  // namespace
}  // namespace fmodtest
