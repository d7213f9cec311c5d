// Sound files to samples (libsndfile) and modules (libopenmpt), with FMOD's error codes.
#include "sound.h"

#include <libopenmpt/libopenmpt.hpp>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <new>
#include <ostream>

FMUSIC_MODULE::FMUSIC_MODULE() = default;
FMUSIC_MODULE::~FMUSIC_MODULE() = default;

namespace fmodsub {
namespace {

const int kMaxRate = 384000;

// A missing path and anything that is not a plain file (a folder, a device) are "not found":
// there is no sound file by that name. An empty file is one whose writing went wrong.
int CheckFile(const char* name) {
  struct stat st;
  if (!name || stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return FMOD_ERR_FILE_NOTFOUND;
  return st.st_size == 0 ? FMOD_ERR_FILE_BAD : FMOD_ERR_NONE;
}

int16_t ToPcm16(float v) {
  const float scaled = std::clamp(v * 32768.0f, -32768.0f, 32767.0f);
  return static_cast<int16_t>(std::lrint(scaled));
}

// libsndfile tells "not a format I know" apart from everything else that goes wrong while
// opening (bad headers, unreadable bytes): the first is FMOD's unknown format, the rest a bad file.
int OpenErrorCode(int sfError) {
  if (sfError == SF_ERR_UNRECOGNISED_FORMAT || sfError == SF_ERR_UNSUPPORTED_ENCODING)
    return FMOD_ERR_FILE_FORMAT;
  return FMOD_ERR_FILE_BAD;
}

// Reads every frame; the frame count in the header is not trusted (MP3 gives an estimate).
int ReadFrames(SNDFILE* file, const SF_INFO& info, FSOUND_SAMPLE& sample) {
  const int kChunkFrames = 4096;
  std::vector<float> chunk(static_cast<size_t>(kChunkFrames) * info.channels);
  sf_count_t got;
  while ((got = sf_readf_float(file, chunk.data(), kChunkFrames)) > 0) {
    const size_t values = static_cast<size_t>(got) * info.channels;
    if (sample.pcm.size() / info.channels + got > UINT32_MAX) return FMOD_ERR_MEMORY;
    std::transform(chunk.begin(), chunk.begin() + values, std::back_inserter(sample.pcm), ToPcm16);
  }
  if (sf_error(file) != SF_ERR_NO_ERROR || sample.pcm.empty()) return FMOD_ERR_FILE_BAD;
  sample.frames = static_cast<uint32_t>(sample.pcm.size() / info.channels);
  return FMOD_ERR_NONE;
}

bool ReadWholeFile(const char* name, std::vector<char>& data) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool IsTrackerType(const std::string& type) {
  return type == "it" || type == "xm" || type == "s3m" || type == "mod";
}

}  // namespace

int LoadSampleFile(const char* name, std::unique_ptr<FSOUND_SAMPLE>& sample) {
  if (const int code = CheckFile(name)) return code;
  SF_INFO info{};
  SNDFILE* file = sf_open(name, SFM_READ, &info);
  if (!file) return OpenErrorCode(sf_error(nullptr));
  int code = FMOD_ERR_NONE;
  if (info.channels < 1 || info.channels > 2)
    code = FMOD_ERR_FILE_FORMAT;
  else if (info.samplerate < 1 || info.samplerate > kMaxRate)
    code = FMOD_ERR_FILE_BAD;
  else {
    try {
      auto loaded = std::make_unique<FSOUND_SAMPLE>();
      loaded->channels = info.channels;
      loaded->rate = info.samplerate;
      code = ReadFrames(file, info, *loaded);
      if (code == FMOD_ERR_NONE) sample = std::move(loaded);
    } catch (const std::bad_alloc&) {
      code = FMOD_ERR_MEMORY;
    }
  }
  sf_close(file);
  return code;
}

int LoadModuleFile(const char* name, std::unique_ptr<FMUSIC_MODULE>& module) {
  if (const int code = CheckFile(name)) return code;
  try {
    std::vector<char> data;
    if (!ReadWholeFile(name, data)) return FMOD_ERR_FILE_BAD;
    const int probe = openmpt::probe_file_header(
        openmpt::probe_file_header_flags_default2,
        reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    if (probe != openmpt::probe_file_header_result_success) return FMOD_ERR_FILE_FORMAT;
    auto loaded = std::make_unique<FMUSIC_MODULE>();
    // A stream without a buffer swallows the library's warnings: standard output carries only
    // the program's own lines. The song keeps a reference to it while it lives.
    loaded->log = std::make_unique<std::ostream>(nullptr);
    loaded->song = std::make_unique<openmpt::module>(data, *loaded->log);
    if (!IsTrackerType(loaded->song->get_metadata("type"))) return FMOD_ERR_FILE_FORMAT;
    loaded->song->set_repeat_count(-1);
    module = std::move(loaded);
    return FMOD_ERR_NONE;
  } catch (const std::bad_alloc&) {
    return FMOD_ERR_MEMORY;
  } catch (const openmpt::exception&) {
    // The header looked like a module but the rest does not hold together.
    return FMOD_ERR_FILE_BAD;
  }
}

}  // namespace fmodsub
