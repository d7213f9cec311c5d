// Sound files to samples (libsndfile) and modules (libopenmpt), with FMOD's error codes.
#include "sound.h"
#include "stream.h"

#include <libopenmpt/libopenmpt.hpp>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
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

// The whole file as bytes, read in large pieces.
template <class Byte>
bool ReadWholeFile(const char* name, std::vector<Byte>& data) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  data.clear();
  const size_t kPiece = 1 << 20;
  while (in) {
    const size_t at = data.size();
    data.resize(at + kPiece);
    in.read(reinterpret_cast<char*>(data.data() + at), static_cast<std::streamsize>(kPiece));
    data.resize(at + static_cast<size_t>(in.gcount()));
  }
  data.shrink_to_fit();
  return !in.bad();
}

// The loaded sounds of the files samples were loaded from, while any sample still holds them. A
// file is known by its device, inode, size and modification time, so a rewritten file is
// loaded afresh whatever name it is reached by.
class LoadedFiles {
 public:
  using Key = std::tuple<dev_t, ino_t, off_t, time_t, long>;

  static Key KeyOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  }

  // The sound of an earlier load of the same file; null when there is none alive.
  std::shared_ptr<const EncodedSound> Find(const Key& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_files.find(key);
    if (found == m_files.end()) return nullptr;
    std::shared_ptr<const EncodedSound> sound = found->second.lock();
    if (!sound) m_files.erase(found);
    return sound;
  }

  void Remember(const Key& key, const std::shared_ptr<const EncodedSound>& sound) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Entries whose samples are all gone are dropped as new ones arrive.
    for (auto it = m_files.begin(); it != m_files.end();)
      it = it->second.expired() ? m_files.erase(it) : std::next(it);
    m_files[key] = sound;
  }

 private:
  std::mutex m_mutex;
  std::map<Key, std::weak_ptr<const EncodedSound>> m_files;
};

LoadedFiles& TheLoadedFiles() {
  static LoadedFiles files;
  return files;
}

// libsndfile tells "not a format I know" apart from everything else that goes wrong while
// opening (bad headers, unreadable bytes): the first is FMOD's unknown format, the rest a bad file.
int OpenErrorCode(int sfError) {
  if (sfError == SF_ERR_UNRECOGNISED_FORMAT || sfError == SF_ERR_UNSUPPORTED_ENCODING)
    return FMOD_ERR_FILE_FORMAT;
  return FMOD_ERR_FILE_BAD;
}

// libsndfile knows some files without a header (raw telephone and voice codecs) by the ending
// of their name, which the bytes in memory lack: the format it finds opening the file by name
// is the one the bytes are read as. Nothing when that does not make them a headerless file.
void LearnRawFormat(const char* name, EncodedSound& sound) {
  SF_INFO info{};
  SNDFILE* file = sf_open(name, SFM_READ, &info);
  if (!file) return;
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) {
    sound.rawFormat = info.format;
    sound.channels = info.channels;
    sound.rate = info.samplerate;
  }
  sf_close(file);
}

// Decodes every frame to find the exact count (MP3 headers give an estimate) and any damage.
int CheckFrames(SoundReader& reader, EncodedSound& sound) {
  const uint32_t kChunkFrames = 4096;
  std::vector<int16_t> chunk(static_cast<size_t>(kChunkFrames) * sound.channels);
  uint64_t frames = 0;
  uint32_t got;
  while ((got = reader.Read(chunk.data(), kChunkFrames)) > 0) {
    if (frames == 0) std::copy_n(chunk.begin(), sound.channels, sound.first);
    frames += got;
    if (frames > UINT32_MAX) return FMOD_ERR_MEMORY;
  }
  if (reader.Failed() || frames == 0) return FMOD_ERR_FILE_BAD;
  sound.frames = static_cast<uint32_t>(frames);
  return FMOD_ERR_NONE;
}

// The file's bytes, decoded once end to end; FMOD_ERR_NONE or the FMOD error code.
int LoadSound(const char* name, std::shared_ptr<EncodedSound>& loaded) {
  auto sound = std::make_shared<EncodedSound>();
  if (!ReadWholeFile(name, sound->bytes)) return FMOD_ERR_FILE_BAD;
  SF_INFO info;
  int sfError;
  std::unique_ptr<SoundReader> reader = SoundReader::Open(sound, info, sfError);
  if (!reader && sfError == SF_ERR_UNRECOGNISED_FORMAT) {
    LearnRawFormat(name, *sound);
    if (sound->rawFormat) reader = SoundReader::Open(sound, info, sfError);
  }
  if (!reader) return OpenErrorCode(sfError);
  if (info.channels < 1 || info.channels > 2) return FMOD_ERR_FILE_FORMAT;
  if (info.samplerate < 1 || info.samplerate > kMaxRate) return FMOD_ERR_FILE_BAD;
  sound->channels = info.channels;
  sound->rate = info.samplerate;
  if (const int code = CheckFrames(*reader, *sound)) return code;
  loaded = std::move(sound);
  return FMOD_ERR_NONE;
}

bool IsTrackerType(const std::string& type) {
  return type == "it" || type == "xm" || type == "s3m" || type == "mod";
}

}  // namespace

int LoadSampleFile(const char* name, std::unique_ptr<FSOUND_SAMPLE>& sample) {
  struct stat st;
  if (const int code = CheckFile(name, st)) return code;
  const LoadedFiles::Key key = LoadedFiles::KeyOf(st);
  try {
    auto loaded = std::make_unique<FSOUND_SAMPLE>();
    loaded->sound = TheLoadedFiles().Find(key);
    if (!loaded->sound) {
      std::shared_ptr<EncodedSound> sound;
      if (const int code = LoadSound(name, sound)) return code;
      TheLoadedFiles().Remember(key, sound);
      loaded->sound = std::move(sound);
    }
    sample = std::move(loaded);
    return FMOD_ERR_NONE;
  } catch (const std::bad_alloc&) {
    return FMOD_ERR_MEMORY;
  }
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
