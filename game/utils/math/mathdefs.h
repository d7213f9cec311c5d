// Value types for 3D math: vectors, quaternions and 4x4 matrices.
//
// Conventions shared by the whole engine:
// - Row vectors: a point transforms as p' = p * M with p = (x, y, z, 1). The translation lives in
//   row 3 (m[12], m[13], m[14]); applying A first and B second is A * B. This is Direct3D's own
//   layout, so a Matrix goes to the fixed-function transform state unchanged and to shader
//   constants transposed.
// - Angles given to the matrix builders are degrees; quaternion and trigonometric internals use
//   radians.
// - The camera and projection builders are right-handed; depth maps to 0 at the near plane and 1
//   at the far plane.
// - Everything is single-precision, and every type is a plain block of 32-bit floats with
//   nothing else in it: matrices and Vector4s are uploaded to shader-constant registers as they
//   are, and vectors are embedded in vertex and key records that are copied byte for byte.
#pragma once

#include <cmath>
#include <type_traits>

#include "wintypes.h"

constexpr float kDegToRad = 0.017453292f; // pi / 180 in single precision
constexpr float kEpsilon = 1e-5f;         // shared by Normalize, Slerp and NearlyEqual

// ------------------------------------------------------------------------------------------------
// Vector3

struct Vector3
{
    float x, y, z;

    // Left unset on purpose: vertex and key arrays are filled right after they are made.
    Vector3() = default;
    Vector3(float fX, float fY, float fZ) : x(fX), y(fY), z(fZ) {}
    explicit Vector3(float f) : x(f), y(f), z(f) {}

    void Set(float fX, float fY, float fZ)
    {
        x = fX;
        y = fY;
        z = fZ;
    }
    void Set(float f) { x = y = z = f; }
    void Zero() { x = y = z = 0.0f; }
    void Negate()
    {
        x = -x;
        y = -y;
        z = -z;
    }

    Vector3& operator+=(const Vector3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3& operator*=(float f)
    {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
};

inline Vector3 operator+(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline Vector3 operator-(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline Vector3 operator-(const Vector3& a)
{
    return Vector3(-a.x, -a.y, -a.z);
}
inline Vector3 operator*(const Vector3& a, float f)
{
    return Vector3(a.x * f, a.y * f, a.z * f);
}
inline Vector3 operator*(float f, const Vector3& a)
{
    return a * f;
}
// Component-wise product (scaling by a per-axis factor, colour modulation).
inline Vector3 operator*(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x * b.x, a.y * b.y, a.z * b.z);
}

inline float Dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Length(const Vector3& a)
{
    return std::sqrt(Dot(a, a));
}

inline Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// In place. A vector too short to have a direction is left as it is instead of being blown up
// by a division by (almost) zero.
inline void Normalize(Vector3& a)
{
    const float fLength = Length(a);
    if (fLength > kEpsilon)
        a *= 1.0f / fLength;
}

inline Vector3 Lerp(float t, const Vector3& a, const Vector3& b)
{
    return Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

inline bool NearlyEqual(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) <= kEpsilon && std::fabs(a.y - b.y) <= kEpsilon && std::fabs(a.z - b.z) <= kEpsilon;
}

// ------------------------------------------------------------------------------------------------
// Vector4: positions with w, colours (r, g, b, a) and shader-constant registers.

struct Vector4
{
    float x, y, z, w;

    Vector4() = default;
    Vector4(float fX, float fY, float fZ, float fW) : x(fX), y(fY), z(fZ), w(fW) {}
    explicit Vector4(float f) : x(f), y(f), z(f), w(f) {}

    void Set(float fX, float fY, float fZ, float fW)
    {
        x = fX;
        y = fY;
        z = fZ;
        w = fW;
    }
    void Set(float f) { x = y = z = w = f; }
};

// ------------------------------------------------------------------------------------------------
// Quaternion: (x, y, z) vector part, w scalar part.

struct Quaternion
{
    float x, y, z, w;

    Quaternion() = default;
    Quaternion(float fX, float fY, float fZ, float fW) : x(fX), y(fY), z(fZ), w(fW) {}

    void Identity()
    {
        x = y = z = 0.0f;
        w = 1.0f;
    }
};

// Rotation interpolation of the animation player. Takes the shorter arc (negating `to` when the
// two point into opposite hemispheres) and falls back to linear weights when the quaternions are
// nearly equal. The result is not renormalised. `out` may alias `from` or `to`.
void Slerp(Quaternion& out, float t, const Quaternion& from, const Quaternion& to);

// ------------------------------------------------------------------------------------------------
// Matrix: 16 floats, row-major, element (row r, column c) is m[4r + c].

struct Matrix
{
    float m[16];

    Matrix() { Identity(); }

    void Identity()
    {
        m[0] = 1.0f;
        m[1] = 0.0f;
        m[2] = 0.0f;
        m[3] = 0.0f;
        m[4] = 0.0f;
        m[5] = 1.0f;
        m[6] = 0.0f;
        m[7] = 0.0f;
        m[8] = 0.0f;
        m[9] = 0.0f;
        m[10] = 1.0f;
        m[11] = 0.0f;
        m[12] = 0.0f;
        m[13] = 0.0f;
        m[14] = 0.0f;
        m[15] = 1.0f;
    }

    float& operator()(int iRow, int iCol) { return m[4 * iRow + iCol]; }
    float operator()(int iRow, int iCol) const { return m[4 * iRow + iCol]; }

    Matrix& operator*=(const Matrix& b);
};

// out = a * b. Computed into a temporary first, so out may be a or b.
void Multiply(Matrix& out, const Matrix& a, const Matrix& b);
Matrix operator*(const Matrix& a, const Matrix& b);

void Transpose(Matrix& mat);

inline void SetTranslation(Matrix& mat, const Vector3& v)
{
    mat.m[12] = v.x;
    mat.m[13] = v.y;
    mat.m[14] = v.z;
}
inline Vector3 GetTranslation(const Matrix& mat)
{
    return Vector3(mat.m[12], mat.m[13], mat.m[14]);
}
inline void GetTranslation(const Matrix& mat, float& fX, float& fY, float& fZ)
{
    fX = mat.m[12];
    fY = mat.m[13];
    fZ = mat.m[14];
}

Matrix Scaling(const Vector3& v);
// Rotation matrix of q; q is used as given, not normalised.
Matrix FromQuaternion(const Quaternion& q);

float Determinant(const Matrix& mat);
// dst = src^-1 by the classical adjugate; returns the determinant. A singular src gives
// non-finite elements and 0; callers only invert node and camera matrices.
float Inverse(Matrix& dst, const Matrix& src);

Matrix LookAtRH(const Vector3& vEye, const Vector3& vAt, const Vector3& vUp);
// fFovDegrees is the vertical field of view; fAspect = width / height.
Matrix PerspectiveFovRH(float fFovDegrees, float fAspect, float fZNear, float fZFar);
Matrix OrthoRH(float fWidth, float fHeight, float fZNear, float fZFar);

// (v, 1) * mat without division by w: the (x, y, z) part, or all four components.
inline Vector3 TransformPoint(const Matrix& mat, const Vector3& v)
{
    const float* m = mat.m;
    return Vector3(v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13],
                   v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]);
}

inline Vector4 TransformPoint4(const Matrix& mat, const Vector3& v)
{
    const float* m = mat.m;
    return Vector4(v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13],
                   v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14], v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15]);
}

