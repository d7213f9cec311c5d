// Motion core figures: loading a large model (text parsing, face normals, bounds, tangent
// frames), the tangent frames alone, and animating a scene of 200 objects.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "tests/support/nulldevice.h"

namespace
{

// Rings run around the main circle and sides around the tube. The modulo wrap in the indices joins
// the last ring and side back to the first, closing the torus.
constexpr int kRings = 200;
constexpr int kSides = 300; // 60,000 vertices and 120,000 triangles on a closed torus

// Writes a textured torus as a model file; returns its path.
std::string WriteTorusModel()
{
    // The process id in the name keeps runs that happen at the same time from writing the same
    // file.
    const std::string path = "/tmp/motion-bench-torus-" + std::to_string(getpid()) + ".mm";
    FILE* pFile = std::fopen(path.c_str(), "wt");
    std::fprintf(pFile, "MotionModelASCII\n// benchmark model\n\tVersion: 107\n// -\n// -\n// -\n");
    // A single mesh, named "Torus", which is the name BM_TangentFrames60kVertices looks up with
    // FindMesh.
    std::fprintf(pFile, "Mesh{\n\t\"Torus\"\n\t\"\"\n\t// m\n\t1 0 0\n\t0 1 0\n\t0 0 1\n\t0 0 0\n\t\"None\"\n");
    std::fprintf(pFile, "\tNumTexChannels: 1\n\tTriangles: %d\n", 2 * kRings * kSides);
    for (int r = 0; r < kRings; r++)
        for (int s = 0; s < kSides; s++)
        {
            // Corners a and b lie on ring r, and c and d on the next ring. Each quad becomes the
            // triangles (a, b, c) and (c, d, a). For r = 199 and s = 299: a = 59999, b = 59700, c
            // = 0, d = 299.
            const int a = r * kSides + s, b = r * kSides + (s + 1) % kSides;
            const int c = ((r + 1) % kRings) * kSides + (s + 1) % kSides, d = ((r + 1) % kRings) * kSides + s;
            std::fprintf(pFile, "\t%d %d %d 0\n\t%d %d %d 0\n", a, b, c, c, d, a);
        }
    std::fprintf(pFile, "\tVertices: %d\n", kRings * kSides);
    for (int r = 0; r < kRings; r++)
        for (int s = 0; s < kSides; s++)
        {
            // u and v lie in [0, 1) and set the angle around the ring and the angle around the
            // tube. The position is the radius-10 circle plus twice the normal. Texture u is 4u,
            // so the texture repeats four times around the ring.
            const float u = static_cast<float>(r) / kRings, v = static_cast<float>(s) / kSides;
            const float fTheta = u * 6.2831853f, fPhi = v * 6.2831853f;
            const float nx = std::cos(fTheta) * std::cos(fPhi), ny = std::sin(fTheta) * std::cos(fPhi);
            const float nz = std::sin(fPhi);
            std::fprintf(pFile, "\t%d %f %f %f %f %f %f 1 1 1 %f %f\n", r * kSides + s,
                         10.0f * std::cos(fTheta) + 2.0f * nx, 10.0f * std::sin(fTheta) + 2.0f * ny, 2.0f * nz, nx, ny,
                         nz, 4.0f * u, v);
        }
    std::fprintf(pFile, "}\n");
    std::fclose(pFile);
    return path;
}

const std::string& TorusModel()
{
    // The static local writes the file once, on first use, and both load benchmarks share it.
    static const std::string path = WriteTorusModel();
    return path;
}

void BM_LoadModel60kVertices(benchmark::State& state)
{
    ApplicationD3D app;
    NullDevice device(&app);
    for (auto _ : state)
    {
        // A fresh Scene is built and destroyed each iteration, so teardown is timed along with
        // loading.
        Scene scene(&device);
        if (!scene.Load(TorusModel().c_str()))
            state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_LoadModel60kVertices)->Unit(benchmark::kMillisecond);

void BM_TangentFrames60kVertices(benchmark::State& state)
{
    ApplicationD3D app;
    NullDevice device(&app);
    Scene scene(&device);
    if (!scene.Load(TorusModel().c_str()))
        state.SkipWithError("load failed");
    Mesh* pMesh = scene.FindMesh("Torus");
    // Tangent frames are recomputed on the same loaded mesh every iteration.
    for (auto _ : state)
        pMesh->ComputeTangentFrames();
}
BENCHMARK(BM_TangentFrames60kVertices)->Unit(benchmark::kMillisecond);

// 200 helpers in chains of 10, each with a 30-key track.
void BM_Animate200Objects(benchmark::State& state)
{
    ApplicationD3D app;
    NullDevice device(&app);
    Scene scene(&device);
    Animation anim("Default");
    anim.SetLength(30000.0f);
    for (int i = 0; i < 200; i++)
    {
        const std::string name = "Object" + std::to_string(i);
        Helper* pHelper = new Helper(name.c_str());
        // Every tenth helper starts a chain, and each of the others names the one before it as its
        // parent: 20 chains of 10.
        if (i % 10 != 0)
            pHelper->m_ParentName = ("Object" + std::to_string(i - 1)).c_str();
        scene.AddHelper(pHelper);

        Track* pTrack = new Track(name.c_str());
        pTrack->m_fLength = anim.GetLength();
        pTrack->m_aKeys.Resize(30);
        for (DWORD k = 0; k < 30; k++)
        {
            Key& key = pTrack->m_aKeys[k];
            // Keys sit 1000 apart, from 0 to 29000, all within the animation's length of 30000.
            key.m_fTime = 1000.0f * static_cast<float>(k);
            key.m_vPosition.Set(static_cast<float>(k), static_cast<float>(i), 0.0f);
            const float fHalf = 0.05f * static_cast<float>(k + i);
            // A rotation about z by 0.1 × (k + i) radians. Since sin² + cos² = 1, the quaternion
            // has unit length.
            key.m_qRotation = Quaternion(0.0f, 0.0f, std::sin(fHalf), std::cos(fHalf));
        }
        pTrack->MakePath();
        anim.AddTrack(pTrack);
    }
    // Resolve runs only after every helper has been added, so each parent name refers to a helper
    // that already exists.
    scene.Resolve();
    scene.SetAnimation(&anim);

    float fTime = 0.0f;
    for (auto _ : state)
    {
        scene.Animate(fTime);
        // Each call moves the time 33 further on, so every Animate sees a new moment.
        fTime += 33.0f;
    }
}
BENCHMARK(BM_Animate200Objects)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
