// Drawing: the Direct3D state is turned into GL state just before each draw.
#include <algorithm>
#include <cstring>

#include "d3d9shaderform.h"
#include "device.h"

namespace d3d9 {
namespace {

// Just under half a pixel (see the vertex fixup in shaders.cpp).
constexpr float kPixelCentreShift = 63.0f / 128.0f;

// Direct3D comparison values start at 1 (D3DCMP_NEVER), so entry 0 only fills the gap; any value
// of 9 or more becomes GL_ALWAYS rather than reading past the table.
GLenum CompareFunction(DWORD func) {
  static const GLenum kFunctions[] = {GL_NEVER,   GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return func < 9 ? kFunctions[func] : GL_ALWAYS;
}

GLenum BlendFactor(DWORD blend) {
  // Any factor not listed, including an unresolved BOTHSRCALPHA or BOTHINVSRCALPHA, becomes
  // GL_ONE, so ResolveBoth must run before this.
  switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

GLenum BlendEquation(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// D3DBLEND_BOTHSRCALPHA and BOTHINVSRCALPHA set the destination factor too.
void ResolveBoth(DWORD& src, DWORD& dst) {
  // The destination argument is overwritten, so whatever DESTBLEND holds is ignored when the
  // source uses one of these two modes.
  if (src == D3DBLEND_BOTHSRCALPHA) {
    src = D3DBLEND_SRCALPHA;
    dst = D3DBLEND_INVSRCALPHA;
  } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
    src = D3DBLEND_INVSRCALPHA;
    dst = D3DBLEND_SRCALPHA;
  }
}

GLenum MinFilter(DWORD min, DWORD mip) {
  // Anisotropic and the other filters above linear count as linear here.
  bool linear = min >= D3DTEXF_LINEAR;
  // D3DTEXF_NONE samples only the base level; POINT picks the nearest level; LINEAR and above
  // blend between two levels.
  if (mip == D3DTEXF_NONE) return linear ? GL_LINEAR : GL_NEAREST;
  if (mip == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// D3DCOLOR packs A, R, G, B from the top byte down and GL wants R, G, B, A; for example 0x80FF0000
// gives 1, 0, 0, 128/255.
void ColorToFloats(D3DCOLOR color, float* pOut) {
  pOut[0] = ((color >> 16) & 0xFF) / 255.0f;
  pOut[1] = ((color >> 8) & 0xFF) / 255.0f;
  pOut[2] = (color & 0xFF) / 255.0f;
  pOut[3] = ((color >> 24) & 0xFF) / 255.0f;
}

struct AttribFormat {
  GLint size;
  GLenum type;
  GLboolean normalized;
};

// A size of 0 marks a type GL is not given; the vertex input code and the internal block skip such
// elements.
AttribFormat FormatOf(BYTE type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1: return {1, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT2: return {2, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT3: return {3, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT4: return {4, GL_FLOAT, GL_FALSE};
    // Bytes B, G, R, A in memory.
    case D3DDECLTYPE_D3DCOLOR: return {ColorAttributeSize(), GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_UBYTE4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case D3DDECLTYPE_UBYTE4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_SHORT2: return {2, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT4: return {4, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT2N: return {2, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_SHORT4N: return {4, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT2N: return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT4N: return {4, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_FLOAT16_2: return {2, GL_HALF_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT16_4: return {4, GL_HALF_FLOAT, GL_FALSE};
    default: return {0, GL_FLOAT, GL_FALSE};
  }
}

// Turns a primitive count into the vertex or index count GL draws; for example 4 strip triangles
// need 6 vertices and 4 list triangles need 12.
bool PrimitiveMode(D3DPRIMITIVETYPE type, UINT count, GLenum* pMode, GLsizei* pVertices) {
  switch (type) {
    case D3DPT_POINTLIST:
      *pMode = GL_POINTS;
      *pVertices = count;
      break;
    case D3DPT_LINELIST:
      *pMode = GL_LINES;
      *pVertices = count * 2;
      break;
    case D3DPT_LINESTRIP:
      *pMode = GL_LINE_STRIP;
      *pVertices = count + 1;
      break;
    case D3DPT_TRIANGLELIST:
      *pMode = GL_TRIANGLES;
      *pVertices = count * 3;
      break;
    case D3DPT_TRIANGLESTRIP:
      *pMode = GL_TRIANGLE_STRIP;
      *pVertices = count + 2;
      break;
    case D3DPT_TRIANGLEFAN:
      *pMode = GL_TRIANGLE_FAN;
      *pVertices = count + 2;
      break;
    // Unknown primitive types fail here, and the draw calls report D3DERR_INVALIDCALL for them.
    default: return false;
  }
  return true;
}

// Row-vector product a times b, built in a local so pOut may be a or b; ApplyInternalBlock uses it
// as world, then view, then projection.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* pOut) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  *pOut = r;
}

}  // namespace

// A vertex declaration wins over an FVF; null means the program has set neither, and PrepareDraw
// refuses to draw then.
const std::vector<D3DVERTEXELEMENT9>* Device::CurrentElements() const {
  if (m_pDecl) return &m_pDecl->Elements();
  return m_fvf ? &m_fvfElements : nullptr;
}

// One POSITIONT element anywhere in the layout makes the whole draw pre-transformed.
bool Device::IsPretransformed() const {
  const std::vector<D3DVERTEXELEMENT9>* pElements = CurrentElements();
  if (!pElements) return false;
  for (const D3DVERTEXELEMENT9& element : *pElements)
    if (element.Usage == D3DDECLUSAGE_POSITIONT) return true;
  return false;
}

// Needs a render target; PrepareDraw checks for one before calling this.
void Device::ApplyFramebuffer() {
  if (!m_framebufferDirty) return;
  m_framebufferDirty = false;
  // The device's framebuffer is always the draw framebuffer.
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         m_pRenderTarget->GLTexture(), m_pRenderTarget->GLLevel());
  // Detaching the combined depth-stencil point first removes both depth and stencil, so changing
  // to a depth-only surface, or to none, leaves no stencil from before attached.
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  if (m_pDepthStencil) {
    FormatInfo info;
    LookUpFormat(m_pDepthStencil->Desc().Format, &info);
    // A depth surface larger than the target is fine: GL draws into the common area.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER,
                           info.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                           GL_TEXTURE_2D, m_pDepthStencil->GLTexture(), 0);
  }
  static const GLenum kColor = GL_COLOR_ATTACHMENT0;
  // Colour attachment 0 is the only output the pixel programs write.
  glDrawBuffers(1, &kColor);
}

void Device::ApplyRenderStates() {
  if (!m_statesDirty) return;
  m_statesDirty = false;
  const std::array<DWORD, 256>& rs = m_renderStates;

  // Depth testing also needs a depth surface bound; any ZENABLE value other than false turns it
  // on.
  if (rs[D3DRS_ZENABLE] != D3DZB_FALSE && m_pDepthStencil)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  glDepthFunc(CompareFunction(rs[D3DRS_ZFUNC]));

  if (rs[D3DRS_CULLMODE] == D3DCULL_NONE) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    // Back faces are always the ones culled; which winding counts as front is left to
    // FrontFaceFor, told whether clockwise faces are the ones to cull.
    glCullFace(GL_BACK);
    glFrontFace(FrontFaceFor(rs[D3DRS_CULLMODE] == D3DCULL_CW));
  }

  if (rs[D3DRS_ALPHABLENDENABLE]) {
    glEnable(GL_BLEND);
    DWORD src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
    ResolveBoth(src, dst);
    // Without separate alpha blending, alpha uses the same factors and operation as colour.
    DWORD srcAlpha = src, dstAlpha = dst, opAlpha = rs[D3DRS_BLENDOP];
    if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
      srcAlpha = rs[D3DRS_SRCBLENDALPHA];
      dstAlpha = rs[D3DRS_DESTBLENDALPHA];
      ResolveBoth(srcAlpha, dstAlpha);
      opAlpha = rs[D3DRS_BLENDOPALPHA];
    }
    glBlendFuncSeparate(BlendFactor(src), BlendFactor(dst), BlendFactor(srcAlpha),
                        BlendFactor(dstAlpha));
    // The colour equation reads D3DRS_BLENDOP directly; opAlpha differs from it only when separate
    // alpha blending is on.
    glBlendEquationSeparate(BlendEquation(rs[D3DRS_BLENDOP]), BlendEquation(opAlpha));
    float factor[4];
    // The constant colour is set whenever blending is on, whether or not BLENDFACTOR or
    // INVBLENDFACTOR is in use.
    ColorToFloats(rs[D3DRS_BLENDFACTOR], factor);
    glBlendColor(factor[0], factor[1], factor[2], factor[3]);
  } else {
    glDisable(GL_BLEND);
  }

  DWORD mask = rs[D3DRS_COLORWRITEENABLE];
  glColorMask((mask & D3DCOLORWRITEENABLE_RED) != 0, (mask & D3DCOLORWRITEENABLE_GREEN) != 0,
              (mask & D3DCOLORWRITEENABLE_BLUE) != 0, (mask & D3DCOLORWRITEENABLE_ALPHA) != 0);
  GLenum fill = rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                          : GL_FILL;
  SetPolygonMode(fill);
  // The scissor is applied only when the render states are dirty, as it depends on
  // SCISSORTESTENABLE.
  ApplyScissor();
}

void Device::ApplyScissor() {
  if (!m_renderStates[D3DRS_SCISSORTESTENABLE]) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  // An empty or inverted rectangle lets nothing through.
  RECT rect = m_scissor;
  // For example left 100 and right 50 becomes right 100, a zero-width rectangle.
  rect.right = std::max(rect.right, rect.left);
  rect.bottom = std::max(rect.bottom, rect.top);
  SetScissorToRect(rect);
}

void Device::ApplyViewport() {
  if (!m_viewportDirty) return;
  m_viewportDirty = false;
  glViewport(static_cast<GLint>(m_viewport.X), static_cast<GLint>(m_viewport.Y),
             static_cast<GLsizei>(m_viewport.Width), static_cast<GLsizei>(m_viewport.Height));
  // Maps the clip depth range onto MinZ to MaxZ of the Direct3D viewport.
  glDepthRangef(m_viewport.MinZ, m_viewport.MaxZ);
}

bool Device::ApplyProgram() {
  // Pre-transformed positions skip vertex processing: a bound vertex shader does not run.
  VertexShader* pVS = IsPretransformed() ? nullptr : m_pVS;
  GLuint vs, ps;
  // With a vertex shader, the pixel side is the program's own pixel shader or a built-in one made
  // to read that shader's outputs.
  if (pVS) {
    vs = pVS->GLShader();
    ps = m_pPS ? m_pPS->GLShader() : BuiltinPixelShaderFor(pVS->interfaceOut);
  } else if (m_pPS) {
    // A pixel shader without a usable vertex shader runs with its `partner` vertex shader.
    vs = m_pPS->partner;
    ps = m_pPS->GLShader();
  } else {
    // The built-in vertex shader is made once, on the first draw that needs it, and kept.
    if (!m_builtinVertexShader)
      m_builtinVertexShader =
          BuiltinShader(GL_VERTEX_SHADER, BuiltinVertexShader(BuiltinInterface()));
    vs = m_builtinVertexShader;
    ps = BuiltinPixelShaderFor(BuiltinInterface());
  }
  if (!vs || !ps) return false;
  auto key = std::make_pair(vs, ps);
  auto found = m_programs.find(key);
  GLuint program = found != m_programs.end() ? found->second : 0;
  // A pair that fails to link is stored as 0, so later draws with it fail at once without linking
  // again.
  if (found == m_programs.end()) {
    program = LinkProgram(vs, ps);
    m_programs[key] = program;
  }
  if (!program) return false;
  // Skips glUseProgram when the program is already current; PrepareDraw later reads m_lastProgram
  // for the LOD biases.
  if (program != m_lastProgram) {
    glUseProgram(program);
    m_lastProgram = program;
  }
  return true;
}

GLuint Device::BuiltinPixelShaderFor(const std::map<int, std::string>& inputs) {
  const std::array<DWORD, 33>& stage = m_stageStates[0];
  // The key holds the stage-0 colour and alpha operations and whether alpha testing is on, so
  // changing any of them selects, or builds once, another shader.
  StageOps ops = {stage[D3DTSS_COLOROP],
                  stage[D3DTSS_COLORARG1],
                  stage[D3DTSS_COLORARG2],
                  stage[D3DTSS_ALPHAOP],
                  stage[D3DTSS_ALPHAARG1],
                  stage[D3DTSS_ALPHAARG2],
                  m_renderStates[D3DRS_ALPHATESTENABLE] ? 1u : 0u};
  auto key = std::make_pair(inputs, ops);
  auto found = m_builtinPixelShaders.find(key);
  if (found != m_builtinPixelShaders.end()) return found->second;
  GLuint shader = BuiltinShader(GL_FRAGMENT_SHADER, BuiltinPixelShader(inputs, ops));
  m_builtinPixelShaders[key] = shader;
  return shader;
}

void Device::ApplySamplers() {
  // Textures are bound on every unit at every draw, while sampler parameters are sent only for
  // units marked dirty.
  for (GLuint unit = 0; unit < kMaxSamplers; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, m_textures[unit] ? m_textures[unit]->GLTexture() : 0);
    if (!m_samplerDirty[unit]) continue;
    m_samplerDirty[unit] = false;
    const std::array<DWORD, 14>& s = m_samplerStates[unit];
    GLuint sampler = m_samplers[unit];
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, WrapMode(s[D3DSAMP_ADDRESSU]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, WrapMode(s[D3DSAMP_ADDRESSV]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, WrapMode(s[D3DSAMP_ADDRESSW]));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                        s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                        MinFilter(s[D3DSAMP_MINFILTER], s[D3DSAMP_MIPFILTER]));
    float border[4];
    ColorToFloats(s[D3DSAMP_BORDERCOLOR], border);
    float bias;
    // The bias is stored as the bits of a float in the DWORD state, so it is copied back out
    // rather than converted.
    std::memcpy(&bias, &s[D3DSAMP_MIPMAPLODBIAS], sizeof(bias));
    SetSamplerBorderAndBias(sampler, border, bias);
    // MAXMIPLEVEL is the most detailed level used, so it becomes GL's minimum LOD; 2 means levels
    // 0 and 1 are never sampled.
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(s[D3DSAMP_MAXMIPLEVEL]));
  }
}

void Device::ApplyConstants() {
  // `dirty` is a half-open range of four-float registers; registers 4 to 6 upload from byte 64 for
  // 32 bytes, that is registers 4 and 5.
  auto upload = [](GLuint buffer, const std::vector<float>& registers,
                   std::pair<UINT, UINT>& dirty) {
    if (dirty.first >= dirty.second) return;
    // The copy-write target leaves the array and uniform buffer bindings as they were.
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    glBufferSubData(GL_COPY_WRITE_BUFFER, dirty.first * 16, (dirty.second - dirty.first) * 16,
                    registers.data() + dirty.first * 4);
    // {0, 0} is the empty range; it starts as all 256 registers, so the first draw uploads
    // everything.
    dirty = {0, 0};
  };
  upload(m_ubo[0], m_vsConstants, m_vsDirty);
  upload(m_ubo[1], m_psConstants, m_psDirty);
}

void Device::ApplyInternalBlock() {
  InternalBlock block{};
  D3DMATRIX worldView, transform;
  // World, then view, then projection: the fixed-function transform as one matrix.
  Multiply(m_world, m_view, &worldView);
  Multiply(worldView, m_proj, &transform);
  std::memcpy(block.transform, transform.m, sizeof(block.transform));
  // A zero-sized viewport is treated as 1 to keep the divisions below finite.
  float width = static_cast<float>(m_viewport.Width ? m_viewport.Width : 1);
  float height = static_cast<float>(m_viewport.Height ? m_viewport.Height : 1);
  // The shift in clip units; for a 640-wide viewport it is 2 × 63/128 / 640, about 0.00154. Y is
  // negated because clip space points up and pixel rows go down.
  block.fixup[0] = 2.0f * kPixelCentreShift / width;
  block.fixup[1] = -2.0f * kPixelCentreShift / height;
  block.viewport[0] = static_cast<float>(m_viewport.X);
  block.viewport[1] = static_cast<float>(m_viewport.Y);
  block.viewport[2] = width;
  block.viewport[3] = height;
  block.depth[0] = m_viewport.MinZ;
  block.depth[1] = m_viewport.MaxZ;
  // Flags pre-transformed draws, whose positions are already in screen space.
  block.depth[2] = IsPretransformed() ? 1.0f : 0.0f;
  ColorToFloats(m_renderStates[D3DRS_TEXTUREFACTOR], block.textureFactor);
  // With alpha testing off these stay 0; the reference uses only the low byte of ALPHAREF.
  if (m_renderStates[D3DRS_ALPHATESTENABLE]) {
    block.alphaTest[0] = static_cast<float>(m_renderStates[D3DRS_ALPHAFUNC]);
    block.alphaTest[1] = static_cast<float>(m_renderStates[D3DRS_ALPHAREF] & 0xFF);
  }
  if (!Path().bgraAttributes) {
    // The inputs ApplyVertexInput feeds from D3DCOLOR elements (the first element of each).
    uint32_t seen = 0;
    for (const D3DVERTEXELEMENT9& element : *CurrentElements()) {
      const int location = D3D9ShaderFormLocation(element.Usage, element.UsageIndex);
      // This mirrors the rule in ApplyVertexInput that the first usable element at a location is
      // the one fed.
      if (location < 0 || FormatOf(element.Type).size == 0 || (seen & (1u << location))) continue;
      seen |= 1u << location;
      if (element.Type == D3DDECLTYPE_D3DCOLOR) block.colorInputs[0] |= 1u << location;
    }
  }
  // The block is uploaded only when it differs from the last one sent.
  if (m_internalValid && std::memcmp(&block, &m_lastInternal, sizeof(block)) == 0) return;
  glBindBuffer(GL_COPY_WRITE_BUFFER, m_ubo[2]);
  glBufferSubData(GL_COPY_WRITE_BUFFER, 0, sizeof(block), &block);
  m_lastInternal = block;
  m_internalValid = true;
}

void Device::ApplyVertexInput(const StreamSource* pUserStream, INT baseVertex) {
  // Nothing to do when the layout and streams are unchanged, no user stream is given and the base
  // vertex is the same.
  if (!m_inputDirty && !pUserStream && baseVertex == m_inputBaseVertex) return;
  // A draw from user memory changes stream 0 for itself only.
  m_inputDirty = pUserStream != nullptr;
  m_inputBaseVertex = baseVertex;
  uint32_t enabled = 0;
  for (const D3DVERTEXELEMENT9& element : *CurrentElements()) {
    int location = D3D9ShaderFormLocation(element.Usage, element.UsageIndex);
    AttribFormat format = FormatOf(element.Type);
    if (location < 0 || format.size == 0 || (enabled & (1u << location))) continue;
    StreamSource source{};
    if (pUserStream && element.Stream == 0) {
      source = *pUserStream;
    } else if (const Stream& stream = m_streams[element.Stream]; stream.buffer) {
      source = {stream.buffer->GLBuffer(), stream.offset, stream.stride};
    }
    // An element of a stream without a buffer reads the attribute's constant value.
    if (source.buffer == 0) continue;
    GLuint attrib = static_cast<GLuint>(location);
    // For example stream offset 8, element offset 12, base vertex 10 and stride 32 give byte 340.
    const intptr_t offset = static_cast<intptr_t>(source.offset) + element.Offset +
                            static_cast<intptr_t>(baseVertex) * source.stride;
    glBindBuffer(GL_ARRAY_BUFFER, source.buffer);
    glVertexAttribPointer(attrib, format.size, format.type, format.normalized,
                          static_cast<GLsizei>(source.stride),
                          reinterpret_cast<const void*>(offset));
    // A stride of 0 gives every vertex the first one's value in Direct3D, while GL reads
    // packed vertices: a per-instance attribute reads the first value in a draw of one instance.
    glVertexAttribDivisor(attrib, source.stride == 0 ? 1 : 0);
    glEnableVertexAttribArray(attrib);
    enabled |= 1u << location;
  }
  // Any of the 16 attributes this layout did not feed is disabled.
  for (GLuint attrib = 0; attrib < 16; ++attrib)
    if (!(enabled & (1u << attrib))) glDisableVertexAttribArray(attrib);
  // The index buffer binding is set with the vertex input, on every update of it.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_pIndices ? m_pIndices->GLBuffer() : 0);
}

HRESULT Device::PrepareDraw() {
  // Fails without a render target or without a vertex layout from a declaration or FVF.
  if (!m_pRenderTarget || !CurrentElements()) return D3DERR_INVALIDCALL;
  // The context must be current before any of the GL calls below.
  MakeCurrent();
  ApplyFramebuffer();
  ApplyRenderStates();
  ApplyViewport();
  // The program must be chosen before the LOD biases below, which go to m_lastProgram.
  if (!ApplyProgram()) return D3DERR_INVALIDCALL;
  ApplySamplers();
  // Where the GL path has no sampler LOD bias, the 16 bias values are handed to the program
  // instead.
  if (!Path().lodBias) {
    std::array<float, 16> biases;
    for (size_t unit = 0; unit < biases.size(); ++unit)
      std::memcpy(&biases[unit], &m_samplerStates[unit][D3DSAMP_MIPMAPLODBIAS], sizeof(float));
    SetProgramLodBias(m_lastProgram, biases);
  }
  ApplyConstants();
  ApplyInternalBlock();
  return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                              UINT PrimitiveCount) {
  GLenum mode;
  GLsizei vertices;
  // The primitive type is checked before the loss check, so a bad type fails even while the device
  // is lost.
  if (!PrimitiveMode(PrimitiveType, PrimitiveCount, &mode, &vertices)) return D3DERR_INVALIDCALL;
  // While lost or not reset, and for zero primitives, the draw succeeds but nothing reaches GL.
  if (!IsRendering() || PrimitiveCount == 0) return D3D_OK;
  HRESULT hr = PrepareDraw();
  if (FAILED(hr)) return hr;
  ApplyVertexInput(nullptr, 0);
  glDrawArrays(mode, static_cast<GLint>(StartVertex), vertices);
  return D3D_OK;
}

// MinVertexIndex and NumVertices are not used.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT,
                                     UINT, UINT startIndex, UINT primCount) {
  GLenum mode;
  GLsizei indices;
  if (!m_pIndices || !PrimitiveMode(PrimitiveType, primCount, &mode, &indices))
    return D3DERR_INVALIDCALL;
  if (!IsRendering() || primCount == 0) return D3D_OK;
  HRESULT hr = PrepareDraw();
  if (FAILED(hr)) return hr;
  // Where draws take no base vertex, the attributes start that many vertices further on.
  const bool baseVertexDraws = Path().baseVertex;
  // The start index and base vertex both feed the draw: the base vertex either as a draw argument
  // or, below, by moving the attributes.
  ApplyVertexInput(nullptr, baseVertexDraws ? 0 : BaseVertexIndex);
  bool wide = m_pIndices->Format() == D3DFMT_INDEX32;
  // Byte offset into the index buffer; startIndex 6 with 16-bit indices is byte 12.
  uintptr_t offset = static_cast<uintptr_t>(startIndex) * (wide ? 4 : 2);
  const GLenum type = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
  if (baseVertexDraws)
    glDrawElementsBaseVertex(mode, indices, type, reinterpret_cast<const void*>(offset),
                             BaseVertexIndex);
  else
    glDrawElements(mode, indices, type, reinterpret_cast<const void*>(offset));
  return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) {
  GLenum mode;
  GLsizei vertices;
  // A zero stride is refused here, although stream buffers may use one.
  if (!pVertexStreamZeroData || VertexStreamZeroStride == 0 ||
      !PrimitiveMode(PrimitiveType, PrimitiveCount, &mode, &vertices))
    return D3DERR_INVALIDCALL;
  // Direct3D leaves stream 0 unset after a draw from user memory.
  SetStreamSource(0, nullptr, 0, 0);
  if (!IsRendering() || PrimitiveCount == 0) return D3D_OK;
  HRESULT hr = PrepareDraw();
  if (FAILED(hr)) return hr;
  glBindBuffer(GL_ARRAY_BUFFER, m_upBuffer);
  // Refills the whole buffer each draw with exactly the vertices used; 2 list triangles of stride
  // 24 upload 6 × 24 = 144 bytes.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices) * VertexStreamZeroStride,
               pVertexStreamZeroData, GL_STREAM_DRAW);
  const StreamSource user = {m_upBuffer, 0, VertexStreamZeroStride};
  ApplyVertexInput(&user, 0);
  // The data starts at byte 0 of the buffer, so the draw starts at vertex 0.
  glDrawArrays(mode, 0, vertices);
  return D3D_OK;
}

}  // namespace d3d9
