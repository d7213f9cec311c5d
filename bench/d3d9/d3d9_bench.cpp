// The Direct3D 9 substitute against the same work written directly in OpenGL, in one run:
// draw calls of a small indexed mesh, a full-screen textured quad at 640x480, and the frame
// read back as a capture does.
// Run under a display (Xvfb); the ratio of the paired figures is the substitute's cost.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <vector>

#include "d3d9.h"
#include "d3d9shaderform.h"
#include "d3d9substitute.h"

namespace {

// The size of both scenes' targets; the raw quad's vertex program hard-codes half of these (320,
// 240).
constexpr int kWidth = 640, kHeight = 480;
// Each iteration issues this many draws, and the items-processed figure counts draws.
constexpr int kDrawsPerIteration = 100;

// Used both by the substitute (through Form) and by RawScene::Link. The position is dotted with
// constant rows c[0] to c[3], so the identity in kIdentity passes it through unchanged, and uv is
// taken from its x and y.
const char kVertexGlsl[] = R"(#version 450 core
layout(std140, binding = 0) uniform VertexConstants { vec4 c[256]; } vc;
layout(location = 0) in vec4 position;
layout(location = 1) out vec2 uv;
out gl_PerVertex { vec4 gl_Position; };
void d3d9_program_main() {
  gl_Position = vec4(dot(position, vc.c[0]), dot(position, vc.c[1]), dot(position, vc.c[2]),
                     dot(position, vc.c[3]));
  uv = position.xy;
}
)";

// The sampled texel is multiplied by constant c[0], so with kWhite it comes out unchanged. Uniform
// bindings 0 and 1 match RawScene's ubo[0] and ubo[1].
const char kPixelGlsl[] = R"(#version 450 core
layout(std140, binding = 1) uniform PixelConstants { vec4 c[256]; } pc;
layout(binding = 0) uniform sampler2D s0;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec4 color;
void d3d9_program_main() { color = texture(s0, uv) * pc.c[0]; }
)";

// The form of a program with one input and one output, and the name of its colour output.
std::vector<DWORD> Form(DWORD stage, const char* glsl, D3D9ShaderFormVariable input,
                        D3D9ShaderFormVariable output, const char* color) {
  // These lengths exclude the terminating zero, so the text is stored without it.
  const auto length = static_cast<DWORD>(std::strlen(glsl));
  const auto colorLength = static_cast<DWORD>(std::strlen(color));
  // Declares one input, one output and the colour name's length; D3D9ShaderFormSize gives the
  // total byte size from the same figures.
  const D3D9ShaderFormInterface counts = {D3D9ShaderFormSize(length, 1, 1, colorLength), 1, 1,
                                          colorLength};
  // The form is zero-filled DWORDs, so any padding after the text stays zero.
  std::vector<DWORD> form(counts.size / 4, 0);
  // A three-DWORD header (magic, stage, text length), with the GLSL text starting at byte 12.
  form[0] = D3D9SHADERFORM_MAGIC;
  form[1] = stage;
  form[2] = length;
  BYTE* pAt = reinterpret_cast<BYTE*>(form.data());
  std::memcpy(pAt + 12, glsl, length);
  // Measured from the start of the form, this places the interface block where
  // D3D9ShaderFormTextSize puts it. Counts, input, output and the colour name then follow back to
  // back; for the vertex form the name is "" and copies nothing.
  pAt += D3D9ShaderFormTextSize(length);
  std::memcpy(pAt, &counts, sizeof(counts));
  std::memcpy(pAt + sizeof(counts), &input, sizeof(input));
  std::memcpy(pAt + sizeof(counts) + sizeof(input), &output, sizeof(output));
  std::memcpy(pAt + sizeof(counts) + sizeof(input) + sizeof(output), color, colorLength);
  return form;
}

