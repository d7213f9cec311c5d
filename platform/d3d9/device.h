// The device: Direct3D 9 state kept on the CPU and applied to one OpenGL context at draw time.
// Its members are defined by job: context.cpp (the GL context, made there only, and the GL
// state every draw starts from), present.cpp (presentation, loss and Reset), create.cpp
// (resources), targets.cpp (render targets, clears, surface copies and fills),
// states.cpp (the Direct3D state and its setters) and draw.cpp (state to GL at each draw).
#pragma once

#include "impl.h"

namespace d3d9 {

class Direct3D9;

constexpr UINT kMaxSamplers = 16;
constexpr UINT kMaxStages = 8;
constexpr UINT kMaxStreams = 4;
constexpr UINT kConstantRegisters = 256;

// Points a binding slot at another object, keeping the binding counts by which an object the
// program has released lives on while the device still uses it.
template <class T>
void Rebind(T*& slot, T* pObject) {
  if (slot == pObject) return;
  if (pObject) pObject->Bind();
  T* pOld = slot;
  slot = pObject;
  if (pOld) pOld->Unbind();
}

inline RECT WholeRect(const D3DSURFACE_DESC& desc) {
  return {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
}

class Device final : public IDirect3DDevice9 {
 public:
  static HRESULT Create(Direct3D9* pD3D, SDL_Window* pWindow, D3DPRESENT_PARAMETERS* pParams,
                        Device** ppDevice);

  HRESULT WINAPI QueryInterface(REFIID, void** ppvObj) override {
    if (ppvObj) *ppvObj = nullptr;
    return E_NOINTERFACE;
  }
  ULONG WINAPI AddRef() override { return ++m_refs; }
  ULONG WINAPI Release() override;

  HRESULT WINAPI TestCooperativeLevel() override;
  HRESULT WINAPI GetDirect3D(IDirect3D9** ppD3D9) override;
  HRESULT WINAPI GetDeviceCaps(D3DCAPS9* pCaps) override;
  HRESULT WINAPI Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
  HRESULT WINAPI Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                         const void* pDirtyRegion) override;
  HRESULT WINAPI GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                               IDirect3DSurface9** ppBackBuffer) override;
  HRESULT WINAPI CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                               D3DPOOL Pool, IDirect3DTexture9** ppTexture,
                               HANDLE* pSharedHandle) override;
  HRESULT WINAPI CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                    IDirect3DVertexBuffer9** ppVertexBuffer,
                                    HANDLE* pSharedHandle) override;
  HRESULT WINAPI CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                   IDirect3DIndexBuffer9** ppIndexBuffer,
                                   HANDLE* pSharedHandle) override;
  HRESULT WINAPI CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
                                    D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                    BOOL Lockable, IDirect3DSurface9** ppSurface,
                                    HANDLE* pSharedHandle) override;
  HRESULT WINAPI CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                           D3DMULTISAMPLE_TYPE MultiSample,
                                           DWORD MultisampleQuality, BOOL Discard,
                                           IDirect3DSurface9** ppSurface,
                                           HANDLE* pSharedHandle) override;
  HRESULT WINAPI UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                               IDirect3DSurface9* pDestinationSurface,
                               const POINT* pDestPoint) override;
  HRESULT WINAPI UpdateTexture(IDirect3DBaseTexture9* pSourceTexture,
                               IDirect3DBaseTexture9* pDestinationTexture) override;
  HRESULT WINAPI GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                     IDirect3DSurface9* pDestSurface) override;
  HRESULT WINAPI StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                             IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                             D3DTEXTUREFILTERTYPE Filter) override;
  HRESULT WINAPI ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) override;
  HRESULT WINAPI CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                             D3DPOOL Pool, IDirect3DSurface9** ppSurface,
                                             HANDLE* pSharedHandle) override;
  HRESULT WINAPI SetRenderTarget(DWORD RenderTargetIndex,
                                 IDirect3DSurface9* pRenderTarget) override;
  HRESULT WINAPI GetRenderTarget(DWORD RenderTargetIndex,
                                 IDirect3DSurface9** ppRenderTarget) override;
  HRESULT WINAPI SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override;
  HRESULT WINAPI GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override;
  HRESULT WINAPI BeginScene() override;
  HRESULT WINAPI EndScene() override;
  HRESULT WINAPI Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                       DWORD Stencil) override;
  HRESULT WINAPI SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
  HRESULT WINAPI GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
  HRESULT WINAPI SetViewport(const D3DVIEWPORT9* pViewport) override;
  HRESULT WINAPI GetViewport(D3DVIEWPORT9* pViewport) override;
  HRESULT WINAPI SetMaterial(const D3DMATERIAL9* pMaterial) override;
  HRESULT WINAPI GetMaterial(D3DMATERIAL9* pMaterial) override;
  HRESULT WINAPI SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
  HRESULT WINAPI GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
  HRESULT WINAPI GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override;
  HRESULT WINAPI SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override;
  HRESULT WINAPI GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                      DWORD* pValue) override;
  HRESULT WINAPI SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                      DWORD Value) override;
  HRESULT WINAPI GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override;
  HRESULT WINAPI SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
  HRESULT WINAPI DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                               UINT PrimitiveCount) override;
  HRESULT WINAPI DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex,
                                      UINT MinVertexIndex, UINT NumVertices, UINT startIndex,
                                      UINT primCount) override;
  HRESULT WINAPI DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                 const void* pVertexStreamZeroData,
                                 UINT VertexStreamZeroStride) override;
  HRESULT WINAPI CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                         IDirect3DVertexDeclaration9** ppDecl) override;
  HRESULT WINAPI SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override;
  HRESULT WINAPI GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override;
  HRESULT WINAPI SetFVF(DWORD FVF) override;
  HRESULT WINAPI GetFVF(DWORD* pFVF) override;
  HRESULT WINAPI CreateVertexShader(const DWORD* pFunction,
                                    IDirect3DVertexShader9** ppShader) override;
  HRESULT WINAPI SetVertexShader(IDirect3DVertexShader9* pShader) override;
  HRESULT WINAPI GetVertexShader(IDirect3DVertexShader9** ppShader) override;
  HRESULT WINAPI SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData,
                                          UINT Vector4fCount) override;
  HRESULT WINAPI GetVertexShaderConstantF(UINT StartRegister, float* pConstantData,
                                          UINT Vector4fCount) override;
  HRESULT WINAPI SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                 UINT OffsetInBytes, UINT Stride) override;
  HRESULT WINAPI GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
                                 UINT* pOffsetInBytes, UINT* pStride) override;
  HRESULT WINAPI SetIndices(IDirect3DIndexBuffer9* pIndexData) override;
  HRESULT WINAPI GetIndices(IDirect3DIndexBuffer9** ppIndexData) override;
  HRESULT WINAPI CreatePixelShader(const DWORD* pFunction,
                                   IDirect3DPixelShader9** ppShader) override;
  HRESULT WINAPI SetPixelShader(IDirect3DPixelShader9* pShader) override;
  HRESULT WINAPI GetPixelShader(IDirect3DPixelShader9** ppShader) override;
  HRESULT WINAPI SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData,
                                         UINT Vector4fCount) override;
  HRESULT WINAPI GetPixelShaderConstantF(UINT StartRegister, float* pConstantData,
                                         UINT Vector4fCount) override;
  HRESULT WINAPI SetScissorRect(const RECT* pRect) override;
  HRESULT WINAPI GetScissorRect(RECT* pRect) override;
  HRESULT WINAPI CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) override;

  // ---- Used by the resources and the substitute-only operations ----
  void MakeCurrent();
  void AddResetBlocker(int delta) { m_resetBlockers += delta; }
  void ForgetShader(GLuint shader);
  HRESULT ReadBackBuffer(void* pBits, INT pitch);
  HRESULT SetLost(bool lost);
  // Binds a scratch framebuffer to `target` with `surface` as its only colour attachment. The
  // device's own framebuffer is the draw framebuffer again after each use of one.
  GLuint ScratchFramebuffer(int which, Surface* pSurface, GLenum target);
  // An unfiltered StretchRect that changes the size, with its sample points chosen here.
  void PointStretch(Surface* pSource, const RECT& s, Surface* pDest, const RECT& d);

 private:
  enum class CoopState { kOk, kLost, kNotReset };
  enum class PresentPath { kNone, kGLWindow, kWindowSurface };
  struct Stream {
    VertexBuffer* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
  };

  Device(Direct3D9* pD3D, SDL_Window* pWindow);
  ~Device();
  HRESULT Initialise(D3DPRESENT_PARAMETERS* pParams);
  HRESULT OpenContext();
  HRESULT ApplyPresentParameters(D3DPRESENT_PARAMETERS* pParams);
  void EnterFullscreen(UINT width, UINT height, UINT refreshRate);
  void LeaveFullscreen();
  // Where Present puts the back buffer in a window of this size.
  SDL_Rect PictureRect(int windowWidth, int windowHeight) const;
  void ResetStates();
  void UnbindAll();
  void InstallDefaultGLState();
  bool IsRendering() const { return m_coop == CoopState::kOk; }
  static int SDLCALL WatchWindow(void* pUser, SDL_Event* pEvent);

  // Drawing (draw.cpp).
  HRESULT PrepareDraw();
  void ApplyFramebuffer();
  void ApplyRenderStates();
  void ApplyScissor();
  void ApplyViewport();
  void ApplySamplers();
  bool ApplyProgram();
  struct StreamSource {
    GLuint buffer;
    UINT offset;
    UINT stride;
  };
  // Points the attributes at the streams (stream 0 at `pUserStream` when given), each
  // `baseVertex` vertices on.
  void ApplyVertexInput(const StreamSource* pUserStream, INT baseVertex);
  void ApplyConstants();
  void ApplyInternalBlock();
  GLuint BuiltinShader(GLenum stage, const std::string& glsl);
  // The built-in pixel program for these inputs and the current stage-0 operations.
  GLuint BuiltinPixelShaderFor(const std::map<int, std::string>& inputs);
  const std::vector<D3DVERTEXELEMENT9>* CurrentElements() const;
  bool IsPretransformed() const;
  void SetScissorToRect(const RECT& rect);

  ULONG m_refs = 1;
  Direct3D9* m_pD3D;
  SDL_Window* m_pWindow;              // the program's window, or null off screen
  SDL_Window* m_pGLWindow = nullptr;  // the window the context is made on
  bool m_ownsGLWindow = false;
  SDL_GLContext m_context = nullptr;
  PresentPath m_presentPath = PresentPath::kNone;
  D3DPRESENT_PARAMETERS m_params{};
  CoopState m_coop = CoopState::kOk;
  uint64_t m_forcedLossEnd = 0;  // a loss forced for a soak run ends then (SDL ticks)
  int m_resetBlockers = 0;
  bool m_inScene = false;
  bool m_fullscreen = false;
  // Full screen at a size the screen has no mode for: the window covers the screen and Present
  // scales the back buffer into it with its shape kept.
  bool m_scaled = false;
  SDL_Rect m_windowedRect{};  // where a scaled full-screen window was before

  Surface* m_pBackBuffer = nullptr;
  Surface* m_pAutoDepth = nullptr;

  // Direct3D state.
  std::array<DWORD, 256> m_renderStates{};
  std::array<std::array<DWORD, 14>, kMaxSamplers> m_samplerStates{};
  std::array<std::array<DWORD, 33>, kMaxStages> m_stageStates{};
  std::array<Texture*, kMaxSamplers> m_textures{};
  Surface* m_pRenderTarget = nullptr;
  Surface* m_pDepthStencil = nullptr;
  D3DVIEWPORT9 m_viewport{};
  RECT m_scissor{};
  std::array<Stream, kMaxStreams> m_streams{};
  IndexBuffer* m_pIndices = nullptr;
  VertexDeclaration* m_pDecl = nullptr;
  DWORD m_fvf = 0;
  std::vector<D3DVERTEXELEMENT9> m_fvfElements;
  VertexShader* m_pVS = nullptr;
  PixelShader* m_pPS = nullptr;
  std::vector<float> m_vsConstants, m_psConstants;
  D3DMATRIX m_world{}, m_view{}, m_proj{};
  D3DMATERIAL9 m_material{};

  // What the GL side last received.
  bool m_framebufferDirty = true;
  bool m_statesDirty = true;
  bool m_viewportDirty = true;
  bool m_inputDirty = true;
  INT m_inputBaseVertex = 0;
  std::array<bool, kMaxSamplers> m_samplerDirty{};
  std::pair<UINT, UINT> m_vsDirty{0, kConstantRegisters}, m_psDirty{0, kConstantRegisters};
  InternalBlock m_lastInternal{};
  bool m_internalValid = false;
  GLuint m_lastProgram = 0;

  // GL objects.
  GLPath m_path;
  GLuint m_vao = 0;
  GLuint m_fbo = 0;
  std::array<GLuint, 2> m_scratchFbo{};
  std::array<GLuint, 3> m_ubo{};
  std::array<GLuint, kMaxSamplers> m_samplers{};
  GLuint m_upBuffer = 0;
  std::map<std::string, GLuint> m_builtinShaders;  // by GLSL text; owns the names
  std::map<std::pair<std::map<int, std::string>, StageOps>, GLuint> m_builtinPixelShaders;
  GLuint m_builtinVertexShader = 0;
  std::map<std::pair<GLuint, GLuint>, GLuint> m_programs;
};

}  // namespace d3d9
