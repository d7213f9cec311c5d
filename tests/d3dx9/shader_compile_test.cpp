// D3DXCompileShaderFromFileA: the program form it writes and the GLSL inside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "d3d9shaderform.h"
#include "d3dx9shader.h"
#include "glsl_check.h"
#include "tests/support/sanitized.h"

namespace {

// HRESULTs the failure tests compare against: kNotFound for a source file that is not there,
// kInvalidCall for bad arguments and unknown profiles.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x88760866u);
constexpr HRESULT kInvalidCall = static_cast<HRESULT>(0x8876086Cu);

// What one compile yields, taken apart by Unpack: the result code, the stage from the header, the
// GLSL 4.50 text and its 3.30 copy, the interface rows keyed by location, the colour output's
// name, any error text, and whether a code buffer came back at all.
struct Compiled {
  HRESULT hr = 0;
  DWORD stage = 0;
  std::string glsl;
  std::string glsl330;                   // the same program for OpenGL 3.3
  std::map<int, DWORD> inputs, outputs;  // the form's interface table: location -> type
  std::string color;
  std::string errors;
  bool hasCode = false;
};

class ShaderCompileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() /
            ("d3dx9_shader_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  std::string Write(const std::string& name, const std::string& text) {
    std::filesystem::path path = m_dir / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  Compiled Compile(const std::string& path, const char* profile, DWORD flags = 0,
                   const D3DXMACRO* defines = nullptr, ID3DXInclude* include = nullptr) {
    Compiled result;
    LPD3DXBUFFER code = nullptr;
    LPD3DXBUFFER errors = nullptr;
    result.hr = D3DXCompileShaderFromFileA(path.c_str(), defines, include, "main", profile, flags,
                                           &code, &errors, nullptr);
    if (errors != nullptr) {
      const char* text = static_cast<const char*>(errors->GetBufferPointer());
      // The error buffer is read as a C string on the next line, so its last byte must be the
      // terminating zero.
      EXPECT_EQ(text[errors->GetBufferSize() - 1], '\0');
      result.errors = text;
      errors->Release();
    }
    if (code != nullptr) {
      result.hasCode = true;
      // An ASSERT failing inside Unpack ends only Unpack; Compile still releases the buffer and
      // returns what was gathered.
      Unpack(code, result);
      code->Release();
    }
    return result;
  }

  // Checks the form's header, sizes and padding and takes out the GLSL text and the interface.
  static void Unpack(LPD3DXBUFFER code, Compiled& result) {
    const auto* bytes = static_cast<const uint8_t*>(code->GetBufferPointer());
    DWORD size = code->GetBufferSize();
    // The header is twelve bytes as three DWORDs: the magic value, the stage, and the length of
    // the GLSL text that starts at byte 12.
    ASSERT_GE(size, 12u);
    DWORD header[3];
    std::memcpy(header, bytes, sizeof(header));
    EXPECT_EQ(header[0], D3D9SHADERFORM_MAGIC);
    result.stage = header[1];
    // textSize is the offset where the interface counts begin. Between the end of the text and
    // that offset there is only zero padding, which the padding loop below checks.
    const DWORD textSize = D3D9ShaderFormTextSize(header[2]);
    D3D9ShaderFormInterface counts;
    ASSERT_GE(size, textSize + sizeof(counts));
    result.glsl.assign(reinterpret_cast<const char*>(bytes + 12), header[2]);
    std::memcpy(&counts, bytes + textSize, sizeof(counts));
    // The counts record the whole form's size, which must equal the buffer's size.
    ASSERT_EQ(size, counts.size);
    // baseSize ends the part made of header, text, table and colour name with their padding; the
    // two further dialect texts follow it.
    const DWORD baseSize =
        D3D9ShaderFormSize(header[2], counts.inputs, counts.outputs, counts.color);
    ASSERT_GE(size, baseSize + sizeof(D3D9ShaderFormText));
    const uint8_t* row = bytes + textSize + sizeof(counts);
    // Rows are 8 bytes each. The first counts.inputs rows are inputs and the rest are outputs. A
    // location given twice in one table makes the emplace fail.
    for (DWORD i = 0; i < counts.inputs + counts.outputs; ++i, row += 8) {
      D3D9ShaderFormVariable variable;
      std::memcpy(&variable, row, sizeof(variable));
      auto& table = i < counts.inputs ? result.inputs : result.outputs;
      EXPECT_TRUE(table.emplace(variable.location, variable.type).second) << variable.location;
    }
    // The colour output's name follows the rows. It is counts.color bytes long with no terminator,
    // and empty when the program lists none.
    result.color.assign(reinterpret_cast<const char*>(row), counts.color);
    for (DWORD i = 12 + header[2]; i < textSize; ++i)
      EXPECT_EQ(bytes[i], 0) << "padding byte " << i;
    for (DWORD i = static_cast<DWORD>(row - bytes) + counts.color; i < baseSize; ++i)
      EXPECT_EQ(bytes[i], 0) << "padding byte " << i;
    // Then the GLSL 3.30 text and the GLSL ES 3.00 text, each padded to whole DWORDs, which
    // fill the rest.
    DWORD at = baseSize;
    // Each dialect text is a D3D9ShaderFormText header followed by length bytes, padded to a
    // multiple of 4. For example, a length of 13 takes (13 + 3) & ~3 = 16 bytes, the last 3 of
    // them zero.
    for (DWORD dialect : {D3D9SHADERFORM_GLSL330, D3D9SHADERFORM_GLSL300ES}) {
      D3D9ShaderFormText text;
      ASSERT_GE(size, at + sizeof(text));
      std::memcpy(&text, bytes + at, sizeof(text));
      EXPECT_EQ(text.dialect, dialect);
      const DWORD textAt = at + sizeof(text);
      at = textAt + ((text.length + 3u) & ~3u);
      ASSERT_GE(size, at);
      if (dialect == D3D9SHADERFORM_GLSL330)
        result.glsl330.assign(reinterpret_cast<const char*>(bytes + textAt), text.length);
      for (DWORD i = textAt + text.length; i < at; ++i)
        EXPECT_EQ(bytes[i], 0) << "padding byte " << i;
    }
    // Nothing may follow the second text.
    EXPECT_EQ(size, at);
  }

  std::filesystem::path m_dir;
};

// The generated text is one declaration a line: "layout(QUALIFIERS) WORDS", the last word
// ending in ';'. Read that way rather than with <regex>, whose code GCC warns about.
struct Declaration {
  // The text between "layout(" and the first ")", for example "location = 3" or "row_major, offset
  // = 64".
  std::string qualifiers;
  std::vector<std::string> words;  // without the ';'
};

// True for a plain identifier. Words carrying brackets, dots or a ';' fail, which keeps such
// declarations out of Locations and DeclaredTypes.
bool IsName(const std::string& word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// Only lines whose first non-space text is "layout(" count. For "  layout(location = 3) in vec2
// i_uv;" the qualifiers are "location = 3" and the words are in, vec2 and i_uv. Only spaces are
// skipped, not tabs.
std::vector<Declaration> Declarations(const std::string& glsl) {
  std::vector<Declaration> found;
  std::istringstream lines(glsl);
  for (std::string line; std::getline(lines, line);) {
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line.compare(start, 7, "layout(") != 0) continue;
    size_t close = line.find(')', start);
    // A line with no ')' is skipped rather than misread.
    if (close == std::string::npos) continue;
    Declaration declaration{line.substr(start + 7, close - start - 7), {}};
    std::istringstream words(line.substr(close + 1));
    for (std::string word; words >> word;) declaration.words.push_back(word);
    // Only the final ';' is removed, and words are split on whitespace, so "M[4];" stays "M[4]".
    if (!declaration.words.empty() && declaration.words.back().back() == ';')
      declaration.words.back().pop_back();
    found.push_back(std::move(declaration));
  }
  return found;
}

// The number of "NAME = N" among the qualifiers, when they are exactly one of the forms given
// with N for the number.
int Qualifier(const std::string& qualifiers, std::initializer_list<const char*> forms) {
  for (std::string form : forms) {
    size_t at = form.find('N');
    if (qualifiers.compare(0, at, form, 0, at) != 0) continue;
    size_t end = qualifiers.find_first_not_of("0123456789", at);
    // There is no digit where N stands, as in "location = x", so this form does not match.
    if (end == at) continue;
    if (qualifiers.substr(end == std::string::npos ? qualifiers.size() : end) ==
        form.substr(at + 1))
      return std::stoi(qualifiers.substr(at, end - at));
  }
  return -1;
}

// "in"/"out" variable name -> location, from the GLSL declarations.
std::map<std::string, int> Locations(const std::string& glsl, const std::string& direction) {
  std::map<std::string, int> found;
  for (const Declaration& d : Declarations(glsl)) {
    // Only three-word declarations of the form DIRECTION TYPE NAME count. A "flat" input has four
    // words and is left out here, unlike in DeclaredTypes.
    int location = Qualifier(d.qualifiers, {"location = N"});
    if (location >= 0 && d.words.size() == 3 && d.words[0] == direction && IsName(d.words[2]))
      found[d.words[2]] = location;
  }
  return found;
}

// Constant name -> byte offset in the stage's constant block.
std::map<std::string, int> Offsets(const std::string& glsl) {
  std::map<std::string, int> found;
  for (const Declaration& d : Declarations(glsl)) {
    // Block members have no direction word, so they are exactly TYPE NAME. An array name such as
    // vWorldViewInv[4] is cut at '[' before the check.
    int offset = Qualifier(d.qualifiers, {"offset = N", "row_major, offset = N"});
    if (offset < 0 || d.words.size() != 2) continue;
    std::string name = d.words[1].substr(0, d.words[1].find('['));
    if (IsName(name)) found[name] = offset;
  }
  return found;
}

// location -> GLSL type of the "in"/"out" variables the text declares.
std::map<int, std::string> DeclaredTypes(const std::string& glsl, const std::string& direction) {
  std::map<int, std::string> found;
  for (const Declaration& d : Declarations(glsl)) {
    int location = Qualifier(d.qualifiers, {"location = N"});
    std::vector<std::string> words = d.words;
    // Integer varyings carry a leading "flat", which is dropped so they compare with the table
    // like any other variable.
    if (!words.empty() && words[0] == "flat") words.erase(words.begin());
    if (location >= 0 && words.size() == 3 && words[0] == direction && IsName(words[2]))
      found[location] = words[1];
  }
  return found;
}

// The GLSL type a table's type stands for.
std::map<int, std::string> TableTypes(const std::map<int, DWORD>& table) {
  std::map<int, std::string> types;
  for (const auto& [location, type] : table) {
    const char* scalar[] = {"float", "int", "uint"};
    const char* vector[] = {"vec", "ivec", "uvec"};
    // The type packs the column count from bit 8 up, a base in bits 4–7 (0 float, 1 int, 2 uint,
    // by the arrays above) and the component count in bits 0–3. So 0x304 gives mat3x4, 0x404 gives
    // mat4 and 0x013 gives ivec3. A base above 2 gives "?", which cannot equal any declared type.
    DWORD columns = type >> 8, base = (type >> 4) & 0xF, components = type & 0xF;
    if (columns != 0)
      types[location] = "mat" + std::to_string(columns) +
                        (columns == components ? "" : "x" + std::to_string(components));
    else
      types[location] = base > 2          ? "?"
                        : components == 1 ? std::string(scalar[base])
                                          : vector[base] + std::to_string(components);
  }
  return types;
}

// The form's text with the main the device adds around its entry point.
std::string WithMain(const std::string& glsl) {
  // D3D9SHADERFORM_ENTRY is pasted between string literals, so it must expand to one. glslang
  // needs a main to link, and this one only calls the entry point.
  return glsl + "void main() { " D3D9SHADERFORM_ENTRY "(); }\n";
}

// The binding of the uniform declared as `declaration` ("BlockName" or "sampler2D name;").
int Binding(const std::string& glsl, const std::string& declaration) {
  for (const Declaration& d : Declarations(glsl)) {
    int binding = Qualifier(d.qualifiers, {"binding = N", "binding = N, std140"});
    std::string text;
    // Words are rejoined with single spaces and compared with "uniform " plus the wanted
    // declaration without its ';'. So "sampler2D bump;" matches the line "layout(binding = 3)
    // uniform sampler2D bump;".
    for (const std::string& word : d.words) text += (text.empty() ? "" : " ") + word;
    std::string wanted = "uniform " + declaration;
    if (!wanted.empty() && wanted.back() == ';') wanted.pop_back();
    if (binding >= 0 && text == wanted) return binding;
  }
  return -1;
}

// Members and constants are declared out of semantic and register order, so locations or offsets
// that followed declaration order would fail the tests.
const char* const kVertexProgram = R"(
float4x4 mWorldViewProj : register(c0);
float4 vWorldViewInv[4] : register(c14);
float4 vCamera : register(c12);
float4x4 mWorld : register(c4);
float4x4 mWorldInv : register(c8);
float4 vLight0 : register(c13);

struct VS_INPUT {
  float3 binormal : BINORMAL;
  float2 uv : TEXCOORD0;
  float4 color : COLOR1;
  float3 tangent : TANGENT;
  float4 pos : POSITION;
  float3 normal : NORMAL;
  float4 weight : BLENDWEIGHT;
  float4 diffuse : COLOR0;
  float2 uv3 : TEXCOORD3;
  float4 indices : BLENDINDICES;
};

struct VS_OUTPUT {
  float4 color : COLOR0;
  float3 light : TEXCOORD2;
  float4 pos : POSITION;
  float2 uv : TEXCOORD0;
};

VS_OUTPUT main(VS_INPUT i) {
  VS_OUTPUT o;
  o.pos = mul(i.pos, mWorldViewProj);
  o.uv = i.uv + i.uv3;
  float4 world = mul(i.pos, mWorld) + mul(i.pos, mWorldInv) + vWorldViewInv[3];
  o.light = world.xyz - vLight0.xyz - vWorldViewInv[0].xyz + vCamera.xyz + i.normal + i.tangent +
            i.binormal;
  o.color = i.color * i.diffuse * i.weight + i.indices;
  return o;
}
)";

