// The software device's 2D and debug drawing: overlays in screen space (textures, sprites,
// text), and 3D lines, boxes, discs and the viewport frame drawn over a frame.
#include "game/motion/soft/renderdevicesoft.h"

#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/motion/core/texture.h"

namespace
{

// The overlay save area, one for the whole program: overlays do not nest.
struct OverlaySave
{
    DWORD adwStates[6];
    Matrix Proj, World, View;
};
// Paired index by index with OVERLAY_VALUES. Both loops walk them with a literal 6, so the two
// arrays and adwStates keep that length.
constexpr DWORD OVERLAY_STATES[6] = {RS_LIGHTING, RS_PERSPECTIVE, RS_TEXTURE, RS_FILL, RS_ZTEST, RS_MIPMAP};
constexpr DWORD OVERLAY_VALUES[6] = {0, 0, 1, 2, 0, 0};
// A second BeginOverlay before EndOverlay would overwrite this save, so the Draw methods below
// open an overlay only when m_bOverlay is 0.
OverlaySave g_OverlaySave;

} // namespace

// Saves each state before setting it, then swaps in an orthographic projection of the viewport's
// size with identity world and view. UpdateCombined must follow the matrix changes.
void RenderDeviceSoft::BeginOverlay()
{
    for (int i = 0; i < 6; i++)
    {
        g_OverlaySave.adwStates[i] = GetRenderState(OVERLAY_STATES[i]);
        SetRenderState(OVERLAY_STATES[i], OVERLAY_VALUES[i]);
    }
    g_OverlaySave.Proj = m_Proj;
    g_OverlaySave.World = m_World;
    g_OverlaySave.View = m_View;
    m_Proj = OrthoRH(m_pViewport->width, m_pViewport->height, 0.0f, 1.0f);
    m_World.Identity();
    m_View.Identity();
    UpdateCombined();
    m_bOverlay = 1;
}

void RenderDeviceSoft::EndOverlay()
{
    for (int i = 0; i < 6; i++)
        SetRenderState(OVERLAY_STATES[i], g_OverlaySave.adwStates[i]);
    m_Proj = g_OverlaySave.Proj;
    m_World = g_OverlaySave.World;
    m_View = g_OverlaySave.View;
    UpdateCombined();
    m_bOverlay = 0;
}

// Moves the origin to the viewport's centre: with the viewport at x 0 and fHalfWidth 320, screen x
// 100 becomes -220. y still grows downward, and callers negate it.
void RenderDeviceSoft::ToOverlaySpace(float& x, float& y) const
{
    x -= m_pViewport->fHalfWidth + m_pViewport->x;
    y -= m_pViewport->fHalfHeight + m_pViewport->y;
}

namespace
{

// White vertex colour (255 on each channel) and a zero normal; tv is the vertex's v coordinate.
void SetCorner(Vertex& v, float x, float y, float u, float tv)
{
    v.x = x;
    v.y = y;
    v.z = 1.0f;
    v.nx = v.ny = v.nz = 0.0f;
    v.r = v.g = v.b = 255.0f;
    v.u = u;
    v.v = tv;
}

} // namespace

// Draws the two triangles of a quad with the texture's level 0 through the default material.
void RenderDeviceSoft::DrawQuad(Texture* pTexture, Polygon<Vertex>& quad)
{
    if (quad.m_dwNumVerts < 4)
        return;
    // SetTexture replaces the current texture and surface. Both are put back at the end, so
    // drawing a quad leaves the device's texture as it found it.
    Texture* pSavedTexture = m_pTexture;
    SurfaceSoft* pSavedSurface = m_pSurface;
    SetTexture(pTexture);
    // The texture joins the default material only for these two triangles and is erased through
    // its node, leaving the list as it was.
    List<Texture*>::Node* pNode = m_pDefaultMaterial->m_Textures.PushBack(pTexture);
    const Vertex* v = quad.m_pVerts;
    DrawTriangle(NULL, m_pDefaultMaterial, v[0], v[1], v[2], NULL, NULL);
    DrawTriangle(NULL, m_pDefaultMaterial, v[0], v[2], v[3], NULL, NULL);
    m_pDefaultMaterial->m_Textures.Erase(pNode);
    m_pTexture = pSavedTexture;
    m_pSurface = pSavedSurface;
}

void RenderDeviceSoft::DrawTexture(Texture* pTexture, INT x, INT y)
{
    ASSERT(pTexture != NULL);
    // Inside a caller's BeginOverlay and EndOverlay, the caller's overlay is used; otherwise this
    // call opens and closes its own.
    const bool bOwnOverlay = m_bOverlay == 0;
    if (bOwnOverlay)
        BeginOverlay();
    const float W = (float)pTexture->GetWidth(0), H = (float)pTexture->GetHeight(0);
    const float x0 = (float)(x - 1), y0 = (float)(y - 1);
    // Corners run clockwise from top-left, with u and v from 0 to 1. A 64 by 32 texture at (10,
    // 10) covers 9 to 73 by 9 to 41.
    const float afCorners[4][4] = {{x0, y0, 0, 0}, {x0 + W, y0, 1, 0}, {x0 + W, y0 + H, 1, 1}, {x0, y0 + H, 0, 1}};
    Polygon<Vertex> quad(4, 0);
    for (DWORD i = 0; i < quad.m_dwNumVerts; i++)
    {
        float cx = afCorners[i][0], cy = afCorners[i][1];
        ToOverlaySpace(cx, cy);
        SetCorner(quad.m_pVerts[i], cx, -cy, afCorners[i][2], afCorners[i][3]);
    }
    DrawQuad(pTexture, quad);
    if (bOwnOverlay)
        EndOverlay();
}

