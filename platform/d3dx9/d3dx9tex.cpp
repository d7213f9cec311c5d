// Textures from picture files.
#include "d3dx9tex.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <utility>

#include "picture.h"

namespace {

using d3dx9::Picture;

// These three values take the size from the picture. The size is used as decoded and is not
// rounded to a power of two.
bool IsFromFile(UINT value) {
  return value == 0 || value == D3DX_DEFAULT || value == D3DX_DEFAULT_NONPOW2;
}

std::optional<std::vector<uint8_t>> ReadFile(LPCSTR path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // This reads raw bytes for the decoder. An empty file yields an empty vector, which
  // DecodePicture then judges.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return bytes;
}

D3DFORMAT ChooseFormat(D3DFORMAT asked, bool hasAlpha) {
  // Only the two 32-bit formats are ever produced. A requested X8R8G8B8 or A8R8G8B8 is kept as
  // given, and any other request, such as D3DFMT_R5G6B5, becomes A8R8G8B8.
  if (asked == D3DFMT_A8R8G8B8 || asked == D3DFMT_X8R8G8B8) return asked;
  bool fromFile = asked == D3DFMT_UNKNOWN || asked == static_cast<D3DFORMAT>(D3DX_DEFAULT) ||
                  asked == D3DFMT_FROM_FILE;
  // The "from file" requests give X8R8G8B8 when the picture has no alpha.
  return fromFile && !hasAlpha ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8;
}

UINT ChooseLevels(UINT asked, UINT width, UINT height) {
  UINT full = d3dx9::FullChainLevels(width, height);
  // Zero or D3DX_DEFAULT gives the full chain for the final size. D3DX_FROM_FILE gives one level,
  // and any other count is capped at the full chain.
  if (asked == 0 || asked == D3DX_DEFAULT) return full;
  if (asked == D3DX_FROM_FILE) return 1;
  return std::min(asked, full);
}

void ApplyColorKey(Picture& picture, D3DCOLOR key) {
  // A key of 0 means no keying. Matching compares all 32 bits, alpha included, and each match
  // becomes 0, transparent black.
  if (key == 0) return;
  std::replace(picture.texels.begin(), picture.texels.end(), key, 0u);
}

// X8R8G8B8 texels read as opaque whatever the file held.
void MakeOpaque(Picture& picture) {
  // This runs after keying, so in an X8R8G8B8 texture keyed texels end up as 0xFF000000, opaque
  // black.
  for (uint32_t& texel : picture.texels) texel |= 0xFF000000u;
}

HRESULT WriteLevel(IDirect3DTexture9* texture, UINT level, const Picture& picture) {
  D3DLOCKED_RECT locked;
  // Rows are copied one at a time because Pitch may be larger than width * 4.
  HRESULT hr = texture->LockRect(level, &locked, nullptr, 0);
  if (FAILED(hr)) return hr;
  auto* row = static_cast<uint8_t*>(locked.pBits);
  for (UINT y = 0; y < picture.height; ++y, row += locked.Pitch)
    std::memcpy(row, picture.texels.data() + size_t{y} * picture.width, picture.width * 4u);
  return texture->UnlockRect(level);
}

// Level 0 is the picture; each further level is box-filtered from the one above.
HRESULT WriteChain(IDirect3DTexture9* texture, Picture picture) {
  DWORD levels = texture->GetLevelCount();
  for (DWORD level = 0; level < levels; ++level) {
    // Each level is halved from the previous level, not from the original. The picture is held by
    // value, so the caller's copy is untouched.
    if (level > 0) picture = d3dx9::HalveBox(picture);
    HRESULT hr = WriteLevel(texture, level, picture);
    if (FAILED(hr)) return hr;
  }
  return D3D_OK;
}

// Default-pool textures cannot be locked (unless dynamic): the levels go through a
// system-memory copy and UpdateTexture, as on the real device. The picture is taken over, not
// copied: a large one would otherwise be held twice beside the level being written.
HRESULT FillTexture(IDirect3DDevice9* device, IDirect3DTexture9* texture, UINT levels, DWORD usage,
                    D3DFORMAT format, D3DPOOL pool, Picture picture) {
  // Managed and system-memory textures, and dynamic ones, are locked and written directly.
  if (pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC))
    return WriteChain(texture, std::move(picture));
  IDirect3DTexture9* staging = nullptr;
  // The staging texture has the same size, levels and format in system memory. Once created, it is
  // released on every path.
  HRESULT hr = device->CreateTexture(picture.width, picture.height, levels, 0, format,
                                     D3DPOOL_SYSTEMMEM, &staging, nullptr);
  if (FAILED(hr)) return hr;
  hr = WriteChain(staging, std::move(picture));
  if (SUCCEEDED(hr)) hr = device->UpdateTexture(staging, texture);
  staging->Release();
  return hr;
}

