// The device's creation and destruction: the OpenGL context it draws with and the GL state
// every draw starts from.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device.h"
#include "direct3d9.h"
#include "win32sdl.h"

namespace d3d9 {
namespace {

// The contexts the device can draw with, in the order it asks for them; D3D9_GL=NAME (the
// path's name) asks for that one only.
struct ContextKind {
  const char* szName;
  const char* szVersion;  // as the messages say it, after "OpenGL "
  int major, minor, profile;
  GLPathKind path;
};
const ContextKind kContextKinds[] = {
    {"4.5", "4.5", 4, 5, SDL_GL_CONTEXT_PROFILE_CORE, GLPathKind::kGL45},
    {"3.3", "3.3", 3, 3, SDL_GL_CONTEXT_PROFILE_CORE, GLPathKind::kGL33},
    {"es3", "ES 3.0", 3, 0, SDL_GL_CONTEXT_PROFILE_ES, GLPathKind::kES30},
};

bool Allowed(const ContextKind& kind);

// "a, b or c".
std::string Listed(const std::vector<const char*>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// The OpenGL versions the device asks for (only the allowed ones when `allowedOnly`).
std::string NeededOpenGL(bool allowedOnly) {
  std::vector<const char*> versions;
  for (const ContextKind& kind : kContextKinds)
    if (!allowedOnly || Allowed(kind)) versions.push_back(kind.szVersion);
  return "OpenGL " + Listed(versions);
}

// Whether D3D9_GL lets the device ask for this kind; a name of no kind is said once and lets
// the device ask for any.
bool Allowed(const ContextKind& kind) {
  const char* szForced = ForcedPathName();
  if (!szForced) return true;
  for (const ContextKind& known : kContextKinds)
    if (std::strcmp(known.szName, szForced) == 0) return std::strcmp(kind.szName, szForced) == 0;
  static bool s_said = false;
  if (!s_said) {
    std::vector<const char*> names;
    for (const ContextKind& known : kContextKinds) names.push_back(known.szName);
    std::fprintf(stderr, "D3D9: D3D9_GL=%s is no OpenGL path of the device (%s); any will do\n",
                 szForced, Listed(names).c_str());
    s_said = true;
  }
  return true;
}

// What the machine gives when no version is asked for (or, failing that, OpenGL ES 2), as
// "OpenGL 2.1 (softpipe)": for the message that says why no device can be made.
std::string OfferedOpenGL(SDL_Window* pWindow) {
  SDL_GL_ResetAttributes();
  SDL_GLContext context = SDL_GL_CreateContext(pWindow);
  if (!context) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    context = SDL_GL_CreateContext(pWindow);
  }
  if (!context) return std::string("no OpenGL at all (") + SDL_GetError() + ")";
  SDL_GL_MakeCurrent(pWindow, context);
  const char* szVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* szRenderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string version = szVersion ? szVersion : "of an unknown version";
  // "4.6 (Compatibility Profile) Mesa 22.3.6" or "OpenGL ES 3.2 Mesa 22.3.6": the number is
  // what matters, with "ES" where it is one.
  const bool es = version.compare(0, 10, "OpenGL ES ") == 0;
  if (es) version.erase(0, 10);
  version = version.substr(0, version.find(' '));
  std::string text = std::string("OpenGL ") + (es ? "ES " : "") + version;
  if (szRenderer) text += std::string(" (") + szRenderer + ")";
  SDL_GL_MakeCurrent(pWindow, nullptr);
  SDL_GL_DeleteContext(context);
  return text;
}

}  // namespace

Device::Device(Direct3D9* pD3D, SDL_Window* pWindow) : m_pD3D(pD3D), m_pWindow(pWindow) {
  CountObject(1);
  m_pD3D->AddRef();
  m_vsConstants.assign(kConstantRegisters * 4, 0.0f);
  m_psConstants.assign(kConstantRegisters * 4, 0.0f);
}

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
  const ContextKind* pKind = nullptr;
  for (const ContextKind& kind : kContextKinds) {
    if (!Allowed(kind)) continue;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kind.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kind.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, kind.profile);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (WantGLDebug()) SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
    m_context = SDL_GL_CreateContext(m_pGLWindow);
    if (m_context) {
      pKind = &kind;
      break;
    }
  }
  if (!m_context) {
    const std::string offered = OfferedOpenGL(m_pGLWindow);
    std::fprintf(stderr, "D3D9: %s needed%s; this machine offers %s\n", NeededOpenGL(true).c_str(),
                 ForcedPathName() ? " (D3D9_GL)" : "", offered.c_str());
    return D3DERR_NOTAVAILABLE;
  }
  SDL_GL_MakeCurrent(m_pGLWindow, m_context);
  DescribePath(pKind->path, &m_path);
  SetPath(&m_path);
  if (WantGLDebug() && m_path.debugOutput) InstallGLErrorReport();
  PinGLDriverIfAsked();
  InstallDefaultGLState();
  return D3D_OK;
}

