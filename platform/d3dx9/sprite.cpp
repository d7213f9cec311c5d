// ID3DXSprite: textured rectangles in render-target pixels, drawn through the device's public
// interface with a small pair of programs of our own.
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "d3dx9core.h"
#include "d3dx9math.h"
#include "spriteprograms.h"

namespace {

// Positions arrive in clip space: the sprite does the pixel arithmetic itself, so the
// programs need no constant registers and leave the caller's untouched.
struct SpriteVertex {
  // Clip-space position as Corner fills it, with w always 1; the ten floats make a 40-byte vertex
  // whose offsets 0, 16 and 32 are the ones kElements declares.
  float x, y, z, w;
  float r, g, b, a;
  float u, v;
};

// Vertex layout matching SpriteVertex: position at byte 0, colour at 16, texture coordinate at 32,
// all from stream 0, whose stride Draw gives as sizeof(SpriteVertex).
const D3DVERTEXELEMENT9 kElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 16, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

struct Programs {
  std::vector<DWORD> vertex;
  std::vector<DWORD> pixel;
};

// Copies the program bytes into whole DWORDs and drops any tail that is not a multiple of four (10
// bytes give 2 words); memcpy avoids reading words from a byte array that may be unaligned. Fewer
// than four bytes give an empty vector, which D3DXCreateSprite answers with E_FAIL.
std::vector<DWORD> Words(const uint8_t* form, size_t bytes) {
  std::vector<DWORD> words(bytes / sizeof(DWORD));
  std::memcpy(words.data(), form, words.size() * sizeof(DWORD));
  return words;
}

// Compiled at build time (sprite.vsh, sprite.psh); every sprite uses the same pair.
const Programs& SpritePrograms() {
  // A function-local static is built once, on the first call, and C++ makes that first
  // initialisation run only once even with several threads.
  static const Programs programs{Words(kSpriteVertexForm, sizeof(kSpriteVertexForm)),
                                 Words(kSpritePixelForm, sizeof(kSpritePixelForm))};
  return programs;
}

// The states Begin sets, with the value for a sprite; the first four depend on alpha blending.
struct RenderStateValue {
  D3DRENDERSTATETYPE state;
  DWORD value;
};

// The same list tells Save which states to read and Begin what to set, so End puts back exactly
// the states Begin can change. The alpha test with reference 0 and GREATER drops pixels whose
// alpha is exactly zero.
std::vector<RenderStateValue> SpriteRenderStates(bool alphaBlend) {
  return {
      {D3DRS_ALPHABLENDENABLE, static_cast<DWORD>(alphaBlend ? TRUE : FALSE)},
      {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
      {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
      {D3DRS_BLENDOP, D3DBLENDOP_ADD},
      {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
      {D3DRS_ALPHATESTENABLE, TRUE},
      {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
      {D3DRS_ALPHAREF, 0},
      {D3DRS_CULLMODE, D3DCULL_NONE},
      {D3DRS_FILLMODE, D3DFILL_SOLID},
      {D3DRS_STENCILENABLE, FALSE},
      {D3DRS_COLORWRITEENABLE, 0xF},
      {D3DRS_SRGBWRITEENABLE, FALSE},
      {D3DRS_FOGENABLE, FALSE},
      {D3DRS_LIGHTING, FALSE},
  };
}

// Stage 0 only. Clamping keeps coordinates of 0 and 1 from wrapping to the opposite edge of the
// texture under linear filtering.
const std::array<std::pair<D3DSAMPLERSTATETYPE, DWORD>, 7> kSamplerStates = {{
    {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
    {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
    {D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
    {D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
    {D3DSAMP_MIPFILTER, D3DTEXF_LINEAR},
    {D3DSAMP_MAXMIPLEVEL, 0},
    {D3DSAMP_MIPMAPLODBIAS, 0},
}};

// What Begin changes on the device, as it was before, to be put back by End.
class SavedState {
 public:
  // Appends to the vectors, so it relies on Clear having emptied them; Begin refuses a second
  // Begin, so this runs at most once between an End and the next Begin. A state whose Get fails is
  // left out, and Restore then writes back only what was read.
  void Save(IDirect3DDevice9* device, const std::vector<RenderStateValue>& renderStates) {
    for (const RenderStateValue& entry : renderStates) {
      DWORD value = 0;
      if (SUCCEEDED(device->GetRenderState(entry.state, &value)))
        m_renderStates.push_back({entry.state, value});
    }
    for (const auto& [state, unused] : kSamplerStates) {
      DWORD value = 0;
      if (SUCCEEDED(device->GetSamplerState(0, state, &value)))
        m_samplerStates.push_back({state, value});
    }
    // Each successful Get hands back an added reference; Clear releases them.
    m_hasTexture = SUCCEEDED(device->GetTexture(0, &m_texture));
    m_hasVertexShader = SUCCEEDED(device->GetVertexShader(&m_vertexShader));
    m_hasPixelShader = SUCCEEDED(device->GetPixelShader(&m_pixelShader));
    m_hasDeclaration = SUCCEEDED(device->GetVertexDeclaration(&m_declaration));
    m_hasFvf = SUCCEEDED(device->GetFVF(&m_fvf));
  }

  // Puts everything back and drops the references the Get calls took.
  void Restore(IDirect3DDevice9* device) {
    // States go back in the order they were saved.
    for (const RenderStateValue& entry : m_renderStates)
      device->SetRenderState(entry.state, entry.value);
    for (const auto& [state, value] : m_samplerStates) device->SetSamplerState(0, state, value);
    if (m_hasTexture) device->SetTexture(0, m_texture);
    if (m_hasVertexShader) device->SetVertexShader(m_vertexShader);
    if (m_hasPixelShader) device->SetPixelShader(m_pixelShader);
    // A flexible vertex format and a declaration exclude each other: the one in use wins.
    if (m_hasDeclaration && m_declaration != nullptr)
      device->SetVertexDeclaration(m_declaration);
    else if (m_hasFvf && m_fvf != 0)
      device->SetFVF(m_fvf);
    else if (m_hasDeclaration)
      device->SetVertexDeclaration(nullptr);
    // Drops the references taken in Save and empties the lists for the next Begin.
    Clear();
  }

  // Also run by the destructor, so a sprite released between Begin and End drops its saved
  // references without restoring anything.
  void Clear() {
    ReleaseAndNull(m_texture);
    ReleaseAndNull(m_vertexShader);
    ReleaseAndNull(m_pixelShader);
    ReleaseAndNull(m_declaration);
    m_renderStates.clear();
    m_samplerStates.clear();
    m_hasTexture = m_hasVertexShader = m_hasPixelShader = m_hasDeclaration = m_hasFvf = false;
  }

 private:
  template <typename T>
  static void ReleaseAndNull(T*& object) {
    // Get calls can report success with nothing bound, leaving the pointer null.
    if (object != nullptr) object->Release();
    object = nullptr;
  }

  std::vector<RenderStateValue> m_renderStates;
  std::vector<std::pair<D3DSAMPLERSTATETYPE, DWORD>> m_samplerStates;
  IDirect3DBaseTexture9* m_texture = nullptr;
  IDirect3DVertexShader9* m_vertexShader = nullptr;
  IDirect3DPixelShader9* m_pixelShader = nullptr;
  IDirect3DVertexDeclaration9* m_declaration = nullptr;
  DWORD m_fvf = 0;
  bool m_hasTexture = false;
  bool m_hasVertexShader = false;
  bool m_hasPixelShader = false;
  bool m_hasDeclaration = false;
  bool m_hasFvf = false;
};

// Reference counted from 1. It holds one reference each to the device, the two shaders and the
// declaration, and releases all four when the count reaches zero.
class Sprite final : public ID3DXSprite {
 public:
  Sprite(IDirect3DDevice9* device, IDirect3DVertexShader9* vertexShader,
         IDirect3DPixelShader9* pixelShader, IDirect3DVertexDeclaration9* declaration)
      : m_device(device),
        m_vertexShader(vertexShader),
        m_pixelShader(pixelShader),
        m_declaration(declaration) {
    m_device->AddRef();
    D3DXMatrixIdentity(&m_transform);
  }

  // Answers E_NOINTERFACE for every interface id and nulls the output whenever the caller supplies
  // one.
  HRESULT WINAPI QueryInterface(REFIID, void** ppvObj) override {
    if (ppvObj != nullptr) *ppvObj = nullptr;
    return E_NOINTERFACE;
  }
  ULONG WINAPI AddRef() override { return ++m_references; }
  // The destructor is private, so reaching zero here is the only way a Sprite is deleted.
  ULONG WINAPI Release() override {
    ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }

  HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) override {
    if (ppDevice == nullptr) return D3DERR_INVALIDCALL;
    // The added reference belongs to the caller, who must release it.
    m_device->AddRef();
    *ppDevice = m_device;
    return D3D_OK;
  }
  HRESULT WINAPI GetTransform(D3DXMATRIX* pTransform) override {
    if (pTransform == nullptr) return D3DERR_INVALIDCALL;
    *pTransform = m_transform;
    return D3D_OK;
  }
  HRESULT WINAPI SetTransform(const D3DXMATRIX* pTransform) override {
    if (pTransform == nullptr) return D3DERR_INVALIDCALL;
    m_transform = *pTransform;
    return D3D_OK;
  }

  HRESULT WINAPI Begin(DWORD Flags) override;
  HRESULT WINAPI Draw(IDirect3DTexture9* pTexture, const RECT* pSrcRect, const D3DXVECTOR3* pCenter,
                      const D3DXVECTOR3* pPosition, D3DCOLOR Color) override;
  // Draw issues each quad at once, so nothing is queued; this only reports whether a Begin is in
  // effect.
  HRESULT WINAPI Flush() override { return m_begun ? D3D_OK : D3DERR_INVALIDCALL; }
  HRESULT WINAPI End() override;
  // The sprite holds nothing in the default pool: a reset leaves it usable.
  HRESULT WINAPI OnLostDevice() override { return D3D_OK; }
  HRESULT WINAPI OnResetDevice() override { return D3D_OK; }

 private:
  // Saved state is released first, while the device it came from is still referenced.
  ~Sprite() {
    m_saved.Clear();
    m_declaration->Release();
    m_pixelShader->Release();
    m_vertexShader->Release();
    m_device->Release();
  }

  HRESULT ReadViewport();
  void Corner(float x, float y, float z, float u, float v, const float (&color)[4],
              SpriteVertex& out) const;

  IDirect3DDevice9* m_device;
  IDirect3DVertexShader9* m_vertexShader;
  IDirect3DPixelShader9* m_pixelShader;
  IDirect3DVertexDeclaration9* m_declaration;
  D3DXMATRIX m_transform;
  // Read at every Begin; Corner divides by Width and Height, which ReadViewport requires to be
  // non-zero.
  D3DVIEWPORT9 m_viewport{};
  SavedState m_saved;
  // Kept so that End knows whether Begin saved state.
  DWORD m_flags = 0;
  bool m_begun = false;
  std::atomic<ULONG> m_references{1};
};

// A viewport with zero width or height would make Corner divide by zero, so it is refused.
HRESULT Sprite::ReadViewport() {
  HRESULT hr = m_device->GetViewport(&m_viewport);
  if (FAILED(hr)) return hr;
  return m_viewport.Width > 0 && m_viewport.Height > 0 ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Sprite::Begin(DWORD Flags) {
  // Nothing on the device changes when Begin fails here or at the viewport check.
  if (m_begun) return D3DERR_INVALIDCALL;
  HRESULT hr = ReadViewport();
  if (FAILED(hr)) return hr;
  m_flags = Flags;
  std::vector<RenderStateValue> renderStates = SpriteRenderStates(Flags & D3DXSPRITE_ALPHABLEND);
  // State is saved before any of it is set, and it is saved even under DONOTMODIFY_RENDERSTATE,
  // because the shaders and declaration below are always replaced.
  if (!(Flags & D3DXSPRITE_DONOTSAVESTATE)) m_saved.Save(m_device, renderStates);
  if (!(Flags & D3DXSPRITE_DONOTMODIFY_RENDERSTATE)) {
    for (const RenderStateValue& entry : renderStates)
      m_device->SetRenderState(entry.state, entry.value);
    for (const auto& [state, value] : kSamplerStates) m_device->SetSamplerState(0, state, value);
  }
  // Set whatever the flags say, since the vertices Draw builds are only meaningful to these
  // programs.
  m_device->SetVertexShader(m_vertexShader);
  m_device->SetPixelShader(m_pixelShader);
  m_device->SetVertexDeclaration(m_declaration);
  m_begun = true;
  return D3D_OK;
}

// One corner: sprite space -> render-target pixels through the transform -> clip space. The
// half-pixel step puts texel centres on pixel centres, as Direct3D 9 rasterizes.
void Sprite::Corner(float x, float y, float z, float u, float v, const float (&color)[4],
                    SpriteVertex& out) const {
  D3DXVECTOR3 local(x, y, z);
  D3DXVECTOR3 screen;
  D3DXVec3TransformCoord(&screen, &local, &m_transform);
  // With the viewport at X = 0 and Width = 800, a transformed x of 0.5 gives px = 0 and clip x -1,
  // and 400.5 gives px = 400 and clip x 0. y is flipped, so py = 0 maps to clip y +1.
  float px = screen.x - 0.5f - static_cast<float>(m_viewport.X);
  float py = screen.y - 0.5f - static_cast<float>(m_viewport.Y);
  // With w = 1, the divide by w leaves x and y as computed; z is passed on untouched, so the
  // transform must already put it in the depth range.
  out = {px * 2.0f / static_cast<float>(m_viewport.Width) - 1.0f,
         1.0f - py * 2.0f / static_cast<float>(m_viewport.Height),
         screen.z,
         1.0f,
         color[0],
         color[1],
         color[2],
         color[3],
         u,
         v};
}

HRESULT Sprite::Draw(IDirect3DTexture9* pTexture, const RECT* pSrcRect, const D3DXVECTOR3* pCenter,
                     const D3DXVECTOR3* pPosition, D3DCOLOR Color) {
  // Draw is valid only between Begin and End.
  if (!m_begun || pTexture == nullptr) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc;
  HRESULT hr = pTexture->GetLevelDesc(0, &desc);
  if (FAILED(hr)) return hr;
  // Without a rectangle the whole top mip level is drawn.
  RECT source = pSrcRect
                    ? *pSrcRect
                    : RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
  D3DXVECTOR3 center = pCenter ? *pCenter : D3DXVECTOR3();
  D3DXVECTOR3 position = pPosition ? *pPosition : D3DXVECTOR3();

  // The top-left corner is the position minus the centre, and the size is the source rectangle's
  // in pixels before the transform. With position (100, 50), centre (16, 16) and a 32 by 32
  // source, the corners are (84, 34) and (116, 66).
  float left = position.x - center.x;
  float top = position.y - center.y;
  float right = left + static_cast<float>(source.right - source.left);
  float bottom = top + static_cast<float>(source.bottom - source.top);
  float z = position.z - center.z;
  // Texture coordinates are the source edges over the level-0 size: a left edge of 64 on a
  // 256-wide texture gives u0 = 0.25.
  float u0 = static_cast<float>(source.left) / static_cast<float>(desc.Width);
  float u1 = static_cast<float>(source.right) / static_cast<float>(desc.Width);
  float v0 = static_cast<float>(source.top) / static_cast<float>(desc.Height);
  float v1 = static_cast<float>(source.bottom) / static_cast<float>(desc.Height);
  // D3DCOLOR packs alpha, red, green and blue from the high byte down, so 0x80FF0000 gives red 1,
  // green 0, blue 0 and alpha 128/255, about 0.5.
  const float color[4] = {static_cast<float>((Color >> 16) & 0xFF) / 255.0f,
                          static_cast<float>((Color >> 8) & 0xFF) / 255.0f,
                          static_cast<float>(Color & 0xFF) / 255.0f,
                          static_cast<float>(Color >> 24) / 255.0f};

  // Top-left, top-right, bottom-left, bottom-right is the order a two-triangle strip needs for a
  // rectangle split along the top-right to bottom-left diagonal.
  SpriteVertex quad[4];
  Corner(left, top, z, u0, v0, color, quad[0]);
  Corner(right, top, z, u1, v0, color, quad[1]);
  Corner(left, bottom, z, u0, v1, color, quad[2]);
  Corner(right, bottom, z, u1, v1, color, quad[3]);
  // The texture stays bound on stage 0 after the draw; only End, when state was saved, puts the
  // earlier one back.
  hr = m_device->SetTexture(0, pTexture);
  if (FAILED(hr)) return hr;
  return m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SpriteVertex));
}

// Under DONOTSAVESTATE, End leaves every state and the sprite's shaders and declaration on the
// device.
HRESULT Sprite::End() {
  if (!m_begun) return D3DERR_INVALIDCALL;
  if (!(m_flags & D3DXSPRITE_DONOTSAVESTATE)) m_saved.Restore(m_device);
  m_begun = false;
  return D3D_OK;
}

}  // namespace

HRESULT WINAPI D3DXCreateSprite(IDirect3DDevice9* pDevice, LPD3DXSPRITE* ppSprite) {
  // Cleared first so the caller sees null after any failure, including the argument check.
  if (ppSprite != nullptr) *ppSprite = nullptr;
  if (pDevice == nullptr || ppSprite == nullptr) return D3DERR_INVALIDCALL;
  const Programs& programs = SpritePrograms();
  if (programs.vertex.empty() || programs.pixel.empty()) return E_FAIL;

  IDirect3DVertexShader9* vertexShader = nullptr;
  IDirect3DPixelShader9* pixelShader = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  // Each object is created only if the one before it succeeded. The declaration comes last, so
  // when anything fails only the shaders can exist and need releasing.
  HRESULT hr = pDevice->CreateVertexShader(programs.vertex.data(), &vertexShader);
  if (SUCCEEDED(hr)) hr = pDevice->CreatePixelShader(programs.pixel.data(), &pixelShader);
  if (SUCCEEDED(hr)) hr = pDevice->CreateVertexDeclaration(kElements, &declaration);
  if (FAILED(hr)) {
    if (vertexShader) vertexShader->Release();
    if (pixelShader) pixelShader->Release();
    return hr;
  }
  *ppSprite = new Sprite(pDevice, vertexShader, pixelShader, declaration);
  return D3D_OK;
}
