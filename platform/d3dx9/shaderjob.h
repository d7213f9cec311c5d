// One HLSL compile as D3DXCompileShaderFromFileA was asked for it, and the #include files it
// reads, each asked of the caller once.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace d3dx9 {

struct ShaderJob {
  std::string name;      // the source file as the caller named it, for messages
  std::string text;      // its contents
  std::string entry;     // entry point
  std::string stage;     // "vs" or "ps"
  std::string preamble;  // lines placed before the text (macros, pragmas)
};

struct IncludedFile {
  std::string name;  // resolved name, used for nested includes and messages
  std::string text;
};

// An #include the compiler met. from: -1 for the compiled text, else the number (in order of
// asking) of the earlier request whose file holds this #include.
struct IncludeRequest {
  bool local = true;
  std::string header;
  int from = -1;
};

// Finds an #include: (header as written, resolved name of the including file, quoted form).
using IncludeHandler =
    std::function<std::optional<IncludedFile>(const std::string&, const std::string&, bool)>;

// Answers a compile's include requests in order and remembers them, so that a cached program
// can be checked against the files as they are now, and a compile after a stale cache entry
// asks the caller for no file a second time.
class IncludeLog {
 public:
  IncludeLog(IncludeHandler handler, std::string sourceName);

  // The answer to the next request; nothing when the file is not found.
  const std::optional<IncludedFile>& Answer(const IncludeRequest& request);
  const std::vector<std::pair<IncludeRequest, std::optional<IncludedFile>>>& Requests() const {
    return m_requests;
  }
  // Starts a new sequence of requests; the files already found are kept.
  void Restart() { m_requests.clear(); }

 private:
  IncludeHandler m_handler;
  std::string m_sourceName;
  std::map<std::tuple<bool, std::string, std::string>, std::optional<IncludedFile>> m_found;
  std::vector<std::pair<IncludeRequest, std::optional<IncludedFile>>> m_requests;
};

// A compile's outcome: the compiler's text (errors or warnings) and, when it compiled, the
// program form.
struct CompileResult {
  bool compiled = false;
  std::string log;
  std::vector<uint8_t> program;
};

}  // namespace d3dx9
