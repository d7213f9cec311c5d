// The Direct3D 9 render device: per-pixel Blinn lighting from one or two lights with generated
// normal maps, drawn entirely by shader programs, followed by glow and focus-blur post effects.
// The IDirect3DDevice9 is borrowed from the application.
#pragma once

#include <d3d9.h>
#include <d3dx9shader.h>

#include "game/motion/core/renderdevice.h"
#include "game/motion/d3d/programcached3d.h"
#include "game/motion/d3d/textured3d.h"
#include "game/utils/math/mathdefs.h"

class ApplicationD3D;
class RenderElement;
class SceneD3D;

// The vertex of a scene's vertex buffer, described by the device's vertex declaration.
struct ShaderVertex
{
    float x, y, z, w; // w = 1
    float u, v;
    float nx, ny, nz;
    float tx, ty, tz; // tangent
    float bx, by, bz; // binormal
};

// A pre-transformed vertex of the screen quads (XYZRHW | TEX1).
struct ScreenVertex
{
    float x, y, z, rhw;
    float u, v;
};

static_assert(sizeof(ShaderVertex) == 60 && sizeof(ScreenVertex) == 24);

constexpr DWORD SCREENVERTEX_FVF = D3DFVF_XYZRHW | D3DFVF_TEX1;

namespace Motion
{

// Writes the two-triangle strip covering a dwWidth x dwHeight target into pVertices (four).
void FillScreenQuad(ScreenVertex* pVertices, DWORD dwWidth, DWORD dwHeight);

} // namespace Motion

class RenderDeviceD3D final : public RenderDevice
{
public:
    explicit RenderDeviceD3D(ApplicationD3D* pApp);
    // Not virtual: Motion::DestroyRenderDevice picks the destructor by device type.
    ~RenderDeviceD3D();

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

    void SetGlow(bool bEnable, float fIntensity, DWORD dwPasses);
    void SetFocusBlur(bool bEnable, float fDistance, float fRange, float fIntensity, DWORD dwPasses);
    // Offset added to every colour the scene passes write (fades): x, y and z; w is kept.
    void SetBrightness(float fValue);

    // Every program the device compiles, variants too, so that the build can compile them
    // ahead and loading starts no compiler. The list is made from the tables the variants are
    // chosen from.
    static const ProgramSource* Programs(DWORD& dwCount);
    // The programs before any define leaves a texture read out; in Programs() order.
    enum BaseProgramId
    {
        PROGRAM_BLINN_VS,
        PROGRAM_NORMALGEN,
        PROGRAM_BLINN1,
        PROGRAM_BLINN2,
        PROGRAM_BLINN1W,
        PROGRAM_BLINN2W,
        PROGRAM_GLOW,
        PROGRAM_HBLUR,
        PROGRAM_VBLUR,
        NUM_BASE_PROGRAMS
    };
    static const ProgramSource& BaseProgram(BaseProgramId eProgram);

    // Makes the program variants the element's textures call for, at load time rather than
    // at its first frame (a scene whose light count changes later gets the others then).
    void PrepareElementPrograms(const RenderElement* e, bool bTwoLights);
    bool GenerateNormalMap(RenderElement* e, float fBumpScale);
    // The emissive map with the grey glow map in its alpha, made once per pair of textures and
    // shared by every material of the pair, with one more reference for the caller (Release
    // it when done); null when the pair cannot be packed.
    PackedTextureD3D* SharePackedTexture(TextureD3D* pEmissive, TextureD3D* pGlow);
    void DrawScreenQuad(IDirect3DSurface9* pTarget, IDirect3DTexture9* pSource, IDirect3DVertexBuffer9* pQuadVB);

    // False when a creation step of the constructor failed: the device then draws nothing.
    bool IsComplete() const { return m_bComplete; }
    IDirect3DDevice9* GetD3DDevice() const { return m_pDevice; }
    IDirect3DTexture9* GetDefaultTexture(DWORD dwIndex) const { return m_pDefaultTex[dwIndex]; }
    ProgramCacheD3D& GetProgramCache() { return m_Programs; }

    Vector4 m_vBrightness;
    bool m_bGlow;
    float m_fGlowIntensity;
    DWORD m_dwGlowPasses;
    bool m_bFocusBlur;
    float m_fFocusDistance;
    float m_fFocusRange;
    float m_fFocusIntensity;
    DWORD m_dwFocusPasses;
    Matrix m_World;
    Matrix m_View;
    Matrix m_Proj;
    Vector3 m_vCameraPos;
    IDirect3DDevice9* m_pDevice;
    IDirect3DVertexDeclaration9* m_pVertexDecl;
    IDirect3DSurface9* m_pBackBuffer;
    IDirect3DSurface9* m_pDepthSurface;
    DWORD m_dwQuarterWidth;
    DWORD m_dwQuarterHeight;
    IDirect3DTexture9* m_pQuarterTex[2];
    IDirect3DSurface9* m_pQuarterSurf[2];
    // Depth of the quarter-size passes: the glow source is drawn straight into quarter [0] (the
    // blur works at that size anyway), a sixteenth of the pixels of a full-size pass.
    IDirect3DSurface9* m_pQuarterDepth;
    IDirect3DTexture9* m_pDefaultTex[4];
    IDirect3DVertexBuffer9* m_pFullQuadVB;
    IDirect3DVertexBuffer9* m_pQuarterQuadVB;

private:
    // A scene pass's program as chosen for an element, with the texture stages it samples.
    struct PassProgram
    {
        IDirect3DPixelShader9* pShader;
        DWORD dwStages;
    };

    // Resources (resourcesd3d.cpp).
    void CreateTargets();
    IDirect3DVertexBuffer9* CreateScreenQuad(DWORD dwWidth, DWORD dwHeight);
    IDirect3DTexture9* CreateRenderTexture(DWORD dwWidth, DWORD dwHeight);
    void CreateDefaultTextures();
    void ReleaseAll();

    // Programs and the choice of variants (variantsd3d.cpp).
    void CompileShaders();
    IDirect3DPixelShader9* PixelProgram(BaseProgramId eProgram)
    {
        return m_Programs.GetPixelShader(BaseProgram(eProgram));
    }
    IDirect3DVertexShader9* VertexProgram(BaseProgramId eProgram)
    {
        return m_Programs.GetVertexShader(BaseProgram(eProgram));
    }
    PassProgram MainProgram(const RenderElement* e, bool bTwoLights);
    PassProgram GlowProgram(const RenderElement* e);

    // Device state and what the passes share (renderdeviced3d.cpp).
    void SetUpSamplers();
    void Unbind();
    void BindTexture(DWORD dwStage, IDirect3DTexture9* pTexture);
    void DisableStage(DWORD dwStage);
    // Binds apTextures[n] to stage n when bit n of dwStages is set, and empties the other stages.
    void BindStages(DWORD dwStages, IDirect3DTexture9* const* apTextures);
    void SetMeshConstants(const Matrix& world, const Matrix& proj);
    void SetBlurConstants(float fIntensity);

    // The passes of RenderScene, a file each: glowsourcepassd3d.cpp, mainpassd3d.cpp,
    // glowcomposepassd3d.cpp and focusblurpassd3d.cpp.
    void RenderGlowSource(SceneD3D* pScene);
    void SetGlowTextureBias(float fBias);
    void RenderMain(SceneD3D* pScene);
    void ComposeGlow();
    void ComposeFocusBlur();

    bool m_bComplete;
    ProgramCacheD3D m_Programs;
    PackedTextureFactory m_PackedFactory;
};