void Device::InstallDefaultGLState() {
  // Direct3D's conventions: y runs down from the top row, depth runs from 0 to 1.
  // Where there is no clip control, the vertex programs do the same (GLSLClipSpaceEnd).
  if (m_path.clipControl) glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  if (!m_path.bgraPixels) m_path.readFramebuffer = NewFramebuffer();
  m_vao = NewVertexArray();
  glBindVertexArray(m_vao);
  m_fbo = NewFramebuffer();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
  for (GLuint& fbo : m_scratchFbo) fbo = NewFramebuffer();
  static const GLsizeiptr kSizes[3] = {kConstantRegisters * 16, kConstantRegisters * 16,
                                       sizeof(InternalBlock)};
  for (GLuint i = 0; i < 3; ++i) {
    m_ubo[i] = NewBuffer();
    glBindBufferBase(GL_UNIFORM_BUFFER, i, m_ubo[i]);
    glBufferData(GL_UNIFORM_BUFFER, kSizes[i], nullptr, GL_DYNAMIC_DRAW);
  }
  for (GLuint unit = 0; unit < kMaxSamplers; ++unit) {
    m_samplers[unit] = NewSampler();
    glBindSampler(unit, m_samplers[unit]);
  }
  m_upBuffer = NewBuffer();
  // What a vertex without a diffuse colour reads: opaque white, as in Direct3D.
  glVertexAttrib4f(9, 1.0f, 1.0f, 1.0f, 1.0f);
  glVertexAttrib4f(10, 0.0f, 0.0f, 0.0f, 0.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

Device::~Device() {
  MakeCurrent();
  if (m_pWindow) SDL_DelEventWatch(&Device::WatchWindow, this);
  UnbindAll();
  delete m_pBackBuffer;
  delete m_pAutoDepth;
  for (auto& [key, program] : m_programs) DeleteProgram(program);
  for (auto& [text, shader] : m_builtinShaders) DeleteShader(shader);
  DeleteVertexArray(m_vao);
  DeleteFramebuffer(m_fbo);
  for (GLuint& fbo : m_scratchFbo) DeleteFramebuffer(fbo);
  DeleteFramebuffer(m_path.readFramebuffer);
  for (GLuint& ubo : m_ubo) DeleteBuffer(ubo);
  for (GLuint& sampler : m_samplers) DeleteSampler(sampler);
  DeleteBuffer(m_upBuffer);
  if (m_context) SDL_GL_DeleteContext(m_context);
  if (m_ownsGLWindow) SDL_DestroyWindow(m_pGLWindow);
  LeaveFullscreen();
  if (m_pWindow) Win32ReleaseSDLWindow(m_pWindow);
  m_pD3D->Release();
  CountObject(-1);
}

ULONG Device::Release() {
  ULONG refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

void Device::MakeCurrent() {
  if (m_context && SDL_GL_GetCurrentContext() != m_context)
    SDL_GL_MakeCurrent(m_pGLWindow, m_context);
  SetPath(&m_path);
}

}  // namespace d3d9
