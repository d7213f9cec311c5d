/*
 * Keeps compiled programs as cache entries and finds them again. ProgramKey hashes the compile's
 * inputs. EncodeEntry writes a head message, one message per include request the compile made, the
 * result, and a checksum over everything before it. DecodeEntry checks all of these, then replays
 * each recorded include through the IncludeLog and refuses the entry if any file's hash differs
 * now. FindCompiled tries the folders of CacheFolders in order, while KeepCompiled writes only to
 * the user's cache.
 */
#include "programcache.h"

#include <unistd.h>
#include <xxhash.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "protocol.h"

namespace d3dx9 {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEntryWord = "ostin-program";

// 128-bit XXH3 as 32 lowercase hex digits, high half first; text holds the 32 digits and the
// terminator.
std::string Hash(const std::string& bytes) {
  const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
  char text[33];
  std::snprintf(text, sizeof(text), "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                static_cast<unsigned long long>(hash.low64));
  return text;
}

// "-" marks a file that was not found, so a recorded miss replays only while the file is still
// missing; the hash covers the resolved name as well as the text.
std::string FileHash(const std::optional<IncludedFile>& file) {
  return file ? Hash(hlslc::Encode({"file", {file->name, file->text}})) : "-";
}

// Fields are in the order Replays parses them: quoted flag, header as written, from index, file
// hash.
hlslc::Message IncludeMessage(const IncludeRequest& request,
                              const std::optional<IncludedFile>& file) {
  return {
      "include",
      {request.local ? "1" : "0", request.header, std::to_string(request.from), FileHash(file)}};
}

// The compiler names the file in its messages: an entry made for the same text under another
// name tells of the file by the name it is asked for now.
std::string Renamed(std::string log, const std::string& from, const std::string& to) {
  // An empty from would match at every position, hence the early return; the search resumes after
  // the inserted text, so a to that contains from cannot loop.
  if (from.empty() || from == to) return log;
  for (size_t at = log.find(from); at != std::string::npos; at = log.find(from, at + to.size()))
    log.replace(at, from.size(), to);
  return log;
}

bool Replays(const hlslc::Message& message, IncludeLog& includes) {
  if (message.word != "include" || message.fields.size() != 4) return false;
  IncludeRequest request;
  request.local = message.fields[0] == "1";
  request.header = message.fields[1];
  char* end = nullptr;
  // The end check refuses an empty or partly numeric index.
  request.from = static_cast<int>(std::strtol(message.fields[2].c_str(), &end, 10));
  if (end == message.fields[2].c_str() || *end != '\0') return false;
  // Answer is called in recorded order, so request numbers line up with those the compile made.
  return FileHash(includes.Answer(request)) == message.fields[3];
}

std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace

// The job name is not in the key, so the same text under another name shares an entry; this is why
// the head records the name and DecodeEntry renames the log.
std::string ProgramKey(const ShaderJob& job) {
  return Hash(
      hlslc::Encode({"key", {hlslc::kVersion, job.stage, job.entry, job.preamble, job.text}}));
}

std::string EncodeEntry(const ShaderJob& job, const std::string& key, const IncludeLog& includes,
                        const CompileResult& result) {
  std::string bytes = hlslc::Encode({kEntryWord, {hlslc::kVersion, key, job.name}});
  for (const auto& [request, file] : includes.Requests())
    bytes += hlslc::Encode(IncludeMessage(request, file));
  bytes += hlslc::Encode(
      {"result", {result.log, std::string(result.program.begin(), result.program.end())}});
  // DecodeEntry recomputes this hash over the bytes left after cutting off the re-encoded check
  // message, so it relies on Encode giving the same bytes again.
  return bytes + hlslc::Encode({"check", {Hash(bytes)}});
}

std::optional<CompileResult> DecodeEntry(const std::string& bytes, const ShaderJob& job,
                                         const std::string& key, IncludeLog& includes) {
  const std::optional<std::vector<hlslc::Message>> messages = hlslc::DecodeAll(bytes);
  // Head, result and check at least; an entry may record no includes.
  if (!messages || messages->size() < 3) return std::nullopt;
  const hlslc::Message& head = messages->front();
  const hlslc::Message& result = (*messages)[messages->size() - 2];
  const hlslc::Message& check = messages->back();
  const std::string checked = bytes.substr(0, bytes.size() - hlslc::Encode(check).size());
  if (head.word != kEntryWord || head.fields.size() != 3 || head.fields[0] != hlslc::kVersion ||
      head.fields[1] != key || result.word != "result" || result.fields.size() != 2 ||
      check.word != "check" || check.fields.size() != 1 || check.fields[0] != Hash(checked))
    return std::nullopt;
  // Request numbers must restart at 0 to match the recorded ones; a replay that fails midway
  // leaves a partial log, which the next DecodeEntry or FindCompiled's own Restart clears.
  includes.Restart();
  for (size_t i = 1; i + 2 < messages->size(); ++i)
    if (!Replays((*messages)[i], includes)) return std::nullopt;
  CompileResult compiled;
  compiled.compiled = true;
  compiled.log = Renamed(result.fields[0], head.fields[2], job.name);
  compiled.program.assign(result.fields[1].begin(), result.fields[1].end());
  return compiled;
}

std::optional<fs::path> UserCacheFolder() {
  if (const char* chosen = std::getenv("OSTIN_PROGRAM_CACHE"))
    return *chosen != '\0' ? std::optional<fs::path>(chosen) : std::nullopt;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg == '/')
    return fs::path(xdg) / "ostin" / "programs";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
    return fs::path(home) / ".cache" / "ostin" / "programs";
  return std::nullopt;
}

std::vector<fs::path> CacheFolders(const ShaderJob& job) {
  // For a bare file name parent_path is empty, giving programs/ relative to the working directory.
  std::vector<fs::path> folders{fs::path(job.name).parent_path() / "programs"};
  if (std::optional<fs::path> user = UserCacheFolder()) folders.push_back(*user);
  return folders;
}

std::optional<CompileResult> FindCompiled(const ShaderJob& job, const std::string& key,
                                          IncludeLog& includes) {
  for (const fs::path& folder : CacheFolders(job)) {
    const std::optional<std::string> bytes = ReadFile(folder / (key + ".program"));
    if (!bytes) continue;
    if (std::optional<CompileResult> result = DecodeEntry(*bytes, job, key, includes))
      return result;
  }
  // The compile that follows a miss starts a fresh request sequence; files already found stay in
  // the log.
  includes.Restart();
  return std::nullopt;
}

void KeepCompiled(const ShaderJob& job, const std::string& key, const IncludeLog& includes,
                  const CompileResult& result) {
  const std::optional<fs::path> folder = UserCacheFolder();
  // Failed compiles are never kept.
  if (!folder || !result.compiled) return;
  std::error_code error;
  fs::create_directories(*folder, error);
  // Written aside and renamed into place, so that no reader ever sees half an entry.
  const fs::path entry = *folder / (key + ".program");
  // The process id keeps concurrent writers off the same temporary file.
  const fs::path aside = *folder / (key + "." + std::to_string(getpid()) + ".tmp");
  {
    std::ofstream file(aside, std::ios::binary);
    file << EncodeEntry(job, key, includes, result);
    if (!file.flush()) {
      fs::remove(aside, error);
      return;
    }
  }
  // Errors go to error rather than throwing; rename replaces an existing entry.
  fs::rename(aside, entry, error);
  if (error) fs::remove(aside, error);
}

}  // namespace d3dx9
