// Device creation, presentation, loss and reset, resource creation and the state setters.
#include "device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "d3d9shaderform.h"
#include "direct3d9.h"
#include "win32sdl.h"

namespace d3d9 {
namespace {

// A slot holds a bind count, not a COM reference. Unbind on the old object can delete it when the
// application has already released it, so the new object is bound and the slot updated before that
// happens; a same-object call returns early.
template <class T>
void Rebind(T*& slot, T* pObject) {
  if (slot == pObject) return;
  if (pObject) pObject->Bind();
  T* pOld = slot;
  slot = pObject;
  if (pOld) pOld->Unbind();
}

// Value-initialised to zeros, then ones on the diagonal.
D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Float render states are stored as the bits of the float, as Direct3D keeps fog and point-size
// values.
DWORD FloatBits(float value) {
  DWORD bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

bool IsColorFormat(D3DFORMAT format) {
  FormatInfo info;
  return LookUpFormat(format, &info) && !info.depth;
}

// The rectangle covering the whole surface: {0, 0, Width, Height}.
RECT WholeRect(const D3DSURFACE_DESC& desc) {
  return {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
}

// True only for a non-empty rectangle inside the surface. On a 640x480 surface {0,0,640,480} fits,
// {0,0,641,480} does not, and {5,0,5,10} fails as empty.
bool RectFits(const RECT& rect, const D3DSURFACE_DESC& desc) {
  return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
         static_cast<UINT>(rect.right) <= desc.Width &&
         static_cast<UINT>(rect.bottom) <= desc.Height;
}

}  // namespace

// ---- Creation and destruction ----
Device::Device(Direct3D9* pD3D, SDL_Window* pWindow) : m_pD3D(pD3D), m_pWindow(pWindow) {
  // Each constant register holds four floats, all zero to start.
  CountObject(1);
  m_pD3D->AddRef();
  m_vsConstants.assign(kConstantRegisters * 4, 0.0f);
  m_psConstants.assign(kConstantRegisters * 4, 0.0f);
}

// On failure the half-made device is released, which destroys it through its destructor, and
// *ppDevice is left unset.
HRESULT Device::Create(Direct3D9* pD3D, SDL_Window* pWindow, D3DPRESENT_PARAMETERS* pParams,
                       Device** ppDevice) {
  Device* pDevice = new Device(pD3D, pWindow);
  HRESULT hr = pDevice->Initialise(pParams);
  if (FAILED(hr)) {
    pDevice->Release();
    return hr;
  }
  *ppDevice = pDevice;
  return D3D_OK;
}

// The context comes first because ApplyPresentParameters creates surfaces, and ResetStates needs
// the back buffer those calls make.
HRESULT Device::Initialise(D3DPRESENT_PARAMETERS* pParams) {
  HRESULT hr = OpenContext();
  if (FAILED(hr)) return hr;
  hr = ApplyPresentParameters(pParams);
  if (FAILED(hr)) return hr;
  ResetStates();
  if (m_pWindow) SDL_AddEventWatch(&Device::WatchWindow, this);
  return D3D_OK;
}

HRESULT Device::OpenContext() {
  // Attributes are reset and then set for a 4.5 core, double-buffered context before
  // SDL_GL_CreateContext reads them.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  if (WantGLDebug()) SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
  // A program window made with SDL_WINDOW_OPENGL is drawn to directly; otherwise a hidden window
  // carries the context.
  if (m_pWindow && (SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_OPENGL)) {
    m_pGLWindow = m_pWindow;
    m_presentPath = PresentPath::kGLWindow;
  } else {
    // Rendering goes into framebuffer objects anyway; a hidden window only carries the
    // context. A program window without OpenGL receives frames through its SDL surface.
    m_pGLWindow = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!m_pGLWindow) return D3DERR_NOTAVAILABLE;
    m_ownsGLWindow = true;
    m_presentPath = m_pWindow ? PresentPath::kWindowSurface : PresentPath::kNone;
  }
  m_context = SDL_GL_CreateContext(m_pGLWindow);
  if (!m_context) {
    std::fprintf(stderr, "D3D9: no OpenGL 4.5 core context: %s\n", SDL_GetError());
    return D3DERR_NOTAVAILABLE;
  }
  SDL_GL_MakeCurrent(m_pGLWindow, m_context);
  // The GL error report is installed only when debugging is asked for.
  if (WantGLDebug()) InstallGLErrorReport();
  PinGLDriverIfAsked();
  InstallDefaultGLState();
  return D3D_OK;
}

void Device::InstallDefaultGLState() {
  // Direct3D's conventions: y runs down from the top row, depth runs from 0 to 1.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  m_vao = NewVertexArray();
  glBindVertexArray(m_vao);
  m_fbo = NewFramebuffer();
  // Drawing goes to this framebuffer; ApplyFramebuffer attaches the current targets to it.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
  // Scratch framebuffers let blits and fills attach surfaces without disturbing m_fbo.
  for (GLuint& fbo : m_scratchFbo) fbo = NewFramebuffer();
  // 16 bytes per register, four floats, for vertex and pixel constants; the third block holds
  // InternalBlock.
  static const GLsizeiptr kSizes[3] = {kConstantRegisters * 16, kConstantRegisters * 16,
                                       sizeof(InternalBlock)};
  // Binding points 0, 1 and 2 take vertex constants, pixel constants and the internal block, in
  // kSizes order.
  for (GLuint i = 0; i < 3; ++i) {
    m_ubo[i] = NewBuffer();
    glNamedBufferData(m_ubo[i], kSizes[i], nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, i, m_ubo[i]);
  }
  // One sampler object per unit, bound once, so sampler states update objects rather than binding
  // new ones.
  for (GLuint unit = 0; unit < kMaxSamplers; ++unit) {
    m_samplers[unit] = NewSampler();
    glBindSampler(unit, m_samplers[unit]);
  }
  m_upBuffer = NewBuffer();
  // What a vertex without a diffuse colour reads: opaque white, as in Direct3D.
  glVertexAttrib4f(9, 1.0f, 1.0f, 1.0f, 1.0f);
  // Attribute 10 reads zeros when no vertex data feeds it.
  glVertexAttrib4f(10, 0.0f, 0.0f, 0.0f, 0.0f);
  // Alignment 1 lets rows be tightly packed: an R5G6B5 row 3 pixels wide is 6 bytes, which the
  // default alignment of 4 would pad.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

Device::~Device() {
  // The context is made current first so each GL delete below reaches this device's context.
  MakeCurrent();
  if (m_pWindow) SDL_DelEventWatch(&Device::WatchWindow, this);
  // Slots are emptied before anything is deleted, so objects the application already released are
  // deleted here while the context lives.
  UnbindAll();
  // Back buffer and auto depth are device-owned and are deleted directly rather than released.
  delete m_pBackBuffer;
  delete m_pAutoDepth;
  for (auto& [key, program] : m_programs) DeleteProgram(program);
  for (auto& [text, shader] : m_builtinShaders) DeleteShader(shader);
  DeleteVertexArray(m_vao);
  DeleteFramebuffer(m_fbo);
  for (GLuint& fbo : m_scratchFbo) DeleteFramebuffer(fbo);
  for (GLuint& ubo : m_ubo) DeleteBuffer(ubo);
  for (GLuint& sampler : m_samplers) DeleteSampler(sampler);
  DeleteBuffer(m_upBuffer);
  // The context goes after every GL name it owns, and the hidden window after the context.
  if (m_context) SDL_GL_DeleteContext(m_context);
  if (m_ownsGLWindow) SDL_DestroyWindow(m_pGLWindow);
  // The window leaves full screen before it is handed back.
  if (m_fullscreen) SDL_SetWindowFullscreen(m_pWindow, 0);
  if (m_pWindow) Win32ReleaseSDLWindow(m_pWindow);
  // The Direct3D9 reference taken in the constructor is dropped last.
  m_pD3D->Release();
  CountObject(-1);
}

// Children hold device references from OnFirstReference, so the device outlives every referenced
// child.
ULONG Device::Release() {
  ULONG refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

// The context is switched only when another one is current.
void Device::MakeCurrent() {
  if (m_context && SDL_GL_GetCurrentContext() != m_context)
    SDL_GL_MakeCurrent(m_pGLWindow, m_context);
}

HRESULT Device::ApplyPresentParameters(D3DPRESENT_PARAMETERS* pParams) {
  // More than 3 back buffers or any multisampling is refused before anything changes.
  if (!pParams || pParams->BackBufferCount > 3 || pParams->MultiSampleType != D3DMULTISAMPLE_NONE)
    return D3DERR_INVALIDCALL;
  D3DPRESENT_PARAMETERS params = *pParams;
  // A count of 0 means 1, and a windowed format of D3DFMT_UNKNOWN becomes X8R8G8B8.
  if (params.BackBufferCount == 0) params.BackBufferCount = 1;
  if (params.BackBufferFormat == D3DFMT_UNKNOWN && params.Windowed)
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
  // Only the two 32-bit back buffer formats are accepted.
  if (params.BackBufferFormat != D3DFMT_A8R8G8B8 && params.BackBufferFormat != D3DFMT_X8R8G8B8)
    return D3DERR_INVALIDCALL;
  // A zero size in windowed mode takes the window's size: 0x0 with an 800x600 window gives an
  // 800x600 back buffer.
  if ((params.BackBufferWidth == 0 || params.BackBufferHeight == 0) && params.Windowed &&
      m_pWindow) {
    int width = 0, height = 0;
    SDL_GetWindowSize(m_pWindow, &width, &height);
    if (params.BackBufferWidth == 0) params.BackBufferWidth = static_cast<UINT>(width);
    if (params.BackBufferHeight == 0) params.BackBufferHeight = static_cast<UINT>(height);
  }
  // Still zero (no window or full screen) is refused.
  if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0) return D3DERR_INVALIDCALL;
  FormatInfo depthInfo;
  if (params.EnableAutoDepthStencil &&
      (!LookUpFormat(params.AutoDepthStencilFormat, &depthInfo) || !depthInfo.depth))
    return D3DERR_INVALIDCALL;

  // The back buffer is made once and resized on later calls, so the same Surface object serves
  // every reset.
  if (!m_pBackBuffer) {
    D3DSURFACE_DESC desc = {params.BackBufferFormat, D3DRTYPE_SURFACE,       D3DUSAGE_RENDERTARGET,
                            D3DPOOL_DEFAULT,         D3DMULTISAMPLE_NONE,    0,
                            params.BackBufferWidth,  params.BackBufferHeight};
    Surface::Create(this, desc, false, &m_pBackBuffer);
    m_pBackBuffer->MakeDeviceOwned();
  } else {
    m_pBackBuffer->Resize(params.BackBufferWidth, params.BackBufferHeight, params.BackBufferFormat);
  }
  // The auto depth surface is rebuilt on every call at the back buffer's size, or left null when
  // not enabled.
  delete m_pAutoDepth;
  m_pAutoDepth = nullptr;
  if (params.EnableAutoDepthStencil) {
    D3DSURFACE_DESC desc = {params.AutoDepthStencilFormat, D3DRTYPE_SURFACE,
                            D3DUSAGE_DEPTHSTENCIL,         D3DPOOL_DEFAULT,
                            D3DMULTISAMPLE_NONE,           0,
                            params.BackBufferWidth,        params.BackBufferHeight};
    Surface::Create(this, desc, false, &m_pAutoDepth);
    m_pAutoDepth->MakeDeviceOwned();
  }

  // With the offscreen setting on, the window's display mode and full-screen state are not
  // touched.
  if (m_pWindow && !GetSettings().offscreen) {
    if (!params.Windowed) {
      // A full-screen mode of the back buffer's size and refresh rate, with a 32-bit RGB pixel
      // format.
      SDL_DisplayMode mode = {SDL_PIXELFORMAT_RGB888, static_cast<int>(params.BackBufferWidth),
                              static_cast<int>(params.BackBufferHeight),
                              static_cast<int>(params.FullScreen_RefreshRateInHz), nullptr};
      SDL_SetWindowDisplayMode(m_pWindow, &mode);
      SDL_SetWindowFullscreen(m_pWindow, SDL_WINDOW_FULLSCREEN);
      m_fullscreen = true;
    } else if (m_fullscreen) {
      SDL_SetWindowFullscreen(m_pWindow, 0);
      m_fullscreen = false;
    }
  }
  // Swap interval 0 for D3DPRESENT_INTERVAL_IMMEDIATE, otherwise 1, and only when presenting to a
  // GL window.
  if (m_presentPath == PresentPath::kGLWindow)
    SDL_GL_SetSwapInterval(params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  *pParams = params;
  m_params = params;
  return D3D_OK;
}

// Each slot is rebound to null, which unbinds its object and may delete one already released.
void Device::UnbindAll() {
  for (Texture*& pTexture : m_textures) Rebind(pTexture, static_cast<Texture*>(nullptr));
  for (Stream& stream : m_streams) {
    Rebind(stream.buffer, static_cast<VertexBuffer*>(nullptr));
    stream.offset = stream.stride = 0;
  }
  Rebind(m_pIndices, static_cast<IndexBuffer*>(nullptr));
  Rebind(m_pDecl, static_cast<VertexDeclaration*>(nullptr));
  Rebind(m_pVS, static_cast<VertexShader*>(nullptr));
  Rebind(m_pPS, static_cast<PixelShader*>(nullptr));
  Rebind(m_pRenderTarget, static_cast<Surface*>(nullptr));
  Rebind(m_pDepthStencil, static_cast<Surface*>(nullptr));
}

// Sets the Direct3D defaults for every render, sampler and stage state, rebinds the back buffer
// and auto depth, and marks all GL state dirty.
void Device::ResetStates() {
  UnbindAll();
  std::array<DWORD, 256>& rs = m_renderStates;
  rs.fill(0);
  // Depth testing starts on only when an auto depth surface exists.
  rs[D3DRS_ZENABLE] = m_params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_LASTPIXEL] = TRUE;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  // Fog density, fog end and point sizes are stored as float bits.
  rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  rs[D3DRS_FOGEND] = FloatBits(1.0f);
  rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  // Stencil masks start with all bits set.
  rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_CLIPPING] = TRUE;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_COLORVERTEX] = TRUE;
  rs[D3DRS_LOCALVIEWER] = TRUE;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
  rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
  rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
  rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
  rs[D3DRS_COLORWRITEENABLE] = rs[D3DRS_COLORWRITEENABLE1] = rs[D3DRS_COLORWRITEENABLE2] =
      rs[D3DRS_COLORWRITEENABLE3] = 0xF;
  rs[D3DRS_BLENDOP] = rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;