void RenderDeviceSoft::DrawSprite(Texture* pTexture, INT x, INT y, float fScale)
{
    ASSERT(pTexture != NULL);
    const bool bOwnOverlay = m_bOverlay == 0;
    if (bOwnOverlay)
        BeginOverlay();
    const float W = (float)pTexture->GetWidth(0), H = (float)pTexture->GetHeight(0);
    const float cx = (float)(x - 1), cy = (float)(y - 1);
    // Half extents around the centre (x - 1, y - 1): a 64-pixel-wide texture at fScale 0.5 gives a
    // 16, so the sprite is 32 pixels wide.
    const float a = W * 0.5f * fScale, b = H * 0.5f * fScale;
    const float afCorners[4][4] = {
        {cx - a, cy - b, 0, 0}, {cx + a, cy - b, 1, 0}, {cx + a, cy + b, 1, 1}, {cx - a, cy + b, 0, 1}};
    Polygon<Vertex> quad(4, 0);
    for (DWORD i = 0; i < quad.m_dwNumVerts; i++)
    {
        float px = afCorners[i][0], py = afCorners[i][1];
        ToOverlaySpace(px, py);
        SetCorner(quad.m_pVerts[i], px, -py, afCorners[i][2], afCorners[i][3]);
    }
    DrawQuad(pTexture, quad);
    if (bOwnOverlay)
        EndOverlay();
}

void RenderDeviceSoft::DrawText(Texture* pFontTex, INT x, INT y, INT iAdvance, const char* szText)
{
    ASSERT(pFontTex != NULL);
    ASSERT(szText != NULL);
    const bool bOwnOverlay = m_bOverlay == 0;
    if (bOwnOverlay)
        BeginOverlay();
    const DWORD W = pFontTex->GetWidth(0), H = pFontTex->GetHeight(0);
    // The font is a 16 by 16 grid of cells indexed by character code. A 256 by 256 font has
    // 16-pixel cells, and 'A' (65) sits in column 1, row 4, so us is 16/256 and vs is 64/256.
    const DWORD cw = W >> 4, ch = H >> 4;
    float fx = (float)x, fy = (float)y;
    ToOverlaySpace(fx, fy);
    const String text(szText);
    const float du = (float)cw / (float)W, dv = (float)ch / (float)H;
    for (DWORD i = 0; i < text.Size(); i++)
    {
        // Read as unsigned, so codes above 127 land in rows 8 to 15 rather than going negative.
        const BYTE c = (BYTE)text.CStr()[i];
        const float us = (float)((c % 16) * cw) / (float)W, vs = (float)((c / 16) * ch) / (float)H;
        Polygon<Vertex> quad(4, 0);
        if (quad.m_dwNumVerts == 4)
        {
            SetCorner(quad.m_pVerts[0], fx, -fy, us, vs);
            SetCorner(quad.m_pVerts[1], fx + (float)cw, -fy, us + du, vs);
            SetCorner(quad.m_pVerts[2], fx + (float)cw, -(fy + (float)ch), us + du, vs + dv);
            SetCorner(quad.m_pVerts[3], fx, -(fy + (float)ch), us, vs + dv);
            DrawQuad(pFontTex, quad);
        }
        fx += (float)iAdvance;
    }
    if (bOwnOverlay)
        EndOverlay();
}

void RenderDeviceSoft::DrawLine3D(const Vector3& p0, const Vector3& p1, DWORD dwColor, bool bObjectSpace)
{
    SelectRasterizer();
    Vector4 a = TransformToClip(p0, bObjectSpace);
    Vector4 b = TransformToClip(p1, bObjectSpace);
    // Both ends go to clip space and the segment is clipped there; a segment wholly outside, or no
    // target, draws nothing.
    if (!ClipSegment(a, b) || m_pTarget == NULL)
        return;
    // m_pClipA is borrowed as a two-vertex polygon so that ProjectPolygon turns the clip
    // coordinates into screen ones; its earlier contents are overwritten.
    SoftPolygon* pEnds = m_pClipA;
    pEnds->m_dwNumVerts = 2;
    pEnds->m_pVerts[0] = SoftVertex{a.x, a.y, a.z, a.w, 0, 0, 0, 0, 0, 0};
    pEnds->m_pVerts[1] = SoftVertex{b.x, b.y, b.z, b.w, 0, 0, 0, 0, 0, 0};
    ProjectPolygon(pEnds);
    const SoftVertex& s = pEnds->m_pVerts[0];
    const SoftVertex& e = pEnds->m_pVerts[1];
    m_Rasterizer.pLine(m_pTarget, m_pViewport, Motion::RoundToInt(s.x), Motion::RoundToInt(s.y),
                       Motion::RoundToInt(s.z), Motion::RoundToInt(e.x), Motion::RoundToInt(e.y),
                       Motion::RoundToInt(e.z), dwColor);
}