// Reads the vertex program's outputs in another order than it writes them.
const char* const kPixelProgram = R"(
sampler2D diffuseMap : register(s0);
sampler2D bumpMap : register(s3);
float4 lightColor : register(c7);
float4 lightPos : register(c6);
float4 diffuse : register(c11);

struct PS_INPUT {
  float2 uv : TEXCOORD0;
  float4 color : COLOR0;
  float3 light : TEXCOORD2;
};

float4 main(PS_INPUT i) : COLOR0 {
  float4 base = tex2D(diffuseMap, i.uv) * diffuse + tex2D(bumpMap, i.uv);
  return base * i.color * lightColor + float4(i.light - lightPos.xyz, 0);
}
)";

TEST_F(ShaderCompileTest, VertexProgramFormAndInputLocationsBySemantic) {
  Compiled vs = Compile(Write("blinn.vsh", kVertexProgram), "vs_1_1");
  ASSERT_EQ(vs.hr, 0) << vs.errors;
  EXPECT_TRUE(vs.errors.empty()) << vs.errors;
  EXPECT_EQ(vs.stage, D3D9SHADERFORM_VERTEX);
  // rfind at position 0 tests that the text begins with the version line.
  EXPECT_EQ(vs.glsl.rfind("#version 450", 0), 0u) << vs.glsl;

  // POSITION is 0, TEXCOORDn is 1 + n and COLORn is 9 + n; the other semantics take 11 to 15,
  // whatever order the struct lists them in.
  const std::map<std::string, int> expected = {
      {"i_pos", 0},     {"i_uv", 1},       {"i_uv3", 4},       {"i_diffuse", 9}, {"i_color", 10},
      {"i_normal", 11}, {"i_tangent", 12}, {"i_binormal", 13}, {"i_weight", 14}, {"i_indices", 15},
  };
  EXPECT_EQ(Locations(vs.glsl, "in"), expected) << vs.glsl;
}