  // Every sampler starts wrapping on all axes with point filtering and no mip filtering.
  for (auto& sampler : m_samplerStates) {
    sampler.fill(0);
    sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[D3DSAMP_ADDRESSW] =
        D3DTADDRESS_WRAP;
    sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    sampler[D3DSAMP_MAXANISOTROPY] = 1;
  }
  for (UINT stage = 0; stage < kMaxStages; ++stage) {
    auto& states = m_stageStates[stage];
    states.fill(0);
    // Stage 0 modulates texture by current colour and passes texture alpha; later stages start
    // disabled.
    states[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    states[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    states[D3DTSS_COLORARG1] = states[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    states[D3DTSS_COLORARG2] = states[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Each stage reads the texture coordinate set of its own number.
    states[D3DTSS_TEXCOORDINDEX] = stage;
  }
  m_world = m_view = m_proj = Identity();
  m_material = {};
  m_fvf = 0;
  m_fvfElements.clear();
  std::fill(m_vsConstants.begin(), m_vsConstants.end(), 0.0f);
  std::fill(m_psConstants.begin(), m_psConstants.end(), 0.0f);
  // The dirty range covers all registers, so every constant is uploaded at the next draw.
  m_vsDirty = m_psDirty = {0, kConstantRegisters};
  Rebind(m_pRenderTarget, m_pBackBuffer);
  Rebind(m_pDepthStencil, m_pAutoDepth);
  // The viewport and scissor cover the whole back buffer.
  m_viewport = {0, 0, m_params.BackBufferWidth, m_params.BackBufferHeight, 0.0f, 1.0f};
  m_scissor = WholeRect(m_pBackBuffer->Desc());
  m_inScene = false;
  // Every dirty flag is set so the next draw rebuilds GL state from these values.
  m_framebufferDirty = m_statesDirty = m_viewportDirty = m_inputDirty = true;
  m_samplerDirty.fill(true);
  m_internalValid = false;
}

// Runs as an SDL event watch for every event; only window events for this device's window matter,
// and only while full screen. The return value is ignored for watches.
int SDLCALL Device::WatchWindow(void* pUser, SDL_Event* pEvent) {
  // A full-screen device is lost while its window is minimised or out of focus.
  Device* pDevice = static_cast<Device*>(pUser);
  if (pEvent->type != SDL_WINDOWEVENT || !pDevice->m_fullscreen ||
      pEvent->window.windowID != SDL_GetWindowID(pDevice->m_pWindow))
    return 0;
  switch (pEvent->window.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_FOCUS_LOST: pDevice->SetLost(true); break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_FOCUS_GAINED: pDevice->SetLost(false); break;
    default: break;
  }
  return 0;
}

// ---- Cooperative level, reset, presentation ----
HRESULT Device::SetLost(bool lost) {
  // Regaining the device moves to kNotReset, not kOk, so the application must Reset; false while
  // not lost changes nothing.
  if (lost)
    m_coop = CoopState::kLost;
  else if (m_coop == CoopState::kLost)
    m_coop = CoopState::kNotReset;
  return D3D_OK;
}

HRESULT Device::TestCooperativeLevel() {
  // A forced loss ends once SDL's millisecond tick count reaches m_forcedLossEnd; the device then
  // still needs a Reset.
  if (m_forcedLossEnd != 0 && SDL_GetTicks64() >= m_forcedLossEnd) {
    m_forcedLossEnd = 0;
    SetLost(false);
  }
  switch (m_coop) {
    case CoopState::kLost: return D3DERR_DEVICELOST;
    case CoopState::kNotReset: return D3DERR_DEVICENOTRESET;
    default: return D3D_OK;
  }
}

HRESULT Device::GetDirect3D(IDirect3D9** ppD3D9) {
  if (!ppD3D9) return D3DERR_INVALIDCALL;
  m_pD3D->AddRef();
  *ppD3D9 = m_pD3D;
  return D3D_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* pParams) {
  if (!pParams) return D3DERR_INVALIDCALL;
  // A lost device refuses Reset and keeps its state.
  if (m_coop == CoopState::kLost) return D3DERR_DEVICELOST;
  // As in Direct3D, a refused Reset leaves the device waiting for a successful one.
  if (m_resetBlockers > 0) {
    // m_resetBlockers counts referenced default-pool objects; any left makes the reset fail.
    m_coop = CoopState::kNotReset;
    return D3DERR_INVALIDCALL;
  }
  MakeCurrent();
  // Slots are emptied first because ApplyPresentParameters deletes the auto depth surface, which
  // may be bound.
  UnbindAll();
  HRESULT hr = ApplyPresentParameters(pParams);
  if (FAILED(hr)) {
    m_coop = CoopState::kNotReset;
    return hr;
  }
  // Only a successful reset restores the states and returns the device to kOk.
  ResetStates();
  m_coop = CoopState::kOk;
  return D3D_OK;
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*) {
  // While not rendering, Present draws nothing and reports loss.
  if (!IsRendering()) return D3DERR_DEVICELOST;
  // A forced loss starts here, with an end time that TestCooperativeLevel checks.
  if (ForcedLossAtThisPresent()) {
    SetLost(true);
    m_forcedLossEnd = ForcedLossEnd();
    return D3DERR_DEVICELOST;
  }
  MakeCurrent();
  const Settings& settings = GetSettings();
  // The hook runs before the blit, so it sees the finished back buffer.
  if (settings.presentHook) settings.presentHook(this, settings.presentUser);
  UINT width = m_params.BackBufferWidth, height = m_params.BackBufferHeight;
  if (m_presentPath == PresentPath::kGLWindow) {
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(m_pGLWindow, &windowWidth, &windowHeight);
    GLuint source = ScratchFramebuffer(0, m_pBackBuffer);
    glDisable(GL_SCISSOR_TEST);
    // The window's rows run bottom-up in GL: the top row of the frame goes to the top.
    glBlitNamedFramebuffer(source, 0, 0, 0, static_cast<GLint>(width), static_cast<GLint>(height),
                           0, windowHeight, windowWidth, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // The scissor test was turned off, so GL states are rebuilt at the next draw.
    m_statesDirty = true;
    SDL_GL_SwapWindow(m_pGLWindow);
  } else if (m_presentPath == PresentPath::kWindowSurface) {
    // The frame is read as BGRA bytes, which SDL's ARGB8888 reads the same way on little-endian
    // memory, then scaled onto the window surface.
    std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 4);
    ReadBackBuffer(pixels.data(), static_cast<INT>(width * 4));
    SDL_Surface* pFrame = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), static_cast<int>(width), static_cast<int>(height), 32,
        static_cast<int>(width * 4), SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* pWindowSurface = SDL_GetWindowSurface(m_pWindow);
    if (pFrame && pWindowSurface) {
      SDL_SetSurfaceBlendMode(pFrame, SDL_BLENDMODE_NONE);
      SDL_BlitScaled(pFrame, nullptr, pWindowSurface, nullptr);
      SDL_UpdateWindowSurface(m_pWindow);
    }
    SDL_FreeSurface(pFrame);
  }
  return D3D_OK;
}

HRESULT Device::ReadBackBuffer(void* pBits, INT pitch) {
  UINT width = m_params.BackBufferWidth, height = m_params.BackBufferHeight;
  // A pitch below width*4, including any negative pitch, is refused.
  if (pitch < static_cast<INT>(width * 4)) return D3DERR_INVALIDCALL;
  MakeCurrent();
  // A capture reads every frame: a pitch of whole pixels lets GL write the rows straight into
  // the caller's memory (as the pack row length), with no frame-sized staging copy.
  if (pitch % 4 == 0) {
    // Bytes for all rows but the last at full pitch plus one tight last row: width 640 and pitch
    // 2560 give 2560*479 + 2560 bytes, with a row length of 640 pixels.
    size_t bytes = static_cast<size_t>(pitch) * (height - 1) + static_cast<size_t>(width) * 4;
    glPixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
    glGetTextureImage(m_pBackBuffer->GLTexture(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                      static_cast<GLsizei>(bytes), pBits);
    // The row length goes back to 0 because other reads expect tight rows.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return D3D_OK;
  }
  // A pitch not a multiple of 4 (such as 2562) is read tightly first, then copied row by row.
  std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 4);
  glGetTextureImage(m_pBackBuffer->GLTexture(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                    static_cast<GLsizei>(pixels.size()), pixels.data());
  for (UINT row = 0; row < height; ++row)
    std::memcpy(static_cast<BYTE*>(pBits) + static_cast<size_t>(row) * static_cast<UINT>(pitch),
                pixels.data() + static_cast<size_t>(row) * width * 4, width * 4);
  return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE,
                              IDirect3DSurface9** ppBackBuffer) {
  if (!ppBackBuffer) return D3DERR_INVALIDCALL;
  *ppBackBuffer = nullptr;
  // There is one swap chain; every back buffer index below BackBufferCount returns the same
  // surface.
  if (iSwapChain != 0 || iBackBuffer >= m_params.BackBufferCount) return D3DERR_INVALIDCALL;
  m_pBackBuffer->AddRef();
  *ppBackBuffer = m_pBackBuffer;
  return D3D_OK;
}

// ---- Resource creation ----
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
  if (Length == 0 || Pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  MakeCurrent();
  *ppVertexBuffer = new VertexBuffer(this, Length, Usage, FVF, Pool);
  return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE*) {
  if (!ppIndexBuffer) return D3DERR_INVALIDCALL;
  *ppIndexBuffer = nullptr;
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
  if (MultiSample != D3DMULTISAMPLE_NONE || !IsColorFormat(Format)) return D3DERR_INVALIDCALL;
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
  std::string glsl;
  size_t bytes = 0;
  if (!ppShader) return D3DERR_INVALIDCALL;
  *ppShader = nullptr;
  // Parsing yields the GLSL text and the byte length of the function.
  if (!ParseShaderForm(pFunction, D3D9SHADERFORM_VERTEX, &glsl, &bytes)) return D3DERR_INVALIDCALL;
  MakeCurrent();
  GLuint shader = CompileShader(GL_VERTEX_SHADER, WrapVertexShader(glsl));
  if (!shader) return D3DERR_INVALIDCALL;
  const BYTE* pBytes = reinterpret_cast<const BYTE*>(pFunction);
  VertexShader* pShader = new VertexShader(this, std::vector<BYTE>(pBytes, pBytes + bytes), shader);
  // The output list is read from the GLSL's "out" declarations.
  pShader->interfaceOut = InterfaceOf(glsl, "out");
  *ppShader = pShader;
  return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader) {
  std::string glsl;
  size_t bytes = 0;
  if (!ppShader) return D3DERR_INVALIDCALL;
  *ppShader = nullptr;
  if (!ParseShaderForm(pFunction, D3D9SHADERFORM_PIXEL, &glsl, &bytes)) return D3DERR_INVALIDCALL;
  MakeCurrent();
  GLuint shader = CompileShader(GL_FRAGMENT_SHADER, WrapPixelShader(glsl));
  if (!shader) return D3DERR_INVALIDCALL;
  const BYTE* pBytes = reinterpret_cast<const BYTE*>(pFunction);
  PixelShader* pShader = new PixelShader(this, std::vector<BYTE>(pBytes, pBytes + bytes), shader);
  // The input list is read from the GLSL's "in" declarations and drives the partner vertex shader.
  pShader->interfaceIn = InterfaceOf(glsl, "in");
  pShader->partner = BuiltinShader(GL_VERTEX_SHADER, BuiltinVertexShader(pShader->interfaceIn));
  *ppShader = pShader;
  return D3D_OK;
}

GLuint Device::BuiltinShader(GLenum stage, const std::string& glsl) {
  auto found = m_builtinShaders.find(glsl);
  if (found != m_builtinShaders.end()) return found->second;
  GLuint shader = CompileShader(stage, glsl);
  m_builtinShaders[glsl] = shader;
  return shader;
}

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

// ---- Surfaces: targets, copies, fills ----
GLuint Device::ScratchFramebuffer(int which, Surface* pSurface) {
  // which picks scratch framebuffer 0 or 1, so a blit can read one surface and draw another at
  // once; attachments change with each call.
  GLuint fbo = m_scratchFbo[which];
  glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, pSurface->GLTexture(), pSurface->GLLevel());
  glNamedFramebufferReadBuffer(fbo, GL_COLOR_ATTACHMENT0);
  glNamedFramebufferDrawBuffer(fbo, GL_COLOR_ATTACHMENT0);
  return fbo;
}

HRESULT Device::SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) {
  Surface* pSurface = static_cast<Surface*>(pRenderTarget);
  // Only target index 0, a non-null surface made with render-target usage.
  if (RenderTargetIndex != 0 || !pSurface || !(pSurface->Desc().Usage & D3DUSAGE_RENDERTARGET))
    return D3DERR_INVALIDCALL;
  Rebind(m_pRenderTarget, pSurface);
  // Direct3D gives a new render target a viewport and a scissor rectangle covering all of it.
  m_viewport = {0, 0, pSurface->Desc().Width, pSurface->Desc().Height, 0.0f, 1.0f};
  m_scissor = WholeRect(pSurface->Desc());
  m_framebufferDirty = m_viewportDirty = m_statesDirty = true;
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) {
  if (!ppRenderTarget || RenderTargetIndex != 0) return D3DERR_INVALIDCALL;
  *ppRenderTarget = m_pRenderTarget;
  // *ppRenderTarget is written before this check, so it is null when D3DERR_NOTFOUND comes back.
  if (!m_pRenderTarget) return D3DERR_NOTFOUND;
  m_pRenderTarget->AddRef();
  return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) {
  Surface* pSurface = static_cast<Surface*>(pNewZStencil);
  // Null detaches the depth surface; a non-null surface needs depth-stencil usage.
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
  if (!pSource || !pDest || pSource == pDest || Filter > D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& src = pSource->Desc();
  const D3DSURFACE_DESC& dst = pDest->Desc();
  // Both surfaces must be default-pool colour surfaces; a texture level must be a render target to
  // be a destination.
  if (src.Pool != D3DPOOL_DEFAULT || dst.Pool != D3DPOOL_DEFAULT || pSource->IsDepth() ||
      pDest->IsDepth() || (pDest->Container() && !(dst.Usage & D3DUSAGE_RENDERTARGET)))
    return D3DERR_INVALIDCALL;
  RECT s = pSourceRect ? *pSourceRect : WholeRect(src);
  RECT d = pDestRect ? *pDestRect : WholeRect(dst);
  if (!RectFits(s, src) || !RectFits(d, dst)) return D3DERR_INVALIDCALL;
  // While not rendering, the call succeeds without drawing.
  if (!IsRendering()) return D3D_OK;
  MakeCurrent();
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  m_statesDirty = true;
  GLuint read = ScratchFramebuffer(0, pSource), draw = ScratchFramebuffer(1, pDest);
  // GL corners are RECT's left, top, right, bottom because rows run top-first: {0,0,320,240} onto
  // {0,0,640,480} doubles the image.
  glBlitNamedFramebuffer(read, draw, s.left, s.top, s.right, s.bottom, d.left, d.top, d.right,
                         d.bottom, GL_COLOR_BUFFER_BIT,
                         Filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) {
  Surface* pTarget = static_cast<Surface*>(pSurface);
  // Only default-pool colour surfaces; a texture level must be a render target.
  if (!pTarget || pTarget->Desc().Pool != D3DPOOL_DEFAULT || pTarget->IsDepth() ||
      (pTarget->Container() && !(pTarget->Desc().Usage & D3DUSAGE_RENDERTARGET)))
    return D3DERR_INVALIDCALL;
  RECT rect = pRect ? *pRect : WholeRect(pTarget->Desc());
  if (!RectFits(rect, pTarget->Desc())) return D3DERR_INVALIDCALL;
  if (!IsRendering()) return D3D_OK;
  MakeCurrent();
  GLuint fbo = ScratchFramebuffer(0, pTarget);
  SetScissorToRect(rect);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // D3DCOLOR is ARGB: 0x80FF0000 gives r 1, g 0, b 0, a 128/255 (about 0.50).
  const GLfloat rgba[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                           (color & 0xFF) / 255.0f, ((color >> 24) & 0xFF) / 255.0f};
  glClearNamedFramebufferfv(fbo, GL_COLOR, 0, rgba);
  // Scissor and colour mask were changed, so GL states are rebuilt at the next draw.
  m_statesDirty = true;
  return D3D_OK;
}

// Enables the scissor test and limits it to rect, for the clears that follow.
void Device::SetScissorToRect(const RECT& rect) {
  // Rows of every GL image here are Direct3D's rows, top first, so no flip is needed.
  glEnable(GL_SCISSOR_TEST);
  glScissor(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                    IDirect3DSurface9* pDestSurface) {
  Surface* pSource = static_cast<Surface*>(pRenderTarget);
  Surface* pDest = static_cast<Surface*>(pDestSurface);
  // Source default-pool colour, destination system memory with storage, same size and format.
  if (!pSource || !pDest || pSource->Desc().Pool != D3DPOOL_DEFAULT || pSource->IsDepth() ||
      pDest->Desc().Pool != D3DPOOL_SYSTEMMEM || pSource->Desc().Width != pDest->Desc().Width ||
      pSource->Desc().Height != pDest->Desc().Height ||
      pSource->Desc().Format != pDest->Desc().Format || !pDest->Memory())
    return D3DERR_INVALIDCALL;
  FormatInfo info;
  LookUpFormat(pSource->Desc().Format, &info);
  MakeCurrent();
  const D3DSURFACE_DESC& desc = pSource->Desc();
  // Reads the source level into the destination's memory, allowing Pitch*Height bytes.
  glGetTextureSubImage(pSource->GLTexture(), pSource->GLLevel(), 0, 0, 0,
                       static_cast<GLsizei>(desc.Width), static_cast<GLsizei>(desc.Height), 1,
                       info.uploadFormat, info.uploadType,
                       static_cast<GLsizei>(pDest->Pitch() * desc.Height), pDest->Memory());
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
  // The destination rectangle is the source's size placed at the point: source {10,20,50,60} at
  // (100,0) gives {100,0,140,40}.
  RECT d = {at.x, at.y, at.x + (s.right - s.left), at.y + (s.bottom - s.top)};
  if (!RectFits(s, pSource->Desc()) || !RectFits(d, pDest->Desc())) return D3DERR_INVALIDCALL;
  FormatInfo info;
  LookUpFormat(pSource->Desc().Format, &info);
  MakeCurrent();
  // The row length is the source width in pixels, so GL steps through the source's rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pSource->Desc().Width));
  // Data starts at the source rectangle's corner: top rows at full pitch, then left pixels at
  // bytesPerPixel.
  glTextureSubImage2D(pDest->GLTexture(), pDest->GLLevel(), d.left, d.top, d.right - d.left,
                      d.bottom - d.top, info.uploadFormat, info.uploadType,
                      pSource->Memory() + static_cast<size_t>(s.top) * pSource->Pitch() +
                          static_cast<size_t>(s.left) * info.bytesPerPixel);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* pSourceTexture,
                              IDirect3DBaseTexture9* pDestinationTexture) {
  Texture* pSource = static_cast<Texture*>(pSourceTexture);
  Texture* pDest = static_cast<Texture*>(pDestinationTexture);
  // Source in system memory, destination in the default pool, same format.
  if (!pSource || !pDest || pSource->Pool() != D3DPOOL_SYSTEMMEM ||
      pDest->Pool() != D3DPOOL_DEFAULT || pSource->Format() != pDest->Format())
    return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC src, dst;
  pSource->GetLevelDesc(0, &src);
  pDest->GetLevelDesc(0, &dst);
  // Level 0 sizes must match, and the source needs at least as many levels as the destination.
  if (src.Width != dst.Width || src.Height != dst.Height ||
      pSource->GetLevelCount() < pDest->GetLevelCount())
    return D3DERR_INVALIDCALL;
  MakeCurrent();
  for (UINT level = 0; level < pDest->GetLevelCount(); ++level)
    pDest->UploadLevel(level, pSource->LevelMemory(level));
  // Each destination level is uploaded from the source, then GenerateMipSubLevels runs.
  pDest->GenerateMipSubLevels();
  return D3D_OK;
}

// ---- Scenes and clears ----
HRESULT Device::BeginScene() {
  // Scenes only track pairing: a nested BeginScene or an unmatched EndScene returns
  // D3DERR_INVALIDCALL.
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
  // Rectangles are needed when Count is nonzero, and a render target must be bound.
  if ((Count > 0 && !pRects) || !m_pRenderTarget) return D3DERR_INVALIDCALL;
  FormatInfo depth;
  bool hasDepth = m_pDepthStencil && LookUpFormat(m_pDepthStencil->Desc().Format, &depth);
  // Depth clears need a bound depth surface of a known format; stencil clears also need a stencil
  // format.
  if ((Flags & D3DCLEAR_ZBUFFER) && !hasDepth) return D3DERR_INVALIDCALL;
  if ((Flags & D3DCLEAR_STENCIL) && !(hasDepth && depth.stencil)) return D3DERR_INVALIDCALL;
  if (!IsRendering()) return D3D_OK;
  MakeCurrent();
  ApplyFramebuffer();
  // Clears ignore the write masks and cover the viewport (and the given rectangles) only.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  m_statesDirty = true;
  // Viewport as a RECT, the limit for every cleared area.
  RECT viewport = {static_cast<LONG>(m_viewport.X), static_cast<LONG>(m_viewport.Y),
                   static_cast<LONG>(m_viewport.X + m_viewport.Width),
                   static_cast<LONG>(m_viewport.Y + m_viewport.Height)};
  std::vector<RECT> rects;
  // Count 0 clears the whole viewport.
  if (Count == 0) rects.push_back(viewport);
  for (DWORD i = 0; i < Count; ++i) {
    // Each rectangle is cut to the viewport: {-10,-10,100,100} in a 640x480 viewport becomes
    // {0,0,100,100}; one wholly outside is dropped.
    RECT r = {std::max(pRects[i].x1, viewport.left), std::max(pRects[i].y1, viewport.top),
              std::min(pRects[i].x2, viewport.right), std::min(pRects[i].y2, viewport.bottom)};
    if (r.left < r.right && r.top < r.bottom) rects.push_back(r);
  }
  const GLfloat rgba[4] = {((Color >> 16) & 0xFF) / 255.0f, ((Color >> 8) & 0xFF) / 255.0f,
                           (Color & 0xFF) / 255.0f, ((Color >> 24) & 0xFF) / 255.0f};
  // Depth is clamped to 0..1 and stencil kept to its low 8 bits.
  GLfloat z = std::clamp(Z, 0.0f, 1.0f);
  GLint stencil = static_cast<GLint>(Stencil & 0xFF);
  for (const RECT& rect : rects) {
    SetScissorToRect(rect);
    if (Flags & D3DCLEAR_TARGET) glClearNamedFramebufferfv(m_fbo, GL_COLOR, 0, rgba);
    // Depth and stencil together go in one combined clear.
    if ((Flags & D3DCLEAR_ZBUFFER) && (Flags & D3DCLEAR_STENCIL))
      glClearNamedFramebufferfi(m_fbo, GL_DEPTH_STENCIL, 0, z, stencil);
    else if (Flags & D3DCLEAR_ZBUFFER)
      glClearNamedFramebufferfv(m_fbo, GL_DEPTH, 0, &z);
    else if (Flags & D3DCLEAR_STENCIL)
      glClearNamedFramebufferiv(m_fbo, GL_STENCIL, 0, &stencil);
  }
  return D3D_OK;
}

// ---- State setters and getters ----
HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
  if (!pMatrix) return D3DERR_INVALIDCALL;
  // Only world, view and projection are stored; other states are accepted and ignored.
  if (State == D3DTS_WORLD) m_world = *pMatrix;
  if (State == D3DTS_VIEW) m_view = *pMatrix;
  if (State == D3DTS_PROJECTION) m_proj = *pMatrix;
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) {
  if (!pMatrix) return D3DERR_INVALIDCALL;
  *pMatrix = State == D3DTS_WORLD        ? m_world
             : State == D3DTS_VIEW       ? m_view
             : State == D3DTS_PROJECTION ? m_proj
                                         : Identity();
  return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* pViewport) {
  if (!pViewport || !m_pRenderTarget) return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& desc = m_pRenderTarget->Desc();
  // The sums are taken in 64 bits so X near 0xFFFFFFFF plus a width cannot wrap and pass the
  // check.
  if (static_cast<uint64_t>(pViewport->X) + pViewport->Width > desc.Width ||
      static_cast<uint64_t>(pViewport->Y) + pViewport->Height > desc.Height)
    return D3DERR_INVALIDCALL;
  m_viewport = *pViewport;
  m_viewportDirty = true;
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* pViewport) {
  if (!pViewport) return D3DERR_INVALIDCALL;
  *pViewport = m_viewport;
  return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* pMaterial) {
  if (!pMaterial) return D3DERR_INVALIDCALL;
  m_material = *pMaterial;
  return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* pRect) {
  if (!pRect) return D3DERR_INVALIDCALL;
  // The rectangle is stored unchecked and applied when states are rebuilt.
  m_scissor = *pRect;
  m_statesDirty = true;
  return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* pRect) {
  if (!pRect) return D3DERR_INVALIDCALL;
  *pRect = m_scissor;
  return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* pMaterial) {
  if (!pMaterial) return D3DERR_INVALIDCALL;
  *pMaterial = m_material;
  return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
  // Only the first 256 states can be stored.
  if (State >= m_renderStates.size()) return D3DERR_INVALIDCALL;
  m_renderStates[State] = Value;
  m_statesDirty = true;
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
  if (!pValue || State >= m_renderStates.size()) return D3DERR_INVALIDCALL;
  *pValue = m_renderStates[State];
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) {
  if (!ppTexture || Stage >= kMaxSamplers) return D3DERR_INVALIDCALL;
  *ppTexture = m_textures[Stage];
  if (m_textures[Stage]) m_textures[Stage]->AddRef();
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) {
  // Vertex-texture samplers are accepted and have no effect.
  if (Stage >= D3DDMAPSAMPLER && Stage <= D3DVERTEXTEXTURESAMPLER0 + 3) return D3D_OK;
  // Stages past the sampler count, other than the vertex samplers, are refused.
  if (Stage >= kMaxSamplers) return D3DERR_INVALIDCALL;
  Rebind(m_textures[Stage], static_cast<Texture*>(pTexture));
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) {
  if (!pValue || Stage >= kMaxStages || Type >= m_stageStates[0].size()) return D3DERR_INVALIDCALL;
  *pValue = m_stageStates[Stage][Type];
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
  if (Stage >= kMaxStages || Type >= m_stageStates[0].size()) return D3DERR_INVALIDCALL;
  // Stage states are stored only; no dirty flag is raised.
  m_stageStates[Stage][Type] = Value;
  return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) {
  if (!pValue || Sampler >= kMaxSamplers || Type >= m_samplerStates[0].size())
    return D3DERR_INVALIDCALL;
  *pValue = m_samplerStates[Sampler][Type];
  return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) {
  if (Sampler >= D3DDMAPSAMPLER && Sampler <= D3DVERTEXTEXTURESAMPLER0 + 3) return D3D_OK;
  if (Sampler >= kMaxSamplers || Type >= m_samplerStates[0].size()) return D3DERR_INVALIDCALL;
  // A sampler is marked dirty only when a value actually changes.
  if (m_samplerStates[Sampler][Type] != Value) m_samplerDirty[Sampler] = true;
  m_samplerStates[Sampler][Type] = Value;
  return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) {
  Rebind(m_pDecl, static_cast<VertexDeclaration*>(pDecl));
  // A declaration clears the FVF, so GetFVF returns 0 afterwards.
  m_fvf = 0;
  m_inputDirty = true;
  return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) {
  if (!ppDecl) return D3DERR_INVALIDCALL;
  *ppDecl = m_pDecl;
  if (m_pDecl) m_pDecl->AddRef();
  return D3D_OK;
}

HRESULT Device::SetFVF(DWORD FVF) {
  std::vector<D3DVERTEXELEMENT9> elements;
  // FVF 0 clears the elements; an FVF that gives no elements is refused with nothing changed.
  if (FVF != 0 && !ElementsFromFVF(FVF, &elements)) return D3DERR_INVALIDCALL;
  // An FVF replaces any declaration.
  Rebind(m_pDecl, static_cast<VertexDeclaration*>(nullptr));
  m_fvf = FVF;
  m_fvfElements = std::move(elements);
  m_inputDirty = true;
  return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* pFVF) {
  if (!pFVF) return D3DERR_INVALIDCALL;
  *pFVF = m_fvf;
  return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* pShader) {
  Rebind(m_pVS, static_cast<VertexShader*>(pShader));
  return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** ppShader) {
  if (!ppShader) return D3DERR_INVALIDCALL;
  *ppShader = m_pVS;
  if (m_pVS) m_pVS->AddRef();
  return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* pShader) {
  Rebind(m_pPS, static_cast<PixelShader*>(pShader));
  return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** ppShader) {
  if (!ppShader) return D3DERR_INVALIDCALL;
  *ppShader = m_pPS;
  if (m_pPS) m_pPS->AddRef();
  return D3D_OK;
}

namespace {
HRESULT WriteConstants(std::vector<float>& registers, std::pair<UINT, UINT>& dirty, UINT start,
                       const float* pData, UINT count) {
  // count is checked against kConstantRegisters - start, so start + count cannot overflow.
  if (!pData || start >= kConstantRegisters || count > kConstantRegisters - start)
    return D3DERR_INVALIDCALL;
  // Four floats are copied for each register.
  std::memcpy(registers.data() + start * 4, pData, count * 4 * sizeof(float));
  // The dirty range is half-open; first >= second means empty. From {0,0}, a write at 4 of 2 gives
  // {4,6}; a later write at 10 of 1 widens it to {4,11}.
  if (dirty.first >= dirty.second) {
    dirty = {start, start + count};
  } else {
    dirty.first = std::min(dirty.first, start);
    dirty.second = std::max(dirty.second, start + count);
  }
  return D3D_OK;
}

HRESULT ReadConstants(const std::vector<float>& registers, UINT start, float* pData, UINT count) {
  // The same bounds as writes; reads leave the dirty range alone.
  if (!pData || start >= kConstantRegisters || count > kConstantRegisters - start)
    return D3DERR_INVALIDCALL;
  std::memcpy(pData, registers.data() + start * 4, count * 4 * sizeof(float));
  return D3D_OK;
}
}  // namespace

HRESULT Device::SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData,
                                         UINT Vector4fCount) {
  return WriteConstants(m_vsConstants, m_vsDirty, StartRegister, pConstantData, Vector4fCount);
}

HRESULT Device::GetVertexShaderConstantF(UINT StartRegister, float* pConstantData,
                                         UINT Vector4fCount) {
  return ReadConstants(m_vsConstants, StartRegister, pConstantData, Vector4fCount);
}

HRESULT Device::SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData,
                                        UINT Vector4fCount) {
  return WriteConstants(m_psConstants, m_psDirty, StartRegister, pConstantData, Vector4fCount);
}

HRESULT Device::GetPixelShaderConstantF(UINT StartRegister, float* pConstantData,
                                        UINT Vector4fCount) {
  return ReadConstants(m_psConstants, StartRegister, pConstantData, Vector4fCount);
}

HRESULT Device::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                UINT OffsetInBytes, UINT Stride) {
  if (StreamNumber >= kMaxStreams) return D3DERR_INVALIDCALL;
  Stream& stream = m_streams[StreamNumber];
  Rebind(stream.buffer, static_cast<VertexBuffer*>(pStreamData));
  // Offset and stride are stored even when the buffer is null.
  stream.offset = OffsetInBytes;
  stream.stride = Stride;
  m_inputDirty = true;
  return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
                                UINT* pOffsetInBytes, UINT* pStride) {
  // All three out pointers are required.
  if (StreamNumber >= kMaxStreams || !ppStreamData || !pOffsetInBytes || !pStride)
    return D3DERR_INVALIDCALL;
  const Stream& stream = m_streams[StreamNumber];
  *ppStreamData = stream.buffer;
  if (stream.buffer) stream.buffer->AddRef();
  *pOffsetInBytes = stream.offset;
  *pStride = stream.stride;
  return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* pIndexData) {
  // A null buffer unbinds the indices; the input layout is rebuilt at the next draw.
  Rebind(m_pIndices, static_cast<IndexBuffer*>(pIndexData));
  m_inputDirty = true;
  return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** ppIndexData) {
  if (!ppIndexData) return D3DERR_INVALIDCALL;
  *ppIndexData = m_pIndices;
  if (m_pIndices) m_pIndices->AddRef();
  return D3D_OK;
}

}  // namespace d3d9
