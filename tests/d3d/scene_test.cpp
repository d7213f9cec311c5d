// Scene preparation and the rules of scene rendering that show in the device's state.
#include <cfloat>

#include "fixture.h"
#include "recordingdevice.h"

#include "game/motion/d3d/textured3d.h"

namespace
{

using ScenePreparation = D3DTest;

// The pointers returned point into each material's name, so they stay valid only as long as the
// scene's materials do.
std::vector<const char*> ElementOrder(SceneD3D* pScene)
{
    std::vector<const char*> names;
    for (List<RenderElement*>::Iterator it = pScene->m_Elements.Begin(); it != pScene->m_Elements.End(); it++)
        names.push_back((*it)->m_pMaterial->m_Name.CStr());
    return names;
}

// Case 1: m0 and m1 tie at 1.0 and the later one, m1, comes first, then m2 at 0.5. Case 2: 0.9,
// 0.5, 0.2 gives m1, m2, m0. Case 3: m2 at 1.0, then the tie m1 before m0.
TEST_F(ScenePreparation, StandardMaterialsGetElementsFromMostOpaqueToLeast)
{
    struct Case
    {
        std::vector<float> opacities;
        std::vector<const char*> order;
    };
    const Case cases[] = {
        {{1.0f, 1.0f, 0.5f}, {"m1", "m0", "m2"}},
        {{0.2f, 0.9f, 0.5f}, {"m1", "m2", "m0"}},
        {{0.5f, 0.5f, 1.0f}, {"m2", "m1", "m0"}},
    };
    for (const Case& c : cases)
    {
        // Each case builds its own scene, so one case's elements cannot leak into the next.
        SceneD3D* pScene = NewScene();
        // A multi-material gets no element of its own.
        pScene->AddMaterial(TRACKED_NEW MultiMaterial("multi"));
        const char* const names[3] = {"m0", "m1", "m2"};
        for (int i = 0; i < 3; i++)
            AddMaterial(pScene, names[i], {})->m_fOpacity = c.opacities[i];
        AddSphere(pScene, "ball", "m0", 10.0f, Vector3(0.0f));
        AddLight(pScene, "Omni01", Vector3(0.0f, 0.0f, 50.0f), Vector3(1.0f));
        Prepare(pScene);
        const std::vector<const char*> order = ElementOrder(pScene);
        // Three elements from four materials shows the multi-material was left out. ASSERT stops
        // the case before an out-of-range read.
        ASSERT_EQ(order.size(), 3u);
        for (int i = 0; i < 3; i++)
            EXPECT_STREQ(order[i], c.order[i]) << "position " << i;
    }
}

TEST_F(ScenePreparation, TexturesAreFoundByMarkerAndDefaultsFillTheRest)
{
    // Only the "_d" marker counts as diffuse: "wall_diffuse.png" is passed over, even though it
    // comes first in the list.
    const std::string diffuse = StripePicture("wall_d.png");
    const std::string notDiffuse = FlatPicture("wall_diffuse.png", 0xFF00FF00);
    const std::string laterDiffuse = FlatPicture("wall2_d.png", 0xFF0000FF);
    const std::string bump = BumpPicture("wall_b.png");
    SceneD3D* pScene = NewScene();
    // Of two diffuse maps the first in the material's list is the one taken.
    AddMaterial(pScene, "wall", {notDiffuse, diffuse, laterDiffuse, bump});
    AddMaterial(pScene, "plain", {});
    AddSphere(pScene, "ball", "wall", 10.0f, Vector3(0.0f));
    AddLight(pScene, "Omni01", Vector3(0.0f, 0.0f, 50.0f), Vector3(1.0f));
    Prepare(pScene);

    // Begin holds "plain" and Last holds "wall". The assert checks that order before the swap
    // gives each pointer its matching name.
    RenderElement* pWall = *pScene->m_Elements.Begin();
    RenderElement* pPlain = pScene->m_Elements.Last()->m_data;
    ASSERT_STREQ(pWall->m_pMaterial->m_Name.CStr(), "plain"); // equal opacity: the later material first
    std::swap(pWall, pPlain);
    // Looks up the scene's texture for a file path and returns its device texture, so the checks
    // compare device pointers.
    auto textureOf = [&](const std::string& path) {
        return static_cast<TextureD3D*>(pScene->FindTexture(path.c_str()))->m_pTexture;
    };
    EXPECT_TRUE(pWall->m_bHasDiffuse);
    EXPECT_TRUE(pWall->m_bHasBump);
    EXPECT_FALSE(pWall->m_bHasEmissive);
    // The diffuse map is the second file in the list. It is taken ahead of the later
    // "wall2_d.png", and the earlier non-marked file is skipped.
    EXPECT_EQ(pWall->m_pDiffuseTex, textureOf(diffuse));
    EXPECT_EQ(pWall->m_pBumpTex, textureOf(bump));
    // Emissive and glow slots without a map fall back to default textures 0 and 3. Plain below
    // also uses defaults 1 and 2 for diffuse and bump.
    EXPECT_EQ(pWall->m_pEmissiveTex, m_pDevice->GetDefaultTexture(0));
    EXPECT_EQ(pWall->m_pGlowTex, m_pDevice->GetDefaultTexture(3));
    D3DSURFACE_DESC desc;
    // With a bump map the normal map is 128 texels wide, compared with the 2 x 2 map of a material
    // without one.
    pWall->m_pNormalMap->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 128u);

