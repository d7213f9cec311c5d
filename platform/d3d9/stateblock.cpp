// State blocks: a copy of the device's states, taken and put back through the device's own
// setters and getters, so that a block sees exactly what a program could read and set.
#include <array>
#include <vector>

#include "device.h"

namespace d3d9 {
namespace {

constexpr UINT kRenderStates = 256;
constexpr UINT kSamplerStates = 14;
constexpr UINT kStageStates = 33;

template <class T>
void Keep(T*& slot, T* pObject) {
  if (slot) slot->Release();
  slot = pObject;
}

// Every state of D3DSBT_ALL: render, sampler and stage states, the bound textures, streams,
// indices, declaration, shaders and their constants, transforms, viewport, scissor rectangle
// and material. Render targets are not device state in this sense, as in Direct3D. The block
// holds a reference on each object it has recorded.
class StateBlock final : public IDirect3DStateBlock9, public Child {
 public:
  explicit StateBlock(Device* pDevice)
      : Child(pDevice, true),
        m_vsConstants(kConstantRegisters * 4),
        m_psConstants(kConstantRegisters * 4) {}

  D3D9_CHILD_UNKNOWN
  HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) override {
    return GetDeviceChild(ppDevice);
  }
  HRESULT WINAPI Capture() override;
  HRESULT WINAPI Apply() override;

 private:
  struct Stream {
    IDirect3DVertexBuffer9* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
  };

  ~StateBlock() override { ReleaseObjects(); }
  void ReleaseObjects();
  void CaptureObjects(IDirect3DDevice9* pDevice);
  void ApplyObjects(IDirect3DDevice9* pDevice);

  std::array<DWORD, kRenderStates> m_renderStates{};
  std::array<std::array<DWORD, kSamplerStates>, kMaxSamplers> m_samplerStates{};
  std::array<std::array<DWORD, kStageStates>, kMaxStages> m_stageStates{};
  std::array<IDirect3DBaseTexture9*, kMaxSamplers> m_textures{};
  std::array<Stream, kMaxStreams> m_streams{};
  IDirect3DIndexBuffer9* m_pIndices = nullptr;
  IDirect3DVertexDeclaration9* m_pDecl = nullptr;
  DWORD m_fvf = 0;
  IDirect3DVertexShader9* m_pVS = nullptr;
  IDirect3DPixelShader9* m_pPS = nullptr;
  std::vector<float> m_vsConstants, m_psConstants;
  D3DMATRIX m_world{}, m_view{}, m_proj{};
  D3DVIEWPORT9 m_viewport{};
  RECT m_scissor{};
  D3DMATERIAL9 m_material{};
};

void StateBlock::ReleaseObjects() {
  for (IDirect3DBaseTexture9*& pTexture : m_textures)
    Keep(pTexture, static_cast<IDirect3DBaseTexture9*>(nullptr));
  for (Stream& stream : m_streams)
    Keep(stream.buffer, static_cast<IDirect3DVertexBuffer9*>(nullptr));
  Keep(m_pIndices, static_cast<IDirect3DIndexBuffer9*>(nullptr));
  Keep(m_pDecl, static_cast<IDirect3DVertexDeclaration9*>(nullptr));
  Keep(m_pVS, static_cast<IDirect3DVertexShader9*>(nullptr));
  Keep(m_pPS, static_cast<IDirect3DPixelShader9*>(nullptr));
}

void StateBlock::CaptureObjects(IDirect3DDevice9* pDevice) {
  // The getters add the references the block keeps.
  ReleaseObjects();
  for (DWORD sampler = 0; sampler < kMaxSamplers; ++sampler)
    pDevice->GetTexture(sampler, &m_textures[sampler]);
  for (UINT s = 0; s < kMaxStreams; ++s)
    pDevice->GetStreamSource(s, &m_streams[s].buffer, &m_streams[s].offset, &m_streams[s].stride);
  pDevice->GetIndices(&m_pIndices);
  pDevice->GetVertexDeclaration(&m_pDecl);
  pDevice->GetFVF(&m_fvf);
  pDevice->GetVertexShader(&m_pVS);
  pDevice->GetPixelShader(&m_pPS);
}

HRESULT StateBlock::Capture() {
  IDirect3DDevice9* pDevice = m_pDevice;
  for (UINT state = 0; state < kRenderStates; ++state)
    pDevice->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &m_renderStates[state]);
  for (DWORD sampler = 0; sampler < kMaxSamplers; ++sampler)
    for (UINT type = 0; type < kSamplerStates; ++type)
      pDevice->GetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type),
                               &m_samplerStates[sampler][type]);
  for (DWORD stage = 0; stage < kMaxStages; ++stage)
    for (UINT type = 0; type < kStageStates; ++type)
      pDevice->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type),
                                    &m_stageStates[stage][type]);
  CaptureObjects(pDevice);
  pDevice->GetVertexShaderConstantF(0, m_vsConstants.data(), kConstantRegisters);
  pDevice->GetPixelShaderConstantF(0, m_psConstants.data(), kConstantRegisters);
  pDevice->GetTransform(D3DTS_WORLD, &m_world);
  pDevice->GetTransform(D3DTS_VIEW, &m_view);
  pDevice->GetTransform(D3DTS_PROJECTION, &m_proj);
  pDevice->GetViewport(&m_viewport);
  pDevice->GetScissorRect(&m_scissor);
  pDevice->GetMaterial(&m_material);
  return D3D_OK;
}

