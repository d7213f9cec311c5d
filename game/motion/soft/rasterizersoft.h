// The software rasterizer: the records it shares with the software device (viewport, lent
// buffers, screen-space vertices, edges and gradients) and its routines, fixed point with 15
// fraction bits. Pixels are 32-bit 0x00RRGGBB, depths 16-bit (larger is nearer).
#pragma once

#include "wintypes.h"
#include "game/utils/math/geometry.h"

class SurfaceSoft;

struct SoftViewport
{
    float x, y, width, height;
    float fHalfWidth;                 // (width + 1) * 0.5
    float fHalfHeight;                // (height + 1) * 0.5
    float fDepthScale;                // 32767.5
    INT iLeft, iTop, iRight, iBottom; // inclusive pixel rectangle
};

// The lent buffers. The clip rectangle (the viewport's, kept inside the buffers) bounds every
// span: the screen mapping can put an edge one column or row past the viewport.
struct SoftTarget
{
    DWORD dwWidth, dwHeight;
    BYTE* pColorBits;
    DWORD dwColorBPP;
    DWORD dwColorPitch;
    BYTE* pDepthBits;
    DWORD dwDepthBPP;
    DWORD dwDepthPitch;
    INT iClipLeft, iClipTop, iClipRight, iClipBottom; // inclusive
};

struct SoftVertex
{
    float x, y, z, w;
    float r, g, b; // 0 to 255
    float u, v;
    DWORD dwOutcode;
};

typedef Polygon<SoftVertex> SoftPolygon;

// Fixed point: 15 fraction bits.
constexpr INT FIXED_SHIFT = 15;
constexpr INT FIXED_ONE = 1 << FIXED_SHIFT;

struct SpanGradients
{
    float fDzDx, fDzDy, fDuDx, fDuDy, fDvDx, fDvDy, fDrDx, fDrDy, fDgDx, fDgDy, fDbDx, fDbDy;
    INT iDzDx, iDuDx, iDvDx, iDrDx, iDgDx, iDbDx;
};

struct SpanEdge
{
    INT iY;
    INT iCount;
    INT iX, iDxDy;
    INT iZ, iDz, iU, iDu, iV, iDv, iR, iDr, iG, iDg, iB, iDb;
    float fX, fDxDy, fZ, fDz, fU, fDu, fV, fDv, fR, fDr, fG, fDg, fB, fDb;
};

typedef void (*PixelRoutine)(SoftTarget* pTarget, const SoftViewport* pViewport, INT x, INT y, INT z, DWORD dwColor);
typedef void (*LineRoutine)(SoftTarget* pTarget, const SoftViewport* pViewport, INT x0, INT y0, INT z0, INT x1, INT y1,
                            INT z1, DWORD dwColor);
typedef void (*SpanRoutine)(SoftTarget* pTarget, SurfaceSoft* pSurface, SpanEdge* pLeft, SpanEdge* pRight,
                            SpanGradients* pGradients);

// One family of routines: depth-tested or untested.
struct RasterizerTable
{
    PixelRoutine pPixel;
    LineRoutine pLine;
    SpanRoutine pFlat, pShaded, pAffine, pAffineBilinear, pPerspective, pPerspectiveBilinear;
};

namespace Motion
{

void PlotPixelZ(SoftTarget* pTarget, const SoftViewport* pViewport, INT x, INT y, INT z, DWORD dwColor);
void PlotPixel(SoftTarget* pTarget, const SoftViewport* pViewport, INT x, INT y, INT z, DWORD dwColor);
void DrawLineZ(SoftTarget* pTarget, const SoftViewport* pViewport, INT x0, INT y0, INT z0, INT x1, INT y1, INT z1,
               DWORD dwColor);
void DrawLine(SoftTarget* pTarget, const SoftViewport* pViewport, INT x0, INT y0, INT z0, INT x1, INT y1, INT z1,
              DWORD dwColor);

void SpanFlatZ(SoftTarget*, SurfaceSoft*, SpanEdge*, SpanEdge*, SpanGradients*);
void SpanFlat(SoftTarget*, SurfaceSoft*, SpanEdge*, SpanEdge*, SpanGradients*);
void SpanShadedZ(SoftTarget*, SurfaceSoft*, SpanEdge*, SpanEdge*, SpanGradients*);
void SpanShaded(SoftTarget*, SurfaceSoft*, SpanEdge*, SpanEdge*, SpanGradients*);
void SpanAffineZ(SoftTarget*, SurfaceSoft*, SpanEdge*, SpanEdge*, SpanGradients*);
void SpanAffine(SoftTarget*, SurfaceSoft*, SpanEdge*, SpanEdge*, SpanGradients*);
void SpanAffineBilinearZ(SoftTarget*, SurfaceSoft*, SpanEdge*, SpanEdge*, SpanGradients*);
void SpanAffineBilinear(SoftTarget*, SurfaceSoft*, SpanEdge*, SpanEdge*, SpanGradients*);
void SpanPerspectiveZ(SoftTarget*, SurfaceSoft*, SpanEdge*, SpanEdge*, SpanGradients*);
void SpanPerspective(SoftTarget*, SurfaceSoft*, SpanEdge*, SpanEdge*, SpanGradients*);
void SpanPerspectiveBilinearZ(SoftTarget*, SurfaceSoft*, SpanEdge*, SpanEdge*, SpanGradients*);
void SpanPerspectiveBilinear(SoftTarget*, SurfaceSoft*, SpanEdge*, SpanEdge*, SpanGradients*);

extern const RasterizerTable g_ZTestedRasterizer;
extern const RasterizerTable g_UntestedRasterizer;

void SetupGradients(SpanGradients* pGradients, const SoftVertex* pTop, const SoftVertex* pMiddle,
                    const SoftVertex* pBottom, bool bFixed);
void SetupEdge(SpanEdge* pEdge, const SoftVertex* pFrom, const SoftVertex* pTo, const SpanGradients* pGradients,
               bool bFixed);
void StepEdge(SpanEdge* pEdge, bool bFixed);
// Fans the convex screen-space polygon into triangles and fills them with the span routine.
void FillPolygon(SoftTarget* pTarget, SurfaceSoft* pSurface, SpanRoutine pSpan, const SoftPolygon* pPolygon,
                 bool bFixed);

// The program-wide fog setting: on (non-zero) and colour 0x00RRGGBB.
void SetFog(DWORD dwOn, DWORD dwColor);
// 16 x 16 entries of four weights (top-left, bottom-left, top-right, bottom-right) summing to 15.
void BuildBilinearWeights(BYTE (*pTable)[4]);
const BYTE (*GetBilinearWeights())[4];

// Float to fixed point (truncation), with NaN and out-of-range values pinned so that degenerate
// geometry cannot produce undefined conversions.
inline INT ToFixed(float f)
{
    const float fScaled = f * (float)FIXED_ONE;
    if (!(fScaled > -2147483520.0f))
        return fScaled != fScaled ? 0 : INT(-2147483520);
    if (fScaled >= 2147483520.0f)
        return INT(2147483520);
    return (INT)fScaled;
}

// Nearest integer, halves to even, pinned like ToFixed.
INT RoundToInt(float f);

} // namespace Motion
