#include "shadercompiler.h"

namespace d3dx9 {

std::optional<std::vector<uint8_t>> CompileProgram(const HlslSource& source, std::string& log) {
  std::vector<uint32_t> spirv;
  std::string glsl;
  if (!CompileHlslToSpirv(source, spirv, log) ||
      !TranslateSpirvToGlsl(std::move(spirv), source.stage, source.name, glsl, log))
    return std::nullopt;
  return PackShaderForm(source.stage, glsl);
}

}  // namespace d3dx9
