// Render targets and depth buffers, scenes and clears, and the copies and fills between surfaces.
#include <algorithm>
#include <vector>

#include "device.h"

namespace d3d9 {

namespace {

// A rectangle fits only when it is non-empty and lies inside the surface. After left >= 0 and left
// < right, right is positive, so the cast to UINT is exact. For a 640x480 surface, {0,0,640,480}
// fits, while {0,0,641,480} and the empty {10,10,10,20} do not.
bool RectFits(const RECT& rect, const D3DSURFACE_DESC& desc) {
  return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
         static_cast<UINT>(rect.right) <= desc.Width &&
         static_cast<UINT>(rect.bottom) <= desc.Height;
}

}  // namespace

// Scratch slot `which` is bound to `target` with the surface's texture level as colour attachment
// 0. The slot is left bound, so callers bind m_fbo again afterwards. StretchRect uses slot 0 to
// read and slot 1 to draw, so both can be attached at once.
GLuint Device::ScratchFramebuffer(int which, Surface* pSurface, GLenum target) {
  GLuint fbo = m_scratchFbo[which];
  glBindFramebuffer(target, fbo);
  glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pSurface->GLTexture(),
                         pSurface->GLLevel());
  static const GLenum kColor = GL_COLOR_ATTACHMENT0;
  if (target == GL_READ_FRAMEBUFFER)
    glReadBuffer(kColor);
  else
    glDrawBuffers(1, &kColor);
  return fbo;
}