// v * mat with v's own w.
inline Vector4 TransformVector4(const Matrix& mat, const Vector4& v)
{
    const float* m = mat.m;
    return Vector4(
        v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13],
        v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14], v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15]);
}
// Output-argument form; out may be v itself.
inline void TransformVector4(Vector4& out, const Matrix& mat, const Vector4& v)
{
    out = TransformVector4(mat, v);
}

// v * (upper-left 3x3 of mat): directions and normals, translation ignored.
inline Vector3 TransformNormal(const Matrix& mat, const Vector3& v)
{
    const float* m = mat.m;
    return Vector3(v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
                   v.x * m[2] + v.y * m[6] + v.z * m[10]);
}
// Output-argument form; out may be v itself.
inline void TransformNormal(Vector3& out, const Matrix& mat, const Vector3& v)
{
    out = TransformNormal(mat, v);
}

// ------------------------------------------------------------------------------------------------
// Integer helpers for power-of-two texture sizes.

// x AND (x - 1) is 0: true for every power of two, and for 0.
inline bool IsPowerOfTwo(DWORD x)
{
    return (x & (x - 1)) == 0;
}
// How many times dwSize can be halved while above 1 (0 for 0 and 1). Asserts a power of two.
DWORD Log2(DWORD dwSize);

// The renderers hand these types to the graphics API and copy them as raw bytes.
static_assert(sizeof(Vector3) == 12 && sizeof(Vector4) == 16 && sizeof(Quaternion) == 16 && sizeof(Matrix) == 64);
static_assert(std::is_standard_layout_v<Vector3> && std::is_trivially_copyable_v<Vector3>);
static_assert(std::is_standard_layout_v<Vector4> && std::is_trivially_copyable_v<Vector4>);
static_assert(std::is_standard_layout_v<Quaternion> && std::is_trivially_copyable_v<Quaternion>);
static_assert(std::is_standard_layout_v<Matrix> && std::is_trivially_copyable_v<Matrix>);
