// SPIR-V to the device's GLSL program form with SPIRV-Cross.
#include <spirv_cross/spirv_glsl.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "d3d9shaderform.h"
#include "shadercompiler.h"

namespace d3dx9 {
namespace {

constexpr uint32_t kRegisterBytes = 16;
constexpr uint32_t kConstantRegisters = 256;
constexpr uint32_t kSamplerUnits = 16;
constexpr int kColorOutputs = 4;

struct Semantic {
  std::string name;  // upper case, without the index
  int index = 0;
};

Semantic ParseSemantic(const std::string& text) {
  Semantic semantic;
  size_t digits = text.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
  for (size_t i = 0; i < digits; ++i)
    semantic.name += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  if (digits < text.size()) semantic.index = std::stoi(text.substr(digits, 9));
  return semantic;
}

int UsageOf(const std::string& name) {
  static const std::map<std::string, int> kUsages = {
      {"POSITION", D3D9SF_POSITION},
      {"BLENDWEIGHT", D3D9SF_BLENDWEIGHT},
      {"BLENDINDICES", D3D9SF_BLENDINDICES},
      {"NORMAL", D3D9SF_NORMAL},
      {"PSIZE", D3D9SF_PSIZE},
      {"TEXCOORD", D3D9SF_TEXCOORD},
      {"TANGENT", D3D9SF_TANGENT},
      {"BINORMAL", D3D9SF_BINORMAL},
      {"TESSFACTOR", D3D9SF_TESSFACTOR},
      {"POSITIONT", D3D9SF_POSITIONT},
      {"COLOR", D3D9SF_COLOR},
      {"FOG", D3D9SF_FOG},
      {"DEPTH", D3D9SF_DEPTH},
      {"SAMPLE", D3D9SF_SAMPLE},
  };
  auto found = kUsages.find(name);
  return found == kUsages.end() ? -1 : found->second;
}

// Lays the constant block's members out in register order: GLSL wants explicit offsets to
// rise from member to member, while HLSL lets register(cN) globals appear in any order.
class FormCompiler final : public spirv_cross::CompilerGLSL {
 public:
  using CompilerGLSL::CompilerGLSL;

  void SetConstantBlock(uint32_t blockType, std::vector<uint32_t> memberOrder) {
    m_blockType = blockType;
    m_memberOrder = std::move(memberOrder);
  }

  // GLSL without explicit member offsets: the gaps between the registers become padding.
  void PadConstantBlock() { m_pad = true; }

 protected:
  void emit_struct_member(const spirv_cross::SPIRType& type, uint32_t memberTypeId, uint32_t index,
                          const std::string& qualifier, uint32_t baseOffset) override {
    if (type.self == m_blockType && index < m_memberOrder.size()) {
      const uint32_t position = index;
      index = m_memberOrder[index];
      memberTypeId = type.member_types[index];
      if (m_pad) {
        if (position == 0) m_padEnd = 0;
        Pad(type_struct_member_offset(type, index), position);
        unset_extended_decoration(type.self, spirv_cross::SPIRVCrossDecorationExplicitOffset);
        m_padEnd = type_struct_member_offset(type, index) +
                   static_cast<uint32_t>(get_declared_struct_member_size(type, index));
      }
    }
    CompilerGLSL::emit_struct_member(type, memberTypeId, index, qualifier, baseOffset);
  }

  // Members that std140 places from m_padEnd on up to `offset`: floats up to a register's
  // start, whole registers, then floats. The registers' members start on their own alignment,
  // so nothing else lies between.
  void Pad(uint32_t offset, uint32_t position) {
    uint32_t at = m_padEnd;
    int part = 0;
    auto name = [&] {
      return "form_pad" + std::to_string(position) + "_" + std::to_string(part++);
    };
    while (at < offset && at % 16 != 0) {
      statement("float ", name(), ";");
      at += 4;
    }
    if (offset - at >= 16) {
      statement("vec4 ", name(), "[", (offset - at) / 16, "];");
      at += (offset - at) / 16 * 16;
    }
    while (at < offset) {
      statement("float ", name(), ";");
      at += 4;
    }
  }

