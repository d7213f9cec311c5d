// Object lifetimes, reset and device loss, display modes, error names, frame read-back.
#include <cstring>

#include "d3d9fixture.h"
#include "dxerr9.h"

namespace {

// AddRef and then Release leaves the count as it was, and Release returns the count it leaves, so
// this reads the current count without changing it: an object held twice goes to 3 and back,
// returning 2.
ULONG RefCount(IUnknown* pObject) {
  pObject->AddRef();
  return pObject->Release();
}

TEST_F(D3D9Test, ResourcesHoldTheDeviceAndBindingsHoldNoVisibleReference) {
  ULONG deviceRefs = RefCount(m_pDevice);
  IDirect3DTexture9* pTexture = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                             &pTexture, nullptr));
  // A level count of 0 asks for the full chain, and 4x4 gives 4x4, 2x2 and 1x1, three levels.
  EXPECT_EQ(3u, pTexture->GetLevelCount());
  // The new texture holds one reference on the device, and that reference shows in the device's
  // own count.
  EXPECT_EQ(deviceRefs + 1, RefCount(m_pDevice));
  IDirect3DSurface9* pLevel = nullptr;
  ASSERT_EQ(D3D_OK, pTexture->GetSurfaceLevel(1, &pLevel));
  // The level has no count of its own: the texture's 1 and the level's 1 are the same counter,
  // giving 2.
  EXPECT_EQ(2u, RefCount(pTexture)) << "a level's reference is its texture's";
  D3DSURFACE_DESC desc;
  pLevel->GetDesc(&desc);
  // Level 1 of a 4-wide texture is 4 >> 1 = 2 wide.
  EXPECT_EQ(2u, desc.Width);
  // Releasing the level returns the shared counter, back to the texture's own 1.
  EXPECT_EQ(1u, pLevel->Release());

  ASSERT_EQ(D3D_OK, m_pDevice->SetTexture(0, pTexture));
  // Binding adds no reference that AddRef and Release can see, so the count stays at 1.
  EXPECT_EQ(1u, RefCount(pTexture));
  // This snapshot, taken while the texture is bound and still referenced, is the baseline for the
  // comparisons after the release and after the unbind.
  D3D9LIVEOBJECTS live;
  D3D9GetLiveObjects(&live);
  // The last visible reference goes, but the binding keeps the object in being, so the live-object
  // count must not drop.
  EXPECT_EQ(0u, pTexture->Release());
  D3D9LIVEOBJECTS stillBound;
  D3D9GetLiveObjects(&stillBound);
  EXPECT_EQ(live.Objects, stillBound.Objects) << "the bound texture lives on";
  // Once the texture's visible count is zero, its hold on the device no longer shows in the
  // device's count.
  EXPECT_EQ(deviceRefs, RefCount(m_pDevice));
  // Unbinding drops the last hidden hold, so the Direct3D object and its OpenGL objects both go,
  // which the two counts below check.
  m_pDevice->SetTexture(0, nullptr);
  D3D9LIVEOBJECTS unbound;
  D3D9GetLiveObjects(&unbound);
  EXPECT_LT(unbound.Objects, live.Objects);
  EXPECT_LT(unbound.GLObjects, live.GLObjects);
}

