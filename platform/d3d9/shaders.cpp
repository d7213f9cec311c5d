// GLSL for the programs the device links: the program's own shaders (the vertex ones wrapped
// so that clip space follows Direct3D's pixel centres), and the built-in programs that stand
// in for Direct3D's fixed-function vertex and pixel stages.
#include <cstdio>
#include <sstream>

#include "d3d9shaderform.h"
#include "device.h"

namespace d3d9 {
namespace {

const char kInternalBlock[] = R"(
layout(std140) uniform D3D9Internal {
  mat4 d3d9_transform;
  vec4 d3d9_fixup;
  vec4 d3d9_viewport;
  vec4 d3d9_depth;
  vec4 d3d9_tfactor;
  vec4 d3d9_alphatest;
  uvec4 d3d9_inputs;
};

// Direct3D's alpha test compares the 8-bit alpha of the pixel with ALPHAREF.
bool d3d9_alpha_passes(float alpha) {
  float a = floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);
  float r = d3d9_alphatest.y;
  switch (int(d3d9_alphatest.x)) {
    case 1: return false;
    case 2: return a < r;
    case 3: return a == r;
    case 4: return a <= r;
    case 5: return a > r;
    case 6: return a != r;
    case 7: return a >= r;
    default: return true;
  }
}
)";

// Direct3D 9 puts pixel centres on integer coordinates, OpenGL half a pixel further on.
// Moving every position by just under half a pixel lands the GL sample points on
// Direct3D's and breaks ties the way Direct3D's top-left rule does.
const char kFixupPosition[] = "  gl_Position.xy += d3d9_fixup.xy * gl_Position.w;\n";

// Interface variables between the stages meet by location where the GLSL has locations on
// them, and by these names (which the form's texts share) everywhere.
std::string Varying(int location) { return D3D9SHADERFORM_VARYING + std::to_string(location); }
std::string VaryingLayout(int location) {
  if (Path().kind != GLPathKind::kGL45) return {};
  return "layout(location = " + std::to_string(location) + ") ";
}

int Components(const std::string& type) {
  if (type == "float") return 1;
  if (type.size() == 4 && type.compare(0, 3, "vec") == 0) return type[3] - '0';
  return 0;
}

// A vec4 value narrowed or padded to `type`.
std::string FromVec4(const std::string& value, const std::string& type) {
  switch (Components(type)) {
    case 1: return value + ".x";
    case 2: return value + ".xy";
    case 3: return value + ".xyz";
    case 4: return value;
    default: return type + "(0)";
  }
}

std::string ToVec4(const std::string& value, const std::string& type, const char* fill) {
  switch (Components(type)) {
    case 1: return std::string("vec4(") + value + ", " + fill + ")";
    case 2: return std::string("vec4(") + value + ", 0.0, 1.0)";
    case 3: return std::string("vec4(") + value + ", 1.0)";
    default: return value;
  }
}

}  // namespace

const std::string* ShaderForm::TextForPath() const {
  if (Path().kind == GLPathKind::kGL45) return &glsl;
  auto found = dialects.find(Path().es ? D3D9SHADERFORM_GLSL300ES : D3D9SHADERFORM_GLSL330);
  return found == dialects.end() ? nullptr : &found->second;
}

std::map<int, std::string> BuiltinInterface() { return {{1, "vec4"}, {9, "vec4"}, {10, "vec4"}}; }

// The form's text has no main (its entry point is D3D9SHADERFORM_ENTRY): the device's own
// runs it and then does what Direct3D does after a program.
std::string WrapVertexShader(const std::string& glsl, const std::map<int, std::string>& inputs) {
  std::string wrapped = glsl;
  wrapped += kInternalBlock;
  wrapped += "void main() {\n";
  if (Path().kind == GLPathKind::kES30) {
    for (const auto& [location, type] : inputs) {
      if (Components(type) == 0) continue;
      const std::string n = std::to_string(location);
      wrapped +=
          "  " D3D9SHADERFORM_INPUT + n + " = " +
          FromVec4(ColorInput(D3D9SHADERFORM_ATTRIBUTE + n, location, "d3d9_inputs.x"), type) +
          ";\n";
    }
  }
  wrapped += "  " D3D9SHADERFORM_ENTRY "();\n";
  wrapped += kFixupPosition;
  wrapped += GLSLClipSpaceEnd();
  wrapped += "}\n";
  return wrapped;
}

