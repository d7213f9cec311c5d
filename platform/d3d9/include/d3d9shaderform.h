// The compiled shader form passed from D3DXCompileShaderFromFileA (its code buffer) to
// IDirect3DDevice9::CreateVertexShader / CreatePixelShader.
//
// Layout, in the buffer as DWORDs:
//   DWORD magic   = D3D9SHADERFORM_MAGIC
//   DWORD stage   = D3D9SHADERFORM_VERTEX or D3D9SHADERFORM_PIXEL
//   DWORD length  = number of bytes of GLSL text that follow (no terminator counted)
//   char  glsl[length], then zero bytes up to the next DWORD boundary
//   D3D9ShaderFormInterface: the form's size in bytes, from the magic to the end of the name
//     below (D3D9ShaderFormSize), and the counts of the parts that follow
//   D3D9ShaderFormVariable table[inputs + outputs], the stage's inputs, then its outputs
//   char  name[color], then zero bytes up to the next DWORD boundary: the variable a pixel
//     program writes COLOR0 to, when it is a vec4 (none otherwise, and none for vertex programs)
//   then, up to the form's size, the same program for other OpenGL versions, each as
//   D3D9ShaderFormText (its dialect and length) and char glsl[length], then zero bytes up to the
//   next DWORD boundary. D3D9ShaderFormSize is the size of a form without them.
// The table lists every stage input and output that has a location (built-in variables such
// as gl_Position have none) and is not an array, each location once per direction, so the
// device learns the program's interface without reading the GLSL. The text keeps its place right after the
// first three words, where a reader that wants only the text finds it.
//
// The GLSL is "#version 450 core" and follows these rules, so that the device needs no
// reflection to bind anything:
//   - The program's entry point is "void d3d9_program_main()" (D3D9SHADERFORM_ENTRY): the
//     device adds the main that calls it and then corrects the position or runs the alpha test.
//   - Vertex inputs and all stage interface variables carry explicit locations taken from
//     D3D9ShaderFormLocation(usage, index), so vertex outputs meet pixel inputs by semantic
//     and vertex declaration elements meet vertex inputs by usage, whatever the order in
//     the source. The vertex output POSITION is written to gl_Position.
//   - Float constant registers c0..c255 live in one std140 uniform block per stage, register
//     N at byte offset 16*N: binding D3D9SHADERFORM_VS_CONSTANTS for vertex programs,
//     D3D9SHADERFORM_PS_CONSTANTS for pixel programs. The block may be shorter than 4096
//     bytes; the device binds a full 256-register buffer.
//     The device links a vertex and a pixel program into one GL program, where blocks of
//     the same name are one block: the two stages' constant blocks need different block
//     names (and instance names keep their members apart).
//   - Sampler register sN is a sampler2D with binding N (texture unit N).
//   - Pixel programs write COLOR0 to fragment output location 0.
//   - Identifiers beginning with d3d9_ and the uniform block D3D9Internal (binding 2) are the
//     device's: it adds them to each program (pixel-centre correction, alpha test).
// The texts for other versions ("#version 330 core", "#version 300 es") follow the same rules
// except where those versions lack the means, and the device binds by name instead:
//   - They have no layout(binding): the constant blocks are named D3D9SHADERFORM_VS_BLOCK and
//     D3D9SHADERFORM_PS_BLOCK, and sampler register sN is named D3D9SHADERFORM_SAMPLER "N".
//   - Stage interface variables between the stages have no location: the one of location N is
//     named D3D9SHADERFORM_VARYING "N" in both stages (vertex inputs and pixel outputs keep
//     their locations).
//   - In the ES text the vertex input of location N of a float or float vector type is the
//     vec4 D3D9SHADERFORM_ATTRIBUTE "N" (with location N), and the program reads a global of
//     the input's own type named D3D9SHADERFORM_INPUT "N" instead: the device's main fills it
//     from the attribute before it calls the entry point (so that it can reorder the bytes of
//     a D3DCOLOR, which ES cannot fetch as B, G, R, A). Other vertex inputs of location N are
//     named D3D9SHADERFORM_INPUT "N" and read as declared.
//   - The ES text declares the default precisions (highp) itself. ES samplers have no LOD
//     bias: a pixel program's texture() calls on sampler N pass D3D9SHADERFORM_LOD_BIAS[N]
//     (a uniform float[16] the text declares) as their bias, and the device sets it.
#pragma once

#include "wintypes.h"

