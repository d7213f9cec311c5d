// The differences between the OpenGL flavours the device draws with, kept in one place.
#include "glpath.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "d3d9shaderform.h"
#include "d3d9types.h"

namespace d3d9 {
namespace {

const GLPath kDefaultPath;
const GLPath* g_pPath = &kDefaultPath;

// Says once per process what Direct3D asked for that the path cannot give.
void SayOnce(bool& said, const char* szWhat) {
  if (said) return;
  said = true;
  std::fprintf(stderr, "D3D9: the OpenGL %s path has no %s\n", Path().szName, szWhat);
}

// Bytes of one pixel of memory in this layout.
size_t PixelBytes(GLenum format, GLenum type) {
  if (type != GL_UNSIGNED_BYTE)
    return type == GL_UNSIGNED_INT || type == GL_UNSIGNED_INT_24_8 ? 4 : 2;
  switch (format) {
    case GL_RED: return 1;
    case GL_RG: return 2;
    case GL_RGB: return 3;
    default: return 4;
  }
}

// The layout ES takes for Direct3D's (`format`, `type`), and whether the pixels need reordering.
bool EsUploadLayout(GLenum* pFormat, GLenum* pType) {
  if (*pFormat != GL_BGRA) return false;
  *pFormat = GL_RGBA;
  if (*pType == GL_UNSIGNED_SHORT_1_5_5_5_REV) *pType = GL_UNSIGNED_SHORT_5_5_5_1;
  if (*pType == GL_UNSIGNED_SHORT_4_4_4_4_REV) *pType = GL_UNSIGNED_SHORT_4_4_4_4;
  return true;
}

// One pixel of Direct3D's BGRA layouts in ES's RGBA ones.
void ToEsPixel(GLenum type, const uint8_t* pIn, uint8_t* pOut) {
  if (type == GL_UNSIGNED_BYTE) {
    pOut[0] = pIn[2];
    pOut[1] = pIn[1];
    pOut[2] = pIn[0];
    pOut[3] = pIn[3];
    return;
  }
  uint16_t v;
  std::memcpy(&v, pIn, 2);
  // A1R5G5B5 as R5G5B5A1, A4R4G4B4 as R4G4B4A4.
  v = type == GL_UNSIGNED_SHORT_1_5_5_5_REV ? static_cast<uint16_t>((v & 0x7FFF) << 1 | v >> 15)
                                            : static_cast<uint16_t>((v & 0x0FFF) << 4 | v >> 12);
  std::memcpy(pOut, &v, 2);
}

// A channel of 8 bits back in the `bits` it was stored with.
unsigned Narrow(uint8_t value, unsigned bits) {
  const unsigned top = (1u << bits) - 1;
  return (value * top + 127) / 255;
}

// One pixel read as R, G, B, A bytes in Direct3D's layout (`format`, `type`).
void FromRgba8(GLenum format, GLenum type, const uint8_t* pRgba, uint8_t* pOut) {
  uint16_t v = 0;
  switch (type) {
    case GL_UNSIGNED_BYTE:
      if (format == GL_BGRA) {
        pOut[0] = pRgba[2];
        pOut[1] = pRgba[1];
        pOut[2] = pRgba[0];
        pOut[3] = pRgba[3];
      } else {
        std::memcpy(pOut, pRgba, PixelBytes(format, type));
      }
      return;
    case GL_UNSIGNED_SHORT_5_6_5:
      v = static_cast<uint16_t>(Narrow(pRgba[0], 5) << 11 | Narrow(pRgba[1], 6) << 5 |
                                Narrow(pRgba[2], 5));
      break;
    case GL_UNSIGNED_SHORT_1_5_5_5_REV:
      v = static_cast<uint16_t>(Narrow(pRgba[3], 1) << 15 | Narrow(pRgba[0], 5) << 10 |
                                Narrow(pRgba[1], 5) << 5 | Narrow(pRgba[2], 5));
      break;
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
      v = static_cast<uint16_t>(Narrow(pRgba[3], 4) << 12 | Narrow(pRgba[0], 4) << 8 |
                                Narrow(pRgba[1], 4) << 4 | Narrow(pRgba[2], 4));
      break;
    default: break;
  }
  std::memcpy(pOut, &v, 2);
}

GLint Integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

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
      path.mirrorClamp = epoxy_has_gl_extension("GL_EXT_texture_mirror_clamp_to_edge");
      path.debugOutput = version >= 32 || epoxy_has_gl_extension("GL_KHR_debug");
      // The border enums of the extensions are the core ones of OpenGL and ES 3.2.
      path.borderClamp = version >= 32 || epoxy_has_gl_extension("GL_OES_texture_border_clamp") ||
                         epoxy_has_gl_extension("GL_EXT_texture_border_clamp");
      path.lodBias = false;
      path.polygonMode = false;
      path.bgraAttributes = false;
      path.bgraPixels = false;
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

void UploadToBoundTexture(GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                          GLenum format, GLenum type, const void* pPixels) {
  GLenum esFormat = format, esType = type;
  if (Path().bgraPixels || !EsUploadLayout(&esFormat, &esType)) {
    glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, format, type, pPixels);
    return;
  }
  // Reordered into a packed copy, which the unpack row length must then not apply to.
  const GLint rowLength = Integer(GL_UNPACK_ROW_LENGTH);
  const size_t bytes = PixelBytes(format, type);
  const size_t pitch = static_cast<size_t>(rowLength > 0 ? rowLength : width) * bytes;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * bytes);
  const auto* pIn = static_cast<const uint8_t*>(pPixels);
  for (GLsizei row = 0; row < height; ++row)
    for (GLsizei column = 0; column < width; ++column)
      ToEsPixel(type, pIn + row * pitch + column * bytes,
                &pixels[(static_cast<size_t>(row) * width + column) * bytes]);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, esFormat, esType, pixels.data());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
}

