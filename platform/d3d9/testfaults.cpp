// Faults for soak runs of whole programs, switched on by environment variables so that no
// program needs a way of its own to ask for them:
//   D3D9_LOSE_DEVICE_AT=N1,N2,...  the N-th Present of the process (counted from 1 over all
//                                  devices) finds its device lost; about a third of a second
//                                  later the device may be reset again.
//   D3D9_GL_DEBUG=1                OpenGL debug contexts; every OpenGL error is reported on
//                                  standard error as "D3D9: OpenGL error: ...".
//   D3D9_GL=4.5|3.3|es3            the only OpenGL the devices ask for (instead of the first
//                                  of these the machine gives): to test each path.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "impl.h"

namespace d3d9 {
namespace {

std::vector<unsigned long> PresentsToFail() {
  std::vector<unsigned long> counts;
  const char* szList = std::getenv("D3D9_LOSE_DEVICE_AT");
  if (szList == nullptr) return counts;
  std::stringstream list(szList);
  std::string item;
  while (std::getline(list, item, ',')) {
    char* pEnd = nullptr;
    const unsigned long count = std::strtoul(item.c_str(), &pEnd, 10);
    if (pEnd != item.c_str() && *pEnd == '\0') counts.push_back(count);
  }
  return counts;
}

void GLAPIENTRY ReportGLError(GLenum, GLenum type, GLuint id, GLenum, GLsizei,
                              const GLchar* szMessage, const void*) {
  if (type == GL_DEBUG_TYPE_ERROR)
    std::fprintf(stderr, "D3D9: OpenGL error %u: %s\n", id, szMessage);
}

}  // namespace

bool ForcedLossAtThisPresent() {
  static const std::vector<unsigned long> s_counts = PresentsToFail();
  static unsigned long s_presents = 0;
  if (s_counts.empty()) return false;
  ++s_presents;
  return std::find(s_counts.begin(), s_counts.end(), s_presents) != s_counts.end();
}

uint64_t ForcedLossEnd() { return SDL_GetTicks64() + 300; }

bool WantGLDebug() {
  const char* szValue = std::getenv("D3D9_GL_DEBUG");
  return szValue != nullptr && *szValue != '\0' && *szValue != '0';
}

const char* ForcedPathName() {
  const char* szValue = std::getenv("D3D9_GL");
  return szValue != nullptr && *szValue != '\0' ? szValue : nullptr;
}

void InstallGLErrorReport() {
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDebugMessageCallback(ReportGLError, nullptr);
  glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
  glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
}

}  // namespace d3d9
