// hlslc: the HLSL compiler in a process of its own. glslang and SPIRV-Cross can crash, hang or
// run away with memory on malformed text; here that ends only this process, under the limits
// its caller set, and the caller reports a failed compile.
//
//   hlslc                      one compile, spoken over standard input and output (protocol.h)
//   hlslc FILE --stage vs|ps [--entry NAME] --header OUT --symbol NAME
//                              a program compiled at build time, as a C++ array in a header
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/process/childprocess.h"
#include "protocol.h"
#include "shadercompiler.h"

namespace {

using d3dx9::HlslSource;
using d3dx9::IncludedFile;
using d3dx9::ShaderStage;

class Input {
 public:
  bool Line(std::string& line) {
    size_t end;
    while ((end = m_buffered.find('\n')) == std::string::npos)
      if (!Fill()) return false;
    line = m_buffered.substr(0, end);
    m_buffered.erase(0, end + 1);
    return true;
  }
  bool Exact(size_t count, std::string& bytes) {
    while (m_buffered.size() < count)
      if (!Fill()) return false;
    bytes = m_buffered.substr(0, count);
    m_buffered.erase(0, count);
    return true;
  }

 private:
  bool Fill() {
    char chunk[65536];
    const ssize_t got = read(STDIN_FILENO, chunk, sizeof(chunk));
    if (got <= 0) return false;
    m_buffered.append(chunk, static_cast<size_t>(got));
    return true;
  }
  std::string m_buffered;
};

bool Send(const hlslc::Message& message) {
  const std::string text = hlslc::Encode(message);
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

// Asks the caller for each included file; requests are numbered in order, so that the caller
// can tell which earlier file includes the next one.
class CallerIncludes {
 public:
  CallerIncludes(const hlslc::Reader& reader, std::string sourceName)
      : m_reader(reader), m_sourceName(std::move(sourceName)) {}

  std::optional<IncludedFile> operator()(const std::string& header, const std::string& includer,
                                         bool local) {
    const auto known = m_names.find(includer);
    const int from = includer == m_sourceName || known == m_names.end() ? -1 : known->second;
    const int request = m_requests++;
    if (!Send({"include", {local ? "1" : "0", header, std::to_string(from)}})) return std::nullopt;
    std::optional<hlslc::Message> answer = hlslc::Read(m_reader);
    if (!answer || answer->word != "found" || answer->fields.size() != 2) return std::nullopt;
    m_names.emplace(answer->fields[0], request);
    return IncludedFile{answer->fields[0], answer->fields[1]};
  }

 private:
  const hlslc::Reader& m_reader;
  std::string m_sourceName;
  std::map<std::string, int> m_names;
  int m_requests = 0;
};

std::optional<ShaderStage> StageNamed(const std::string& name) {
  if (name == "vs") return ShaderStage::Vertex;
  if (name == "ps") return ShaderStage::Pixel;
  return std::nullopt;
}

int Serve() {
  Input input;
  const hlslc::Reader reader{
      [&](std::string& line) { return input.Line(line); },
      [&](size_t count, std::string& bytes) { return input.Exact(count, bytes); }};
  const std::optional<hlslc::Message> request = hlslc::Read(reader);
  if (!request || request->word != "compile" || request->fields.size() != 6) {
    std::fputs("hlslc: no compile request on standard input\n", stderr);
    return 2;
  }
  const std::vector<std::string>& f = request->fields;
  if (f[0] != hlslc::kVersion) {
    Send({"done",
          {"0",
           "ERROR: " + f[3] + ": the shader compiler is " + hlslc::kVersion +
               ", the program asked for " + f[0] + "\n",
           ""}});
    return 1;
  }
  HlslSource source;
  const std::optional<ShaderStage> stage = StageNamed(f[1]);
  if (!stage) return 2;
  source.stage = *stage;
  source.entry = f[2];
  source.name = f[3];
  source.preamble = f[4];
  source.text = f[5];
  CallerIncludes includes(reader, source.name);
  source.include = std::ref(includes);
  std::string log;
  const std::optional<std::vector<uint8_t>> program = d3dx9::CompileProgram(source, log);
  const std::string bytes = program ? std::string(program->begin(), program->end()) : std::string();
  return Send({"done", {program ? "1" : "0", log, bytes}}) ? 0 : 1;
}

// Writes the program form as an array, for programs the build compiles into a library.
bool WriteHeader(const std::vector<uint8_t>& form, const std::string& path,
                 const std::string& symbol) {
  std::ostringstream text;
  text << "// Written by hlslc at build time.\n#pragma once\n#include <cstdint>\n"
       << "alignas(4) inline constexpr uint8_t " << symbol << "[] = {";
  for (size_t i = 0; i < form.size(); ++i)
    text << (i % 16 == 0 ? "\n   " : "") << ' ' << int(form[i]) << ',';
  text << "\n};\n";
  std::ofstream file(path, std::ios::binary);
  file << text.str();
  return static_cast<bool>(file.flush());
}

int CompileAtBuildTime(int argc, char** argv) {
  std::map<std::string, std::string> options;
  for (int i = 2; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
  std::ifstream file(argv[1], std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  const std::optional<ShaderStage> stage = StageNamed(options["--stage"]);
  if (!file || !stage || options["--header"].empty() || options["--symbol"].empty()) {
    std::fprintf(
        stderr,
        "hlslc: usage: hlslc FILE --stage vs|ps [--entry NAME] --header OUT --symbol NAME\n");
    return 2;
  }
  HlslSource source;
  source.text = text.str();
  source.name = argv[1];
  source.entry = options.count("--entry") ? options["--entry"] : "main";
  source.stage = *stage;
  std::string log;
  const std::optional<std::vector<uint8_t>> program = d3dx9::CompileProgram(source, log);
  std::fputs(log.c_str(), stderr);
  if (!program) return 1;
  return WriteHeader(*program, options["--header"], options["--symbol"]) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  process::ExitWhenOutOfMemory();
  return argc > 1 ? CompileAtBuildTime(argc, argv) : Serve();
}
