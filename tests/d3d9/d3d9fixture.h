// A 64x64 off-screen device and helpers to draw simple scenes and read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d9.h"
#include "d3d9shaderform.h"
#include "d3d9substitute.h"

struct ScreenVertex {
  float x, y, z, rhw;
  float u, v;
};

struct ColorVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
};

constexpr DWORD kScreenFVF = D3DFVF_XYZRHW | D3DFVF_TEX1;
constexpr DWORD kColorFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

class D3D9Test : public ::testing::Test {
 protected:
  static constexpr UINT kSize = 64;

  void SetUp() override;
  void TearDown() override;

  // Every pixel of a render-target surface, top row first, as 0xAARRGGBB.
  std::vector<DWORD> ReadSurface(IDirect3DSurface9* pSurface);
  std::vector<DWORD> ReadBackBuffer();
  DWORD BackBufferPixel(UINT x, UINT y) { return ReadBackBuffer()[y * kSize + x]; }

  // A quad of pre-transformed vertices covering [x0, x1) x [y0, y1), drawn as a strip.
  void DrawColorQuad(float x0, float y0, float x1, float y1, D3DCOLOR color, float z = 0.5f);
  void DrawTexturedQuad(float x0, float y0, float x1, float y1);
  // Stage 0 passes the vertex colour (colour and alpha) through.
  void UseDiffuseStage();
  IDirect3DTexture9* MakeManagedTexture(UINT width, UINT height, const std::vector<DWORD>& texels);

  IDirect3D9* m_pD3D = nullptr;
  IDirect3DDevice9* m_pDevice = nullptr;
  D3DPRESENT_PARAMETERS m_params{};
  D3D9LIVEOBJECTS m_liveBefore{};
};

// What a form made by hand declares of its program's interface (d3d9shaderform.h).
struct FormInterface {
  std::vector<D3D9ShaderFormVariable> inputs, outputs;
  std::string color;  // the vec4 written to COLOR0
};
constexpr DWORD kFormVec2 = D3D9SHADERFORM_TYPE(D3D9SHADERFORM_FLOAT, 2);
constexpr DWORD kFormVec4 = D3D9SHADERFORM_TYPE(D3D9SHADERFORM_FLOAT, 4);

// A program as the compiler writes it: GLSL 4.50 and the same program in GLSL 3.30 and GLSL ES
// 3.00 (any text may be left out).
struct FormTexts {
  std::string glsl;
  std::string glsl330;
  std::string glsl300es;
};

// `texts` with the GLSL ES 3.00 text made from the GLSL 3.30 one, for programs without vertex
// inputs (which the ES text declares otherwise).
FormTexts WithEsText(const std::string& glsl, const std::string& glsl330);

// The compiled shader form (d3d9shaderform.h) around GLSL texts and their interface.
std::vector<DWORD> ShaderForm(DWORD stage, const FormTexts& texts,
                              const FormInterface& formInterface = {});