  // GLSL's writer calls the entry point main whatever its name. The form's entry point has the
  // device's name, so that the device adds a main of its own around it without reading the text.
  void emit_function_prototype(spirv_cross::SPIRFunction& func,
                               const spirv_cross::Bitset& returnFlags) override {
    if (func.self != ir.default_entry_point) {
      CompilerGLSL::emit_function_prototype(func, returnFlags);
      return;
    }
    const spirv_cross::FunctionID entry = ir.default_entry_point;
    set_name(func.self, D3D9SHADERFORM_ENTRY);
    ir.default_entry_point = 0;
    CompilerGLSL::emit_function_prototype(func, returnFlags);
    ir.default_entry_point = entry;
    // The rest of the entry point's body is written as the entry point's.
    processing_entry_point = true;
  }

 private:
  uint32_t m_blockType = 0;
  std::vector<uint32_t> m_memberOrder;
  bool m_pad = false;
  uint32_t m_padEnd = 0;
};

class FormBuilder {
 public:
  FormBuilder(FormCompiler& compiler, ShaderStage stage, const std::string& sourceName,
              std::string& log)
      : m_compiler(compiler), m_stage(stage), m_sourceName(sourceName), m_log(log) {}

  bool Build() {
    spirv_cross::ShaderResources resources = m_compiler.get_shader_resources();
    if (!resources.separate_images.empty() || !resources.separate_samplers.empty() ||
        !resources.storage_buffers.empty() || !resources.storage_images.empty())
      return Fail("only sampler2D-style samplers and float constants are supported");
    bool ok = true;
    for (const auto& input : resources.stage_inputs) ok = PlaceInput(input) && ok;
    for (const auto& output : resources.stage_outputs) ok = PlaceOutput(output) && ok;
    ok = PlaceConstants(resources.uniform_buffers) && ok;
    for (const auto& sampler : resources.sampled_images) ok = CheckSampler(sampler) && ok;
    ListInterface(m_compiler, resources.stage_inputs, m_interface.inputs);
    ListInterface(m_compiler, resources.stage_outputs, m_interface.outputs);
    return ok;
  }

  // For GLSL without locations between the stages or bindings: those variables and the samplers
  // take the names the form gives them.
  void NameByLocation() {
    spirv_cross::ShaderResources resources = m_compiler.get_shader_resources();
    const auto& varyings =
        m_stage == ShaderStage::Vertex ? resources.stage_outputs : resources.stage_inputs;
    for (const auto& variable : varyings) {
      if (m_compiler.has_decoration(variable.id, spv::DecorationBuiltIn) ||
          !m_compiler.has_decoration(variable.id, spv::DecorationLocation))
        continue;
      const uint32_t location = m_compiler.get_decoration(variable.id, spv::DecorationLocation);
      m_compiler.set_name(variable.id, D3D9SHADERFORM_VARYING + std::to_string(location));
      m_compiler.unset_decoration(variable.id, spv::DecorationLocation);
    }
    for (const auto& sampler : resources.sampled_images) {
      const uint32_t unit = m_compiler.get_decoration(sampler.id, spv::DecorationBinding);
      m_compiler.set_name(sampler.id, D3D9SHADERFORM_SAMPLER + std::to_string(unit));
    }
    m_compiler.PadConstantBlock();
  }

  // For GLSL ES, where the device reads some vertex inputs in another order than GL fetches
  // them: each vertex input of location N is named D3D9SHADERFORM_INPUT "N" (see EsText).
  void NameVertexInputs() {
    if (m_stage != ShaderStage::Vertex) return;
    for (const auto& input : m_compiler.get_shader_resources().stage_inputs)
      if (m_compiler.has_decoration(input.id, spv::DecorationLocation))
        m_compiler.set_name(input.id,
                            D3D9SHADERFORM_INPUT + std::to_string(m_compiler.get_decoration(
                                                       input.id, spv::DecorationLocation)));
  }

  // The interface with the names the GLSL text gives its variables; only once it is written.
  ProgramInterface Interface() const {
    ProgramInterface result = m_interface;
    if (m_colorOutput != 0) result.colorOutput = m_compiler.get_name(m_colorOutput);
    return result;
  }

