/*
 * Draws scenes into the application's lent colour and depth buffers without hardware. BeginScene
 * locks both buffers and builds a SoftTarget, RenderScene draws only while one exists, and
 * EndScene unlocks them. Each mesh triangle is box-culled, back-face-culled in object space,
 * transformed and lit through a per-vertex cache, and clipped against six planes using two
 * ping-pong buffers. It is then projected to screen space, given texel coordinates, and sent to
 * Motion::FillPolygon, the line routine or the pixel routine, chosen from the render states. The
 * matrix setters keep m_Combined equal to world * view * proj, whatever order they are called in.
 */
#include "game/motion/soft/renderdevicesoft.h"

#include <cmath>
#include <cstring>

#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/motion/soft/surfacesoft.h"
#include "game/motion/soft/texturesoft.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "game/utils/system/mem.h"

namespace
{

// The clip buffers hold a triangle cut by all six planes (at most 9 vertices) with room to spare.
constexpr DWORD POLYGON_CAPACITY = 20;
// ProjectPolygon maps clip-space z/w of -1 to 65535 and +1 to 0, so the near plane gets the
// largest 16-bit depth.
constexpr float DEPTH_SCALE = 32767.5f;

// The six clip planes in clipping order: the coordinate (0 x, 1 y, 2 z) and whether the plane
// bounds it from below (c >= -w) or above (c <= w).
struct ClipPlane
{
    int iAxis;
    bool bLower;
};
// Plane k matches outcode bit 1 << k in ComputeOutcode: x < -w is 1, x > w is 2, y > w is 4, y <
// -w is 8, z < -w is 16, z > w is 32.
constexpr ClipPlane CLIP_PLANES[6] = {{0, true}, {0, false}, {1, false}, {1, true}, {2, true}, {2, false}};

inline float Coordinate(const SoftVertex& v, int iAxis)
{
    return iAxis == 0 ? v.x : (iAxis == 1 ? v.y : v.z);
}

// A point exactly on the plane (c == -w or c == w) counts as inside, the same strict test
// ComputeOutcode uses.
inline bool IsOutside(float c, float w, bool bLower)
{
    return bLower ? -w > c : c > w;
}

// Solves c(t) + w(t) = 0 (lower) or c(t) - w(t) = 0 (upper) along the segment. Callers pass
// exactly one outside endpoint, so the signed distances differ in sign and the denominator is
// non-zero. Upper plane example: cj=2, wj=1, cn=0, wn=1 gives t = -1 / -2 = 0.5, a cut at c = w =
// 1.
inline float ClipFraction(float cj, float wj, float cn, float wn, bool bLower)
{
    return bLower ? (-wj - cj) / ((cn - cj) + (wn - wj)) : (wj - cj) / ((cn - cj) - (wn - wj));
}

// Every attribute is interpolated linearly in clip space, before the divide by w. The new vertex's
// outcode is left zero.
SoftVertex Interpolate(const SoftVertex& a, const SoftVertex& b, float t)
{
    SoftVertex out;
    out.x = a.x + t * (b.x - a.x);
    out.y = a.y + t * (b.y - a.y);
    out.z = a.z + t * (b.z - a.z);
    out.w = a.w + t * (b.w - a.w);
    out.r = a.r + t * (b.r - a.r);
    out.g = a.g + t * (b.g - a.g);
    out.b = a.b + t * (b.b - a.b);
    out.u = a.u + t * (b.u - a.u);
    out.v = a.v + t * (b.v - a.v);
    out.dwOutcode = 0;
    return out;
}

// A NaN fails both comparisons and becomes 0.
inline float ClampChannel(float c)
{
    if (c >= 255.0f)
        return 255.0f;
    return c > 0.0f ? c : 0.0f;
}

} // namespace