    // A material nobody visible uses still gets its element, defaults and a 2 x 2 normal map.
    EXPECT_TRUE(pPlain->m_Ranges.IsEmpty());
    EXPECT_FALSE(pPlain->m_bHasDiffuse || pPlain->m_bHasBump || pPlain->m_bHasEmissive);
    EXPECT_EQ(pPlain->m_pEmissiveTex, m_pDevice->GetDefaultTexture(0));
    EXPECT_EQ(pPlain->m_pDiffuseTex, m_pDevice->GetDefaultTexture(1));
    EXPECT_EQ(pPlain->m_pBumpTex, m_pDevice->GetDefaultTexture(2));
    EXPECT_EQ(pPlain->m_pGlowTex, m_pDevice->GetDefaultTexture(3));
    pPlain->m_pNormalMap->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 2u);
}

TEST_F(ScenePreparation, MeshesShareOneBufferInListOrder)
{
    SceneD3D* pScene = NewScene();
    AddMaterial(pScene, "a", {});
    AddMaterial(pScene, "b", {});
    Mesh* pFirst = AddSphere(pScene, "first", "a", 10.0f, Vector3(0.0f));
    Mesh* pHidden = AddBox(pScene, "hidden", "b", Vector3(5.0f), Vector3(0.0f));
    Mesh* pSecond = AddBox(pScene, "second", "b", Vector3(5.0f), Vector3(0.0f));
    pHidden->m_iVisible = 0;
    AddLight(pScene, "Omni01", Vector3(0.0f, 0.0f, 50.0f), Vector3(1.0f));
    // Vertices go into one buffer in list order. The hidden box takes no room, so the second box
    // starts right after the sphere's vertices.
    Prepare(pScene);
    EXPECT_EQ(pFirst->m_dwFirstVertex, 0u);
    EXPECT_EQ(pSecond->m_dwFirstVertex, pFirst->m_dwNumVertices);

    // Element "b" comes first (equal opacity, later material); its one range is the visible box.
    RenderElement* pBoxes = *pScene->m_Elements.Begin();
    ASSERT_EQ(pBoxes->m_Ranges.Count(), 1u);
    const MeshRange* pRange = *pBoxes->m_Ranges.Begin();
    EXPECT_EQ(pRange->m_pMesh, pSecond);
    EXPECT_EQ(pRange->m_dwTriangles, pSecond->m_dwNumTriangles);
    // There are three indices per triangle and the hidden box's triangles are skipped. A sphere of
    // N triangles puts the visible box's indices at 3N.
    EXPECT_EQ(pRange->m_dwStartIndex, 3 * pFirst->m_dwNumTriangles);
}

// Grows the mesh to dwVertices with copies of its first vertex, which no triangle uses.
void PadVertices(Mesh* pMesh, DWORD dwVertices)
{
    // Triangles are not touched. The added copies of vertex 0 raise the vertex count without
    // changing the triangle count.
    Vertex* pVertices = TRACKED_NEW Vertex[dwVertices];
    for (DWORD i = 0; i < dwVertices; i++)
        pVertices[i] = pMesh->m_pVertices[i < pMesh->m_dwNumVertices ? i : 0];
    delete[] pMesh->m_pVertices;
    pMesh->m_pVertices = pVertices;
    pMesh->m_dwNumVertices = dwVertices;
}

// Reports what a Direct3D 9 device of 16-bit indices alone would.
class ShortIndexDevice : public RecordingDevice
{
public:
    using RecordingDevice::RecordingDevice;

    // Gets the real caps through the recording base, then caps indices at 65535. The real call's
    // HRESULT is returned unchanged.
    HRESULT WINAPI GetDeviceCaps(D3DCAPS9* pCaps) override
    {
        const HRESULT hr = RecordingDevice::GetDeviceCaps(pCaps);
        pCaps->MaxVertexIndex = 0xFFFF;
        return hr;
    }
};