TEST_F(ShaderCompileTest, VertexPositionOutputIsTheClipPosition) {
  Compiled vs = Compile(Write("blinn.vsh", kVertexProgram), "vs_1_1");
  ASSERT_EQ(vs.hr, 0) << vs.errors;
  // The POSITION output becomes gl_Position, so no user output named after pos may remain.
  EXPECT_NE(vs.glsl.find("gl_Position = "), std::string::npos) << vs.glsl;
  for (const auto& [name, location] : Locations(vs.glsl, "out"))
    EXPECT_EQ(name.find("pos"), std::string::npos) << name << " at " << location;
}

TEST_F(ShaderCompileTest, StagesLinkBySemanticWhateverTheirOrder) {
  Compiled vs = Compile(Write("blinn.vsh", kVertexProgram), "vs_1_1");
  Compiled ps = Compile(Write("blinn.psh", kPixelProgram), "ps_2_0");
  ASSERT_EQ(vs.hr, 0) << vs.errors;
  ASSERT_EQ(ps.hr, 0) << ps.errors;
  EXPECT_EQ(ps.stage, D3D9SHADERFORM_PIXEL);

  std::map<std::string, int> outputs = Locations(vs.glsl, "out");
  std::map<std::string, int> inputs = Locations(ps.glsl, "in");
  // The vertex side names outputs _entryPointOutput_ plus the member, and the pixel side names
  // inputs i_ plus the member; the same semantic must give both the same location.
  for (const char* member : {"uv", "color", "light"})
    EXPECT_EQ(outputs.at(std::string("_entryPointOutput_") + member),
              inputs.at(std::string("i_") + member))
        << member;
  EXPECT_EQ(inputs.at("i_uv"), D3D9ShaderFormLocation(D3D9SF_TEXCOORD, 0));
  EXPECT_EQ(inputs.at("i_light"), D3D9ShaderFormLocation(D3D9SF_TEXCOORD, 2));
  EXPECT_EQ(inputs.at("i_color"), D3D9ShaderFormLocation(D3D9SF_COLOR, 0));

  std::string log;
  // glslang must accept the pair as one program, which checks that types and locations agree
  // across the stages.
  EXPECT_TRUE(LinkGlslProgram(WithMain(vs.glsl), WithMain(ps.glsl), log))
      << log << vs.glsl << ps.glsl;
}

