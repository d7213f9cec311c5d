// The Direct3D 9 subset this program uses, over OpenGL 4.5 core. Names, argument orders,
// constants and result codes are Direct3D's; objects are reference counted with
// AddRef/Release. The interfaces are C++ abstract classes (no binary COM layout is kept).
#pragma once

#include "d3d9types.h"
#include "wintypes.h"

#ifndef D3D9_IUNKNOWN_DEFINED
#define D3D9_IUNKNOWN_DEFINED
// Root of every interface here. Its destructor is protected and not virtual, so code that holds
// only an interface pointer cannot delete the object and ends its hold through Release.
struct IUnknown {
  // The surface, texture, buffer, declaration and shader classes of this library answer every
  // interface id with E_NOINTERFACE, and set *ppvObj to null when it is given, so no other
  // interface can be reached this way.
  virtual HRESULT WINAPI QueryInterface(REFIID riid, void** ppvObj) = 0;
  // Returns the reference count after the increment.
  virtual ULONG WINAPI AddRef() = 0;
  // Returns the count after the decrement. A texture level's surface passes its counts to the
  // texture that contains it, and objects the device owns outlive a count of zero.
  virtual ULONG WINAPI Release() = 0;

 protected:
  ~IUnknown() = default;
};
#endif

struct IDirect3D9;
struct IDirect3DDevice9;
struct IDirect3DSurface9;
struct IDirect3DTexture9;

// Shared by surfaces, textures and buffers. Declarations, shaders and state blocks derive from
// IUnknown directly and have only GetDevice of these methods.
struct IDirect3DResource9 : public IUnknown {
  virtual HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) = 0;
  // Stores the new priority and returns the one it replaces; in the resource classes shown the
  // value is only kept and read back.
  virtual DWORD WINAPI SetPriority(DWORD PriorityNew) = 0;
  virtual DWORD WINAPI GetPriority() = 0;
  // Does nothing in the resource classes shown.
  virtual void WINAPI PreLoad() = 0;
  // Each class returns its fixed type, so a surface obtained from a texture level still reports
  // D3DRTYPE_SURFACE.
  virtual D3DRESOURCETYPE WINAPI GetType() = 0;

 protected:
  ~IDirect3DResource9() = default;
};

struct IDirect3DBaseTexture9 : public IDirect3DResource9 {
  virtual DWORD WINAPI SetLOD(DWORD LODNew) = 0;
  virtual DWORD WINAPI GetLOD() = 0;
  // Levels visible to the caller: 1 for an automatically mip-mapped texture.
  virtual DWORD WINAPI GetLevelCount() = 0;
  virtual HRESULT WINAPI SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) = 0;
  // A new texture reports D3DTEXF_LINEAR until SetAutoGenFilterType changes it.
  virtual D3DTEXTUREFILTERTYPE WINAPI GetAutoGenFilterType() = 0;
  virtual void WINAPI GenerateMipSubLevels() = 0;

 protected:
  ~IDirect3DBaseTexture9() = default;
};

struct IDirect3DSurface9 : public IDirect3DResource9 {
  virtual HRESULT WINAPI GetDesc(D3DSURFACE_DESC* pDesc) = 0;
  // A null pRect locks the whole surface, as in Direct3D; the pointer handed out is for use until
  // the matching UnlockRect.
  virtual HRESULT WINAPI LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) = 0;
  virtual HRESULT WINAPI UnlockRect() = 0;

 protected:
  ~IDirect3DSurface9() = default;
};

struct IDirect3DTexture9 : public IDirect3DBaseTexture9 {
  // Level 0 is the full-size level.
  virtual HRESULT WINAPI GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) = 0;
  virtual HRESULT WINAPI GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) = 0;
  // For a level held only by OpenGL the lock hands out a separate buffer for the time of the lock,
  // and UnlockRect of the same Level ends it. Levels of system-memory and scratch textures are
  // locked in their memory copy.
  virtual HRESULT WINAPI LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                                  DWORD Flags) = 0;
  virtual HRESULT WINAPI UnlockRect(UINT Level) = 0;
  virtual HRESULT WINAPI AddDirtyRect(const RECT* pDirtyRect) = 0;

 protected:
  ~IDirect3DTexture9() = default;
};

// Vertex and index buffers forward Lock and Unlock to the same store type, so both kinds behave
// alike when locked.
struct IDirect3DVertexBuffer9 : public IDirect3DResource9 {
  // SizeToLock 0 with OffsetToLock 0 locks the whole buffer.
  virtual HRESULT WINAPI Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) = 0;
  virtual HRESULT WINAPI Unlock() = 0;
  virtual HRESULT WINAPI GetDesc(D3DVERTEXBUFFER_DESC* pDesc) = 0;

 protected:
  ~IDirect3DVertexBuffer9() = default;
};

