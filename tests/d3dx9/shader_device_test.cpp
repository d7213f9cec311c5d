// Programs compiled by D3DXCompileShaderFromFileA, run on the Direct3D 9 substitute: registers,
// matrix convention and stage linking as the engine relies on them.
#include <fstream>

#include "d3dx9.h"
#include "devicefixture.h"

namespace {

struct Vertex {
  float x, y, z, w;
  float u, v;
};

const D3DVERTEXELEMENT9 kElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

class ShaderDeviceTest : public DeviceTest {
 protected:
  // Unbinds both programs and the declaration before the objects in m_objects are released, so
  // none of them is still bound when DeviceTest::TearDown runs; the null check covers a set-up
  // that never produced a device.
  void TearDown() override {
    if (m_pDevice != nullptr) {
      m_pDevice->SetVertexShader(nullptr);
      m_pDevice->SetPixelShader(nullptr);
      m_pDevice->SetVertexDeclaration(nullptr);
    }
    for (IUnknown* object : m_objects) object->Release();
    DeviceTest::TearDown();
  }

  // Compiles as the engine does: no macros, no include handler, no error buffer.
  const DWORD* Compile(const std::string& name, const char* profile, const std::string& text) {
    // The source goes to a file because the compiler reads from a path; the temporary ofstream is
    // flushed and closed at the end of its statement, before the compile opens the file.
    std::string path = (m_dir / name).string();
    std::ofstream(path) << text;
    LPD3DXBUFFER code = nullptr;
    HRESULT hr = D3DXCompileShaderFromFileA(path.c_str(), nullptr, nullptr, "main", profile, 0,
                                            &code, nullptr, nullptr);
    EXPECT_EQ(hr, D3D_OK) << name;
    // A failed compile records a failure through EXPECT_EQ and returns null, which the caller must
    // check.
    if (code == nullptr) return nullptr;
    // The returned pointer points into this buffer, so the buffer stays alive until TearDown.
    m_objects.push_back(code);
    return static_cast<const DWORD*>(code->GetBufferPointer());
  }

  void Use(const std::string& vertex, const std::string& pixel) {
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    const DWORD* vsCode = Compile("test.vsh", "vs_1_1", vertex);
    const DWORD* psCode = Compile("test.psh", "ps_2_0", pixel);
    // An ASSERT in this void helper only returns from Use, so after a failure here the test body
    // still runs with nothing bound.
    ASSERT_TRUE(vsCode && psCode);
    ASSERT_EQ(m_pDevice->CreateVertexShader(vsCode, &vs), D3D_OK);
    m_objects.push_back(vs);
    ASSERT_EQ(m_pDevice->CreatePixelShader(psCode, &ps), D3D_OK);
    m_objects.push_back(ps);
    ASSERT_EQ(m_pDevice->CreateVertexDeclaration(kElements, &declaration), D3D_OK);
    m_objects.push_back(declaration);
    m_pDevice->SetVertexShader(vs);
    m_pDevice->SetPixelShader(ps);
    m_pDevice->SetVertexDeclaration(declaration);
    // Culling is off so the strip's winding cannot drop the quad; depth is off because
    // DrawFullQuad clears only the colour target, so the depth buffer's contents are left as they
    // were.
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
  }

  // The whole clip square, u running 0..1 left to right.
  void DrawFullQuad() {
    // Strip order is top left, top right, bottom left, bottom right, with v running 0 at the top
    // to 1 at the bottom.
    const Vertex quad[4] = {{-1, 1, 0.5f, 1, 0, 0},
                            {1, 1, 0.5f, 1, 1, 0},
                            {-1, -1, 0.5f, 1, 0, 1},
                            {1, -1, 0.5f, 1, 1, 1}};
    // Undrawn pixels read back as opaque black, 0xFF000000.
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  }

  DWORD Pixel(const std::vector<DWORD>& pixels, UINT x, UINT y) {
    // Rows are kSize pixels wide; OR-ing in full alpha makes every comparison ignore the alpha
    // byte the back buffer returns.
    return pixels[y * kSize + x] | 0xFF000000;
  }

  // Every object created by Compile and Use, released in TearDown in the order it was added.
  std::vector<IUnknown*> m_objects;
};

// Passes position and uv through unchanged, so the quad's coordinates are its clip coordinates.
const char kPassVertex[] = R"(
struct VS_OUT { float2 uv : TEXCOORD0; float4 pos : POSITION; };
VS_OUT main(float4 pos : POSITION, float2 uv : TEXCOORD0) {
  VS_OUT o;
  o.pos = pos;
  o.uv = uv;
  return o;
}
)";

