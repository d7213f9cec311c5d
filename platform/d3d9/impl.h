// Private classes of the Direct3D 9 substitute.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "d3d9.h"
#include "d3d9substitute.h"
#include "glpath.h"

namespace d3d9 {

class Device;
class Texture;

// ---- Live-object accounting ----
void CountObject(int delta);
void CountGL(int delta);

GLuint NewTexture();
GLuint NewBuffer();
GLuint NewFramebuffer();
GLuint NewSampler();
GLuint NewVertexArray();
GLuint NewShader(GLenum stage);
GLuint NewProgram();
void DeleteTexture(GLuint& name);
void DeleteBuffer(GLuint& name);
void DeleteFramebuffer(GLuint& name);
void DeleteSampler(GLuint& name);
void DeleteVertexArray(GLuint& name);
void DeleteShader(GLuint& name);
void DeleteProgram(GLuint& name);

// ---- Formats ----
struct FormatInfo {
  GLenum internalFormat = 0;
  GLenum uploadFormat = 0;
  GLenum uploadType = 0;
  UINT bytesPerPixel = 0;
  std::array<GLint, 4> swizzle{GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  bool depth = false;
  bool stencil = false;
};
// False for a format this library cannot store.
bool LookUpFormat(D3DFORMAT format, FormatInfo* pInfo);

// ---- Reference and binding counts shared by every object a device creates ----
// A child holds a reference on its device while the program holds one on the child; the
// device's own bindings (SetTexture, SetStreamSource, ...) keep the child's storage alive but
// are invisible to the program's counts, as in Direct3D.
class Child {
 public:
  Child(Device* pDevice, bool bDefaultPool);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  ULONG AddRefChild();
  ULONG ReleaseChild();
  virtual void Bind();
  virtual void Unbind();
  Device* GetDeviceImpl() const { return m_pDevice; }

 protected:
  virtual ~Child();
  // Objects the device owns (back buffer, automatic depth surface) are never deleted by counts.
  void MakeImplicit();
  HRESULT GetDeviceChild(IDirect3DDevice9** ppDevice);

  Device* m_pDevice;

 private:
  void OnFirstReference();
  void OnLastReference();

  ULONG m_refs = 0;
  ULONG m_binds = 0;
  bool m_defaultPool;
  bool m_implicit = false;
};

#define D3D9_CHILD_UNKNOWN                                        \
  HRESULT WINAPI QueryInterface(REFIID, void** ppvObj) override { \
    if (ppvObj) *ppvObj = nullptr;                                \
    return E_NOINTERFACE;                                         \
  }                                                               \
  ULONG WINAPI AddRef() override { return AddRefChild(); }        \
  ULONG WINAPI Release() override { return ReleaseChild(); }

#define D3D9_RESOURCE_COMMON(type)                                 \
  HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) override { \
    return GetDeviceChild(ppDevice);                               \
  }                                                                \
  DWORD WINAPI SetPriority(DWORD PriorityNew) override {           \
    DWORD old = m_priority;                                        \
    m_priority = PriorityNew;                                      \
    return old;                                                    \
  }                                                                \
  DWORD WINAPI GetPriority() override { return m_priority; }       \
  void WINAPI PreLoad() override {}                                \
  D3DRESOURCETYPE WINAPI GetType() override { return type; }

// ---- Surfaces ----
class Surface final : public IDirect3DSurface9, public Child {
 public:
  // A standalone surface with its own storage (render target, depth-stencil, plain).
  static HRESULT Create(Device* pDevice, const D3DSURFACE_DESC& desc, bool bLockable,
                        Surface** ppSurface);
  // Level `level` of a texture; counts and bindings go to the texture.
  Surface(Texture* pContainer, UINT level, const D3DSURFACE_DESC& desc);