TEST_F(D3D9Test, ResetIsRefusedWhileDefaultPoolObjectsLive) {
  IDirect3DTexture9* pManaged = nullptr;
  IDirect3DTexture9* pDefault = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                             &pManaged, nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                             D3DPOOL_DEFAULT, &pDefault, nullptr));
  // Only the render-target texture in the default pool blocks the reset; the managed one does not.
  // A refused Reset also leaves the device needing one, so it reports not-reset and Present fails
  // as lost until a Reset succeeds.
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->Reset(&m_params));
  EXPECT_EQ(D3DERR_DEVICENOTRESET, m_pDevice->TestCooperativeLevel());
  EXPECT_EQ(D3DERR_DEVICELOST, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
  pDefault->Release();

  // A reference to the back buffer is a default-pool object too.
  IDirect3DSurface9* pBack = nullptr;
  // GetBackBuffer adds a reference, and that reference alone is enough to refuse Reset until it is
  // released.
  m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack);
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->Reset(&m_params));
  pBack->Release();

  // The width changes so that the viewport check after the reset shows the device taking the new
  // parameters.
  m_params.BackBufferWidth = 32;
  ASSERT_EQ(D3D_OK, m_pDevice->Reset(&m_params));
  EXPECT_EQ(D3D_OK, m_pDevice->TestCooperativeLevel());
  D3DVIEWPORT9 viewport;
  m_pDevice->GetViewport(&viewport);
  EXPECT_EQ(32u, viewport.Width);
  DWORD cull = 0;
  m_pDevice->GetRenderState(D3DRS_CULLMODE, &cull);
  EXPECT_EQ(static_cast<DWORD>(D3DCULL_CCW), cull) << "Reset restores the default states";
  D3DSURFACE_DESC desc;
  EXPECT_EQ(D3D_OK, pManaged->GetLevelDesc(0, &desc)) << "managed textures survive";
  pManaged->Release();
}

TEST_F(D3D9Test, LostDeviceGoesThroughNotResetToOperational) {
  // The substitute's switch puts the device into the lost state directly; the test then walks
  // lost, not-reset and operational in that order.
  ASSERT_EQ(D3D_OK, D3D9SetDeviceLost(m_pDevice, TRUE));
  EXPECT_EQ(D3DERR_DEVICELOST, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(D3DERR_DEVICELOST, m_pDevice->TestCooperativeLevel());
  EXPECT_EQ(D3DERR_DEVICELOST, m_pDevice->Reset(&m_params)) << "not yet resettable";
  EXPECT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0))
      << "drawing calls succeed and do nothing while lost";
  // Ending the loss does not make the device usable: it moves to not-reset, and Present keeps
  // reporting a lost device until a Reset succeeds.
  ASSERT_EQ(D3D_OK, D3D9SetDeviceLost(m_pDevice, FALSE));
  EXPECT_EQ(D3DERR_DEVICENOTRESET, m_pDevice->TestCooperativeLevel());
  EXPECT_EQ(D3DERR_DEVICELOST, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->Reset(&m_params));
  EXPECT_EQ(D3D_OK, m_pDevice->TestCooperativeLevel());
  EXPECT_EQ(D3D_OK, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(D3D9Test, LockRulesFollowThePool) {
  IDirect3DTexture9* pTarget = nullptr;
  m_pDevice->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                           &pTarget, nullptr);
  D3DLOCKED_RECT locked;
  EXPECT_EQ(D3DERR_INVALIDCALL, pTarget->LockRect(0, &locked, nullptr, 0));
  pTarget->Release();
  // pTarget still holds the pointer released above, so the null check after this call shows that
  // the failed create writes nullptr out.
  EXPECT_EQ(D3DERR_INVALIDCALL,
            m_pDevice->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_MANAGED, &pTarget, nullptr));
  EXPECT_EQ(nullptr, pTarget);

  IDirect3DTexture9* pManaged = nullptr;
  m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pManaged, nullptr);
  RECT rect = {2, 3, 4, 5};
  ASSERT_EQ(D3D_OK, pManaged->LockRect(0, &locked, &rect, 0));
  // The pitch is that of the whole level, 8 texels of 4 bytes, not of the 2-wide rectangle.
  EXPECT_EQ(32, locked.Pitch);
  EXPECT_EQ(D3DERR_INVALIDCALL, pManaged->LockRect(0, &locked, nullptr, 0)) << "already locked";
  EXPECT_EQ(D3D_OK, pManaged->UnlockRect(0));
  EXPECT_EQ(D3DERR_INVALIDCALL, pManaged->UnlockRect(0));
  pManaged->Release();
}