// A 4x4 grid of quads: 32 triangles over 25 vertices, the size of a small scene mesh.
void MakeMesh(std::vector<float>* pVertices, std::vector<WORD>* pIndices) {
  // A 5 x 5 grid from -0.1 to 0.1 in steps of 0.05, each vertex four floats (z 0.5, w 1), which
  // makes 16 bytes, the stride used by both scenes.
  for (int y = 0; y <= 4; ++y)
    for (int x = 0; x <= 4; ++x)
      pVertices->insert(pVertices->end(), {x * 0.05f - 0.1f, y * 0.05f - 0.1f, 0.5f, 1.0f});
  for (WORD y = 0; y < 4; ++y)
    for (WORD x = 0; x < 4; ++x) {
      // For each quad, vertex i is its lower-left corner, giving triangles (i, i+1, i+5) and (i+1,
      // i+6, i+5); at x = y = 0 these are 0,1,5 and 1,6,5. Sixteen quads give 96 indices, or 32
      // triangles.
      WORD i = static_cast<WORD>(y * 5 + x);
      pIndices->insert(pIndices->end(), {i, static_cast<WORD>(i + 1), static_cast<WORD>(i + 5),
                                         static_cast<WORD>(i + 1), static_cast<WORD>(i + 6),
                                         static_cast<WORD>(i + 5)});
    }
}

// The mesh, texture and programs are built through the substitute's Direct3D 9 interfaces. Open
// fills the pointers in order and may stop part way, so Close skips any that are still null.
struct SubstituteScene {
  IDirect3D9* pD3D = nullptr;
  IDirect3DDevice9* pDevice = nullptr;
  IDirect3DVertexShader9* pVS = nullptr;
  IDirect3DPixelShader9* pPS = nullptr;
  IDirect3DVertexDeclaration9* pDecl = nullptr;
  IDirect3DVertexBuffer9* pVB = nullptr;
  IDirect3DIndexBuffer9* pIB = nullptr;
  IDirect3DTexture9* pTexture = nullptr;

  bool Open() {
    // Set before Direct3DCreate9 so the device draws off-screen.
    D3D9SetOffscreen(TRUE);
    pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!pD3D) return false;
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = kWidth;
    params.BackBufferHeight = kHeight;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = TRUE;
    if (FAILED(pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &params, &pDevice)))
      return false;
    // The vertex form takes a vec4 at location 0 and outputs a vec2 at location 1. The pixel form
    // takes that vec2 and writes a vec4 at location 0 named "color", matching the layouts in the
    // GLSL.
    const DWORD vec2 = D3D9SHADERFORM_TYPE(D3D9SHADERFORM_FLOAT, 2);
    const DWORD vec4 = D3D9SHADERFORM_TYPE(D3D9SHADERFORM_FLOAT, 4);
    std::vector<DWORD> vs = Form(D3D9SHADERFORM_VERTEX, kVertexGlsl, {0, vec4}, {1, vec2}, "");
    std::vector<DWORD> ps = Form(D3D9SHADERFORM_PIXEL, kPixelGlsl, {1, vec2}, {0, vec4}, "color");
    pDevice->CreateVertexShader(vs.data(), &pVS);
    pDevice->CreatePixelShader(ps.data(), &pPS);
    // One FLOAT4 position at offset 0 of stream 0, matching the 16-byte stride set before drawing.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    pDevice->CreateVertexDeclaration(elements, &pDecl);
    std::vector<float> vertices;
    std::vector<WORD> indices;
    MakeMesh(&vertices, &indices);
    void* pData = nullptr;
    // Sizes are in bytes: 100 floats make 400 bytes here, and 96 indices make 192 bytes below.
    pDevice->CreateVertexBuffer(static_cast<UINT>(vertices.size() * 4), D3DUSAGE_WRITEONLY, 0,
                                D3DPOOL_DEFAULT, &pVB, nullptr);
    pVB->Lock(0, 0, &pData, 0);
    std::memcpy(pData, vertices.data(), vertices.size() * 4);
    pVB->Unlock();
    pDevice->CreateIndexBuffer(static_cast<UINT>(indices.size() * 2), D3DUSAGE_WRITEONLY,
                               D3DFMT_INDEX16, D3DPOOL_DEFAULT, &pIB, nullptr);
    pIB->Lock(0, 0, &pData, 0);
    std::memcpy(pData, indices.data(), indices.size() * 2);
    pIB->Unlock();
    // Every byte of the 256 x 256 texture is 0x80, the same bytes RawScene uploads.
    pDevice->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture, nullptr);
    D3DLOCKED_RECT locked;
    pTexture->LockRect(0, &locked, nullptr, 0);
    std::memset(locked.pBits, 0x80, 256 * 256 * 4);
    pTexture->UnlockRect(0);
    pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    return true;
  }

  void Close() {
    // Released in the reverse order of creation, with the device and then Direct3D last.
    for (IUnknown* pObject :
         std::initializer_list<IUnknown*>{pTexture, pIB, pVB, pDecl, pPS, pVS, pDevice, pD3D})
      if (pObject) pObject->Release();
  }
};