// Columns 4, 32 and 60 sit in the first, middle and last third of u, so each reads one of c0, c6
// and c17.
TEST_F(ShaderDeviceTest, PixelConstantsArriveInTheirRegisters) {
  Use(kPassVertex, R"(
float4 first : register(c0);
float4 last : register(c17);
float4 middle : register(c6);
float4 main(float2 uv : TEXCOORD0) : COLOR0 {
  return uv.x < 0.33 ? first : (uv.x < 0.66 ? middle : last);
}
)");
  // All 18 registers c0..c17 go up in one call starting at c0; those the program does not name
  // hold grey, so a read from the wrong register shows grey, not black or a primary colour.
  float registers[18][4] = {};
  for (int i = 0; i < 18; ++i) registers[i][3] = 1;  // every other register a dark grey
  for (int i = 0; i < 18; ++i) registers[i][0] = registers[i][1] = registers[i][2] = 0.25f;
  registers[0][0] = 1;  // c0 red
  registers[0][1] = registers[0][2] = 0;
  registers[6][1] = 1;  // c6 green
  registers[6][0] = registers[6][2] = 0;
  registers[17][2] = 1;  // c17 blue
  registers[17][0] = registers[17][1] = 0;
  ASSERT_EQ(m_pDevice->SetPixelShaderConstantF(0, &registers[0][0], 18), D3D_OK);
  DrawFullQuad();

  std::vector<DWORD> pixels = ReadBackBuffer();
  EXPECT_TRUE(NearColor(Pixel(pixels, 4, 32), 0xFFFF0000, 1)) << std::hex << Pixel(pixels, 4, 32);
  EXPECT_TRUE(NearColor(Pixel(pixels, 32, 32), 0xFF00FF00, 1)) << std::hex << Pixel(pixels, 32, 32);
  EXPECT_TRUE(NearColor(Pixel(pixels, 60, 32), 0xFF0000FF, 1)) << std::hex << Pixel(pixels, 60, 32);
}

// The engine uploads its row-vector matrices transposed; mul(v, M) must then be v * M. The
// vertex program's outputs are declared in another order than the pixel program reads them.
TEST_F(ShaderDeviceTest, TransposedMatrixGivesTheRowVectorProductAndStagesLink) {
  Use(R"(
float4x4 M : register(c0);
float4 tint : register(c13);
struct VS_OUT { float2 uv : TEXCOORD1; float4 pos : POSITION; float4 color : COLOR0; };
VS_OUT main(float4 pos : POSITION, float2 uv : TEXCOORD0) {
  VS_OUT o;
  o.pos = mul(pos, M);
  o.color = tint;
  o.uv = float2(0.5, 0);
  return o;
}
)",
      R"(
struct PS_IN { float4 color : COLOR0; float2 uv : TEXCOORD1; };
float4 main(PS_IN i) : COLOR0 { return float4(i.color.r, i.uv.x, i.color.b, 1); }
)");
  // Scale by a quarter, then move by (0.5, 0.5): the quad covers clip [0.25, 0.75] squared.
  const D3DXMATRIX engine(0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1);
  // transposed[column * 4 + row] puts column k of engine into register ck, so dp4 of pos with ck
  // gives component k of pos * engine; corner (-1, 1, 0.5, 1) becomes x = -0.25 + 0.5 = 0.25, y =
  // 0.25 + 0.5 = 0.75.
  float transposed[16];
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) transposed[column * 4 + row] = engine(row, column);
  // Red and blue come from the vertex colour, green from uv.x = 0.5, which gives the 0x80 in the
  // expected 0xFFFF80FF.
  const float tint[4] = {1, 0, 1, 1};
  ASSERT_EQ(m_pDevice->SetVertexShaderConstantF(0, transposed, 4), D3D_OK);
  ASSERT_EQ(m_pDevice->SetVertexShaderConstantF(13, tint, 1), D3D_OK);
  DrawFullQuad();

  // Clip x 0.25..0.75 is pixels 40..55; clip y 0.75..0.25 is rows 8..23.
  std::vector<DWORD> pixels = ReadBackBuffer();
  EXPECT_TRUE(NearColor(Pixel(pixels, 47, 15), 0xFFFF80FF, 2)) << std::hex << Pixel(pixels, 47, 15);
  // One pixel just outside each edge of the square, plus one far from it, must stay at the clear
  // colour.
  for (auto [x, y] : {std::pair{39u, 15u}, {56u, 15u}, {47u, 7u}, {47u, 24u}, {15u, 47u}})
    EXPECT_EQ(Pixel(pixels, x, y), 0xFF000000u) << x << "," << y;
  // The square's corner pixels are drawn, so both edges of the covered range are inclusive.
  EXPECT_NE(Pixel(pixels, 40, 8), 0xFF000000u);
  EXPECT_NE(Pixel(pixels, 55, 23), 0xFF000000u);
}

}  // namespace
