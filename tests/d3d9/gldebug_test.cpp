// The OpenGL error report that soak runs rely on (D3D9_GL_DEBUG): an error made on the
// device's context reaches standard error in the form scripts/soak.sh counts, and ordinary
// drawing makes none.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "d3d9fixture.h"

namespace {

// What scripts/soak.sh counts as an OpenGL error on standard error.
bool SoakSeesGLError(const std::string& err) {
  return err.find("OpenGL error") != std::string::npos;
}

class GLDebugTest : public D3D9Test {
 protected:
  void SetUp() override {
    setenv("D3D9_GL_DEBUG", "1", 1);
    D3D9Test::SetUp();
  }
  void TearDown() override {
    D3D9Test::TearDown();
    unsetenv("D3D9_GL_DEBUG");
  }
};

TEST_F(GLDebugTest, AnOpenGLErrorIsReportedOnStandardError) {
  testing::internal::CaptureStderr();
  // A negative size is an invalid value in every OpenGL the device runs on (ES, unlike core
  // profiles, takes buffer names it never gave out).
  glViewport(0, 0, -1, -1);
  glEnable(0x1234);  // not a capability: an invalid enum
  const GLenum first = glGetError();
  while (glGetError() != GL_NO_ERROR) {}
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(GLenum(GL_NO_ERROR), first) << "the driver took the invalid calls";
  EXPECT_NE(std::string::npos, err.find("D3D9: OpenGL error ")) << err;
  EXPECT_TRUE(SoakSeesGLError(err)) << err;
  EXPECT_EQ(2, std::count(err.begin(), err.end(), '\n')) << "one line per error:\n" << err;
}

TEST_F(GLDebugTest, DrawingAndPresentingMakeNoOpenGLError) {
  testing::internal::CaptureStderr();
  UseDiffuseStage();
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
  ASSERT_EQ(D3D_OK, m_pDevice->BeginScene());
  DrawColorQuad(8, 8, 40, 40, 0xFF00FF00);
  ASSERT_EQ(D3D_OK, m_pDevice->EndScene());
  ReadBackBuffer();
  ASSERT_EQ(D3D_OK, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(SoakSeesGLError(err)) << err;
}

TEST_F(D3D9Test, WithoutTheSwitchOpenGLErrorsStayQuiet) {
  testing::internal::CaptureStderr();
  glEnable(0x1234);
  while (glGetError() != GL_NO_ERROR) {}
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

}  // namespace
