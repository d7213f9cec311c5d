// HLSL to SPIR-V with glslang's HLSL front end.
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <memory>
#include <optional>

#include "shadercompiler.h"

namespace d3dx9 {
namespace {

// glslang keeps process-wide tables; they are built once for the life of the program.
struct GlslangProcess {
  GlslangProcess() { glslang::InitializeProcess(); }
  ~GlslangProcess() { glslang::FinalizeProcess(); }
};

void EnsureGlslangProcess() { static GlslangProcess process; }

// Hands glslang the files found by the caller's include handler.
class Includer final : public glslang::TShader::Includer {
 public:
  explicit Includer(const IncludeHandler& handler) : m_handler(handler) {}

  IncludeResult* includeLocal(const char* header, const char* includer, size_t) override {
    return Find(header, includer, true);
  }
  IncludeResult* includeSystem(const char* header, const char* includer, size_t) override {
    return Find(header, includer, false);
  }
  void releaseInclude(IncludeResult* result) override {
    if (result == nullptr) return;
    delete static_cast<IncludedFile*>(result->userData);
    delete result;
  }

 private:
  IncludeResult* Find(const char* header, const char* includer, bool local) {
    if (!m_handler) return nullptr;
    std::optional<IncludedFile> found = m_handler(header, includer ? includer : "", local);
    if (!found) return nullptr;
    auto* kept = new IncludedFile(std::move(*found));
    return new IncludeResult(kept->name, kept->text.data(), kept->text.size(), kept);
  }

  const IncludeHandler& m_handler;
};

EShLanguage Language(ShaderStage stage) {
  return stage == ShaderStage::Vertex ? EShLangVertex : EShLangFragment;
}

// DX9-compatible mode gives Shader Model 2 its sampler2D/tex2D and its semantics; the
// remaining flags are those of SPIR-V generation.
constexpr EShMessages kMessages = static_cast<EShMessages>(
    EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible);

void ConfigureShader(glslang::TShader& shader, const HlslSource& source, const char* const* text,
                     const int* length, const char* const* name) {
  EShLanguage language = Language(source.stage);
  shader.setStringsWithLengthsAndNames(text, length, name, 1);
  shader.setPreamble(source.preamble.c_str());
  shader.setEntryPoint(source.entry.c_str());
  shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  // Keeps each stage variable's semantic on it, so stages can be linked by semantic later.
  shader.setEnvTargetHlslFunctionality1();
  // Samplers without register(sN) take the free units.
  shader.setAutoMapBindings(true);
}

void AppendLog(std::string& log, const char* text) {
  if (text != nullptr) log += text;
}

}  // namespace

bool CompileHlslToSpirv(const HlslSource& source, std::vector<uint32_t>& spirv, std::string& log) {
  EnsureGlslangProcess();
  EShLanguage language = Language(source.stage);
  const char* text = source.text.data();
  const int length = static_cast<int>(source.text.size());
  const char* name = source.name.c_str();

  glslang::TShader shader(language);
  ConfigureShader(shader, source, &text, &length, &name);
  Includer includer(source.include);
  bool parsed = shader.parse(GetDefaultResources(), 100, false, kMessages, includer);
  AppendLog(log, shader.getInfoLog());
  if (!parsed) return false;

  glslang::TProgram program;
  program.addShader(&shader);
  bool linked = program.link(kMessages) && program.mapIO();
  AppendLog(log, program.getInfoLog());
  if (!linked) return false;

  // HLSL needs SPIR-V legalization (samplers passed to functions, for example), which is part
  // of the optimizer.
  glslang::SpvOptions options;
  options.disableOptimizer = false;
  spv::SpvBuildLogger logger;
  glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &logger, &options);
  log += logger.getAllMessages();
  return !spirv.empty();
}

}  // namespace d3dx9
