// The process-wide settings a program asks for with D3D9SetUpProcess.
#include "d3d9process.h"

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <atomic>
#include <cstring>

#include "impl.h"

namespace d3d9 {
namespace {

std::atomic<bool> g_bPinDriver{false};

// A software GL driver allocates each frame's binning and vertex memory and frees it when the
// frame is drawn. With glibc's default thresholds (128 KB) the freed top of the heap goes back
// to the kernel after a frame and the next frame faults every page in again: frames of 20 ms
// took 60 ms in runs of several seconds. These are the values glibc's own dynamic rule reaches
// after a program has freed a large block, fixed from the start.
void KeepFrameMemory() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

}  // namespace

// Mesa's driver keeps a few allocations for the life of the process but is unmapped when the
// last context goes; the leak checker then cannot name (nor suppress) them. Keeping the
// driver mapped costs nothing and keeps those reports attributable.
void PinGLDriverIfAsked() {
  if (!g_bPinDriver.load()) return;
  dl_iterate_phdr(
      [](dl_phdr_info* pInfo, size_t, void*) {
        if (pInfo->dlpi_name && std::strstr(pInfo->dlpi_name, "_dri.so"))
          dlopen(pInfo->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace d3d9

void D3D9SetUpProcess() {
  if (d3d9::g_bPinDriver.exchange(true)) return;
  d3d9::KeepFrameMemory();
}
