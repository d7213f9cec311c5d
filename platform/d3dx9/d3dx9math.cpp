/*
 * Implements the few D3DX matrix and vector helpers the program calls: identity, a 4x4 product
 * that the matrix * operator also uses, rotation about Z, and transforming a point with a
 * perspective divide. Matrices are read as rows with a row vector on the left, so x, y and z scale
 * rows one to three of the matrix and row four adds the translation.
 */
#include "d3dx9math.h"

#include <cmath>

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const {
  D3DXMATRIX product;
  D3DXMatrixMultiply(&product, this, &other);
  return product;
}

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* pOut) {
  *pOut = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                      const D3DXMATRIX* pM2) {
  // Computed into a copy: pOut may be one of the factors.
  D3DXMATRIX product;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) {
      float sum = 0.0f;
      // Entry (row, column) is the dot product of row `row` of pM1 and column `column` of pM2, so
      // for row vectors v * (M1 * M2) applies M1 first and then M2.
      for (int k = 0; k < 4; ++k) sum += pM1->m[row][k] * pM2->m[k][column];
      product.m[row][column] = sum;
    }
  *pOut = product;
  return pOut;
}

// With a row vector on the left, an angle of pi/2 gives c = 0 and s = 1, and the x axis (1, 0, 0)
// maps to (0, 1, 0).
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* pOut, FLOAT Angle) {
  float s = std::sin(Angle);
  float c = std::cos(Angle);
  *pOut = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  return pOut;
}

D3DXVECTOR3* WINAPI D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV,
                                           const D3DXMATRIX* pM) {
  const D3DXMATRIX& m = *pM;
  float x = pV->x * m._11 + pV->y * m._21 + pV->z * m._31 + m._41;
  float y = pV->x * m._12 + pV->y * m._22 + pV->z * m._32 + m._42;
  float z = pV->x * m._13 + pV->y * m._23 + pV->z * m._33 + m._43;
  float w = pV->x * m._14 + pV->y * m._24 + pV->z * m._34 + m._44;
  // When w is zero the result is the zero vector, which avoids a division by zero.
  float scale = w != 0.0f ? 1.0f / w : 0.0f;
  *pOut = D3DXVECTOR3(x * scale, y * scale, z * scale);
  return pOut;
}
