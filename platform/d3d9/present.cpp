// Presentation, the cooperative level (device loss) and Reset, which applies new present
// parameters to the back buffer, the automatic depth buffer and the window.
#include <cstring>
#include <vector>

#include "device.h"
#include "direct3d9.h"
#include "win32sdl.h"

namespace d3d9 {

// Checks and completes the parameters on a copy, so a refused call leaves the caller's struct
// untouched. On success it writes the completed values back to the caller and into m_params. Only
// one back-buffer surface ever exists, whatever BackBufferCount says.
HRESULT Device::ApplyPresentParameters(D3DPRESENT_PARAMETERS* pParams) {
  if (!pParams || pParams->BackBufferCount > 3 || pParams->MultiSampleType != D3DMULTISAMPLE_NONE)
    return D3DERR_INVALIDCALL;
  D3DPRESENT_PARAMETERS params = *pParams;
  // A count of 0 means one back buffer. Counts 1 to 3 are accepted, but they only bound the
  // indices that GetBackBuffer takes.
  if (params.BackBufferCount == 0) params.BackBufferCount = 1;
  if (params.BackBufferFormat == D3DFMT_UNKNOWN && params.Windowed)
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
  if (params.BackBufferFormat != D3DFMT_A8R8G8B8 && params.BackBufferFormat != D3DFMT_X8R8G8B8)
    return D3DERR_INVALIDCALL;
  // A windowed device given a zero side takes that side from the window's current size.
  // Full-screen parameters must give both sides.
  if ((params.BackBufferWidth == 0 || params.BackBufferHeight == 0) && params.Windowed &&
      m_pWindow) {
    int width = 0, height = 0;
    SDL_GetWindowSize(m_pWindow, &width, &height);
    if (params.BackBufferWidth == 0) params.BackBufferWidth = static_cast<UINT>(width);
    if (params.BackBufferHeight == 0) params.BackBufferHeight = static_cast<UINT>(height);
  }
  if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0) return D3DERR_INVALIDCALL;
  FormatInfo depthInfo;
  if (params.EnableAutoDepthStencil &&
      (!LookUpFormat(params.AutoDepthStencilFormat, &depthInfo) || !depthInfo.depth))
    return D3DERR_INVALIDCALL;

  // The first call creates the back buffer and later calls reuse the same object. Surface pointers
  // handed out earlier therefore stay valid across Reset, and only the size, format and storage
  // change.
  if (!m_pBackBuffer) {
    D3DSURFACE_DESC desc = {params.BackBufferFormat, D3DRTYPE_SURFACE,       D3DUSAGE_RENDERTARGET,
                            D3DPOOL_DEFAULT,         D3DMULTISAMPLE_NONE,    0,
                            params.BackBufferWidth,  params.BackBufferHeight};
    Surface::Create(this, desc, false, &m_pBackBuffer);
    m_pBackBuffer->MakeDeviceOwned();
  } else {
    m_pBackBuffer->Resize(params.BackBufferWidth, params.BackBufferHeight, params.BackBufferFormat);
  }
  // The automatic depth buffer is always rebuilt, and it is dropped when EnableAutoDepthStencil is
  // off. It takes the back buffer's final size, so a zero width resolved from the window above
  // also sizes the depth buffer.
  delete m_pAutoDepth;
  m_pAutoDepth = nullptr;
  if (params.EnableAutoDepthStencil) {
    D3DSURFACE_DESC desc = {params.AutoDepthStencilFormat, D3DRTYPE_SURFACE,
                            D3DUSAGE_DEPTHSTENCIL,         D3DPOOL_DEFAULT,
                            D3DMULTISAMPLE_NONE,           0,
                            params.BackBufferWidth,        params.BackBufferHeight};
    Surface::Create(this, desc, false, &m_pAutoDepth);
    m_pAutoDepth->MakeDeviceOwned();
  }