RenderDeviceSoft::RenderDeviceSoft(ApplicationD3D* pApp)
    : RenderDevice(DEVICE_SOFTWARE, pApp),
      m_pViewport(NULL),
      m_vCamera(0.0f),
      m_bOverlay(0),
      m_pClipA(NULL),
      m_pClipB(NULL),
      m_pWorking(NULL),
      m_pTarget(NULL),
      m_Rasterizer(Motion::g_ZTestedRasterizer),
      m_pSpan(NULL),
      m_pMaterial(NULL),
      m_pDefaultMaterial(NULL),
      m_pTexture(NULL),
      m_pSurface(NULL)
{
    // One value per render state, in render-state index order; StoreRenderState writes them
    // without going through SetRenderState.
    static const DWORD adwDefaults[NUM_RENDERSTATES] = {2, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0};
    for (DWORD i = 0; i < NUM_RENDERSTATES; i++)
        StoreRenderState(i, adwDefaults[i]);
    m_pViewport = TRACKED_NEW SoftViewport();
    m_pClipA = TRACKED_NEW SoftPolygon(POLYGON_CAPACITY);
    m_pClipB = TRACKED_NEW SoftPolygon(POLYGON_CAPACITY);
    m_pWorking = TRACKED_NEW SoftPolygon(POLYGON_CAPACITY);
    m_pDefaultMaterial = TRACKED_NEW StandardMaterial("DefaultMaterial");
    ASSERT(m_pViewport != NULL && m_pClipA != NULL && m_pClipB != NULL && m_pWorking != NULL &&
           m_pDefaultMaterial != NULL);
    // LightVertex adds emissive and ambient unscaled and ignores specular, so with this material a
    // lit vertex gets only half of each light's colour.
    m_pDefaultMaterial->m_vEmissive.Set(0.0f);
    m_pDefaultMaterial->m_vAmbient.Set(0.0f);
    m_pDefaultMaterial->m_vDiffuse.Set(0.5f);
    m_pDefaultMaterial->m_vSpecular.Set(1.0f);
    m_pViewport->fDepthScale = DEPTH_SCALE;
    // The viewport was value-initialised, so left and top are 0; right and bottom of -1 make the
    // inclusive rectangle empty until SetViewport runs.
    m_pViewport->iRight = -1;
    m_pViewport->iBottom = -1;
}

// Material and texture pointers are only borrowed and are not deleted here.
RenderDeviceSoft::~RenderDeviceSoft()
{
    delete m_pTarget;
    m_pTarget = NULL;
    delete m_pViewport;
    m_pViewport = NULL;
    delete m_pClipA;
    m_pClipA = NULL;
    delete m_pClipB;
    m_pClipB = NULL;
    delete m_pWorking;
    m_pWorking = NULL;
    delete m_pDefaultMaterial;
    m_pDefaultMaterial = NULL;
}

void RenderDeviceSoft::SetRenderState(DWORD dwState, DWORD dwValue)
{
    StoreRenderState(dwState, dwValue);
}

DWORD RenderDeviceSoft::GetRenderState(DWORD dwState)
{
    return LoadRenderState(dwState);
}

void RenderDeviceSoft::SetMaterial(Material* pMaterial)
{
    // RenderScene overwrites this for every triangle with the mesh's own material.
    m_pMaterial = pMaterial;
}

void RenderDeviceSoft::SetTexture(Texture* pTexture)
{
    m_pTexture = pTexture;
    // Caches level 0; PrepareTexture later replaces m_pSurface with the mip level it selects.
    m_pSurface = pTexture != NULL ? static_cast<SurfaceSoft*>(pTexture->GetSurface(0)) : NULL;
}

void RenderDeviceSoft::UpdateCombined()
{
    m_Combined = m_World * m_View * m_Proj;
}

void RenderDeviceSoft::SetWorld(const Matrix* pWorld)
{
    ASSERT(pWorld != NULL);
    m_World = *pWorld;
    UpdateCombined();
}

void RenderDeviceSoft::SetView(const Matrix* pView)
{
    ASSERT(pView != NULL);
    m_View = *pView;
    UpdateCombined();
}

void RenderDeviceSoft::SetProj(const Matrix* pProj)
{
    ASSERT(pProj != NULL);
    m_Proj = *pProj;
    UpdateCombined();
}

void RenderDeviceSoft::SetCameraPosition(const Vector3& vPosition)
{
    m_vCamera = vPosition;
}

// With a target, the rectangle is pulled inside the buffers. For example, on a 640-wide target, x
// = 700 with width 100 becomes x = 639, width 1. Without a target, the values are kept as given.
void RenderDeviceSoft::SetViewport(DWORD dwX, DWORD dwY, DWORD dwWidth, DWORD dwHeight)
{
    if (m_pTarget != NULL)
    {
        if (dwX > m_pTarget->dwWidth - 1)
            dwX = m_pTarget->dwWidth - 1;
        if (dwY > m_pTarget->dwHeight - 1)
            dwY = m_pTarget->dwHeight - 1;
        if (dwWidth > m_pTarget->dwWidth - dwX)
            dwWidth = m_pTarget->dwWidth - dwX;
        if (dwHeight > m_pTarget->dwHeight - dwY)
            dwHeight = m_pTarget->dwHeight - dwY;
    }
    SoftViewport* pV = m_pViewport;
    pV->x = (float)dwX;
    pV->y = (float)dwY;
    pV->width = (float)dwWidth;
    pV->height = (float)dwHeight;
    // With the half-extent (width + 1) / 2, ProjectPolygon sends x/w = -1 to column x - 1 and +1
    // to column x + width. For x = 0 and width 640 that is -1 and 640, so edges can fall one
    // column outside the viewport.
    pV->fHalfWidth = ((float)dwWidth + 1.0f) * 0.5f;
    pV->fHalfHeight = ((float)dwHeight + 1.0f) * 0.5f;
    pV->fDepthScale = DEPTH_SCALE;
    pV->iLeft = (INT)dwX;
    pV->iTop = (INT)dwY;
    pV->iRight = (INT)(dwX + dwWidth) - 1;
    pV->iBottom = (INT)(dwY + dwHeight) - 1;
    if (m_pTarget != NULL)
    {
        // Spans clip against this copy, which keeps pixels that map one column or row outside the
        // viewport out of the buffers.
        m_pTarget->iClipLeft = pV->iLeft;
        m_pTarget->iClipTop = pV->iTop;
        m_pTarget->iClipRight = pV->iRight;
        m_pTarget->iClipBottom = pV->iBottom;
    }
}