struct IDirect3DIndexBuffer9 : public IDirect3DResource9 {
  virtual HRESULT WINAPI Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) = 0;
  virtual HRESULT WINAPI Unlock() = 0;
  // The Format in the description is the one passed to CreateIndexBuffer.
  virtual HRESULT WINAPI GetDesc(D3DINDEXBUFFER_DESC* pDesc) = 0;

 protected:
  ~IDirect3DIndexBuffer9() = default;
};

// Not a resource: it has no priority or type, only its device and its element list.
struct IDirect3DVertexDeclaration9 : public IUnknown {
  virtual HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) = 0;
  virtual HRESULT WINAPI GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pNumElements) = 0;

 protected:
  ~IDirect3DVertexDeclaration9() = default;
};

struct IDirect3DVertexShader9 : public IUnknown {
  virtual HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) = 0;
  // The bytes given to CreateVertexShader (the compiled form of d3d9shaderform.h).
  virtual HRESULT WINAPI GetFunction(void* pData, UINT* pSizeOfData) = 0;

 protected:
  ~IDirect3DVertexShader9() = default;
};

// A pixel shader may have a generated built-in vertex program that feeds it, owned by the device.
struct IDirect3DPixelShader9 : public IUnknown {
  virtual HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) = 0;
  virtual HRESULT WINAPI GetFunction(void* pData, UINT* pSizeOfData) = 0;

 protected:
  ~IDirect3DPixelShader9() = default;
};

struct IDirect3DStateBlock9 : public IUnknown {
  virtual HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) = 0;
  // Records the device's current values of the states this block holds.
  virtual HRESULT WINAPI Capture() = 0;
  // Sets the recorded values on the device.
  virtual HRESULT WINAPI Apply() = 0;

 protected:
  ~IDirect3DStateBlock9() = default;
};

