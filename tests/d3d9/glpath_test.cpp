// D3D9_GL, which chooses the OpenGL path of the devices: the tests of the other paths run
// the whole suite under it, so it must really switch, and a name of no path must still give a
// device.
#include <epoxy/gl.h>

#include <cstdlib>
#include <string>

#include "d3d9fixture.h"

namespace {

constexpr D3DCOLOR kRed = 0xFFFF0000;

class GLPathTest : public D3D9Test {
 protected:
  void SetUp() override {}
  void TearDown() override {
    if (m_pDevice || m_pD3D) D3D9Test::TearDown();
    if (m_saved.empty())
      unsetenv("D3D9_GL");
    else
      setenv("D3D9_GL", m_saved.c_str(), 1);
  }
  void OpenWith(const char* szPath) {
    const char* szSaved = std::getenv("D3D9_GL");
    m_saved = szSaved ? szSaved : "";
    setenv("D3D9_GL", szPath, 1);
    D3D9Test::SetUp();
  }

  std::string m_saved;
};

// Only the 4.5 path sets GL's clip origin to Direct3D's: the others flip y in their programs.
TEST_F(GLPathTest, TheVariableChoosesThePath) {
  const struct {
    const char* path;
    GLint origin;
    bool es;
  } cases[] = {
      {"4.5", GL_UPPER_LEFT, false}, {"3.3", GL_LOWER_LEFT, false}, {"es3", GL_LOWER_LEFT, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    OpenWith(c.path);
    if (!HasFatalFailure()) {
      EXPECT_EQ(c.es, !epoxy_is_desktop_gl());
      if (epoxy_is_desktop_gl() && epoxy_gl_version() >= 45) {
        GLint origin = 0;
        glGetIntegerv(GL_CLIP_ORIGIN, &origin);
        EXPECT_EQ(c.origin, origin);
      }
      m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0);
      EXPECT_EQ(kRed, BackBufferPixel(1, 1));
    }
    D3D9Test::TearDown();
    m_pDevice = nullptr;
    m_pD3D = nullptr;
  }
}

TEST_F(GLPathTest, ANameOfNoPathIsSaidAndAnyPathServes) {
  testing::internal::CaptureStderr();
  OpenWith("2.1");
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(nullptr, m_pDevice);
  EXPECT_NE(std::string::npos, err.find("D3D9_GL=2.1 is no OpenGL path")) << err;
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0);
  EXPECT_EQ(kRed, BackBufferPixel(1, 1));
}

}  // namespace
