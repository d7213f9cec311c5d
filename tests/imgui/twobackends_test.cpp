// Dear ImGui's own demo window drawn two independent ways, compared pixel by pixel: through the
// toolkit's Direct3D 9 renderer on our Direct3D 9 substitute, and through its OpenGL 3 renderer
// on plain OpenGL. Both draw the same frames of the same interface (same fonts, same clock, no
// input), so every difference is a fault of one path.
#include <gtest/gtest.h>

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <cstdint>
#include <vector>

#include "d3d9.h"
#include "d3d9substitute.h"
#include "imgui.h"
#include "imgui_impl_dx9.h"
#include "imgui_impl_opengl3.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kFrames = 4;  // windows settle their sizes over the first frames
constexpr uint32_t kBackground = 0xFF203040;

using Picture = std::vector<uint32_t>;  // 0xAARRGGBB, top row first

// One frame of the demo window, in a context set up the same way for both paths.
void BuildFrame() {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(kWidth, kHeight);
  io.DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
  // The demo places itself on its first frame; afterwards it is moved into the picture.
  ImGui::SetWindowPos("Dear ImGui Demo", ImVec2(20, 20));
  ImGui::SetWindowSize("Dear ImGui Demo", ImVec2(600, 440));
  ImGui::ShowDemoWindow();
  ImGui::Render();
}

ImGuiContext* NewContext() {
  ImGuiContext* pContext = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::StyleColorsDark();
  return pContext;
}

// Returns an empty picture when the substitute cannot run here.
Picture DrawThroughDirect3D9() {
  D3D9SetOffscreen(TRUE);
  IDirect3D9* pD3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (!pD3D) return {};
  D3DPRESENT_PARAMETERS params{};
  params.BackBufferWidth = kWidth;
  params.BackBufferHeight = kHeight;
  params.BackBufferFormat = D3DFMT_A8R8G8B8;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.Windowed = TRUE;
  IDirect3DDevice9* pDevice = nullptr;
  Picture picture;
  if (pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                         &pDevice) == D3D_OK) {
    ImGuiContext* pContext = NewContext();
    ImGui_ImplDX9_Init(pDevice);
    for (int frame = 0; frame < kFrames; ++frame) {
      ImGui_ImplDX9_NewFrame();
      BuildFrame();
      pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0);
      pDevice->BeginScene();
      ImGui_ImplDX9_RenderDrawData(ImGui::GetDrawData());
      pDevice->EndScene();
    }
    picture.resize(static_cast<size_t>(kWidth) * kHeight);
    EXPECT_EQ(D3D_OK, D3D9ReadBackBuffer(pDevice, picture.data(), kWidth * 4));
    ImGui_ImplDX9_Shutdown();
    ImGui::DestroyContext(pContext);
    EXPECT_EQ(0u, pDevice->Release());
  }
  pD3D->Release();
  D3D9SetOffscreen(FALSE);
  return picture;
}

Picture DrawThroughOpenGL() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return {};
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* pWindow =
      SDL_CreateWindow("", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = pWindow ? SDL_GL_CreateContext(pWindow) : nullptr;
  Picture picture;
  if (context) {
    SDL_GL_MakeCurrent(pWindow, context);
    // A framebuffer object of exactly the picture's size, whatever the hidden window got.
    GLuint texture = 0, fbo = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ImGuiContext* pContext = NewContext();
    ImGui_ImplOpenGL3_Init("#version 330 core");
    for (int frame = 0; frame < kFrames; ++frame) {
      ImGui_ImplOpenGL3_NewFrame();
      BuildFrame();
      glViewport(0, 0, kWidth, kHeight);
      glClearColor(((kBackground >> 16) & 0xFF) / 255.0f, ((kBackground >> 8) & 0xFF) / 255.0f,
                   (kBackground & 0xFF) / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
    // GL's rows run bottom-up: read them, then put the top row first.
    Picture rows(static_cast<size_t>(kWidth) * kHeight);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    picture.resize(rows.size());
    for (int y = 0; y < kHeight; ++y)
      std::copy_n(&rows[static_cast<size_t>(kHeight - 1 - y) * kWidth], kWidth,
                  &picture[static_cast<size_t>(y) * kWidth]);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(pContext);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    SDL_GL_DeleteContext(context);
  }
  if (pWindow) SDL_DestroyWindow(pWindow);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return picture;
}

struct Comparison {
  double iou;             // drawn pixels in both / drawn pixels in either
  double meanDifference;  // mean absolute channel difference over every pixel, 0..255
  double farPixels;       // share of pixels with a channel more than 32 apart
};

// A pixel counts as drawn when a channel moved more than rounding from the background.
bool Drawn(uint32_t pixel) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) -
                 static_cast<int>((kBackground >> shift) & 0xFF)) > 8)
      return true;
  return false;
}

Comparison Compare(const Picture& a, const Picture& b) {
  size_t both = 0, either = 0, far = 0;
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    const bool drawnA = Drawn(a[i]), drawnB = Drawn(b[i]);
    both += drawnA && drawnB;
    either += drawnA || drawnB;
    int largest = 0;
    for (int shift : {0, 8, 16}) {
      const int d = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                             static_cast<int>((b[i] >> shift) & 0xFF));
      sum += d;
      largest = std::max(largest, d);
    }
    far += largest > 32;
  }
  return {either ? static_cast<double>(both) / either : 1.0, sum / (a.size() * 3.0),
          static_cast<double>(far) / a.size()};
}

TEST(ImGuiBackends, DemoWindowThroughDirect3D9MatchesOpenGL) {
  const Picture direct3d = DrawThroughDirect3D9();
  if (direct3d.empty()) GTEST_SKIP() << "no display to open OpenGL on";
  const Picture opengl = DrawThroughOpenGL();
  ASSERT_EQ(direct3d.size(), opengl.size());
  const Comparison c = Compare(direct3d, opengl);
  RecordProperty("iou", std::to_string(c.iou));
  RecordProperty("mean_difference", std::to_string(c.meanDifference));
  std::printf("coverage IoU %.5f, mean channel difference %.4f, pixels more than 32 apart %.5f%%\n",
              c.iou, c.meanDifference, c.farPixels * 100.0);
  // The window covers most of the picture: a blank or shifted frame cannot pass.
  size_t drawn = 0;
  for (uint32_t pixel : direct3d) drawn += Drawn(pixel);
  EXPECT_GT(drawn, direct3d.size() / 2);
  // Measured here: IoU 1.0, mean difference 0.03 (rounding of blended edges), no far pixel.
  EXPECT_GT(c.iou, 0.999);
  EXPECT_LT(c.meanDifference, 0.25);
  EXPECT_LT(c.farPixels, 0.0005);
}

}  // namespace