// The device takes a program's interface from the form's table, not from its text: the table
// must say what the text declares, and the colour output must be the text's vec4 at location 0.
TEST_F(ShaderCompileTest, TheInterfaceTableIsWhatTheTextDeclares) {
  struct Case {
    const char* file;
    const char* text;
    const char* profile;
    const char* color;
  };
  // color is the expected colour output name. It is empty for the vertex programs and for
  // narrow.psh, whose COLOR0 result is a float3 rather than a vec4.
  const Case cases[] = {
      {"blinn.vsh", kVertexProgram, "vs_1_1", ""},
      {"blinn.psh", kPixelProgram, "ps_2_0", "_entryPointOutput"},
      {"outputs.psh", R"(
struct PS_OUTPUT { float4 glow : COLOR1; float4 color : COLOR0; };
PS_OUTPUT main(float3 c : COLOR0, float u : TEXCOORD1, int2 i : TEXCOORD2) {
  PS_OUTPUT o;
  o.color = float4(c, u + i.x);
  o.glow = float4(u, 0, 0, 1);
  return o;
}
)",
       "ps_3_0", "_entryPointOutput_color"},
      {"narrow.psh", "float3 main(float4 c : COLOR0) : COLOR0 { return c.rgb; }", "ps_2_0", ""},
      // A matrix is listed as one; an array, which the device has never fed, is not.
      {"several.vsh", R"(
float4 main(float4 p : POSITION, float3x4 m : TEXCOORD0, float2 uv[2] : TEXCOORD4,
            out float2 o[2] : TEXCOORD0, out float3 n : NORMAL) : POSITION {
  o[0] = uv[0];
  o[1] = uv[1];
  n = mul(m, p);
  return p;
}
)",
       "vs_3_0", ""},
  };
  for (const Case& c : cases) {
    Compiled compiled = Compile(Write(c.file, c.text), c.profile);
    ASSERT_EQ(compiled.hr, 0) << c.file << compiled.errors;
    // Each table row must give the location and GLSL type that the text declares, for inputs and
    // for outputs.
    EXPECT_EQ(TableTypes(compiled.inputs), DeclaredTypes(compiled.glsl, "in")) << compiled.glsl;
    EXPECT_EQ(TableTypes(compiled.outputs), DeclaredTypes(compiled.glsl, "out")) << compiled.glsl;
    EXPECT_EQ(compiled.color, c.color) << compiled.glsl;
    if (!compiled.color.empty()) {
      // The named colour output must be a vec4 declared at location 0.
      EXPECT_NE(compiled.glsl.find("layout(location = 0) out vec4 " + compiled.color + ";"),
                std::string::npos)
          << compiled.glsl;
    }
    // The entry point is the device's to call; the text has no main of its own.
    EXPECT_NE(compiled.glsl.find("void " D3D9SHADERFORM_ENTRY "()"), std::string::npos)
        << compiled.glsl;
    EXPECT_EQ(compiled.glsl.find("void main("), std::string::npos) << compiled.glsl;
  }
}

TEST_F(ShaderCompileTest, ConstantRegistersSitAtSixteenBytesEach) {
  Compiled vs = Compile(Write("blinn.vsh", kVertexProgram), "vs_1_1");
  Compiled ps = Compile(Write("blinn.psh", kPixelProgram), "ps_2_0");
  ASSERT_EQ(vs.hr, 0) << vs.errors;
  ASSERT_EQ(ps.hr, 0) << ps.errors;

  // Each register is 16 bytes: c4 gives 64, c8 128, c12 192, c13 208 and c14 224, whatever the
  // declaration order.
  const std::map<std::string, int> vertex = {
      {"mWorldViewProj", 0}, {"mWorld", 64},   {"mWorldInv", 128},
      {"vCamera", 192},      {"vLight0", 208}, {"vWorldViewInv", 224},
  };
  EXPECT_EQ(Offsets(vs.glsl), vertex) << vs.glsl;
  EXPECT_EQ(Binding(vs.glsl, "VertexConstants"), static_cast<int>(D3D9SHADERFORM_VS_CONSTANTS));

  // Registers c6, c7 and c11 give 96, 112 and 176.
  const std::map<std::string, int> pixel = {
      {"lightPos", 96}, {"lightColor", 112}, {"diffuse", 176}};
  EXPECT_EQ(Offsets(ps.glsl), pixel) << ps.glsl;
  EXPECT_EQ(Binding(ps.glsl, "PixelConstants"), static_cast<int>(D3D9SHADERFORM_PS_CONSTANTS));
}

