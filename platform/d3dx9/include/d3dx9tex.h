// Textures from picture files: PNG, JPEG, TGA and BMP.
#pragma once

#include "d3d9.h"
#include "d3dx9core.h"

#define D3DX_FILTER_NONE (1u << 0)
#define D3DX_FILTER_POINT (2u << 0)
#define D3DX_FILTER_LINEAR (3u << 0)
#define D3DX_FILTER_TRIANGLE (4u << 0)
#define D3DX_FILTER_BOX (5u << 0)
#define D3DX_FILTER_MIRROR_U (1u << 16)
#define D3DX_FILTER_MIRROR_V (2u << 16)
#define D3DX_FILTER_MIRROR_W (4u << 16)
#define D3DX_FILTER_MIRROR (7u << 16)
#define D3DX_FILTER_DITHER (1u << 19)

typedef enum _D3DXIMAGE_FILEFORMAT {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3,
  D3DXIFF_DDS = 4,
  D3DXIFF_PPM = 5,
  D3DXIFF_DIB = 6,
  D3DXIFF_HDR = 7,
  D3DXIFF_PFM = 8,
  D3DXIFF_FORCE_DWORD = 0x7fffffff
} D3DXIMAGE_FILEFORMAT;

typedef struct _D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
} D3DXIMAGE_INFO;

// Only pointers to palettes appear here; no palettized format is ever made.
struct tagPALETTEENTRY;
typedef struct tagPALETTEENTRY PALETTEENTRY;

// Loads a picture into a new texture of the device:
//   Width, Height: 0, D3DX_DEFAULT or D3DX_DEFAULT_NONPOW2 keep the picture's own size (the
//     device takes any size); other values resample the picture to that size.
//   MipLevels: 0 or D3DX_DEFAULT make the full chain down to 1x1, D3DX_FROM_FILE one level,
//     otherwise at most that many; levels below 0 are box-filtered from the level above.
//   Format: D3DFMT_UNKNOWN, D3DX_DEFAULT or D3DFMT_FROM_FILE choose D3DFMT_A8R8G8B8 for a
//     picture with alpha, D3DFMT_X8R8G8B8 otherwise; X8R8G8B8 and A8R8G8B8 are kept as asked,
//     any other format becomes A8R8G8B8.
//   Usage, Pool: as for IDirect3DDevice9::CreateTexture.
//   Filter: D3DX_FILTER_NONE or D3DX_FILTER_POINT resample to nearest texels, any other
//     filter bilinearly (only used when the size changes). MipFilter: levels are box-filtered.
//   ColorKey: when not 0, texels of exactly this A8R8G8B8 colour become transparent black.
//   pSrcInfo: optional, receives what the file holds. pPalette: ignored.
// Results: D3D_OK; D3DERR_INVALIDCALL for missing arguments; D3DERR_NOTFOUND when the file
// cannot be read; D3DXERR_INVALIDDATA when it is not a picture this library decodes;
// E_OUTOFMEMORY; or the failure of CreateTexture, LockRect or UpdateTexture.
HRESULT WINAPI D3DXCreateTextureFromFileExA(IDirect3DDevice9* pDevice, LPCSTR pSrcFile, UINT Width,
                                            UINT Height, UINT MipLevels, DWORD Usage,
                                            D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                            DWORD MipFilter, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                            IDirect3DTexture9** ppTexture);

// The picture's size and format, full mip chain, managed pool.
HRESULT WINAPI D3DXCreateTextureFromFileA(IDirect3DDevice9* pDevice, LPCSTR pSrcFile,
                                          IDirect3DTexture9** ppTexture);