 private:
  bool Fail(const std::string& message) {
    m_log += "ERROR: " + m_sourceName + ": " + message + "\n";
    return false;
  }

  std::string SemanticText(const spirv_cross::Resource& variable) {
    return m_compiler.get_decoration_string(variable.id, spv::DecorationUserSemantic);
  }

  bool SetLocation(const spirv_cross::Resource& variable, int location, std::set<int>& used,
                   const std::string& semantic, const char* what) {
    if (location < 0)
      return Fail(std::string(what) + " semantic " + semantic + " is not supported");
    if (!used.insert(location).second)
      return Fail(std::string(what) + " semantic " + semantic + " is used twice");
    m_compiler.set_decoration(variable.id, spv::DecorationLocation,
                              static_cast<uint32_t>(location));
    return true;
  }

  bool SetBuiltIn(const spirv_cross::Resource& variable, spv::BuiltIn builtIn, uint32_t width,
                  const std::string& semantic) {
    const spirv_cross::SPIRType& type = m_compiler.get_type(variable.type_id);
    if (type.vecsize != width || type.columns != 1 || !type.array.empty())
      return Fail("semantic " + semantic + " needs a float" +
                  (width == 1 ? std::string() : std::to_string(width)));
    m_compiler.unset_decoration(variable.id, spv::DecorationLocation);
    m_compiler.set_decoration(variable.id, spv::DecorationBuiltIn, builtIn);
    return true;
  }

  bool PlaceInput(const spirv_cross::Resource& input) {
    std::string text = SemanticText(input);
    if (text.empty()) return true;
    Semantic semantic = ParseSemantic(text);
    int usage = UsageOf(semantic.name);
    if (m_stage == ShaderStage::Pixel && usage == D3D9SF_POSITION && semantic.index == 0)
      return SetBuiltIn(input, spv::BuiltInFragCoord, 4, text);
    return SetLocation(input, D3D9ShaderFormLocation(usage, semantic.index), m_inputs, text,
                       m_stage == ShaderStage::Vertex ? "vertex input" : "pixel input");
  }

  bool PlaceOutput(const spirv_cross::Resource& output) {
    std::string text = SemanticText(output);
    if (text.empty()) return true;
    Semantic semantic = ParseSemantic(text);
    int usage = UsageOf(semantic.name);
    if (m_stage == ShaderStage::Pixel) {
      if (usage == D3D9SF_DEPTH && semantic.index == 0)
        return SetBuiltIn(output, spv::BuiltInFragDepth, 1, text);
      bool color = usage == D3D9SF_COLOR && semantic.index < kColorOutputs;
      if (color && semantic.index == 0 && IsVec4(output)) m_colorOutput = output.id;
      return SetLocation(output, color ? semantic.index : -1, m_outputs, text, "pixel output");
    }
    if (usage == D3D9SF_POSITION && semantic.index == 0)
      return SetBuiltIn(output, spv::BuiltInPosition, 4, text);
    if (usage == D3D9SF_PSIZE && semantic.index == 0)
      return SetBuiltIn(output, spv::BuiltInPointSize, 1, text);
    return SetLocation(output, D3D9ShaderFormLocation(usage, semantic.index), m_outputs, text,
                       "vertex output");
  }

  // The global constants become the stage's register block: register N at byte 16N.
  bool PlaceConstants(const spirv_cross::SmallVector<spirv_cross::Resource>& blocks) {
    if (blocks.empty()) return true;
    if (blocks.size() > 1) return Fail("constant buffers other than the globals are not supported");
    const spirv_cross::Resource& block = blocks[0];
    const spirv_cross::SPIRType& type = m_compiler.get_type(block.base_type_id);
    std::vector<uint32_t> order(type.member_types.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    auto offset = [&](uint32_t i) { return m_compiler.type_struct_member_offset(type, i); };
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return offset(a) < offset(b); });
    if (!CheckRegisters(type, block.base_type_id, order)) return false;
    bool vertex = m_stage == ShaderStage::Vertex;
    m_compiler.set_name(block.base_type_id, vertex ? "VertexConstants" : "PixelConstants");
    m_compiler.set_name(block.id, vertex ? "vc" : "pc");
    m_compiler.set_decoration(block.id, spv::DecorationBinding,
                              vertex ? D3D9SHADERFORM_VS_CONSTANTS : D3D9SHADERFORM_PS_CONSTANTS);
    m_compiler.SetConstantBlock(block.base_type_id, std::move(order));
    return true;
  }

