/*
 * Implements the non-inline math of the header: quaternion slerp, matrix products, transpose,
 * determinant and inverse, and the scaling, rotation, view and projection builders. Most builders
 * start from a Matrix whose constructor sets the identity and write only the elements they need.
 * The perspective builder clears all sixteen elements first. Determinant and Inverse share one
 * adjugate and row-0 expansion, so both report the same value. Slerp, Multiply and Inverse finish
 * reading their inputs before writing the output, so the output may alias an input.
 */
#include "game/utils/math/mathdefs.h"

#include <cstring>

#include "game/utils/system/assertion.h"

namespace
{

// The classical adjugate: adj[4i + j] is the cofactor of element (j, i) of m.
void Adjugate(const float* m, float* adj)
{
    adj[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[6] * m[9] * m[15] + m[6] * m[11] * m[13] +
             m[7] * m[9] * m[14] - m[7] * m[10] * m[13];
    adj[1] = -(m[1] * m[10] * m[15] - m[1] * m[11] * m[14] - m[2] * m[9] * m[15] + m[2] * m[11] * m[13] +
               m[3] * m[9] * m[14] - m[3] * m[10] * m[13]);
    adj[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[2] * m[5] * m[15] + m[2] * m[7] * m[13] +
             m[3] * m[5] * m[14] - m[3] * m[6] * m[13];
    adj[3] = -(m[1] * m[6] * m[11] - m[1] * m[7] * m[10] - m[2] * m[5] * m[11] + m[2] * m[7] * m[9] +
               m[3] * m[5] * m[10] - m[3] * m[6] * m[9]);
    adj[4] = -(m[4] * m[10] * m[15] - m[4] * m[11] * m[14] - m[6] * m[8] * m[15] + m[6] * m[11] * m[12] +
               m[7] * m[8] * m[14] - m[7] * m[10] * m[12]);
    adj[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[2] * m[8] * m[15] + m[2] * m[11] * m[12] +
             m[3] * m[8] * m[14] - m[3] * m[10] * m[12];
    adj[6] = -(m[0] * m[6] * m[15] - m[0] * m[7] * m[14] - m[2] * m[4] * m[15] + m[2] * m[7] * m[12] +
               m[3] * m[4] * m[14] - m[3] * m[6] * m[12]);
    adj[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[2] * m[4] * m[11] + m[2] * m[7] * m[8] +
             m[3] * m[4] * m[10] - m[3] * m[6] * m[8];
    adj[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[5] * m[8] * m[15] + m[5] * m[11] * m[12] +
             m[7] * m[8] * m[13] - m[7] * m[9] * m[12];
    adj[9] = -(m[0] * m[9] * m[15] - m[0] * m[11] * m[13] - m[1] * m[8] * m[15] + m[1] * m[11] * m[12] +
               m[3] * m[8] * m[13] - m[3] * m[9] * m[12]);
    adj[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[1] * m[4] * m[15] + m[1] * m[7] * m[12] +
              m[3] * m[4] * m[13] - m[3] * m[5] * m[12];
    adj[11] = -(m[0] * m[5] * m[11] - m[0] * m[7] * m[9] - m[1] * m[4] * m[11] + m[1] * m[7] * m[8] +
                m[3] * m[4] * m[9] - m[3] * m[5] * m[8]);
    adj[12] = -(m[4] * m[9] * m[14] - m[4] * m[10] * m[13] - m[5] * m[8] * m[14] + m[5] * m[10] * m[12] +
                m[6] * m[8] * m[13] - m[6] * m[9] * m[12]);
    adj[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[1] * m[8] * m[14] + m[1] * m[10] * m[12] +
              m[2] * m[8] * m[13] - m[2] * m[9] * m[12];
    adj[14] = -(m[0] * m[5] * m[14] - m[0] * m[6] * m[13] - m[1] * m[4] * m[14] + m[1] * m[6] * m[12] +
                m[2] * m[4] * m[13] - m[2] * m[5] * m[12]);
    adj[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[1] * m[4] * m[10] + m[1] * m[6] * m[8] + m[2] * m[4] * m[9] -
              m[2] * m[5] * m[8];
}

// Expansion along row 0, reusing the cofactors that Inverse computes anyway, so that Determinant
// and the value Inverse returns are the same number.
float DeterminantFromAdjugate(const float* m, const float* adj)
{
    return m[0] * adj[0] + m[1] * adj[4] + m[2] * adj[8] + m[3] * adj[12];
}

} // namespace

void Slerp(Quaternion& out, float t, const Quaternion& from, const Quaternion& to)
{
    // For unit quaternions this 4D dot product is the cosine of the angle between them.
    float fCosom = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
    // q and -q are the same rotation: flipping keeps the interpolation on the shorter arc.
    float fSign = 1.0f;
    if (fCosom < 0.0f)
    {
        fCosom = -fCosom;
        fSign = -1.0f;
    }

    float k0, k1;
    // Worked case: fCosom 0 gives omega = pi/2 and sinom 1, and at t = 0.5 both weights are
    // sin(pi/4) = 0.7071.
    if ((1.0f - fCosom) > kEpsilon)
    {
        const float fOmega = std::acos(fCosom);
        const float fSinom = std::sin(fOmega);
        k0 = std::sin((1.0f - t) * fOmega) / fSinom;
        k1 = std::sin(t * fOmega) / fSinom;
    }
    else
    {
        // Nearly equal: sin(omega) would be close to zero, linear weights are exact enough.
        k0 = 1.0f - t;
        k1 = t;
    }
    // Only k1 takes the sign, which is the same as negating `to`.
    k1 *= fSign;

    // Copies are taken before out is written, so out may be from or to.
    const Quaternion a = from;
    const Quaternion b = to;
    out.x = k0 * a.x + k1 * b.x;
    out.y = k0 * a.y + k1 * b.y;
    out.z = k0 * a.z + k1 * b.z;
    out.w = k0 * a.w + k1 * b.w;
}

void Multiply(Matrix& out, const Matrix& a, const Matrix& b)
{
    // Into a temporary first: out may be a or b.
    float product[16];
    for (int r = 0; r < 4; ++r)
    {
        const float* row = &a.m[4 * r];
        // Element (r, c) is row r of a dotted with column c of b, whose elements sit 4 apart.
        for (int c = 0; c < 4; ++c)
            product[4 * r + c] = row[0] * b.m[c] + row[1] * b.m[4 + c] + row[2] * b.m[8 + c] + row[3] * b.m[12 + c];
    }
    std::memcpy(out.m, product, sizeof(product));
}

Matrix operator*(const Matrix& a, const Matrix& b)
{
    Matrix product;
    Multiply(product, a, b);
    return product;
}

Matrix& Matrix::operator*=(const Matrix& b)
{
    // Passing *this as both out and a works only because Multiply builds the result in a
    // temporary.
    Multiply(*this, *this, b);
    return *this;
}

void Transpose(Matrix& mat)
{
    // Only elements above the diagonal are visited, each swapped once with its mirror; visiting
    // every pair would swap it twice and give back the original.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
        {
            const float f = mat.m[4 * r + c];
            mat.m[4 * r + c] = mat.m[4 * c + r];
            mat.m[4 * c + r] = f;
        }
}

Matrix Scaling(const Vector3& v)
{
    // The constructor's identity supplies the zeros and m[15] = 1.
    Matrix mat;
    mat.m[0] = v.x;
    mat.m[5] = v.y;
    mat.m[10] = v.z;
    return mat;
}

Matrix FromQuaternion(const Quaternion& q)
{
    // Doubled components give each 2xy-style term in one product. For q = (0, 0, 0.7071, 0.7071),
    // a 90-degree turn about z, this yields m[0] = 0, m[1] = 1, m[4] = -1 and m[5] = 0. So (1, 0,
    // 0) maps to (0, 1, 0); row 3 and column 3 stay as the identity left them.
    const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    Matrix mat;
    float* m = mat.m;
    m[0] = 1.0f - (q.y * y2 + q.z * z2);
    m[1] = q.x * y2 + q.w * z2;
    m[2] = q.x * z2 - q.w * y2;
    m[4] = q.x * y2 - q.w * z2;
    m[5] = 1.0f - (q.x * x2 + q.z * z2);
    m[6] = q.y * z2 + q.w * x2;
    m[8] = q.x * z2 + q.w * y2;
    m[9] = q.y * z2 - q.w * x2;
    m[10] = 1.0f - (q.x * x2 + q.y * y2);
    return mat;
}

float Determinant(const Matrix& mat)
{
    float adj[16];
    Adjugate(mat.m, adj);
    return DeterminantFromAdjugate(mat.m, adj);
}

float Inverse(Matrix& dst, const Matrix& src)
{
    float adj[16];
    // All of src is read here and in the determinant, before dst is written, so dst may be src.
    Adjugate(src.m, adj);
    const float fDet = DeterminantFromAdjugate(src.m, adj);
    const float r = 1.0f / fDet;
    for (int i = 0; i < 16; ++i)
        dst.m[i] = adj[i] * r;
    return fDet;
}

Matrix LookAtRH(const Vector3& vEye, const Vector3& vAt, const Vector3& vUp)
{
    // z points from the target back to the eye, so the camera looks down -z.
    Vector3 zaxis = vEye - vAt;
    Normalize(zaxis);
    // An up vector parallel to the view direction gives a zero cross product, which Normalize
    // leaves at zero.
    Vector3 xaxis = Cross(vUp, zaxis);
    Normalize(xaxis);
    // The cross product of two perpendicular unit vectors is already unit length, so yaxis is not
    // normalised.
    const Vector3 yaxis = Cross(zaxis, xaxis);

    Matrix mat;
    float* m = mat.m;
    // The axes go in as columns, so with row vectors this applies the transposed, that is the
    // inverse, rotation.
    m[0] = xaxis.x;
    m[1] = yaxis.x;
    m[2] = zaxis.x;
    m[3] = 0.0f;
    m[4] = xaxis.y;
    m[5] = yaxis.y;
    m[6] = zaxis.y;
    m[7] = 0.0f;
    m[8] = xaxis.z;
    m[9] = yaxis.z;
    m[10] = zaxis.z;
    m[11] = 0.0f;
    // The last row moves the eye to the origin. For an eye at (0, 0, 5) looking at the origin with
    // up (0, 1, 0), the axes are x, y and z and m[14] = -5.
    m[12] = -Dot(xaxis, vEye);
    m[13] = -Dot(yaxis, vEye);
    m[14] = -Dot(zaxis, vEye);
    m[15] = 1.0f;
    return mat;
}

Matrix PerspectiveFovRH(float fFovDegrees, float fAspect, float fZNear, float fZFar)
{
    // h is the height of the near-plane window, so m[5] = 2n/h = 1/tan(fov/2); a 60-degree view
    // gives 1.732.
    const float h = 2.0f * fZNear * std::tan(fFovDegrees * kDegToRad * 0.5f);
    const float w = h * fAspect;

    Matrix mat;
    // Cleared because the constructor's identity leaves m[15] = 1, whereas here w' must be -z
    // alone.
    std::memset(mat.m, 0, sizeof(mat.m));
    mat.m[0] = 2.0f * fZNear / w;
    mat.m[5] = 2.0f * fZNear / h;
    mat.m[10] = fZFar / (fZNear - fZFar);
    // Copies -z into w for the divide. With near 1 and far 100, m[10] and m[14] are both -1.0101.
    // Then z = -1 gives depth 0 / 1 = 0, and z = -100 gives 100 / 100 = 1.
    mat.m[11] = -1.0f;
    mat.m[14] = fZNear * fZFar / (fZNear - fZFar);
    return mat;
}

Matrix OrthoRH(float fWidth, float fHeight, float fZNear, float fZFar)
{
    Matrix mat;
    // The identity keeps m[15] = 1 and m[12], m[13] at 0, so w stays 1 and the volume is centred
    // on the origin; z = -near maps to 0 and z = -far to 1.
    mat.m[0] = 2.0f / fWidth;
    mat.m[5] = 2.0f / fHeight;
    mat.m[10] = 1.0f / (fZNear - fZFar);
    mat.m[14] = fZNear / (fZNear - fZFar);
    return mat;
}

DWORD Log2(DWORD dwSize)
{
    // Reported, not fatal: the result is still the floor of the logarithm.
    ASSERT_SOFT(IsPowerOfTwo(dwSize));
    DWORD dwLog = 0;
    // Example: 1024 halves ten times down to 1, giving 10; a non-power such as 12 gives 3.
    while (dwSize > 1)
    {
        dwSize >>= 1;
        ++dwLog;
    }
    return dwLog;
}