  // An off-screen device never touches the window's mode. Windowed parameters undo any earlier
  // full-screen state.
  if (m_pWindow && !GetSettings().offscreen) {
    if (!params.Windowed)
      EnterFullscreen(params.BackBufferWidth, params.BackBufferHeight,
                      params.FullScreen_RefreshRateInHz);
    else
      LeaveFullscreen();
  }
  // D3DPRESENT_INTERVAL_IMMEDIATE turns vsync off, and every other interval waits for one refresh.
  if (m_presentPath == PresentPath::kGLWindow)
    SDL_GL_SetSwapInterval(params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  *pParams = params;
  m_params = params;
  return D3D_OK;
}

// A real mode switch where the screen has the size. Otherwise the window covers its screen at
// the screen's own resolution while the program goes on seeing its own size
// (Win32SetScaledClient): placed and sized by hand as well as marked full screen, since without
// a window manager nobody acts on the mark.
void Device::EnterFullscreen(UINT width, UINT height, UINT refreshRate) {
  // Switching between a scaled full screen and a real mode switch first undoes the current one.
  // Otherwise the saved window rectangle or the display mode would be left behind.
  const bool scaled = !ScreenHasMode(width, height);
  if (m_fullscreen && scaled != m_scaled) LeaveFullscreen();
  if (scaled) {
    // The windowed rectangle is saved only on entry from windowed mode. A second scaled entry
    // keeps the first saved rectangle for LeaveFullscreen to restore.
    if (!m_fullscreen) {
      SDL_GetWindowPosition(m_pWindow, &m_windowedRect.x, &m_windowedRect.y);
      SDL_GetWindowSize(m_pWindow, &m_windowedRect.w, &m_windowedRect.h);
    }
    SDL_Rect screen{};
    // A negative display index (an error) falls back to display 0.
    SDL_GetDisplayBounds(SDL_max(SDL_GetWindowDisplayIndex(m_pWindow), 0), &screen);
    Win32SetScaledClient(m_pWindow, static_cast<int>(width), static_cast<int>(height));
    SDL_SetWindowPosition(m_pWindow, screen.x, screen.y);
    SDL_SetWindowSize(m_pWindow, screen.w, screen.h);
    SDL_SetWindowFullscreen(m_pWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_DisplayMode mode = {SDL_PIXELFORMAT_RGB888, static_cast<int>(width),
                            static_cast<int>(height), static_cast<int>(refreshRate), nullptr};
    SDL_SetWindowDisplayMode(m_pWindow, &mode);
    SDL_SetWindowFullscreen(m_pWindow, SDL_WINDOW_FULLSCREEN);
  }
  m_scaled = scaled;
  m_fullscreen = true;
}

void Device::LeaveFullscreen() {
  // Leaving is a no-op when the device is not full screen, so Reset may call it for every windowed
  // request.
  if (!m_fullscreen) return;
  SDL_SetWindowFullscreen(m_pWindow, 0);
  // Only the scaled path moved and resized the window by hand, so only it restores the rectangle
  // and clears the scaled client size.
  if (m_scaled) {
    SDL_SetWindowSize(m_pWindow, m_windowedRect.w, m_windowedRect.h);
    SDL_SetWindowPosition(m_pWindow, m_windowedRect.x, m_windowedRect.y);
    Win32SetScaledClient(m_pWindow, 0, 0);
  }
  m_fullscreen = m_scaled = false;
}

int SDLCALL Device::WatchWindow(void* pUser, SDL_Event* pEvent) {
  // A full-screen device is lost while its window is minimised or out of focus.
  Device* pDevice = static_cast<Device*>(pUser);
  // Only events for this device's own window count, and only while it is full screen. A windowed
  // device is never lost through focus.
  if (pEvent->type != SDL_WINDOWEVENT || !pDevice->m_fullscreen ||
      pEvent->window.windowID != SDL_GetWindowID(pDevice->m_pWindow))
    return 0;
  switch (pEvent->window.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_FOCUS_LOST: pDevice->SetLost(true); break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_FOCUS_GAINED: pDevice->SetLost(false); break;
    default: break;
  }
  return 0;
}

HRESULT Device::SetLost(bool lost) {
  // Losing always gives kLost. Regaining only moves kLost to kNotReset, so a device still in kOk
  // or already waiting in kNotReset keeps its state, and only a successful Reset returns it to
  // kOk.
  if (lost)
    m_coop = CoopState::kLost;
  else if (m_coop == CoopState::kLost)
    m_coop = CoopState::kNotReset;
  return D3D_OK;
}

HRESULT Device::TestCooperativeLevel() {
  // A forced loss has an end time in SDL ticks, with 0 meaning none. It is checked here, the call
  // a program polls, and once the time passes the device moves on to kNotReset.
  if (m_forcedLossEnd != 0 && SDL_GetTicks64() >= m_forcedLossEnd) {
    m_forcedLossEnd = 0;
    SetLost(false);
  }
  switch (m_coop) {
    case CoopState::kLost: return D3DERR_DEVICELOST;
    case CoopState::kNotReset: return D3DERR_DEVICENOTRESET;
    default: return D3D_OK;
  }
}

HRESULT Device::GetDirect3D(IDirect3D9** ppD3D9) {
  if (!ppD3D9) return D3DERR_INVALIDCALL;
  m_pD3D->AddRef();
  *ppD3D9 = m_pD3D;
  return D3D_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* pParams) {
  if (!pParams) return D3DERR_INVALIDCALL;
  // A lost device cannot be reset until the loss ends, as in Direct3D.
  if (m_coop == CoopState::kLost) return D3DERR_DEVICELOST;
  // As in Direct3D, a refused Reset leaves the device waiting for a successful one.
  if (m_resetBlockers > 0) {
    m_coop = CoopState::kNotReset;
    return D3DERR_INVALIDCALL;
  }
  // The context is made current and all bindings are dropped before the surfaces are resized or
  // replaced.
  MakeCurrent();
  UnbindAll();
  HRESULT hr = ApplyPresentParameters(pParams);
  if (FAILED(hr)) {
    m_coop = CoopState::kNotReset;
    return hr;
  }
  // The render states return to their defaults only after the parameters have been applied. A
  // failed Reset leaves the states as they were and the device waiting in kNotReset.
  ResetStates();
  m_coop = CoopState::kOk;
  return D3D_OK;
}

SDL_Rect Device::PictureRect(int windowWidth, int windowHeight) const {
  // Unscaled, the picture fills the window. Scaled, Win32FitPicture places the back buffer's
  // picture inside the larger window.
  if (!m_scaled) return SDL_Rect{0, 0, windowWidth, windowHeight};
  return Win32FitPicture(windowWidth, windowHeight, static_cast<int>(m_params.BackBufferWidth),
                         static_cast<int>(m_params.BackBufferHeight));
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*) {
  // A device that is not rendering answers as lost without drawing anything. A forced loss starts
  // at the chosen Present and returns the same error.
  if (!IsRendering()) return D3DERR_DEVICELOST;
  if (ForcedLossAtThisPresent()) {
    SetLost(true);
    m_forcedLossEnd = ForcedLossEnd();
    return D3DERR_DEVICELOST;
  }
  MakeCurrent();
  const Settings& settings = GetSettings();
  // The hook runs before the blit and the swap, so it reads the frame the program rendered, still
  // in the back buffer.
  if (settings.presentHook) settings.presentHook(this, settings.presentUser);
  UINT width = m_params.BackBufferWidth, height = m_params.BackBufferHeight;
  if (m_presentPath == PresentPath::kGLWindow) {
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(m_pGLWindow, &windowWidth, &windowHeight);
    const SDL_Rect picture = PictureRect(windowWidth, windowHeight);
    ScratchFramebuffer(0, m_pBackBuffer, GL_READ_FRAMEBUFFER);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    // The last draw's write mask must not reach the window.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // A scaled picture may not cover the whole window. The rest is cleared to black so the
    // previous frame's borders do not stay.
    if (m_scaled) {
      static const GLfloat kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      glClearBufferfv(GL_COLOR, 0, kBlack);
    }
    // The window's rows run bottom-up in GL: the top row of the frame goes to the top.
    glBlitFramebuffer(0, 0, static_cast<GLint>(width), static_cast<GLint>(height), picture.x,
                      windowHeight - picture.y, picture.x + picture.w,
                      windowHeight - picture.y - picture.h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // The device's own framebuffer is bound again for drawing. The scissor and colour mask changes
    // above are undone through m_statesDirty, which makes the next draw resend its states.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
    m_statesDirty = true;
    SDL_GL_SwapWindow(m_pGLWindow);
  } else if (m_presentPath == PresentPath::kWindowSurface) {
    // Without GL on the window, the frame is read back into memory and blitted with SDL. The bytes
    // B, G, R, A per pixel match SDL_PIXELFORMAT_ARGB8888 on a little-endian host.
    std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 4);
    ReadBackBuffer(pixels.data(), static_cast<INT>(width * 4));
    SDL_Surface* pFrame = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), static_cast<int>(width), static_cast<int>(height), 32,
        static_cast<int>(width * 4), SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* pWindowSurface = SDL_GetWindowSurface(m_pWindow);
    if (pFrame && pWindowSurface) {
      SDL_Rect picture = PictureRect(pWindowSurface->w, pWindowSurface->h);
      if (m_scaled)
        SDL_FillRect(pWindowSurface, nullptr, SDL_MapRGB(pWindowSurface->format, 0, 0, 0));
      // Without blending, the frame's alpha channel does not mix it with what the window surface
      // held.
      SDL_SetSurfaceBlendMode(pFrame, SDL_BLENDMODE_NONE);
      SDL_BlitScaled(pFrame, nullptr, pWindowSurface, &picture);
      SDL_UpdateWindowSurface(m_pWindow);
    }
    SDL_FreeSurface(pFrame);
  }
  return D3D_OK;
}

HRESULT Device::ReadBackBuffer(void* pBits, INT pitch) {
  UINT width = m_params.BackBufferWidth, height = m_params.BackBufferHeight;
  // The pitch must hold at least a whole row of 4-byte pixels. For example, width 800 needs at
  // least 3200.
  if (pitch < static_cast<INT>(width * 4)) return D3DERR_INVALIDCALL;
  MakeCurrent();
  // A capture reads every frame: a pitch of whole pixels lets GL write the rows straight into
  // the caller's memory (as the pack row length), with no frame-sized staging copy.
  if (pitch % 4 == 0) {
    // The row length is given in pixels. For example, a pitch of 3208 for width 800 becomes a row
    // length of 802, so each 3200-byte row is followed by 8 untouched bytes. The row length goes
    // back to 0 afterwards so other reads pack tightly.
    glPixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
    ReadTextureLevel(m_pBackBuffer->GLTexture(), 0, static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE, pBits);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return D3D_OK;
  }
  // A pitch that is not a multiple of 4 cannot be expressed as a pixel row length, so the frame is
  // read tightly and copied row by row.
  std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 4);
  ReadTextureLevel(m_pBackBuffer->GLTexture(), 0, static_cast<GLsizei>(width),
                   static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  for (UINT row = 0; row < height; ++row)
    std::memcpy(static_cast<BYTE*>(pBits) + static_cast<size_t>(row) * static_cast<UINT>(pitch),
                pixels.data() + static_cast<size_t>(row) * width * 4, width * 4);
  return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE,
                              IDirect3DSurface9** ppBackBuffer) {
  if (!ppBackBuffer) return D3DERR_INVALIDCALL;
  *ppBackBuffer = nullptr;
  // Every valid index returns the same single back-buffer surface with a new reference.
  if (iSwapChain != 0 || iBackBuffer >= m_params.BackBufferCount) return D3DERR_INVALIDCALL;
  m_pBackBuffer->AddRef();
  *ppBackBuffer = m_pBackBuffer;
  return D3D_OK;
}

}  // namespace d3d9
