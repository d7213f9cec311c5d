// The compiled shader form passed from D3DXCompileShaderFromFileA (its code buffer) to
// IDirect3DDevice9::CreateVertexShader / CreatePixelShader.
//
// Layout, in the buffer as DWORDs:
//   DWORD magic   = D3D9SHADERFORM_MAGIC
//   DWORD stage   = D3D9SHADERFORM_VERTEX or D3D9SHADERFORM_PIXEL
//   DWORD length  = number of bytes of GLSL text that follow (no terminator counted)
//   char  glsl[length], then zero bytes up to the next DWORD boundary
//
// The GLSL is "#version 450 core" and follows these rules, so that the device needs no
// reflection to bind anything:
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
#pragma once

#include "wintypes.h"

#define D3D9SHADERFORM_MAGIC 0x4D524F46u /* 'FORM' */
#define D3D9SHADERFORM_VERTEX 1u
#define D3D9SHADERFORM_PIXEL 2u
#define D3D9SHADERFORM_VS_CONSTANTS 0u
#define D3D9SHADERFORM_PS_CONSTANTS 1u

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