// The index buffer's format follows the visible vertex count: 16-bit up to 65,536 (hidden meshes
// do not count), 32-bit past it.
TEST_F(ScenePreparation, IndexWidthFollowsTheVisibleVertexCount)
{
    struct Case
    {
        int iExtraVertices; // visible vertices past 65,536
        bool bHiddenExtra;  // the mesh that passes 65,536 is hidden
        D3DFORMAT format;
    };
    const Case cases[] = {{0, false, D3DFMT_INDEX16}, {1, true, D3DFMT_INDEX16}, {1, false, D3DFMT_INDEX32}};
    for (const Case& c : cases)
    {
        SceneD3D* pScene = NewScene();
        AddMaterial(pScene, "a", {});
        AddLight(pScene, "Omni01", Vector3(0.0f, 0.0f, 50.0f), Vector3(1.0f));
        Mesh* pFirst = AddSphere(pScene, "ball", "a", 10.0f, Vector3(0.0f));
        DWORD dwVertices = pFirst->m_dwNumVertices;
        // Adds a sphere only while it fits with at least 24 vertices still free. This leaves the
        // edge mesh at least 24 vertices after padding.
        while (dwVertices + pFirst->m_dwNumVertices + 24 <= 65536)
            dwVertices += AddSphere(pScene, "copy", "a", 10.0f, Vector3(0.0f))->m_dwNumVertices;
        // A last mesh fills up to exactly 65,536 vertices, or passes it by the case's extra ones.
        Mesh* pEdge = AddBox(pScene, "edge", "a", Vector3(1.0f), Vector3(0.0f));
        // For example, if the spheres total 65,000 vertices, the edge gets 536, or 537 with one
        // extra vertex. The scene then totals exactly 65,536, or 65,537.
        PadVertices(pEdge, 65536 - dwVertices + c.iExtraVertices);
        if (c.bHiddenExtra)
            pEdge->m_iVisible = 0;
        Prepare(pScene);
        D3DINDEXBUFFER_DESC desc;
        ASSERT_EQ(pScene->m_pIndexBuffer->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Format, c.format) << c.iExtraVertices << (c.bHiddenExtra ? " hidden" : "");
        // A hidden edge gets no place in the buffer, so its first vertex is only checked when it
        // is visible.
        if (!c.bHiddenExtra)
        {
            // The edge is the last mesh, so its end is the total number of visible vertices.
            EXPECT_EQ(pEdge->m_dwFirstVertex + pEdge->m_dwNumVertices, 65536u + c.iExtraVertices);
        }
    }
}

TEST_F(ScenePreparation, ADeviceOfSixteenBitIndicesRefusesALargerScene)
{
    // Puts the wrapper in place of the real device in the render device, and restores the real one
    // before the stack-held wrapper goes out of scope.
    IDirect3DDevice9* pReal = m_pDevice->m_pDevice;
    ShortIndexDevice shortIndices(pReal);
    m_pDevice->m_pDevice = &shortIndices;
    SceneD3D* pScene = NewScene();
    AddMaterial(pScene, "a", {});
    Mesh* pMesh = AddSphere(pScene, "ball", "a", 10.0f, Vector3(0.0f));
    AddLight(pScene, "Omni01", Vector3(0.0f, 0.0f, 50.0f), Vector3(1.0f));
    // Enough copies of the same sphere to pass 65536 vertices.
    const DWORD dwCopies = 65536 / pMesh->m_dwNumVertices;
    for (DWORD i = 0; i < dwCopies; i++)
        AddSphere(pScene, "copy", "a", 10.0f, Vector3(0.0f));
    // Resolves and preprocesses by hand so that PreProcess's false return and its message can both
    // be checked.
    pScene->Resolve();
    const DWORD dwVertices = (dwCopies + 1) * pMesh->m_dwNumVertices;
    EXPECT_EQ(MessagesOf([&] { EXPECT_FALSE(pScene->PreProcess()); }),
              "Motion Error: SceneD3D::PreProcess() -> " + std::to_string(dwVertices) +
                  " vertices need indices up to " + std::to_string(dwVertices - 1) +
                  "; the device draws them up to 65535 (MaxVertexIndex).\n");
    // Without this restore, the render device would keep pointing at the destroyed wrapper after
    // the test.
    m_pDevice->m_pDevice = pReal;
}

using SceneRendering = D3DTest;

