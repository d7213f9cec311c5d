// Vector, matrix and quaternion conventions that the scene graph, the animation player and both
// renderers rely on: row vectors, translation in m[12..14], right-handed camera and projection
// with depth 0..1, slerp on the shorter arc.
#include "game/utils/math/mathdefs.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/utils/system/assertion.h"

namespace
{

// Absolute tolerance used by the helpers below by default, suited to values of roughly unit size;
// callers pass 0 where a result must match exactly.
constexpr float kTol = 1e-5f;

// Compares each component on its own against the same absolute tolerance; with fTol 0 it demands
// bit-equal floats, as the aliasing tests need.
void ExpectVec(const Vector3& expected, const Vector3& actual, float fTol = kTol)
{
    EXPECT_NEAR(expected.x, actual.x, fTol);
    EXPECT_NEAR(expected.y, actual.y, fTol);
    EXPECT_NEAR(expected.z, actual.z, fTol);
}

// Compares all four components directly, so q and -q count as different even though they are the
// same rotation; the slerp tests depend on this to see which sign came out.
void ExpectQuat(const Quaternion& expected, const Quaternion& actual, float fTol = kTol)
{
    EXPECT_NEAR(expected.x, actual.x, fTol);
    EXPECT_NEAR(expected.y, actual.y, fTol);
    EXPECT_NEAR(expected.z, actual.z, fTol);
    EXPECT_NEAR(expected.w, actual.w, fTol);
}

// Walks the 16 floats in storage order; element i is row i / 4, column i % 4, so a failure at
// "element 13" is row 3, column 1.
void ExpectMatrix(const Matrix& expected, const Matrix& actual, float fTol = kTol)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected.m[i], actual.m[i], fTol) << "element " << i;
}

// Depends on a default Matrix being the identity, which the FromQuaternion test confirms, so only
// m[12..14] differ.
Matrix Translation(float x, float y, float z)
{
    Matrix mat;
    SetTranslation(mat, Vector3(x, y, z));
    return mat;
}

// Rotation of fDegrees about a unit axis.
Quaternion AxisAngle(const Vector3& vAxis, float fDegrees)
{
    // A quaternion stores half the angle: 90 degrees about Z gives sin 45 and cos 45, about (0, 0,
    // 0.7071, 0.7071). The axis is not normalised here, so callers pass unit axes.
    const float fHalf = fDegrees * kDegToRad * 0.5f;
    const float s = std::sin(fHalf);
    return Quaternion(vAxis.x * s, vAxis.y * s, vAxis.z * s, std::cos(fHalf));
}

