// The differences between the OpenGL flavours the device draws with, kept in one place.
#include "glpath.h"

#include "d3d9types.h"

namespace d3d9 {
namespace {

const GLPath kDefaultPath;
const GLPath* g_pPath = &kDefaultPath;

}  // namespace

const GLPath& Path() { return *g_pPath; }
void SetPath(const GLPath* pPath) { g_pPath = pPath ? pPath : &kDefaultPath; }

void DescribePath(GLPathKind kind, GLPath* pPath) {
  GLPath path;
  path.kind = kind;
  const int version = epoxy_gl_version();
  switch (kind) {
    case GLPathKind::kGL45: break;
    case GLPathKind::kGL33:
      path.szName = "3.3";
      path.clipControl = false;
      path.texStorage = version >= 42 || epoxy_has_gl_extension("GL_ARB_texture_storage");
      path.mirrorClamp = version >= 44 ||
                         epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge") ||
                         epoxy_has_gl_extension("GL_EXT_texture_mirror_clamp");
      path.debugOutput = version >= 43 || epoxy_has_gl_extension("GL_KHR_debug");
      break;
    case GLPathKind::kES30:
      path.szName = "es3";
      path.clipControl = false;
      path.es = true;
      path.baseVertex = false;
      path.mirrorClamp = false;
      path.debugOutput = version >= 32 || epoxy_has_gl_extension("GL_KHR_debug");
      break;
  }
  *pPath = path;
}

std::string GLSLPrologue() {
  switch (Path().kind) {
    case GLPathKind::kGL45: return "#version 450 core\n";
    case GLPathKind::kGL33: return "#version 330 core\n";
    case GLPathKind::kES30: break;
  }
  return "#version 300 es\nprecision highp float;\nprecision highp int;\n";
}

std::string GLSLClipSpaceEnd() {
  if (Path().clipControl) return {};
  // Rows top first, as the clip origin at the upper left gives; depth from [0, 1] to [-1, 1].
  return "  gl_Position.y = -gl_Position.y;\n"
         "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";
}

GLenum FrontFaceFor(bool d3dCulledClockwise) {
  // With the upper-left clip origin GL's facing follows the screen as Direct3D sees it:
  // Direct3D culls the winding it names, which is GL's back face for the other front face.
  // A y flipped in the vertex program turns every winding round.
  const bool front = d3dCulledClockwise == Path().clipControl;
  return front ? GL_CCW : GL_CW;
}

void AllocateBoundTexture(GLenum internalFormat, GLenum format, GLenum type, GLsizei levels,
                          GLsizei width, GLsizei height) {
  if (Path().texStorage) {
    glTexStorage2D(GL_TEXTURE_2D, levels, internalFormat, width, height);
    return;
  }
  for (GLsizei level = 0; level < levels; ++level)
    glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(internalFormat),
                 width >> level > 0 ? width >> level : 1, height >> level > 0 ? height >> level : 1,
                 0, format, type, nullptr);
}

void ReadTextureLevel(GLuint texture, GLint level, GLenum format, GLenum type, void* pPixels) {
  // Every draw binds its textures again, so the binding made here needs no undoing.
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, level, format, type, pPixels);
}

void ReadBuffer(GLuint buffer, GLsizeiptr size, void* pData) {
  glBindBuffer(GL_COPY_READ_BUFFER, buffer);
  glGetBufferSubData(GL_COPY_READ_BUFFER, 0, size, pData);
}

GLenum WrapMode(DWORD d3dAddressMode) {
  switch (d3dAddressMode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    // Without mirror-clamp, the mirror repeats beyond its one reflection.
    case D3DTADDRESS_MIRRORONCE:
      return Path().mirrorClamp ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

void SetPolygonMode(GLenum mode) { glPolygonMode(GL_FRONT_AND_BACK, mode); }

void SetSamplerBorderAndBias(GLuint sampler, const float* pBorder, float bias) {
  glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, pBorder);
  glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, bias);
}

}  // namespace d3d9
