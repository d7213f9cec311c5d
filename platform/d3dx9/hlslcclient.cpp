#include "hlslcclient.h"

#include <cstdlib>

#include "childprocess.h"
#include "protocol.h"

namespace d3dx9 {
namespace {

// A positive whole number from the environment, or fallback.
uint64_t Setting(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  char* end = nullptr;
  const unsigned long long value = text != nullptr ? std::strtoull(text, &end, 10) : 0;
  return value > 0 && end != nullptr && *end == '\0' ? value : fallback;
}

// A compile of the show's largest program takes a few tens of milliseconds and a few tens of
// megabytes; the limits leave room for far larger programs and slow machines, and stop text
// that makes the compiler recurse or expand without end. OSTIN_HLSLC_SECONDS and
// OSTIN_HLSLC_MEGABYTES change them.
process::Limits CompilerLimits() {
  process::Limits limits;
  limits.time = std::chrono::seconds(Setting("OSTIN_HLSLC_SECONDS", 30));
  limits.memoryBytes = Setting("OSTIN_HLSLC_MEGABYTES", 2048) << 20;
  limits.stackBytes = uint64_t{16} << 20;
  return limits;
}

CompileResult Failed(const ShaderJob& job, const std::string& what) {
  CompileResult result;
  result.log = "ERROR: " + job.name + ": " + what + "\n";
  return result;
}

hlslc::Message Answer(const hlslc::Message& request, IncludeLog& includes) {
  if (request.fields.size() != 3) return {"missing", {}};
  IncludeRequest include;
  include.local = request.fields[0] == "1";
  include.header = request.fields[1];
  include.from = std::atoi(request.fields[2].c_str());
  const std::optional<IncludedFile>& file = includes.Answer(include);
  if (!file) return {"missing", {}};
  return {"found", {file->name, file->text}};
}

// The helper's final message, after answering its include requests; nothing when it stopped
// before it gave one.
std::optional<hlslc::Message> Converse(process::Child& child, const ShaderJob& job,
                                       IncludeLog& includes) {
  const hlslc::Reader reader{
      [&](std::string& line) { return child.ReadLine(line); },
      [&](size_t count, std::string& bytes) { return child.ReadExact(count, bytes); }};
  if (!child.Write(hlslc::Encode(
          {"compile", {hlslc::kVersion, job.stage, job.entry, job.name, job.preamble, job.text}})))
    return std::nullopt;
  for (;;) {
    std::optional<hlslc::Message> message = hlslc::Read(reader);
    if (!message) return std::nullopt;
    if (message->word == "done") return message;
    if (message->word != "include" || !child.Write(hlslc::Encode(Answer(*message, includes))))
      return std::nullopt;
  }
}

}  // namespace

CompileResult CompileInHelper(const ShaderJob& job, IncludeLog& includes) {
  const std::string helper = process::FindHelper({"hlslc", "libexec/ostin/hlslc"});
  if (helper.empty())
    return Failed(job,
                  "the shader compiler (hlslc) is neither beside the program nor in a "
                  "libexec/ostin/ above it");
  std::string error;
  const std::unique_ptr<process::Child> child =
      process::Child::Start(helper, {helper}, CompilerLimits(), process::Streams::Converse, error);
  if (!child) return Failed(job, error);
  const std::optional<hlslc::Message> done = Converse(*child, job, includes);
  child->CloseInput();
  const process::Ending ending = child->Wait();
  if (!done || done->fields.size() != 3)
    return Failed(job, "the shader compiler " + ending.Describe(child->GetLimits()));
  CompileResult result;
  result.compiled = done->fields[0] == "1" && !done->fields[2].empty();
  result.log = done->fields[1];
  result.program.assign(done->fields[2].begin(), done->fields[2].end());
  return result;
}

}  // namespace d3dx9