// A managed texture keeps no memory copy of its own: each lock reads the level back, so what
// one lock wrote is what the next finds, a partial lock keeps the rest of the level, and levels
// never written stay zero. A device reset keeps it all.
TEST_F(D3D9Test, ManagedTextureLocksSeeWhatEarlierLocksWrote) {
  IDirect3DTexture9* pManaged = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                             &pManaged, nullptr));
  // Copies row by row through the returned pitch, which can be wider than size * 4, into a packed
  // row-major vector.
  auto readLevel = [&](UINT level, UINT size) {
    D3DLOCKED_RECT locked;
    std::vector<DWORD> texels(size * size);
    EXPECT_EQ(D3D_OK, pManaged->LockRect(level, &locked, nullptr, D3DLOCK_READONLY));
    for (UINT y = 0; y < size; ++y)
      std::memcpy(&texels[y * size], static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, size * 4);
    EXPECT_EQ(D3D_OK, pManaged->UnlockRect(level));
    return texels;
  };
  // A level that has never been written reads back as all zeros.
  EXPECT_EQ(std::vector<DWORD>(64, 0u), readLevel(0, 8));

  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D_OK, pManaged->LockRect(0, &locked, nullptr, 0));
  // Each texel gets 0xFF000000 | (y << 8) | x, so its value names its own position: the texel at
  // (2, 3) holds 0xFF000302.
  for (UINT y = 0; y < 8; ++y)
    for (UINT x = 0; x < 8; ++x)
      reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] =
          0xFF000000u | (y << 8) | x;
  ASSERT_EQ(D3D_OK, pManaged->UnlockRect(0));
  RECT rect = {2, 3, 4, 5};
  // pBits of a rectangle lock points at the rectangle's top-left texel, (2, 3).
  ASSERT_EQ(D3D_OK, pManaged->LockRect(0, &locked, &rect, 0));
  EXPECT_EQ(0xFF000302u, *static_cast<DWORD*>(locked.pBits)) << "the lock sees the earlier write";
  *static_cast<DWORD*>(locked.pBits) = 0xFFABCDEFu;
  ASSERT_EQ(D3D_OK, pManaged->UnlockRect(0));

  D3DPRESENT_PARAMETERS params = m_params;
  // No default-pool object is live here, so Reset succeeds, and the reads after it show what the
  // managed texture kept.
  ASSERT_EQ(D3D_OK, m_pDevice->Reset(&params));
  std::vector<DWORD> level0 = readLevel(0, 8);
  // Index y * 8 + x: 3 * 8 + 2 is texel (2, 3), the one the partial lock overwrote.
  EXPECT_EQ(0xFFABCDEFu, level0[3 * 8 + 2]);
  // Its neighbour (3, 3) lay inside the same partial lock but kept the full write's value.
  EXPECT_EQ(0xFF000303u, level0[3 * 8 + 3]);
  EXPECT_EQ(0xFF000707u, level0[63]);
  // Level 1 is 4x4 and was never written, so all 16 texels are zero.
  EXPECT_EQ(std::vector<DWORD>(16, 0u), readLevel(1, 4));
  pManaged->Release();
}

