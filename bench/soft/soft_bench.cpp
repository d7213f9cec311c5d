// Software renderer: fill rate of every span routine (pixels per second) and the frame time of
// a lit, textured scene at 640 x 480 on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/motion/soft/renderdevicesoft.h"
#include "game/motion/soft/texturesoft.h"
#include "tools/common/memoryapp.h"

namespace
{

constexpr DWORD WIDTH = 640, HEIGHT = 480;

// Plain memory for the frame; the depth alone is cleared where only depth matters.
class MemoryApp : public MemoryBufferApp
{
public:
    MemoryApp() : MemoryBufferApp(WIDTH, HEIGHT) {}
    // Sets every depth value to zero, treating the depth buffer as WIDTH * HEIGHT contiguous words
    // from Depth(0, 0); BM_FillRate calls it before each fill so every pass starts from the same
    // depth.
    void ClearDepthBuffer() { std::fill_n(&Depth(0, 0), WIDTH * HEIGHT, WORD(0)); }
};

// A 256 x 256 texture of 255 colours in a pattern, written once to a temporary file.
std::string TexturePath()
{
    // Caches the path so the file is written on the first call only; later calls return it
    // untouched.
    static std::string path;
    if (!path.empty())
        return path;
    path = "/tmp/soft_bench_texture.tga";
    FILE* f = std::fopen(path.c_str(), "wb");
    const BYTE header[18] = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 0, 1, 0, 1, 8, 0};
    std::fwrite(header, 1, 18, f);
    for (int t = 0; t < 256; t++)
    {
        // One 3-byte entry per index t, 256 entries in all.
        const BYTE bgr[3] = {(BYTE)t, (BYTE)(255 - t), (BYTE)(t * 7)};
        std::fwrite(bgr, 1, 3, f);
    }
    for (int i = 0; i < 256 * 256; i++)
        std::fputc(1 + ((i * 37 + (i >> 8) * 11) % 255), f);
    std::fclose(f);
    return path;
}

// Pairs a span routine with the label shown in the results and the flag passed to FillPolygon as
// its last argument.
struct Family
{
    const char* szName;
    SpanRoutine pSpan;
    bool bFixed;
};

// The benchmark argument indexes this table, so adding an entry adds a run.
const Family FAMILIES[] = {
    {"FlatZ", Motion::SpanFlatZ, true},
    {"ShadedZ", Motion::SpanShadedZ, true},
    {"AffineZ", Motion::SpanAffineZ, true},
    {"AffineBilinearZ", Motion::SpanAffineBilinearZ, true},
    {"PerspectiveZ", Motion::SpanPerspectiveZ, false},
    {"PerspectiveBilinearZ", Motion::SpanPerspectiveBilinearZ, false},
    {"Affine", Motion::SpanAffine, true},
    {"Perspective", Motion::SpanPerspective, false},
};

// Two triangles covering the whole target, textured 4 times across, at a depth that passes.
void BM_FillRate(benchmark::State& state)
{
    const Family& family = FAMILIES[state.range(0)];
    MemoryApp app;
    RenderDeviceSoft device(&app);
    TextureSoft* pTexture = static_cast<TextureSoft*>(device.CreateTexture(TexturePath().c_str()));
    device.BeginScene();
    SoftPolygon quad(4);
    // The non-fixed (perspective) families get colour and texture coordinates multiplied by z, so
    // a perspective run sees 255 * 20000 for red instead of 255.
    const float z = 20000.0f, k = family.bFixed ? 1.0f : z;
    // Each row holds x, y, u, v. The corners lie one pixel outside the target on the left and top
    // and at WIDTH and HEIGHT on the right and bottom, so the quad covers every pixel.
    const float corners[4][4] = {
        {-1, -1, 0, 0}, {WIDTH, -1, 1024, 0}, {WIDTH, HEIGHT, 1024, 1024}, {-1, HEIGHT, 0, 1024}};
    for (int i = 0; i < 4; i++)
        quad.m_pVerts[i] = SoftVertex{corners[i][0],     corners[i][1],     z, 1, 255 * k, 200 * k, 150 * k,
                                      corners[i][2] * k, corners[i][3] * k, 0};
    // Only the depth clear and the fill are timed; the texture, device and vertices are set up
    // once.
    for (auto _ : state)
    {
        app.ClearDepthBuffer();
        Motion::FillPolygon(device.GetTarget(), pTexture->GetSurfaceSoft(0), family.pSpan, &quad, family.bFixed);
        benchmark::DoNotOptimize(&app.Color(0, 0));
    }
    state.SetLabel(family.szName);
    // 640 * 480 = 307200 pixels per iteration, so the reported rate is in pixels per second.
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}
// For the eight families, the count minus one gives DenseRange(0, 7).
BENCHMARK(BM_FillRate)->DenseRange(0, sizeof(FAMILIES) / sizeof(FAMILIES[0]) - 1)->Unit(benchmark::kMillisecond);

// A lit, textured, perspective-correct sphere of 64 segments (about 8000 triangles) filling the
// middle of a 640 x 480 frame, with mip-mapping and bilinear filtering as chosen.
void BM_SceneFrame(benchmark::State& state)
{
    MemoryApp app;
    RenderDeviceSoft device(&app);
    Scene scene(&device);
    StandardMaterial* pMaterial = new StandardMaterial("Skin");
    pMaterial->m_vEmissive.Set(0.05f);
    pMaterial->m_vAmbient.Set(0.1f);
    pMaterial->m_vDiffuse.Set(0.9f);
    pMaterial->m_Textures.PushBack(device.CreateTexture(TexturePath().c_str()));
    scene.AddMaterial(pMaterial);
    Mesh* pMesh = new Mesh("Sphere");
    pMesh->CreateSphere(1.0f, 64);
    for (DWORD i = 0; i < pMesh->m_dwNumVertices; i++)
    {
        // Planar mapping from x and z: on the unit sphere both lie in -1..1, so u and v span
        // -2..2.
        pMesh->m_pVertices[i].u = pMesh->m_pVertices[i].x * 2.0f;
        pMesh->m_pVertices[i].v = pMesh->m_pVertices[i].z * 2.0f;
    }
    pMesh->m_pMaterial = pMaterial;
    scene.AddMesh(pMesh);
    Light* pLight = new Light("Lamp");
    pLight->SetOmni(Vector3(2, -3, 3), Vector3(1, 1, 1));
    scene.AddLight(pLight);
    const Vector3 eye(0, -3, 0.5f);
    const Matrix view = LookAtRH(eye, Vector3(0, 0, 0), Vector3(0, 0, 1));
    const Matrix proj = PerspectiveFovRH(60.0f, 4.0f / 3.0f, 0.1f, 100.0f);
    device.SetView(&view);
    device.SetProj(&proj);
    device.SetCameraPosition(eye);
    device.SetRenderState(RS_TEXTURE, 1);
    device.SetRenderState(RS_PERSPECTIVE, 1);
    device.SetRenderState(RS_MIPMAP, 1);
    // The benchmark argument, 0 or 1, is passed straight through as the filter setting.
    device.SetRenderState(RS_FILTER, (DWORD)state.range(0));
    for (auto _ : state)
    {
        // Clears colour and depth each frame, then takes the BeginScene, RenderScene, EndScene
        // order.
        app.ClearBuffers();
        device.BeginScene();
        device.RenderScene(&scene);
        device.EndScene();
        benchmark::DoNotOptimize(&app.Color(0, 0));
    }
    state.SetLabel(state.range(0) ? "bilinear" : "point");
    // kIsRate divides the iteration count by the elapsed time, giving frames per second.
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SceneFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
