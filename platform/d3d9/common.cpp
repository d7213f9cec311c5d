// Live-object accounting, GL name wrappers, format table and the child-object counts.
#include "device.h"

namespace d3d9 {
namespace {
// Number of live Child and Device objects: each constructor adds one and each destructor removes
// one; read by D3D9GetLiveObjects.
int g_liveObjects = 0;
// GL names made through the New* wrappers less those freed through the Delete* wrappers; read by
// D3D9GetLiveObjects.
int g_liveGL = 0;
}  // namespace

void CountObject(int delta) { g_liveObjects += delta; }
void CountGL(int delta) { g_liveGL += delta; }

// One settings object for the process, built on first call and shared by the D3D9* entry points
// below and by the device.
Settings& GetSettings() {
  static Settings settings;
  return settings;
}

GLuint NewTexture() {
  GLuint name = 0;
  glGenTextures(1, &name);
  CountGL(1);
  return name;
}
GLuint NewBuffer() {
  GLuint name = 0;
  glGenBuffers(1, &name);
  CountGL(1);
  return name;
}
GLuint NewFramebuffer() {
  GLuint name = 0;
  glGenFramebuffers(1, &name);
  CountGL(1);
  return name;
}
GLuint NewSampler() {
  GLuint name = 0;
  glGenSamplers(1, &name);
  CountGL(1);
  return name;
}
GLuint NewVertexArray() {
  GLuint name = 0;
  glGenVertexArrays(1, &name);
  CountGL(1);
  return name;
}
GLuint NewShader(GLenum stage) {
  CountGL(1);
  return glCreateShader(stage);
}
GLuint NewProgram() {
  CountGL(1);
  return glCreateProgram();
}

// The return leaves the calling function, so deleting a name of 0 touches neither GL nor the
// count. The name is zeroed after deletion, so a second Delete on the same variable does nothing
// and each created name lowers the count once.
#define D3D9_DELETE(name_, call_) \
  if (name_ == 0) return;         \
  call_;                          \
  name_ = 0;                      \
  CountGL(-1)

void DeleteTexture(GLuint& name) { D3D9_DELETE(name, glDeleteTextures(1, &name)); }
void DeleteBuffer(GLuint& name) { D3D9_DELETE(name, glDeleteBuffers(1, &name)); }
void DeleteFramebuffer(GLuint& name) { D3D9_DELETE(name, glDeleteFramebuffers(1, &name)); }
void DeleteSampler(GLuint& name) { D3D9_DELETE(name, glDeleteSamplers(1, &name)); }
void DeleteVertexArray(GLuint& name) { D3D9_DELETE(name, glDeleteVertexArrays(1, &name)); }
void DeleteShader(GLuint& name) { D3D9_DELETE(name, glDeleteShader(name)); }
void DeleteProgram(GLuint& name) { D3D9_DELETE(name, glDeleteProgram(name)); }

// Returns false and leaves *pInfo as it was for any format not listed. For D3DFMT_X8R8G8B8 the
// result is GL_RGBA8 storage, BGRA bytes, 4 bytes a pixel, with the alpha swizzle set to one
// below.
bool LookUpFormat(D3DFORMAT format, FormatInfo* pInfo) {
  FormatInfo info;
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      // Memory holds each pixel as the little-endian DWORD 0xAARRGGBB: bytes B, G, R, A.
      info = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4};
      break;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8: info = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4}; break;
    case D3DFMT_R5G6B5: info = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2}; break;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5: info = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2}; break;
    case D3DFMT_A4R4G4B4: info = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2}; break;
    case D3DFMT_A8:
      info = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1};
      // A8 is kept in the red channel: colour reads 0 and alpha reads that byte.
      info.swizzle = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
      break;
    case D3DFMT_L8:
      info = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1};
      // L8: luminance in red, copied into r, g and b, with alpha one.
      info.swizzle = {GL_RED, GL_RED, GL_RED, GL_ONE};
      break;
    case D3DFMT_A8L8:
      info = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2};
      // A8L8: luminance in red, spread to r, g and b; alpha comes from green.
      info.swizzle = {GL_RED, GL_RED, GL_RED, GL_GREEN};
      break;
    case D3DFMT_D24S8:
      info = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4};
      // Only D24S8 sets stencil; Clear refuses a stencil clear when the bound depth surface lacks
      // it.
      info.depth = info.stencil = true;
      break;
    case D3DFMT_D24X8:
    case D3DFMT_D32:
      // D24X8 and D32 both become a 24-bit depth texture uploaded as unsigned ints, 4 bytes a
      // pixel.
      info = {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4};
      info.depth = true;
      break;
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
      info = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2};
      info.depth = true;
      break;
    default: return false;
  }
  // Formats without alpha read back an alpha of one, as Direct3D samples them.
  if (format == D3DFMT_X8R8G8B8 || format == D3DFMT_X8B8G8R8 || format == D3DFMT_X1R5G5B5)
    info.swizzle[3] = GL_ONE;
  *pInfo = info;
  return true;
}

