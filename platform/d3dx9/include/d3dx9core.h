// D3DX core objects: the data buffer that compiled shaders and error texts travel in.
#pragma once

#include "wintypes.h"

// D3DX's own failure codes (facility 0x876, codes from 2900).
#define D3DXERR_CANNOTMODIFYINDEXBUFFER ((HRESULT)0x88760B54u)
#define D3DXERR_INVALIDMESH ((HRESULT)0x88760B55u)
#define D3DXERR_CANNOTATTRSORT ((HRESULT)0x88760B56u)
#define D3DXERR_SKINNINGNOTSUPPORTED ((HRESULT)0x88760B57u)
#define D3DXERR_TOOMANYINFLUENCES ((HRESULT)0x88760B58u)
#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59u)
#define D3DXERR_LOADEDMESHHASNODATA ((HRESULT)0x88760B5Au)
#define D3DXERR_DUPLICATENAMEDFRAGMENT ((HRESULT)0x88760B5Bu)
#define D3DXERR_CANNOTREMOVELASTITEM ((HRESULT)0x88760B5Cu)

// A reference-counted block of bytes. Release frees it at the last reference.
struct ID3DXBuffer {
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObj) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual LPVOID GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;

 protected:
  ~ID3DXBuffer() = default;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

// A zero-filled buffer of NumBytes bytes with one reference.
HRESULT WINAPI D3DXCreateBuffer(DWORD NumBytes, LPD3DXBUFFER* ppBuffer);
