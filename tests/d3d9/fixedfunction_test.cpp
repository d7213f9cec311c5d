// What ordinary Direct3D 9 clients (interface toolkits, samples) rely on beyond the show:
// vertex processing of untransformed vertices through the transforms, its bypass for
// pre-transformed ones, the stage combiner on the vertex colour, scissor test, state blocks,
// dynamic buffers refilled with D3DLOCK_DISCARD and 32-bit indices. Drawn and read back.
#include <cstring>

#include "d3d9fixture.h"
#include "d3d9shaderform.h"

namespace {

constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

struct WorldVertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kWorldFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

D3DMATRIX Matrix(float m11, float m22, float m41, float m42) {
  D3DMATRIX m{};
  m._11 = m11;
  m._22 = m22;
  m._33 = m._44 = 1.0f;
  m._41 = m41;
  m._42 = m42;
  return m;
}

// Pixel space to clip space for a width x height target with Direct3D 9's pixel centres on
// integer coordinates: the projection interface toolkits set.
D3DMATRIX PixelProjection(float width, float height) {
  const float l = 0.5f, r = width + 0.5f, t = 0.5f, b = height + 0.5f;
  D3DMATRIX m{};
  m._11 = 2.0f / (r - l);
  m._22 = 2.0f / (t - b);
  m._33 = 0.5f;
  m._41 = (l + r) / (l - r);
  m._42 = (t + b) / (b - t);
  m._43 = 0.5f;
  m._44 = 1.0f;
  return m;
}

// Pixels inside [x0, x1) x [y0, y1) have `inside`, every other pixel `outside`.
void ExpectRect(const std::vector<DWORD>& pixels, UINT size, LONG x0, LONG y0, LONG x1, LONG y1,
                DWORD inside, DWORD outside) {
  for (UINT y = 0; y < size; ++y)
    for (UINT x = 0; x < size; ++x) {
      const bool in = static_cast<LONG>(x) >= x0 && static_cast<LONG>(x) < x1 &&
                      static_cast<LONG>(y) >= y0 && static_cast<LONG>(y) < y1;
      ASSERT_EQ(in ? inside : outside, pixels[y * size + x]) << x << "," << y;
    }
}

void ExpectColorNear(DWORD expected, DWORD actual, int tolerance) {
  for (int shift : {0, 8, 16, 24})
    EXPECT_NEAR(static_cast<int>((expected >> shift) & 0xFF),
                static_cast<int>((actual >> shift) & 0xFF), tolerance)
        << std::hex << "expected " << expected << " got " << actual;
}

class FixedFunction : public D3D9Test {
 protected:
  void DrawWorldQuad(float x0, float y0, float x1, float y1, D3DCOLOR color) {
    const WorldVertex quad[4] = {{x0, y1, 0, color, 0, 1},
                                 {x0, y0, 0, color, 0, 0},
                                 {x1, y1, 0, color, 1, 1},
                                 {x1, y0, 0, color, 1, 0}};
    m_pDevice->SetFVF(kWorldFVF);
    ASSERT_EQ(D3D_OK,
              m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(WorldVertex)));
  }

  void UsePixelTransforms() {
    const D3DMATRIX identity = Matrix(1, 1, 0, 0), projection = PixelProjection(kSize, kSize);
    m_pDevice->SetTransform(D3DTS_WORLD, &identity);
    m_pDevice->SetTransform(D3DTS_VIEW, &identity);
    m_pDevice->SetTransform(D3DTS_PROJECTION, &projection);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
};

// Places every vertex at clip position (x, y) of its input and colours it blue: over a
// pre-transformed quad it would cover the whole target.
const FormTexts kClipPassVS = {R"(#version 450 core
layout(location = 0) in vec4 position;
layout(location = 9) out vec4 color;
out gl_PerVertex { vec4 gl_Position; };
void d3d9_program_main() {
  gl_Position = vec4(clamp(position.xy, -1.0, 1.0), 0.0, 1.0);
  color = vec4(0.0, 0.0, 1.0, 1.0);
}
)",
                               R"(#version 330 core
layout(location = 0) in vec4 position;
out vec4 form_v9;
void d3d9_program_main() {
  gl_Position = vec4(clamp(position.xy, -1.0, 1.0), 0.0, 1.0);
  form_v9 = vec4(0.0, 0.0, 1.0, 1.0);
}
)",
                               R"(#version 300 es