HRESULT Device::SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) {
  Surface* pSurface = static_cast<Surface*>(pRenderTarget);
  // Only index 0 is supported, and a null surface is refused, so a render target is always bound
  // after this call.
  if (RenderTargetIndex != 0 || !pSurface || !(pSurface->Desc().Usage & D3DUSAGE_RENDERTARGET))
    return D3DERR_INVALIDCALL;
  Rebind(m_pRenderTarget, pSurface);
  // Direct3D gives a new render target a viewport and a scissor rectangle covering all of it.
  m_viewport = {0, 0, pSurface->Desc().Width, pSurface->Desc().Height, 0.0f, 1.0f};
  m_scissor = WholeRect(pSurface->Desc());
  // The framebuffer, viewport and states (the scissor among them) are all applied again at the
  // next draw.
  m_framebufferDirty = m_viewportDirty = m_statesDirty = true;
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) {
  if (!ppRenderTarget || RenderTargetIndex != 0) return D3DERR_INVALIDCALL;
  *ppRenderTarget = m_pRenderTarget;
  if (!m_pRenderTarget) return D3DERR_NOTFOUND;
  m_pRenderTarget->AddRef();
  return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) {
  Surface* pSurface = static_cast<Surface*>(pNewZStencil);
  // A null surface is accepted and unbinds depth and stencil.
  if (pSurface && !(pSurface->Desc().Usage & D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
  Rebind(m_pDepthStencil, pSurface);
  m_framebufferDirty = m_statesDirty = true;
  return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) {
  if (!ppZStencilSurface) return D3DERR_INVALIDCALL;
  *ppZStencilSurface = m_pDepthStencil;
  if (!m_pDepthStencil) return D3DERR_NOTFOUND;
  m_pDepthStencil->AddRef();
  return D3D_OK;
}

HRESULT Device::StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                            IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                            D3DTEXTUREFILTERTYPE Filter) {
  Surface* pSource = static_cast<Surface*>(pSourceSurface);
  Surface* pDest = static_cast<Surface*>(pDestSurface);
  // Copying a surface onto itself and filters above linear are refused.
  if (!pSource || !pDest || pSource == pDest || Filter > D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& src = pSource->Desc();
  const D3DSURFACE_DESC& dst = pDest->Desc();
  // Both surfaces must be in the default pool and neither may be depth. A destination that belongs
  // to a texture must also be a render target.
  if (src.Pool != D3DPOOL_DEFAULT || dst.Pool != D3DPOOL_DEFAULT || pSource->IsDepth() ||
      pDest->IsDepth() || (pDest->Container() && !(dst.Usage & D3DUSAGE_RENDERTARGET)))
    return D3DERR_INVALIDCALL;
  RECT s = pSourceRect ? *pSourceRect : WholeRect(src);
  RECT d = pDestRect ? *pDestRect : WholeRect(dst);
  if (!RectFits(s, src) || !RectFits(d, dst)) return D3DERR_INVALIDCALL;
  // When IsRendering is false, a call that passes every check still returns D3D_OK but does no
  // OpenGL work.
  if (!IsRendering()) return D3D_OK;
  MakeCurrent();
  // The scissor and colour mask would otherwise limit the copy. m_statesDirty makes the next draw
  // set them again.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  m_statesDirty = true;
  const bool sameSize =
      s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top;
  // A same-size nearest blit copies texels one for one, and linear filtering has no rounding
  // choice to make. Only a nearest stretch between different sizes goes through PointStretch.
  if (Filter == D3DTEXF_LINEAR || sameSize) {
    ScratchFramebuffer(0, pSource, GL_READ_FRAMEBUFFER);
    ScratchFramebuffer(1, pDest, GL_DRAW_FRAMEBUFFER);
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom,
                      GL_COLOR_BUFFER_BIT, Filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  } else {
    PointStretch(pSource, s, pDest, d);
  }
  // The device's own framebuffer goes back on the draw binding, because ScratchFramebuffer left a
  // scratch one there.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
  return D3D_OK;
}

// A nearest-filtered blit samples each destination pixel's centre mapped into the source, which
// lands exactly on a texel boundary in every even shrink (4:1 takes texel 4x + 2 or 4x + 1), and
// which side wins is the driver's rounding. Here the texel is floor((x + 1/2) * source / dest),
// worked out in integers: the texel whose span holds the mapped centre, the right or lower one on
// a boundary.
void Device::PointStretch(Surface* pSource, const RECT& s, Surface* pDest, const RECT& d) {
  // Vertices 0, 1 and 2 become (-1,-1), (3,-1) and (-1,3), a single triangle that covers the whole
  // clip square, so no vertex buffer is needed.
  static const char kVertex[] =
      "void main() {\n"
      "  gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, "
      "1.0);\n"
      "}\n";
  // With a source width of 8 and a destination width of 3, pixels 0, 1 and 2 give (1*8)/6 = 1,
  // (3*8)/6 = 4 and (5*8)/6 = 6.
  static const char kPixel[] =
      "uniform highp sampler2D d3d9_stretch_source;\n"
      "uniform ivec4 d3d9_stretch_from;  // source left, top, width, height\n"
      "uniform ivec4 d3d9_stretch_to;    // destination left, top, width, height\n"
      "uniform int d3d9_stretch_level;\n"
      "out vec4 d3d9_color;\n"
      "void main() {\n"
      "  ivec2 at = ivec2(gl_FragCoord.xy) - d3d9_stretch_to.xy;\n"
      "  ivec2 texel = d3d9_stretch_from.xy +\n"
      "      ((2 * at + 1) * d3d9_stretch_from.zw) / (2 * d3d9_stretch_to.zw);\n"
      "  d3d9_color = texelFetch(d3d9_stretch_source, texel, d3d9_stretch_level);\n"
      "}\n";
  const GLuint vs = BuiltinShader(GL_VERTEX_SHADER, GLSLPrologue() + kVertex);
  const GLuint ps = BuiltinShader(GL_FRAGMENT_SHADER, GLSLPrologue() + kPixel);
  const auto key = std::make_pair(vs, ps);
  auto found = m_programs.find(key);
  // Linked programs are cached by their shader pair. A failed link stores 0, so it is not tried
  // again and the stretch draws nothing.
  if (found == m_programs.end()) found = m_programs.emplace(key, LinkProgram(vs, ps)).first;
  const GLuint program = found->second;
  if (!program) return;

  // Everything changed here is set again by the next draw.
  glUseProgram(program);
  // m_lastProgram is kept in step with the program now in use, and the viewport and input flags
  // make the next draw set its own again.
  m_lastProgram = program;
  m_viewportDirty = m_inputDirty = true;
  // Unit 0 matches the glActiveTexture(GL_TEXTURE0) below, where the source texture is bound.
  glUniform1i(glGetUniformLocation(program, "d3d9_stretch_source"), 0);
  glUniform4i(glGetUniformLocation(program, "d3d9_stretch_from"), s.left, s.top, s.right - s.left,
              s.bottom - s.top);
  glUniform4i(glGetUniformLocation(program, "d3d9_stretch_to"), d.left, d.top, d.right - d.left,
              d.bottom - d.top);
  glUniform1i(glGetUniformLocation(program, "d3d9_stretch_level"), pSource->GLLevel());
  ScratchFramebuffer(1, pDest, GL_DRAW_FRAMEBUFFER);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  SetPolygonMode(GL_FILL);
  // The viewport covers exactly d, so gl_FragCoord minus the destination origin runs from 0 to the
  // width and height of d.
  glViewport(d.left, d.top, d.right - d.left, d.bottom - d.top);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, pSource->GLTexture());
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

HRESULT Device::ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) {
  Surface* pTarget = static_cast<Surface*>(pSurface);
  // The same target rules apply as for a StretchRect destination: default pool, not depth, and a
  // render target if it belongs to a texture.
  if (!pTarget || pTarget->Desc().Pool != D3DPOOL_DEFAULT || pTarget->IsDepth() ||
      (pTarget->Container() && !(pTarget->Desc().Usage & D3DUSAGE_RENDERTARGET)))
    return D3DERR_INVALIDCALL;
  RECT rect = pRect ? *pRect : WholeRect(pTarget->Desc());
  if (!RectFits(rect, pTarget->Desc())) return D3DERR_INVALIDCALL;
  if (!IsRendering()) return D3D_OK;
  MakeCurrent();
  // Scratch slot 0 is drawn into, and the scissor limits glClearBufferfv to the rectangle.
  // m_statesDirty is raised because the scissor and colour mask changed.
  ScratchFramebuffer(0, pTarget, GL_DRAW_FRAMEBUFFER);
  SetScissorToRect(rect);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // D3DCOLOR is ARGB, so 0x80FF0000 clears to red 1, green 0, blue 0 and alpha 128/255.
  const GLfloat rgba[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                           (color & 0xFF) / 255.0f, ((color >> 24) & 0xFF) / 255.0f};
  glClearBufferfv(GL_COLOR, 0, rgba);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
  m_statesDirty = true;
  return D3D_OK;
}

void Device::SetScissorToRect(const RECT& rect) {
  // Rows of every GL image here are Direct3D's rows, top first, so no flip is needed.
  glEnable(GL_SCISSOR_TEST);
  // A rectangle of {10, 20, 110, 70} becomes glScissor(10, 20, 100, 50).
  glScissor(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                    IDirect3DSurface9* pDestSurface) {
  Surface* pSource = static_cast<Surface*>(pRenderTarget);
  Surface* pDest = static_cast<Surface*>(pDestSurface);
  // Source and destination must match in width, height and format. The source must be a
  // default-pool colour surface, and the destination must be system memory with storage allocated.
  if (!pSource || !pDest || pSource->Desc().Pool != D3DPOOL_DEFAULT || pSource->IsDepth() ||
      pDest->Desc().Pool != D3DPOOL_SYSTEMMEM || pSource->Desc().Width != pDest->Desc().Width ||
      pSource->Desc().Height != pDest->Desc().Height ||
      pSource->Desc().Format != pDest->Desc().Format || !pDest->Memory())
    return D3DERR_INVALIDCALL;
  FormatInfo info;
  LookUpFormat(pSource->Desc().Format, &info);
  MakeCurrent();
  ReadTextureLevel(pSource->GLTexture(), pSource->GLLevel(),
                   static_cast<GLsizei>(pSource->Desc().Width),
                   static_cast<GLsizei>(pSource->Desc().Height), info.uploadFormat, info.uploadType,
                   pDest->Memory());
  return D3D_OK;
}

HRESULT Device::UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                              IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint) {
  Surface* pSource = static_cast<Surface*>(pSourceSurface);
  Surface* pDest = static_cast<Surface*>(pDestinationSurface);
  if (!pSource || !pDest || pSource->Desc().Pool != D3DPOOL_SYSTEMMEM ||
      pDest->Desc().Pool != D3DPOOL_DEFAULT || pSource->Desc().Format != pDest->Desc().Format ||
      !pSource->Memory())
    return D3DERR_INVALIDCALL;
  RECT s = pSourceRect ? *pSourceRect : WholeRect(pSource->Desc());
  POINT at = pDestPoint ? *pDestPoint : POINT{0, 0};
  // The destination has the source rectangle's size, placed at the point. Source {16,8,48,40}
  // placed at (100,50) gives {100,50,132,82}.
  RECT d = {at.x, at.y, at.x + (s.right - s.left), at.y + (s.bottom - s.top)};
  if (!RectFits(s, pSource->Desc()) || !RectFits(d, pDest->Desc())) return D3DERR_INVALIDCALL;
  FormatInfo info;
  LookUpFormat(pSource->Desc().Format, &info);
  MakeCurrent();
  // A row length of the surface's width makes each uploaded row step across the whole source
  // surface. The pointer starts at the (left, top) pixel, and the row length is set back to 0
  // afterwards so other uploads are unaffected.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pSource->Desc().Width));
  glBindTexture(GL_TEXTURE_2D, pDest->GLTexture());
  UploadToBoundTexture(pDest->GLLevel(), d.left, d.top, d.right - d.left, d.bottom - d.top,
                       info.uploadFormat, info.uploadType,
                       pSource->Memory() + static_cast<size_t>(s.top) * pSource->Pitch() +
                           static_cast<size_t>(s.left) * info.bytesPerPixel);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* pSourceTexture,
                              IDirect3DBaseTexture9* pDestinationTexture) {
  Texture* pSource = static_cast<Texture*>(pSourceTexture);
  Texture* pDest = static_cast<Texture*>(pDestinationTexture);
  if (!pSource || !pDest || pSource->Pool() != D3DPOOL_SYSTEMMEM ||
      pDest->Pool() != D3DPOOL_DEFAULT || pSource->Format() != pDest->Format())
    return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC src, dst;
  pSource->GetLevelDesc(0, &src);
  pDest->GetLevelDesc(0, &dst);
  // Level 0 sizes must match, and the source needs at least as many levels as the destination.
  // Each destination level is uploaded from the matching source level before the sub-levels are
  // regenerated.
  if (src.Width != dst.Width || src.Height != dst.Height ||
      pSource->GetLevelCount() < pDest->GetLevelCount())
    return D3DERR_INVALIDCALL;
  MakeCurrent();
  for (UINT level = 0; level < pDest->GetLevelCount(); ++level)
    pDest->UploadLevel(level, pSource->LevelMemory(level));
  pDest->GenerateMipSubLevels();
  return D3D_OK;
}

HRESULT Device::BeginScene() {
  // Scenes only toggle a flag, so BeginScene inside a scene and EndScene outside one are refused.
  if (m_inScene) return D3DERR_INVALIDCALL;
  m_inScene = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (!m_inScene) return D3DERR_INVALIDCALL;
  m_inScene = false;
  return D3D_OK;
}

HRESULT Device::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                      DWORD Stencil) {
  // Rectangles are required whenever Count is non-zero, and a Count of 0 clears the whole
  // viewport.
  if ((Count > 0 && !pRects) || !m_pRenderTarget) return D3DERR_INVALIDCALL;
  FormatInfo depth;
  bool hasDepth = m_pDepthStencil && LookUpFormat(m_pDepthStencil->Desc().Format, &depth);
  if ((Flags & D3DCLEAR_ZBUFFER) && !hasDepth) return D3DERR_INVALIDCALL;
  // A stencil clear needs a depth format that has stencil bits, as recorded by LookUpFormat.
  if ((Flags & D3DCLEAR_STENCIL) && !(hasDepth && depth.stencil)) return D3DERR_INVALIDCALL;
  if (!IsRendering()) return D3D_OK;
  MakeCurrent();
  // The device's framebuffer is bound before clearing, because the scissored clears below act on
  // whatever framebuffer is bound.
  ApplyFramebuffer();
  // Clears ignore the write masks and cover the viewport (and the given rectangles) only.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  m_statesDirty = true;
  RECT viewport = {static_cast<LONG>(m_viewport.X), static_cast<LONG>(m_viewport.Y),
                   static_cast<LONG>(m_viewport.X + m_viewport.Width),
                   static_cast<LONG>(m_viewport.Y + m_viewport.Height)};
  std::vector<RECT> rects;
  if (Count == 0) rects.push_back(viewport);
  for (DWORD i = 0; i < Count; ++i) {
    // Each rectangle is clipped to the viewport, and empty results are dropped. Against a 640x480
    // viewport, (-10,-10,50,500) becomes (0,0,50,480), and a rectangle wholly outside clears
    // nothing.
    RECT r = {std::max(pRects[i].x1, viewport.left), std::max(pRects[i].y1, viewport.top),
              std::min(pRects[i].x2, viewport.right), std::min(pRects[i].y2, viewport.bottom)};
    if (r.left < r.right && r.top < r.bottom) rects.push_back(r);
  }
  const GLfloat rgba[4] = {((Color >> 16) & 0xFF) / 255.0f, ((Color >> 8) & 0xFF) / 255.0f,
                           (Color & 0xFF) / 255.0f, ((Color >> 24) & 0xFF) / 255.0f};
  // Z is clamped to [0, 1], and only the low 8 bits of the stencil value are used.
  GLfloat z = std::clamp(Z, 0.0f, 1.0f);
  GLint stencil = static_cast<GLint>(Stencil & 0xFF);
  for (const RECT& rect : rects) {
    SetScissorToRect(rect);
    if (Flags & D3DCLEAR_TARGET) glClearBufferfv(GL_COLOR, 0, rgba);
    // When both depth and stencil are requested, they are cleared in one glClearBufferfi call.
    if ((Flags & D3DCLEAR_ZBUFFER) && (Flags & D3DCLEAR_STENCIL))
      glClearBufferfi(GL_DEPTH_STENCIL, 0, z, stencil);
    else if (Flags & D3DCLEAR_ZBUFFER)
      glClearBufferfv(GL_DEPTH, 0, &z);
    else if (Flags & D3DCLEAR_STENCIL)
      glClearBufferiv(GL_STENCIL, 0, &stencil);
  }
  return D3D_OK;
}

}  // namespace d3d9