  // Globals without register(cN) are packed from c0 by the front end and can land on an
  // explicit register; that would silently alias two constants, so it is refused.
  bool CheckRegisters(const spirv_cross::SPIRType& type, uint32_t typeId,
                      const std::vector<uint32_t>& order) {
    uint32_t end = 0;
    std::string previous;
    for (uint32_t i : order) {
      uint32_t begin = m_compiler.type_struct_member_offset(type, i);
      const std::string& name = m_compiler.get_member_name(typeId, i);
      if (begin < end)
        return Fail("constant '" + name + "' overlaps '" + previous +
                    "': give the constants distinct register(cN)");
      end = begin + static_cast<uint32_t>(m_compiler.get_declared_struct_member_size(type, i));
      if (end > kConstantRegisters * kRegisterBytes)
        return Fail("constant '" + name + "' lies beyond register c255");
      previous = name;
    }
    return true;
  }

  bool IsVec4(const spirv_cross::Resource& variable) {
    const spirv_cross::SPIRType& type = m_compiler.get_type(variable.type_id);
    return type.basetype == spirv_cross::SPIRType::Float && type.vecsize == 4 &&
           type.columns == 1 && type.array.empty();
  }

  // The table holds the variables of the stage's interface that have a location, as the text
  // declares them. Arrays are left out, as the device has always fed them nothing; so are
  // types no program of the form can have (doubles, booleans).
  static void ListInterface(const spirv_cross::Compiler& compiler,
                            const spirv_cross::SmallVector<spirv_cross::Resource>& variables,
                            std::vector<InterfaceVariable>& table) {
    std::set<uint32_t> used;
    for (const auto& variable : variables) {
      if (compiler.has_decoration(variable.id, spv::DecorationBuiltIn) ||
          !compiler.has_decoration(variable.id, spv::DecorationLocation))
        continue;
      const spirv_cross::SPIRType& type = compiler.get_type(variable.type_id);
      uint32_t location = compiler.get_decoration(variable.id, spv::DecorationLocation);
      uint32_t scalar = type.basetype == spirv_cross::SPIRType::Float  ? D3D9SHADERFORM_FLOAT
                        : type.basetype == spirv_cross::SPIRType::Int  ? D3D9SHADERFORM_INT
                        : type.basetype == spirv_cross::SPIRType::UInt ? D3D9SHADERFORM_UINT
                                                                       : ~0u;
      if (scalar == ~0u || !type.array.empty() || type.vecsize < 1 || type.vecsize > 4 ||
          location >= D3D9SHADERFORM_LOCATIONS || !used.insert(location).second)
        continue;
      if (type.columns == 1)
        table.push_back({location, D3D9SHADERFORM_TYPE(scalar, type.vecsize)});
      else if (scalar == D3D9SHADERFORM_FLOAT && type.columns <= 4 && type.vecsize >= 2)
        table.push_back({location, D3D9SHADERFORM_MATRIX(type.columns, type.vecsize)});
    }
    std::sort(table.begin(), table.end(),
              [](const InterfaceVariable& a, const InterfaceVariable& b) {
                return a.location < b.location;
              });
  }

  bool CheckSampler(const spirv_cross::Resource& sampler) {
    const spirv_cross::SPIRType& type = m_compiler.get_type(sampler.type_id);
    if (!type.array.empty()) return Fail("sampler arrays are not supported");
    uint32_t unit = m_compiler.get_decoration(sampler.id, spv::DecorationBinding);
    if (unit >= kSamplerUnits)
      return Fail("sampler '" + sampler.name + "' lies beyond register s15");
    return true;
  }