void RenderDeviceSoft::Clear(DWORD dwColor)
{
    m_pApp->ClearTarget(dwColor);
}

void RenderDeviceSoft::ClearZ(float fZ)
{
    m_pApp->ClearDepth(fZ);
}

void RenderDeviceSoft::Present()
{
    m_pApp->Present();
}

bool RenderDeviceSoft::BeginScene()
{
    // Zero-initialised descriptors leave pBits NULL when a lock yields nothing.
    BufferDesc color = {}, depth = {};
    m_pApp->LockColorBuffer(&color);
    m_pApp->LockDepthBuffer(&depth);
    // Without both buffers the target of an earlier frame is dropped too: its buffers are no
    // longer lent, and RenderScene must not draw into them.
    if (color.pBits == NULL || depth.pBits == NULL)
        return SetRenderTarget(NULL, NULL);
    return SetRenderTarget(&color, &depth);
}

void RenderDeviceSoft::EndScene()
{
    m_pApp->UnlockColorBuffer();
    m_pApp->UnlockDepthBuffer();
}

bool RenderDeviceSoft::SetRenderTarget(const BufferDesc* pColor, const BufferDesc* pDepth)
{
    // The old target is dropped before validation, so a failed call leaves no target and
    // RenderScene returns false.
    delete m_pTarget;
    m_pTarget = NULL;
    if (pColor == NULL || pDepth == NULL)
        return false;
    // Besides the formats, the depth buffer must cover the colour buffer and each pitch hold a
    // row: spans address both buffers with the colour buffer's size.
    if (pColor->dwBPP != 32 || pDepth->dwBPP != 16 || pColor->pBits == NULL || pDepth->pBits == NULL ||
        pColor->dwWidth == 0 || pColor->dwHeight == 0 || pDepth->dwWidth < pColor->dwWidth ||
        pDepth->dwHeight < pColor->dwHeight || pColor->dwPitch < 4 * pColor->dwWidth ||
        pDepth->dwPitch < 2 * pColor->dwWidth)
        return false;
    m_pTarget = TRACKED_NEW SoftTarget();
    ASSERT(m_pTarget != NULL);
    m_pTarget->dwWidth = pColor->dwWidth;
    m_pTarget->dwHeight = pColor->dwHeight;
    m_pTarget->pColorBits = (BYTE*)pColor->pBits;
    m_pTarget->dwColorBPP = 32;
    m_pTarget->dwColorPitch = pColor->dwPitch;
    m_pTarget->pDepthBits = (BYTE*)pDepth->pBits;
    m_pTarget->dwDepthBPP = 16;
    m_pTarget->dwDepthPitch = pDepth->dwPitch;
    // Must follow the target's creation so that the full-buffer viewport is also copied into the
    // clip rectangle.
    SetViewport(0, 0, pColor->dwWidth, pColor->dwHeight);
    return true;
}

// ------------------------------------------------------------------------------------------------
// Scene drawing