// A node matrix as the scene builds it: scale, then rotate, then translate.
Matrix NodeMatrix()
{
    // Axis (0.6, 0, 0.8) has length 1 (0.36 + 0.64), so the rotation is a true rotation;
    // non-uniform scale and an odd angle give a general affine matrix for the inverse and aliasing
    // tests.
    return Scaling(Vector3(2.0f, 3.0f, 0.5f)) * FromQuaternion(AxisAngle(Vector3(0.6f, 0.0f, 0.8f), 37.0f)) *
           Translation(4.0f, -7.0f, 2.5f);
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Memory layout: matrices go to shader constants and vectors into vertex records unchanged.

TEST(MathLayout, FieldsAreConsecutiveFloats)
{
    // z at 8 and w at 12 mean the components are consecutive 4-byte floats in x, y, z, w order
    // with no padding.
    EXPECT_EQ(0u, offsetof(Vector3, x));
    EXPECT_EQ(8u, offsetof(Vector3, z));
    EXPECT_EQ(12u, offsetof(Vector4, w));
    EXPECT_EQ(12u, offsetof(Quaternion, w));
    EXPECT_EQ(0u, offsetof(Matrix, m));

    Matrix mat;
    SetTranslation(mat, Vector3(1.0f, 2.0f, 3.0f));
    // Viewing the matrix as a flat float array shows the row-vector convention: translation in
    // m[12..14] with m[15] left at 1.
    const float* raw = reinterpret_cast<const float*>(&mat);
    EXPECT_EQ(1.0f, raw[12]);
    EXPECT_EQ(2.0f, raw[13]);
    EXPECT_EQ(3.0f, raw[14]);
    EXPECT_EQ(1.0f, raw[15]);
    // mat(r, c) reads m[4 * r + c]: (3, 1) is m[13], which holds the y translation 2.
    EXPECT_EQ(2.0f, mat(3, 1));
}

// ------------------------------------------------------------------------------------------------
// Vector3

TEST(Vector3Ops, NormalizeLeavesTooShortVectorsAlone)
{
    struct Case
    {
        Vector3 in, out;
    };
    // Zero and 1e-6 come back unchanged while 1e-3 is scaled to unit length, so the cut-off length
    // falls between those two; (3, 0, -4) has length 5 and becomes (0.6, 0, -0.8).
    const Case cases[] = {
        {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)},
        {Vector3(1e-6f, 0.0f, 0.0f), Vector3(1e-6f, 0.0f, 0.0f)},
        {Vector3(3.0f, 0.0f, -4.0f), Vector3(0.6f, 0.0f, -0.8f)},
        {Vector3(0.0f, 1e-3f, 0.0f), Vector3(0.0f, 1.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        Vector3 v = c.in;
        Normalize(v);
        // x is compared exactly so the vectors left alone must come back bit for bit.
        EXPECT_EQ(c.out.x, v.x);
        EXPECT_NEAR(c.out.y, v.y, 1e-7f);
        EXPECT_NEAR(c.out.z, v.z, 1e-7f);
    }
}

TEST(Vector3Ops, CrossIsRightHanded)
{
    // Right-handed: X cross Y is +Z.
    ExpectVec(Vector3(0, 0, 1), Cross(Vector3(1, 0, 0), Vector3(0, 1, 0)));
    ExpectVec(Vector3(1, 0, 0), Cross(Vector3(0, 1, 0), Vector3(0, 0, 1)));
    // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    ExpectVec(Vector3(-3, 6, -3), Cross(Vector3(1, 2, 3), Vector3(4, 5, 6)));
}

TEST(Vector3Ops, ArithmeticAndLerp)
{
    const Vector3 a(1.0f, 2.0f, 3.0f), b(5.0f, -2.0f, 7.0f);
    // 1*4 + 2*5 + 3*6 = 32.
    EXPECT_EQ(32.0f, Dot(Vector3(1, 2, 3), Vector3(4, 5, 6)));
    EXPECT_FLOAT_EQ(5.0f, Length(Vector3(0.0f, 3.0f, 4.0f)));
    ExpectVec(Vector3(-4, 4, -4), a - b);
    // operator* is componentwise: (1*5, 2*-2, 3*7).
    ExpectVec(Vector3(5, -4, 21), a * b);
    // The weight comes first: a + 0.25 * (b - a) = (1 + 1, 2 - 1, 3 + 1).
    ExpectVec(Vector3(2, 1, 4), Lerp(0.25f, a, b));
    ExpectVec(a, Lerp(0.0f, a, b));
    ExpectVec(b, Lerp(1.0f, a, b));

    Vector3 c = a;
    c += b;
    ExpectVec(Vector3(6, 0, 10), c);
    c.Negate();
    ExpectVec(Vector3(-6, 0, -10), c);
    c.Zero();
    ExpectVec(Vector3(0, 0, 0), c);
}

TEST(Vector3Ops, NearlyEqualUsesOneToleranceOnEveryAxis)
{
    const Vector3 o(10.0f, 10.0f, 10.0f);
    EXPECT_TRUE(NearlyEqual(o, o));
    // 0.5e-5 passes and 2e-5 fails on each axis separately, so the tolerance lies between them and
    // no axis is weighted differently.
    EXPECT_TRUE(NearlyEqual(Vector3(0, 0, 0), Vector3(0, 0.5e-5f, -0.5e-5f)));
    EXPECT_FALSE(NearlyEqual(Vector3(0, 0, 0), Vector3(2e-5f, 0, 0)));
    EXPECT_FALSE(NearlyEqual(Vector3(0, 0, 0), Vector3(0, -2e-5f, 0)));
    EXPECT_FALSE(NearlyEqual(Vector3(0, 0, 0), Vector3(0, 0, 2e-5f)));
}

// ------------------------------------------------------------------------------------------------
// Matrix products and row-vector order

TEST(MatrixOps, ProductAppliesLeftOperandFirst)
{
    // Translate by (5, 0, 0), then scale by 2: the point (1, 0, 0) ends at (12, 0, 0).
    const Matrix t = Translation(5.0f, 0.0f, 0.0f);
    const Matrix s = Scaling(Vector3(2.0f, 2.0f, 2.0f));
    // Row vectors go through the left matrix first: (1 + 5) * 2 = 12, while s * t gives 1 * 2 + 5
    // = 7.
    ExpectVec(Vector3(12, 0, 0), TransformPoint(t * s, Vector3(1, 0, 0)));
    ExpectVec(Vector3(7, 0, 0), TransformPoint(s * t, Vector3(1, 0, 0)));
}

TEST(MatrixOps, MultiplyIntoAnOperandMatchesAFreshResult)
{
    const Matrix a = NodeMatrix();
    const Matrix b = PerspectiveFovRH(45.0f, 1.5f, 0.5f, 100.0f);
    Matrix expected;
    // Reference product into a separate matrix, to compare against every aliased form below.
    Multiply(expected, a, b);

    Matrix intoA = a;
    // Output aliasing an operand matches exactly only when Multiply reads all inputs before
    // writing any element.
    Multiply(intoA, intoA, b);
    Matrix intoB = b;
    Multiply(intoB, a, intoB);
    Matrix assigned = a;
    assigned *= b;
    Matrix square = a;
    // Output aliasing both operands at once, the hardest case for in-place writing.
    Multiply(square, square, square);

    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(expected.m[i], intoA.m[i]);
        EXPECT_EQ(expected.m[i], intoB.m[i]);
        EXPECT_EQ(expected.m[i], assigned.m[i]);
        EXPECT_EQ(expected.m[i], (a * b).m[i]);
    }
    // Tolerance 0: squaring in place must equal the fresh product bit for bit.
    ExpectMatrix(a * a, square, 0.0f);
}

TEST(MatrixOps, TransposeSwapsRowsAndColumns)
{
    Matrix mat;
    // Each element holds its own index, so after the transpose mat(r, c) must equal the old index
    // of (c, r), which is 4 * c + r.
    for (int i = 0; i < 16; ++i)
        mat.m[i] = static_cast<float>(i);
    Transpose(mat);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(static_cast<float>(4 * c + r), mat(r, c));
}

TEST(MatrixOps, TranslationAccessorsTouchOnlyRowThree)
{
    // Scaling writes the diagonal m[0], m[5], m[10]; setting the translation must leave those and
    // m[15] untouched.
    Matrix mat = Scaling(Vector3(2.0f, 3.0f, 4.0f));
    SetTranslation(mat, Vector3(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(2.0f, mat.m[0]);
    EXPECT_EQ(3.0f, mat.m[5]);
    EXPECT_EQ(4.0f, mat.m[10]);
    EXPECT_EQ(1.0f, mat.m[15]);
    ExpectVec(Vector3(7, 8, 9), GetTranslation(mat), 0.0f);
    float x, y, z;
    GetTranslation(mat, x, y, z);
    EXPECT_EQ(7.0f, x);
    EXPECT_EQ(8.0f, y);
    EXPECT_EQ(9.0f, z);
}

// ------------------------------------------------------------------------------------------------
// Rotations

TEST(MatrixOps, FromQuaternionRotatesCounterClockwise)
{
    // The identity quaternion must give exactly a default Matrix, which is what shows Matrix() is
    // the identity.
    ExpectMatrix(Matrix(), FromQuaternion(Quaternion(0, 0, 0, 1)), 0.0f);

    // 90 degrees about +Z takes +X to +Y, +Y to -X (right-handed).
    const Matrix rz = FromQuaternion(AxisAngle(Vector3(0, 0, 1), 90.0f));
    ExpectVec(Vector3(0, 1, 0), TransformPoint(rz, Vector3(1, 0, 0)));
    ExpectVec(Vector3(-1, 0, 0), TransformPoint(rz, Vector3(0, 1, 0)));
    // 90 degrees about +X takes +Y to +Z.
    const Matrix rx = FromQuaternion(AxisAngle(Vector3(1, 0, 0), 90.0f));
    ExpectVec(Vector3(0, 0, 1), TransformPoint(rx, Vector3(0, 1, 0)));
}

TEST(MatrixOps, FromQuaternionDoesNotNormalise)
{
    // A quaternion of length 2 is taken as it is: 1 - 2 * z * z = -7 on the first two diagonal
    // entries, where a normalised one would give -1.
    const Matrix mat = FromQuaternion(Quaternion(0.0f, 0.0f, 2.0f, 0.0f));
    EXPECT_EQ(-7.0f, mat.m[0]);
    EXPECT_EQ(-7.0f, mat.m[5]);
    EXPECT_EQ(1.0f, mat.m[10]);
}

TEST(MatrixOps, NodeMatrixScalesThenRotatesThenTranslates)
{
    const Matrix local = Scaling(Vector3(2.0f, 1.0f, 1.0f)) * FromQuaternion(AxisAngle(Vector3(0, 0, 1), 90.0f)) *
                         Translation(10.0f, 0.0f, 0.0f);
    // (1, 0, 0) -> scaled (2, 0, 0) -> rotated (0, 2, 0) -> translated (10, 2, 0).
    ExpectVec(Vector3(10, 2, 0), TransformPoint(local, Vector3(1, 0, 0)));
}

// ------------------------------------------------------------------------------------------------
// Determinant and inverse

TEST(MatrixOps, DeterminantOfKnownMatrices)
{
    // Scale gives 2 * 3 * 4 = 24; a rotation and a translation both have determinant 1.
    EXPECT_FLOAT_EQ(24.0f, Determinant(Scaling(Vector3(2.0f, 3.0f, 4.0f))));
    EXPECT_FLOAT_EQ(1.0f, Determinant(FromQuaternion(AxisAngle(Vector3(0, 1, 0), 33.0f))));
    EXPECT_FLOAT_EQ(1.0f, Determinant(Translation(3.0f, 4.0f, 5.0f)));
    // Swapping two rows flips the sign.
    Matrix swapped;
    // Identity with rows 0 and 1 swapped: a single row swap, so the determinant is -1.
    swapped.m[0] = 0.0f;
    swapped.m[1] = 1.0f;
    swapped.m[4] = 1.0f;
    swapped.m[5] = 0.0f;
    EXPECT_EQ(-1.0f, Determinant(swapped));
}

TEST(MatrixOps, InverseUndoesNodeAndProjectionMatrices)
{
    // The last case is a perspective matrix with m[15] = 0, so Inverse must handle a general 4x4,
    // not only affine ones.
    const Matrix cases[] = {
        NodeMatrix(),
        NodeMatrix() * LookAtRH(Vector3(3, -20, 6), Vector3(0, 0, 1), Vector3(0, 0, 1)),
        PerspectiveFovRH(60.0f, 4.0f / 3.0f, 1.0f, 100.0f),
    };
    for (const Matrix& mat : cases)
    {
        Matrix inv;
        const float fDet = Inverse(inv, mat);
        // Exact equality: the determinant Inverse returns must be computed the same way as
        // Determinant's.
        EXPECT_EQ(Determinant(mat), fDet);
        // 1e-4 rather than kTol because the perspective entries span large and small magnitudes
        // and the products accumulate rounding.
        ExpectMatrix(Matrix(), mat * inv, 1e-4f);
        ExpectMatrix(Matrix(), inv * mat, 1e-4f);
    }
}

TEST(MatrixOps, InverseOfATranslationNegatesIt)
{
    Matrix inv;
    EXPECT_EQ(1.0f, Inverse(inv, Translation(3.0f, -4.0f, 5.0f)));
    // The inverse translation is an exact negation, hence tolerance 0.
    ExpectMatrix(Translation(-3.0f, 4.0f, -5.0f), inv, 0.0f);
}

TEST(MatrixOps, InverseMayWriteIntoItsSource)
{
    const Matrix original = NodeMatrix();
    Matrix expected;
    Inverse(expected, original);
    Matrix mat = original;
    // In-place inversion must read the whole source before overwriting it.
    Inverse(mat, mat);
    ExpectMatrix(expected, mat, 0.0f);
}

TEST(MatrixOps, InverseOfASingularMatrixReturnsZero)
{
    // Zero z scale flattens space, so the determinant is 0.
    const Matrix flat = Scaling(Vector3(1.0f, 1.0f, 0.0f));
    Matrix inv;
    EXPECT_EQ(0.0f, Inverse(inv, flat));
    // Inverse still fills inv with non-finite values on a singular input, so callers must check
    // the returned determinant before using the result.
    EXPECT_FALSE(std::isfinite(inv.m[0]));
}

// ------------------------------------------------------------------------------------------------
// Camera and projection builders

TEST(Camera, LookAtFromMinusYWithZUp)
{
    // Eye on -Y looking at the origin with +Z up.
    const Matrix view = LookAtRH(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
    // Axes: x = (1, 0, 0), y = (0, 0, 1), z = eye - at = (0, -1, 0), stored in columns.
    const float expected[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, -10, 1};
    // The bottom row is -dot(axis, eye): for z = (0, -1, 0) and eye (0, -10, 0) that gives -10; x
    // and y give 0.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], view.m[i], kTol) << "element " << i;

    struct Case
    {
        Vector3 world, viewSpace;
    };
    // The camera looks down -z in view space, so visible points have negative z.
    const Case cases[] = {
        {Vector3(0, 0, 0), Vector3(0, 0, -10)}, // looked at: straight ahead
        {Vector3(1, 0, 0), Vector3(1, 0, -10)}, // world +X is screen right
        {Vector3(0, 0, 2), Vector3(0, 2, -10)}, // world up is screen up
        {Vector3(0, -10, 0), Vector3(0, 0, 0)}, // the eye itself
        {Vector3(0, 5, 0), Vector3(0, 0, -15)}, // further away is more negative z
    };
    for (const Case& c : cases)
        ExpectVec(c.viewSpace, TransformPoint(view, c.world));
}

TEST(Camera, LookAtIsRigid)
{
    const Matrix view = LookAtRH(Vector3(7, 3, -2), Vector3(-1, 4, 5), Vector3(0, 0, 1));
    // A view matrix only rotates and translates: determinant 1 and distances between points
    // preserved.
    EXPECT_NEAR(1.0f, Determinant(view), kTol);
    const Vector3 a(1, 2, 3), b(-4, 0, 2);
    EXPECT_NEAR(Length(a - b), Length(TransformPoint(view, a) - TransformPoint(view, b)), 1e-4f);
}

TEST(Camera, PerspectiveFovValues)
{
    // Vertical field of view 60 degrees, aspect 4:3, near 1, far 10000.
    const Matrix proj = PerspectiveFovRH(60.0f, 4.0f / 3.0f, 1.0f, 10000.0f);
    const float fCot = 1.0f / std::tan(30.0f * kDegToRad);
    // m[0] = cot(30 degrees) / aspect and m[5] = cot(30 degrees) ≈ 1.732.
    EXPECT_NEAR(fCot / (4.0f / 3.0f), proj.m[0], kTol);
    EXPECT_NEAR(fCot, proj.m[5], kTol);
    // Depth range 0..1: m[10] = far / (near - far) = 10000 / -9999.
    EXPECT_NEAR(10000.0f / (1.0f - 10000.0f), proj.m[10], kTol);
    // m[11] = -1 copies -z into w.
    EXPECT_EQ(-1.0f, proj.m[11]);
    EXPECT_NEAR(10000.0f / (1.0f - 10000.0f), proj.m[14], kTol);
    // Every other entry, m[15] included, is exactly zero, so w carries no constant term.
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15})
        EXPECT_EQ(0.0f, proj.m[i]) << "element " << i;
}

TEST(Camera, PerspectiveMapsNearToZeroAndFarToOne)
{
    const Matrix proj = PerspectiveFovRH(60.0f, 4.0f / 3.0f, 1.0f, 10000.0f);
    const float fTan = std::tan(30.0f * kDegToRad);
    struct Case
    {
        Vector3 view;
        float x, y, depth;
    };
    // A depth of -1 marks cases whose depth is not checked.
    const Case cases[] = {
        {Vector3(0, 0, -1), 0.0f, 0.0f, 0.0f},
        {Vector3(0, 0, -10000), 0.0f, 0.0f, 1.0f},
        // On the frustum's edges (depth not checked): the field of view is vertical.
        {Vector3(0, fTan * 50.0f, -50.0f), 0.0f, 1.0f, -1.0f},
        {Vector3(-fTan * 4.0f / 3.0f * 8.0f, 0, -8.0f), -1.0f, 0.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        const Vector4 clip = TransformPoint4(proj, c.view);
        // Right-handed projection: clip w is the positive distance -z.
        EXPECT_NEAR(-c.view.z, clip.w, kTol);
        EXPECT_NEAR(c.x, clip.x / clip.w, kTol);
        EXPECT_NEAR(c.y, clip.y / clip.w, kTol);
        if (c.depth >= 0.0f)
        {
            EXPECT_NEAR(c.depth, clip.z / clip.w, kTol);
        }
    }
}

TEST(Camera, OrthoMapsTheBoxToClipSpace)
{
    const Matrix proj = OrthoRH(640.0f, 480.0f, 2.0f, 12.0f);
    // m[10] = 1 / (near - far) = 1 / (2 - 12) = -0.1 and m[14] = near / (near - far) = -0.2.
    const float expected[16] = {2.0f / 640.0f, 0, 0, 0, 0, 2.0f / 480.0f, 0, 0, 0, 0, -0.1f, 0, 0, 0, -0.2f, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], proj.m[i], 1e-7f) << "element " << i;

    const Vector4 nearCorner = TransformPoint4(proj, Vector3(320.0f, -240.0f, -2.0f));
    // 320 * 2/640 = 1 and -240 * 2/480 = -1; z = -2 * -0.1 - 0.2 = 0, and at z = -12 it is 1.2 -
    // 0.2 = 1.
    EXPECT_NEAR(1.0f, nearCorner.x, kTol);
    EXPECT_NEAR(-1.0f, nearCorner.y, kTol);
    EXPECT_NEAR(0.0f, nearCorner.z, kTol);
    EXPECT_EQ(1.0f, nearCorner.w);
    EXPECT_NEAR(1.0f, TransformPoint(proj, Vector3(0, 0, -12.0f)).z, kTol);
}

// ------------------------------------------------------------------------------------------------
// Transforms

TEST(Transforms, PointsCarryTranslationDirectionsDoNot)
{
    const Matrix mat = FromQuaternion(AxisAngle(Vector3(0, 0, 1), 90.0f)) * Translation(1.0f, 2.0f, 3.0f);
    // (1, 0, 0) rotates to (0, 1, 0) and then shifts to (1, 3, 3); a normal only rotates.
    ExpectVec(Vector3(1, 3, 3), TransformPoint(mat, Vector3(1, 0, 0)));
    ExpectVec(Vector3(0, 1, 0), TransformNormal(mat, Vector3(1, 0, 0)));

    // w = 1 picks up the translation row and w = 0 does not.
    const Vector4 point = TransformVector4(mat, Vector4(1, 0, 0, 1));
    const Vector4 direction = TransformVector4(mat, Vector4(1, 0, 0, 0));
    EXPECT_NEAR(3.0f, point.y, kTol);
    EXPECT_NEAR(1.0f, point.w, kTol);
    EXPECT_NEAR(1.0f, direction.y, kTol);
    EXPECT_NEAR(0.0f, direction.w, kTol);
}

TEST(Transforms, TransformPointDoesNotDivideByW)
{
    const Matrix proj = PerspectiveFovRH(90.0f, 1.0f, 1.0f, 100.0f);
    const Vector3 p = TransformPoint(proj, Vector3(2.0f, 0.0f, -4.0f));
    const Vector4 p4 = TransformPoint4(proj, Vector3(2.0f, 0.0f, -4.0f));
    // With a 90 degree fov and aspect 1, cot 45 = 1, so x stays 2 and is not divided by w = 4.
    EXPECT_NEAR(2.0f, p.x, kTol); // cot 45 = 1, w = 4 not applied
    EXPECT_EQ(p.x, p4.x);
    EXPECT_EQ(p.z, p4.z);
    EXPECT_NEAR(4.0f, p4.w, kTol);
}

TEST(Transforms, InPlaceFormsReadTheirInputFirst)
{
    const Matrix mat = NodeMatrix();
    // w = 0.5 so the translation row adds half its value, a case plain point or normal transforms
    // never reach.
    Vector4 v4(1.0f, -2.0f, 3.0f, 0.5f);
    const Vector4 expected4 = TransformVector4(mat, v4);
    // Output aliases the input; exact equality means every component is read before any is
    // written.
    TransformVector4(v4, mat, v4);
    EXPECT_EQ(expected4.x, v4.x);
    EXPECT_EQ(expected4.y, v4.y);
    EXPECT_EQ(expected4.z, v4.z);
    EXPECT_EQ(expected4.w, v4.w);

    Vector3 n(0.3f, 0.4f, -0.5f);
    const Vector3 expected = TransformNormal(mat, n);
    TransformNormal(n, mat, n);
    ExpectVec(expected, n, 0.0f);
}

// ------------------------------------------------------------------------------------------------
// Slerp

TEST(SlerpTest, EndpointsAndTheSignFlip)
{
    const Quaternion from = AxisAngle(Vector3(0, 0, 1), 10.0f);
    const Quaternion to = AxisAngle(Vector3(0, 0, 1), 100.0f);
    // Negating all four components gives the same rotation on the opposite hemisphere of the unit
    // sphere.
    const Quaternion toFar(-to.x, -to.y, -to.z, -to.w); // same rotation, other hemisphere
    Quaternion out;

    Slerp(out, 0.0f, from, to);
    ExpectQuat(from, out);
    Slerp(out, 1.0f, from, to);
    ExpectQuat(to, out);
    // With a negative dot product the result at t = 1 is -to: the interpolation took the short way.
    Slerp(out, 1.0f, from, toFar);
    ExpectQuat(to, out);
    Slerp(out, 0.5f, from, toFar);
    // Halfway from 10 to 100 degrees on the short arc is 55 degrees.
    ExpectQuat(AxisAngle(Vector3(0, 0, 1), 55.0f), out);
}

TEST(SlerpTest, QuaternionAndItsNegationGiveTheQuaternionForEveryT)
{
    const Quaternion q = AxisAngle(Vector3(0.6f, 0.8f, 0.0f), 70.0f);
    const Quaternion negated(-q.x, -q.y, -q.z, -q.w);
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f})
    {
        Quaternion out;
        // Their dot product is -1, so the second input is flipped back to q and the result stays q
        // for every t.
        Slerp(out, t, q, negated);
        ExpectQuat(q, out);
    }
}

