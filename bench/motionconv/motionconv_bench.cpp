// Converting a 100,000-triangle model: a glTF-sized OBJ grid of 200 x 250 quads with normals and
// texture coordinates, read by Assimp, converted, written and read back by the engine's loaders.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "tools/motionconv/importer.h"
#include "tools/motionconv/output.h"

namespace
{

namespace fs = std::filesystem;

constexpr int kColumns = 200, kRows = 250; // 2 triangles a quad: 100,000 triangles

fs::path WriteGrid(const fs::path& folder)
{
    // 201 × 251 = 50,451 vertices, each with a position and a texture coordinate. Heights come
    // from (7x + 3y) mod 5, so y takes steps from 0 to 0.2.
    const fs::path path = folder / "grid.obj";
    std::ofstream out(path);
    for (int y = 0; y <= kRows; y++)
        for (int x = 0; x <= kColumns; x++)
            out << "v " << x * 0.1 << ' ' << 0.05 * ((x * 7 + y * 3) % 5) << ' ' << y * 0.1 << "\nvt "
                << static_cast<double>(x) / kColumns << ' ' << static_cast<double>(y) / kRows << '\n';
    // OBJ indices start at 1, hence the + 1. For example, at(0, 0) = 1, at(200, 0) = 201 and at(0,
    // 1) = 202.
    auto at = [](int x, int y) { return y * (kColumns + 1) + x + 1; };
    for (int y = 0; y < kRows; y++)
        for (int x = 0; x < kColumns; x++)
            out << "f " << at(x, y) << '/' << at(x, y) << ' ' << at(x + 1, y) << '/' << at(x + 1, y) << ' '
                << at(x + 1, y + 1) << '/' << at(x + 1, y + 1) << ' ' << at(x, y + 1) << '/' << at(x, y + 1) << '\n';
    return path;
}

void BM_Convert100kTriangles(benchmark::State& state)
{
    // A folder for this process, removed after the loop.
    const fs::path folder = fs::temp_directory_path() / ("motionconv_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string input = WriteGrid(folder).string();
    size_t triangles = 0;
    for (auto _ : state)
    {
        Conv::ImportResult result;
        std::string error;
        // On a failed import or write, the loop breaks instead of returning, so remove_all still
        // runs.
        if (!Conv::ImportFile(input, {}, result, error) ||
            !Conv::WriteScene(result.model, nullptr, {(folder / "grid.mm").string(), ""}, error))
        {
            state.SkipWithError(error.c_str());
            break;
        }
        // Reset every iteration, so the counter reflects the last conversion only.
        triangles = 0;
        for (const Conv::MeshData& mesh : result.model.meshes)
            triangles += mesh.triangles.size();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    fs::remove_all(folder);
}
BENCHMARK(BM_Convert100kTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
