// The HLSL compiler that the helper program runs for D3DXCompileShaderFromFileA, in two steps
// that keep glslang and SPIRV-Cross in separate translation units (both declare their own
// namespace spv).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace d3dx9 {

enum class ShaderStage { Vertex, Pixel };

struct IncludedFile {
  std::string name;  // resolved name, used for nested includes and messages
  std::string text;
};

// Finds an #include: (header as written, resolved name of the including file, quoted form).
using IncludeHandler =
    std::function<std::optional<IncludedFile>(const std::string&, const std::string&, bool)>;

struct HlslSource {
  std::string text;
  std::string name;      // file name shown in messages
  std::string preamble;  // lines placed before the text (macros, pragmas)
  std::string entry;
  ShaderStage stage = ShaderStage::Vertex;
  IncludeHandler include;  // may be empty: then every #include fails
};

// HLSL to SPIR-V through glslang's HLSL front end in its DX9-compatible mode. Every stage
// variable keeps its semantic as a UserSemantic decoration. Appends messages to log.
bool CompileHlslToSpirv(const HlslSource& source, std::vector<uint32_t>& spirv, std::string& log);

// One row of the program form's interface table (d3d9shaderform.h).
struct InterfaceVariable {
  uint32_t location = 0;
  uint32_t type = 0;  // D3D9SHADERFORM_TYPE
};

// What the device learns of a program from the form instead of from its text.
struct ProgramInterface {
  std::vector<InterfaceVariable> inputs, outputs;  // by location
  std::string colorOutput;  // the vec4 a pixel program writes COLOR0 to, or empty
};

// The GLSL texts of one program, for each OpenGL version the device draws with.
struct ProgramTexts {
  std::string glsl;       // GLSL 4.50
  std::string glsl330;    // GLSL 3.30, naming what 3.30 cannot bind (d3d9shaderform.h)
  std::string glsl300es;  // GLSL ES 3.00, named as the 3.30 text, vertex inputs as the form says
};

// SPIR-V to the GLSL texts of the device's program form: locations by semantic, constant
// block and sampler bindings as the device expects them, the entry point named for the device,
// and the interface the text declares. Appends messages to log.
// Messages name the source file sourceName.
bool TranslateSpirvToGlsl(std::vector<uint32_t> spirv, ShaderStage stage,
                          const std::string& sourceName, ProgramTexts& texts,
                          ProgramInterface& programInterface, std::string& log);

// The code buffer's bytes for this stage's GLSL texts and interface (d3d9shaderform.h).
std::vector<uint8_t> PackShaderForm(ShaderStage stage, const ProgramTexts& texts,
                                    const ProgramInterface& programInterface);

// The three steps above: the program form of the source, or nothing when it does not compile.
// The compiler's text (errors, or warnings) is appended to log.
std::optional<std::vector<uint8_t>> CompileProgram(const HlslSource& source, std::string& log);

}  // namespace d3dx9