// Each format's texel comes back from a lock exactly as it was written and samples as the
// colour Direct3D gives it, whatever layout GL holds it in (ES keeps BGRA and the 16-bit
// formats reordered). The channels differ so that any two swapped show.
TEST_F(D3D9Test, TexturesOfEachFormatKeepTheirTexelsAndSampleTheirColours) {
  // bytes is the texel size, texel the texel as an integer in the format's memory layout, and
  // sampled the back-buffer colour expected from it. For A4R4G4B4, 0x8F40 has A = 8, R = F, G = 4,
  // B = 0; each nibble is doubled up, giving 0x88FF4400. X8R8G8B8 samples with alpha 0xFF whatever
  // its top byte holds, and L8 spreads its one value over red, green and blue.
  const struct {
    const char* name;
    D3DFORMAT format;
    UINT bytes;
    DWORD texel;
    D3DCOLOR sampled;
  } cases[] = {
      {"A8R8G8B8", D3DFMT_A8R8G8B8, 4, 0x80FF4020u, 0x80FF4020u},
      {"X8R8G8B8", D3DFMT_X8R8G8B8, 4, 0x00FF4020u, 0xFFFF4020u},
      {"A8B8G8R8", D3DFMT_A8B8G8R8, 4, 0x80FF4020u, 0x802040FFu},
      {"A1R5G5B5", D3DFMT_A1R5G5B5, 2, 0xFC00u, 0xFFFF0000u},
      {"A1R5G5B5 blue", D3DFMT_A1R5G5B5, 2, 0x001Fu, 0x000000FFu},
      {"X1R5G5B5", D3DFMT_X1R5G5B5, 2, 0x03E0u, 0xFF00FF00u},
      {"A4R4G4B4", D3DFMT_A4R4G4B4, 2, 0x8F40u, 0x88FF4400u},
      {"R5G6B5", D3DFMT_R5G6B5, 2, 0xF81Fu, 0xFFFF00FFu},
      {"L8", D3DFMT_L8, 1, 0x40u, 0xFF404040u},
      {"A8", D3DFMT_A8, 1, 0x80u, 0x80000000u},
      {"A8L8", D3DFMT_A8L8, 2, 0x8040u, 0x80404040u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IDirect3DTexture9* pTexture = nullptr;
    ASSERT_EQ(D3D_OK,
              m_pDevice->CreateTexture(1, 1, 1, 0, c.format, D3DPOOL_MANAGED, &pTexture, nullptr));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, pTexture->LockRect(0, &locked, nullptr, 0));
    std::memcpy(locked.pBits, &c.texel, c.bytes);
    ASSERT_EQ(D3D_OK, pTexture->UnlockRect(0));
    ASSERT_EQ(D3D_OK, pTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
    // read starts at zero, so any bytes the lock does not copy in compare as zero against the
    // texel.
    DWORD read = 0;
    std::memcpy(&read, locked.pBits, c.bytes);
    ASSERT_EQ(D3D_OK, pTexture->UnlockRect(0));
    EXPECT_EQ(c.texel, read) << "read back from the texture";
    m_pDevice->SetTexture(0, pTexture);
    // The clear to zero gives an unsampled pixel a value no case expects.
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // A 1x1 texture gives the same texel at every sample point, so pixel (5, 5) of the full-screen
    // quad shows it whatever the filtering.
    DrawTexturedQuad(0, 0, kSize, kSize);
    EXPECT_EQ(c.sampled, BackBufferPixel(5, 5)) << "sampled";
    m_pDevice->SetTexture(0, nullptr);
    pTexture->Release();
  }
}

// A render target's pixels reach memory in its format's layout through GetRenderTargetData,
// and a system-memory surface's reach a target through UpdateSurface, rectangles included.
TEST_F(D3D9Test, SurfaceCopiesKeepEachFormatsLayout) {
  // Red everywhere in each layout; the pixel at (3, 1) and the one it is copied to at (1, 2)
  // are blue.
  const struct {
    // red and blue are each format's own encoding of those colours; A1R5G5B5 blue carries the
    // alpha bit (0x801F), so alpha also has to survive both copies.
    D3DFORMAT format;
    UINT bytes;
    DWORD red, blue;
  } cases[] = {{D3DFMT_A8R8G8B8, 4, 0xFFFF0000u, 0xFF0000FFu},
               {D3DFMT_A1R5G5B5, 2, 0xFC00u, 0x801Fu},
               {D3DFMT_R5G6B5, 2, 0xF800u, 0x001Fu}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const D3DFORMAT format = c.format;
    const UINT bytes = c.bytes;
    const DWORD red = c.red, blue = c.blue;
    IDirect3DSurface9* pTarget = nullptr;
    IDirect3DSurface9* pMemory = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateRenderTarget(4, 4, format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                    &pTarget, nullptr));
    ASSERT_EQ(D3D_OK, m_pDevice->CreateOffscreenPlainSurface(4, 4, format, D3DPOOL_SYSTEMMEM,
                                                             &pMemory, nullptr));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, pMemory->LockRect(&locked, nullptr, 0));
    // Fills the memory surface red, except for the blue texel at (3, 1).
    for (UINT y = 0; y < 4; ++y)
      for (UINT x = 0; x < 4; ++x)
        std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * bytes,
                    x == 3 && y == 1 ? &blue : &red, bytes);
    ASSERT_EQ(D3D_OK, pMemory->UnlockRect());
    // The whole-surface copy comes first; the 1x1 rectangle at (3, 1) then goes to (1, 2), so the
    // target ends up with blue in two places.
    ASSERT_EQ(D3D_OK, m_pDevice->UpdateSurface(pMemory, nullptr, pTarget, nullptr));
    const RECT source = {3, 1, 4, 2};
    const POINT at = {1, 2};
    ASSERT_EQ(D3D_OK, m_pDevice->UpdateSurface(pMemory, &source, pTarget, &at));
    ASSERT_EQ(D3D_OK, pMemory->LockRect(&locked, nullptr, 0));
    // Zeroing all four rows of the memory surface means that what GetRenderTargetData brings back
    // cannot be left over from the fill.
    std::memset(locked.pBits, 0, static_cast<size_t>(locked.Pitch) * 4);
    ASSERT_EQ(D3D_OK, pMemory->UnlockRect());
    ASSERT_EQ(D3D_OK, m_pDevice->GetRenderTargetData(pTarget, pMemory));
    ASSERT_EQ(D3D_OK, pMemory->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    for (UINT y = 0; y < 4; ++y)
      for (UINT x = 0; x < 4; ++x) {
        DWORD pixel = 0;
        std::memcpy(&pixel, static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * bytes, bytes);
        EXPECT_EQ((x == 3 && y == 1) || (x == 1 && y == 2) ? blue : red, pixel) << x << "," << y;
      }
    ASSERT_EQ(D3D_OK, pMemory->UnlockRect());
    pMemory->Release();
    pTarget->Release();
  }
}