// The info describes the decoded file, before keying or resizing. MipLevels is always 1.
void FillInfo(D3DXIMAGE_INFO* info, const Picture& picture) {
  if (info == nullptr) return;
  info->Width = picture.width;
  info->Height = picture.height;
  info->Depth = 1;
  info->MipLevels = 1;
  info->Format = picture.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  info->ResourceType = D3DRTYPE_TEXTURE;
  info->ImageFileFormat = picture.fileFormat;
}

HRESULT Load(IDirect3DDevice9* pDevice, LPCSTR pSrcFile, UINT Width, UINT Height, UINT MipLevels,
             DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter, D3DCOLOR ColorKey,
             D3DXIMAGE_INFO* pSrcInfo, IDirect3DTexture9** ppTexture) {
  std::optional<std::vector<uint8_t>> bytes = ReadFile(pSrcFile);
  if (!bytes) return D3DERR_NOTFOUND;
  std::optional<Picture> picture = d3dx9::DecodePicture(bytes->data(), bytes->size());
  bytes.reset();  // the file's bytes are not needed beside the texels and the levels
  if (!picture) return D3DXERR_INVALIDDATA;
  // The info is filled before the colour key, opacity and resize change the picture.
  FillInfo(pSrcInfo, *picture);

  D3DFORMAT format = ChooseFormat(Format, picture->hasAlpha);
  ApplyColorKey(*picture, ColorKey);
  if (format == D3DFMT_X8R8G8B8) MakeOpaque(*picture);
  UINT width = IsFromFile(Width) ? picture->width : Width;
  UINT height = IsFromFile(Height) ? picture->height : Height;
  if (width != picture->width || height != picture->height) {
    // The low byte of Filter selects the filter. Only none or point gives nearest sampling, so
    // D3DX_DEFAULT, whose low byte is 0xFF, does not.
    bool nearest = (Filter & 0xFFu) == D3DX_FILTER_NONE || (Filter & 0xFFu) == D3DX_FILTER_POINT;
    *picture = d3dx9::Resample(*picture, width, height, nearest);
  }

  // The level count follows the final size, not the file's size.
  UINT levels = ChooseLevels(MipLevels, width, height);
  IDirect3DTexture9* texture = nullptr;
  HRESULT hr =
      pDevice->CreateTexture(width, height, levels, Usage, format, Pool, &texture, nullptr);
  if (FAILED(hr)) return hr;
  hr = FillTexture(pDevice, texture, levels, Usage, format, Pool, std::move(*picture));
  // On a failed fill the new texture is released and *ppTexture stays null.
  if (FAILED(hr)) {
    texture->Release();
    return hr;
  }
  *ppTexture = texture;
  return D3D_OK;
}

}  // namespace

HRESULT WINAPI D3DXCreateTextureFromFileExA(IDirect3DDevice9* pDevice, LPCSTR pSrcFile, UINT Width,
                                            UINT Height, UINT MipLevels, DWORD Usage,
                                            D3DFORMAT Format, D3DPOOL Pool, DWORD Filter, DWORD,
                                            D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                            PALETTEENTRY*, IDirect3DTexture9** ppTexture) {
  // The output is cleared first, so every failure leaves it null.
  if (ppTexture != nullptr) *ppTexture = nullptr;
  if (pDevice == nullptr || pSrcFile == nullptr || ppTexture == nullptr) return D3DERR_INVALIDCALL;
  // Explicit sizes above kMaxPictureSize are refused before the file is read. Sizes taken from the
  // file are not checked here.
  if ((!IsFromFile(Width) && Width > d3dx9::kMaxPictureSize) ||
      (!IsFromFile(Height) && Height > d3dx9::kMaxPictureSize))
    return D3DERR_INVALIDCALL;
  try {
    return Load(pDevice, pSrcFile, Width, Height, MipLevels, Usage, Format, Pool, Filter, ColorKey,
                pSrcInfo, ppTexture);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WINAPI D3DXCreateTextureFromFileA(IDirect3DDevice9* pDevice, LPCSTR pSrcFile,
                                          IDirect3DTexture9** ppTexture) {
  // Everything comes from the file: size, full mip chain and format. The texture goes in the
  // managed pool with the default filter and no colour key.
  return D3DXCreateTextureFromFileExA(pDevice, pSrcFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                      0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                      D3DX_DEFAULT, 0, nullptr, nullptr, ppTexture);
}
