// Result codes used inside the library.
#pragma once

#include "d3dx9core.h"
#include "wintypes.h"

#if __has_include("d3d9.h")
#include "d3d9.h"
#else
#define D3D_OK S_OK
#define D3DERR_NOTFOUND ((HRESULT)0x88760866u)
#define D3DERR_INVALIDCALL ((HRESULT)0x8876086Cu)
#endif