// The same mesh, programs, texture and 640 x 480 target built with direct OpenGL 4.5 calls, drawn
// into a framebuffer instead of a window.
struct RawScene {
  SDL_Window* pWindow = nullptr;
  SDL_GLContext context = nullptr;
  GLuint program = 0, vao = 0, vb = 0, ib = 0, ubo[2] = {}, texture = 0, target = 0, fbo = 0;
  GLuint quadProgram = 0, quadVB = 0;

  static GLuint Compile(GLenum stage, const char* glsl) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &glsl, nullptr);
    glCompileShader(shader);
    return shader;
  }

  // The shader objects are deleted once they are linked, since the program no longer needs them.
  static GLuint Link(const char* vs, const char* ps) {
    GLuint program = glCreateProgram();
    GLuint v = Compile(GL_VERTEX_SHADER, vs), p = Compile(GL_FRAGMENT_SHADER, ps);
    glAttachShader(program, v);
    glAttachShader(program, p);
    glLinkProgram(program);
    glDeleteShader(v);
    glDeleteShader(p);
    return program;
  }

  bool Open() {
    // A 4.5 core context, which the direct-state-access calls below (glCreate*, glNamed*) need.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // The hidden 16 x 16 window only carries the context; drawing goes to fbo.
    pWindow = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!pWindow) return false;
    context = SDL_GL_CreateContext(pWindow);
    if (!context) return false;
    program = Link(kVertexGlsl, kPixelGlsl);
    std::vector<float> vertices;
    std::vector<WORD> indices;
    MakeMesh(&vertices, &indices);
    glCreateVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glCreateBuffers(1, &vb);
    glNamedBufferData(vb, static_cast<GLsizeiptr>(vertices.size() * 4), vertices.data(),
                      GL_STATIC_DRAW);
    glCreateBuffers(1, &ib);
    glNamedBufferData(ib, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
                      GL_STATIC_DRAW);
    // Attribute 0 reads four floats at offset 0 through binding 0; the vertex buffer is attached
    // to that binding by each benchmark.
    glEnableVertexArrayAttrib(vao, 0);
    glVertexArrayAttribFormat(vao, 0, 4, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, 0, 0);
    glVertexArrayElementBuffer(vao, ib);
    // Each buffer is 4096 bytes, which is 256 vec4 of 16 bytes, matching the c[256] arrays at
    // bindings 0 and 1.
    for (GLuint i = 0; i < 2; ++i) {
      glCreateBuffers(1, &ubo[i]);
      glNamedBufferData(ubo[i], 4096, nullptr, GL_DYNAMIC_DRAW);
      glBindBufferBase(GL_UNIFORM_BUFFER, i, ubo[i]);
    }
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, 256, 256);
    std::vector<BYTE> texels(256 * 256 * 4, 0x80);
    // GL_BGRA matches the byte order of D3DFMT_A8R8G8B8 on the substitute's texture.
    glTextureSubImage2D(texture, 0, 0, 0, 256, 256, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTextureUnit(0, texture);
    // A 640 x 480 texture behind fbo, bound with a viewport of the same size, so draws land there
    // and not in the small window.
    glCreateTextures(GL_TEXTURE_2D, 1, &target);
    glTextureStorage2D(target, 1, GL_RGBA8, kWidth, kHeight);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, target, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, kWidth, kHeight);
    return true;
  }

  void Close() {
    if (context) SDL_GL_DeleteContext(context);
    if (pWindow) SDL_DestroyWindow(pWindow);
  }
};

// Four rows that make the vertex program pass positions through, and a multiplier of 1 for the
// pixel program.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kWhite[4] = {1, 1, 1, 1};