bool RenderDeviceSoft::RenderScene(Scene* pScene)
{
    ASSERT(pScene != NULL);
    if (m_pTarget == NULL)
        return false;
    List<Mesh*>& meshes = pScene->GetMeshes();
    for (List<Mesh*>::Iterator it = meshes.Begin(); it != meshes.End(); it++)
    {
        Mesh* pMesh = *it;
        // Setting the world matrix first also refreshes m_Combined, which CullBox and
        // TransformVertex read.
        SetWorld(&pMesh->m_AnimWorldMatrix);
        if (!CullBox(pMesh->m_vBoundsMin, pMesh->m_vBoundsMax))
            continue;
        // Cache entries are indexed by vertex number, so they are invalidated for every mesh,
        // whose world matrix differs.
        ResetVertexCache(pMesh->m_dwNumVertices);
        Matrix inverse;
        Inverse(inverse, m_World);
        // The camera is moved into the mesh's object space so that it can be compared with the
        // object-space vertices and face normals.
        const Vector3 vCamera = TransformPoint(inverse, m_vCamera);
        // The material in use restarts at the default for each mesh and then carries over from
        // triangle to triangle.
        StandardMaterial* pInUse = m_pDefaultMaterial;
        StandardMaterial* pLastSet = m_pDefaultMaterial;
        for (DWORD i = 0; i < pMesh->m_dwNumTriangles; i++)
        {
            m_pMaterial = pMesh->m_pMaterial;
            const Triangle& tri = pMesh->m_pTriangles[i];
            if (m_pMaterial != NULL && m_pMaterial->m_iKind == MATERIAL_STANDARD)
                pInUse = static_cast<StandardMaterial*>(m_pMaterial);
            else if (m_pMaterial != NULL && m_pMaterial->m_iKind == MATERIAL_MULTI)
            {
                // A sub-material that resolved to nothing (or is not a standard material) keeps
                // the material in use, like an index out of range.
                MultiMaterial* pMulti = static_cast<MultiMaterial*>(m_pMaterial);
                const DWORD dwIndex = tri.wSubMaterial;
                if (dwIndex < pMulti->m_aSubMaterials.Size())
                {
                    Material* pSub = pMulti->m_aSubMaterials[dwIndex];
                    if (pSub != NULL && pSub->m_iKind == MATERIAL_STANDARD)
                        pInUse = static_cast<StandardMaterial*>(pSub);
                }
            }
            // The texture changes only when the resolved material does, so runs of triangles with
            // one material keep their surface.
            if (pInUse != pLastSet)
            {
                List<Texture*>& textures = pInUse->m_Textures;
                SetTexture(!textures.IsEmpty() ? *textures.Begin() : NULL);
                pLastSet = pInUse;
            }
            // This check follows material resolution, so a triangle with a bad index still changes
            // the material used by later ones.
            if (tri.i0 >= pMesh->m_dwNumVertices || tri.i1 >= pMesh->m_dwNumVertices ||
                tri.i2 >= pMesh->m_dwNumVertices)
                continue; // a broken index names no vertex
            const Vertex* pVertices = pMesh->m_pVertices;
            const Vertex& a = pVertices[tri.i0];
            // A face is skipped when the camera lies behind its plane through the first vertex; a
            // zero dot product is still drawn.
            if (Dot(vCamera - Vector3(a.x, a.y, a.z), pMesh->m_pFaceNormals[i]) < 0.0f)
                continue;
            SoftVertex* pVerts = m_pWorking->m_pVerts;
            pVerts[0] = MeshVertex(pScene, pInUse, a, tri.i0);
            pVerts[1] = MeshVertex(pScene, pInUse, pVertices[tri.i1], tri.i1);
            pVerts[2] = MeshVertex(pScene, pInUse, pVertices[tri.i2], tri.i2);
            DrawWorkingTriangle();
        }
    }
    return true;
}

// Returns false only when all eight corners share an outside bit, that is, when the box lies
// entirely beyond one plane. A box spread across several planes without entering the volume is
// still kept.
bool RenderDeviceSoft::CullBox(const Vector3& vMin, const Vector3& vMax) const
{
    const Vector3 aCorners[8] = {{vMin.x, vMin.y, vMin.z}, {vMax.x, vMin.y, vMin.z}, {vMax.x, vMax.y, vMin.z},
                                 {vMin.x, vMax.y, vMin.z}, {vMin.x, vMin.y, vMax.z}, {vMax.x, vMin.y, vMax.z},
                                 {vMax.x, vMax.y, vMax.z}, {vMin.x, vMax.y, vMax.z}};
    DWORD dwAnd = 0xFFFFFFFF;
    for (const Vector3& corner : aCorners)
    {
        const Vector4 p = TransformPoint4(m_Combined, corner);
        dwAnd &= ComputeOutcode(p.x, p.y, p.z, p.w);
    }
    return dwAnd == 0;
}

DWORD RenderDeviceSoft::ComputeOutcode(float x, float y, float z, float w)
{
    DWORD dwCode = 0;
    if (x < -w)
        dwCode |= 1;
    if (x > w)
        dwCode |= 2;
    if (y > w)
        dwCode |= 4;
    if (y < -w)
        dwCode |= 8;
    if (z < -w)
        dwCode |= 16;
    if (z > w)
        dwCode |= 32;
    return dwCode;
}

