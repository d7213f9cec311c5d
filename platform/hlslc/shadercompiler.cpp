/*
 * Chains the three compile steps: HLSL to SPIR-V, SPIR-V to the GLSL texts and interface, then
 * packing both into the form's bytes; the first failing step returns nothing.
 */
#include "shadercompiler.h"

namespace d3dx9 {

std::optional<std::vector<uint8_t>> CompileProgram(const HlslSource& source, std::string& log) {
  std::vector<uint32_t> spirv;
  ProgramTexts texts;
  ProgramInterface programInterface;
  if (!CompileHlslToSpirv(source, spirv, log) ||
      !TranslateSpirvToGlsl(std::move(spirv), source.stage, source.name, texts, programInterface,
                            log))
    return std::nullopt;
  return PackShaderForm(source.stage, texts, programInterface);
}

}  // namespace d3dx9
