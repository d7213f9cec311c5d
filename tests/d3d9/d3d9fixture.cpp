/*
 * Implements the D3D9Test fixture and the shader-form builders. SetUp opens a 64x64 windowed
 * off-screen device and records the live-object counts. TearDown releases the device, then the
 * Direct3D object, and checks that those counts came back unchanged. The readback helpers copy a
 * render target into a locked system-memory surface. The draw helpers set an FVF and draw a
 * two-triangle strip straight from user memory. ShaderForm lays out one DWORD blob in this order:
 * a header, the GLSL text, the interface counts and tables, the colour name, then optional dialect
 * sections.
 */
#include "d3d9fixture.h"

#include <cstring>

void D3D9Test::SetUp() {
  D3D9SetOffscreen(TRUE);
  // The counts are taken before Direct3DCreate9, so TearDown's comparison covers every object the
  // test created.
  D3D9GetLiveObjects(&m_liveBefore);
  m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
  // GTEST_SKIP leaves SetUp with m_pDevice still null, so TearDown releases only what exists.
  if (!m_pD3D) GTEST_SKIP() << "no display to open OpenGL on";
  m_params.BackBufferWidth = kSize;
  m_params.BackBufferHeight = kSize;
  m_params.BackBufferFormat = D3DFMT_A8R8G8B8;
  m_params.BackBufferCount = 1;
  m_params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  m_params.Windowed = TRUE;
  m_params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  HRESULT hr = m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
                                    &m_params, &m_pDevice);
  ASSERT_EQ(D3D_OK, hr);
}

void D3D9Test::TearDown() {
  if (m_pDevice) {
    // The device goes before the Direct3D object, and each must drop to zero references. Anything
    // a test left bound or unreleased fails here.
    EXPECT_EQ(0u, m_pDevice->Release());
  }
  if (m_pD3D) {
    EXPECT_EQ(0u, m_pD3D->Release());
  }
  D3D9LIVEOBJECTS after;
  D3D9GetLiveObjects(&after);
  EXPECT_EQ(m_liveBefore.Objects, after.Objects);
  EXPECT_EQ(m_liveBefore.GLObjects, after.GLObjects);
}

std::vector<DWORD> D3D9Test::ReadSurface(IDirect3DSurface9* pSurface) {
  D3DSURFACE_DESC desc;
  pSurface->GetDesc(&desc);
  IDirect3DSurface9* pCopy = nullptr;
  // The vector is sized from the surface description, not kSize. Each row copies Width*4 bytes, so
  // pixels are read as 4 bytes each. Rows are copied one at a time because Pitch may be wider than
  // a row.
  std::vector<DWORD> pixels(desc.Width * desc.Height);
  EXPECT_EQ(D3D_OK, m_pDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                           D3DPOOL_SYSTEMMEM, &pCopy, nullptr));
  // GetRenderTargetData moves the target's contents into the system-memory copy, which, unlike the
  // target, is locked here.
  EXPECT_EQ(D3D_OK, m_pDevice->GetRenderTargetData(pSurface, pCopy));
  D3DLOCKED_RECT locked;
  EXPECT_EQ(D3D_OK, pCopy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
  for (UINT y = 0; y < desc.Height; ++y)
    std::memcpy(&pixels[y * desc.Width], static_cast<BYTE*>(locked.pBits) + y * locked.Pitch,
                desc.Width * 4);
  pCopy->UnlockRect();
  pCopy->Release();
  return pixels;
}

std::vector<DWORD> D3D9Test::ReadBackBuffer() {
  IDirect3DSurface9* pBack = nullptr;
  m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack);
  std::vector<DWORD> pixels = ReadSurface(pBack);
  pBack->Release();
  return pixels;
}

void D3D9Test::DrawColorQuad(float x0, float y0, float x1, float y1, D3DCOLOR color, float z) {
  // The order (x0,y1), (x0,y0), (x1,y1), (x1,y0) makes strip triangles 0-1-2 and 1-2-3, which
  // together cover the rectangle. An rhw of 1 marks the vertices as pre-transformed.
  const ColorVertex quad[4] = {
      {x0, y1, z, 1, color}, {x0, y0, z, 1, color}, {x1, y1, z, 1, color}, {x1, y0, z, 1, color}};
  m_pDevice->SetFVF(kColorFVF);
  ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex)));
}