precision highp float;
layout(location = 0) in vec4 form_a0;
vec4 form_i0;
out vec4 form_v9;
void d3d9_program_main() {
  gl_Position = vec4(clamp(form_i0.xy, -1.0, 1.0), 0.0, 1.0);
  form_v9 = vec4(0.0, 0.0, 1.0, 1.0);
}
)"};

const FormTexts kColorPS = WithEsText(R"(#version 450 core
layout(location = 9) in vec4 color;
layout(location = 0) out vec4 result;
void d3d9_program_main() { result = color; }
)",
                                      R"(#version 330 core
in vec4 form_v9;
layout(location = 0) out vec4 result;
void d3d9_program_main() { result = form_v9; }
)");

// A bound vertex shader does not run for pre-transformed vertices, with the stage states or
// a pixel shader behind it; it still runs for untransformed ones.
TEST_F(FixedFunction, PretransformedDrawsBypassTheBoundVertexShader) {
  std::vector<DWORD> vsForm =
      ShaderForm(D3D9SHADERFORM_VERTEX, kClipPassVS, {{{0, kFormVec4}}, {{9, kFormVec4}}, ""});
  std::vector<DWORD> psForm =
      ShaderForm(D3D9SHADERFORM_PIXEL, kColorPS, {{{9, kFormVec4}}, {{0, kFormVec4}}, "result"});
  IDirect3DVertexShader9* pVS = nullptr;
  IDirect3DPixelShader9* pPS = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexShader(vsForm.data(), &pVS));
  ASSERT_EQ(D3D_OK, m_pDevice->CreatePixelShader(psForm.data(), &pPS));
  UseDiffuseStage();
  m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_pDevice->SetVertexShader(pVS);
  for (IDirect3DPixelShader9* pShader : {static_cast<IDirect3DPixelShader9*>(nullptr), pPS}) {
    SCOPED_TRACE(pShader ? "pixel shader" : "stage states");
    m_pDevice->SetPixelShader(pShader);
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    DrawColorQuad(8, 8, 24, 20, kRed);
    ExpectRect(ReadBackBuffer(), kSize, 8, 8, 24, 20, kRed, kBlack);
  }
  // Untransformed positions -1..0 in x: the shader maps them onto the left half.
  struct Position {
    float x, y, z;
    D3DCOLOR color;
  };
  const Position leftHalf[4] = {
      {-1, -1, 0, kRed}, {-1, 1, 0, kRed}, {0, -1, 0, kRed}, {0, 1, 0, kRed}};
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  m_pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, leftHalf, sizeof(Position)));
  ExpectRect(ReadBackBuffer(), kSize, 0, 0, kSize / 2, kSize, kBlue, kBlack);
  m_pDevice->SetVertexShader(nullptr);
  m_pDevice->SetPixelShader(nullptr);
  pPS->Release();
  pVS->Release();
}

// v * world * view * projection: the world translation by (4, 2) comes before the view's
// scale by 2, so the quad (0..4, 0..2) lands on pixels (8..16, 4..8).
TEST_F(FixedFunction, UntransformedVerticesGoThroughWorldViewProjectionInThatOrder) {
  UsePixelTransforms();
  const D3DMATRIX world = Matrix(1, 1, 4, 2), view = Matrix(2, 2, 0, 0);
  ASSERT_EQ(D3D_OK, m_pDevice->SetTransform(D3DTS_WORLD, &world));
  ASSERT_EQ(D3D_OK, m_pDevice->SetTransform(D3DTS_VIEW, &view));
  D3DMATRIX read{};
  ASSERT_EQ(D3D_OK, m_pDevice->GetTransform(D3DTS_WORLD, &read));
  EXPECT_EQ(0, std::memcmp(&world, &read, sizeof(read)));
  ASSERT_EQ(D3D_OK, m_pDevice->GetTransform(D3DTS_VIEW, &read));
  EXPECT_EQ(0, std::memcmp(&view, &read, sizeof(read)));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetTransform(D3DTS_PROJECTION, nullptr));

  UseDiffuseStage();
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  DrawWorldQuad(0, 0, 4, 2, kGreen);
  ExpectRect(ReadBackBuffer(), kSize, 8, 4, 16, 8, kGreen, kBlack);
}

