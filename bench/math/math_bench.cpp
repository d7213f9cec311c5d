// Math kernels on the per-frame paths: node matrices (multiply, inverse), the animation player
// (slerp, spline), and vertex transforms of the software renderer and the morph targets.
#include "game/utils/math/geometry.h"
#include "game/utils/math/mathdefs.h"

#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

// Builds a quaternion (x, y, z, w) by scaling the axis by the sine of the half angle, with the
// cosine as w. The axes used here, (0.6, 0, 0.8) and (0, 0.6, 0.8), have length 1, so the results
// are unit quaternions. For example, 90 degrees gives a half angle of 45, so s and w are both
// about 0.7071.
Quaternion AxisAngle(const Vector3& vAxis, float fDegrees)
{
    const float fHalf = fDegrees * kDegToRad * 0.5f;
    const float s = std::sin(fHalf);
    return Quaternion(vAxis.x * s, vAxis.y * s, vAxis.z * s, std::cos(fHalf));
}

// Non-uniform scale, then a rotation about a tilted axis, then a translation, so no part of the
// matrix is identity.
Matrix NodeMatrix(float fDegrees)
{
    Matrix mat = Scaling(Vector3(1.5f, 1.0f, 0.75f)) * FromQuaternion(AxisAngle(Vector3(0.6f, 0.0f, 0.8f), fDegrees));
    SetTranslation(mat, Vector3(3.0f, -2.0f, 8.0f));
    return mat;
}

// Fixed inputs: x and y stay within [-1, 1], and z grows by 0.001 per index (index 1000 gives z =
// 1). The normals benchmark reuses these points as normals that are not unit length.
std::vector<Vector3> MakeVertices(size_t nCount)
{
    std::vector<Vector3> vertices(nCount);
    for (size_t i = 0; i < nCount; ++i)
    {
        const float f = static_cast<float>(i);
        vertices[i] = Vector3(std::sin(f), std::cos(f * 0.7f), f * 0.001f);
    }
    return vertices;
}