// The back-face test runs only when both camera and normal are given. This path bypasses the
// vertex cache, and pScene may be NULL, which leaves vertices unlit.
bool RenderDeviceSoft::DrawTriangle(Scene* pScene, StandardMaterial* pMaterial, const Vertex& a, const Vertex& b,
                                    const Vertex& c, const Vector3* pCamera, const Vector3* pNormal)
{
    if (pCamera != NULL && pNormal != NULL && Dot(*pCamera - Vector3(a.x, a.y, a.z), *pNormal) < 0.0f)
        return false;
    if (pMaterial == NULL)
        pMaterial = m_pDefaultMaterial;
    SoftVertex* pVerts = m_pWorking->m_pVerts;
    TransformVertex(pScene, pMaterial, a, pVerts[0]);
    TransformVertex(pScene, pMaterial, b, pVerts[1]);
    TransformVertex(pScene, pMaterial, c, pVerts[2]);
    return DrawWorkingTriangle();
}

void RenderDeviceSoft::ResetVertexCache(DWORD dwNumVertices)
{
    // The cache only grows; only the first dwNumVertices entries are marked stale.
    if (m_VertexCache.Size() < dwNumVertices)
        m_VertexCache.Resize(dwNumVertices);
    for (DWORD i = 0; i < dwNumVertices; i++)
    {
        // A NULL material never equals a real one, so MeshVertex recomputes each entry on its
        // first use after a reset.
        m_VertexCache[i].pMaterial = NULL;
        m_VertexCache[i].bVertexDiffuse = false;
    }
}

// The lit colour depends on the material and, with vertex diffuse colours, on whether a texture
// surface is in use; the position on the vertex alone (the world matrix is the mesh's).
const SoftVertex& RenderDeviceSoft::MeshVertex(Scene* pScene, StandardMaterial* pMaterial, const Vertex& vertex,
                                               DWORD dwIndex)
{
    CachedVertex& cached = m_VertexCache[dwIndex];
    // Same condition LightVertex uses to take the vertex colour as the diffuse, so the cached
    // colour matches what lighting would produce now.
    const bool bVertexDiffuse = m_pSurface != NULL && LoadRenderState(RS_VERTEXDIFFUSE) == 1;
    if (cached.pMaterial != pMaterial || cached.bVertexDiffuse != bVertexDiffuse)
    {
        TransformVertex(pScene, pMaterial, vertex, cached.vertex);
        cached.pMaterial = pMaterial;
        cached.bVertexDiffuse = bVertexDiffuse;
    }
    return cached.vertex;
}

// Clips, projects and fills the triangle in the working polygon's first three vertices.
bool RenderDeviceSoft::DrawWorkingTriangle()
{
    SoftVertex* pVerts = m_pWorking->m_pVerts;
    m_pWorking->m_dwNumVerts = 3;
    SoftPolygon* pPolygon = m_pWorking;
    // If all three outcodes are zero, the triangle is accepted without clipping. If they share a
    // bit, all three vertices lie beyond one plane and it is rejected.
    const DWORD c0 = pVerts[0].dwOutcode, c1 = pVerts[1].dwOutcode, c2 = pVerts[2].dwOutcode;
    if ((c0 | c1 | c2) == 0)
        m_pWorking->m_dwClipFlags = 0;
    else
    {
        if ((c0 & c1 & c2) != 0)
            return false;
        m_pWorking->m_dwClipFlags = c0 | c1 | c2;
        // ClipPolygon leaves the original three vertices untouched and returns a clip buffer.
        pPolygon = ClipPolygon(m_pWorking);
        if (pPolygon == NULL || pPolygon->m_dwNumVerts == 0)
            return false;
    }
    // PrepareTexture multiplies by the screen depth that ProjectPolygon writes into z, so the
    // order matters.
    ProjectPolygon(pPolygon);
    PrepareTexture(pPolygon);
    SelectRasterizer();
    // RS_FILL 2 fills, 1 draws outlines, and any other value plots one white pixel at each vertex.
    const DWORD dwFill = GetRenderState(RS_FILL);
    if (dwFill == 2)
    {
        if (m_pTarget != NULL)
        {
            // Only perspective texturing uses the float edge path; every other fill steps edges in
            // fixed point.
            const bool bFloat =
                m_pTexture != NULL && GetRenderState(RS_TEXTURE) != 0 && GetRenderState(RS_PERSPECTIVE) != 0;
            Motion::FillPolygon(m_pTarget, m_pSurface, m_pSpan, pPolygon, !bFloat);
        }
    }
    else if (dwFill == 1)
        DrawOutline(pPolygon);
    else if (m_pTarget != NULL)
    {
        for (DWORD i = 0; i < pPolygon->m_dwNumVerts; i++)
        {
            const SoftVertex& v = pPolygon->m_pVerts[i];
            m_Rasterizer.pPixel(m_pTarget, m_pViewport, Motion::RoundToInt(v.x), Motion::RoundToInt(v.y),
                                Motion::RoundToInt(v.z), 0x00FFFFFF);
        }
    }
    return true;
}