  ULONG WINAPI AddRef() override;
  ULONG WINAPI Release() override;
  HRESULT WINAPI QueryInterface(REFIID, void** ppvObj) override {
    if (ppvObj) *ppvObj = nullptr;
    return E_NOINTERFACE;
  }
  D3D9_RESOURCE_COMMON(D3DRTYPE_SURFACE)
  HRESULT WINAPI GetDesc(D3DSURFACE_DESC* pDesc) override;
  HRESULT WINAPI LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
  HRESULT WINAPI UnlockRect() override;

  void Bind() override;
  void Unbind() override;

  const D3DSURFACE_DESC& Desc() const { return m_desc; }
  // The GL texture and level holding the pixels; 0 for memory-only surfaces.
  GLuint GLTexture() const;
  GLint GLLevel() const { return static_cast<GLint>(m_level); }
  Texture* Container() const { return m_pContainer; }
  // Memory copy of a system-memory surface (or of a texture level kept in memory).
  BYTE* Memory();
  UINT Pitch() const;
  bool IsDepth() const;
  // Reallocates an implicit surface for a new size (Reset).
  void Resize(UINT width, UINT height, D3DFORMAT format);
  void MakeDeviceOwned() { MakeImplicit(); }

 private:
  friend class Texture;
  friend class Device;
  Surface(Device* pDevice, const D3DSURFACE_DESC& desc, bool bLockable);
  ~Surface() override;
  void Allocate();

  D3DSURFACE_DESC m_desc{};
  Texture* m_pContainer = nullptr;
  UINT m_level = 0;
  GLuint m_tex = 0;
  std::vector<BYTE> m_memory;
  bool m_lockable = false;
  bool m_locked = false;
  DWORD m_priority = 0;
};

// ---- Textures ----
class Texture final : public IDirect3DTexture9, public Child {
 public:
  static HRESULT Create(Device* pDevice, UINT width, UINT height, UINT levels, DWORD usage,
                        D3DFORMAT format, D3DPOOL pool, Texture** ppTexture);

  D3D9_CHILD_UNKNOWN
  D3D9_RESOURCE_COMMON(D3DRTYPE_TEXTURE)
  DWORD WINAPI SetLOD(DWORD LODNew) override;
  DWORD WINAPI GetLOD() override { return m_lod; }
  DWORD WINAPI GetLevelCount() override { return m_levels; }
  HRESULT WINAPI SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) override;
  D3DTEXTUREFILTERTYPE WINAPI GetAutoGenFilterType() override { return m_autoGenFilter; }
  void WINAPI GenerateMipSubLevels() override;
  HRESULT WINAPI GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
  HRESULT WINAPI GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) override;
  HRESULT WINAPI LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                          DWORD Flags) override;
  HRESULT WINAPI UnlockRect(UINT Level) override;
  HRESULT WINAPI AddDirtyRect(const RECT* pDirtyRect) override;

  GLuint GLTexture() const { return m_tex; }
  D3DPOOL Pool() const { return m_pool; }
  DWORD Usage() const { return m_usage; }
  D3DFORMAT Format() const { return m_format; }
  BYTE* LevelMemory(UINT level) { return m_memory[level].data(); }
  bool HasMemory() const { return !m_memory.empty(); }
  // Copies `level` of memory into the GL texture (whole level).
  void UploadLevel(UINT level, const BYTE* pData);

 private:
  Texture(Device* pDevice, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
          D3DPOOL pool);
  ~Texture() override;
  D3DSURFACE_DESC LevelDesc(UINT level) const;

  UINT m_width, m_height, m_levels;
  DWORD m_usage;
  D3DFORMAT m_format;
  D3DPOOL m_pool;
  FormatInfo m_info;
  GLuint m_tex = 0;
  std::vector<std::vector<BYTE>> m_memory;  // system-memory and scratch pools
  std::vector<Surface*> m_surfaces;
  std::vector<std::vector<BYTE>> m_lockBuffers;  // locks of GL-held levels, while locked
  std::vector<bool> m_locked;
  std::vector<bool> m_written;  // unlocked at least once
  D3DTEXTUREFILTERTYPE m_autoGenFilter = D3DTEXF_LINEAR;
  DWORD m_lod = 0;
  DWORD m_priority = 0;
};

