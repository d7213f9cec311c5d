// Surfaces, textures, vertex and index buffers, vertex declarations, shader objects.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "d3d9shaderform.h"
#include "device.h"

namespace d3d9 {
namespace {

// Level sizes never drop below 1. For example, a side of 64 at level 8 gives max(1, 0) = 1.
UINT LevelSize(UINT size, UINT level) { return std::max(1u, size >> level); }

// Counts levels until both sides reach 1. For example, 256x64 gives 9 levels, with widths from 256
// down to 1 and heights 64, 32, ... 1, 1, 1, 1.
UINT FullChain(UINT width, UINT height) {
  UINT levels = 1;
  while ((width >> levels) > 0 || (height >> levels) > 0) ++levels;
  return levels;
}

// The next smaller mip level of a level of byte channels. The box filter averages each 2x2 block
// as two rounded halvings, across each row, then down: the same bytes as Mesa's drivers give,
// and the same on every driver. Point filtering takes the block's first texel. A side of odd
// length drops its last row or column, as level sizes round down; a side of length 1 is not
// averaged along.
std::vector<BYTE> HalveLevel(const std::vector<BYTE>& source, UINT width, UINT height,
                             UINT bytesPerPixel, bool point) {
  const UINT halfWidth = LevelSize(width, 1), halfHeight = LevelSize(height, 1);
  // A side of length 1 has step 0, so x1 equals x0 (or y1 equals y0) and the average reads the
  // same texel twice.
  const UINT stepX = width > 1 ? 1 : 0, stepY = height > 1 ? 1 : 0;
  auto at = [&](UINT x, UINT y, UINT c) {
    return static_cast<UINT>(source[(static_cast<size_t>(y) * width + x) * bytesPerPixel + c]);
  };
  std::vector<BYTE> half(static_cast<size_t>(halfWidth) * halfHeight * bytesPerPixel);
  BYTE* pOut = half.data();
  for (UINT y = 0; y < halfHeight; ++y)
    for (UINT x = 0; x < halfWidth; ++x)
      for (UINT c = 0; c < bytesPerPixel; ++c) {
        // For example, a 5x1 level halves to 2x1. Output x=1 averages source columns 2 and 3, and
        // column 4 is dropped. With values 1 and 2, top = (1+2+1)>>1 = 2, bottom is the same, and
        // the result is (2+2+1)>>1 = 2.
        const UINT x0 = x << stepX, y0 = y << stepY, x1 = x0 + stepX, y1 = y0 + stepY;
        if (point) {
          *pOut++ = static_cast<BYTE>(at(x0, y0, c));
          continue;
        }
        const UINT top = (at(x0, y0, c) + at(x1, y0, c) + 1) >> 1;
        const UINT bottom = (at(x0, y1, c) + at(x1, y1, c) + 1) >> 1;
        *pOut++ = static_cast<BYTE>((top + bottom + 1) >> 1);
      }
  return half;
}

bool IsMemoryPool(D3DPOOL pool) { return pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH; }

// A rectangle must be non-empty, must not start at a negative coordinate and must end within the
// size. Right and bottom are exclusive.
bool RectInside(const RECT& rect, UINT width, UINT height) {
  return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
         static_cast<UINT>(rect.right) <= width && static_cast<UINT>(rect.bottom) <= height;
}

GLuint AllocateGLTexture(const FormatInfo& info, UINT width, UINT height, UINT levels) {
  GLuint tex = NewTexture();
  glBindTexture(GL_TEXTURE_2D, tex);
  AllocateBoundTexture(info.internalFormat, info.uploadFormat, info.uploadType,
                       static_cast<GLsizei>(levels), static_cast<GLsizei>(width),
                       static_cast<GLsizei>(height));
  // Limits sampling to the allocated levels, so a texture with fewer levels than a full chain is
  // still complete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels) - 1);
  static const GLenum kSwizzles[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G,
                                      GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
  // The format's swizzle maps GL channels onto the Direct3D channel order per format.
  for (int i = 0; i < 4; ++i) glTexParameteri(GL_TEXTURE_2D, kSwizzles[i], info.swizzle[i]);
  return tex;
}

}  // namespace

// ---- Surface ----
Surface::Surface(Device* pDevice, const D3DSURFACE_DESC& desc, bool bLockable)
    : Child(pDevice, desc.Pool == D3DPOOL_DEFAULT), m_desc(desc), m_lockable(bLockable) {
  Allocate();
}

// A texture level's surface has no storage of its own. Locks, bindings and GL names all go to the
// container and its level.
Surface::Surface(Texture* pContainer, UINT level, const D3DSURFACE_DESC& desc)
    : Child(pContainer->GetDeviceImpl(), false),
      m_desc(desc),
      m_pContainer(pContainer),
      m_level(level) {
  // Counts live on the container; this object only exists with it.
  MakeImplicit();
}

Surface::~Surface() { DeleteTexture(m_tex); }

HRESULT Surface::Create(Device* pDevice, const D3DSURFACE_DESC& desc, bool bLockable,
                        Surface** ppSurface) {
  FormatInfo info;
  if (!ppSurface) return D3DERR_INVALIDCALL;
  *ppSurface = nullptr;
  if (desc.Width == 0 || desc.Height == 0 || !LookUpFormat(desc.Format, &info))
    return D3DERR_INVALIDCALL;
  // Depth formats exist only as GL textures, so they are refused in any pool but the default one.
  if (info.depth && desc.Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  pDevice->MakeCurrent();
  *ppSurface = new Surface(pDevice, desc, bLockable || IsMemoryPool(desc.Pool));
  return D3D_OK;
}

void Surface::Allocate() {
  FormatInfo info;
  LookUpFormat(m_desc.Format, &info);
  DeleteTexture(m_tex);
  // Memory pools keep zeroed bytes in m_memory. Other pools get a single-level GL texture and keep
  // m_memory empty except during a lock.
  if (IsMemoryPool(m_desc.Pool))
    m_memory.assign(static_cast<size_t>(m_desc.Width) * m_desc.Height * info.bytesPerPixel, 0);
  else
    m_tex = AllocateGLTexture(info, m_desc.Width, m_desc.Height, 1);
}

// Reset uses Resize to keep the same surface object while its storage is rebuilt. The old contents
// are lost.
void Surface::Resize(UINT width, UINT height, D3DFORMAT format) {
  m_desc.Width = width;
  m_desc.Height = height;
  m_desc.Format = format;
  Allocate();
}

// A level surface shares its texture's count, so a reference held on the surface keeps the
// texture, and with it the surface, alive.
ULONG Surface::AddRef() { return m_pContainer ? m_pContainer->AddRef() : AddRefChild(); }
ULONG Surface::Release() { return m_pContainer ? m_pContainer->Release() : ReleaseChild(); }

void Surface::Bind() {
  if (m_pContainer)
    static_cast<Child*>(m_pContainer)->Bind();
  else
    Child::Bind();
}

void Surface::Unbind() {
  if (m_pContainer)
    static_cast<Child*>(m_pContainer)->Unbind();
  else
    Child::Unbind();
}

GLuint Surface::GLTexture() const { return m_pContainer ? m_pContainer->GLTexture() : m_tex; }

BYTE* Surface::Memory() {
  // Returns null for a level of a GL-backed texture, and for a GPU surface outside a lock.
  if (m_pContainer) return m_pContainer->HasMemory() ? m_pContainer->LevelMemory(m_level) : nullptr;
  return m_memory.empty() ? nullptr : m_memory.data();
}

// Rows are tightly packed with no padding, for example 4 bytes per pixel times width 10 gives 40.
// Unlock uploads with an alignment of 1 to match.
UINT Surface::Pitch() const {
  FormatInfo info;
  LookUpFormat(m_desc.Format, &info);
  return m_desc.Width * info.bytesPerPixel;
}

bool Surface::IsDepth() const {
  FormatInfo info;
  return LookUpFormat(m_desc.Format, &info) && info.depth;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* pDesc) {
  if (!pDesc) return D3DERR_INVALIDCALL;
  *pDesc = m_desc;
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
  if (m_pContainer) return m_pContainer->LockRect(m_level, pLockedRect, pRect, Flags);
  // Only one lock at a time is allowed, and depth surfaces cannot be locked.
  if (!pLockedRect || !m_lockable || m_locked || IsDepth()) return D3DERR_INVALIDCALL;
  RECT whole = {0, 0, static_cast<LONG>(m_desc.Width), static_cast<LONG>(m_desc.Height)};
  const RECT& rect = pRect ? *pRect : whole;
  if (!RectInside(rect, m_desc.Width, m_desc.Height)) return D3DERR_INVALIDCALL;
  FormatInfo info;
  LookUpFormat(m_desc.Format, &info);
  if (m_tex) {
    // A lockable GPU surface is read into memory for the lock and written back after it.
    m_pDevice->MakeCurrent();
    m_memory.resize(static_cast<size_t>(Pitch()) * m_desc.Height);
    // The whole surface is read, whatever rectangle is locked, and the whole surface is written
    // back at unlock.
    ReadTextureLevel(m_tex, 0, static_cast<GLsizei>(m_desc.Width),
                     static_cast<GLsizei>(m_desc.Height), info.uploadFormat, info.uploadType,
                     m_memory.data());
  }
  m_locked = true;
  pLockedRect->Pitch = static_cast<INT>(Pitch());
  // pBits points at the rectangle's top-left inside the whole-surface copy. For example, a
  // rectangle at left 2, top 3 on a 10-pixel-wide 4-byte surface gives offset 3*40 + 2*4 = 128.
  pLockedRect->pBits = m_memory.data() + static_cast<size_t>(rect.top) * Pitch() +
                       static_cast<size_t>(rect.left) * info.bytesPerPixel;
  return D3D_OK;
}

HRESULT Surface::UnlockRect() {
  if (m_pContainer) return m_pContainer->UnlockRect(m_level);
  if (!m_locked) return D3DERR_INVALIDCALL;
  m_locked = false;
  if (m_tex) {
    FormatInfo info;
    LookUpFormat(m_desc.Format, &info);
    m_pDevice->MakeCurrent();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, m_tex);
    UploadToBoundTexture(0, 0, 0, static_cast<GLsizei>(m_desc.Width),
                         static_cast<GLsizei>(m_desc.Height), info.uploadFormat, info.uploadType,
                         m_memory.data());
    // The copy only lives for the lock. The next lock reads the texture again.
    m_memory.clear();
  }
  return D3D_OK;
}

// ---- Texture ----
Texture::Texture(Device* pDevice, UINT width, UINT height, UINT levels, DWORD usage,
                 D3DFORMAT format, D3DPOOL pool)
    : Child(pDevice, pool == D3DPOOL_DEFAULT),
      m_width(width),
      m_height(height),
      m_levels(levels),
      m_usage(usage),
      m_format(format),
      m_pool(pool) {
  LookUpFormat(format, &m_info);
  // Create forces levels to 1 for an autogen texture, so the program sees one level while GL holds
  // the full chain for GenerateMipSubLevels.
  bool autogen = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
  if (!IsMemoryPool(pool)) {
    // An automatically mip-mapped texture shows one level but keeps the whole chain in GL.
    m_tex = AllocateGLTexture(m_info, width, height, autogen ? FullChain(width, height) : levels);
  }
  // Memory pools keep one zeroed byte vector per level and have no GL texture.
  if (IsMemoryPool(pool)) {
    for (UINT level = 0; level < levels; ++level)
      m_memory.emplace_back(static_cast<size_t>(LevelSize(width, level)) *
                                LevelSize(height, level) * m_info.bytesPerPixel,
                            BYTE{0});
  } else if (pool == D3DPOOL_MANAGED) {
    // A managed texture lives in GL only: GL objects outlast a device reset here, so no
    // system-memory copy has to restore it. Its levels start as zeros, as the copy did.
    const std::vector<BYTE> zeros(static_cast<size_t>(width) * height * m_info.bytesPerPixel);
    // The level-0-sized zero buffer is large enough for every smaller level.
    for (UINT level = 0; level < levels; ++level) UploadLevel(level, zeros.data());
  }
  // These per-level vectors are indexed by level in the lock and surface calls, so each gets one
  // entry per visible level.
  m_surfaces.assign(levels, nullptr);
  m_written.assign(levels, false);
  m_lockBuffers.resize(levels);
  m_locked.assign(levels, false);
}

Texture::~Texture() {
  for (Surface* pSurface : m_surfaces) delete pSurface;
  DeleteTexture(m_tex);
}

HRESULT Texture::Create(Device* pDevice, UINT width, UINT height, UINT levels, DWORD usage,
                        D3DFORMAT format, D3DPOOL pool, Texture** ppTexture) {
  FormatInfo info;
  if (!ppTexture) return D3DERR_INVALIDCALL;
  *ppTexture = nullptr;
  if (width == 0 || height == 0 || !LookUpFormat(format, &info)) return D3DERR_INVALIDCALL;
  // A level count of 0 asks for the full chain. For example, 256x64 yields 9 levels, and 10 is
  // refused.
  UINT chain = FullChain(width, height);
  if (levels == 0) levels = chain;
  // D3DPOOL_SCRATCH is the highest pool value, so larger values are refused.
  if (levels > chain || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  bool gpuOnly = (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0;
  if (gpuOnly && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  // A depth format must come with D3DUSAGE_DEPTHSTENCIL, and that usage must come with a depth
  // format.
  if (info.depth != ((usage & D3DUSAGE_DEPTHSTENCIL) != 0)) return D3DERR_INVALIDCALL;
  if (usage & D3DUSAGE_AUTOGENMIPMAP) {
    if (IsMemoryPool(pool) || info.depth) return D3DERR_INVALIDCALL;
    // The program sees only level 0 of an autogen texture, and the lower levels are generated from
    // it.
    levels = 1;
  }
  pDevice->MakeCurrent();
  *ppTexture = new Texture(pDevice, width, height, levels, usage, format, pool);
  return D3D_OK;
}

D3DSURFACE_DESC Texture::LevelDesc(UINT level) const {
  D3DSURFACE_DESC desc{};
  desc.Format = m_format;
  desc.Type = D3DRTYPE_SURFACE;
  desc.Usage = m_usage;
  desc.Pool = m_pool;
  desc.MultiSampleType = D3DMULTISAMPLE_NONE;
  desc.Width = LevelSize(m_width, level);
  desc.Height = LevelSize(m_height, level);
  return desc;
}

DWORD Texture::SetLOD(DWORD LODNew) {
  DWORD old = m_lod;
  // The LOD only changes for managed textures and is clamped to the last level. For example, 5
  // levels and LODNew 9 give 4. The previous value is returned either way.
  if (m_pool == D3DPOOL_MANAGED) m_lod = std::min(LODNew, m_levels - 1);
  return old;
}

HRESULT Texture::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) {
  // Only point and linear filtering are offered, matching the two branches of HalveLevel.
  if (FilterType != D3DTEXF_POINT && FilterType != D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
  m_autoGenFilter = FilterType;
  return D3D_OK;
}

void Texture::GenerateMipSubLevels() {
  // Does nothing unless the texture is an autogen texture held in GL.
  if (!(m_usage & D3DUSAGE_AUTOGENMIPMAP) || !m_tex) return;
  m_pDevice->MakeCurrent();
  if (m_info.uploadType != GL_UNSIGNED_BYTE) {
    // Packed 16-bit formats: the driver's own filter.
    glBindTexture(GL_TEXTURE_2D, m_tex);
    glGenerateMipmap(GL_TEXTURE_2D);
    return;
  }
  // Byte channels are filtered here, so every driver gives the same levels.
  std::vector<BYTE> level(static_cast<size_t>(m_width) * m_height * m_info.bytesPerPixel);
  ReadTextureLevel(m_tex, 0, static_cast<GLsizei>(m_width), static_cast<GLsizei>(m_height),
                   m_info.uploadFormat, m_info.uploadType, level.data());
  UINT width = m_width, height = m_height;
  // The loop runs over the full chain, not m_levels, because the GL texture of an autogen texture
  // holds every level.
  for (UINT target = 1; target < FullChain(m_width, m_height); ++target) {
    level =
        HalveLevel(level, width, height, m_info.bytesPerPixel, m_autoGenFilter == D3DTEXF_POINT);
    width = LevelSize(width, 1);
    height = LevelSize(height, 1);
    UploadLevel(target, level.data());
  }
}

HRESULT Texture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
  if (!pDesc || Level >= m_levels) return D3DERR_INVALIDCALL;
  *pDesc = LevelDesc(Level);
  return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) {
  if (!ppSurfaceLevel || Level >= m_levels) return D3DERR_INVALIDCALL;
  // Level surfaces are created on first request and kept until the texture dies. The reference is
  // taken on the texture, which owns them.
  if (!m_surfaces[Level]) m_surfaces[Level] = new Surface(this, Level, LevelDesc(Level));
  AddRef();
  *ppSurfaceLevel = m_surfaces[Level];
  return D3D_OK;
}

HRESULT Texture::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
  if (!pLockedRect || Level >= m_levels || m_locked[Level]) return D3DERR_INVALIDCALL;
  bool dynamic = (m_usage & D3DUSAGE_DYNAMIC) != 0;
  // A default-pool texture can be locked only when it is dynamic.
  if (m_pool == D3DPOOL_DEFAULT && !dynamic) return D3DERR_INVALIDCALL;
  UINT width = LevelSize(m_width, Level), height = LevelSize(m_height, Level);
  RECT whole = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  const RECT& rect = pRect ? *pRect : whole;
  if (!RectInside(rect, width, height)) return D3DERR_INVALIDCALL;
  UINT pitch = width * m_info.bytesPerPixel;
  BYTE* pBase;
  if (m_tex) {
    // The level is read from GL for the lock and written back at the unlock. A managed level
    // never written still holds the zeros it started with, so filling a new texture reads
    // nothing back.
    std::vector<BYTE>& buffer = m_lockBuffers[Level];
    // Each level has its own lock buffer, so different levels may be locked at the same time.
    buffer.assign(static_cast<size_t>(pitch) * height, 0);
    bool unwritten = m_pool == D3DPOOL_MANAGED && !m_written[Level];
    // D3DLOCK_DISCARD skips the readback and hands out zeros. The caller then writes every byte it
    // wants to keep.
    if (!(Flags & D3DLOCK_DISCARD) && !unwritten) {
      m_pDevice->MakeCurrent();
      ReadTextureLevel(m_tex, static_cast<GLint>(Level), static_cast<GLsizei>(width),
                       static_cast<GLsizei>(height), m_info.uploadFormat, m_info.uploadType,
                       buffer.data());
    }
    pBase = buffer.data();
  } else {
    pBase = m_memory[Level].data();
  }
  m_locked[Level] = true;
  pLockedRect->Pitch = static_cast<INT>(pitch);
  pLockedRect->pBits = pBase + static_cast<size_t>(rect.top) * pitch +
                       static_cast<size_t>(rect.left) * m_info.bytesPerPixel;
  return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT Level) {
  if (Level >= m_levels || !m_locked[Level]) return D3DERR_INVALIDCALL;
  m_locked[Level] = false;
  if (!m_tex) return D3D_OK;
  m_pDevice->MakeCurrent();
  // The whole level is uploaded, whatever rectangle was locked. The swap frees the buffer's
  // capacity as well as its contents.
  UploadLevel(Level, m_lockBuffers[Level].data());
  std::vector<BYTE>().swap(m_lockBuffers[Level]);
  m_written[Level] = true;
  // Unlocking level 0 regenerates the lower levels of an autogen texture.
  if (Level == 0) GenerateMipSubLevels();
  return D3D_OK;
}

// Unlock already uploads the whole level to GL, so dirty rectangles need no tracking.
HRESULT Texture::AddDirtyRect(const RECT*) { return D3D_OK; }

void Texture::UploadLevel(UINT level, const BYTE* pData) {
  // Rows are tightly packed, so a 2-byte format of width 3 has 6-byte rows, which the default
  // alignment of 4 would misread.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, m_tex);
  UploadToBoundTexture(static_cast<GLint>(level), 0, 0,
                       static_cast<GLsizei>(LevelSize(m_width, level)),
                       static_cast<GLsizei>(LevelSize(m_height, level)), m_info.uploadFormat,
                       m_info.uploadType, pData);
}

// ---- Buffers ----
BufferStore::BufferStore(UINT length, DWORD /*usage*/) : m_length(length), m_shadow(length, 0) {
  // The memory copy starts as zeros and the GL data is created from it, so both hold the same
  // bytes until the first unlock.
  m_buffer = NewBuffer();
  // Edits go through the copy target, which no draw state depends on.
  glBindBuffer(GL_COPY_WRITE_BUFFER, m_buffer);
  glBufferData(GL_COPY_WRITE_BUFFER, length, m_shadow.data(), GL_DYNAMIC_DRAW);
}

BufferStore::~BufferStore() { DeleteBuffer(m_buffer); }

HRESULT BufferStore::Lock(UINT offset, UINT size, void** ppData, DWORD flags) {
  if (!ppData) return D3DERR_INVALIDCALL;
  UINT length = Length();
  if (offset > length) return D3DERR_INVALIDCALL;
  // A size of 0 locks from offset to the end. An offset equal to the length with size 0 gives an
  // empty range.
  if (size == 0) size = length - offset;
  if (size > length - offset) return D3DERR_INVALIDCALL;
  // Every lock hands out the memory copy; the locked ranges go to GL at the last Unlock.
  if (!(flags & D3DLOCK_READONLY)) {
    // Writable locks widen one dirty range. For example, locking 0..16 and then 64..80 before
    // unlocking marks 0..80, which is uploaded as one range.
    if (m_dirtyBegin == m_dirtyEnd) {
      m_dirtyBegin = offset;
      m_dirtyEnd = offset + size;
    } else {
      m_dirtyBegin = std::min(m_dirtyBegin, offset);
      m_dirtyEnd = std::max(m_dirtyEnd, offset + size);
    }
  }
  // After the copy has been released, the next lock first reads the GL buffer back, so it starts
  // from the buffer's contents.
  if (m_shadow.empty()) {
    // Bytes a lock does not write keep their values: the memory starts as the buffer's.
    m_shadow.resize(length);
    ReadBuffer(m_buffer, length, m_shadow.data());
  }
  ++m_locks;
  *ppData = m_shadow.data() + offset;
  return D3D_OK;
}

HRESULT BufferStore::Unlock() {
  if (m_locks == 0) return D3DERR_INVALIDCALL;
  // Nested locks count up, and the upload happens only when the last one is released.
  if (--m_locks > 0) return D3D_OK;
  if (m_dirtyBegin != m_dirtyEnd) {
    glBindBuffer(GL_COPY_WRITE_BUFFER, m_buffer);
    glBufferSubData(GL_COPY_WRITE_BUFFER, m_dirtyBegin, m_dirtyEnd - m_dirtyBegin,
                    m_shadow.data() + m_dirtyBegin);
  }
  m_dirtyBegin = m_dirtyEnd = 0;
  // Only the first complete unlock releases the memory copy. From then on the copy read back at
  // the next lock is kept, so buffers locked repeatedly avoid a readback at every lock.
  if (++m_unlocks == 1) std::vector<BYTE>().swap(m_shadow);
  return D3D_OK;
}

VertexBuffer::VertexBuffer(Device* pDevice, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : Child(pDevice, pool == D3DPOOL_DEFAULT), m_store(length, usage) {
  m_desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf};
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* pDesc) {
  if (!pDesc) return D3DERR_INVALIDCALL;
  *pDesc = m_desc;
  return D3D_OK;
}

IndexBuffer::IndexBuffer(Device* pDevice, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : Child(pDevice, pool == D3DPOOL_DEFAULT), m_store(length, usage) {
  m_desc = {format, D3DRTYPE_INDEXBUFFER, usage, pool, length};
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* pDesc) {
  if (!pDesc) return D3DERR_INVALIDCALL;
  *pDesc = m_desc;
  return D3D_OK;
}

// ---- Vertex declarations ----
VertexDeclaration::VertexDeclaration(Device* pDevice, std::vector<D3DVERTEXELEMENT9> elements)
    : Child(pDevice, false), m_elements(std::move(elements)) {}

HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pNumElements) {
  if (!pNumElements) return D3DERR_INVALIDCALL;
  *pNumElements = static_cast<UINT>(m_elements.size() + 1);
  if (pElement) {
    std::copy(m_elements.begin(), m_elements.end(), pElement);
    pElement[m_elements.size()] = D3DDECL_END();
  }
  return D3D_OK;
}

bool ElementsFromFVF(DWORD fvf, std::vector<D3DVERTEXELEMENT9>* pElements) {
  std::vector<D3DVERTEXELEMENT9> elements;
  WORD offset = 0;
  // Elements go to stream 0, packed in order, and each one advances the offset by its size. For
  // example, XYZ|DIFFUSE|TEX1 gives position at 0, colour at 12 and texcoord 0 at 16.
  auto add = [&](BYTE type, BYTE usage, BYTE index, WORD size) {
    elements.push_back({0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
    offset = static_cast<WORD>(offset + size);
  };
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12); break;
    case D3DFVF_XYZRHW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0, 16); break;
    case D3DFVF_XYZW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0, 16); break;
    default: return false;  // blended positions are not served
  }
  if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
  if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0, 4);
  if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
  if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
  // The count field can hold up to 15, but only 8 texture coordinate sets map to TEXCOORD0..7.
  UINT texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (texCount > 8) return false;
  for (UINT i = 0; i < texCount; ++i) {
    static const BYTE kTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                   D3DDECLTYPE_FLOAT1};
    static const WORD kSizes[4] = {8, 12, 16, 4};
    // Each set has two format bits starting at bit 16. The value 0 means two floats, so an FVF
    // without format bits gets float2 coordinates.
    UINT format = (fvf >> (16 + 2 * i)) & 3;
    add(kTypes[format], D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(i), kSizes[format]);
  }
  *pElements = std::move(elements);
  return true;
}