// Default packing: a float4x4 holds one column per register, so with the engine's transposed
// upload each register is a row of the GLSL matrix and mul(v, M) must read it as M * v.
TEST_F(ShaderCompileTest, MatrixPackingDecidesHowMulReadsTheRegisters) {
  std::string path = Write("matrix.vsh", R"(
float4x4 M : register(c0);
float4 main(float4 p : POSITION) : POSITION { return mul(p, M); }
)");
  Compiled columns = Compile(path, "vs_1_1");
  ASSERT_EQ(columns.hr, 0) << columns.errors;
  // With default packing the GLSL matrix is marked row_major.
  EXPECT_NE(columns.glsl.find("layout(row_major) mat4 M;"), std::string::npos) << columns.glsl;
  // vc.M * p, or the same through a helper function SPIRV-Cross adds for row-major matrices.
  size_t at = columns.glsl.find("gl_Position = ");
  ASSERT_NE(at, std::string::npos) << columns.glsl;
  // Adding 14 skips "gl_Position = ", leaving the expression up to its ';'.
  at += 14;
  std::string product = columns.glsl.substr(at, columns.glsl.find(';', at) - at);
  size_t call = product.find("(vc.M) * p");
  // This accepts "vc.M * p", or a call ending in the 10 characters "(vc.M) * p" whose prefix is
  // empty or one identifier.
  EXPECT_TRUE(product == "vc.M * p" || (call != std::string::npos && call + 10 == product.size() &&
                                        (call == 0 || IsName(product.substr(0, call)))))
      << columns.glsl;

  // With row-major packing the text has no row_major layout and multiplies directly.
  Compiled rows = Compile(path, "vs_1_1", D3DXSHADER_PACKMATRIX_ROWMAJOR);
  ASSERT_EQ(rows.hr, 0) << rows.errors;
  EXPECT_EQ(rows.glsl.find("row_major"), std::string::npos) << rows.glsl;
  EXPECT_NE(rows.glsl.find("gl_Position = vc.M * p;"), std::string::npos) << rows.glsl;
}

TEST_F(ShaderCompileTest, SamplersUseTheirRegisterOrTheFreeUnits) {
  Compiled ps = Compile(Write("samplers.psh", R"(
sampler2D first;
sampler2D bump : register(s3);
sampler2D second;
sampler2D diffuse : register(s0);
float4 main(float2 uv : TEXCOORD0) : COLOR {
  return tex2D(first, uv) + tex2D(bump, uv) + tex2D(second, uv) + tex2D(diffuse, uv);
}
)"),
                        "ps_2_0");
  ASSERT_EQ(ps.hr, 0) << ps.errors;
  // Samplers with an explicit register keep that unit. The two without one get the free units 1
  // and 2 in no fixed order, hence the set.
  EXPECT_EQ(Binding(ps.glsl, "sampler2D bump;"), 3) << ps.glsl;
  EXPECT_EQ(Binding(ps.glsl, "sampler2D diffuse;"), 0) << ps.glsl;
  std::set<int> free = {Binding(ps.glsl, "sampler2D first;"),
                        Binding(ps.glsl, "sampler2D second;")};
  EXPECT_EQ(free, (std::set<int>{1, 2})) << ps.glsl;
}

TEST_F(ShaderCompileTest, PixelOutputsColorNToLocationNAndDepthToFragDepth) {
  Compiled ps = Compile(Write("outputs.psh", R"(
struct PS_OUTPUT { float depth : DEPTH; float4 glow : COLOR1; float4 color : COLOR0; };
PS_OUTPUT main(float4 c : COLOR0, float2 uv : TEXCOORD1) {
  PS_OUTPUT o;
  o.color = c;
  o.glow = float4(uv, 0, 1);
  o.depth = 0.5;
  return o;
}
)"),
                        "ps_2_0");
  ASSERT_EQ(ps.hr, 0) << ps.errors;
  // COLORn goes to location n, so COLOR1 is 1 although the struct lists it first. DEPTH is written
  // to gl_FragDepth instead of a location.
  const std::map<std::string, int> outputs = {{"_entryPointOutput_color", 0},
                                              {"_entryPointOutput_glow", 1}};
  EXPECT_EQ(Locations(ps.glsl, "out"), outputs) << ps.glsl;
  EXPECT_NE(ps.glsl.find("gl_FragDepth = "), std::string::npos) << ps.glsl;
  // Pixel inputs use the same semantic locations as vertex outputs: COLOR0 is 9 and TEXCOORD1 is
  // 2.
  const std::map<std::string, int> inputs = {{"c", 9}, {"uv", 2}};
  EXPECT_EQ(Locations(ps.glsl, "in"), inputs) << ps.glsl;
}

TEST_F(ShaderCompileTest, ProfilesChooseTheStage) {
  std::string vertex = Write("p.vsh", "float4 main(float4 p : POSITION) : POSITION { return p; }");
  std::string pixel = Write("p.psh", "float4 main(float4 c : COLOR0) : COLOR0 { return c; }");
  // Every vertex profile must yield the vertex stage and every pixel profile the pixel stage,
  // whatever the version.
  for (const char* profile : {"vs_1_1", "vs_2_0", "vs_2_a", "vs_3_0"}) {
    Compiled result = Compile(vertex, profile);
    EXPECT_EQ(result.hr, 0) << profile << result.errors;
    EXPECT_EQ(result.stage, D3D9SHADERFORM_VERTEX) << profile;
  }
  for (const char* profile : {"ps_1_4", "ps_2_0", "ps_2_a", "ps_2_b", "ps_3_0"}) {
    Compiled result = Compile(pixel, profile);
    EXPECT_EQ(result.hr, 0) << profile << result.errors;
    EXPECT_EQ(result.stage, D3D9SHADERFORM_PIXEL) << profile;
  }
}