// ---- Vertex and index buffers ----
class BufferStore {
 public:
  BufferStore(UINT length, DWORD usage);
  ~BufferStore();
  HRESULT Lock(UINT offset, UINT size, void** ppData, DWORD flags);
  HRESULT Unlock();
  GLuint GLBuffer() const { return m_buffer; }
  UINT Length() const { return m_length; }

 private:
  GLuint m_buffer = 0;
  UINT m_length;
  // The memory the locks hand out. A buffer filled once and never locked again (a scene's
  // geometry) does without it after that fill; one locked again keeps it from then on.
  std::vector<BYTE> m_shadow;
  UINT m_unlocks = 0;
  UINT m_locks = 0;
  UINT m_dirtyBegin = 0;
  UINT m_dirtyEnd = 0;
};

class VertexBuffer final : public IDirect3DVertexBuffer9, public Child {
 public:
  VertexBuffer(Device* pDevice, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
  D3D9_CHILD_UNKNOWN
  D3D9_RESOURCE_COMMON(D3DRTYPE_VERTEXBUFFER)
  HRESULT WINAPI Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override {
    return m_store.Lock(OffsetToLock, SizeToLock, ppbData, Flags);
  }
  HRESULT WINAPI Unlock() override { return m_store.Unlock(); }
  HRESULT WINAPI GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;
  GLuint GLBuffer() const { return m_store.GLBuffer(); }

 private:
  ~VertexBuffer() override = default;
  BufferStore m_store;
  D3DVERTEXBUFFER_DESC m_desc{};
  DWORD m_priority = 0;
};

class IndexBuffer final : public IDirect3DIndexBuffer9, public Child {
 public:
  IndexBuffer(Device* pDevice, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  D3D9_CHILD_UNKNOWN
  D3D9_RESOURCE_COMMON(D3DRTYPE_INDEXBUFFER)
  HRESULT WINAPI Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override {
    return m_store.Lock(OffsetToLock, SizeToLock, ppbData, Flags);
  }
  HRESULT WINAPI Unlock() override { return m_store.Unlock(); }
  HRESULT WINAPI GetDesc(D3DINDEXBUFFER_DESC* pDesc) override;
  GLuint GLBuffer() const { return m_store.GLBuffer(); }
  D3DFORMAT Format() const { return m_desc.Format; }

 private:
  ~IndexBuffer() override = default;
  BufferStore m_store;
  D3DINDEXBUFFER_DESC m_desc{};
  DWORD m_priority = 0;
};

// ---- Vertex declarations ----
class VertexDeclaration final : public IDirect3DVertexDeclaration9, public Child {
 public:
  VertexDeclaration(Device* pDevice, std::vector<D3DVERTEXELEMENT9> elements);
  D3D9_CHILD_UNKNOWN
  HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) override {
    return GetDeviceChild(ppDevice);
  }
  HRESULT WINAPI GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pNumElements) override;
  // Elements without the end marker.
  const std::vector<D3DVERTEXELEMENT9>& Elements() const { return m_elements; }

 private:
  ~VertexDeclaration() override = default;
  std::vector<D3DVERTEXELEMENT9> m_elements;
};

// Elements equivalent to a flexible vertex format; false for formats not supported.
bool ElementsFromFVF(DWORD fvf, std::vector<D3DVERTEXELEMENT9>* pElements);

// ---- Shaders ----
// What the device takes from a compiled form (d3d9shaderform.h).
struct ShaderForm {
  std::string glsl;
  // Interface variables: location -> GLSL type.
  std::map<int, std::string> inputs, outputs;
  std::string colorOutput;  // the vec4 a pixel program writes COLOR0 to, or empty
  size_t bytes = 0;         // of the whole form
  // The texts for other OpenGL versions, by D3D9SHADERFORM_GLSL330 or ..._GLSL300ES.
  std::map<DWORD, std::string> dialects;
  // The text for the path in use, or null when the form has none.
  const std::string* TextForPath() const;
};