// The first form ('FORM') had no interface table and a main of its own: it is refused.
#define D3D9SHADERFORM_MAGIC 0x324D5246u /* 'FRM2' */
#define D3D9SHADERFORM_VERTEX 1u
#define D3D9SHADERFORM_PIXEL 2u
#define D3D9SHADERFORM_VS_CONSTANTS 0u
#define D3D9SHADERFORM_PS_CONSTANTS 1u
#define D3D9SHADERFORM_ENTRY "d3d9_program_main"
#define D3D9SHADERFORM_VS_BLOCK "VertexConstants"
#define D3D9SHADERFORM_PS_BLOCK "PixelConstants"
#define D3D9SHADERFORM_SAMPLER "form_s"
#define D3D9SHADERFORM_VARYING "form_v"
#define D3D9SHADERFORM_INPUT "form_i"
#define D3D9SHADERFORM_ATTRIBUTE "form_a"
#define D3D9SHADERFORM_LOD_BIAS "form_lodbias"

// Dialects of the texts after the interface.
#define D3D9SHADERFORM_GLSL330 330u
#define D3D9SHADERFORM_GLSL300ES 300u

// Locations run from 0 to 15, so no direction has more than 16 variables.
#define D3D9SHADERFORM_LOCATIONS 16u
// Longest GLSL text, and longest name of the COLOR0 variable, in bytes.
#define D3D9SHADERFORM_MAX_GLSL (1u << 24)
#define D3D9SHADERFORM_MAX_NAME 256u

// Type of an interface variable: its scalar type and 1 to 4 components, or a float matrix of 2
// to 4 columns of 2 to 4 components.
#define D3D9SHADERFORM_FLOAT 0u
#define D3D9SHADERFORM_INT 1u
#define D3D9SHADERFORM_UINT 2u
#define D3D9SHADERFORM_TYPE(scalar, components) (((scalar) << 4) | (components))
#define D3D9SHADERFORM_MATRIX(columns, components) \
  (((columns) << 8) | D3D9SHADERFORM_TYPE(D3D9SHADERFORM_FLOAT, components))

struct D3D9ShaderFormInterface {
  DWORD size;
  DWORD inputs;
  DWORD outputs;
  DWORD color;  // bytes of the name
};

struct D3D9ShaderFormText {
  DWORD dialect;  // D3D9SHADERFORM_GLSL330 or D3D9SHADERFORM_GLSL300ES
  DWORD length;   // bytes of text that follow
};

struct D3D9ShaderFormVariable {
  DWORD location;
  DWORD type;  // D3D9SHADERFORM_TYPE
};

// Bytes of the part of a form before its interface.
inline DWORD D3D9ShaderFormTextSize(DWORD length) { return 12u + ((length + 3u) & ~3u); }

// Bytes of a whole form; the counts are within the limits above.
inline DWORD D3D9ShaderFormSize(DWORD length, DWORD inputs, DWORD outputs, DWORD color) {
  return static_cast<DWORD>(D3D9ShaderFormTextSize(length) + sizeof(D3D9ShaderFormInterface) +
                            (inputs + outputs) * sizeof(D3D9ShaderFormVariable) +
                            ((color + 3u) & ~3u));
}

// Usage values are those of D3DDECLUSAGE.
enum D3D9ShaderFormUsage {
  D3D9SF_POSITION = 0,
  D3D9SF_BLENDWEIGHT = 1,
  D3D9SF_BLENDINDICES = 2,
  D3D9SF_NORMAL = 3,
  D3D9SF_PSIZE = 4,
  D3D9SF_TEXCOORD = 5,
  D3D9SF_TANGENT = 6,
  D3D9SF_BINORMAL = 7,
  D3D9SF_TESSFACTOR = 8,
  D3D9SF_POSITIONT = 9,
  D3D9SF_COLOR = 10,
  D3D9SF_FOG = 11,
  D3D9SF_DEPTH = 12,
  D3D9SF_SAMPLE = 13,
};

// Location of an interface variable with this semantic, or -1 when it has none.
// POSITION0 is location 0 as a vertex input; TEXCOORD0..7 take 1..8; COLOR0..1 take 9..10;
// NORMAL 11, TANGENT 12, BINORMAL 13, BLENDWEIGHT 14, BLENDINDICES 15.
inline int D3D9ShaderFormLocation(int usage, int index) {
  switch (usage) {
    case D3D9SF_POSITION:
    case D3D9SF_POSITIONT: return index == 0 ? 0 : -1;
    case D3D9SF_TEXCOORD: return index >= 0 && index < 8 ? 1 + index : -1;
    case D3D9SF_COLOR: return index >= 0 && index < 2 ? 9 + index : -1;
    case D3D9SF_NORMAL: return index == 0 ? 11 : -1;
    case D3D9SF_TANGENT: return index == 0 ? 12 : -1;
    case D3D9SF_BINORMAL: return index == 0 ? 13 : -1;
    case D3D9SF_BLENDWEIGHT: return index == 0 ? 14 : -1;
    case D3D9SF_BLENDINDICES: return index == 0 ? 15 : -1;
    default: return -1;
  }
}