// ---- Shaders ----
namespace {

// The GLSL type of a table row's type, or empty for one the form does not define.
std::string InterfaceType(DWORD type) {
  static const char* const kScalars[] = {"float", "int", "uint"};
  static const char* const kVectors[] = {"vec", "ivec", "uvec"};
  // The fields are decoded as D3D9SHADERFORM_MATRIX builds them. For example, MATRIX(3,4) = 0x304
  // gives "mat3x4", TYPE(FLOAT,4) = 4 gives "vec4", and TYPE(UINT,1) = 0x21 gives "uint".
  DWORD columns = type >> 8, scalar = (type >> 4) & 0xF, components = type & 0xF;
  if (scalar > D3D9SHADERFORM_UINT || components < 1 || components > 4) return {};
  if (columns != 0) {
    // A matrix must be float with 2 to 4 columns of 2 to 4 components. Square ones take the short
    // name, so MATRIX(2,2) gives "mat2".
    if (columns < 2 || columns > 4 || scalar != D3D9SHADERFORM_FLOAT || components < 2) return {};
    std::string name = "mat" + std::to_string(columns);
    return columns == components ? name : name + "x" + std::to_string(components);
  }
  if (components == 1) return kScalars[scalar];
  return kVectors[scalar] + std::to_string(components);
}

bool IsIdentifier(const char* pText, size_t length) {
  // An identifier is non-empty, does not start with a digit, and has only letters, digits and
  // underscores, because it is placed into GLSL the device writes.
  if (length == 0 || std::isdigit(static_cast<unsigned char>(pText[0]))) return false;
  return std::all_of(pText, pText + length, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// One direction of the interface table; a location may appear once.
bool ReadInterface(const BYTE* pRows, DWORD count, std::map<int, std::string>* pTable) {
  for (DWORD i = 0; i < count; ++i) {
    D3D9ShaderFormVariable row;
    // Each row is copied out with memcpy rather than read through a cast pointer.
    std::memcpy(&row, pRows + i * sizeof(row), sizeof(row));
    std::string type = InterfaceType(row.type);
    // A row is refused when its type is unknown, its location is 16 or above, or its location
    // already appeared in this direction.
    if (type.empty() || row.location >= D3D9SHADERFORM_LOCATIONS ||
        !pTable->emplace(static_cast<int>(row.location), std::move(type)).second)
      return false;
  }
  return true;
}

}  // namespace

bool ParseShaderForm(const DWORD* pFunction, DWORD stage, ShaderForm* pForm) {
  // Direct3D passes no size with a program: the form gives its own after the text, and each
  // part is read only once the counts are known to fit in it.
  if (!pFunction || pFunction[0] != D3D9SHADERFORM_MAGIC || pFunction[1] != stage) return false;
  const DWORD length = pFunction[2];
  if (length == 0 || length > D3D9SHADERFORM_MAX_GLSL) return false;
  const BYTE* pBytes = reinterpret_cast<const BYTE*>(pFunction);
  const DWORD textSize = D3D9ShaderFormTextSize(length);
  D3D9ShaderFormInterface counts;
  // Only the size word is read first. The whole header is read once that size shows it lies inside
  // the form.
  std::memcpy(&counts.size, pBytes + textSize, sizeof(counts.size));
  if (counts.size < textSize + sizeof(counts)) return false;
  std::memcpy(&counts, pBytes + textSize, sizeof(counts));
  // These limits keep the size arithmetic below well inside a DWORD. For example, text length 10,
  // 2 inputs, 1 output and a 5-byte name give 24 + 16 + 24 + 8 = 72 bytes.
  if (counts.inputs > D3D9SHADERFORM_LOCATIONS || counts.outputs > D3D9SHADERFORM_LOCATIONS ||
      counts.color > D3D9SHADERFORM_MAX_NAME)
    return false;
  const DWORD baseSize = D3D9ShaderFormSize(length, counts.inputs, counts.outputs, counts.color);
  // The declared size must cover the text, the header, the table and the padded name before any of
  // these is read.
  if (counts.size < baseSize) return false;
  const BYTE* pInputs = pBytes + textSize + sizeof(counts);
  const BYTE* pOutputs = pInputs + counts.inputs * sizeof(D3D9ShaderFormVariable);
  ShaderForm form;
  if (!ReadInterface(pInputs, counts.inputs, &form.inputs) ||
      !ReadInterface(pOutputs, counts.outputs, &form.outputs))
    return false;
  const char* pName =
      reinterpret_cast<const char*>(pOutputs + counts.outputs * sizeof(D3D9ShaderFormVariable));
  if (counts.color != 0) {
    // The name goes into the device's GLSL and must be the vec4 at location 0.
    auto color = form.outputs.find(0);
    // A colour name is accepted only for pixel programs, and only when it is a valid identifier
    // naming the vec4 output at location 0.
    if (stage != D3D9SHADERFORM_PIXEL || !IsIdentifier(pName, counts.color) ||
        color == form.outputs.end() || color->second != "vec4")
      return false;
    form.colorOutput.assign(pName, counts.color);
  }
  form.glsl.assign(reinterpret_cast<const char*>(pBytes + 12), length);
  // The texts for other versions fill the rest exactly, each header read only where it fits.
  for (DWORD at = baseSize; at < counts.size;) {
    D3D9ShaderFormText text;
    // Each header must fit in the bytes left, and each padded text must fit after it. Any leftover
    // bytes that do not form a whole text make the form invalid.
    if (counts.size - at < sizeof(text)) return false;
    std::memcpy(&text, pBytes + at, sizeof(text));
    at += sizeof(text);
    // Each dialect may appear once: a second text of the same dialect fails the emplace and the
    // whole form.
    if (text.length == 0 || text.length > D3D9SHADERFORM_MAX_GLSL ||
        ((text.length + 3u) & ~3u) > counts.size - at ||
        (text.dialect != D3D9SHADERFORM_GLSL330 && text.dialect != D3D9SHADERFORM_GLSL300ES) ||
        !form.dialects
             .emplace(text.dialect,
                      std::string(reinterpret_cast<const char*>(pBytes + at), text.length))
             .second)
      return false;
    at += (text.length + 3u) & ~3u;
  }
  // Records the size the form declared, so the byte count of a form with texts for other versions
  // includes them.
  form.bytes = counts.size;
  *pForm = std::move(form);
  return true;
}

template <class Iface>
Shader<Iface>::~Shader() {
  // The device is told about the shader before its GL name is deleted.
  m_pDevice->ForgetShader(m_shader);
  DeleteShader(m_shader);
}

template <class Iface>
HRESULT Shader<Iface>::GetFunction(void* pData, UINT* pSizeOfData) {
  if (!pSizeOfData) return D3DERR_INVALIDCALL;
  // A null pData only reports the size, so a caller can size its buffer first. A buffer that is
  // too small is refused without writing anything.
  if (pData) {
    if (*pSizeOfData < m_bytes.size()) return D3DERR_INVALIDCALL;
    std::memcpy(pData, m_bytes.data(), m_bytes.size());
  }
  *pSizeOfData = static_cast<UINT>(m_bytes.size());
  return D3D_OK;
}

// The template's members are defined in this file, so both shader kinds are instantiated here.
template class Shader<IDirect3DVertexShader9>;
template class Shader<IDirect3DPixelShader9>;

}  // namespace d3d9