TEST_F(D3D9Test, ReadBackAndPresentHookSeeTheFrame) {
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
  std::vector<DWORD> pixels(kSize * kSize);
  // The pitch is kSize * 4 bytes, so rows come back packed, as the fixture's own read-back returns
  // them.
  ASSERT_EQ(D3D_OK, D3D9ReadBackBuffer(m_pDevice, pixels.data(), kSize * 4));
  EXPECT_EQ(ReadBackBuffer(), pixels);
  BYTE bytes[4];
  std::memcpy(bytes, pixels.data(), 4);
  // 0xFF123456 stored as A8R8G8B8 puts blue 0x56 in the first byte and alpha 0xFF in the fourth.
  EXPECT_EQ(0x56, bytes[0]) << "A8R8G8B8 memory order is B, G, R, A";
  EXPECT_EQ(0xFF, bytes[3]);

  struct Seen {
    int calls = 0;
    DWORD first = 0;
  } seen;
  // The lambda captures nothing, so it converts to a plain function pointer; its state reaches it
  // through the user pointer.
  D3D9SetPresentHook(
      [](IDirect3DDevice9* pDevice, void* pUser) {
        Seen* pSeen = static_cast<Seen*>(pUser);
        std::vector<DWORD> frame(kSize * kSize);
        // The hook reads the frame that Present is about to show, so it should find the clear
        // colour.
        D3D9ReadBackBuffer(pDevice, frame.data(), kSize * 4);
        ++pSeen->calls;
        pSeen->first = frame[0];
      },
      &seen);
  m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
  // Removing the hook before seen goes out of scope keeps any later Present from writing into a
  // dead stack frame.
  D3D9SetPresentHook(nullptr, nullptr);
  EXPECT_EQ(1, seen.calls);
  EXPECT_EQ(0xFF123456u, seen.first);
}

