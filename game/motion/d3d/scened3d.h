// The Direct3D form of a scene: one shared vertex buffer and one index buffer for every visible
// mesh (16-bit indices while they reach every vertex, 32-bit beyond), and one render element per
// standard material, in drawing order (most opaque first), each with its textures found by
// file-name marker and a generated normal map.
#pragma once

#include <d3d9.h>

#include "game/motion/core/scene.h"
#include "game/utils/misc/list.h"

class Mesh;
class PackedTextureD3D;
class RenderDeviceD3D;
class StandardMaterial;
class TextureD3D;

// The triangles of one mesh that use one material, as a run of the shared index buffer.
class MeshRange
{
public:
    MeshRange(Mesh* pMesh, DWORD dwTriangles, DWORD dwStartIndex)
        : m_pMesh(pMesh),
          m_dwTriangles(dwTriangles),
          m_dwStartIndex(dwStartIndex)
    {
    }

    Mesh* m_pMesh;
    DWORD m_dwTriangles;
    DWORD m_dwStartIndex;
};

// Where the main pass finds the glow map's factor on the emissive colour, so that the programs
// read no texture they need not: GLOW_MAP reads the glow map, GLOW_NONE has none (the white
// default, a factor of one), GLOW_IN_EMISSIVE_ALPHA reads its grey from the alpha of the packed
// emissive map.
enum GlowSource
{
    GLOW_MAP,
    GLOW_NONE,
    GLOW_IN_EMISSIVE_ALPHA,
    NUM_GLOW_SOURCES
};

// One material's batch.
class RenderElement
{
public:
    RenderElement();
    ~RenderElement();

    List<MeshRange*> m_Ranges; // owned
    DWORD m_dwSrcBlend;
    DWORD m_dwDestBlend;
    StandardMaterial* m_pMaterial;
    bool m_bHasEmissive;
    bool m_bHasDiffuse;
    bool m_bHasBump;
    // Borrowed: the materials hold the textures, or these are the device's defaults.
    IDirect3DTexture9* m_pEmissiveTex;
    IDirect3DTexture9* m_pDiffuseTex;
    IDirect3DTexture9* m_pBumpTex;
    IDirect3DTexture9* m_pGlowTex;
    IDirect3DTexture9* m_pNormalMap;   // owned
    IDirect3DSurface9* m_pNormalSurf;  // owned, level 0 of the normal map
    IDirect3DVertexBuffer9* m_pQuadVB; // owned, screen quad the size of the normal map
    GlowSource m_eGlowSource;
    // The emissive map with the glow map as alpha, shared by every element of the same pair:
    // m_pEmissiveGlowRes holds this element's reference, m_pEmissiveGlowTex borrows its texture.
    PackedTextureD3D* m_pEmissiveGlowRes;
    IDirect3DTexture9* m_pEmissiveGlowTex;
    bool m_bOpaqueDiffuse; // every diffuse texel has alpha 1

    void ReleasePackedTexture();
};

class SceneD3D : public Scene
{
public:
    explicit SceneD3D(RenderDeviceD3D* pDevice);
    ~SceneD3D();

    // Fills the buffers, builds the elements and their textures and draws their normal maps.
    bool PreProcess();
    bool RebuildElements();
    bool RebuildTextures();
    bool UpdateNormalMaps(float fBumpScale);

    RenderDeviceD3D* m_pRenderDevice;
    IDirect3DDevice9* m_pDevice;     // not owned
    List<RenderElement*> m_Elements; // owned, drawing order
    IDirect3DIndexBuffer9* m_pIndexBuffer;
    IDirect3DVertexBuffer9* m_pVertexBuffer;
    bool m_bWideIndices; // D3DFMT_INDEX32: the visible meshes hold more than 65,536 vertices

private:
    void ReleaseBuffers();
    void DeleteElements();
    bool FillVertexBuffer();
    bool DeviceReaches(DWORD dwLastIndex);
    bool FillIndexBuffer(List<RenderElement*>& unordered);
    template <class Index>
    void FillIndices(Index* pIndex, List<RenderElement*>& unordered);
    void InsertByOpacity(RenderElement* e);
    bool PrepareTextures(RenderElement* e);
    void ChooseTextureReads(RenderElement* e, TextureD3D* pEmissive, TextureD3D* pDiffuse, TextureD3D* pGlow);
};