// Reads a compiled form; false for a malformed one or one of the wrong stage. The counts are
// checked against the size the form gives itself before anything they bound is read.
bool ParseShaderForm(const DWORD* pFunction, DWORD stage, ShaderForm* pForm);

template <class Iface>
class Shader final : public Iface, public Child {
 public:
  Shader(Device* pDevice, std::vector<BYTE> bytes, GLuint shader)
      : Child(pDevice, false), m_bytes(std::move(bytes)), m_shader(shader) {}
  D3D9_CHILD_UNKNOWN
  HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) override {
    return GetDeviceChild(ppDevice);
  }
  HRESULT WINAPI GetFunction(void* pData, UINT* pSizeOfData) override;
  GLuint GLShader() const { return m_shader; }
  // The built-in vertex shader generated to feed this pixel shader (device-owned).
  GLuint partner = 0;
  // Interface variables of the GLSL text: location -> GLSL type.
  std::map<int, std::string> interfaceIn, interfaceOut;

 private:
  ~Shader() override;
  std::vector<BYTE> m_bytes;
  GLuint m_shader;
};
using VertexShader = Shader<IDirect3DVertexShader9>;
using PixelShader = Shader<IDirect3DPixelShader9>;

// GLSL sources and program linking (shaders.cpp).
// `inputs` are the form's vertex inputs (location -> GLSL type), which the ES text reads from
// globals that the device's main fills (d3d9shaderform.h).
std::string WrapVertexShader(const std::string& glsl, const std::map<int, std::string>& inputs);
// Adds the alpha test on colorOutput (when there is one) after the program's own entry point.
std::string WrapPixelShader(const std::string& glsl, const std::string& colorOutput);
std::string BuiltinVertexShader(const std::map<int, std::string>& outputs);
// Stage 0's COLOROP, COLORARG1, COLORARG2, ALPHAOP, ALPHAARG1, ALPHAARG2, then whether the
// alpha test is on.
using StageOps = std::array<DWORD, 7>;
std::string BuiltinPixelShader(const std::map<int, std::string>& inputs, const StageOps& ops);
// Compiles; on failure prints the compiler's log on standard error and returns 0.
GLuint CompileShader(GLenum stage, const std::string& glsl);
GLuint LinkProgram(GLuint vertexShader, GLuint pixelShader);
// Interface the built-in vertex program feeds to the built-in pixel program.
std::map<int, std::string> BuiltinInterface();

// Layout of the device's internal uniform block (binding 2), std140.
struct InternalBlock {
  float transform[16];  // world * view * projection for untransformed fixed-function vertices
  float fixup[4];       // x, y: pixel-centre shift in clip units per w
  float viewport[4];    // X, Y, Width, Height
  float depth[4];       // MinZ, MaxZ, pre-transformed flag
  float textureFactor[4];
  float alphaTest[4];  // comparison (0 when off), reference 0..255
  // x: the vertex inputs (bit 1 << location) whose D3DCOLOR bytes the program reorders
  // (ColorInput); 0 where GL fetches them as B, G, R, A.
  uint32_t colorInputs[4];
};
constexpr GLuint kInternalBinding = 2;

// Display modes of the first display for a Direct3D display format, in ascending order.
std::vector<D3DDISPLAYMODE> DisplayModes(D3DFORMAT format);

// Process-wide settings of the substitute.
struct Settings {
  bool offscreen = false;
  D3D9PresentHook presentHook = nullptr;
  void* presentUser = nullptr;
};
Settings& GetSettings();

// Faults for soak runs, switched on by environment variables (testfaults.cpp).
bool ForcedLossAtThisPresent();
uint64_t ForcedLossEnd();  // when a device lost by ForcedLossAtThisPresent may be reset
bool WantGLDebug();
// The OpenGL path D3D9_GL asks for, as its name ("4.5", "3.3"), or null when any will do.
const char* ForcedPathName();
void InstallGLErrorReport();

// Keeps the OpenGL driver of a new context mapped, once D3D9SetUpProcess asked for it
// (process.cpp).
void PinGLDriverIfAsked();

}  // namespace d3d9