void RenderDeviceSoft::DrawBox(const Mesh* pMesh, DWORD dwColor)
{
    const Vector3& n = pMesh->m_vBoundsMin;
    const Vector3& x = pMesh->m_vBoundsMax;
    // Corners 0 to 3 lie at the minimum z and 4 to 7 at the maximum, each ring in the same order.
    // Edges 0 to 7 are the two rings, and 8 to 11 join them.
    const Vector3 aCorners[8] = {{n.x, n.y, n.z}, {x.x, n.y, n.z}, {x.x, x.y, n.z}, {n.x, x.y, n.z},
                                 {n.x, n.y, x.z}, {x.x, n.y, x.z}, {x.x, x.y, x.z}, {n.x, x.y, x.z}};
    Vector3 aWorld[8];
    for (int i = 0; i < 8; i++)
        aWorld[i] = TransformPoint(pMesh->m_AnimWorldMatrix, aCorners[i]);
    static const int aiEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                       {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : aiEdges)
        DrawLine3D(aWorld[edge[0]], aWorld[edge[1]], dwColor, false);
}

void RenderDeviceSoft::DrawDisc(const Vector3& vPoint, INT iRadius, DWORD dwColor, bool bObjectSpace)
{
    SelectRasterizer();
    if (m_pTarget == NULL)
        return;
    // The centre is projected without clipping, and every pixel of the disc gets the centre's
    // depth d.
    const Vector4 p = TransformToClip(vPoint, bObjectSpace);
    SoftPolygon* pPoint = m_pClipA;
    pPoint->m_dwNumVerts = 1;
    pPoint->m_pVerts[0] = SoftVertex{p.x, p.y, p.z, p.w, 0, 0, 0, 0, 0, 0};
    ProjectPolygon(pPoint);
    const INT cx = Motion::RoundToInt(pPoint->m_pVerts[0].x), cy = Motion::RoundToInt(pPoint->m_pVerts[0].y);
    const INT d = Motion::RoundToInt(pPoint->m_pVerts[0].z);
    const int64_t r = iRadius;
    const SoftViewport* pV = m_pViewport;
    // Rejected when the square of side 2r around the centre lies wholly outside the viewport; r is
    // 64-bit, so cx + r cannot overflow.
    if (cx + r < pV->iLeft || cy + r < pV->iTop || cx - r >= pV->iRight || cy - r >= pV->iBottom)
        return;
    auto run = [&](int64_t x0, int64_t x1, int64_t y) {
        // Only the part inside the viewport can be plotted; the pixel routine drops the rest.
        x0 = x0 < pV->iLeft ? pV->iLeft : x0;
        x1 = x1 > pV->iRight ? pV->iRight : x1;
        if (y < pV->iTop || y > pV->iBottom)
            return;
        for (int64_t x = x0; x <= x1; x++)
            m_Rasterizer.pPixel(m_pTarget, pV, (INT)x, (INT)y, d, dwColor);
    };
    // Midpoint circle: each step fills four rows, covering all eight octants. With r = 2, the
    // first step fills row cy 5 wide and rows cy ± 2 one wide, and e becomes 5. The next fills
    // rows cy ± 1 five wide and cy ± 2 three wide; then e becomes 11, j drops to 1 and the loop
    // ends.
    int64_t e = 3 - 2 * r, i = 0, j = r;
    while (j >= i)
    {
        run(cx - j, cx + j, cy + i);
        run(cx - j, cx + j, cy - i);
        run(cx - i, cx + i, cy + j);
        run(cx - i, cx + i, cy - j);
        if (e < 0)
            e += 4 * i + 6;
        else
        {
            e += 4 * (i - j) + 10;
            j--;
        }
        i++;
    }
}

void RenderDeviceSoft::DrawViewportFrame(DWORD dwColor)
{
    // The frame lies at depth 0, the farthest value, which the depth test never lets through:
    // it is drawn with the untested line routine so that it shows over any picture.
    if (m_pTarget == NULL)
        return;
    const SoftViewport* pV = m_pViewport;
    const LineRoutine pLine = Motion::g_UntestedRasterizer.pLine;
    pLine(m_pTarget, pV, pV->iLeft, pV->iTop, 0, pV->iRight, pV->iTop, 0, dwColor);
    pLine(m_pTarget, pV, pV->iLeft, pV->iBottom, 0, pV->iRight, pV->iBottom, 0, dwColor);
    pLine(m_pTarget, pV, pV->iLeft, pV->iTop, 0, pV->iLeft, pV->iBottom, 0, dwColor);
    pLine(m_pTarget, pV, pV->iRight, pV->iTop, 0, pV->iRight, pV->iBottom, 0, dwColor);
}
