// The heap settings of a program drawing through the substitute: its own unless it calls
// D3D9SetUpProcess, which keeps freed frame memory in the process. glibc has no way to read
// the thresholds back, so each case watches what the heap does with them; every case runs in
// a fresh process (a death test re-running the program), since they last for its life.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "d3d9.h"
#include "d3d9process.h"
#include "d3d9substitute.h"
#include "tests/support/sanitized.h"

namespace {

// The program's own thresholds: far below the substitute's, so blocks of a few hundred
// kilobytes tell them apart.
constexpr int kProgramThreshold = 256 * 1024;
constexpr size_t kLargeBlock = 1024 * 1024;  // mapped on its own under the program's threshold
constexpr size_t kHeapBlock = 100 * 1024;    // below either mapping threshold
constexpr int kHeapBlocks = 60;
constexpr size_t kTrimmedAtLeast = 2 * 1024 * 1024;

void* volatile g_pKeep = nullptr;  // keeps the compiler from leaving allocations out

bool CreateAndReleaseDevice() {
  D3D9SetOffscreen(TRUE);
  IDirect3D9* pD3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (pD3D == nullptr) return false;
  D3DPRESENT_PARAMETERS params{};
  params.BackBufferWidth = 64;
  params.BackBufferHeight = 64;
  params.BackBufferFormat = D3DFMT_A8R8G8B8;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.Windowed = TRUE;
  IDirect3DDevice9* pDevice = nullptr;
  const HRESULT hr = pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                        D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &pDevice);
  if (SUCCEEDED(hr)) {
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    pDevice->Release();
  }
  pD3D->Release();
  return SUCCEEDED(hr);
}

// Whether a large block gets a mapping of its own (M_MMAP_THRESHOLD below its size).
bool LargeBlockMapped() {
  const size_t uMappedBefore = mallinfo2().hblkhd;
  void* pBlock = std::malloc(kLargeBlock);
  g_pKeep = pBlock;
  const bool bMapped = mallinfo2().hblkhd >= uMappedBefore + kLargeBlock;
  std::free(pBlock);
  return bMapped;
}

// Whether freeing the top of the heap gives it back to the kernel (M_TRIM_THRESHOLD below it).
bool FreedHeapTrimmed() {
  std::vector<void*> blocks(kHeapBlocks);
  for (void*& pBlock : blocks) g_pKeep = pBlock = std::malloc(kHeapBlock);
  const size_t uHeld = mallinfo2().arena;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
  return mallinfo2().arena + kTrimmedAtLeast <= uHeld;
}

struct HeapCase {
  const char* szName;
  bool bSetUp;
  bool bMapped;
  bool bTrimmed;
};

[[noreturn]] void DrawThenWatchTheHeap(const HeapCase& c) {
  mallopt(M_MMAP_THRESHOLD, kProgramThreshold);
  mallopt(M_TRIM_THRESHOLD, kProgramThreshold);
  if (c.bSetUp) D3D9SetUpProcess();
  bool bFailed = !CreateAndReleaseDevice();
  if (bFailed) std::fprintf(stderr, "failed: no device\n");
  if (LargeBlockMapped() != c.bMapped) {
    std::fprintf(stderr, "failed: a %zu-byte block %s\n", kLargeBlock,
                 c.bMapped ? "came from the heap" : "was mapped on its own");
    bFailed = true;
  }
  if (FreedHeapTrimmed() != c.bTrimmed) {
    std::fprintf(stderr, "failed: the freed top of the heap %s\n",
                 c.bTrimmed ? "stayed in the process" : "went back to the kernel");
    bFailed = true;
  }
  std::_Exit(bFailed ? 1 : 0);
}

TEST(D3D9ProcessTest, HeapSettingsChangeOnlyWithTheSetUp) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizer's allocator has no glibc thresholds";
  IDirect3D9* pD3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (pD3D == nullptr) GTEST_SKIP() << "no display to open OpenGL on";
  pD3D->Release();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const HeapCase cases[] = {
      {"without the set-up: the program's thresholds", false, true, true},
      {"with the set-up: frame memory stays", true, false, false},
  };
  for (const HeapCase& c : cases) {
    EXPECT_EXIT(DrawThenWatchTheHeap(c), ::testing::ExitedWithCode(0), "") << c.szName;
  }
}

}  // namespace