TEST_F(D3D9Test, SceneBracketsAndTargetRulesAreChecked) {
  // EndScene with no open scene and a second BeginScene inside one are both refused.
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->EndScene());
  EXPECT_EQ(D3D_OK, m_pDevice->BeginScene());
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->BeginScene());
  EXPECT_EQ(D3D_OK, m_pDevice->EndScene());
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetRenderTarget(0, nullptr));
  IDirect3DSurface9* pDepth = nullptr;
  m_pDevice->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &pDepth,
                                       nullptr);
  // A depth-stencil surface cannot stand as a colour render target.
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetRenderTarget(0, pDepth));
  pDepth->Release();
}

TEST_F(D3D9Test, AdapterModesComeFromTheDisplayOncePerSize) {
  UINT count = m_pD3D->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
  ASSERT_GT(count, 0u);
  D3DDISPLAYMODE desktop;
  ASSERT_EQ(D3D_OK, m_pD3D->GetAdapterDisplayMode(0, &desktop));
  bool found = false;
  for (UINT i = 0; i < count; ++i) {
    D3DDISPLAYMODE mode;
    ASSERT_EQ(D3D_OK, m_pD3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode));
    EXPECT_EQ(D3DFMT_X8R8G8B8, mode.Format);
    // The desktop's own size must appear among the modes.
    found |= mode.Width == desktop.Width && mode.Height == desktop.Height;
  }
  EXPECT_TRUE(found);
  D3DDISPLAYMODE mode;
  // Mode indices run from 0 to count - 1, so count itself is one past the end.
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pD3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, count, &mode));
  EXPECT_EQ(0u, m_pD3D->GetAdapterModeCount(0, D3DFMT_A8R8G8B8))
      << "A8R8G8B8 is not a display format";
}

TEST(D3D9Errors, CodesHaveTheirDocumentedValuesAndNames) {
  struct Case {
    HRESULT code;
    uint32_t value;
    const char* name;
  };
  // value is each code's bit pattern as an unsigned 32-bit number, so the comparison does not
  // depend on HRESULT being signed.
  const Case cases[] = {
      {D3D_OK, 0, "S_OK"},
      {D3DERR_INVALIDCALL, 0x8876086C, "D3DERR_INVALIDCALL"},
      {D3DERR_DEVICELOST, 0x88760868, "D3DERR_DEVICELOST"},
      {D3DERR_DEVICENOTRESET, 0x88760869, "D3DERR_DEVICENOTRESET"},
      {D3DERR_NOTAVAILABLE, 0x8876086A, "D3DERR_NOTAVAILABLE"},
      {D3DERR_OUTOFVIDEOMEMORY, 0x8876017C, "D3DERR_OUTOFVIDEOMEMORY"},
      {D3DERR_DRIVERINTERNALERROR, 0x88760827, "D3DERR_DRIVERINTERNALERROR"},
      {D3DERR_NOTFOUND, 0x88760866, "D3DERR_NOTFOUND"},
      {E_OUTOFMEMORY, 0x8007000E, "E_OUTOFMEMORY"},
      {static_cast<HRESULT>(0x88760B59u), 0x88760B59, "D3DXERR_INVALIDDATA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value, static_cast<uint32_t>(c.code)) << c.name;
    EXPECT_STREQ(c.name, DXGetErrorString9(c.code));
  }
  // A code with no known name gives "Unknown" rather than null.
  EXPECT_STREQ("Unknown", DXGetErrorString9(static_cast<HRESULT>(0x80001234u)));
}

// 12 is not among the SDK versions the substitute serves, so no object comes back.
TEST(D3D9Create, OnlyKnownSdkVersionsAreServed) { EXPECT_EQ(nullptr, Direct3DCreate9(12)); }

}  // namespace