// Texture 0x80FF8040 times vertex colour 0xFF808080 on colour and alpha, as an interface
// toolkit draws its glyphs; the target keeps the alpha (no blending).
TEST_F(FixedFunction, StageModulatesTextureWithTheVertexColourOnColourAndAlpha) {
  UsePixelTransforms();
  IDirect3DTexture9* pTexture = MakeManagedTexture(1, 1, {0x80FF8040});
  m_pDevice->SetTexture(0, pTexture);
  m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  DrawWorldQuad(0, 0, kSize, kSize, 0xFF808080);
  ExpectColorNear(0x80804020, BackBufferPixel(13, 41), 1);
  m_pDevice->SetTexture(0, nullptr);
  pTexture->Release();
}

TEST_F(FixedFunction, ScissorTestKeepsDrawsInsideTheRectangleUntilANewTarget) {
  UseDiffuseStage();
  const RECT rect = {10, 20, 30, 44};
  ASSERT_EQ(D3D_OK, m_pDevice->SetScissorRect(&rect));
  RECT read{};
  ASSERT_EQ(D3D_OK, m_pDevice->GetScissorRect(&read));
  EXPECT_EQ(0, std::memcmp(&rect, &read, sizeof(read)));

  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  DrawColorQuad(0, 0, kSize, kSize, kRed);
  ExpectRect(ReadBackBuffer(), kSize, 0, 0, kSize, kSize, kRed, kBlack);  // scissor test off

  m_pDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  DrawColorQuad(0, 0, kSize, kSize, kRed);
  ExpectRect(ReadBackBuffer(), kSize, 10, 20, 30, 44, kRed, kBlack);

  const RECT inverted = {30, 20, 10, 44};
  m_pDevice->SetScissorRect(&inverted);
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  DrawColorQuad(0, 0, kSize, kSize, kRed);
  ExpectRect(ReadBackBuffer(), kSize, 0, 0, 0, 0, kRed, kBlack);  // nothing passes

  // A render target, even the same one, brings the scissor rectangle back to its size.
  IDirect3DSurface9* pBack = nullptr;
  m_pDevice->GetRenderTarget(0, &pBack);
  m_pDevice->SetRenderTarget(0, pBack);
  pBack->Release();
  m_pDevice->GetScissorRect(&read);
  EXPECT_EQ(0, read.left);
  EXPECT_EQ(0, read.top);
  EXPECT_EQ(static_cast<LONG>(kSize), read.right);
  EXPECT_EQ(static_cast<LONG>(kSize), read.bottom);
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetScissorRect(nullptr));
}

