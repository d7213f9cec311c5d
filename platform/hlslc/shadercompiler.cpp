#include "shadercompiler.h"

namespace d3dx9 {

std::optional<std::vector<uint8_t>> CompileProgram(const HlslSource& source, std::string& log) {
  std::vector<uint32_t> spirv;
  std::string glsl;
  ProgramInterface programInterface;
  if (!CompileHlslToSpirv(source, spirv, log) ||
      !TranslateSpirvToGlsl(std::move(spirv), source.stage, source.name, glsl, programInterface,
                            log))
    return std::nullopt;
  return PackShaderForm(source.stage, glsl, programInterface);
}

}  // namespace d3dx9
