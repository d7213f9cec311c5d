// Xlib's macros (None, Bool, Status) clash with GoogleTest's names, so it stays in this file.
#include "windowreadback.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Returns empty unless the SDL window is backed by an X11 window; SDL_VERSION must fill info first
// for SDL_GetWindowWMInfo to succeed.
std::vector<uint32_t> ReadWindowFromServer(SDL_Window* pWindow, int iWidth, int iHeight) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (pWindow == nullptr || !SDL_GetWindowWMInfo(pWindow, &info) ||
      info.subsystem != SDL_SYSWM_X11) {
    return {};
  }
  Display* pDisplay = info.info.x11.display;
  // XSync waits for the server to finish the requests already sent, so the image reflects the
  // presented frame.
  XSync(pDisplay, False);
  XImage* pImage = XGetImage(pDisplay, info.info.x11.window, 0, 0, static_cast<unsigned>(iWidth),
                             static_cast<unsigned>(iHeight), AllPlanes, ZPixmap);
  if (pImage == nullptr) return {};
  std::vector<uint32_t> pixels;
  pixels.reserve(static_cast<size_t>(iWidth) * static_cast<size_t>(iHeight));
  for (int y = 0; y < iHeight; ++y) {
    for (int x = 0; x < iWidth; ++x) {
      // Keeps the low 24 bits, dropping whatever the visual holds above the colour channels.
      pixels.push_back(static_cast<uint32_t>(XGetPixel(pImage, x, y) & 0xFFFFFF));
    }
  }
  XDestroyImage(pImage);
  return pixels;
}