void D3D9Test::DrawTexturedQuad(float x0, float y0, float x1, float y1) {
  const ScreenVertex quad[4] = {
      {x0, y1, 1, 1, 0, 1}, {x0, y0, 1, 1, 0, 0}, {x1, y1, 1, 1, 1, 1}, {x1, y0, 1, 1, 1, 0}};
  m_pDevice->SetFVF(kScreenFVF);
  ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)));
}

void D3D9Test::UseDiffuseStage() {
  m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

IDirect3DTexture9* D3D9Test::MakeManagedTexture(UINT width, UINT height,
                                                const std::vector<DWORD>& texels) {
  IDirect3DTexture9* pTexture = nullptr;
  EXPECT_EQ(D3D_OK, m_pDevice->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                             &pTexture, nullptr));
  D3DLOCKED_RECT locked;
  EXPECT_EQ(D3D_OK, pTexture->LockRect(0, &locked, nullptr, 0));
  for (UINT y = 0; y < height; ++y)
    std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, &texels[y * width], width * 4);
  EXPECT_EQ(D3D_OK, pTexture->UnlockRect(0));
  return pTexture;
}

FormTexts WithEsText(const std::string& glsl, const std::string& glsl330) {
  const std::string version = "#version 330 core\n";
  // glsl330 must start with exactly this line. The ES text swaps it for the ES version and
  // precision lines and keeps the rest.
  EXPECT_EQ(0u, glsl330.compare(0, version.size(), version));
  return {glsl, glsl330,
          "#version 300 es\nprecision highp float;\nprecision highp int;\n" +
              glsl330.substr(version.size())};
}

std::vector<DWORD> ShaderForm(DWORD stage, const FormTexts& texts,
                              const FormInterface& formInterface) {
  const std::string& glsl = texts.glsl;
  const auto length = static_cast<DWORD>(glsl.size());
  const auto inputs = static_cast<DWORD>(formInterface.inputs.size());
  const auto outputs = static_cast<DWORD>(formInterface.outputs.size());
  const auto color = static_cast<DWORD>(formInterface.color.size());
  const DWORD baseSize = D3D9ShaderFormSize(length, inputs, outputs, color);
  const std::pair<DWORD, const std::string*> others[] = {
      {D3D9SHADERFORM_GLSL330, &texts.glsl330}, {D3D9SHADERFORM_GLSL300ES, &texts.glsl300es}};
  DWORD extra = 0;
  for (const auto& [dialect, pText] : others)
    if (!pText->empty()) extra += 8 + ((static_cast<DWORD>(pText->size()) + 3u) & ~3u);
  const D3D9ShaderFormInterface counts = {baseSize + extra, inputs, outputs, color};
  // The blob is zero-filled, so the padding after each text is zero bytes.
  std::vector<DWORD> form(counts.size / 4, 0);
  form[0] = D3D9SHADERFORM_MAGIC;
  form[1] = stage;
  form[2] = length;
  BYTE* pBytes = reinterpret_cast<BYTE*>(form.data());
  // The magic, stage and length DWORDs take the first 12 bytes, and the text follows them.
  std::memcpy(pBytes + 12, glsl.data(), glsl.size());
  // The counts start where D3D9ShaderFormTextSize says the header and text end.
  BYTE* pAt = pBytes + D3D9ShaderFormTextSize(length);
  std::memcpy(pAt, &counts, sizeof(counts));
  pAt += sizeof(counts);
  for (const auto* pRows : {&formInterface.inputs, &formInterface.outputs}) {
    // An empty table's data() may be null, which memcpy may not be given.
    if (pRows->empty()) continue;
    std::memcpy(pAt, pRows->data(), pRows->size() * sizeof(D3D9ShaderFormVariable));
    pAt += pRows->size() * sizeof(D3D9ShaderFormVariable);
  }
  // The colour name is copied without a terminator. An empty name copies nothing.
  std::memcpy(pAt, formInterface.color.data(), formInterface.color.size());
  // Dialect sections begin at baseSize, the size D3D9ShaderFormSize reported for the base part.
  pAt = pBytes + baseSize;
  for (const auto& [dialect, pText] : others) {
    if (pText->empty()) continue;
    // The header stores the unpadded length, while pAt advances by the padded one, matching the
    // bytes counted in extra.
    const D3D9ShaderFormText header = {dialect, static_cast<DWORD>(pText->size())};
    std::memcpy(pAt, &header, sizeof(header));
    std::memcpy(pAt + sizeof(header), pText->data(), pText->size());
    pAt += sizeof(header) + ((header.length + 3u) & ~3u);
  }
  return form;
}