void BM_MatrixMultiply(benchmark::State& state)
{
    Matrix a = NodeMatrix(30.0f);
    const Matrix b = NodeMatrix(75.0f);
    for (auto _ : state)
    {
        // The product overwrites a, so each iteration feeds on the previous result and the calls
        // form one dependent chain.
        Multiply(a, a, b);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixInverse(benchmark::State& state)
{
    // A node matrix composed with a z-up look-at view, which makes a full affine source with
    // rotation, scale and translation.
    const Matrix src = NodeMatrix(30.0f) * LookAtRH(Vector3(0, -10, 3), Vector3(0, 0, 0), Vector3(0, 0, 1));
    Matrix dst;
    for (auto _ : state)
    {
        // Both the returned value and dst are kept. ClobberMemory makes the writes to dst count,
        // so the constant-source inversion is not dropped or hoisted.
        benchmark::DoNotOptimize(Inverse(dst, src));
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixInverse);

void BM_FromQuaternion(benchmark::State& state)
{
    Quaternion q = AxisAngle(Vector3(0.0f, 0.6f, 0.8f), 40.0f);
    for (auto _ : state)
    {
        // Marking q as used before the call makes it look changed every iteration, so the
        // conversion cannot be moved out of the loop.
        benchmark::DoNotOptimize(q);
        Matrix mat = FromQuaternion(q);
        benchmark::DoNotOptimize(mat);
    }
}
BENCHMARK(BM_FromQuaternion);

void BM_Slerp(benchmark::State& state)
{
    const Quaternion from = AxisAngle(Vector3(0, 0, 1), 10.0f);
    const Quaternion to = AxisAngle(Vector3(0, 1, 0), 120.0f);
    Quaternion out;
    float t = 0.0f;
    for (auto _ : state)
    {
        Slerp(out, t, from, to);
        benchmark::DoNotOptimize(out);
        // Sweeps t from 0 to 1 in steps of 0.001, about a thousand calls, then wraps, so each call
        // blends with a different factor.
        t = (t < 1.0f) ? t + 0.001f : 0.0f;
    }
}
BENCHMARK(BM_Slerp);

// A camera path of 64 keys evaluated as the player does: one interval at a time.
void BM_SplineEvaluate(benchmark::State& state)
{
    const DWORD dwKeys = 64;
    // Keys lie on a circle of radius 10, 0.2 radians apart. Tangents are computed once, after
    // every point has been added.
    Spline spline(dwKeys);
    for (DWORD i = 0; i < dwKeys; ++i)
    {
        const float f = static_cast<float>(i) * 0.2f;
        spline.AddPoint(10.0f * std::cos(f), 10.0f * std::sin(f), f);
    }
    spline.ComputeTangents();
    DWORD j = 0;
    float t = 0.0f;
    for (auto _ : state)
    {
        // Evaluates within the interval from key j to key j + 1. After about 100 steps of t, it
        // moves on to the next interval. The modulo by 63 keeps j + 1 at most 63, the last key.
        benchmark::DoNotOptimize(spline.Evaluate(t, j, j + 1));
        t += 0.01f;
        if (t > 1.0f)
        {
            t = 0.0f;
            j = (j + 1) % (dwKeys - 1);
        }
    }
}
BENCHMARK(BM_SplineEvaluate);

void BM_SplineComputeTangents(benchmark::State& state)
{
    // The key count comes from Arg(64). The same points get their tangents recomputed each
    // iteration, and items are counted as keys.
    const DWORD dwKeys = static_cast<DWORD>(state.range(0));
    Spline spline(dwKeys);
    for (DWORD i = 0; i < dwKeys; ++i)
        spline.AddPoint(static_cast<float>(i), std::sin(static_cast<float>(i)), 0.0f);
    for (auto _ : state)
    {
        spline.ComputeTangents();
        benchmark::DoNotOptimize(spline.GetPoint(0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SplineComputeTangents)->Arg(64);

// A node's world matrix and its point transform, as the software device does per vertex.
void BM_TransformPoints(benchmark::State& state)
{
    // The output is allocated before the loop, so only the transforms are timed. 65536 points take
    // 768 KB each for input and output, against 12 KB for 1024.
    const std::vector<Vector3> in = MakeVertices(static_cast<size_t>(state.range(0)));
    std::vector<Vector3> out(in.size());
    const Matrix mat = NodeMatrix(30.0f);
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = TransformPoint(mat, in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TransformPoints)->Arg(1024)->Arg(65536);

// Full clip-space transform of positions (world * view * projection).
void BM_TransformPoint4(benchmark::State& state)
{
    const std::vector<Vector3> in = MakeVertices(static_cast<size_t>(state.range(0)));
    std::vector<Vector4> out(in.size());
    // Multiplied left to right: world, then view, then projection, with the far plane at 10000.
    const Matrix mat = NodeMatrix(30.0f) * LookAtRH(Vector3(0, -10, 3), Vector3(0, 0, 0), Vector3(0, 0, 1)) *
                       PerspectiveFovRH(60.0f, 4.0f / 3.0f, 1.0f, 10000.0f);
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = TransformPoint4(mat, in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TransformPoint4)->Arg(1024)->Arg(65536);

void BM_TransformNormals(benchmark::State& state)
{
    std::vector<Vector3> normals = MakeVertices(static_cast<size_t>(state.range(0)));
    const Matrix mat = NodeMatrix(30.0f);
    for (auto _ : state)
    {
        for (Vector3& n : normals)
        {
            // The normals are transformed in place, so each iteration starts from the last one's
            // results. Normalizing keeps their length at 1, so the repeated scaling never makes
            // them grow.
            TransformNormal(n, mat, n);
            Normalize(n);
        }
        benchmark::DoNotOptimize(normals.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TransformNormals)->Arg(1024)->Arg(65536);

} // namespace

BENCHMARK_MAIN();
