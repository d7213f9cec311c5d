// The IDirect3D9 object.
#pragma once

#include "impl.h"

namespace d3d9 {

// Whether the screen itself has a mode of this size; the classic sizes DisplayModes adds where
// it has none are shown scaled.
bool ScreenHasMode(UINT width, UINT height);

class Direct3D9 final : public IDirect3D9 {
 public:
  Direct3D9();
  HRESULT WINAPI QueryInterface(REFIID, void** ppvObj) override {
    if (ppvObj) *ppvObj = nullptr;
    return E_NOINTERFACE;
  }
  ULONG WINAPI AddRef() override { return ++m_refs; }
  ULONG WINAPI Release() override;
  UINT WINAPI GetAdapterCount() override { return 1; }
  UINT WINAPI GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) override;
  HRESULT WINAPI EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode,
                                  D3DDISPLAYMODE* pMode) override;
  HRESULT WINAPI GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override;
  HRESULT WINAPI CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                              DWORD BehaviorFlags, D3DPRESENT_PARAMETERS* pPresentationParameters,
                              IDirect3DDevice9** ppReturnedDeviceInterface) override;

 private:
  ~Direct3D9();
  ULONG m_refs = 1;
};

}  // namespace d3d9