// Names that repeat without being declared twice at file scope: members, locals, parameters,
// a prototype and its definition, a structure's declarator, array sizes and initialisers.
TEST_F(ShaderCompileTest, NamesThatRepeatInsideScopesAreNoRedefinition) {
  // Each repeated name lives in a different scope, so none may be reported as a second global
  // definition.
  std::string path =
      Write("scopes.psh",
            "struct Light { float4 Colour; float Range; } Key : register(c0);\n"
            "float4 Colour : register(c4);\n"
            "float2 Offsets[2] : register(c5);\n"
            "static const float3 Weights = float3(0.25, 0.5, 0.25), Bias = 0;\n"
            "float4 Shade(float4 Colour, float Range);\n"
            "float4 Shade(float4 Colour, float Range) { float4 c = Colour; return c * Range; }\n"
            "float4 main(float2 uv : TEXCOORD0) : COLOR0 {\n"
            "  float4 c = Shade(Colour, Key.Range) + Key.Colour;\n"
            "  return c * dot(Weights, Bias) + Offsets[1].x * uv.x;\n"
            "}\n");
  Compiled result = Compile(path, "ps_2_0");
  EXPECT_EQ(result.hr, 0) << result.errors;
  EXPECT_TRUE(result.hasCode);
}

TEST_F(ShaderCompileTest, MacrosAndIncludesReachTheSource) {
  // light.hlsl includes "scale.hlsl" with no folder, so the nested include must resolve from the
  // including file's folder, common/.
  Write("common/light.hlsl",
        "#include \"scale.hlsl\"\nfloat4 Light(float4 c) { return c * SCALE; }\n");
  Write("common/scale.hlsl", "#define SCALE 0.25\n");
  std::string path = Write("lit.psh", R"(
#include "common/light.hlsl"
float4 main(float4 c : COLOR0) : COLOR0 { return Light(c) + EXTRA; }
)");
  // The define list ends with a null pair.
  const D3DXMACRO defines[] = {{"EXTRA", "float4(1, 2, 3, 4)"}, {nullptr, nullptr}};
  Compiled ps = Compile(path, "ps_2_0", 0, defines);
  ASSERT_EQ(ps.hr, 0) << ps.errors;
  EXPECT_NE(ps.glsl.find("0.25"), std::string::npos) << ps.glsl;
  // The macro's integer arguments appear as float literals in the generated vec4.
  EXPECT_NE(ps.glsl.find("vec4(1.0, 2.0, 3.0, 4.0)"), std::string::npos) << ps.glsl;
}

// Supplies only tint.h and fails any other name. m_open rises on Open and falls on Close, so 0
// after a compile means every opening was closed. Close also checks that it receives the pointer
// Open gave out.
class MemoryInclude final : public ID3DXInclude {
 public:
  HRESULT Open(D3DXINCLUDE_TYPE, LPCSTR pFileName, LPCVOID, LPCVOID* ppData,
               UINT* pBytes) override {
    if (std::string(pFileName) != "tint.h") return E_FAIL;
    *ppData = m_text;
    *pBytes = static_cast<UINT>(std::strlen(m_text));
    ++m_open;
    return S_OK;
  }
  HRESULT Close(LPCVOID pData) override {
    EXPECT_EQ(pData, m_text);
    --m_open;
    return S_OK;
  }
  int m_open = 0;

 private:
  const char* m_text = "static const float4 TINT = float4(0.5, 0.5, 0.5, 1);\n";
};

TEST_F(ShaderCompileTest, IncludeHandlerSuppliesIncludedFiles) {
  MemoryInclude include;
  Compiled ps = Compile(Write("tint.psh", R"(
#include "tint.h"
float4 main(float4 c : COLOR0) : COLOR0 { return c * TINT; }
)"),
                        "ps_2_0", 0, nullptr, &include);
  ASSERT_EQ(ps.hr, 0) << ps.errors;
  // Every Open was matched by a Close.
  EXPECT_EQ(include.m_open, 0);
  EXPECT_NE(ps.glsl.find("0.5"), std::string::npos) << ps.glsl;
}

// Template brackets in a type, annotations after a name with their own declarations inside,
// and other globals named in initial values (after a cast, in a choice) do not make a global
// look declared twice.
TEST_F(ShaderCompileTest, BracketsAnnotationsAndInitialValuesAreNotRedefinitions) {
  Compiled ps = Compile(Write("brackets.psh", R"(
vector<float, 4> Tint, Shade;
float4 Gain : register(c2) < string UIName = "Gain"; >;
float4 Bias : register(c3) < string UIName = "Bias"; >;
static const float Half = (float)Tint.x * 0.5;
static const float Pick = Half > 0 ? Tint.y : Shade.z, Other = Pick;
float4 Helper(float);
float4 Helper(float f) { return f; }
float4 main(in float4 c : COLOR0, uniform float2x2 m, float2 uv[2] : TEXCOORD0) : COLOR0 {
  return c * Tint * Shade * Gain + Bias + Other + Helper(m[0].x + uv[1].y);
}
)"),
                        "ps_2_0");
  EXPECT_EQ(ps.hr, 0) << ps.errors;
}

struct FailureCase {
  const char* name;
  const char* source;  // null: the file is not there
  const char* profile;
  HRESULT expected;
  const char* message;  // expected in the error text and on standard error
};

// Reuses the file fixture, so each case writes into its own temporary folder.
class ShaderFailureTest : public ShaderCompileTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ShaderFailureTest, FailsWithCodeAndCompilerText) {
  const FailureCase& failure = GetParam();
  std::string path =
      failure.source ? Write("broken.psh", failure.source) : (m_dir / "missing.psh").string();
  ::testing::internal::CaptureStderr();
  Compiled result = Compile(path, failure.profile);
  std::string standardError = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result.hr, failure.expected);
  EXPECT_FALSE(result.hasCode);
  EXPECT_NE(result.errors.find(failure.message), std::string::npos) << result.errors;
  EXPECT_NE(standardError.find(failure.message), std::string::npos) << standardError;
}