void BM_SubstituteSmallMeshDraws(benchmark::State& state) {
  SubstituteScene scene;
  if (!scene.Open()) {
    state.SkipWithError("no display");
    scene.Close();
    return;
  }
  IDirect3DDevice9* pDevice = scene.pDevice;
  // State is set once before timing, so only the constants and the draw are repeated.
  pDevice->SetVertexDeclaration(scene.pDecl);
  pDevice->SetVertexShader(scene.pVS);
  pDevice->SetPixelShader(scene.pPS);
  pDevice->SetStreamSource(0, scene.pVB, 0, 16);
  pDevice->SetIndices(scene.pIB);
  pDevice->SetTexture(0, scene.pTexture);
  for (auto _ : state) {
    for (int i = 0; i < kDrawsPerIteration; ++i) {
      // Per draw what the renderer does per range: constants, then the draw.
      pDevice->SetVertexShaderConstantF(0, kIdentity, 4);
      pDevice->SetPixelShaderConstantF(0, kWhite, 1);
      // Reads 25 vertices from index 0 and draws 32 triangles, the whole of MakeMesh's grid.
      pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 25, 0, 32);
    }
    // Waits for all queued GL work, so each iteration includes the drawing of its 100 draws.
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kDrawsPerIteration);
  scene.Close();
}
BENCHMARK(BM_SubstituteSmallMeshDraws)->Unit(benchmark::kMillisecond);

void BM_RawGLSmallMeshDraws(benchmark::State& state) {
  RawScene scene;
  if (!scene.Open()) {
    state.SkipWithError("no display");
    scene.Close();
    return;
  }
  glUseProgram(scene.program);
  glVertexArrayVertexBuffer(scene.vao, 0, scene.vb, 0, 16);
  for (auto _ : state) {
    for (int i = 0; i < kDrawsPerIteration; ++i) {
      // Updates the same constants as the substitute does, 64 bytes of rows and 16 bytes of
      // colour, then draws the 96 indices.
      glNamedBufferSubData(scene.ubo[0], 0, sizeof(kIdentity), kIdentity);
      glNamedBufferSubData(scene.ubo[1], 0, sizeof(kWhite), kWhite);
      glDrawElements(GL_TRIANGLES, 96, GL_UNSIGNED_SHORT, nullptr);
    }
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kDrawsPerIteration);
  scene.Close();
}
BENCHMARK(BM_RawGLSmallMeshDraws)->Unit(benchmark::kMillisecond);

// Six floats (24 bytes): a pre-transformed position with rhw, then u and v, laid out for
// D3DFVF_XYZRHW | D3DFVF_TEX1.
struct QuadVertex {
  float x, y, z, rhw, u, v;
};

void BM_SubstituteFullScreenTexturedQuad(benchmark::State& state) {
  SubstituteScene scene;
  if (!scene.Open()) {
    state.SkipWithError("no display");
    scene.Close();
    return;
  }
  IDirect3DDevice9* pDevice = scene.pDevice;
  // A strip of bottom-left, top-left, bottom-right and top-right corners in pixel coordinates with
  // y pointing down, so v = 1 at the bottom.
  const QuadVertex quad[4] = {{0, kHeight, 1, 1, 0, 1},
                              {0, 0, 1, 1, 0, 0},
                              {kWidth, kHeight, 1, 1, 1, 1},
                              {kWidth, 0, 1, 1, 1, 0}};
  IDirect3DVertexBuffer9* pQuad = nullptr;
  void* pData = nullptr;
  pDevice->CreateVertexBuffer(sizeof(quad), D3DUSAGE_WRITEONLY, D3DFVF_XYZRHW | D3DFVF_TEX1,
                              D3DPOOL_DEFAULT, &pQuad, nullptr);
  pQuad->Lock(0, 0, &pData, 0);
  std::memcpy(pData, quad, sizeof(quad));
  pQuad->Unlock();
  pDevice->SetTexture(0, scene.pTexture);
  // The fixed-function stage outputs only the texture colour, and no culling lets both strip
  // triangles draw whatever their winding.
  pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  pDevice->SetStreamSource(0, pQuad, 0, sizeof(QuadVertex));
  for (auto _ : state) {
    pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    glFinish();
  }
  // Counts the pixels covered: 640 x 480 = 307,200 per iteration.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  // Unbinds the stream so the device no longer refers to the buffer that is released next.
  pDevice->SetStreamSource(0, nullptr, 0, 0);
  pQuad->Release();
  scene.Close();
}
BENCHMARK(BM_SubstituteFullScreenTexturedQuad)->Unit(benchmark::kMillisecond);