void RenderDeviceSoft::DrawOutline(const SoftPolygon* pPolygon)
{
    const DWORD n = pPolygon->m_dwNumVerts;
    if (m_pTarget == NULL || n < 3)
        return;
    for (DWORD i = 0; i < n; i++)
    {
        const SoftVertex& a = pPolygon->m_pVerts[i];
        // The modulo closes the outline with an edge from the last vertex back to the first; lines
        // are drawn in colour 0.
        const SoftVertex& b = pPolygon->m_pVerts[(i + 1) % n];
        m_Rasterizer.pLine(m_pTarget, m_pViewport, Motion::RoundToInt(a.x), Motion::RoundToInt(a.y),
                           Motion::RoundToInt(a.z), Motion::RoundToInt(b.x), Motion::RoundToInt(b.y),
                           Motion::RoundToInt(b.z), 0);
    }
}

void RenderDeviceSoft::PrepareTexture(SoftPolygon* pPolygon)
{
    if (m_pTexture == NULL)
        return;
    DWORD dwLevel = 0;
    // Mip selection reads the still-normalised u and v, so it must come before the scaling below.
    if (GetRenderState(RS_TEXTURE) != 0 && GetRenderState(RS_MIPMAP) != 0)
        dwLevel = SelectMipLevel(pPolygon, m_pTexture->GetNumLevels());
    m_pSurface = static_cast<SurfaceSoft*>(m_pTexture->GetSurface(dwLevel));
    const float fWidth = (float)m_pSurface->m_dwWidth, fHeight = (float)m_pSurface->m_dwHeight;
    const bool bPerspective = GetRenderState(RS_PERSPECTIVE) != 0;
    const bool bColors = GetRenderState(RS_TEXTURE) != 0;
    for (DWORD i = 0; i < pPolygon->m_dwNumVerts; i++)
    {
        SoftVertex& v = pPolygon->m_pVerts[i];
        // Normalised coordinates become texel coordinates, e.g. u = 0.5 on a 64-wide level gives
        // 32.
        v.u *= fWidth;
        v.v *= fHeight;
        if (bPerspective)
        {
            // With perspective on, u, v and (when texturing) the colours are multiplied by the
            // projected depth.
            v.u *= v.z;
            v.v *= v.z;
            if (bColors)
            {
                v.r *= v.z;
                v.g *= v.z;
                v.b *= v.z;
            }
        }
    }
}

void RenderDeviceSoft::TransformVertex(Scene* pScene, StandardMaterial* pMaterial, const Vertex& vertex,
                                       SoftVertex& out)
{
    const Vector3 vPosition(vertex.x, vertex.y, vertex.z);
    const Vector3 vWorld = TransformPoint(m_World, vPosition);
    const Vector4 clip = TransformPoint4(m_Combined, vPosition);
    out.x = clip.x;
    out.y = clip.y;
    out.z = clip.z;
    out.w = clip.w;
    out.u = vertex.u;
    out.v = vertex.v;
    out.dwOutcode = ComputeOutcode(clip.x, clip.y, clip.z, clip.w);
    // Lighting needs a scene with at least one light and RS_LIGHTING on. Otherwise the vertex
    // colour is scaled from 0..1 to 0..255.
    if (pScene != NULL && !pScene->GetLights().IsEmpty() && GetRenderState(RS_LIGHTING) != 0)
        LightVertex(pScene, pMaterial, vertex, vWorld, out);
    else
    {
        out.r = vertex.r * 255.0f;
        out.g = vertex.g * 255.0f;
        out.b = vertex.b * 255.0f;
    }
    // Both paths are clamped, so lit sums above 255 or NaN channels end up in 0..255.
    out.r = ClampChannel(out.r);
    out.g = ClampChannel(out.g);
    out.b = ClampChannel(out.b);
}

