// Direct3DCreate9 and the IDirect3D9 object: display modes from SDL, device creation.
#include <algorithm>

#include "device.h"
#include "direct3d9.h"
#include "win32sdl.h"

namespace d3d9 {

namespace {

// Sizes programs of the Direct3D 9 era ask for full screen, offered on every screen they fit
// on; where the screen has no such mode the device scales the picture to the screen instead.
const UINT kClassicSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};

std::vector<D3DDISPLAYMODE> ScreenModes(int bits, D3DFORMAT format) {
  std::vector<D3DDISPLAYMODE> modes;
  int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
    int modeBits = SDL_BYTESPERPIXEL(mode.format) * 8;
    if (bits != 0 && modeBits != bits) continue;
    modes.push_back({static_cast<UINT>(mode.w), static_cast<UINT>(mode.h),
                     static_cast<UINT>(mode.refresh_rate), format});
  }
  return modes;
}

bool HasSize(const std::vector<D3DDISPLAYMODE>& modes, UINT width, UINT height) {
  return std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& mode) {
    return mode.Width == width && mode.Height == height;
  });
}

}  // namespace

std::vector<D3DDISPLAYMODE> DisplayModes(D3DFORMAT format) {
  int bits = format == D3DFMT_X8R8G8B8 ? 32 : format == D3DFMT_R5G6B5 ? 16 : 0;
  if (bits == 0) return {};
  std::vector<D3DDISPLAYMODE> modes = ScreenModes(bits, format);
  SDL_DisplayMode desktop;
  if (bits == 32 && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    for (const auto& size : kClassicSizes) {
      if (size[0] > static_cast<UINT>(desktop.w) || size[1] > static_cast<UINT>(desktop.h) ||
          HasSize(modes, size[0], size[1]))
        continue;
      modes.push_back({size[0], size[1], static_cast<UINT>(desktop.refresh_rate), format});
    }
  }
  // Direct3D lists modes from the smallest up; SDL lists them from the largest down.
  std::sort(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    if (a.Width != b.Width) return a.Width < b.Width;
    if (a.Height != b.Height) return a.Height < b.Height;
    return a.RefreshRate < b.RefreshRate;
  });
  return modes;
}

bool ScreenHasMode(UINT width, UINT height) {
  return HasSize(ScreenModes(0, D3DFMT_X8R8G8B8), width, height);
}

Direct3D9::Direct3D9() { CountObject(1); }

Direct3D9::~Direct3D9() { CountObject(-1); }

ULONG Direct3D9::Release() {
  ULONG refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

UINT Direct3D9::GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) {
  if (Adapter != 0) return 0;
  return static_cast<UINT>(DisplayModes(Format).size());
}

HRESULT Direct3D9::EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode,
                                    D3DDISPLAYMODE* pMode) {
  if (Adapter != 0 || !pMode) return D3DERR_INVALIDCALL;
  std::vector<D3DDISPLAYMODE> modes = DisplayModes(Format);
  if (modes.empty()) return D3DERR_NOTAVAILABLE;
  if (Mode >= modes.size()) return D3DERR_INVALIDCALL;
  *pMode = modes[Mode];
  return D3D_OK;
}

HRESULT Direct3D9::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) {
  SDL_DisplayMode mode;
  if (Adapter != 0 || !pMode) return D3DERR_INVALIDCALL;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return D3DERR_NOTAVAILABLE;
  *pMode = {static_cast<UINT>(mode.w), static_cast<UINT>(mode.h),
            static_cast<UINT>(mode.refresh_rate), D3DFMT_X8R8G8B8};
  return D3D_OK;
}

HRESULT Direct3D9::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                                DWORD /*BehaviorFlags*/, D3DPRESENT_PARAMETERS* pParams,
                                IDirect3DDevice9** ppDevice) {
  if (!ppDevice) return D3DERR_INVALIDCALL;
  *ppDevice = nullptr;
  if (Adapter != 0 || !pParams) return D3DERR_INVALIDCALL;
  if (DeviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  HWND hWindow = pParams->hDeviceWindow ? pParams->hDeviceWindow : hFocusWindow;
  // The device keeps the window's SDL side alive as long as its GL context may use it.
  SDL_Window* pWindow =
      hWindow && !GetSettings().offscreen ? Win32RetainSDLWindow(hWindow) : nullptr;
  Device* pDevice = nullptr;
  HRESULT hr = Device::Create(this, pWindow, pParams, &pDevice);
  if (SUCCEEDED(hr)) *ppDevice = pDevice;
  return hr;
}

}  // namespace d3d9

IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion) {
  // 31 is the summer-2003 interface and 32 the final one; both describe this interface.
  if (SDKVersion != 31 && SDKVersion != D3D_SDK_VERSION) return nullptr;
  // Video stays up for the rest of the process, as the window calls keep it.
  if (!Win32InitVideo()) return nullptr;
  return new d3d9::Direct3D9();
}
