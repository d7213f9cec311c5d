// The rasterizer: pixel and line routines, the edge walker and the span routines of both
// families. Spans interpolate in 32-bit fixed point with 15 fraction bits; the perspective spans
// interpolate in floating point and divide once every 16 pixels.
#include "game/motion/soft/rasterizersoft.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "game/motion/soft/surfacesoft.h"

namespace
{

struct FogSetting
{
    DWORD dwOn;
    INT iRed, iGreen, iBlue;
};

// Shared by every span routine; fog stays off until SetFog turns it on.
FogSetting g_Fog = {0, 0, 0, 0};

// Row j * 16 + i holds the four weights for sub-texel step i across and j down, always summing to
// 15. ShadePixel uses them as indexes into each texel's shade table.
BYTE g_aBilinearWeights[256][4];

// Built once at program start.
const bool g_bBilinearWeightsBuilt = (Motion::BuildBilinearWeights(g_aBilinearWeights), true);

// Fixed-point sums and products wrap like the 32-bit registers the formats were made for;
// unsigned arithmetic gives that wrap without undefined behaviour.
inline INT Add(INT a, INT b)
{
    return (INT)((uint32_t)a + (uint32_t)b);
}

inline INT Mul(INT a, INT b)
{
    return (INT)((uint32_t)a * (uint32_t)b);
}

// The change of a quantity over the prestep p, the fixed-point distance from the left edge to
// the first pixel drawn. The product is taken in 64 bits: p alone has up to 15 fraction bits
// plus its pixels, so with a gradient of a few units a pixel (minified textures, steep depths and
// colour ramps) a 32-bit product would wrap and start the span far off.
inline INT Prestep(INT p, INT iGradient)
{
    return (INT)(((int64_t)p * iGradient) >> FIXED_SHIFT);
}

// The 8-bit channel of a fixed-point colour. Truncated gradients can step a hair past 0 or 255
// at a triangle's corners; the channel is held in range so it never spills into its neighbour.
inline INT Channel(INT v)
{
    v >>= FIXED_SHIFT;
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Blends k towards f by w out of 256: w 0 gives f, and k 200, f 100, w 64 gives 100 + (100 * 64 >>
// 8) = 125.
inline INT FogChannel(INT k, INT f, INT w)
{
    return f + (((k - f) * w) >> 8);
}

// Fog towards the fog colour below screen depth 1020 (z is fixed point).
inline DWORD Fog(INT R, INT G, INT B, INT z)
{
    if (g_Fog.dwOn != 0 && z < 0x1FE0000)
    {
        // Below the limit, w = z >> 17 runs from 0 up to 254, so pixels with larger z keep more of
        // their colour. Depth 510 (z = 510 << 15) gives w 127, about half fog, and negative z gets
        // the fog colour.
        const INT w = z > 0 ? z >> 17 : 0;
        R = FogChannel(R, g_Fog.iRed, w);
        G = FogChannel(G, g_Fog.iGreen, w);
        B = FogChannel(B, g_Fog.iBlue, w);
    }
    return ((DWORD)R << 16) | ((DWORD)G << 8) | (DWORD)B;
}

inline DWORD Modulate(DWORD C, INT r, INT g, INT b, INT z)
{
    // Each texel channel is scaled by the clamped vertex channel over 256, so 255 times 255 gives
    // 254.
    const INT R = (INT)((((C >> 16) & 255) * (DWORD)Channel(r)) >> 8);
    const INT G = (INT)((((C >> 8) & 255) * (DWORD)Channel(g)) >> 8);
    const INT B = (INT)(((C & 255) * (DWORD)Channel(b)) >> 8);
    return Fog(R, G, B, z);
}

// The current interpolants of a span.
struct SpanState
{
    INT z, u, v, r, g, b;
};

enum SpanKind
{
    KIND_FLAT,
    KIND_SHADED,
    KIND_AFFINE,
    KIND_BILINEAR
};

// Passes when the stored depth s satisfies s * 32768 < z.
inline bool DepthPasses(const WORD* pDepth, INT z)
{
    // Depth is stored as z >> 15 in 16 bits, and larger z wins. With 100 stored, z = (100 << 15) +
    // 1 passes but z = 100 << 15 does not.
    return ((INT)*pDepth << FIXED_SHIFT) < z;
}

template <SpanKind kind, bool bZTest>
inline void ShadePixel(DWORD* pColor, WORD* pDepth, const SurfaceSoft* pSurface, const SpanState& s)
{
    if (bZTest && !DepthPasses(pDepth, s.z))
        return;
    DWORD dwPixel;
    // Flat spans write all ones, ignoring colour, fog and texture.
    if constexpr (kind == KIND_FLAT)
        dwPixel = 0xFFFFFFFF;
    else if constexpr (kind == KIND_SHADED)
        dwPixel = Fog(Channel(s.r), Channel(s.g), Channel(s.b), s.z);
    else if constexpr (kind == KIND_AFFINE)
    {
        // Texture sizes must be powers of two, with width equal to 1 << m_dwLog2Width. u and v
        // wrap through the masks, so the texture tiles.
        const DWORD dwColumn = (DWORD)(s.u >> FIXED_SHIFT) & (pSurface->m_dwWidth - 1);
        const DWORD dwRow = (DWORD)(s.v >> FIXED_SHIFT) & (pSurface->m_dwHeight - 1);
        const BYTE t = pSurface->m_pBits[(dwRow << pSurface->m_dwLog2Width) + dwColumn];
        // Palette index 0 is transparent: colour and depth are both left as they were.
        if (t == 0)
            return;
        dwPixel = Modulate(pSurface->m_pdwPixelPalette[t], s.r, s.g, s.b, s.z);
    }
    else
    {
        // 16384 is half a texel in fixed point, so the four texels around the sample point are
        // blended; c1 and r1 wrap like the rest.
        const INT uu = s.u - 16384, vv = s.v - 16384;
        const DWORD dwWidthMask = pSurface->m_dwWidth - 1, dwHeightMask = pSurface->m_dwHeight - 1;
        const DWORD c0 = (DWORD)(uu >> FIXED_SHIFT) & dwWidthMask, c1 = (c0 + 1) & dwWidthMask;
        const DWORD r0 = (DWORD)(vv >> FIXED_SHIFT) & dwHeightMask, r1 = (r0 + 1) & dwHeightMask;
        const DWORD dwLog2 = pSurface->m_dwLog2Width;
        const BYTE* pBits = pSurface->m_pBits;
        const BYTE tl = pBits[(r0 << dwLog2) + c0];
        // Transparency is read from the top-left texel alone; the other three are blended whatever
        // they hold.
        if (tl == 0)
            return;
        const BYTE bl = pBits[(r1 << dwLog2) + c0], tr = pBits[(r0 << dwLog2) + c1], br = pBits[(r1 << dwLog2) + c1];
        // Bits 11 to 14 of each fraction pick one of 16 steps. A u fraction of half a texel
        // (0x4000) gives step 8; with a v fraction of 0 the entry is 8, whose weights are 8, 0, 7,
        // 0 for top-left, bottom-left, top-right and bottom-right.
        const BYTE* w = g_aBilinearWeights[((uu & 0x7FFE) >> 11) + (((vv & 0x7FFE) >> 11) << 4)];
        DWORD* const* ppShade = pSurface->m_ppdwShadeTables;
        const DWORD C = ppShade[tl][w[0]] + ppShade[bl][w[1]] + ppShade[tr][w[2]] + ppShade[br][w[3]];
        dwPixel = Modulate(C, s.r, s.g, s.b, s.z);
    }
    *pColor = dwPixel;
    *pDepth = (WORD)(s.z >> FIXED_SHIFT);
}

// Every interpolant steps with the wrapping Add, including u, v and colour for kinds that do not
// read them.
inline void Step(SpanState& s, const SpanState& d)
{
    s.z = Add(s.z, d.z);
    s.u = Add(s.u, d.u);
    s.v = Add(s.v, d.v);
    s.r = Add(s.r, d.r);
    s.g = Add(s.g, d.g);
    s.b = Add(s.b, d.b);
}

template <SpanKind kind, bool bZTest>
inline void DrawRun(DWORD*& pColor, WORD*& pDepth, const SurfaceSoft* pSurface, SpanState& s, const SpanState& d, INT n)
{
    for (INT i = 0; i < n; i++)
    {
        ShadePixel<kind, bZTest>(pColor, pDepth, pSurface, s);
        Step(s, d);
        pColor++;
        pDepth++;
    }
}

// The pixels x0 to x1 - 1 of the left edge's scanline, where x0 is the first pixel after the
// left edge and x1 - 1 the last one not after the right edge; limited to the clip rectangle.
struct SpanExtent
{
    INT x0, x1;
    DWORD* pColor;
    WORD* pDepth;
};

inline bool StartSpan(const SoftTarget* pTarget, const SpanEdge* pLeft, const SpanEdge* pRight, SpanExtent& e)
{
    const INT y = pLeft->iY;
    if (y < pTarget->iClipTop || y > pTarget->iClipBottom)
        return false;
    // Adding one before the shift puts the first pixel after the edge. A left edge at 10.0 or 10.5
    // gives x0 11, and a right edge at 20.0 gives x1 21, so pixels 11 to 20 are drawn.
    e.x0 = Add(pLeft->iX, FIXED_ONE) >> FIXED_SHIFT;
    e.x1 = Add(pRight->iX, FIXED_ONE) >> FIXED_SHIFT;
    if (e.x0 < pTarget->iClipLeft)
        e.x0 = pTarget->iClipLeft;
    // The clip rectangle is inclusive, hence iClipRight + 1 as the exclusive end.
    if (e.x1 > pTarget->iClipRight + 1)
        e.x1 = pTarget->iClipRight + 1;
    if (e.x0 >= e.x1)
        return false;
    // Pitches are in bytes, so rows are stepped on byte pointers before the cast.
    e.pColor = (DWORD*)(pTarget->pColorBits + (size_t)y * pTarget->dwColorPitch) + e.x0;
    e.pDepth = (WORD*)(pTarget->pDepthBits + (size_t)y * pTarget->dwDepthPitch) + e.x0;
    return true;
}

template <SpanKind kind, bool bZTest>
void SpanFixed(SoftTarget* pTarget, SurfaceSoft* pSurface, SpanEdge* pLeft, SpanEdge* pRight, SpanGradients* pG)
{
    SpanExtent e;
    if (!StartSpan(pTarget, pLeft, pRight, e))
        return;
    // p is how far the first pixel lies right of the left edge: an edge at 10.25 gives x0 11 and p
    // 0.75, which is 24576 in fixed point.
    const INT p = Add(Mul(e.x0, FIXED_ONE), -pLeft->iX);
    SpanState s = {Add(pLeft->iZ, Prestep(p, pG->iDzDx)), Add(pLeft->iU, Prestep(p, pG->iDuDx)),
                   Add(pLeft->iV, Prestep(p, pG->iDvDx)), Add(pLeft->iR, Prestep(p, pG->iDrDx)),
                   Add(pLeft->iG, Prestep(p, pG->iDgDx)), Add(pLeft->iB, Prestep(p, pG->iDbDx))};
    const SpanState d = {pG->iDzDx, pG->iDuDx, pG->iDvDx, pG->iDrDx, pG->iDgDx, pG->iDbDx};
    DrawRun<kind, bZTest>(e.pColor, e.pDepth, pSurface, s, d, e.x1 - e.x0);
}

// Depth z is interpolated linearly; u, v, r, g, b arrive multiplied by it and are divided once
// every 16 pixels, stepping linearly in fixed point in between.
template <SpanKind kind, bool bZTest>
void SpanPerspectiveFloat(SoftTarget* pTarget, SurfaceSoft* pSurface, SpanEdge* pLeft, SpanEdge* pRight,
                          SpanGradients* pG)
{
    SpanExtent e;
    if (!StartSpan(pTarget, pLeft, pRight, e))
        return;
    INT n = e.x1 - e.x0;
    // The same prestep in floating point, from the left edge's fX to the first pixel.
    const float dx = (float)e.x0 - pLeft->fX;
    const float afGrad[5] = {pG->fDuDx, pG->fDvDx, pG->fDrDx, pG->fDgDx, pG->fDbDx};
    const float afLeft[5] = {pLeft->fU, pLeft->fV, pLeft->fR, pLeft->fG, pLeft->fB};
    float Z = pLeft->fZ + dx * pG->fDzDx;
    float afQ[5], afQ16[5], afq[5], afq16[5];
    // Only points 16 pixels apart are divided exactly; afQ16 and Z16 track the undivided values at
    // the next such point.
    float fInv = 1.0f / Z;
    for (int i = 0; i < 5; i++)
    {
        afQ[i] = afLeft[i] + dx * afGrad[i];
        afq[i] = afQ[i] * fInv;
        afQ16[i] = afQ[i] + 16.0f * afGrad[i];
    }
    float Z16 = Z + 16.0f * pG->fDzDx;
    SpanState s, d;
    // Start values from the current point; steps towards the end values, either over a run of 16
    // (a shift) or over the n remaining pixels (a multiplication by 1 / n).
    auto load = [&](const float* afEnd, float fEndZ, INT iRemaining) {
        INT* apStart[5] = {&s.u, &s.v, &s.r, &s.g, &s.b};
        INT* apStep[5] = {&d.u, &d.v, &d.r, &d.g, &d.b};
        const float fInvN = iRemaining == 16 ? 0.0f : 1.0f / (float)iRemaining;
        for (int i = 0; i < 5; i++)
        {
            *apStart[i] = Motion::ToFixed(afq[i]);
            *apStep[i] = iRemaining == 16 ? Motion::ToFixed(afEnd[i] - afq[i]) >> 4
                                          : Motion::ToFixed((afEnd[i] - afq[i]) * fInvN);
        }
        s.z = Motion::ToFixed(Z);
        d.z = iRemaining == 16 ? Motion::ToFixed(fEndZ - Z) >> 4 : Motion::ToFixed((fEndZ - Z) * fInvN);
    };
    // Each full run divides only at its far end, and that end's values become the next run's
    // start, so each run costs one division. A span of 40 pixels gives two runs of 16 and a tail
    // of 8.
    for (; n >= 16; n -= 16)
    {
        fInv = 1.0f / Z16;
        for (int i = 0; i < 5; i++)
            afq16[i] = afQ16[i] * fInv;
        load(afq16, Z16, 16);
        DrawRun<kind, bZTest>(e.pColor, e.pDepth, pSurface, s, d, 16);
        Z = Z16;
        Z16 += 16.0f * pG->fDzDx;
        for (int i = 0; i < 5; i++)
        {
            afq[i] = afq16[i];
            afQ16[i] += 16.0f * afGrad[i];
        }
    }
    if (n > 0)
    {
        // The last run ends on the right edge's own values.
        const float fEnd = 1.0f / pRight->fZ;
        const float afEnd[5] = {pRight->fU * fEnd, pRight->fV * fEnd, pRight->fR * fEnd, pRight->fG * fEnd,
                                pRight->fB * fEnd};
        load(afEnd, pRight->fZ, n);
        DrawRun<kind, bZTest>(e.pColor, e.pDepth, pSurface, s, d, n);
    }
}

template <bool bZTest>
inline void WritePixel(SoftTarget* pTarget, INT x, INT y, INT z, DWORD dwColor)
{
    // Relies on PlotPixelT to keep x and y inside the viewport.
    DWORD* pColor = (DWORD*)(pTarget->pColorBits + (size_t)y * pTarget->dwColorPitch) + x;
    WORD* pDepth = (WORD*)(pTarget->pDepthBits + (size_t)y * pTarget->dwDepthPitch) + x;
    // Unlike the spans, z here is already in stored depth units and passes only when strictly
    // greater.
    if (bZTest && !(*pDepth < z))
        return;
    *pColor = dwColor;
    *pDepth = (WORD)z;
}

template <bool bZTest>
void PlotPixelT(SoftTarget* pTarget, const SoftViewport* pViewport, INT x, INT y, INT z, DWORD dwColor)
{
    // The viewport bounds are inclusive on all four sides.
    if (x < pViewport->iLeft || x > pViewport->iRight || y < pViewport->iTop || y > pViewport->iBottom)
        return;
    WritePixel<bZTest>(pTarget, x, y, z, dwColor);
}

template <bool bZTest>
void DrawLineT(SoftTarget* pTarget, const SoftViewport* pViewport, INT x0, INT y0, INT z0, INT x1, INT y1, INT z1,
               DWORD dwColor)
{
    // Bresenham in 64 bits, so differences of extreme INT coordinates cannot overflow. From (0, 0)
    // to (5, 2) the line is x-major, with n 5, m 2 and err starting at 2. It plots (0,0), (1,0),
    // (2,1), (3,1), (4,2) and (5,2), which is n + 1 pixels.
    const int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
    const INT sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool bYMajor = ady >= adx;
    const int64_t n = bYMajor ? ady : adx, m = bYMajor ? adx : ady;
    // Depth steps by a float increment per pixel along the major axis and is rounded for each
    // plot; a single-point line keeps z0.
    const float t = n == 0 ? 0.0f : (float)(z1 - z0) / (float)n;
    float z = (float)z0;
    int64_t err = n >> 1;
    int64_t x = x0, y = y0;
    for (int64_t i = 0; i <= n; i++)
    {
        // Points outside the INT range are skipped rather than converted; PlotPixelT drops the
        // rest that fall outside the viewport.
        if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX)
            PlotPixelT<bZTest>(pTarget, pViewport, (INT)x, (INT)y, Motion::RoundToInt(z), dwColor);
        err += m;
        if (err < n)
        {
            if (bYMajor)
                y += sy;
            else
                x += sx;
        }
        else
        {
            err -= n;
            x += sx;
            y += sy;
        }
        z += t;
    }
}

} // namespace

namespace Motion
{

INT RoundToInt(float f)
{
    // NaN fails both comparisons and gives 0. Values are held to ±2147483520, the largest float
    // below 2^31, so the conversion stays in range. Other values round in the current rounding
    // mode, ties to even by default.
    if (!(f > -2147483520.0f))
        return f != f ? 0 : INT(-2147483520);
    if (f >= 2147483520.0f)
        return INT(2147483520);
    return (INT)std::nearbyint(f);
}

void PlotPixelZ(SoftTarget* pTarget, const SoftViewport* pViewport, INT x, INT y, INT z, DWORD dwColor)
{
    PlotPixelT<true>(pTarget, pViewport, x, y, z, dwColor);
}

void PlotPixel(SoftTarget* pTarget, const SoftViewport* pViewport, INT x, INT y, INT z, DWORD dwColor)
{
    PlotPixelT<false>(pTarget, pViewport, x, y, z, dwColor);
}

void DrawLineZ(SoftTarget* pTarget, const SoftViewport* pViewport, INT x0, INT y0, INT z0, INT x1, INT y1, INT z1,
               DWORD dwColor)
{
    DrawLineT<true>(pTarget, pViewport, x0, y0, z0, x1, y1, z1, dwColor);
}

void DrawLine(SoftTarget* pTarget, const SoftViewport* pViewport, INT x0, INT y0, INT z0, INT x1, INT y1, INT z1,
              DWORD dwColor)
{
    DrawLineT<false>(pTarget, pViewport, x0, y0, z0, x1, y1, z1, dwColor);
}

// Each instantiation becomes a plain function with the SpanRoutine signature, so it can sit in the
// tables.
#define MOTION_SPAN(name, driver, kind, ztest)                                                                         \
    void name(SoftTarget* pTarget, SurfaceSoft* pSurface, SpanEdge* pLeft, SpanEdge* pRight, SpanGradients* pG)        \
    {                                                                                                                  \
        driver<kind, ztest>(pTarget, pSurface, pLeft, pRight, pG);                                                     \
    }

MOTION_SPAN(SpanFlatZ, SpanFixed, KIND_FLAT, true)
MOTION_SPAN(SpanFlat, SpanFixed, KIND_FLAT, false)
MOTION_SPAN(SpanShadedZ, SpanFixed, KIND_SHADED, true)
MOTION_SPAN(SpanShaded, SpanFixed, KIND_SHADED, false)
MOTION_SPAN(SpanAffineZ, SpanFixed, KIND_AFFINE, true)
MOTION_SPAN(SpanAffine, SpanFixed, KIND_AFFINE, false)
MOTION_SPAN(SpanAffineBilinearZ, SpanFixed, KIND_BILINEAR, true)
MOTION_SPAN(SpanAffineBilinear, SpanFixed, KIND_BILINEAR, false)
MOTION_SPAN(SpanPerspectiveZ, SpanPerspectiveFloat, KIND_AFFINE, true)
MOTION_SPAN(SpanPerspective, SpanPerspectiveFloat, KIND_AFFINE, false)
MOTION_SPAN(SpanPerspectiveBilinearZ, SpanPerspectiveFloat, KIND_BILINEAR, true)
MOTION_SPAN(SpanPerspectiveBilinear, SpanPerspectiveFloat, KIND_BILINEAR, false)

#undef MOTION_SPAN

const RasterizerTable g_ZTestedRasterizer = {
    PlotPixelZ,  DrawLineZ,           SpanFlatZ,        SpanShadedZ,
    SpanAffineZ, SpanAffineBilinearZ, SpanPerspectiveZ, SpanPerspectiveBilinearZ};
// The same routines without the depth test, in the same slot order; DrawViewportFrame uses its
// line routine.
const RasterizerTable g_UntestedRasterizer = {PlotPixel,  DrawLine,           SpanFlat,        SpanShaded,
                                              SpanAffine, SpanAffineBilinear, SpanPerspective, SpanPerspectiveBilinear};

void SetFog(DWORD dwOn, DWORD dwColor)
{
    // Takes effect for every span drawn afterwards; the colour's top byte is ignored.
    g_Fog.dwOn = dwOn;
    g_Fog.iRed = (INT)((dwColor >> 16) & 255);
    g_Fog.iGreen = (INT)((dwColor >> 8) & 255);
    g_Fog.iBlue = (INT)(dwColor & 255);
}

void BuildBilinearWeights(BYTE (*pTable)[4])
{
    for (INT j = 0; j < 16; j++)
    {
        for (INT i = 0; i < 16; i++)
        {
            // Each weight is the product of the opposite distances over 16, truncated. The
            // truncation loss is added to the top-left weight so the four sum to 15: at i 8, j 0,
            // a is 6 and c is 7, so a becomes 8.
            const INT a = ((15 - i) * (15 - j)) >> 4, b = ((15 - i) * j) >> 4;
            const INT c = ((15 - j) * i) >> 4, d = (i * j) >> 4;
            BYTE* pEntry = pTable[j * 16 + i];
            pEntry[0] = (BYTE)(a + (15 - (a + b + c + d)));
            pEntry[1] = (BYTE)b;
            pEntry[2] = (BYTE)c;
            pEntry[3] = (BYTE)d;
        }
    }
}

const BYTE (*GetBilinearWeights())[4]
{
    (void)g_bBilinearWeightsBuilt;
    return g_aBilinearWeights;
}

void SetupGradients(SpanGradients* pG, const SoftVertex* pTop, const SoftVertex* pMiddle, const SoftVertex* pBottom,
                    bool bFixed)
{
    const float dx1 = pMiddle->x - pBottom->x, dy1 = pMiddle->y - pBottom->y;
    const float dx2 = pTop->x - pBottom->x, dy2 = pTop->y - pBottom->y;
    // Twice the signed area. When its size is below 1e-5, every gradient is zero, so a degenerate
    // triangle gets constant values instead of a division by nearly zero.
    const float fArea = dx1 * dy2 - dx2 * dy1;
    const float f = std::fabs(fArea) > 1e-5f ? 1.0f / fArea : 0.0f;
    auto gradient = [&](float fTop, float fMiddle, float fBottom, float& fDx, float& fDy) {
        // Solves the plane through the three values. Bottom (0, 0) with 0, middle (2, 0) with 4
        // and top (0, 2) with 0 give area 4, f 0.25, fDx 2 and fDy 0.
        fDx = f * (dy2 * (fMiddle - fBottom) - dy1 * (fTop - fBottom));
        fDy = -f * (dx2 * (fMiddle - fBottom) - dx1 * (fTop - fBottom));
    };
    gradient(pTop->z, pMiddle->z, pBottom->z, pG->fDzDx, pG->fDzDy);
    gradient(pTop->u, pMiddle->u, pBottom->u, pG->fDuDx, pG->fDuDy);
    gradient(pTop->v, pMiddle->v, pBottom->v, pG->fDvDx, pG->fDvDy);
    gradient(pTop->r, pMiddle->r, pBottom->r, pG->fDrDx, pG->fDrDy);
    gradient(pTop->g, pMiddle->g, pBottom->g, pG->fDgDx, pG->fDgDy);
    gradient(pTop->b, pMiddle->b, pBottom->b, pG->fDbDx, pG->fDbDy);
    if (bFixed)
    {
        pG->iDzDx = ToFixed(pG->fDzDx);
        pG->iDuDx = ToFixed(pG->fDuDx);
        pG->iDvDx = ToFixed(pG->fDvDx);
        pG->iDrDx = ToFixed(pG->fDrDx);
        pG->iDgDx = ToFixed(pG->fDgDx);
        pG->iDbDx = ToFixed(pG->fDbDx);
    }
}

namespace
{

// The first scanline at or below y, found with 20 fraction bits: the ceiling for positive
// non-integers, itself for integers of 1 or more.
INT FirstScanline(float y)
{
    // Scaling by 2^20 - 1 rather than 2^20 pulls exact integers just below themselves. 3 scales to
    // 3145725, and adding 1048576 then shifting gives 3; 2.5 gives 3 as well.
    const float fScaled = y * 1048575.0f;
    // Pinned far outside any buffer so that the conversion stays defined for degenerate input.
    const int64_t iScaled = fScaled != fScaled ? 0 : (int64_t)std::fmax(std::fmin(fScaled, 1.0e15f), -1.0e15f);
    return (INT)((iScaled + 1048576) >> 20);
}

} // namespace

void SetupEdge(SpanEdge* pEdge, const SoftVertex* pFrom, const SoftVertex* pTo, const SpanGradients* pG, bool bFixed)
{
    const float fHeight = pTo->y - pFrom->y;
    const float fInv = std::fabs(fHeight) > 1e-5f ? 1.0f / fHeight : 0.0f;
    const float fSlope = (pTo->x - pFrom->x) * fInv;
    const INT y0 = FirstScanline(pFrom->y), y1 = FirstScanline(pTo->y);
    pEdge->iY = y0;
    // From y 2.5 to 5.0 the edge covers scanlines 3 and 4: iY is 3, iCount is 2, and fPre 0.5
    // moves the start down to scanline 3.
    pEdge->iCount = y1 - y0;
    const float fPre = (float)y0 - pFrom->y;
    const float fX = pFrom->x + fSlope * fPre;
    // iX is filled in both modes because StartSpan reads it for the pixel range either way.
    pEdge->iX = ToFixed(fX);
    pEdge->iDxDy = ToFixed(fSlope);
    const float fXPre = fX - pFrom->x;
    auto start = [&](float fA, float fDx, float fDy, float& fValue, float& fStep) {
        // The start is the vertex's value moved by the plane gradients over the prestep in y and
        // the matching move in x. Each scanline then adds the slope times the x gradient plus the
        // y gradient.
        fValue = fA + fPre * fDy + fXPre * fDx;
        fStep = fSlope * fDx + fDy;
    };
    float afValue[6], afStep[6];
    start(pFrom->z, pG->fDzDx, pG->fDzDy, afValue[0], afStep[0]);
    start(pFrom->u, pG->fDuDx, pG->fDuDy, afValue[1], afStep[1]);
    start(pFrom->v, pG->fDvDx, pG->fDvDy, afValue[2], afStep[2]);
    start(pFrom->r, pG->fDrDx, pG->fDrDy, afValue[3], afStep[3]);
    start(pFrom->g, pG->fDgDx, pG->fDgDy, afValue[4], afStep[4]);
    start(pFrom->b, pG->fDbDx, pG->fDbDy, afValue[5], afStep[5]);
    if (bFixed)
    {
        INT* apValue[6] = {&pEdge->iZ, &pEdge->iU, &pEdge->iV, &pEdge->iR, &pEdge->iG, &pEdge->iB};
        INT* apStep[6] = {&pEdge->iDz, &pEdge->iDu, &pEdge->iDv, &pEdge->iDr, &pEdge->iDg, &pEdge->iDb};
        for (int i = 0; i < 6; i++)
        {
            *apValue[i] = ToFixed(afValue[i]);
            *apStep[i] = ToFixed(afStep[i]);
        }
    }
    else
    {
        pEdge->fX = fX;
        pEdge->fDxDy = fSlope;
        float* apValue[6] = {&pEdge->fZ, &pEdge->fU, &pEdge->fV, &pEdge->fR, &pEdge->fG, &pEdge->fB};
        float* apStep[6] = {&pEdge->fDz, &pEdge->fDu, &pEdge->fDv, &pEdge->fDr, &pEdge->fDg, &pEdge->fDb};
        for (int i = 0; i < 6; i++)
        {
            *apValue[i] = afValue[i];
            *apStep[i] = afStep[i];
        }
    }
}

void StepEdge(SpanEdge* pEdge, bool bFixed)
{
    // iY and iX advance in both modes, matching StartSpan's use of them; the float fields serve
    // only the perspective spans.
    pEdge->iY++;
    pEdge->iX = Add(pEdge->iX, pEdge->iDxDy);
    if (bFixed)
    {
        pEdge->iZ = Add(pEdge->iZ, pEdge->iDz);
        pEdge->iU = Add(pEdge->iU, pEdge->iDu);
        pEdge->iV = Add(pEdge->iV, pEdge->iDv);
        pEdge->iR = Add(pEdge->iR, pEdge->iDr);
        pEdge->iG = Add(pEdge->iG, pEdge->iDg);
        pEdge->iB = Add(pEdge->iB, pEdge->iDb);
    }
    else
    {
        pEdge->fX += pEdge->fDxDy;
        pEdge->fZ += pEdge->fDz;
        pEdge->fU += pEdge->fDu;
        pEdge->fV += pEdge->fDv;
        pEdge->fR += pEdge->fDr;
        pEdge->fG += pEdge->fDg;
        pEdge->fB += pEdge->fDb;
    }
}

namespace
{

void FillTriangle(SoftTarget* pTarget, SurfaceSoft* pSurface, SpanRoutine pSpan, const SoftVertex* pTop,
                  const SoftVertex* pMiddle, const SoftVertex* pBottom, bool bFixed)
{
    // Three swaps sort the vertices so that top, middle and bottom have non-decreasing y.
    if (pBottom->y < pTop->y)
        std::swap(pBottom, pTop);
    if (pMiddle->y < pTop->y)
        std::swap(pMiddle, pTop);
    if (pBottom->y < pMiddle->y)
        std::swap(pBottom, pMiddle);
    const float fCross =
        (pBottom->x - pTop->x) * (pMiddle->y - pTop->y) - (pMiddle->x - pTop->x) * (pBottom->y - pTop->y);
    // A positive cross product puts the middle vertex left of the long top-to-bottom edge: top (0,
    // 0), middle (-5, 5) and bottom (0, 10) give 50. A zero product, from collinear vertices,
    // counts as right.
    const bool bMiddleLeft = fCross > 0.0f;
    SpanGradients gradients;
    SpanEdge longEdge, upperEdge, lowerEdge;
    SetupGradients(&gradients, pTop, pMiddle, pBottom, bFixed);
    SetupEdge(&longEdge, pTop, pBottom, &gradients, bFixed);
    SetupEdge(&upperEdge, pTop, pMiddle, &gradients, bFixed);
    SetupEdge(&lowerEdge, pMiddle, pBottom, &gradients, bFixed);
    SpanEdge* pLeft = bMiddleLeft ? &upperEdge : &longEdge;
    SpanEdge* pRight = bMiddleLeft ? &longEdge : &upperEdge;
    // The long edge is not restarted between the halves; it keeps stepping from the upper half
    // into the lower. The lower edge starts at the middle vertex's first scanline, where the upper
    // half stopped.
    for (INT i = 0; i < upperEdge.iCount; i++)
    {
        pSpan(pTarget, pSurface, pLeft, pRight, &gradients);
        StepEdge(pLeft, bFixed);
        StepEdge(pRight, bFixed);
    }
    if (bMiddleLeft)
        pLeft = &lowerEdge;
    else
        pRight = &lowerEdge;
    for (INT i = 0; i < lowerEdge.iCount; i++)
    {
        pSpan(pTarget, pSurface, pLeft, pRight, &gradients);
        StepEdge(pLeft, bFixed);
        StepEdge(pRight, bFixed);
    }
}

} // namespace

void FillPolygon(SoftTarget* pTarget, SurfaceSoft* pSurface, SpanRoutine pSpan, const SoftPolygon* pPolygon,
                 bool bFixed)
{
    const SoftVertex* pVerts = pPolygon->m_pVerts;
    // A fan from vertex 0 gives n - 2 triangles. Writing the test as k + 2 < n keeps a count below
    // three from wrapping the unsigned value, so such a polygon draws nothing.
    for (DWORD k = 0; k + 2 < pPolygon->m_dwNumVerts; k++)
        FillTriangle(pTarget, pSurface, pSpan, &pVerts[0], &pVerts[k + 1], &pVerts[k + 2], bFixed);
}

} // namespace Motion