// Every light acts as a point light at its position with its decay; the material's specular
// terms play no part.
void RenderDeviceSoft::LightVertex(Scene* pScene, StandardMaterial* pMaterial, const Vertex& vertex,
                                   const Vector3& vWorld, SoftVertex& out) const
{
    Vector3 vNormal = TransformNormal(m_World, Vector3(vertex.nx, vertex.ny, vertex.nz));
    Normalize(vNormal);
    const bool bVertexDiffuse = m_pSurface != NULL && LoadRenderState(RS_VERTEXDIFFUSE) == 1;
    const Vector3 vDiffuse = bVertexDiffuse ? Vector3(vertex.r, vertex.g, vertex.b) : pMaterial->m_vDiffuse;
    Vector3 vSum(0.0f);
    List<Light*>& lights = pScene->GetLights();
    for (List<Light*>::Iterator it = lights.Begin(); it != lights.End(); it++)
    {
        const Light* pLight = *it;
        Vector3 vL = GetTranslation(pLight->m_AnimWorldMatrix) - vWorld;
        const float d = Length(vL);
        Normalize(vL);
        float k = Dot(vNormal, vL);
        // The negated test also turns a NaN dot product into 0.
        if (!(k > 0.0f))
            k = 0.0f;
        float a = 1.0f;
        // The attenuation is radius / d, squared for inverse square, then clamped to 0..1. With
        // radius 10: d = 20 gives 0.5 or 0.25, and d = 5 gives 2, clamped to 1.
        if (pLight->m_iDecay == DECAY_INVERSE)
            a = pLight->m_fDecayRadius / d;
        else if (pLight->m_iDecay == DECAY_INVERSE_SQUARE)
            a = (pLight->m_fDecayRadius / d) * (pLight->m_fDecayRadius / d);
        if (pLight->m_iDecay != DECAY_NONE)
            a = !(a > 0.0f) ? 0.0f : (a > 1.0f ? 1.0f : a);
        k *= a;
        vSum += k * (pLight->m_vColor * vDiffuse);
    }
    // Emissive and ambient are added at full strength, whatever the light.
    const Vector3 vColor = (pMaterial->m_vEmissive + pMaterial->m_vAmbient + vSum) * 255.0f;
    out.r = vColor.x;
    out.g = vColor.y;
    out.b = vColor.z;
}

SoftPolygon* RenderDeviceSoft::ClipPolygon(SoftPolygon* pPolygon)
{
    // Callers pass the triangle's combined outcodes; with none, or fewer than three vertices,
    // there is nothing to clip.
    if (pPolygon->m_dwClipFlags == 0 || pPolygon->m_dwNumVerts < 3)
        return NULL;
    SoftPolygon* pIn = m_pClipA;
    SoftPolygon* pOut = m_pClipB;
    if (pPolygon != pIn)
    {
        // The input must hold at most POLYGON_CAPACITY vertices for this copy.
        std::memcpy(pIn->m_pVerts, pPolygon->m_pVerts, pPolygon->m_dwNumVerts * sizeof(SoftVertex));
        pIn->m_dwNumVerts = pPolygon->m_dwNumVerts;
    }
    pIn->m_dwClipFlags = pPolygon->m_dwClipFlags;
    pOut->m_dwNumVerts = 0;
    pOut->m_dwClipFlags = pPolygon->m_dwClipFlags;
    // Each plane is clipped whatever the flags say. The buffers swap after every plane, and with
    // six planes the result always ends in m_pClipA.
    for (const ClipPlane& plane : CLIP_PLANES)
    {
        pOut->m_dwNumVerts = 0;
        const DWORD n = pIn->m_dwNumVerts;
        for (DWORD j = 0; j < n; j++)
        {
            const SoftVertex& vj = pIn->m_pVerts[j];
            const SoftVertex& vn = pIn->m_pVerts[(j + 1) % n];
            const float cj = Coordinate(vj, plane.iAxis), cn = Coordinate(vn, plane.iAxis);
            const bool bOutJ = IsOutside(cj, vj.w, plane.bLower), bOutN = IsOutside(cn, vn.w, plane.bLower);
            // Each plane adds at most one vertex to a convex polygon; the bound only guards
            // against non-convex input from degenerate geometry.
            if (bOutJ != bOutN && pOut->m_dwNumVerts < POLYGON_CAPACITY)
                pOut->m_pVerts[pOut->m_dwNumVerts++] =
                    Interpolate(vj, vn, ClipFraction(cj, vj.w, cn, vn.w, plane.bLower));
            // Each edge emits its crossing point, then its end vertex if inside. A polygon wholly
            // outside one plane leaves zero vertices, which makes every later pass empty.
            if (!bOutN && pOut->m_dwNumVerts < POLYGON_CAPACITY)
            {
                pOut->m_pVerts[pOut->m_dwNumVerts] = vn;
                pOut->m_pVerts[pOut->m_dwNumVerts++].dwOutcode = 0;
            }
        }
        std::swap(pIn, pOut);
    }
    return pIn;
}

// Object space goes through the combined matrix, world space through view and projection only.
Vector4 RenderDeviceSoft::TransformToClip(const Vector3& vPoint, bool bObjectSpace) const
{
    return TransformPoint4(bObjectSpace ? m_Combined : m_View * m_Proj, vPoint);
}