std::string WrapPixelShader(const std::string& glsl, const std::string& colorOutput) {
  std::string wrapped = glsl;
  wrapped += kInternalBlock;
  wrapped += "void main() {\n  " D3D9SHADERFORM_ENTRY "();\n";
  if (!colorOutput.empty())
    wrapped += "  if (!d3d9_alpha_passes(" + colorOutput + ".a)) discard;\n";
  wrapped += "}\n";
  return wrapped;
}

std::string BuiltinVertexShader(const std::map<int, std::string>& outputs) {
  std::ostringstream out;
  out << GLSLPrologue() << kInternalBlock;
  out << "layout(location = 0) in vec4 d3d9_position;\n";
  for (const auto& [location, type] : outputs) {
    if (location == 0) continue;
    out << "layout(location = " << location << ") in vec4 d3d9_in" << location << ";\n";
    out << VaryingLayout(location) << "out " << type << " " << Varying(location) << ";\n";
  }
  out << R"(void main() {
  if (d3d9_depth.z != 0.0) {
    // Pre-transformed: screen pixels to clip space over the viewport, 1/rhw as w.
    vec4 p = d3d9_position;
    float w = p.w == 0.0 ? 1.0 : 1.0 / p.w;
    float x = (p.x - d3d9_viewport.x) * 2.0 / d3d9_viewport.z - 1.0;
    float y = 1.0 - (p.y - d3d9_viewport.y) * 2.0 / d3d9_viewport.w;
    float range = d3d9_depth.y - d3d9_depth.x;
    float z = range == 0.0 ? 0.0 : (p.z - d3d9_depth.x) / range;
    gl_Position = vec4(x, y, z, 1.0) * w;
  } else {
    gl_Position = d3d9_transform * vec4(d3d9_position.xyz, 1.0);
  }
)";
  out << kFixupPosition << GLSLClipSpaceEnd();
  for (const auto& [location, type] : outputs) {
    if (location == 0) continue;
    out << "  " << Varying(location) << " = "
        << FromVec4(ColorInput("d3d9_in" + std::to_string(location), location, "d3d9_inputs.x"),
                    type)
        << ";\n";
  }
  out << "}\n";
  return out.str();
}

namespace {

// GLSL for a stage-0 argument (D3DTA_*), modifiers included.
std::string ArgumentExpression(DWORD argument) {
  static const char* const kSources[] = {"dif", "cur", "tex", "d3d9_tfactor", "spec"};
  DWORD source = argument & D3DTA_SELECTMASK;
  std::string value = source < 5 ? kSources[source] : "cur";
  if (argument & D3DTA_COMPLEMENT) value = "(vec4(1.0) - " + value + ")";
  if (argument & D3DTA_ALPHAREPLICATE) value = value + ".aaaa";
  return value;
}

// GLSL for a stage-0 operation (D3DTOP_*) on its two arguments.
std::string OperationExpression(DWORD op, DWORD arg1, DWORD arg2) {
  std::string a = ArgumentExpression(arg1), b = ArgumentExpression(arg2);
  switch (op) {
    case D3DTOP_SELECTARG1: return a;
    case D3DTOP_SELECTARG2: return b;
    case D3DTOP_MODULATE: return a + " * " + b;
    case D3DTOP_MODULATE2X: return a + " * " + b + " * 2.0";
    case D3DTOP_MODULATE4X: return a + " * " + b + " * 4.0";
    case D3DTOP_ADD: return a + " + " + b;
    case D3DTOP_ADDSIGNED: return a + " + " + b + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "(" + a + " + " + b + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT: return a + " - " + b;
    case D3DTOP_ADDSMOOTH: return a + " + " + b + " - " + a + " * " + b;
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + b + ", " + a + ", dif.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + b + ", " + a + ", tex.a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + b + ", " + a + ", d3d9_tfactor.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + b + ", " + a + ", cur.a)";
    default: return "cur";
  }
}

}  // namespace

