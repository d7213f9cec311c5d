// Symbolic names of DirectX result codes ("D3DERR_INVALIDCALL", "E_OUTOFMEMORY", ...).
#pragma once

#include "wintypes.h"

// The name of hr, or "Unknown" for a code outside the table. The text is static.
const char* WINAPI DXGetErrorString9A(HRESULT hr);
#define DXGetErrorString9 DXGetErrorString9A