void StateBlock::ApplyObjects(IDirect3DDevice9* pDevice) {
  for (DWORD sampler = 0; sampler < kMaxSamplers; ++sampler)
    pDevice->SetTexture(sampler, m_textures[sampler]);
  for (UINT s = 0; s < kMaxStreams; ++s)
    pDevice->SetStreamSource(s, m_streams[s].buffer, m_streams[s].offset, m_streams[s].stride);
  pDevice->SetIndices(m_pIndices);
  // The declaration and the vertex format replace each other; the one in use goes last.
  if (m_pDecl)
    pDevice->SetVertexDeclaration(m_pDecl);
  else
    pDevice->SetFVF(m_fvf);
  pDevice->SetVertexShader(m_pVS);
  pDevice->SetPixelShader(m_pPS);
}

HRESULT StateBlock::Apply() {
  IDirect3DDevice9* pDevice = m_pDevice;
  for (UINT state = 0; state < kRenderStates; ++state)
    pDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), m_renderStates[state]);
  for (DWORD sampler = 0; sampler < kMaxSamplers; ++sampler)
    for (UINT type = 0; type < kSamplerStates; ++type)
      pDevice->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type),
                               m_samplerStates[sampler][type]);
  for (DWORD stage = 0; stage < kMaxStages; ++stage)
    for (UINT type = 0; type < kStageStates; ++type)
      pDevice->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type),
                                    m_stageStates[stage][type]);
  ApplyObjects(pDevice);
  pDevice->SetVertexShaderConstantF(0, m_vsConstants.data(), kConstantRegisters);
  pDevice->SetPixelShaderConstantF(0, m_psConstants.data(), kConstantRegisters);
  pDevice->SetTransform(D3DTS_WORLD, &m_world);
  pDevice->SetTransform(D3DTS_VIEW, &m_view);
  pDevice->SetTransform(D3DTS_PROJECTION, &m_proj);
  // A viewport larger than the render target set since the capture is refused there; the
  // device then keeps the one that target gave it.
  pDevice->SetViewport(&m_viewport);
  pDevice->SetScissorRect(&m_scissor);
  pDevice->SetMaterial(&m_material);
  return D3D_OK;
}

}  // namespace

HRESULT Device::CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) {
  if (!ppSB) return D3DERR_INVALIDCALL;
  *ppSB = nullptr;
  if (Type != D3DSBT_ALL) return D3DERR_INVALIDCALL;
  StateBlock* pBlock = new StateBlock(this);
  pBlock->Capture();
  *ppSB = pBlock;
  return D3D_OK;
}

}  // namespace d3d9