std::string BuiltinPixelShader(const std::map<int, std::string>& inputs, const StageOps& ops) {
  std::ostringstream out;
  out << GLSLPrologue() << kInternalBlock;
  out << "uniform sampler2D d3d9_s0;\n";
  // Where samplers have no LOD bias, the program adds it as the form's programs do.
  const bool bias = !Path().lodBias;
  if (bias) out << "uniform float " D3D9SHADERFORM_LOD_BIAS "[16];\n";
  out << "layout(location = 0) out vec4 d3d9_color;\n";
  std::string tex = "vec4(0.0, 0.0, 0.0, 1.0)", diffuse = "vec4(1.0)", specular = "vec4(0.0)";
  for (const auto& [location, type] : inputs) {
    if (location != 1 && location != 9 && location != 10) continue;
    std::string name = Varying(location);
    out << VaryingLayout(location) << "in " << type << " " << name << ";\n";
    if (location == 1) tex = ToVec4(name, type, "0.0, 0.0, 1.0");
    if (location == 9) diffuse = ToVec4(name, type, "1.0, 1.0, 1.0");
    if (location == 10) specular = ToVec4(name, type, "0.0, 0.0, 0.0");
  }
  out << "void main() {\n";
  out << "  vec4 dif = " << diffuse << ";\n  vec4 spec = " << specular << ";\n";
  out << "  vec4 tex = texture(d3d9_s0, (" << tex << ").xy"
      << (bias ? ", " D3D9SHADERFORM_LOD_BIAS "[0]" : "") << ");\n";
  out << "  vec4 cur = dif;\n";
  // Stage 0 only; a disabled colour operation disables the whole cascade. The operations
  // are written into the program, so each combination compiles to straight-line code.
  if (ops[0] != D3DTOP_DISABLE) {
    out << "  vec4 c = " << OperationExpression(ops[0], ops[1], ops[2]) << ";\n";
    out << "  vec4 a = "
        << (ops[3] == D3DTOP_DISABLE ? std::string("cur")
                                     : OperationExpression(ops[3], ops[4], ops[5]))
        << ";\n";
    out << "  cur = clamp(vec4(c.rgb, a.a), 0.0, 1.0);\n";
  }
  if (ops[6]) out << "  if (!d3d9_alpha_passes(cur.a)) discard;\n";
  out << "  d3d9_color = cur;\n}\n";
  return out.str();
}

GLuint CompileShader(GLenum stage, const std::string& glsl) {
  GLuint shader = NewShader(stage);
  const char* pText = glsl.c_str();
  glShaderSource(shader, 1, &pText, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = "";
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    std::fprintf(stderr, "D3D9: shader does not compile:\n%s\n", log);
    DeleteShader(shader);
  }
  return shader;
}

GLuint LinkProgram(GLuint vertexShader, GLuint pixelShader) {
  GLuint program = NewProgram();
  glAttachShader(program, vertexShader);
  glAttachShader(program, pixelShader);
  glLinkProgram(program);
  glDetachShader(program, vertexShader);
  glDetachShader(program, pixelShader);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = "";
    glGetProgramInfoLog(program, sizeof(log), nullptr, log);
    std::fprintf(stderr, "D3D9: program does not link:\n%s\n", log);
    DeleteProgram(program);
    return program;
  }
  ForgetProgramLodBias(program);
  // Blocks and samplers are bound by name: not every GLSL the device takes can bind them.
  static const std::pair<const char*, GLuint> kBlocks[] = {
      {D3D9SHADERFORM_VS_BLOCK, D3D9SHADERFORM_VS_CONSTANTS},
      {D3D9SHADERFORM_PS_BLOCK, D3D9SHADERFORM_PS_CONSTANTS},
      {"D3D9Internal", kInternalBinding}};
  for (const auto& [szName, binding] : kBlocks) {
    const GLuint index = glGetUniformBlockIndex(program, szName);
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, binding);
  }
  glUseProgram(program);
  const GLint builtin = glGetUniformLocation(program, "d3d9_s0");
  if (builtin >= 0) glUniform1i(builtin, 0);
  for (GLint unit = 0; unit < 16; ++unit) {
    const std::string name = D3D9SHADERFORM_SAMPLER + std::to_string(unit);
    const GLint location = glGetUniformLocation(program, name.c_str());
    if (location >= 0) glUniform1i(location, unit);
  }
  return program;
}

}  // namespace d3d9
