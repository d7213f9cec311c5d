// The software renderer: a render device that transforms, lights, culls, clips and projects on
// the processor, and a fixed-point rasterizer that writes 32-bit pixels (0x00RRGGBB) and 16-bit
// depths (larger is nearer) into buffers the application lends for the frame.
#pragma once

#include "wintypes.h"
#include "game/motion/core/renderdevice.h"
#include "game/utils/math/geometry.h"
#include "game/utils/math/mathdefs.h"

class ApplicationD3D;
class Material;
class Mesh;
class Scene;
class StandardMaterial;
class SurfaceSoft;
class Texture;
struct BufferDesc;
struct Vertex;

// ------------------------------------------------------------------------------------------------
// Records shared by the device and the rasterizer.

struct SoftViewport
{
    float x, y, width, height;
    float fHalfWidth;   // (width + 1) * 0.5
    float fHalfHeight;  // (height + 1) * 0.5
    float fDepthScale;  // 32767.5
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
    float r, g, b;  // 0 to 255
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

// ------------------------------------------------------------------------------------------------

class RenderDeviceSoft final : public RenderDevice
{
public:
    explicit RenderDeviceSoft(ApplicationD3D* pApp);
    // Not virtual: Motion::DestroyRenderDevice picks it by device type.
    ~RenderDeviceSoft();

    RenderDeviceSoft(const RenderDeviceSoft&) = delete;
    RenderDeviceSoft& operator=(const RenderDeviceSoft&) = delete;

    void SetRenderState(DWORD dwState, DWORD dwValue) override;
    DWORD GetRenderState(DWORD dwState) override;
    void SetMaterial(Material* pMaterial) override;
    void SetTexture(Texture* pTexture) override;
    void SetWorld(const Matrix* pWorld) override;
    void SetView(const Matrix* pView) override;
    void SetProj(const Matrix* pProj) override;
    void SetCameraPosition(const Vector3& vPosition) override;
    void SetViewport(DWORD dwX, DWORD dwY, DWORD dwWidth, DWORD dwHeight) override;
    void Clear(DWORD dwColor) override;
    void ClearZ(float fZ) override;
    void Present() override;
    bool BeginScene() override;
    void EndScene() override;
    bool RenderScene(Scene* pScene) override;

    bool SetRenderTarget(const BufferDesc* pColor, const BufferDesc* pDepth);
    // One triangle of mesh vertices; scene, camera (object space) and normal may be null.
    bool DrawTriangle(Scene* pScene, StandardMaterial* pMaterial, const Vertex& a, const Vertex& b, const Vertex& c,
                      const Vector3* pCamera, const Vector3* pNormal);

    // Pipeline stages, public for tools and tests.
    void TransformVertex(Scene* pScene, StandardMaterial* pMaterial, const Vertex& vertex, SoftVertex& out);
    static DWORD ComputeOutcode(float x, float y, float z, float w);
    bool CullBox(const Vector3& vMin, const Vector3& vMax) const;
    SoftPolygon* ClipPolygon(SoftPolygon* pPolygon);
    void ProjectPolygon(SoftPolygon* pPolygon) const;
    DWORD SelectMipLevel(const SoftPolygon* pPolygon, DWORD dwNumLevels) const;
    void SelectRasterizer();

    // 2D and debug drawing.
    void BeginOverlay();
    void EndOverlay();
    void DrawTexture(Texture* pTexture, INT x, INT y);
    void DrawSprite(Texture* pTexture, INT x, INT y, float fScale);
    void DrawText(Texture* pFontTex, INT x, INT y, INT iAdvance, const char* szText);
    void DrawLine3D(const Vector3& p0, const Vector3& p1, DWORD dwColor, bool bObjectSpace);
    void DrawBox(const Mesh* pMesh, DWORD dwColor);
    void DrawDisc(const Vector3& vPoint, INT iRadius, DWORD dwColor, bool bObjectSpace);
    void DrawViewportFrame(DWORD dwColor);

    SoftTarget* GetTarget() const { return m_pTarget; }
    const SoftViewport* GetViewport() const { return m_pViewport; }
    const Matrix& GetCombined() const { return m_Combined; }
    StandardMaterial* GetDefaultMaterial() const { return m_pDefaultMaterial; }
    bool IsOverlayOpen() const { return m_bOverlay != 0; }

private:
    void UpdateCombined();
    void LightVertex(Scene* pScene, StandardMaterial* pMaterial, const Vertex& vertex, const Vector3& vWorld,
                     SoftVertex& out) const;
    void PrepareTexture(SoftPolygon* pPolygon);
    void DrawOutline(const SoftPolygon* pPolygon);
    bool ClipSegment(Vector4& a, Vector4& b) const;
    Vector4 TransformToClip(const Vector3& vPoint, bool bObjectSpace) const;
    void DrawQuad(Texture* pTexture, Polygon<Vertex>& quad);
    void ToOverlaySpace(float& x, float& y) const;

    SoftViewport* m_pViewport;
    Matrix m_World;
    Matrix m_View;
    Matrix m_Proj;
    Matrix m_Combined;
    Vector3 m_vCamera;
    BYTE m_bOverlay;
    SoftPolygon* m_pClipA;
    SoftPolygon* m_pClipB;
    SoftPolygon* m_pWorking;
    SoftTarget* m_pTarget;
    RasterizerTable m_Rasterizer;
    SpanRoutine m_pSpan;
    Material* m_pMaterial;
    StandardMaterial* m_pDefaultMaterial;
    Texture* m_pTexture;
    SurfaceSoft* m_pSurface;
};