TEST(SlerpTest, FollowsTheArcAtConstantSpeed)
{
    const Quaternion from = AxisAngle(Vector3(1, 0, 0), 0.0f);
    const Quaternion to = AxisAngle(Vector3(1, 0, 0), 120.0f);
    for (float t : {0.25f, 0.5f, 0.75f})
    {
        Quaternion out;
        Slerp(out, t, from, to);
        // Constant angular speed: t of the 120 degree arc is 120 * t degrees.
        ExpectQuat(AxisAngle(Vector3(1, 0, 0), 120.0f * t), out);
    }
}

TEST(SlerpTest, NearlyEqualQuaternionsUseLinearWeights)
{
    const Quaternion from(0.0f, 0.0f, 0.0f, 1.0f);
    const Quaternion to(0.001f, 0.0f, 0.0f, 1.0f); // 1 - cosom = 0 in single precision
    Quaternion out;
    Slerp(out, 0.5f, from, to);
    // Linear weights 0.5 and 0.5 give x = 0.5 * 0 + 0.5 * 0.001 = 0.0005 and w = 1.
    EXPECT_FLOAT_EQ(0.0005f, out.x);
    EXPECT_FLOAT_EQ(1.0f, out.w);
}

TEST(SlerpTest, OutputMayAliasAnInput)
{
    const Quaternion from = AxisAngle(Vector3(0, 1, 0), 20.0f);
    const Quaternion to = AxisAngle(Vector3(0, 1, 0), 80.0f);
    Quaternion expected;
    Slerp(expected, 0.3f, from, to);
    Quaternion a = from;
    // Output aliasing the first input, then the second, must match the separate result exactly.
    Slerp(a, 0.3f, a, to);
    ExpectQuat(expected, a, 0.0f);
    Quaternion b = to;
    Slerp(b, 0.3f, from, b);
    ExpectQuat(expected, b, 0.0f);
}

