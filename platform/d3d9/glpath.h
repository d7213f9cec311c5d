// The OpenGL flavours the device draws with, and the few calls that differ between them. Every
// other GL call of the device is written once, in the bind-to-edit style all of them share.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <map>
#include <string>

#include "wintypes.h"

namespace d3d9 {

enum class GLPathKind { kGL45, kGL33, kES30 };

// What the context of the device in use offers, filled when the context is made.
struct GLPath {
  GLPathKind kind = GLPathKind::kGL45;
  const char* szName = "4.5";
  // glClipControl: without it the vertex programs flip y and move depth to [-1, 1] themselves,
  // so every image still holds Direct3D's rows top first.
  bool clipControl = true;
  bool es = false;
  bool baseVertex = true;   // glDrawElementsBaseVertex
  bool mirrorClamp = true;  // GL_MIRROR_CLAMP_TO_EDGE
  bool texStorage = true;   // immutable texture storage
  bool debugOutput = true;  // glDebugMessageCallback
  bool borderClamp = true;  // GL_CLAMP_TO_BORDER and a border colour
  bool lodBias = true;      // GL_TEXTURE_LOD_BIAS
  bool polygonMode = true;  // glPolygonMode
  // Vertex colours (D3DCOLOR, bytes B, G, R, A) fetched as GL_BGRA; without, they are fetched
  // in memory order and the vertex programs swap them (ColorInputs).
  bool bgraAttributes = true;
  // Texture uploads and read-backs in the layouts of Direct3D's formats (GL_BGRA, the 16-bit
  // _REV types) and glGetTexImage; without, the pixels are reordered on the CPU and read
  // through `readFramebuffer`.
  bool bgraPixels = true;
  GLuint readFramebuffer = 0;
  // Without LOD bias, the biases each program's pixel stage was given last (SetProgramLodBias).
  mutable std::map<GLuint, std::array<float, 16>> programBiases;
};

// The path of the context made current last (set by the device's MakeCurrent).
const GLPath& Path();
void SetPath(const GLPath* pPath);
// Fills `path` for the current context of that kind.
void DescribePath(GLPathKind kind, GLPath* pPath);

// First line(s) of every GLSL text of the device for this path.
std::string GLSLPrologue();
// Lines a vertex program's main ends with: Direct3D's clip space to GL's where no clip control
// does it.
std::string GLSLClipSpaceEnd();

// The front face GL must cull as the back for Direct3D's culling of `d3dCulledClockwise`.
GLenum FrontFaceFor(bool d3dCulledClockwise);
// Storage of `levels` levels for the texture bound to GL_TEXTURE_2D.
void AllocateBoundTexture(GLenum internalFormat, GLenum format, GLenum type, GLsizei levels,
                          GLsizei width, GLsizei height);
// A `width` x `height` rectangle at (x, y) of `level` of the texture bound to GL_TEXTURE_2D from
// memory in Direct3D's layout (`format`, `type` as LookUpFormat gives), with the unpack state
// as set.
void UploadToBoundTexture(GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                          GLenum format, GLenum type, const void* pPixels);
// A whole `width` x `height` level of `texture` into memory with the pack state as set.
void ReadTextureLevel(GLuint texture, GLint level, GLsizei width, GLsizei height, GLenum format,
                      GLenum type, void* pPixels);
// `size` bytes of `buffer` into memory.
void ReadBuffer(GLuint buffer, GLsizeiptr size, void* pData);
// GL_FILL, GL_LINE or GL_POINT for both faces.
void SetPolygonMode(GLenum mode);
// Direct3D's border colour and mip-map LOD bias of a sampler.
void SetSamplerBorderAndBias(GLuint sampler, const float* pBorder, float bias);
// The size glVertexAttribPointer takes for a D3DCOLOR element.
GLint ColorAttributeSize();
// GLSL of the vertex input `value` (a vec4) as the program must see it when the input's bit
// (1 << location) is set in `mask`, the uint of the vertex colour inputs: B, G, R, A fetched in
// memory order come out as R, G, B, A where the path cannot fetch them so.
std::string ColorInput(const std::string& value, int location, const std::string& mask);
// Where samplers have no LOD bias, the pixel programs add the sixteen samplers' biases to their
// texture reads themselves (d3d9shaderform.h): sets them in the current `program` when they
// changed. A name of a program linked anew must be forgotten first.
void SetProgramLodBias(GLuint program, const std::array<float, 16>& biases);
void ForgetProgramLodBias(GLuint program);
// GL's wrap mode for a Direct3D address mode.
GLenum WrapMode(DWORD d3dAddressMode);

}  // namespace d3d9
