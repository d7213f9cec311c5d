// The Direct3D state a device starts (and is reset) with, and its setters and getters.
#include <algorithm>
#include <cstring>

#include "device.h"

namespace d3d9 {

namespace {

// Value-initialising zeroes all sixteen entries, so only the diagonal has to be set. ResetStates
// uses this matrix, and so does GetTransform for any state other than world, view or projection.
D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Render states are DWORDs, so float states such as fog density and point size hold the float's
// bit pattern. memcpy copies those bits unchanged without reading a float through a DWORD pointer.
DWORD FloatBits(float value) {
  DWORD bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

}  // namespace

void Device::UnbindAll() {
  // Each null is cast to the member's own pointer type so that Rebind gets the right argument type
  // for every slot. Stream offsets and strides are cleared along with the buffers.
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

void Device::ResetStates() {
  // All bindings are dropped first, and the back buffer and automatic depth surface are bound
  // again near the end. Every render, sampler and stage state that is not set below stays 0 after
  // the fill.
  UnbindAll();
  std::array<DWORD, 256>& rs = m_renderStates;
  rs.fill(0);
  // Depth testing starts on only when the presentation parameters asked for an automatic
  // depth-stencil surface.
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
  rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  rs[D3DRS_FOGEND] = FloatBits(1.0f);
  rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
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

  // Every sampler gets the same defaults: wrap addressing on all three axes, point filtering, no
  // mipmap filtering and an anisotropy of 1.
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
    // Only stage 0 is active at first. It multiplies the texture by the current colour and takes
    // alpha from the texture, while every later stage is disabled for both colour and alpha.
    states[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    states[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    states[D3DTSS_COLORARG1] = states[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    states[D3DTSS_COLORARG2] = states[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Each stage reads the coordinate set with its own number, so stage 2 uses texture coordinates
    // 2.
    states[D3DTSS_TEXCOORDINDEX] = stage;
  }
  m_world = m_view = m_proj = Identity();
  m_material = {};
  m_fvf = 0;
  m_fvfElements.clear();
  std::fill(m_vsConstants.begin(), m_vsConstants.end(), 0.0f);
  std::fill(m_psConstants.begin(), m_psConstants.end(), 0.0f);
  // The dirty ranges are half-open, and [0, kConstantRegisters) marks the whole register file, so
  // the next upload sends every zeroed constant.
  m_vsDirty = m_psDirty = {0, kConstantRegisters};
  Rebind(m_pRenderTarget, m_pBackBuffer);
  Rebind(m_pDepthStencil, m_pAutoDepth);
  m_viewport = {0, 0, m_params.BackBufferWidth, m_params.BackBufferHeight, 0.0f, 1.0f};
  // This dereferences m_pBackBuffer, so ResetStates needs a back buffer to exist.
  m_scissor = WholeRect(m_pBackBuffer->Desc());
  m_inScene = false;
  // Every dirty flag is raised so that the next draw applies the whole reset state to OpenGL.
  m_framebufferDirty = m_statesDirty = m_viewportDirty = m_inputDirty = true;
  m_samplerDirty.fill(true);
  m_internalValid = false;
}

// Draws take 32-bit indices on every OpenGL the device runs on. The figures are the least that
// OpenGL 4.3 and OpenGL ES 3.0 promise for GL_MAX_ELEMENT_INDEX, which hardware of Direct3D 9's
// time reported too; 2^24 vertices of the engine's 60 bytes already fill a gigabyte.
HRESULT Device::GetDeviceCaps(D3DCAPS9* pCaps) {
  if (!pCaps) return D3DERR_INVALIDCALL;
  *pCaps = D3DCAPS9{};
  pCaps->DeviceType = D3DDEVTYPE_HAL;
  pCaps->AdapterOrdinal = D3DADAPTER_DEFAULT;
  pCaps->MaxPrimitiveCount = 0x00FFFFFF;
  pCaps->MaxVertexIndex = 0x00FFFFFF;
  return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
  if (!pMatrix) return D3DERR_INVALIDCALL;
  // Transform states other than world, view and projection are accepted and dropped, and D3D_OK is
  // still returned. No dirty flag is set here.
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
  // A render target has to be bound, because the viewport is checked against its size.
  if (!pViewport || !m_pRenderTarget) return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& desc = m_pRenderTarget->Desc();
  // The sums are taken in 64 bits so they cannot wrap. With X = 0xFFFFFFFF and Width = 2, a 32-bit
  // sum would be 1 and pass the check, but here it exceeds the width and the call is rejected.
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
  // Storing the material raises no dirty flag.
  m_material = *pMaterial;
  return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* pRect) {
  if (!pRect) return D3DERR_INVALIDCALL;
  // The rectangle is stored without any check. m_statesDirty is raised because the scissor is
  // applied together with the other states.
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
  // Any index below the array's 256 entries is accepted, whether or not it names a known state.
  // The dirty flag is raised even when the value does not change.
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
  // The vertex-texture range is tested before this bound, so those sampler numbers succeed
  // whatever kMaxSamplers is.
  if (Stage >= kMaxSamplers) return D3DERR_INVALIDCALL;
  Rebind(m_textures[Stage], static_cast<Texture*>(pTexture));
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) {
  // Type is bounded by stage 0's array because all stages have arrays of the same size.
  if (!pValue || Stage >= kMaxStages || Type >= m_stageStates[0].size()) return D3DERR_INVALIDCALL;
  *pValue = m_stageStates[Stage][Type];
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
  if (Stage >= kMaxStages || Type >= m_stageStates[0].size()) return D3DERR_INVALIDCALL;
  // Stage states raise no dirty flag.
  m_stageStates[Stage][Type] = Value;
  return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) {
  // GetSamplerState has no vertex-sampler exception, so reading one of those numbers fails
  // wherever it is not below kMaxSamplers.
  if (!pValue || Sampler >= kMaxSamplers || Type >= m_samplerStates[0].size())
    return D3DERR_INVALIDCALL;
  *pValue = m_samplerStates[Sampler][Type];
  return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) {
  if (Sampler >= D3DDMAPSAMPLER && Sampler <= D3DVERTEXTEXTURESAMPLER0 + 3) return D3D_OK;
  if (Sampler >= kMaxSamplers || Type >= m_samplerStates[0].size()) return D3DERR_INVALIDCALL;
  // Only the sampler whose value really changes is marked dirty, so setting the same value twice
  // costs nothing at the next draw.
  if (m_samplerStates[Sampler][Type] != Value) m_samplerDirty[Sampler] = true;
  m_samplerStates[Sampler][Type] = Value;
  return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) {
  Rebind(m_pDecl, static_cast<VertexDeclaration*>(pDecl));
  // A declaration and an FVF exclude each other, so setting a declaration clears the FVF. A null
  // declaration is accepted and leaves no vertex input bound.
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
  // The elements are built into a local vector first, so an FVF that cannot be converted leaves
  // the current state untouched. An FVF of 0 skips the conversion and stores no elements.
  if (FVF != 0 && !ElementsFromFVF(FVF, &elements)) return D3DERR_INVALIDCALL;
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
// Each register holds four floats. The bound is written as count > K - start, which cannot
// overflow, and start < K keeps the subtraction from going below zero. The dirty range grows to
// the smallest range that covers both the old and the new registers: dirty {4, 8} plus start 10,
// count 2 gives {4, 12}. An empty range, where first >= second, is replaced outright.
HRESULT WriteConstants(std::vector<float>& registers, std::pair<UINT, UINT>& dirty, UINT start,
                       const float* pData, UINT count) {
  if (!pData || start >= kConstantRegisters || count > kConstantRegisters - start)
    return D3DERR_INVALIDCALL;
  std::memcpy(registers.data() + start * 4, pData, count * 4 * sizeof(float));
  if (dirty.first >= dirty.second) {
    dirty = {start, start + count};
  } else {
    dirty.first = std::min(dirty.first, start);
    dirty.second = std::max(dirty.second, start + count);
  }
  return D3D_OK;
}

HRESULT ReadConstants(const std::vector<float>& registers, UINT start, float* pData, UINT count) {
  if (!pData || start >= kConstantRegisters || count > kConstantRegisters - start)
    return D3DERR_INVALIDCALL;
  // The same bound check as WriteConstants keeps the copy inside the register file, and reads
  // leave the dirty range as it is.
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
  // Offset and stride are stored without any check, and the input layout is marked for rebuilding.
  Rebind(stream.buffer, static_cast<VertexBuffer*>(pStreamData));
  stream.offset = OffsetInBytes;
  stream.stride = Stride;
  m_inputDirty = true;
  return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
                                UINT* pOffsetInBytes, UINT* pStride) {
  // All three output pointers are required, and the returned buffer carries an extra reference.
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
  // A null buffer is accepted and leaves no index buffer bound.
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