void ReadTextureLevel(GLuint texture, GLint level, GLsizei width, GLsizei height, GLenum format,
                      GLenum type, void* pPixels) {
  if (Path().bgraPixels) {
    // Every draw binds its textures again, so the binding made here needs no undoing.
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, level, format, type, pPixels);
    return;
  }
  const GLint rowLength = Integer(GL_PACK_ROW_LENGTH);
  const size_t bytes = PixelBytes(format, type);
  const size_t pitch = static_cast<size_t>(rowLength > 0 ? rowLength : width) * bytes;
  auto* pOut = static_cast<uint8_t*>(pPixels);
  if (format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL) {
    // ES reads no depth into memory: a lock of a depth texture sees zeros.
    static bool s_said = false;
    SayOnce(s_said, "read-back of depth textures (they read as zeros)");
    for (GLsizei row = 0; row < height; ++row)
      std::memset(pOut + row * pitch, 0, static_cast<size_t>(width) * bytes);
    return;
  }
  // The level is read as R, G, B, A bytes through a framebuffer, which every colour format
  // here can be attached to, and put into Direct3D's layout here.
  const GLint readBinding = Integer(GL_READ_FRAMEBUFFER_BINDING);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, Path().readFramebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
  for (GLsizei row = 0; row < height; ++row)
    for (GLsizei column = 0; column < width; ++column)
      FromRgba8(format, type, &rgba[(static_cast<size_t>(row) * width + column) * 4],
                pOut + row * pitch + column * bytes);
}

void ReadBuffer(GLuint buffer, GLsizeiptr size, void* pData) {
  glBindBuffer(GL_COPY_READ_BUFFER, buffer);
  if (Path().bgraPixels) {
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, size, pData);
    return;
  }
  // ES reads buffers only through a mapping.
  if (const void* pMapped = glMapBufferRange(GL_COPY_READ_BUFFER, 0, size, GL_MAP_READ_BIT)) {
    std::memcpy(pData, pMapped, static_cast<size_t>(size));
    glUnmapBuffer(GL_COPY_READ_BUFFER);
  }
}

GLint ColorAttributeSize() { return Path().bgraAttributes ? GL_BGRA : 4; }

std::string ColorInput(const std::string& value, int location, const std::string& mask) {
  if (Path().bgraAttributes) return value;
  const std::string bit = std::to_string(1u << location) + "u";
  return "((" + mask + " & " + bit + ") != 0u ? " + value + ".zyxw : " + value + ")";
}

GLenum WrapMode(DWORD d3dAddressMode) {
  switch (d3dAddressMode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: {
      if (Path().borderClamp) return GL_CLAMP_TO_BORDER;
      static bool s_said = false;
      SayOnce(s_said, "border addressing (edge clamping instead)");
      return GL_CLAMP_TO_EDGE;
    }
    // Without mirror-clamp, the mirror repeats beyond its one reflection.
    case D3DTADDRESS_MIRRORONCE:
      return Path().mirrorClamp ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

void SetPolygonMode(GLenum mode) {
  if (Path().polygonMode) {
    glPolygonMode(GL_FRONT_AND_BACK, mode);
    return;
  }
  static bool s_said = false;
  if (mode != GL_FILL) SayOnce(s_said, "point or wireframe fill modes (solid instead)");
}

void SetSamplerBorderAndBias(GLuint sampler, const float* pBorder, float bias) {
  if (Path().borderClamp) glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, pBorder);
  if (Path().lodBias) glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, bias);
}

void SetProgramLodBias(GLuint program, const std::array<float, 16>& biases) {
  if (Path().lodBias || program == 0) return;
  // Uniforms start at zero.
  auto [at, added] = Path().programBiases.try_emplace(program, std::array<float, 16>{});
  if (at->second == biases) return;
  at->second = biases;
  const GLint location = glGetUniformLocation(program, D3D9SHADERFORM_LOD_BIAS);
  if (location >= 0) glUniform1fv(location, 16, biases.data());
}

void ForgetProgramLodBias(GLuint program) { Path().programBiases.erase(program); }

}  // namespace d3d9