// Cuts the segment at the six planes of ClipPolygon; false when it lies beyond one of them.
bool RenderDeviceSoft::ClipSegment(Vector4& a, Vector4& b) const
{
    // Each cut replaces the outside endpoint, so later planes compute t on the already-shortened
    // segment.
    for (const ClipPlane& plane : CLIP_PLANES)
    {
        const float ca = plane.iAxis == 0 ? a.x : (plane.iAxis == 1 ? a.y : a.z);
        const float cb = plane.iAxis == 0 ? b.x : (plane.iAxis == 1 ? b.y : b.z);
        const bool bOutA = IsOutside(ca, a.w, plane.bLower), bOutB = IsOutside(cb, b.w, plane.bLower);
        if (bOutA && bOutB)
            return false;
        if (bOutA == bOutB)
            continue;
        const float t = ClipFraction(ca, a.w, cb, b.w, plane.bLower);
        const Vector4 cut(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w));
        if (bOutA)
            a = cut;
        else
            b = cut;
    }
    return true;
}

void RenderDeviceSoft::ProjectPolygon(SoftPolygon* pPolygon) const
{
    const SoftViewport* pV = m_pViewport;
    for (DWORD i = 0; i < pPolygon->m_dwNumVerts; i++)
    {
        SoftVertex& v = pPolygon->m_pVerts[i];
        // When w is near zero, q becomes 0 and the vertex collapses to the viewport centre instead
        // of dividing by almost nothing.
        const float q = std::fabs(v.w) > 1e-5f ? 1.0f / (v.w + 0.001f) : 0.0f;
        // Width 640 at x = 0: x/w of -1 goes to -1, 0 to 319.5, and +1 to 640.
        v.x = q * v.x * pV->fHalfWidth + (pV->x + pV->fHalfWidth) - 1.0f;
        // Screen y grows downwards: y/w of +1 maps to the top row minus one, and -1 to y + height.
        v.y = (pV->y + pV->fHalfHeight) - q * v.y * pV->fHalfHeight - 1.0f;
        v.z = pV->fDepthScale - q * v.z * pV->fDepthScale;
    }
}

DWORD RenderDeviceSoft::SelectMipLevel(const SoftPolygon* pPolygon, DWORD dwNumLevels) const
{
    if (dwNumLevels == 0)
        return 0;
    // The shoelace sums give twice the signed areas. Screen area is scaled by 5 over the viewport
    // area, texture area is in normalised units, and fabs makes the winding irrelevant.
    const float s = 5.0f / (m_pViewport->width * m_pViewport->height);
    float fScreen = 0.0f, fTexture = 0.0f;
    const DWORD n = pPolygon->m_dwNumVerts;
    for (DWORD i = 0; i < n; i++)
    {
        const SoftVertex& vi = pPolygon->m_pVerts[i];
        const SoftVertex& vp = pPolygon->m_pVerts[i == 0 ? n - 1 : i - 1];
        fScreen += (vi.x + vp.x) * (vi.y - vp.y) * s;
        fTexture += (vi.u + vp.u) * (vi.v - vp.v);
    }
    if (!(std::fabs(fScreen) > 1e-5f))
        return dwNumLevels - 1;
    const float fRatio = std::fabs(fTexture / fScreen);
    // A ratio beyond 32 bits only means "the smallest level".
    DWORD r = fRatio < 4294967040.0f ? (DWORD)fRatio : 0xFFFFFFFF;
    DWORD dwLevel = 0;
    // Each level is a factor of 4 in area. For a ratio of 100, r runs 100, 25, 6, 1, giving level
    // 3; ratios below 4 keep level 0.
    while (r > 3)
    {
        r >>= 2;
        dwLevel++;
    }
    return dwLevel < dwNumLevels - 1 ? dwLevel : dwNumLevels - 1;
}

void RenderDeviceSoft::SelectRasterizer()
{
    // The z-test state picks the whole routine family, including the pixel and line routines that
    // outlines and points use.
    m_Rasterizer = GetRenderState(RS_ZTEST) == 0 ? Motion::g_UntestedRasterizer : Motion::g_ZTestedRasterizer;
    const bool bPerspective = GetRenderState(RS_PERSPECTIVE) != 0;
    if (GetRenderState(RS_TEXTURE) != 0 && m_pTexture != NULL)
    {
        if (GetRenderState(RS_FILTER) == 1)
            m_pSpan = bPerspective ? m_Rasterizer.pPerspectiveBilinear : m_Rasterizer.pAffineBilinear;
        else
            m_pSpan = bPerspective ? m_Rasterizer.pPerspective : m_Rasterizer.pAffine;
    }
    else
        m_pSpan = GetRenderState(RS_SHADE) != 0 ? m_Rasterizer.pShaded : m_Rasterizer.pFlat;
    // Fog is a program-wide setting, so it is refreshed for every triangle before the fill.
    Motion::SetFog(GetRenderState(RS_FOG), GetRenderState(RS_FOGCOLOR));
}