// Every child the device creates holds a reference on the device while the program holds one on
// the child, so the device outlives every held child.
struct IDirect3DDevice9 : public IUnknown {
  // Reports whether the device is usable; once a Present has lost the device, Reset must succeed
  // before drawing goes on.
  virtual HRESULT WINAPI TestCooperativeLevel() = 0;
  virtual HRESULT WINAPI GetDirect3D(IDirect3D9** ppD3D9) = 0;
  virtual HRESULT WINAPI GetDeviceCaps(D3DCAPS9* pCaps) = 0;
  // Resizes the back buffer and automatic depth surface in place for the new size, so those
  // surfaces stay the same objects across Reset.
  virtual HRESULT WINAPI Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) = 0;
  virtual HRESULT WINAPI Present(const RECT* pSourceRect, const RECT* pDestRect,
                                 HWND hDestWindowOverride, const void* pDirtyRegion) = 0;
  // The back buffer is owned by the device and is not deleted when the program's count on it
  // reaches zero.
  virtual HRESULT WINAPI GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                                       IDirect3DSurface9** ppBackBuffer) = 0;

  // Pool decides where the pixels live: system-memory and scratch textures keep a memory copy of
  // each level, while the others keep their levels in a GL texture.
  virtual HRESULT WINAPI CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage,
                                       D3DFORMAT Format, D3DPOOL Pool,
                                       IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) = 0;
  // FVF describes the vertex layout as flags; 0 leaves the layout to a vertex declaration.
  virtual HRESULT WINAPI CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                            IDirect3DVertexBuffer9** ppVertexBuffer,
                                            HANDLE* pSharedHandle) = 0;
  virtual HRESULT WINAPI CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                           IDirect3DIndexBuffer9** ppIndexBuffer,
                                           HANDLE* pSharedHandle) = 0;
  // Lockable decides whether LockRect is allowed on the surface returned.
  virtual HRESULT WINAPI CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
                                            D3DMULTISAMPLE_TYPE MultiSample,
                                            DWORD MultisampleQuality, BOOL Lockable,
                                            IDirect3DSurface9** ppSurface,
                                            HANDLE* pSharedHandle) = 0;
  virtual HRESULT WINAPI CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                                   D3DMULTISAMPLE_TYPE MultiSample,
                                                   DWORD MultisampleQuality, BOOL Discard,
                                                   IDirect3DSurface9** ppSurface,
                                                   HANDLE* pSharedHandle) = 0;
  virtual HRESULT WINAPI UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                                       IDirect3DSurface9* pDestinationSurface,
                                       const POINT* pDestPoint) = 0;
  // As in Direct3D, the source is a system-memory texture and the destination a default-pool
  // texture of the same format.
  virtual HRESULT WINAPI UpdateTexture(IDirect3DBaseTexture9* pSourceTexture,
                                       IDirect3DBaseTexture9* pDestinationTexture) = 0;
  // Copies a render target into a system-memory surface, which is how the render target's pixels
  // reach the CPU.
  virtual HRESULT WINAPI GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                             IDirect3DSurface9* pDestSurface) = 0;
  virtual HRESULT WINAPI StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                                     IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                                     D3DTEXTUREFILTERTYPE Filter) = 0;
  virtual HRESULT WINAPI ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect,
                                   D3DCOLOR color) = 0;
  virtual HRESULT WINAPI CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                                     D3DPOOL Pool, IDirect3DSurface9** ppSurface,
                                                     HANDLE* pSharedHandle) = 0;
  // Setting a surface here counts as a device binding. The binding keeps the surface's storage
  // alive after the program releases it, without raising the count that AddRef returns.
  virtual HRESULT WINAPI SetRenderTarget(DWORD RenderTargetIndex,
                                         IDirect3DSurface9* pRenderTarget) = 0;
  virtual HRESULT WINAPI GetRenderTarget(DWORD RenderTargetIndex,
                                         IDirect3DSurface9** ppRenderTarget) = 0;
  virtual HRESULT WINAPI SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) = 0;
  virtual HRESULT WINAPI GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) = 0;

  virtual HRESULT WINAPI BeginScene() = 0;
  virtual HRESULT WINAPI EndScene() = 0;
  virtual HRESULT WINAPI Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color,
                               float Z, DWORD Stencil) = 0;
  virtual HRESULT WINAPI SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) = 0;
  virtual HRESULT WINAPI GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) = 0;
  // X, Y, Width, Height, MinZ and MaxZ go into the device's internal uniform block.
  virtual HRESULT WINAPI SetViewport(const D3DVIEWPORT9* pViewport) = 0;
  virtual HRESULT WINAPI GetViewport(D3DVIEWPORT9* pViewport) = 0;
  virtual HRESULT WINAPI SetMaterial(const D3DMATERIAL9* pMaterial) = 0;
  virtual HRESULT WINAPI GetMaterial(D3DMATERIAL9* pMaterial) = 0;
  // With alpha testing on, the comparison and D3DRS_ALPHAREF (0..255) go into the internal block,
  // and the pixel programs test alpha after their own entry point. For example, ALPHAREF 128 with
  // D3DCMP_GREATEREQUAL keeps pixels whose alpha byte is 128 or more.
  virtual HRESULT WINAPI SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) = 0;
  virtual HRESULT WINAPI GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) = 0;
  virtual HRESULT WINAPI GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) = 0;
  // Like SetRenderTarget, this keeps the texture's storage alive as a device binding; null drops
  // the binding.
  virtual HRESULT WINAPI SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) = 0;
  virtual HRESULT WINAPI GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                              DWORD* pValue) = 0;
  // Of these states, the built-in pixel program is built only from stage 0's color and alpha
  // operations and their arguments.
  virtual HRESULT WINAPI SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                              DWORD Value) = 0;
  virtual HRESULT WINAPI GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type,
                                         DWORD* pValue) = 0;
  virtual HRESULT WINAPI SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) = 0;

  // PrimitiveCount counts primitives, not vertices: 10 triangles of a D3DPT_TRIANGLELIST read 30
  // vertices, starting at StartVertex.
  virtual HRESULT WINAPI DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                       UINT PrimitiveCount) = 0;
  // BaseVertexIndex is added to each index read from the index buffer, starting at startIndex.
  // MinVertexIndex and NumVertices bound the vertices those indices reach.
  virtual HRESULT WINAPI DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex,
                                              UINT MinVertexIndex, UINT NumVertices,
                                              UINT startIndex, UINT primCount) = 0;
  // Draws from program memory as stream 0 with the given stride. For example, 2 triangles of a
  // strip with stride 24 read 4 vertices, which is 96 bytes.
  virtual HRESULT WINAPI DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                         const void* pVertexStreamZeroData,
                                         UINT VertexStreamZeroStride) = 0;
  // The array is read up to its D3DDECL_END marker.
  virtual HRESULT WINAPI CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                                 IDirect3DVertexDeclaration9** ppDecl) = 0;
  virtual HRESULT WINAPI SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) = 0;
  virtual HRESULT WINAPI GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) = 0;
  // An FVF is turned into an equivalent element list; formats that ElementsFromFVF does not
  // support have no element list.
  virtual HRESULT WINAPI SetFVF(DWORD FVF) = 0;
  virtual HRESULT WINAPI GetFVF(DWORD* pFVF) = 0;
  // pFunction is the compiled form, not Direct3D bytecode. It is parsed and checked for its size
  // and stage before its GLSL text is compiled.
  virtual HRESULT WINAPI CreateVertexShader(const DWORD* pFunction,
                                            IDirect3DVertexShader9** ppShader) = 0;
  virtual HRESULT WINAPI SetVertexShader(IDirect3DVertexShader9* pShader) = 0;
  virtual HRESULT WINAPI GetVertexShader(IDirect3DVertexShader9** ppShader) = 0;
  // Vector4fCount counts four-float registers: StartRegister 4 with a count of 2 sets registers 4
  // and 5 from 8 floats.
  virtual HRESULT WINAPI SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData,
                                                  UINT Vector4fCount) = 0;
  virtual HRESULT WINAPI GetVertexShaderConstantF(UINT StartRegister, float* pConstantData,
                                                  UINT Vector4fCount) = 0;
  // Binds the buffer to the stream as a device binding. OffsetInBytes is where the first vertex
  // starts, and Stride is the number of bytes from one vertex to the next.
  virtual HRESULT WINAPI SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                         UINT OffsetInBytes, UINT Stride) = 0;
  virtual HRESULT WINAPI GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
                                         UINT* pOffsetInBytes, UINT* pStride) = 0;
  virtual HRESULT WINAPI SetIndices(IDirect3DIndexBuffer9* pIndexData) = 0;
  virtual HRESULT WINAPI GetIndices(IDirect3DIndexBuffer9** ppIndexData) = 0;
  // A pixel shader's form also names the output that carries COLOR0, which is the value the alpha
  // test reads.
  virtual HRESULT WINAPI CreatePixelShader(const DWORD* pFunction,
                                           IDirect3DPixelShader9** ppShader) = 0;
  virtual HRESULT WINAPI SetPixelShader(IDirect3DPixelShader9* pShader) = 0;
  virtual HRESULT WINAPI GetPixelShader(IDirect3DPixelShader9** ppShader) = 0;
  virtual HRESULT WINAPI SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData,
                                                 UINT Vector4fCount) = 0;
  virtual HRESULT WINAPI GetPixelShaderConstantF(UINT StartRegister, float* pConstantData,
                                                 UINT Vector4fCount) = 0;
  virtual HRESULT WINAPI SetScissorRect(const RECT* pRect) = 0;
  virtual HRESULT WINAPI GetScissorRect(RECT* pRect) = 0;
  // D3DSBT_ALL only: a block of every device state (render targets excepted), captured now.
  virtual HRESULT WINAPI CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) = 0;

 protected:
  ~IDirect3DDevice9() = default;
};