  FormCompiler& m_compiler;
  ShaderStage m_stage;
  const std::string& m_sourceName;
  std::string& m_log;
  std::set<int> m_inputs;
  std::set<int> m_outputs;
  ProgramInterface m_interface;
  uint32_t m_colorOutput = 0;  // the variable of COLOR0, when a vec4
};

bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// ES samplers have no LOD bias: each texture() of sampler N in a pixel program adds the bias
// D3D9SHADERFORM_LOD_BIAS[N], which the device sets from the sampler's state.
std::string WithLodBias(std::string text) {
  static const std::string kCall = std::string("texture(") + D3D9SHADERFORM_SAMPLER;
  static const std::string kPrecision = "precision highp sampler2D;\n";
  bool used = false;
  for (size_t at = text.find(kCall); at != std::string::npos; at = text.find(kCall, at + 1)) {
    if (at > 0 && IsIdentifierChar(text[at - 1])) continue;
    const size_t digits = at + kCall.size();
    size_t end = digits;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end == digits || end >= text.size() || text[end] != ',') continue;
    const std::string unit = text.substr(digits, end - digits);
    // The call's closing parenthesis.
    int depth = 0;
    size_t close = at + std::strlen("texture");
    for (; close < text.size(); ++close) {
      if (text[close] == '(') ++depth;
      if (text[close] == ')' && --depth == 0) break;
    }
    if (close >= text.size()) continue;
    text.insert(close, std::string(", ") + D3D9SHADERFORM_LOD_BIAS + "[" + unit + "]");
    used = true;
  }
  if (used)
    text.insert(text.find(kPrecision) + kPrecision.size(),
                std::string("uniform float ") + D3D9SHADERFORM_LOD_BIAS + "[16];\n");
  return text;
}

// GLSL ES 3.00 from the GLSL 3.30 text of the same program (SPIRV-Cross writes ES only with
// std140 offsets, which the register block's are not; its padded 3.30 block is std140 and the
// rest of that text is within ES 3.00). A vertex input N of a float type becomes the vec4
// D3D9SHADERFORM_ATTRIBUTE "N", and the program reads a global of its own type under the
// input's name, which the device's main fills from the attribute first.
std::string EsText(const std::string& glsl330, ShaderStage stage,
                   const std::vector<InterfaceVariable>& inputs) {
  std::string text = glsl330;
  static const std::string kVersion = "#version 330\n";
  if (text.compare(0, kVersion.size(), kVersion) == 0) text.erase(0, kVersion.size());
  text.insert(0,
              "#version 300 es\nprecision highp float;\nprecision highp int;\n"
              "precision highp sampler2D;\n");
  if (stage != ShaderStage::Vertex) return WithLodBias(text);
  for (const InterfaceVariable& input : inputs) {
    if ((input.type >> 4 & 0xF) != D3D9SHADERFORM_FLOAT || input.type >> 8 != 0) continue;
    const std::string n = std::to_string(input.location);
    const std::string name = D3D9SHADERFORM_INPUT + n;
    const size_t end = text.find(" " + name + ";\n");
    if (end == std::string::npos) continue;
    const size_t begin = text.rfind('\n', end) + 1;
    const std::string line = text.substr(begin, end - begin);
    const size_t in = line.rfind(" in ");
    if (in == std::string::npos) continue;
    const std::string type = line.substr(in + 4);
    text.replace(begin, end + name.size() + 3 - begin,
                 line.substr(0, in) + " in vec4 " + D3D9SHADERFORM_ATTRIBUTE + n + ";\n" + type +
                     " " + name + ";\n");
  }
  return text;
}

}  // namespace

