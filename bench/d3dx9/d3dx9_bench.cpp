// What start-up spends in D3DX: compiling the show's programs, and decoding pictures with their
// mip chains (the part of texture loading that does not depend on the device).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "d3dx9shader.h"
#include "platform/d3dx9/picture.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "stb_image_write.h"
#pragma GCC diagnostic pop

namespace {

// Without a cache every compile runs the compiler's process; with one, the program is kept
// after the first compile and the rest are cache reads.
void CompileProgram(benchmark::State& state, const char* file, const char* profile, bool cached) {
  std::string path = std::string(D3DX9_BENCH_SHADER_DIR) + file;
  const std::filesystem::path cache =
      std::filesystem::temp_directory_path() / "d3dx9_bench_programs";
  setenv("OSTIN_PROGRAM_CACHE", cached ? cache.c_str() : "", 1);
  for (auto _ : state) {
    LPD3DXBUFFER code = nullptr;
    if (FAILED(D3DXCompileShaderFromFileA(path.c_str(), nullptr, nullptr, "main", profile, 0, &code,
                                          nullptr, nullptr))) {
      state.SkipWithError("the program does not compile");
      return;
    }
    code->Release();
  }
  std::filesystem::remove_all(cache);
}
BENCHMARK_CAPTURE(CompileProgram, blinn_vs, "blinn.vsh", "vs_1_1", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompileProgram, blinn2_ps, "blinn2.psh", "ps_2_0", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompileProgram, blinn2_ps_cached, "blinn2.psh", "ps_2_0", true)
    ->Unit(benchmark::kMillisecond);

void AppendBytes(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(context);
  bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A 512x512 RGBA PNG of a smooth pattern with some noise, as texture files are.
std::vector<uint8_t> MakePng(int size) {
  std::vector<uint8_t> rgba;
  uint32_t seed = 12345;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      seed = seed * 1664525u + 1013904223u;
      rgba.insert(rgba.end(), {static_cast<uint8_t>(x + (seed >> 29)), static_cast<uint8_t>(y),
                               static_cast<uint8_t>(x ^ y), 255});
    }
  std::vector<uint8_t> png;
  stbi_write_png_to_func(AppendBytes, &png, size, size, 4, rgba.data(), size * 4);
  return png;
}

void DecodePng512(benchmark::State& state) {
  std::vector<uint8_t> png = MakePng(512);
  for (auto _ : state) benchmark::DoNotOptimize(d3dx9::DecodePicture(png.data(), png.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 512 * 512 * 4);
}
BENCHMARK(DecodePng512)->Unit(benchmark::kMillisecond);

void MipChain512(benchmark::State& state) {
  std::vector<uint8_t> png = MakePng(512);
  d3dx9::Picture picture = *d3dx9::DecodePicture(png.data(), png.size());
  for (auto _ : state) {
    d3dx9::Picture level = picture;
    while (level.width > 1 || level.height > 1) level = d3dx9::HalveBox(level);
    benchmark::DoNotOptimize(level.texels.data());
  }
}
BENCHMARK(MipChain512)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