// The object that Direct3DCreate9 returns; devices are created from it.
struct IDirect3D9 : public IUnknown {
  virtual UINT WINAPI GetAdapterCount() = 0;
  // Modes come from the first display for the given format, in ascending order. EnumAdapterModes
  // reads index Mode of that same list, so valid Mode values run from 0 to the count minus 1.
  virtual UINT WINAPI GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) = 0;
  virtual HRESULT WINAPI EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode,
                                          D3DDISPLAYMODE* pMode) = 0;
  virtual HRESULT WINAPI GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) = 0;
  virtual HRESULT WINAPI CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                                      DWORD BehaviorFlags,
                                      D3DPRESENT_PARAMETERS* pPresentationParameters,
                                      IDirect3DDevice9** ppReturnedDeviceInterface) = 0;

 protected:
  ~IDirect3D9() = default;
};

// Pointer aliases under Direct3D's names.
typedef IDirect3D9* LPDIRECT3D9;
typedef IDirect3DDevice9* LPDIRECT3DDEVICE9;
typedef IDirect3DTexture9* LPDIRECT3DTEXTURE9;
typedef IDirect3DBaseTexture9* LPDIRECT3DBASETEXTURE9;
typedef IDirect3DSurface9* LPDIRECT3DSURFACE9;
typedef IDirect3DVertexBuffer9* LPDIRECT3DVERTEXBUFFER9;
typedef IDirect3DIndexBuffer9* LPDIRECT3DINDEXBUFFER9;
typedef IDirect3DVertexDeclaration9* LPDIRECT3DVERTEXDECLARATION9;
typedef IDirect3DVertexShader9* LPDIRECT3DVERTEXSHADER9;
typedef IDirect3DPixelShader9* LPDIRECT3DPIXELSHADER9;
typedef IDirect3DStateBlock9* LPDIRECT3DSTATEBLOCK9;

// Null when the version is not one this library serves or when no display is reachable.
IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion);