// A block captures states, bindings, transforms, viewport and scissor; after everything is
// changed, Apply puts all of it back and the next draw uses it. The block keeps what it
// recorded alive and must go before Reset, as every default-pool object.
TEST_F(FixedFunction, StateBlockPutsBackEverythingItCaptured) {
  IDirect3DTexture9* pTexture = MakeManagedTexture(1, 1, {kGreen});
  IDirect3DVertexBuffer9* pVB = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &pVB, nullptr));
  const D3DMATRIX world = Matrix(1, 1, 3, 5);
  const D3DVIEWPORT9 viewport = {4, 4, 40, 40, 0.0f, 1.0f};
  const RECT scissor = {8, 8, 24, 24};
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  m_pDevice->SetTexture(0, pTexture);
  m_pDevice->SetStreamSource(1, pVB, 16, 20);
  m_pDevice->SetFVF(kScreenFVF);
  m_pDevice->SetTransform(D3DTS_WORLD, &world);
  m_pDevice->SetViewport(&viewport);
  m_pDevice->SetScissorRect(&scissor);
  m_pDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  const float constant[4] = {1, 2, 3, 4};
  m_pDevice->SetPixelShaderConstantF(7, constant, 1);

  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->CreateStateBlock(D3DSBT_ALL, nullptr));
  IDirect3DStateBlock9* pBlock = nullptr;
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->CreateStateBlock(D3DSBT_PIXELSTATE, &pBlock));
  ASSERT_EQ(D3D_OK, m_pDevice->CreateStateBlock(D3DSBT_ALL, &pBlock));
  ASSERT_EQ(D3D_OK, pBlock->Capture());

  // Everything changed; the texture and buffer released by the program.
  m_pDevice->SetTexture(0, nullptr);
  m_pDevice->SetStreamSource(1, nullptr, 0, 0);
  pTexture->Release();
  pVB->Release();
  m_pDevice->SetFVF(kColorFVF);
  const D3DMATRIX identity = Matrix(1, 1, 0, 0);
  const D3DVIEWPORT9 whole = {0, 0, kSize, kSize, 0.0f, 1.0f};
  const RECT none = {0, 0, 0, 0};
  m_pDevice->SetTransform(D3DTS_WORLD, &identity);
  m_pDevice->SetViewport(&whole);
  m_pDevice->SetScissorRect(&none);
  m_pDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
  m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  m_pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  const float zero[4] = {};
  m_pDevice->SetPixelShaderConstantF(7, zero, 1);

  ASSERT_EQ(D3D_OK, pBlock->Apply());
  DWORD value = 0;
  m_pDevice->GetRenderState(D3DRS_CULLMODE, &value);
  EXPECT_EQ(static_cast<DWORD>(D3DCULL_NONE), value);
  m_pDevice->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
  EXPECT_EQ(static_cast<DWORD>(D3DTADDRESS_CLAMP), value);
  m_pDevice->GetFVF(&value);
  EXPECT_EQ(kScreenFVF, value);
  IDirect3DVertexBuffer9* pStream = nullptr;
  UINT offset = 0, stride = 0;
  m_pDevice->GetStreamSource(1, &pStream, &offset, &stride);
  EXPECT_EQ(pVB, pStream);
  EXPECT_EQ(16u, offset);
  EXPECT_EQ(20u, stride);
  if (pStream) pStream->Release();
  D3DMATRIX readWorld{};
  m_pDevice->GetTransform(D3DTS_WORLD, &readWorld);
  EXPECT_EQ(0, std::memcmp(&world, &readWorld, sizeof(world)));
  D3DVIEWPORT9 readViewport{};
  m_pDevice->GetViewport(&readViewport);
  EXPECT_EQ(0, std::memcmp(&viewport, &readViewport, sizeof(viewport)));
  float readConstant[4] = {};
  m_pDevice->GetPixelShaderConstantF(7, readConstant, 1);
  EXPECT_EQ(0, std::memcmp(constant, readConstant, sizeof(constant)));

  // The restored texture, stage, scissor and viewport draw a green square at (8..24).
  DrawTexturedQuad(0, 0, kSize, kSize);
  ExpectRect(ReadBackBuffer(), kSize, 8, 8, 24, 24, kGreen, kBlack);

  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->Reset(&m_params)) << "a state block is alive";
  m_pDevice->SetTexture(0, nullptr);
  m_pDevice->SetStreamSource(1, nullptr, 0, 0);
  EXPECT_EQ(0u, pBlock->Release());
  EXPECT_EQ(D3D_OK, m_pDevice->Reset(&m_params));
}