// ---- Child ----
Child::Child(Device* pDevice, bool bDefaultPool) : m_pDevice(pDevice), m_defaultPool(bDefaultPool) {
  // A new child starts with one outside reference, so OnFirstReference takes its device reference
  // (and, in the default pool, a reset blocker) here.
  CountObject(1);
  OnFirstReference();
  m_refs = 1;
}

Child::~Child() { CountObject(-1); }

// m_refs of 0 with m_implicit set keeps ReleaseChild and Unbind from deleting the object; the
// device deletes it itself.
void Child::MakeImplicit() {
  // Device-owned objects start with no outside reference and hold none on the device.
  m_implicit = true;
  m_refs = 0;
  OnLastReference();
}

void Child::OnFirstReference() {
  m_pDevice->AddRef();
  if (m_defaultPool) m_pDevice->AddResetBlocker(1);
}

void Child::OnLastReference() {
  if (m_defaultPool) m_pDevice->AddResetBlocker(-1);
  m_pDevice->Release();
}

// Only the 0-to-1 step takes the device reference again, for example when an implicit surface is
// handed out and then AddRef'd.
ULONG Child::AddRefChild() {
  if (m_refs++ == 0) OnFirstReference();
  return m_refs;
}

// A release at zero refs returns 0 without touching the count, so extra releases of an implicit
// object do not underflow.
ULONG Child::ReleaseChild() {
  if (m_refs == 0) return 0;
  ULONG refs = --m_refs;
  if (refs == 0) {
    Device* pDevice = m_pDevice;
    bool blocks = m_defaultPool;
    // The storage goes first, while the device (and its GL context) is certainly alive.
    pDevice->AddRef();
    // An object still held by a device slot (m_binds above 0) or owned by the device is not
    // deleted here; Unbind deletes it when the last slot lets go.
    if (m_binds == 0 && !m_implicit) {
      pDevice->MakeCurrent();
      delete this;
    }
    // Locals are used because this may already be deleted. The two Releases give back the extra
    // AddRef above and the reference OnFirstReference took.
    if (blocks) pDevice->AddResetBlocker(-1);
    pDevice->Release();
    pDevice->Release();
  }
  return refs;
}

// m_binds counts device slots holding the object, apart from COM references.
void Child::Bind() { ++m_binds; }

// Deletion needs all three: no slot, no outside reference and not device-owned.
void Child::Unbind() {
  if (--m_binds == 0 && m_refs == 0 && !m_implicit) {
    m_pDevice->MakeCurrent();
    delete this;
  }
}

// COM getters hand out a counted reference, so the caller must Release the device.
HRESULT Child::GetDeviceChild(IDirect3DDevice9** ppDevice) {
  if (!ppDevice) return D3DERR_INVALIDCALL;
  m_pDevice->AddRef();
  *ppDevice = m_pDevice;
  return D3D_OK;
}

}  // namespace d3d9

using namespace d3d9;

// The flag is read by ApplyPresentParameters, which then leaves the window's display mode alone.
void D3D9SetOffscreen(BOOL bOffscreen) { GetSettings().offscreen = bOffscreen != FALSE; }
BOOL D3D9GetOffscreen() { return GetSettings().offscreen ? TRUE : FALSE; }

// The hook is called from Present before the frame is shown, with the device and pUser.
void D3D9SetPresentHook(D3D9PresentHook pfnHook, void* pUser) {
  GetSettings().presentHook = pfnHook;
  GetSettings().presentUser = pUser;
}

HRESULT D3D9ReadBackBuffer(IDirect3DDevice9* pDevice, void* pBits, INT Pitch) {
  if (!pDevice || !pBits) return D3DERR_INVALIDCALL;
  return static_cast<Device*>(pDevice)->ReadBackBuffer(pBits, Pitch);
}

HRESULT D3D9SetDeviceLost(IDirect3DDevice9* pDevice, BOOL bLost) {
  if (!pDevice) return D3DERR_INVALIDCALL;
  return static_cast<Device*>(pDevice)->SetLost(bLost != FALSE);
}

// A null pointer is ignored; counts are reported as UINT.
void D3D9GetLiveObjects(D3D9LIVEOBJECTS* pLive) {
  if (!pLive) return;
  pLive->Objects = static_cast<UINT>(g_liveObjects);
  pLive->GLObjects = static_cast<UINT>(g_liveGL);
}
