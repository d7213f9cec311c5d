// The software render device: it transforms, lights, culls, clips and projects on the processor
// and hands screen-space polygons to the fixed-point rasterizer (rasterizersoft.h), which draws
// into buffers the application lends for the frame.
#pragma once

#include "wintypes.h"
#include "game/motion/core/renderdevice.h"
#include "game/motion/soft/rasterizersoft.h"
#include "game/utils/misc/array.h"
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
    SpanRoutine GetSpanRoutine() const { return m_pSpan; }
    const RasterizerTable& GetRasterizer() const { return m_Rasterizer; }
    const Matrix& GetCombined() const { return m_Combined; }
    StandardMaterial* GetDefaultMaterial() const { return m_pDefaultMaterial; }
    bool IsOverlayOpen() const { return m_bOverlay != 0; }

private:
    // A vertex transformed and lit for the mesh being drawn, with what its light depended on.
    struct CachedVertex
    {
        const StandardMaterial* pMaterial; // NULL: not computed yet for this mesh
        bool bVertexDiffuse;
        SoftVertex vertex;
    };

    void UpdateCombined();
    void ResetVertexCache(DWORD dwNumVertices);
    const SoftVertex& MeshVertex(Scene* pScene, StandardMaterial* pMaterial, const Vertex& vertex, DWORD dwIndex);
    bool DrawWorkingTriangle();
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
    // A vertex is shared by several triangles of its mesh: RenderScene transforms and lights it
    // once per mesh and material instead of once per triangle.
    Array<CachedVertex> m_VertexCache;
};