bool TranslateSpirvToGlsl(std::vector<uint32_t> spirv, ShaderStage stage,
                          const std::string& sourceName, ProgramTexts& texts,
                          ProgramInterface& programInterface, std::string& log) {
  try {
    FormCompiler compiler(spirv);
    FormBuilder builder(compiler, stage, sourceName, log);
    if (!builder.Build()) return false;
    spirv_cross::CompilerGLSL::Options options;
    options.version = 450;
    options.es = false;
    // Redeclares gl_PerVertex, which separable programs need and linked programs accept.
    options.separate_shader_objects = true;
    compiler.set_common_options(options);
    texts.glsl = compiler.compile();
    programInterface = builder.Interface();

    // The same program for OpenGL 3.3, from a compiler of its own: names replace what GLSL 3.30
    // cannot say.
    FormCompiler compiler330(spirv);
    std::string unused;
    FormBuilder builder330(compiler330, stage, sourceName, unused);
    builder330.Build();
    builder330.NameByLocation();
    options.version = 330;
    options.separate_shader_objects = false;
    options.enable_420pack_extension = false;
    compiler330.set_common_options(options);
    texts.glsl330 = compiler330.compile();
    // Its block has no explicit offsets (padding stands in for them), so it needs no extension.
    static const std::string kOffsets = "#extension GL_ARB_enhanced_layouts : require\n";
    if (size_t at = texts.glsl330.find(kOffsets); at != std::string::npos)
      texts.glsl330.erase(at, kOffsets.size());

    // And for OpenGL ES 3.0, from a 3.30 text whose vertex inputs carry the names it needs.
    FormCompiler compilerEs(std::move(spirv));
    FormBuilder builderEs(compilerEs, stage, sourceName, unused);
    builderEs.Build();
    builderEs.NameByLocation();
    builderEs.NameVertexInputs();
    compilerEs.set_common_options(options);
    texts.glsl300es = EsText(compilerEs.compile(), stage, programInterface.inputs);
    if (size_t at = texts.glsl300es.find(kOffsets); at != std::string::npos)
      texts.glsl300es.erase(at, kOffsets.size());
    return true;
  } catch (const std::exception& error) {
    log += "ERROR: " + sourceName + ": " + error.what() + "\n";
    return false;
  }
}

std::vector<uint8_t> PackShaderForm(ShaderStage stage, const ProgramTexts& texts,
                                    const ProgramInterface& programInterface) {
  const std::string& glsl = texts.glsl;
  const std::string& color = programInterface.colorOutput;
  const auto length = static_cast<DWORD>(glsl.size());
  const DWORD header[3] = {
      D3D9SHADERFORM_MAGIC,
      stage == ShaderStage::Vertex ? D3D9SHADERFORM_VERTEX : D3D9SHADERFORM_PIXEL,
      length,
  };
  const auto inputs = static_cast<DWORD>(programInterface.inputs.size());
  const auto outputs = static_cast<DWORD>(programInterface.outputs.size());
  const auto colorLength = static_cast<DWORD>(color.size());
  const DWORD baseSize = D3D9ShaderFormSize(length, inputs, outputs, colorLength);
  const std::pair<DWORD, const std::string*> dialects[] = {
      {D3D9SHADERFORM_GLSL330, &texts.glsl330}, {D3D9SHADERFORM_GLSL300ES, &texts.glsl300es}};
  DWORD size = baseSize;
  for (const auto& [dialect, pText] : dialects)
    if (!pText->empty())
      size += static_cast<DWORD>(sizeof(D3D9ShaderFormText) + ((pText->size() + 3u) & ~3u));
  const D3D9ShaderFormInterface counts = {size, inputs, outputs, colorLength};
  std::vector<uint8_t> form(counts.size, 0);
  auto at = form.begin();
  auto put = [&at](const void* pBytes, size_t count) {
    std::copy_n(static_cast<const uint8_t*>(pBytes), count, at);
    at += static_cast<std::ptrdiff_t>((count + 3) & ~size_t{3});
  };
  put(header, sizeof(header));
  put(glsl.data(), glsl.size());
  put(&counts, sizeof(counts));
  for (const auto* pTable : {&programInterface.inputs, &programInterface.outputs})
    for (const InterfaceVariable& variable : *pTable) {
      const D3D9ShaderFormVariable row = {variable.location, variable.type};
      put(&row, sizeof(row));
    }
  put(color.data(), color.size());
  for (const auto& [dialect, pText] : dialects) {
    if (pText->empty()) continue;
    const D3D9ShaderFormText text = {dialect, static_cast<DWORD>(pText->size())};
    put(&text, sizeof(text));
    put(pText->data(), pText->size());
  }
  return form;
}

}  // namespace d3dx9