// Maps pixel coordinates to clip space: x from 0 to 640 becomes -1 to 1, and y from 0 to 480
// becomes 1 to -1. Both z and rhw are ignored.
const char kQuadVertexGlsl[] = R"(#version 450 core
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 texcoord;
layout(location = 1) out vec2 uv;
void main() {
  gl_Position = vec4(position.x / 320.0 - 1.0, 1.0 - position.y / 240.0, 0.0, 1.0);
  uv = texcoord;
}
)";

const char kQuadPixelGlsl[] = R"(#version 450 core
layout(binding = 0) uniform sampler2D s0;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec4 color;
void main() { color = texture(s0, uv); }
)";

void BM_RawGLFullScreenTexturedQuad(benchmark::State& state) {
  RawScene scene;
  if (!scene.Open()) {
    state.SkipWithError("no display");
    scene.Close();
    return;
  }
  const QuadVertex quad[4] = {{0, kHeight, 1, 1, 0, 1},
                              {0, 0, 1, 1, 0, 0},
                              {kWidth, kHeight, 1, 1, 1, 1},
                              {kWidth, 0, 1, 1, 1, 0}};
  GLuint program = RawScene::Link(kQuadVertexGlsl, kQuadPixelGlsl);
  GLuint vb = 0;
  glCreateBuffers(1, &vb);
  glNamedBufferData(vb, sizeof(quad), quad, GL_STATIC_DRAW);
  glEnableVertexArrayAttrib(scene.vao, 1);
  // Attribute 1 reads u and v at byte 16, after x, y, z and rhw. With the 24-byte stride at
  // binding 0, attribute 0 still reads the first four floats.
  glVertexArrayAttribFormat(scene.vao, 1, 2, GL_FLOAT, GL_FALSE, 16);
  glVertexArrayAttribBinding(scene.vao, 1, 0);
  glVertexArrayVertexBuffer(scene.vao, 0, vb, 0, sizeof(QuadVertex));
  glUseProgram(program);
  for (auto _ : state) {
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  scene.Close();
}
BENCHMARK(BM_RawGLFullScreenTexturedQuad)->Unit(benchmark::kMillisecond);

// Reading the frame back, as a capture does after every frame: with the tight pitch, and with
// rows padded by `range(0)` bytes (then each row must still match the tight read).
void BM_SubstituteReadBackBuffer(benchmark::State& state) {
  SubstituteScene scene;
  if (!scene.Open()) {
    state.SkipWithError("no display");
    scene.Close();
    return;
  }
  IDirect3DDevice9* pDevice = scene.pDevice;
  // A known clear colour gives every row the same content to compare.
  pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 10, 20, 30), 1.0f, 0);
  // The pitch is 2560 bytes plus padding: 2560, 2624 and 2562 for the three arguments.
  const INT pitch = kWidth * 4 + static_cast<INT>(state.range(0));
  std::vector<BYTE> tight(static_cast<size_t>(kWidth) * kHeight * 4);
  std::vector<BYTE> frame(static_cast<size_t>(pitch) * kHeight);
  // A single tight read before timing serves as the reference.
  D3D9ReadBackBuffer(pDevice, tight.data(), kWidth * 4);
  for (auto _ : state) {
    D3D9ReadBackBuffer(pDevice, frame.data(), pitch);
    benchmark::DoNotOptimize(frame.data());
  }
  // Only the first 2560 bytes of each padded row are compared, so the padding bytes are free to
  // differ.
  for (int row = 0; row < kHeight; ++row)
    if (std::memcmp(&frame[static_cast<size_t>(row) * pitch],
                    &tight[static_cast<size_t>(row) * kWidth * 4], kWidth * 4) != 0) {
      state.SkipWithError("padded rows differ from the tight read");
      break;
    }
  // Counts image bytes only, not the padding.
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
  scene.Close();
}
// Padding of 2 makes a pitch that is not a multiple of 4, besides the tight and 64-byte cases.
BENCHMARK(BM_SubstituteReadBackBuffer)->Arg(0)->Arg(64)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