TEST(QuaternionTest, IdentityIsZeroVectorUnitScalar)
{
    Quaternion q(1.0f, 2.0f, 3.0f, 4.0f);
    q.Identity();
    ExpectQuat(Quaternion(0, 0, 0, 1), q, 0.0f);
}

// ------------------------------------------------------------------------------------------------
// Power-of-two helpers (texture sizes)

TEST(PowerOfTwo, IsPowerOfTwoAndLog2)
{
    struct Case
    {
        DWORD value;
        bool power;
    };
    // 0 counts as a power of two; 0x80000000 is 2^31, while 0xFFFFFFFF is not.
    const Case cases[] = {{0, true},  {1, true},  {2, true},    {256, true},  {0x80000000u, true},
                          {3, false}, {6, false}, {255, false}, {640, false}, {0xFFFFFFFFu, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.power, IsPowerOfTwo(c.value)) << c.value;

    struct LogCase
    {
        DWORD size, log;
    };
    // Log2(0) returns 0, the same as Log2(1).
    const LogCase logs[] = {{0, 0}, {1, 0}, {2, 1}, {8, 3}, {256, 8}, {1024, 10}, {0x80000000u, 31}};
    for (const LogCase& c : logs)
        EXPECT_EQ(c.log, Log2(c.size)) << c.size;
}

namespace
{
// Global because an assert handler is a plain function pointer and gets no context; only the
// expression text is kept.
std::vector<std::string> g_reports;
void RecordReport(const char* szExpr, const char*, int)
{
    g_reports.push_back(szExpr);
}
} // namespace

TEST(PowerOfTwo, Log2OfOtherSizesIsReportedAndRoundsDown)
{
    g_reports.clear();
    // The recorder is swapped in around the single Log2 call and the previous handler restored at
    // once, so later failures go to the usual handler.
    const AssertHandler pPrevious = SetAssertHandler(&RecordReport);
    const DWORD dwLog = Log2(640);
    SetAssertHandler(pPrevious);
    // 640 lies between 2^9 = 512 and 2^10 = 1024, so it rounds down to 9.
    EXPECT_EQ(9u, dwLog);
    ASSERT_EQ(1u, g_reports.size());
    // Exactly one report, naming the IsPowerOfTwo check on Log2's dwSize argument.
    EXPECT_EQ("IsPowerOfTwo(dwSize)", g_reports[0]);
}