TEST_F(SceneRendering, ASceneWithoutLightsIsRefused)
{
    SceneD3D* pScene = NewScene();
    AddMaterial(pScene, "a", {});
    AddSphere(pScene, "ball", "a", 10.0f, Vector3(0.0f));
    Prepare(pScene);
    // Glow is switched on. The refusal is then checked on two calls in a row, to show the message
    // repeats rather than appearing once.
    m_pDevice->SetGlow(true, 2.0f, 1);
    for (int call = 0; call < 2; call++)
        EXPECT_EQ(MessagesOf([&] { EXPECT_FALSE(m_pDevice->RenderScene(pScene)); }),
                  "Motion Error: RenderDeviceD3D::RenderScene() -> Cannot render the scene without lights.\n");
}

// Reads one register back from the device. The zeroed array makes a failed read return 0.
float PixelConstant(IDirect3DDevice9* pDevice, UINT uRegister, int iComponent)
{
    float afValue[4] = {};
    pDevice->GetPixelShaderConstantF(uRegister, afValue, 1);
    return afValue[iComponent];
}

// The main pass's material constants, read back after a one-element scene: shininess never
// drops below 4, and an element with a diffuse map passes white and full opacity.
TEST_F(SceneRendering, MaterialConstants)
{
    struct Case
    {
        float fGlossiness;
        bool bDiffuseMap;
        float fShininess;
        float fOpacity;
        float fDiffuseRed;
    };
    // Glossiness 0 and 0.02 both come out at the floor of 4. With a diffuse map, opacity 1 and red
    // 1 replace the material's 0.5 and 0.8.
    const Case cases[] = {
        {0.0f, false, 4.0f, 0.5f, 0.8f},
        {0.02f, false, 4.0f, 0.5f, 0.8f},
        {0.5f, true, 75.0f, 1.0f, 1.0f},
    };
    const std::string diffuse = StripePicture("skin_d.png");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "glossiness " << c.fGlossiness);
        SceneD3D* pScene = NewScene();
        StandardMaterial* pMaterial =
            AddMaterial(pScene, "a", c.bDiffuseMap ? std::vector<std::string>{diffuse} : std::vector<std::string>{});
        pMaterial->m_fGlossiness = c.fGlossiness;
        pMaterial->m_fOpacity = 0.5f;
        pMaterial->m_fSpecularLevel = 0.25f;
        AddSphere(pScene, "ball", "a", 10.0f, Vector3(0.0f));
        AddLight(pScene, "Omni01", Vector3(0.0f, 0.0f, 50.0f), Vector3(1.0f));
        Prepare(pScene);
        // Draws from a camera 60 units down the negative y axis, looking at the sphere at the
        // origin.
        Draw(pScene, Options(), Vector3(0.0f, -60.0f, 0.0f));
        IDirect3DDevice9* pDevice = m_pDevice->GetD3DDevice();
        EXPECT_FLOAT_EQ(PixelConstant(pDevice, 0, 0), 2.0f);
        EXPECT_FLOAT_EQ(PixelConstant(pDevice, 0, 1), c.fShininess);
        EXPECT_FLOAT_EQ(PixelConstant(pDevice, 0, 2), c.fOpacity);
        EXPECT_FLOAT_EQ(PixelConstant(pDevice, 11, 0), c.fDiffuseRed);
    }
}

// Light position constants: w is the decay radius only for inverse decay.
TEST_F(SceneRendering, LightDecayRadiusReachesOnlyInverseDecay)
{
    struct Case
    {
        INT iDecay;
        float fW;
    };
    // Only inverse decay passes its 25-unit radius. The other modes put FLT_MAX in w.
    const Case cases[] = {{DECAY_INVERSE, 25.0f}, {DECAY_INVERSE_SQUARE, FLT_MAX}, {DECAY_NONE, FLT_MAX}};
    for (const Case& c : cases)
    {
        SceneD3D* pScene = NewScene();
        AddMaterial(pScene, "a", {});
        AddSphere(pScene, "ball", "a", 10.0f, Vector3(0.0f));
        Light* pLight = AddLight(pScene, "Omni01", Vector3(1.0f, 2.0f, 50.0f), Vector3(1.0f));
        pLight->m_iDecay = c.iDecay;
        pLight->m_fDecayRadius = 25.0f;
        Prepare(pScene);
        Draw(pScene, Options(), Vector3(0.0f, -60.0f, 0.0f));
        IDirect3DDevice9* pDevice = m_pDevice->GetD3DDevice();
        // The light's x of 1 and z of 50 arrive in components 0 and 2. Its y is not checked.
        EXPECT_FLOAT_EQ(PixelConstant(pDevice, 6, 0), 1.0f);
        EXPECT_FLOAT_EQ(PixelConstant(pDevice, 6, 2), 50.0f);
        // Compared exactly rather than with FLOAT_EQ, so FLT_MAX has to arrive bit for bit.
        EXPECT_EQ(PixelConstant(pDevice, 6, 3), c.fW) << "decay mode " << c.iDecay;
    }
}

} // namespace
