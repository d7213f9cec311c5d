// Resource creation: textures, buffers, surfaces, vertex declarations and shaders.
#include <cstdio>

#include "d3d9shaderform.h"
#include "device.h"

namespace d3d9 {

namespace {

// True only for a format LookUpFormat knows that is not a depth format; unknown formats give
// false.
bool IsColorFormat(D3DFORMAT format) {
  FormatInfo info;
  return LookUpFormat(format, &info) && !info.depth;
}

// A form made before it carried texts for other OpenGL versions draws on OpenGL 4.5 only.
HRESULT NoTextForPath() {
  // Path() gives the current OpenGL path, whose name ends the message.
  std::fprintf(stderr, "D3D9: the program has no GLSL for the OpenGL %s path\n", Path().szName);
  return D3DERR_INVALIDCALL;
}

}  // namespace

// *ppTexture is set even when Create fails, to whatever pTexture holds then, starting from
// nullptr.
HRESULT Device::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                              D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE*) {
  if (!ppTexture) return D3DERR_INVALIDCALL;
  Texture* pTexture = nullptr;
  HRESULT hr = Texture::Create(this, Width, Height, Levels, Usage, Format, Pool, &pTexture);
  *ppTexture = pTexture;
  return hr;
}

HRESULT Device::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                   IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE*) {
  if (!ppVertexBuffer) return D3DERR_INVALIDCALL;
  *ppVertexBuffer = nullptr;
  // A zero length or a pool value past D3DPOOL_SCRATCH is refused before any GL work.
  if (Length == 0 || Pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  // The device's context is made current so GL calls made while building the buffer land in it.
  MakeCurrent();
  *ppVertexBuffer = new VertexBuffer(this, Length, Usage, FVF, Pool);
  return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE*) {
  if (!ppIndexBuffer) return D3DERR_INVALIDCALL;
  *ppIndexBuffer = nullptr;
  // Only 16-bit and 32-bit index formats are accepted.
  if (Length == 0 || Pool > D3DPOOL_SCRATCH ||
      (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  MakeCurrent();
  *ppIndexBuffer = new IndexBuffer(this, Length, Usage, Format, Pool);
  return D3D_OK;
}

HRESULT Device::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
                                   D3DMULTISAMPLE_TYPE MultiSample, DWORD, BOOL Lockable,
                                   IDirect3DSurface9** ppSurface, HANDLE*) {
  if (!ppSurface) return D3DERR_INVALIDCALL;
  *ppSurface = nullptr;
  // Multisampling is refused; only colour formats can be render targets.
  if (MultiSample != D3DMULTISAMPLE_NONE || !IsColorFormat(Format)) return D3DERR_INVALIDCALL;
  // Fields in D3DSURFACE_DESC order: format, type, usage, pool, multisample type, quality, width,
  // height.
  D3DSURFACE_DESC desc = {Format,
                          D3DRTYPE_SURFACE,
                          D3DUSAGE_RENDERTARGET,
                          D3DPOOL_DEFAULT,
                          D3DMULTISAMPLE_NONE,
                          0,
                          Width,
                          Height};
  Surface* pSurface = nullptr;
  HRESULT hr = Surface::Create(this, desc, Lockable != FALSE, &pSurface);
  *ppSurface = pSurface;
  return hr;
}

HRESULT Device::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                          D3DMULTISAMPLE_TYPE MultiSample, DWORD, BOOL,
                                          IDirect3DSurface9** ppSurface, HANDLE*) {
  FormatInfo info;
  if (!ppSurface) return D3DERR_INVALIDCALL;
  *ppSurface = nullptr;
  // A depth-stencil surface needs a known format with depth set; colour formats are refused.
  if (MultiSample != D3DMULTISAMPLE_NONE || !LookUpFormat(Format, &info) || !info.depth)
    return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc = {Format,
                          D3DRTYPE_SURFACE,
                          D3DUSAGE_DEPTHSTENCIL,
                          D3DPOOL_DEFAULT,
                          D3DMULTISAMPLE_NONE,
                          0,
                          Width,
                          Height};
  Surface* pSurface = nullptr;
  HRESULT hr = Surface::Create(this, desc, false, &pSurface);
  *ppSurface = pSurface;
  return hr;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                            IDirect3DSurface9** ppSurface, HANDLE*) {
  if (!ppSurface) return D3DERR_INVALIDCALL;
  *ppSurface = nullptr;
  // The managed pool is refused here; surfaces outside the default pool are made lockable.
  if (Pool == D3DPOOL_MANAGED || Pool > D3DPOOL_SCRATCH || !IsColorFormat(Format))
    return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc = {Format, D3DRTYPE_SURFACE, 0, Pool, D3DMULTISAMPLE_NONE, 0, Width, Height};
  Surface* pSurface = nullptr;
  HRESULT hr = Surface::Create(this, desc, Pool != D3DPOOL_DEFAULT, &pSurface);
  *ppSurface = pSurface;
  return hr;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                        IDirect3DVertexDeclaration9** ppDecl) {
  if (!ppDecl || !pVertexElements) return D3DERR_INVALIDCALL;
  *ppDecl = nullptr;
  std::vector<D3DVERTEXELEMENT9> elements;
  // The list ends at an element with Stream 0xFF. The size check runs before each push, so more
  // than MAXD3DDECLLENGTH elements, or one bad element, returns with nothing created.
  for (const D3DVERTEXELEMENT9* pElement = pVertexElements; pElement->Stream != 0xFF; ++pElement) {
    if (elements.size() >= MAXD3DDECLLENGTH || pElement->Type >= D3DDECLTYPE_UNUSED ||
        pElement->Stream >= kMaxStreams || pElement->Usage > D3DDECLUSAGE_SAMPLE)
      return D3DERR_INVALIDCALL;
    elements.push_back(*pElement);
  }
  *ppDecl = new VertexDeclaration(this, std::move(elements));
  return D3D_OK;
}

HRESULT Device::CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader) {
  ShaderForm form;
  if (!ppShader) return D3DERR_INVALIDCALL;
  *ppShader = nullptr;
  // A function that does not parse as a vertex shader form is refused before any GL work.
  if (!ParseShaderForm(pFunction, D3D9SHADERFORM_VERTEX, &form)) return D3DERR_INVALIDCALL;
  MakeCurrent();
  // nullptr means the form carries no GLSL for the current path, which NoTextForPath reports.
  const std::string* pText = form.TextForPath();
  if (!pText) return NoTextForPath();
  // The form's text is wrapped with its input list; a compile result of 0 means failure.
  GLuint shader = CompileShader(GL_VERTEX_SHADER, WrapVertexShader(*pText, form.inputs));
  if (!shader) return D3DERR_INVALIDCALL;
  const BYTE* pBytes = reinterpret_cast<const BYTE*>(pFunction);
  // The shader keeps a copy of the first form.bytes bytes of the caller's function.
  VertexShader* pShader =
      new VertexShader(this, std::vector<BYTE>(pBytes, pBytes + form.bytes), shader);
  // The output list is kept for matching against pixel shader inputs.
  pShader->interfaceOut = std::move(form.outputs);
  *ppShader = pShader;
  return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader) {
  ShaderForm form;
  if (!ppShader) return D3DERR_INVALIDCALL;
  *ppShader = nullptr;
  if (!ParseShaderForm(pFunction, D3D9SHADERFORM_PIXEL, &form)) return D3DERR_INVALIDCALL;
  MakeCurrent();
  const std::string* pText = form.TextForPath();
  if (!pText) return NoTextForPath();
  GLuint shader = CompileShader(GL_FRAGMENT_SHADER, WrapPixelShader(*pText, form.colorOutput));
  if (!shader) return D3DERR_INVALIDCALL;
  const BYTE* pBytes = reinterpret_cast<const BYTE*>(pFunction);
  PixelShader* pShader =
      new PixelShader(this, std::vector<BYTE>(pBytes, pBytes + form.bytes), shader);
  pShader->interfaceIn = std::move(form.inputs);
  // partner is a built-in vertex shader generated from this pixel shader's inputs and shared
  // through the BuiltinShader cache.
  pShader->partner = BuiltinShader(GL_VERTEX_SHADER, BuiltinVertexShader(pShader->interfaceIn));
  *ppShader = pShader;
  return D3D_OK;
}

// Shaders are cached by their full GLSL text, so each distinct text is compiled once per device;
// the destructor deletes the cached shaders.
GLuint Device::BuiltinShader(GLenum stage, const std::string& glsl) {
  auto found = m_builtinShaders.find(glsl);
  if (found != m_builtinShaders.end()) return found->second;
  GLuint shader = CompileShader(stage, glsl);
  m_builtinShaders[glsl] = shader;
  return shader;
}

// m_programs is keyed by a pair of shader names; every program using the shader is deleted and
// erased. m_lastProgram is cleared so the next draw does not reuse a deleted program.
void Device::ForgetShader(GLuint shader) {
  for (auto it = m_programs.begin(); it != m_programs.end();) {
    if (it->first.first == shader || it->first.second == shader) {
      if (m_lastProgram == it->second) m_lastProgram = 0;
      DeleteProgram(it->second);
      it = m_programs.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace d3d9
