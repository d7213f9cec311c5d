// Sound files to samples (libsndfile) and modules (libopenmpt), with FMOD's error codes.
#include "sound.h"

#include <libopenmpt/libopenmpt.hpp>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <ostream>
#include <tuple>

FMUSIC_MODULE::FMUSIC_MODULE() = default;
FMUSIC_MODULE::~FMUSIC_MODULE() = default;

namespace fmodsub {
namespace {

const int kMaxRate = 384000;

// A missing path and anything that is not a plain file (a folder, a device) are "not found":
// there is no sound file by that name. An empty file is one whose writing went wrong.
int CheckFile(const char* name, struct stat& st) {
  if (!name || stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return FMOD_ERR_FILE_NOTFOUND;
  return st.st_size == 0 ? FMOD_ERR_FILE_BAD : FMOD_ERR_NONE;
}

int CheckFile(const char* name) {
  struct stat st;
  return CheckFile(name, st);
}

// Decoded frames of the files samples were loaded from, while any sample still holds them. A
// file is known by its device, inode, size and modification time, so a rewritten file is
// decoded afresh whatever name it is reached by.
class DecodedFiles {
 public:
  using Key = std::tuple<dev_t, ino_t, off_t, time_t, long>;

  static Key KeyOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  }

  // Fills sample from an earlier decoding of the same file; false when there is none alive.
  bool Find(const Key& key, FSOUND_SAMPLE& sample) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_files.find(key);
    if (found == m_files.end()) return false;
    sample.pcm = found->second.pcm.lock();
    if (!sample.pcm) {
      m_files.erase(found);
      return false;
    }
    sample.channels = found->second.channels;
    sample.rate = found->second.rate;
    sample.frames = found->second.frames;
    return true;
  }

  void Remember(const Key& key, const FSOUND_SAMPLE& sample) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Entries whose samples are all gone are dropped as new ones arrive.
    for (auto it = m_files.begin(); it != m_files.end();)
      it = it->second.pcm.expired() ? m_files.erase(it) : std::next(it);
    m_files[key] = {sample.pcm, sample.channels, sample.rate, sample.frames};
  }

 private:
  struct Entry {
    std::weak_ptr<const std::vector<int16_t>> pcm;
    int channels;
    int rate;
    uint32_t frames;
  };
  std::mutex m_mutex;
  std::map<Key, Entry> m_files;
};

DecodedFiles& TheDecodedFiles() {
  static DecodedFiles files;
  return files;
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
  auto pcm = std::make_shared<std::vector<int16_t>>();
  sf_count_t got;
  while ((got = sf_readf_float(file, chunk.data(), kChunkFrames)) > 0) {
    const size_t values = static_cast<size_t>(got) * info.channels;
    if (pcm->size() / info.channels + got > UINT32_MAX) return FMOD_ERR_MEMORY;
    std::transform(chunk.begin(), chunk.begin() + values, std::back_inserter(*pcm), ToPcm16);
  }
  if (sf_error(file) != SF_ERR_NO_ERROR || pcm->empty()) return FMOD_ERR_FILE_BAD;
  pcm->shrink_to_fit();
  sample.frames = static_cast<uint32_t>(pcm->size() / info.channels);
  sample.pcm = std::move(pcm);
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
  struct stat st;
  if (const int code = CheckFile(name, st)) return code;
  const DecodedFiles::Key key = DecodedFiles::KeyOf(st);
  try {
    auto shared = std::make_unique<FSOUND_SAMPLE>();
    if (TheDecodedFiles().Find(key, *shared)) {
      sample = std::move(shared);
      return FMOD_ERR_NONE;
    }
  } catch (const std::bad_alloc&) {
    return FMOD_ERR_MEMORY;
  }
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
      if (code == FMOD_ERR_NONE) {
        TheDecodedFiles().Remember(key, *loaded);
        sample = std::move(loaded);
      }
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
    const int probe =
        openmpt::probe_file_header(openmpt::probe_file_header_flags_default2,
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
