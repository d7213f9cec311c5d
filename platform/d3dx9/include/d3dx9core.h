// D3DX core objects: the data buffer that compiled shaders and error texts travel in, and the
// sprite that draws pictures in screen space.
#pragma once

#include "d3d9.h"
#include "d3dx9math.h"
#include "wintypes.h"

// "Take this value from the file" / "use the library's choice" for sizes, levels and filters.
#define D3DX_DEFAULT ((UINT)-1)
#define D3DX_DEFAULT_NONPOW2 ((UINT)-2)
#define D3DX_FROM_FILE ((UINT)-3)
#define D3DFMT_FROM_FILE ((D3DFORMAT)-3)

// D3DX's own failure codes (facility 0x876, codes from 2900).
#define D3DXERR_CANNOTMODIFYINDEXBUFFER ((HRESULT)0x88760B54u)
#define D3DXERR_INVALIDMESH ((HRESULT)0x88760B55u)
#define D3DXERR_CANNOTATTRSORT ((HRESULT)0x88760B56u)
#define D3DXERR_SKINNINGNOTSUPPORTED ((HRESULT)0x88760B57u)
#define D3DXERR_TOOMANYINFLUENCES ((HRESULT)0x88760B58u)
#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59u)
#define D3DXERR_LOADEDMESHASNODATA ((HRESULT)0x88760B5Au)
#define D3DXERR_DUPLICATENAMEDFRAGMENT ((HRESULT)0x88760B5Bu)
#define D3DXERR_CANNOTREMOVELASTITEM ((HRESULT)0x88760B5Cu)

// A reference-counted block of bytes. Release frees it at the last reference.
struct ID3DXBuffer : public IUnknown {
  virtual LPVOID WINAPI GetBufferPointer() = 0;
  virtual DWORD WINAPI GetBufferSize() = 0;

 protected:
  ~ID3DXBuffer() = default;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

// A zero-filled buffer of NumBytes bytes with one reference.
HRESULT WINAPI D3DXCreateBuffer(DWORD NumBytes, LPD3DXBUFFER* ppBuffer);

// ---- Sprite ----

#define D3DXSPRITE_DONOTSAVESTATE (1u << 0)
#define D3DXSPRITE_DONOTMODIFY_RENDERSTATE (1u << 1)
#define D3DXSPRITE_OBJECTSPACE (1u << 2)
#define D3DXSPRITE_BILLBOARD (1u << 3)
#define D3DXSPRITE_ALPHABLEND (1u << 4)
#define D3DXSPRITE_SORT_TEXTURE (1u << 5)
#define D3DXSPRITE_SORT_DEPTH_FRONTTOBACK (1u << 6)
#define D3DXSPRITE_SORT_DEPTH_BACKTOFRONT (1u << 7)
#define D3DXSPRITE_DO_NOT_ADDREF_TEXTURE (1u << 8)

// Draws textured rectangles in render-target pixels. Between Begin and End, each Draw places
// the source rectangle of a texture with its centre point at the position, transformed by the
// sprite's transform (row vectors: screen = (corner - centre + position) * transform), its
// texels modulated by the colour. Begin sets the states a sprite needs (alpha blending with
// D3DXSPRITE_ALPHABLEND); End puts back the device states that Begin changed, unless
// D3DXSPRITE_DONOTSAVESTATE was given.
struct ID3DXSprite : public IUnknown {
  virtual HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) = 0;
  virtual HRESULT WINAPI GetTransform(D3DXMATRIX* pTransform) = 0;
  virtual HRESULT WINAPI SetTransform(const D3DXMATRIX* pTransform) = 0;
  virtual HRESULT WINAPI Begin(DWORD Flags) = 0;
  // pSrcRect null: the whole texture. pCenter / pPosition null: the origin.
  virtual HRESULT WINAPI Draw(IDirect3DTexture9* pTexture, const RECT* pSrcRect,
                              const D3DXVECTOR3* pCenter, const D3DXVECTOR3* pPosition,
                              D3DCOLOR Color) = 0;
  virtual HRESULT WINAPI Flush() = 0;
  virtual HRESULT WINAPI End() = 0;
  virtual HRESULT WINAPI OnLostDevice() = 0;
  virtual HRESULT WINAPI OnResetDevice() = 0;

 protected:
  ~ID3DXSprite() = default;
};
typedef ID3DXSprite* LPD3DXSPRITE;

HRESULT WINAPI D3DXCreateSprite(IDirect3DDevice9* pDevice, LPD3DXSPRITE* ppSprite);