// Three quads drawn from one dynamic buffer refilled with D3DLOCK_DISCARD before each draw:
// every draw keeps the vertices it was given.
TEST_F(FixedFunction, DynamicBufferRefilledWithDiscardKeepsEachDrawsVertices) {
  IDirect3DVertexBuffer9* pVB = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(4 * sizeof(ColorVertex),
                                                  D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kColorFVF,
                                                  D3DPOOL_DEFAULT, &pVB, nullptr));
  UseDiffuseStage();
  m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_pDevice->SetFVF(kColorFVF);
  m_pDevice->SetStreamSource(0, pVB, 0, sizeof(ColorVertex));
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  const D3DCOLOR colors[3] = {kRed, kGreen, kBlue};
  for (int i = 0; i < 3; ++i) {
    const float x0 = 20.0f * i, x1 = x0 + 16.0f;
    const ColorVertex quad[4] = {{x0, 40, 0.5f, 1, colors[i]},
                                 {x0, 0, 0.5f, 1, colors[i]},
                                 {x1, 40, 0.5f, 1, colors[i]},
                                 {x1, 0, 0.5f, 1, colors[i]}};
    void* pData = nullptr;
    ASSERT_EQ(D3D_OK, pVB->Lock(0, sizeof(quad), &pData, D3DLOCK_DISCARD));
    std::memcpy(pData, quad, sizeof(quad));
    ASSERT_EQ(D3D_OK, pVB->Unlock());
    ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
  }
  std::vector<DWORD> pixels = ReadBackBuffer();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(colors[i], pixels[10 * kSize + 20 * i + 8]) << "quad " << i;
  EXPECT_EQ(kBlack, pixels[50 * kSize + 8]);
  m_pDevice->SetStreamSource(0, nullptr, 0, 0);
  pVB->Release();
}

// Indices above 65535 reach their vertices: a 16-bit reading would draw vertices 0..3 (a red
// quad elsewhere) instead of 65536..65539 (the green one).
TEST_F(FixedFunction, ThirtyTwoBitIndicesAddressVerticesPastSixtyFiveThousand) {
  const UINT kVertices = 65540;
  IDirect3DVertexBuffer9* pVB = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(kVertices * sizeof(ColorVertex),
                                                  D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kColorFVF,
                                                  D3DPOOL_DEFAULT, &pVB, nullptr));
  ColorVertex* pVertices = nullptr;
  ASSERT_EQ(D3D_OK, pVB->Lock(0, 0, reinterpret_cast<void**>(&pVertices), D3DLOCK_DISCARD));
  const ColorVertex red[4] = {{0, 64, 0.5f, 1, kRed},
                              {0, 32, 0.5f, 1, kRed},
                              {32, 64, 0.5f, 1, kRed},
                              {32, 32, 0.5f, 1, kRed}};
  const ColorVertex green[4] = {{0, 32, 0.5f, 1, kGreen},
                                {0, 0, 0.5f, 1, kGreen},
                                {32, 32, 0.5f, 1, kGreen},
                                {32, 0, 0.5f, 1, kGreen}};
  std::memcpy(pVertices, red, sizeof(red));
  std::memcpy(pVertices + 65536, green, sizeof(green));
  pVB->Unlock();
  IDirect3DIndexBuffer9* pIB = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateIndexBuffer(6 * 4, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                 D3DFMT_INDEX32, D3DPOOL_DEFAULT, &pIB, nullptr));
  uint32_t* pIndices = nullptr;
  ASSERT_EQ(D3D_OK, pIB->Lock(0, 0, reinterpret_cast<void**>(&pIndices), D3DLOCK_DISCARD));
  const uint32_t indices[6] = {65536, 65537, 65538, 65537, 65539, 65538};
  std::memcpy(pIndices, indices, sizeof(indices));
  pIB->Unlock();
  D3DINDEXBUFFER_DESC desc{};
  pIB->GetDesc(&desc);
  EXPECT_EQ(D3DFMT_INDEX32, desc.Format);

  UseDiffuseStage();
  m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_pDevice->SetFVF(kColorFVF);
  m_pDevice->SetStreamSource(0, pVB, 0, sizeof(ColorVertex));
  m_pDevice->SetIndices(pIB);
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  ASSERT_EQ(D3D_OK, m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kVertices, 0, 2));
  ExpectRect(ReadBackBuffer(), kSize, 0, 0, 32, 32, kGreen, kBlack);
  m_pDevice->SetStreamSource(0, nullptr, 0, 0);
  m_pDevice->SetIndices(nullptr);
  pIB->Release();
  pVB->Release();
}

}  // namespace
