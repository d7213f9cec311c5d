/*
 * Turns the scene's visible meshes and standard materials into Direct3D draw data. PreProcess runs
 * the steps in a fixed order. It counts visible vertices and triangles to size one shared vertex
 * buffer and one index buffer, then fills the vertices, which records each mesh's first vertex. It
 * then fills the indices while creating one render element per standard material, orders the
 * elements by opacity, finds each element's textures and creates its normal map, and finally draws
 * every normal map inside one device scene. Elements own their ranges, normal map, quad and
 * packed-texture reference; the scene owns the elements and both buffers.
 */
#include "game/motion/d3d/scened3d.h"

#include <cstring>

#include <dxerr9.h>

#include "game/motion/core/mesh.h"
#include "game/motion/core/texture.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/textured3d.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"

namespace
{

// The scale of height differences in the generated normal maps.
constexpr float kBumpScale = 10.0f;
// The vertices 16-bit indices reach: a scene within them keeps the index format it always had.
constexpr DWORD kMaxShortVertices = 65536;

// Releases the object and nulls the pointer, so a second call, or a destructor running after an
// early failure, does nothing.
template <class T>
void ReleaseObject(T*& pObject)
{
    if (pObject)
    {
        pObject->Release();
        pObject = NULL;
    }
}

// The first texture of the material whose file name contains szMarker, or null.
TextureD3D* FindTextureBySuffix(StandardMaterial* pMaterial, const char* szMarker)
{
    // The marker may appear anywhere in the name, not only at its end: "wall_d.dds" and
    // "wall_d.old.dds" both match "_d.", and the first match in the material's list wins.
    for (List<Texture*>::Iterator it = pMaterial->m_Textures.Begin(); it != pMaterial->m_Textures.End(); it++)
    {
        Texture* pTexture = *it;
        const char* szName = pTexture->GetName().CStr();
        if (szName != NULL && std::strstr(szName, szMarker) != NULL)
            return static_cast<TextureD3D*>(pTexture);
    }
    return NULL;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// RenderElement

RenderElement::RenderElement()
    : m_dwSrcBlend(D3DBLEND_SRCALPHA),
      m_dwDestBlend(D3DBLEND_INVSRCALPHA),
      m_pMaterial(NULL),
      m_bHasEmissive(false),
      m_bHasDiffuse(false),
      m_bHasBump(false),
      m_pEmissiveTex(NULL),
      m_pDiffuseTex(NULL),
      m_pBumpTex(NULL),
      m_pGlowTex(NULL),
      m_pNormalMap(NULL),
      m_pNormalSurf(NULL),
      m_pQuadVB(NULL),
      m_eGlowSource(GLOW_MAP),
      m_pEmissiveGlowRes(NULL),
      m_pEmissiveGlowTex(NULL),
      m_bOpaqueDiffuse(false)
{
}

RenderElement::~RenderElement()
{
    // An element that failed part way through PrepareTextures still holds whatever it had created
    // by then, and these releases free it.
    ReleaseObject(m_pNormalMap);
    ReleaseObject(m_pNormalSurf);
    ReleaseObject(m_pQuadVB);
    ReleasePackedTexture();
    while (!m_Ranges.IsEmpty())
        delete m_Ranges.PopBack();
}

void RenderElement::ReleasePackedTexture()
{
    // Only the resource holds a reference; the texture pointer is borrowed from it, so both are
    // cleared but only the resource is released.
    if (m_pEmissiveGlowRes != NULL)
        m_pEmissiveGlowRes->Release();
    m_pEmissiveGlowRes = NULL;
    m_pEmissiveGlowTex = NULL;
}

// ------------------------------------------------------------------------------------------------
// SceneD3D

SceneD3D::SceneD3D(RenderDeviceD3D* pDevice)
    : Scene(pDevice),
      m_pRenderDevice(pDevice),
      m_pDevice(pDevice->GetD3DDevice()),
      m_pIndexBuffer(NULL),
      m_pVertexBuffer(NULL),
      m_bWideIndices(false)
{
}

SceneD3D::~SceneD3D()
{
    ReleaseBuffers();
    DeleteElements();
}

void SceneD3D::ReleaseBuffers()
{
    ReleaseObject(m_pIndexBuffer);
    ReleaseObject(m_pVertexBuffer);
}

void SceneD3D::DeleteElements()
{
    while (!m_Elements.IsEmpty())
        delete m_Elements.PopBack();
}

bool SceneD3D::PreProcess()
{
    // Releasing first lets a repeated PreProcess replace the old buffers.
    ReleaseBuffers();
    DWORD dwVertices = 0;
    DWORD dwTriangles = 0;
    for (List<Mesh*>::Iterator it = GetMeshes().Begin(); it != GetMeshes().End(); it++)
    {
        // Invisible meshes take no space; FillVertexBuffer and FillIndices skip them the same way,
        // so the counts and the fills agree.
        if ((*it)->m_iVisible == 0)
            continue;
        dwVertices += (*it)->m_dwNumVertices;
        dwTriangles += (*it)->m_dwNumTriangles;
    }
    // The indices are absolute in the shared vertex buffer, so its size decides their width; a
    // 16-bit index past 65,535 would wrap onto the scene's first vertices.
    m_bWideIndices = dwVertices > kMaxShortVertices;
    // For example, 70,000 vertices need 32-bit indices up to 69,999, and the device must reach
    // that index. Exactly 65,536 vertices still fit in 16 bits, because the last index is 65,535.
    if (m_bWideIndices && !DeviceReaches(dwVertices - 1))
        return false;
    const UINT uIndexSize = m_bWideIndices ? sizeof(DWORD) : sizeof(WORD);
    // Each triangle takes three indices: 1,000 triangles need 6,000 bytes with 16-bit indices or
    // 12,000 with 32-bit.
    if (FAILED(m_pDevice->CreateIndexBuffer(dwTriangles * 3 * uIndexSize, D3DUSAGE_WRITEONLY,
                                            m_bWideIndices ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                            &m_pIndexBuffer, NULL)))
    {
        m_pIndexBuffer = NULL;
        PrintMessage("Motion Error: SceneD3D::PreProcess() -> Failed creation of Index Buffer.\n");
        return false;
    }
    if (FAILED(m_pDevice->CreateVertexBuffer(dwVertices * sizeof(ShaderVertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                             &m_pVertexBuffer, NULL)))
    {
        m_pVertexBuffer = NULL;
        PrintMessage("Motion Error: SceneD3D::PreProcess() -> Failed creation of Vertex Buffer.\n");
        return false;
    }
    // Elements are built before textures because PrepareTextures works on the elements. Normal
    // maps come last because they are drawn into textures created in that step.
    if (!RebuildElements())
    {
        PrintMessage("Motion Error: SceneD3D::RebuildElements() -> failed.\n");
        return false;
    }
    if (!RebuildTextures())
    {
        PrintMessage("Motion Error: SceneD3D::RebuildTextures() -> failed.\n");
        return false;
    }
    if (!UpdateNormalMaps(kBumpScale))
    {
        PrintMessage("Motion Error: SceneD3D::UpdateNormalMaps() -> failed.\n");
        return false;
    }
    return true;
}

// A device of Direct3D 9 draws an index only up to its MaxVertexIndex; one that reports 0xFFFF
// or less takes 16-bit indices alone.
bool SceneD3D::DeviceReaches(DWORD dwLastIndex)
{
    D3DCAPS9 caps{};
    // Without caps, the device is taken to reach only 65,535, the 16-bit limit.
    if (FAILED(m_pDevice->GetDeviceCaps(&caps)))
        caps.MaxVertexIndex = kMaxShortVertices - 1;
    if (dwLastIndex <= caps.MaxVertexIndex)
        return true;
    PrintMessage("Motion Error: SceneD3D::PreProcess() -> %lu vertices need indices up to %lu; the device draws "
                 "them up to %lu (MaxVertexIndex).\n",
                 static_cast<unsigned long>(dwLastIndex) + 1, static_cast<unsigned long>(dwLastIndex),
                 static_cast<unsigned long>(caps.MaxVertexIndex));
    return false;
}

bool SceneD3D::RebuildElements()
{
    // Vertices are filled first because they set each mesh's m_dwFirstVertex, which the index fill
    // adds to every corner.
    DeleteElements();
    if (!FillVertexBuffer())
        return false;
    List<RenderElement*> unordered;
    // Elements made before a failure are still moved into m_Elements below, so the scene owns them
    // and later deletes them.
    const bool bFilled = FillIndexBuffer(unordered);
    // Most opaque first; among equals the later material first, as the back-to-front walk gives.
    while (!unordered.IsEmpty())
        InsertByOpacity(unordered.PopBack());
    return bFilled;
}

bool SceneD3D::FillVertexBuffer()
{
    void* pData = NULL;
    // Locking with offset and size 0 maps the whole buffer, which PreProcess sized for exactly the
    // visible vertices.
    if (FAILED(m_pVertexBuffer->Lock(0, 0, &pData, 0)))
        return false;
    ShaderVertex* pVertex = static_cast<ShaderVertex*>(pData);
    DWORD dwFirst = 0;
    for (List<Mesh*>::Iterator it = GetMeshes().Begin(); it != GetMeshes().End(); it++)
    {
        Mesh* pMesh = *it;
        if (pMesh->m_iVisible == 0)
            continue;
        // Meshes sit back to back: a mesh following a 250-vertex mesh that starts at 0 gets first
        // vertex 250.
        pMesh->m_dwFirstVertex = dwFirst;
        // A mesh built in code may have no tangent frames yet: it gets its vertex normals and
        // a flat frame rather than a read past the array.
        const bool bHasFrames = pMesh->m_TangentFrames.Size() >= pMesh->m_dwNumVertices;
        for (DWORD i = 0; i < pMesh->m_dwNumVertices; i++)
        {
            const Vertex& v = pMesh->m_pVertices[i];
            const TangentFrame f = bHasFrames ? pMesh->m_TangentFrames[i]
                                              : TangentFrame{Vector3(v.nx, v.ny, v.nz), Vector3(0.0f), Vector3(0.0f)};
            *pVertex++ = {v.x,          v.y,          v.z,           1.0f,          v.u,
                          v.v,          f.vNormal.x,  f.vNormal.y,   f.vNormal.z,   f.vTangent.x,
                          f.vTangent.y, f.vTangent.z, f.vBinormal.x, f.vBinormal.y, f.vBinormal.z};
        }
        dwFirst += pMesh->m_dwNumVertices;
    }
    m_pVertexBuffer->Unlock();
    return true;
}

bool SceneD3D::FillIndexBuffer(List<RenderElement*>& unordered)
{
    void* pData = NULL;
    if (FAILED(m_pIndexBuffer->Lock(0, 0, &pData, 0)))
        return false;
    if (m_bWideIndices)
        FillIndices(static_cast<DWORD*>(pData), unordered);
    else
        FillIndices(static_cast<WORD*>(pData), unordered);
    m_pIndexBuffer->Unlock();
    return true;
}

template <class Index>
void SceneD3D::FillIndices(Index* pIndex, List<RenderElement*>& unordered)
{
    // dwStart counts indices, not triangles, and marks where the next range begins in the shared
    // buffer.
    DWORD dwStart = 0;
    for (List<Material*>::Iterator it = GetMaterials().Begin(); it != GetMaterials().End(); it++)
    {
        if ((*it)->m_iKind != MATERIAL_STANDARD)
            continue;
        StandardMaterial* pMaterial = static_cast<StandardMaterial*>(*it);
        // Every standard material gets an element, even one whose submeshes are all hidden; that
        // element then has no ranges.
        RenderElement* e = TRACKED_NEW RenderElement;
        e->m_pMaterial = pMaterial;
        unordered.PushBack(e);
        for (List<SubMesh*>::Iterator s = pMaterial->m_SubMeshes.Begin(); s != pMaterial->m_SubMeshes.End(); s++)
        {
            const Mesh* pMesh = (*s)->m_pMesh;
            if (pMesh->m_iVisible == 0)
                continue;
            const DWORD dwTriangles = (*s)->m_Triangles.Count();
            e->m_Ranges.PushBack(TRACKED_NEW MeshRange((*s)->m_pMesh, dwTriangles, dwStart));
            // PreProcess chose the width so that no vertex number passes it.
            const Index first = static_cast<Index>(pMesh->m_dwFirstVertex);
            // Triangle corners are local to their mesh; adding the mesh's first vertex makes them
            // point into the shared buffer. For example, corner 5 of a mesh starting at 250
            // becomes 255.
            for (List<Triangle*>::Iterator t = (*s)->m_Triangles.Begin(); t != (*s)->m_Triangles.End(); t++)
            {
                *pIndex++ = static_cast<Index>((*t)->i0 + first);
                *pIndex++ = static_cast<Index>((*t)->i1 + first);
                *pIndex++ = static_cast<Index>((*t)->i2 + first);
            }
            // A submesh of 10 triangles that starts at index 0 moves the next start to 30.
            dwStart += 3 * dwTriangles;
        }
    }
}

void SceneD3D::InsertByOpacity(RenderElement* e)
{
    const float fOpacity = e->m_pMaterial->m_fOpacity;
    for (List<RenderElement*>::Iterator it = m_Elements.Begin(); it != m_Elements.End(); it++)
    {
        // The element goes before the first one that is strictly less opaque, so it follows every
        // equal one already placed. With opacities A 1.0, B 0.5 and C 1.0 popped as C, B, A: C is
        // placed alone, B goes after C, and A goes before B, giving C, A, B.
        if ((*it)->m_pMaterial->m_fOpacity < fOpacity)
        {
            m_Elements.InsertBefore(it.GetNode(), e);
            return;
        }
    }
    // When no element is less opaque, this one is the least opaque so far and goes last; the same
    // happens when the list is empty.
    m_Elements.PushBack(e);
}

bool SceneD3D::RebuildTextures()
{
    // The loop stops at the first element whose textures cannot be prepared, and later elements
    // are left without a normal map.
    for (List<RenderElement*>::Iterator it = m_Elements.Begin(); it != m_Elements.End(); it++)
        if (!PrepareTextures(*it))
            return false;
    return true;
}

// Which texture reads the element's programs can leave out without changing a pixel: the
// default textures hold constants, an opaque diffuse map's alpha is one, and a grey glow map
// fits in the emissive map's alpha. The textures keep those facts, so materials sharing a texture
// read its texels once.
void SceneD3D::ChooseTextureReads(RenderElement* e, TextureD3D* pEmissive, TextureD3D* pDiffuse, TextureD3D* pGlow)
{
    // Any reference from an earlier call is dropped first, so preparing the element again leaves
    // it holding at most one packed texture.
    e->ReleasePackedTexture();
    // Packing is tried only for a grey glow map that comes with an emissive map. If the share
    // fails, the packed texture stays null and the glow is read from its own map.
    if (pGlow != NULL && pEmissive != NULL && pGlow->IsGrey())
        e->m_pEmissiveGlowRes = m_pRenderDevice->SharePackedTexture(pEmissive, pGlow);
    if (e->m_pEmissiveGlowRes != NULL)
        e->m_pEmissiveGlowTex = e->m_pEmissiveGlowRes->GetTexture();
    e->m_eGlowSource = pGlow == NULL ? GLOW_NONE : e->m_pEmissiveGlowTex != NULL ? GLOW_IN_EMISSIVE_ALPHA : GLOW_MAP;
    // Without a diffuse map, the device's default, which is opaque white, is read.
    e->m_bOpaqueDiffuse = pDiffuse == NULL || pDiffuse->IsOpaque();
    // The programs are chosen from the fields set above, so those fields must be set first; the
    // second argument tells whether the scene has more than one light.
    m_pRenderDevice->PrepareElementPrograms(e, GetLights().Count() > 1);
}

bool SceneD3D::PrepareTextures(RenderElement* e)
{
    TextureD3D* apFound[4];
    // The slots are emissive, diffuse, bump and glow, matching the device's default-texture slots
    // 0 to 3.
    const char* const aszMarkers[4] = {"_e.", "_d.", "_b.", "_g."};
    for (int i = 0; i < 4; i++)
        apFound[i] = FindTextureBySuffix(e->m_pMaterial, aszMarkers[i]);
    e->m_bHasEmissive = apFound[0] != NULL;
    e->m_bHasDiffuse = apFound[1] != NULL;
    e->m_bHasBump = apFound[2] != NULL;
    e->m_pEmissiveTex = apFound[0] ? apFound[0]->m_pTexture : m_pRenderDevice->GetDefaultTexture(0);
    e->m_pDiffuseTex = apFound[1] ? apFound[1]->m_pTexture : m_pRenderDevice->GetDefaultTexture(1);
    e->m_pBumpTex = apFound[2] ? apFound[2]->m_pTexture : m_pRenderDevice->GetDefaultTexture(2);
    e->m_pGlowTex = apFound[3] ? apFound[3]->m_pTexture : m_pRenderDevice->GetDefaultTexture(3);
    ChooseTextureReads(e, apFound[0], apFound[1], apFound[3]);
    // An incomplete device may lack its default textures: there is nothing to size the map by.
    if (e->m_pBumpTex == NULL)
        return false;

    // The normal map takes the bump map's size, so with the 2 x 2 default bump map it is 2 x 2.
    D3DSURFACE_DESC desc;
    e->m_pBumpTex->GetLevelDesc(0, &desc);
    // The map is a render target with automatic mipmaps: GenerateNormalMap draws level 0, and the
    // lower levels are built from it with the linear filter set below.
    if (FAILED(m_pDevice->CreateTexture(desc.Width, desc.Height, 1, D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP,
                                        D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &e->m_pNormalMap, NULL)))
    {
        e->m_pNormalMap = NULL;
        PrintMessage("Motion Error: SceneD3D::ReloadTextures() -> NormalMap creation failed.\n");
        return false;
    }
    const HRESULT hret = e->m_pNormalMap->SetAutoGenFilterType(D3DTEXF_LINEAR);
    if (FAILED(hret))
    {
        PrintMessage("Motion Error: SceneD3D::ReloadTextures() -> %s.\n", DXGetErrorString9(hret));
        return false;
    }
    if (FAILED(e->m_pNormalMap->GetSurfaceLevel(0, &e->m_pNormalSurf)))
    {
        e->m_pNormalSurf = NULL;
        PrintMessage("Motion Error: SceneD3D::ReloadTextures() -> NormalMap surface retrieval failed.\n");
        return false;
    }
    if (FAILED(m_pDevice->CreateVertexBuffer(4 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, SCREENVERTEX_FVF,
                                             D3DPOOL_DEFAULT, &e->m_pQuadVB, NULL)))
    {
        e->m_pQuadVB = NULL;
        PrintMessage("Motion Error: SceneD3D::ReloadTextures() -> Quad Vertex Buffer creation failed.\n");
        return false;
    }
    void* pData = NULL;
    if (FAILED(e->m_pQuadVB->Lock(0, 0, &pData, 0)))
    {
        PrintMessage("Motion Error: SceneD3D::ReloadTextures() -> Quad Vertex Buffer lock failed.\n");
        return false;
    }
    // The quad is built to the normal map's size, so GenerateNormalMap's viewport and quad line
    // up.
    Motion::FillScreenQuad(static_cast<ScreenVertex*>(pData), desc.Width, desc.Height);
    e->m_pQuadVB->Unlock();
    return true;
}

bool SceneD3D::UpdateNormalMaps(float fBumpScale)
{
    // All elements are drawn inside one BeginScene/EndScene pair, and the first failure stops the
    // loop.
    m_pRenderDevice->BeginScene();
    for (List<RenderElement*>::Iterator it = m_Elements.Begin(); it != m_Elements.End(); it++)
    {
        if (!m_pRenderDevice->GenerateNormalMap(*it, fBumpScale))
        {
            PrintMessage("Motion Error: SceneD3D::GenerateNormalMaps() -> failed.\n");
            // Close the frame opened above, or the device's next BeginScene fails.
            m_pRenderDevice->EndScene();
            return false;
        }
    }
    m_pRenderDevice->EndScene();
    return true;
}