// The case names become the test names, so each must be a unique identifier.
INSTANTIATE_TEST_SUITE_P(
    Sources, ShaderFailureTest,
    ::testing::Values(
        FailureCase{"Syntax",
                    "float4 main(float2 uv : TEXCOORD0) : COLOR0 {\n return nothing * uv.x;\n}\n",
                    "ps_2_0", E_FAIL, "broken.psh:2: 'nothing'"},
        FailureCase{"NoEntryPoint", "float4 other() : COLOR0 { return 0; }\n", "ps_2_0", E_FAIL,
                    "Entry point"},
        FailureCase{"MissingFile", nullptr, "ps_2_0", kNotFound, "missing.psh"},
        FailureCase{"UnknownProfile", "float4 main() : COLOR0 { return 0; }\n", "ps_9_9",
                    kInvalidCall, "ps_9_9"},
        FailureCase{"ConstantsOverlap",
                    "float4 a;\nfloat4 b : register(c0);\n"
                    "float4 main() : COLOR0 { return a + b; }\n",
                    "ps_2_0", E_FAIL, "overlaps"},
        FailureCase{"ConstantBeyondC255",
                    "float4 far : register(c256);\nfloat4 main() : COLOR0 { return far; }\n",
                    "ps_2_0", E_FAIL, "c255"},
        FailureCase{"UnsupportedSemantic",
                    "float4 main(float4 c : COLOR0, float f : FOG) : COLOR0 { return c * f; }\n",
                    "ps_2_0", E_FAIL, "FOG"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Texts that the compiler crashes on, recurses on without end, or expands without end. It runs
// in a process of its own: each is an ordinary failed compile that names the file and says what
// happened. (Under a sanitizer the compiler's process reports a crash itself and ends with an
// error; no address-space limit applies there, so runaway memory meets the time limit.)
TEST_F(ShaderCompileTest, TextsThatStopTheCompilerAreOrdinaryFailures) {
  // A_i is defined as (A_{i-1} + A_{i-1}), so A47 expands to 2^47 copies of A0.
  std::string doubling;
  for (int i = 1; i <= 47; ++i)
    doubling += "#define A" + std::to_string(i) + " (A" + std::to_string(i - 1) + " + A" +
                std::to_string(i - 1) + ")\n";
  // Under a sanitizer the compiler's process reports its own crash and exits, so the message names
  // an exit code instead of signal 11.
  const std::string crash = Sanitized() ? "the shader compiler ended with exit code"
                                        : "the shader compiler stopped on signal 11";
  struct StoppingCase {
    const char* name;
    std::string source;
    const char* words;
    // Default limits, handed to the compiler through OSTIN_HLSLC_SECONDS and OSTIN_HLSLC_MEGABYTES
    // before each case. The doubling cases lower them to 3 s and, for terms, to 128 MiB.
    const char* seconds = "30";
    const char* megabytes = "2048";
  };
  std::vector<StoppingCase> cases = {
      {"ParenthesesNestedTooDeep",
       "float4 main() : COLOR0 { return " + std::string(50000, '(') + "1" +
           std::string(50000, ')') + "; }\n",
       crash.c_str()},
      {"ConstantsDoubledWithoutEnd",
       "#define A0 1\n" + doubling + "float4 main() : COLOR0 { return A47; }\n",
       "the shader compiler took longer than 3 s and was stopped", "3"},
      {"TermsDoubledWithoutEnd",
       "float4 T;\n#define A0 T.x\n" + doubling + "float4 main() : COLOR0 { return A47; }\n",
       Sanitized() ? "the shader compiler took longer than 3 s"
                   : "the shader compiler ran out of memory (limit 128 MiB)",
       "3", "128"},
  };
  // Redefinitions and nameless parameters that crash the compiler's parser.
  struct Text {
    const char* name;
    const char* source;
  };
  const Text crashes[] = {
      {"GlobalDeclaredAgainWithAnotherType",
       "float4 Diffuse : register(c5);\nfloat3 Diffuse : register(c5);\n"
       "float4 main() : COLOR0 { return Diffuse.xyzz; }\n"},
      {"GlobalDeclaredAgainThroughAMacro",
       "#define COLOUR float3\nfloat4 a, Tint;\nCOLOUR Tint;\n"
       "float4 main() : COLOR0 { return a * Tint.x; }\n"},
      {"GlobalDeclaredAgainBeforeASyntaxError",
       "float4x4 World : register(c4);\nfloat2x4 World!nverse : register(c8);\n"
       "float4 main() : COLOR0 { return World[0]; }\n"},
      {"GlobalDeclaredAgainBeforeStrayBytes",
       "float4 Diffuse : register(c5);\nfloat3 Diffuse : regist\xd2\xd2"
       "er(c5);\n"
       "float4 main() : COLOR0 { return Diffuse; }\n"},
      {"GlobalDeclaredAgainBeforeAStrayParenthesis",
       "float4 Diffuse : register(c5);\nfloat3 Diffuse : re\xff\xff"
       "05);\n"
       "float4 main() : COLOR0 { return Diffuse; }\n"},
      {"GlobalDeclaredAgainAfterARegister",
       "float3 Terms;\nfloat4 W : register(c0) Terms;\n"
       "float4 main() : COLOR0 { return W; }\n"},
      {"GlobalDeclaredAgainAfterASemantic",
       "float3 Terms;\nfloat4 W : FOO Terms;\n"
       "float4 main() : COLOR0 { return W; }\n"},
      {"GlobalDeclaredAgainAfterAnInitialValue",
       "float3 Terms;\nfloat4 W = 1 Terms;\n"
       "float4 main() : COLOR0 { return W; }\n"},
      {"GlobalDeclaredAgainWhereTheTextEnds",
       "float4 main() : COLOR0 { return 0; }\nfloat4 Terms;\nfloat3 Terms : register(c0)"},
      {"EntryParameterWithoutAName",
       "float4 main(float4 c : COLOR0, float : TEXCOORD0) : COLOR0 { return c; }\n"},
      {"EntryParameterWithoutANameInTextThatDoesNotPreprocess",
       "float4 main(float : TEXCOORD0) : COLOR0 { return 1\xff\xff"
       "08; }\n"},
  };
  // Every parser crash expects the crash message and runs with the default limits.
  for (const Text& c : crashes) cases.push_back({c.name, c.source, crash.c_str()});
  for (const StoppingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The limits are set for each case and removed after the loop, so later tests run without
    // them.
    setenv("OSTIN_HLSLC_SECONDS", c.seconds, 1);
    setenv("OSTIN_HLSLC_MEGABYTES", c.megabytes, 1);
    const std::string path = Write(std::string(c.name) + ".psh", c.source);
    ::testing::internal::CaptureStderr();
    // Standard error is captured only to keep the compiler's report out of the test log; it is not
    // checked here.
    Compiled result = Compile(path, "ps_2_0");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.hr, E_FAIL);
    EXPECT_FALSE(result.hasCode);
    // The error text must give the file's path and ": " right before the expected words.
    EXPECT_NE(result.errors.find(path + ": " + c.words), std::string::npos) << result.errors;
  }
  unsetenv("OSTIN_HLSLC_SECONDS");
  unsetenv("OSTIN_HLSLC_MEGABYTES");
}

TEST_F(ShaderCompileTest, InvalidCallsLeaveTheOutputsNull) {
  std::string path = Write("ok.psh", "float4 main(float4 c : COLOR0) : COLOR0 { return c; }");
  // A non-null pointer placed in code lets the test see that a refused call writes null into it.
  LPD3DXBUFFER code = reinterpret_cast<LPD3DXBUFFER>(this);
  LPD3DXCONSTANTTABLE table = nullptr;
  // With nowhere to put the code, the call is invalid.
  EXPECT_EQ(D3DXCompileShaderFromFileA(path.c_str(), nullptr, nullptr, "main", "ps_2_0", 0, nullptr,
                                       nullptr, nullptr),
            kInvalidCall);
  // A null entry name is an invalid call and sets the output to null.
  EXPECT_EQ(D3DXCompileShaderFromFileA(path.c_str(), nullptr, nullptr, nullptr, "ps_2_0", 0, &code,
                                       nullptr, nullptr),
            kInvalidCall);
  EXPECT_EQ(code, nullptr);
  code = reinterpret_cast<LPD3DXBUFFER>(this);
  // Asking for a constant table is not supported, and both outputs come back null.
  EXPECT_EQ(D3DXCompileShaderFromFileA(path.c_str(), nullptr, nullptr, "main", "ps_2_0", 0, &code,
                                       nullptr, &table),
            E_NOTIMPL);
  EXPECT_EQ(code, nullptr);
  EXPECT_EQ(table, nullptr);
}

TEST(D3DXBufferTest, CreateBufferIsZeroedAndReferenceCounted) {
  LPD3DXBUFFER buffer = nullptr;
  // A new buffer starts with one reference, so AddRef gives 2 and two Releases bring it to 0.
  ASSERT_EQ(D3DXCreateBuffer(10, &buffer), 0);
  ASSERT_EQ(buffer->GetBufferSize(), 10u);
  const auto* bytes = static_cast<const uint8_t*>(buffer->GetBufferPointer());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(bytes[i], 0);
  EXPECT_EQ(buffer->AddRef(), 2u);
  EXPECT_EQ(buffer->Release(), 1u);
  EXPECT_EQ(buffer->Release(), 0u);
  // A null output pointer is an invalid call.
  EXPECT_EQ(D3DXCreateBuffer(4, nullptr), kInvalidCall);
}

// The show's own nine programs, with the profiles the renderer compiles them for; the vertex
// program must link with each pixel program of the scene passes.
TEST_F(ShaderCompileTest, TheShowsProgramsCompileAndLink) {
  // The folder is joined by plain concatenation, so it must end with a path separator.
  const std::string folder = D3DX9_TEST_SHADER_DIR;
  Compiled vertex = Compile(folder + "blinn.vsh", "vs_1_1");
  ASSERT_EQ(vertex.hr, 0) << vertex.errors;
  for (const char* name :
       {"normalgen", "blinn1", "blinn2", "blinn1w", "blinn2w", "glow", "hblur", "vblur"}) {
    Compiled pixel = Compile(folder + name + ".psh", "ps_2_0");
    ASSERT_EQ(pixel.hr, 0) << name << "\n" << pixel.errors;
    std::string log;
    // Scene passes are the names starting with blinn, plus glow; normalgen and the two blurs are
    // only compiled.
    bool scenePass = std::string(name).rfind("blinn", 0) == 0 || std::string(name) == "glow";
    if (scenePass) {
      // The 4.50 texts of the pair must link, and so must their 3.30 texts; log collects the
      // messages of both links.
      EXPECT_TRUE(LinkGlslProgram(WithMain(vertex.glsl), WithMain(pixel.glsl), log)) << name << "\n"
                                                                                     << log;
      // GLSL 3.30 has no bindings nor locations between the stages: the stages meet by name.
      EXPECT_TRUE(LinkGlslProgram(WithMain(vertex.glsl330), WithMain(pixel.glsl330), log))
          << name << "\n"
          << log;
      // The 3.30 pixel text must use neither bindings nor block offsets.
      EXPECT_EQ(pixel.glsl330.find("binding"), std::string::npos) << pixel.glsl330;
      EXPECT_EQ(pixel.glsl330.find("offset"), std::string::npos) << pixel.glsl330;
    }
  }
}

}  // namespace
