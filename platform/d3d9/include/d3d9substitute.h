// Operations of our Direct3D 9 substitute that Direct3D itself does not have: rendering
// off screen, reading back presented frames, forcing device loss in tests and counting live
// objects. Devices draw into the SDL window behind their window handle (win32sdl.h).
#pragma once

#include "d3d9.h"

// Devices created while this is TRUE render into a hidden window's off-screen back buffer,
// whatever window they are given, and show nothing. Pixels are the same as on screen.
void D3D9SetOffscreen(BOOL bOffscreen);
BOOL D3D9GetOffscreen();

// Called inside every successful Present, before the frame is shown, with the device whose
// back buffer holds the frame (read it with D3D9ReadBackBuffer). Null removes the hook.
typedef void (*D3D9PresentHook)(IDirect3DDevice9* pDevice, void* pUser);
void D3D9SetPresentHook(D3D9PresentHook pfnHook, void* pUser);

// Copies the back buffer, top row first, as A8R8G8B8 (bytes B, G, R, A) into pBits, one row
// every Pitch bytes. Width and height are the back buffer's (GetBackBuffer + GetDesc).
HRESULT D3D9ReadBackBuffer(IDirect3DDevice9* pDevice, void* pBits, INT Pitch);

// Simulates what a lost full-screen device goes through. TRUE: the device is lost
// (TestCooperativeLevel and Present answer D3DERR_DEVICELOST). FALSE afterwards: the device
// may be reset (TestCooperativeLevel answers D3DERR_DEVICENOTRESET until Reset succeeds).
HRESULT D3D9SetDeviceLost(IDirect3DDevice9* pDevice, BOOL bLost);

// Objects alive in the whole process: Direct3D objects of this library (the Direct3D object,
// devices and every resource, declaration and shader, whether or not the program still
// holds a reference) and OpenGL object names it created and has not deleted.
typedef struct _D3D9LIVEOBJECTS {
  UINT Objects;
  UINT GLObjects;
} D3D9LIVEOBJECTS;
void D3D9GetLiveObjects(D3D9LIVEOBJECTS* pLive);
