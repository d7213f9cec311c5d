// The software device: buffers and viewport, clipping, projection, mip selection, lighting,
// culling, fill modes, buffer bounds, and a lit, textured, perspective-correct scene.
#include <cmath>

#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "tests/soft/softtest.h"

namespace
{

// The normal is always (0, 0, 1), facing the +z side; the fields follow position, normal, colour,
// texture coordinates.
Vertex MakeVertex(float x, float y, float z, float r = 1, float g = 1, float b = 1, float u = 0, float v = 0)
{
    return Vertex{x, y, z, 0, 0, 1, r, g, b, u, v};
}

// Colour and texture fields are zero; the outcode comes from the device's own ComputeOutcode, so
// it matches what ClipPolygon tests.
SoftVertex ClipVertex(float x, float y, float z, float w)
{
    return SoftVertex{x, y, z, w, 0, 0, 0, 0, 0, RenderDeviceSoft::ComputeOutcode(x, y, z, w)};
}

} // namespace

TEST(RenderDeviceSoftTest, DefaultsAndRenderStates)
{
    BufferApp app(4, 4);
    RenderDeviceSoft device(&app);
    // Default of each render state, by index.
    const DWORD expected[NUM_RENDERSTATES] = {2, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0};
    for (DWORD i = 0; i < NUM_RENDERSTATES; i++)
        EXPECT_EQ(device.GetRenderState(i), expected[i]) << i;
    // Index 11 still reads 0 after being set to 5.
    device.SetRenderState(11, 5);
    EXPECT_EQ(device.GetRenderState(11), 0u);
    EXPECT_EQ(device.GetDefaultMaterial()->m_Name, "DefaultMaterial");
}

TEST(RenderDeviceSoftTest, BeginSceneNeedsA32BitColourAndA16BitDepthBuffer)
{
    BufferApp app(8, 8);
    RenderDeviceSoft device(&app);
    Scene scene(&device);
    // Before any BeginScene there is no target, so RenderScene fails.
    EXPECT_FALSE(device.RenderScene(&scene)); // no target yet
    // BeginScene fails with m_bLend false, then with a 16-bit colour buffer, then with a 32-bit
    // depth buffer; only 32-bit colour with 16-bit depth succeeds.
    app.m_bLend = false;
    EXPECT_FALSE(device.BeginScene());
    app.m_bLend = true;
    app.m_dwColorBPP = 16;
    EXPECT_FALSE(device.BeginScene());
    EXPECT_EQ(device.GetTarget(), nullptr);
    app.m_dwColorBPP = 32;
    app.m_dwDepthBPP = 32;
    EXPECT_FALSE(device.BeginScene());
    app.m_dwDepthBPP = 16;
    ASSERT_TRUE(device.BeginScene());
    // The right edge is the last column: 8 wide gives 7.
    EXPECT_EQ(device.GetViewport()->iRight, 7);
    EXPECT_TRUE(device.RenderScene(&scene));
    device.EndScene();
    EXPECT_EQ(app.m_iUnlocks, 2);
    // A later frame without buffers leaves no target of the earlier one behind.
    app.m_bLend = false;
    EXPECT_FALSE(device.BeginScene());
    EXPECT_EQ(device.GetTarget(), nullptr);
    EXPECT_FALSE(device.RenderScene(&scene));
}

TEST(RenderDeviceSoftTest, ViewportIsClampedToTheTarget)
{
    BufferApp app(640, 480, 0);
    RenderDeviceSoft device(&app);
    ASSERT_TRUE(device.BeginScene());
    // A viewport from 600 that is 100 wide is cut to the target: width 640 - 600 = 40 and right
    // edge 639.
    device.SetViewport(600, 0, 100, 100);
    const SoftViewport* pV = device.GetViewport();
    EXPECT_EQ(pV->x, 600.0f);
    EXPECT_EQ(pV->width, 40.0f);
    EXPECT_EQ(pV->iRight, 639);
    // The half width is (width + 1) / 2: (40 + 1) / 2 = 20.5; the depth scale is 65535 / 2.
    EXPECT_EQ(pV->fHalfWidth, 20.5f);
    EXPECT_EQ(pV->fDepthScale, 32767.5f);
    // An origin past the target is pulled to the last column and row.
    device.SetViewport(5000, 5000, 10, 10);
    EXPECT_EQ(pV->iLeft, 639);
    EXPECT_EQ(pV->iBottom, 479);
}

TEST(RenderDeviceSoftTest, ClippingATriangleWithOneVertexBeyondAPlaneGivesAQuadrilateral)
{
    BufferApp app(8, 8);
    RenderDeviceSoft device(&app);
    SoftPolygon polygon(20);
    polygon.m_dwNumVerts = 3;
    polygon.m_pVerts[0] = ClipVertex(0.0f, 0.0f, 0.5f, 1.0f);
    polygon.m_pVerts[1] = ClipVertex(2.0f, 0.0f, 0.5f, 1.0f); // beyond x <= w
    polygon.m_pVerts[2] = ClipVertex(0.0f, 0.5f, 0.5f, 1.0f);
    // Only vertex 1 is outside, so its outcode, 2 for the x <= w plane, is the whole of the
    // polygon's flags.
    polygon.m_dwClipFlags = polygon.m_pVerts[1].dwOutcode;
    EXPECT_EQ(polygon.m_dwClipFlags, 2u);
    // Both edges from vertex 1 are cut at x = 1: (0, 0)–(2, 0) at (1, 0), and (2, 0)–(0, 0.5)
    // halfway, at (1, 0.25). One vertex becomes two, giving four, exactly two on the plane.
    SoftPolygon* pResult = device.ClipPolygon(&polygon);
    ASSERT_NE(pResult, nullptr);
    ASSERT_EQ(pResult->m_dwNumVerts, 4u);
    int iOnPlane = 0;
    for (DWORD i = 0; i < 4; i++)
    {
        EXPECT_LE(pResult->m_pVerts[i].x, pResult->m_pVerts[i].w + 1e-6f);
        iOnPlane += std::fabs(pResult->m_pVerts[i].x - 1.0f) < 1e-6f;
    }
    EXPECT_EQ(iOnPlane, 2);
    // With no clip flags ClipPolygon gives null.
    polygon.m_dwClipFlags = 0;
    EXPECT_EQ(device.ClipPolygon(&polygon), nullptr);
}

TEST(RenderDeviceSoftTest, ProjectPolygonMapsClipSpaceToTheViewport)
{
    BufferApp app(100, 50);
    RenderDeviceSoft device(&app);
    ASSERT_TRUE(device.BeginScene());
    SoftPolygon polygon(20);
    polygon.m_dwNumVerts = 2;
    polygon.m_pVerts[0] = ClipVertex(0.0f, 0.0f, 0.0f, 1.0f);
    // At w = 2 the device divides by w + 0.001, the q below. Screen x is x q hw + hw - 1, y is
    // flipped as hh - y q hh - 1, z is ds - z q ds, and w is kept.
    polygon.m_pVerts[1] = ClipVertex(2.0f, 2.0f, 2.0f, 2.0f);
    device.ProjectPolygon(&polygon);
    const SoftVertex& c = polygon.m_pVerts[0];
    // hw = 50.5, hh = 25.5: the centre maps to (49.5, 24.5) at depth 32767.5.
    EXPECT_FLOAT_EQ(c.x, 49.5f);
    EXPECT_FLOAT_EQ(c.y, 24.5f);
    EXPECT_FLOAT_EQ(c.z, 32767.5f);
    // For the vertex (2, 2, 2, 2): x = 2 q 50.5 + 49.5 and y = 24.5 - 2 q 25.5.
    const float q = 1.0f / 2.001f;
    EXPECT_FLOAT_EQ(polygon.m_pVerts[1].x, q * 2.0f * 50.5f + 50.5f - 1.0f);
    EXPECT_FLOAT_EQ(polygon.m_pVerts[1].y, 25.5f - q * 2.0f * 25.5f - 1.0f);
    EXPECT_FLOAT_EQ(polygon.m_pVerts[1].z, 32767.5f - q * 2.0f * 32767.5f);
    EXPECT_EQ(polygon.m_pVerts[1].w, 2.0f);
}

TEST(RenderDeviceSoftTest, SelectMipLevelLimits)
{
    BufferApp app(100, 100);
    RenderDeviceSoft device(&app);
    ASSERT_TRUE(device.BeginScene());
    SoftPolygon polygon(20);
    polygon.m_dwNumVerts = 3;
    // Sets a right triangle with legs of size pixels on screen and uv in texture space, both with
    // the right angle at the first vertex.
    auto set = [&](float size, float uv) {
        polygon.m_pVerts[0] = SoftVertex{0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
        polygon.m_pVerts[1] = SoftVertex{size, 0, 0, 1, 0, 0, 0, uv, 0, 0};
        polygon.m_pVerts[2] = SoftVertex{0, size, 0, 1, 0, 0, 0, 0, uv, 0};
    };
    // Both sums are twice the areas: screen = size^2 * 5 / 10000, texture = uv^2.
    set(100.0f, 1.0f); // ratio 0.2
    // A texture area smaller than the screen area keeps level 0.
    EXPECT_EQ(device.SelectMipLevel(&polygon, 6), 0u);
    set(10.0f, 1.0f); // ratio 20 -> 5 -> 1: level 2
    EXPECT_EQ(device.SelectMipLevel(&polygon, 6), 2u);
    set(1.0f, 1.0f); // ratio 2000 -> level 5
    EXPECT_EQ(device.SelectMipLevel(&polygon, 6), 5u);
    // With 4 levels the result is capped at 3, the last index. The next call with 6 gives 5 again,
    // so the cap does not carry over between calls.
    EXPECT_EQ(device.SelectMipLevel(&polygon, 4), 3u); // limited
    EXPECT_EQ(device.SelectMipLevel(&polygon, 6), 5u);
    set(0.0f, 1.0f); // no area
    // A triangle with no screen area takes the last level.
    EXPECT_EQ(device.SelectMipLevel(&polygon, 6), 5u);
}

TEST(RenderDeviceSoftTest, LightingWithEachDecay)
{
    BufferApp app(8, 8);
    RenderDeviceSoft device(&app);
    Scene scene(&device);
    // The cases move the lamp through m_AnimWorldMatrix, and the lighting follows that
    // translation. The vertex at the origin faces +z, so a lamp on +z lights it fully: N·L is 1.
    Light* pLight = new Light("Lamp");
    pLight->SetOmni(Vector3(0, 0, 5), Vector3(1, 1, 1));
    scene.AddLight(pLight);
    StandardMaterial material("M");
    material.m_vEmissive.Set(0.0f);
    material.m_vAmbient.Set(0.0f);
    material.m_vDiffuse.Set(1.0f);
    // Inverse decay is full within the radius and 10 / 20 = 0.5 of 255 at 20; inverse square gives
    // 0.25, 63.75; no decay stays full at 50 with a radius of 1.
    struct Case
    {
        INT iDecay;
        float fRadius, fDistance, fExpected;
    } cases[] = {{DECAY_INVERSE, 10, 5, 255.0f},
                 {DECAY_INVERSE, 10, 20, 127.5f},
                 {DECAY_INVERSE_SQUARE, 10, 20, 63.75f},
                 {DECAY_NONE, 1, 50, 255.0f}};
    for (const Case& c : cases)
    {
        pLight->m_iDecay = c.iDecay;
        pLight->m_fDecayRadius = c.fRadius;
        // Only the translation of the lamp's matrix changes between cases.
        SetTranslation(pLight->m_AnimWorldMatrix, Vector3(0, 0, c.fDistance));
        SoftVertex out;
        device.TransformVertex(&scene, &material, MakeVertex(0, 0, 0), out);
        EXPECT_NEAR(out.r, c.fExpected, 1e-3f) << c.iDecay << " at " << c.fDistance;
    }
    // Every light behind the surface: emissive + ambient only; a total above 1 gives 255.
    SetTranslation(pLight->m_AnimWorldMatrix, Vector3(0, 0, -5));
    // 0.25 emissive plus 0.25 ambient gives 0.5, 127.5; with ambient 0.9 the total of 1.15 is held
    // at 255.
    material.m_vEmissive.Set(0.25f);
    material.m_vAmbient.Set(0.25f);
    SoftVertex out;
    device.TransformVertex(&scene, &material, MakeVertex(0, 0, 0), out);
    EXPECT_FLOAT_EQ(out.g, 127.5f);
    material.m_vAmbient.Set(0.9f);
    device.TransformVertex(&scene, &material, MakeVertex(0, 0, 0), out);
    EXPECT_EQ(out.b, 255.0f);
    // Lighting off: the vertex colour.
    device.SetRenderState(RS_LIGHTING, 0);
    // The vertex colour, 0 to 1, is scaled to 0 to 255: 0.5 gives 127.5.
    device.TransformVertex(&scene, &material, MakeVertex(0, 0, 0, 1.0f, 0.5f, 0.0f), out);
    EXPECT_EQ(out.r, 255.0f);
    EXPECT_EQ(out.g, 127.5f);
    EXPECT_EQ(out.b, 0.0f);
}

TEST(RenderDeviceSoftTest, BackFacesAndTrianglesOutsideOnePlaneAreDropped)
{
    BufferApp app(16, 16);
    RenderDeviceSoft device(&app);
    ASSERT_TRUE(device.BeginScene());
    device.SetRenderState(RS_LIGHTING, 0);
    // All three vertices lie in the plane z = 0.5 with the normal +z, so the side of the camera
    // decides facing.
    const Vertex a = MakeVertex(-0.5f, -0.5f, 0.5f), b = MakeVertex(0.5f, -0.5f, 0.5f),
                 c = MakeVertex(0.0f, 0.5f, 0.5f);
    const Vector3 normal(0, 0, 1);
    Vector3 camera(1, 0, 0.5f); // exactly in the plane: drawn
    EXPECT_TRUE(device.DrawTriangle(NULL, NULL, a, b, c, &camera, &normal));
    // A camera just below the plane sees the back, and DrawTriangle reports false.
    camera.z = 0.4999f;
    EXPECT_FALSE(device.DrawTriangle(NULL, NULL, a, b, c, &camera, &normal));
    const Vertex far1 = MakeVertex(2, 0, 0.5f), far2 = MakeVertex(3, 0, 0.5f), far3 = MakeVertex(2, 1, 0.5f);
    // The whole triangle lies at x >= 2, beyond one clip plane, and is dropped even with no camera
    // or normal given.
    EXPECT_FALSE(device.DrawTriangle(NULL, NULL, far1, far2, far3, NULL, NULL));
}

TEST(RenderDeviceSoftTest, FillModes)
{
    BufferApp app(16, 16);
    RenderDeviceSoft device(&app);
    ASSERT_TRUE(device.BeginScene());
    device.SetRenderState(RS_LIGHTING, 0);
    const Vertex a = MakeVertex(-0.8f, -0.8f, 0.5f), b = MakeVertex(0.8f, -0.8f, 0.5f),
                 c = MakeVertex(0.0f, 0.8f, 0.5f);
    // Fill mode 0 plots only the three vertices.
    device.SetRenderState(RS_FILL, 0);
    EXPECT_TRUE(device.DrawTriangle(NULL, NULL, a, b, c, NULL, NULL));
    EXPECT_EQ(app.CountDrawn(), 3);
    app.ClearBuffers(0x00123456);
    // Mode 1 is checked on a buffer cleared to a colour other than black: more than 20 pixels must
    // end black.
    device.SetRenderState(RS_FILL, 1);
    device.DrawTriangle(NULL, NULL, a, b, c, NULL, NULL);
    int iBlack = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            iBlack += app.Color(x, y) == 0;
    EXPECT_GT(iBlack, 20);
    app.ClearBuffers();
    // Mode 2 with flat shading gives the white vertex colour at the centre.
    device.SetRenderState(RS_FILL, 2);
    device.SetRenderState(RS_SHADE, 0);
    device.DrawTriangle(NULL, NULL, a, b, c, NULL, NULL);
    EXPECT_EQ(app.Color(7, 7), 0xFFFFFFFFu);
}

TEST(RenderDeviceSoftTest, NothingIsWrittenOutsideTheBuffersOrTheViewport)
{
    // Triangles touching and crossing every clip plane, in full-buffer and inner viewports, with
    // every span family.
    BufferApp app(32, 24);
    // The state bits: 1 sets the texture, 2 perspective, 4 bilinear filtering, 8 the depth test;
    // each runs in the full buffer and in a 10 by 8 inner viewport.
    RenderDeviceSoft device(&app);
    // Bright texels: bilinear weights of dark ones can round to black.
    std::vector<BYTE> texels(64, 200);
    TextureSoft* pTexture =
        static_cast<TextureSoft*>(device.CreateTexture(WriteTGA("bounds.tga", 8, 8, texels, GreyPalette()).c_str()));
    ASSERT_NE(pTexture, nullptr);
    device.SetRenderState(RS_LIGHTING, 0);
    const Vertex big[3] = {MakeVertex(-3, -3, 0.5f, 1, 1, 1, 0, 0), MakeVertex(3, -3, 0.5f, 1, 1, 1, 4, 0),
                           MakeVertex(0, 3, 0.5f, 1, 1, 1, 0, 4)};
    const Vertex edge[3] = {MakeVertex(-1, -1, 0.5f), MakeVertex(1, -1, 0.5f), MakeVertex(1, 1, 0.5f)};
    // BeginScene runs again for each state, so the second pass sets the inner viewport itself each
    // time.
    for (DWORD dwViewport = 0; dwViewport < 2; dwViewport++)
        for (DWORD dwState = 0; dwState < 16; dwState++)
        {
            app.ClearBuffers();
            ASSERT_TRUE(device.BeginScene());
            if (dwViewport == 1)
                device.SetViewport(5, 4, 10, 8);
            // RS_TEXTURE stays 1 while the texture alternates with null, so textured and
            // untextured spans are both run.
            device.SetTexture(dwState & 1 ? pTexture : NULL);
            device.SetRenderState(RS_TEXTURE, 1);
            device.SetRenderState(RS_PERSPECTIVE, (dwState >> 1) & 1);
            device.SetRenderState(RS_FILTER, (dwState >> 2) & 1);
            device.SetRenderState(RS_ZTEST, (dwState >> 3) & 1);
            device.DrawTriangle(NULL, NULL, big[0], big[1], big[2], NULL, NULL);
            device.DrawTriangle(NULL, NULL, edge[0], edge[1], edge[2], NULL, NULL);
            // GuardsIntact must hold after every state.
            EXPECT_TRUE(app.GuardsIntact()) << dwState;
            if (dwViewport == 1)
            {
                for (int y = 0; y < 24; y++)
                    for (int x = 0; x < 32; x++)
                    {
                        if (x < 5 || x >= 15 || y < 4 || y >= 12)
                        {
                            ASSERT_EQ(app.Color(x, y), 0u) << x << "," << y << " state " << dwState;
                        }
                    }
                // The big triangle covers every pixel of the viewport: 10 × 8 = 80 inside, and 32
                // × 24 = 768 in the full buffer.
                EXPECT_EQ(app.CountDrawn(), 80) << dwState;
            }
            else
                EXPECT_EQ(app.CountDrawn(), 32 * 24) << dwState;
        }
    device.SetTexture(NULL);
}

namespace
{

// A lit, textured unit box seen from an angle, with a checker texture.
struct BoxScene
{
    // Declared in this order because each member is built from a pointer to the one before it.
    BufferApp app{64, 48};
    RenderDeviceSoft device{&app};
    Scene scene{&device};

    BoxScene()
    {
        std::vector<BYTE> texels(16 * 16);
        std::vector<BYTE> palette(768, 0);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                texels[y * 16 + x] = ((x / 4 + y / 4) & 1) ? 1 : 2;
        // Three bytes per entry: entry 1 is white, entry 2 red.
        palette[3] = 255, palette[4] = 255, palette[5] = 255;
        palette[6] = 255, palette[7] = 0, palette[8] = 0;
        Texture* pTexture = device.CreateTexture(WriteTGA("checker.tga", 16, 16, texels, palette).c_str());
        StandardMaterial* pMaterial = new StandardMaterial("Box");
        pMaterial->m_vEmissive.Set(0.1f);
        pMaterial->m_vAmbient.Set(0.0f);
        pMaterial->m_vDiffuse.Set(1.0f);
        pMaterial->m_Textures.PushBack(pTexture);
        scene.AddMaterial(pMaterial);
        Mesh* pMesh = new Mesh("Box");
        pMesh->CreateBox(Vector3(2, 2, 2));
        // Each run of four vertices takes the corners (0, 0), (1, 0), (1, 1), (0, 1) by index
        // modulo 4.
        for (DWORD i = 0; i < pMesh->m_dwNumVertices; i++)
        {
            static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            pMesh->m_pVertices[i].u = uv[i % 4][0];
            pMesh->m_pVertices[i].v = uv[i % 4][1];
        }
        pMesh->m_pMaterial = pMaterial;
        scene.AddMesh(pMesh);
        Light* pLight = new Light("Lamp");
        // Above the eye, with no decay, so distance does not dim the faces.
        pLight->SetOmni(Vector3(3, -4, 5), Vector3(1, 1, 1));
        pLight->m_iDecay = DECAY_NONE;
        scene.AddLight(pLight);
        const Vector3 eye(3, -4, 2.5f);
        const Matrix view = LookAtRH(eye, Vector3(0, 0, 0), Vector3(0, 0, 1));
        // The aspect 64 / 48 matches the buffer.
        const Matrix proj = PerspectiveFovRH(45.0f, 64.0f / 48.0f, 0.5f, 100.0f);
        device.SetView(&view);
        device.SetProj(&proj);
        device.SetCameraPosition(eye);
    }
};

} // namespace

TEST(RenderDeviceSoftTest, RendersALitTexturedPerspectiveCorrectBox)
{
    BoxScene s;
    ASSERT_TRUE(s.device.BeginScene());
    s.device.SetRenderState(RS_TEXTURE, 1);
    s.device.SetRenderState(RS_PERSPECTIVE, 1);
    ASSERT_TRUE(s.device.RenderScene(&s.scene));
    s.device.EndScene();
    EXPECT_TRUE(s.app.GuardsIntact());
    // The box's silhouette: a hexagon around the centre covering roughly a quarter to a half of
    // the frame; both checker colours appear, shaded by the light.
    const int iDrawn = s.app.CountDrawn();
    // Between a fifth and a half of the 3072 pixels: more than 614 and fewer than 1536.
    EXPECT_GT(iDrawn, 64 * 48 / 5);
    EXPECT_LT(iDrawn, 64 * 48 / 2);
    EXPECT_NE(s.app.Color(32, 24), 0u);
    EXPECT_EQ(s.app.Color(0, 0), 0u);
    EXPECT_EQ(s.app.Color(63, 47), 0u);
    int iRed = 0, iGrey = 0;
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++)
        {
            const DWORD c = s.app.Color(x, y);
            const DWORD r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
            // A red texel keeps green and blue at zero under white light; a white texel stays grey
            // with equal channels.
            iRed += r > 40 && g == 0 && b == 0;
            iGrey += r > 40 && r == g && g == b;
            // Every drawn pixel has a depth above 0 written.
            EXPECT_TRUE(c == 0 || s.app.Depth(x, y) > 0);
        }
    EXPECT_GT(iRed, iDrawn / 5);
    EXPECT_GT(iGrey, iDrawn / 5);

    // The same frame without texturing covers the same pixels.
    BoxScene plain;
    // A second scene leaves RS_TEXTURE and RS_PERSPECTIVE as they were set at the start, so this
    // frame is drawn without texturing.
    ASSERT_TRUE(plain.device.BeginScene());
    ASSERT_TRUE(plain.device.RenderScene(&plain.scene));
    EXPECT_EQ(plain.app.CountDrawn(), iDrawn);
}

// A mesh is skipped on its bounding box alone when the box lies wholly beyond one clip plane:
// with only the bounds moved behind the camera, the triangles, still in view, are not drawn.
TEST(RenderDeviceSoftTest, MeshBoxBeyondAClipPlaneIsSkipped)
{
    BoxScene s;
    ASSERT_TRUE(s.device.BeginScene());
    Mesh* pMesh = *s.scene.GetMeshes().Begin();
    // CreateBox with sides 2 gives bounds from -1 to 1.
    ASSERT_EQ(pMesh->m_vBoundsMin.x, -1.0f);
    ASSERT_EQ(pMesh->m_vBoundsMax.x, 1.0f);
    const Vector3 vBehind(6, -8, 0); // the eye at (3, -4, 2.5) looks the other way
    // Only the bounds move; the vertices stay around the origin, in view.
    pMesh->m_vBoundsMin = pMesh->m_vBoundsMin + vBehind;
    pMesh->m_vBoundsMax = pMesh->m_vBoundsMax + vBehind;
    ASSERT_TRUE(s.device.RenderScene(&s.scene));
    EXPECT_EQ(s.app.CountDrawn(), 0);

    // Bounds from behind the eye into view keep the mesh.
    pMesh->m_vBoundsMin = Vector3(-1, -9, -1);
    // These bounds reach from behind the eye to the box, so they do not lie wholly beyond any one
    // plane.
    pMesh->m_vBoundsMax = Vector3(7, 1, 1);
    ASSERT_TRUE(s.device.RenderScene(&s.scene));
    EXPECT_GT(s.app.CountDrawn(), 0);
}

namespace
{

// A mesh of triangles in a row of slots across the clip square (slot s of 5 spans x from
// -1 + 0.4 s to -0.6 + 0.4 s), facing +z, with the given sub-material indices.
Mesh* SlotMesh(const char* szName, std::initializer_list<int> slots, std::initializer_list<WORD> subs)
{
    Mesh* pMesh = new Mesh(szName);
    const DWORD n = static_cast<DWORD>(slots.size());
    pMesh->m_dwNumVertices = 3 * n;
    pMesh->m_pVertices = new Vertex[3 * n];
    pMesh->m_dwNumTriangles = n;
    pMesh->m_pTriangles = new Triangle[n];
    pMesh->m_pFaceNormals = new Vector3[n];
    DWORD i = 0;
    for (int s : slots)
    {
        // Slot s starts at x = -1 + 0.4 s; each triangle is inset 0.04 from the slot's sides, with
        // its apex in the middle at +0.2.
        const float x = -1.0f + 0.4f * static_cast<float>(s);
        Vertex* v = &pMesh->m_pVertices[3 * i];
        v[0] = MakeVertex(x + 0.04f, -0.6f, 0.5f);
        v[1] = MakeVertex(x + 0.36f, -0.6f, 0.5f);
        v[2] = MakeVertex(x + 0.2f, 0.6f, 0.5f);
        const WORD w = static_cast<WORD>(3 * i);
        // The sub-material index is read from subs at the same position as the slot, so subs needs
        // at least as many entries as slots.
        pMesh->m_pTriangles[i] = Triangle{w, static_cast<WORD>(w + 1), static_cast<WORD>(w + 2), subs.begin()[i]};
        i++;
    }
    // The face normals array is allocated above because ComputeFaceNormals fills it.
    pMesh->ComputeFaceNormals();
    pMesh->ComputeBounds();
    return pMesh;
}

StandardMaterial* PlainMaterial(const char* szName, const Vector3& vEmissive, const Vector3& vDiffuse)
{
    StandardMaterial* pMaterial = new StandardMaterial(szName);
    pMaterial->m_vEmissive = vEmissive;
    // With ambient zero, only the emissive and diffuse colours count.
    pMaterial->m_vAmbient.Set(0.0f);
    pMaterial->m_vDiffuse = vDiffuse;
    return pMaterial;
}

} // namespace

// Each triangle takes its mesh's material, or of a multi-material the sub-material its index
// names; an index out of range keeps the material in use. The texture changes only with the
// material, so a mesh without a material is drawn with the texture set before it.
TEST(RenderDeviceSoftTest, RenderSceneChoosesEachTrianglesMaterial)
{
    BufferApp app(40, 8);
    RenderDeviceSoft device(&app);
    Scene scene(&device);
    std::vector<BYTE> texels(4, 1), palette(768, 0);
    palette[3] = 255; // entry 1: orange (255, 128, 0)
    palette[4] = 128;
    // All four texels are entry 1, so every lookup gives orange.
    Texture* pOrange = device.CreateTexture(WriteTGA("orange.tga", 2, 2, texels, palette).c_str());
    ASSERT_NE(pOrange, nullptr);
    StandardMaterial* pRed = PlainMaterial("Red", Vector3(1, 0, 0), Vector3(0.0f));
    pRed->m_Textures.PushBack(pOrange);
    StandardMaterial* pGreen = PlainMaterial("Green", Vector3(0, 1, 0), Vector3(0.0f));
    MultiMaterial* pMulti = new MultiMaterial("Multi");
    pMulti->m_aSubMaterials.Resize(2);
    pMulti->m_aSubMaterials[0] = pRed;
    pMulti->m_aSubMaterials[1] = pGreen;
    scene.AddMaterial(pRed);
    scene.AddMaterial(pGreen);
    scene.AddMaterial(pMulti);
    // Index 7 is past the two sub-materials, so slot 2 keeps green from slot 1.
    Mesh* pStrip = SlotMesh("Strip", {0, 1, 2, 3}, {0, 1, 7, 0});
    pStrip->m_pMaterial = pMulti;
    scene.AddMesh(pStrip);
    // Bare has no material, so it takes the device's default material under the texture still set
    // by the red triangles.
    scene.AddMesh(SlotMesh("Bare", {4}, {0}));
    Light* pLight = new Light("Lamp");
    // Both materials have a diffuse of zero, so their emissive colour alone sets each triangle's
    // colour.
    pLight->SetOmni(Vector3(0, 0, 1000), Vector3(1, 1, 1));
    pLight->m_iDecay = DECAY_NONE;
    scene.AddLight(pLight);
    device.SetCameraPosition(Vector3(0, 0, 10));
    device.SetRenderState(RS_TEXTURE, 1);
    ASSERT_TRUE(device.BeginScene());
    ASSERT_TRUE(device.RenderScene(&scene));
    device.EndScene();

    // Red with the orange texture, green without one (also for index 7), red again, and the
    // default material's grey under the orange texture still set.
    const int expected[5][3] = {{254, 0, 0}, {0, 255, 0}, {0, 255, 0}, {254, 0, 0}, {126, 63, 0}};
    // Red emissive times the orange texture gives about 254, 0, 0; the default material lights to
    // about half, so orange turns into 126, 63, 0.
    int aDrawn[5] = {0, 0, 0, 0, 0};
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 40; x++)
        {
            const DWORD c = app.Color(x, y);
            if (c == 0)
                continue;
            // Each slot is 0.4 units, 8 pixels of the 40 across. Shifting by 1 and dividing by 8.2
            // puts x = 7 in slot 0 and x = 39 in slot 4.
            const int s = static_cast<int>((static_cast<float>(x) + 1.0f) / 8.2f);
            ASSERT_LT(s, 5);
            aDrawn[s]++;
            const int rgb[3] = {static_cast<int>((c >> 16) & 255), static_cast<int>((c >> 8) & 255),
                                static_cast<int>(c & 255)};
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(rgb[k], expected[s][k], 2) << "slot " << s << " at " << x << "," << y;
        }
    // More than 4 pixels per slot shows each triangle was drawn.
    for (int s = 0; s < 5; s++)
        EXPECT_GT(aDrawn[s], 4) << "slot " << s;
}

namespace
{

// A square of two triangles sharing the diagonal from (x0, -0.8) to (x1, 0.8), facing +z; the
// first triangle takes sub-material 0, the second sub-material 1.
Mesh* SquareMesh(const char* szName, float x0, float x1)
{
    Mesh* pMesh = new Mesh(szName);
    pMesh->m_dwNumVertices = 4;
    pMesh->m_pVertices = new Vertex[4]{MakeVertex(x0, -0.8f, 0.5f), MakeVertex(x1, -0.8f, 0.5f),
                                       MakeVertex(x1, 0.8f, 0.5f), MakeVertex(x0, 0.8f, 0.5f)};
    pMesh->m_dwNumTriangles = 2;
    // The two triangles share vertices 0 and 2.
    pMesh->m_pTriangles = new Triangle[2]{Triangle{0, 1, 2, 0}, Triangle{0, 2, 3, 1}};
    pMesh->m_pFaceNormals = new Vector3[2];
    pMesh->ComputeFaceNormals();
    pMesh->ComputeBounds();
    return pMesh;
}

} // namespace

// Vertices shared by triangles of different materials are lit for each material, and a mesh
// never draws with the vertices of the mesh before it.
TEST(RenderDeviceSoftTest, SharedVerticesTakeEachTrianglesMaterialAndMeshesTheirOwnVertices)
{
    BufferApp app(40, 20);
    RenderDeviceSoft device(&app);
    Scene scene(&device);
    StandardMaterial* pRed = PlainMaterial("Red", Vector3(1, 0, 0), Vector3(0.0f));
    StandardMaterial* pGreen = PlainMaterial("Green", Vector3(0, 1, 0), Vector3(0.0f));
    MultiMaterial* pMulti = new MultiMaterial("Multi");
    pMulti->m_aSubMaterials.Resize(2);
    pMulti->m_aSubMaterials[0] = pRed;
    pMulti->m_aSubMaterials[1] = pGreen;
    scene.AddMaterial(pRed);
    scene.AddMaterial(pGreen);
    scene.AddMaterial(pMulti);
    // Left is drawn red and green through the multi-material over its shared vertices; Right,
    // drawn next, is red only.
    Mesh* pLeft = SquareMesh("Left", -0.9f, -0.1f);
    pLeft->m_pMaterial = pMulti;
    Mesh* pRight = SquareMesh("Right", 0.1f, 0.9f);
    pRight->m_pMaterial = pRed;
    scene.AddMesh(pLeft);
    scene.AddMesh(pRight);
    Light* pLight = new Light("Lamp");
    pLight->SetOmni(Vector3(0, 0, 1000), Vector3(1, 1, 1));
    pLight->m_iDecay = DECAY_NONE;
    scene.AddLight(pLight);
    device.SetCameraPosition(Vector3(0, 0, 10));
    ASSERT_TRUE(device.BeginScene());
    ASSERT_TRUE(device.RenderScene(&scene));
    device.EndScene();

    // Left half: a red and a green triangle, each flat; right half: all red.
    int aRed[2] = {0, 0}, aGreen[2] = {0, 0};
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 40; x++)
        {
            const DWORD c = app.Color(x, y);
            if (c == 0)
                continue;
            const int half = x < 20 ? 0 : 1;
            // Only exact red and exact green are allowed, so no pixel may mix the two materials'
            // lighting across the shared vertices.
            if (c == 0x00FF0000)
                aRed[half]++;
            else if (c == 0x0000FF00)
                aGreen[half]++;
            else
                ADD_FAILURE() << "colour " << std::hex << c << " at " << std::dec << x << "," << y;
        }
    EXPECT_GT(aRed[0], 20);
    EXPECT_GT(aGreen[0], 20);
    // No green on the right shows Right was drawn with its own vertices and not with Left's
    // green-lit ones.
    EXPECT_EQ(aGreen[1], 0);
    // The right square covers pixels 22 to 37 across and 2 to 17 down; inside it, every pixel.
    for (int y = 4; y < 16; y++)
        for (int x = 24; x < 36; x++)
            EXPECT_EQ(app.Color(x, y), 0x00FF0000u) << x << "," << y;
}

// The vertex colour stands in for the material's diffuse colour only with RS_VERTEXDIFFUSE 1 and
// a texture set.
TEST(RenderDeviceSoftTest, VertexDiffuseNeedsATexture)
{
    BufferApp app(8, 8);
    RenderDeviceSoft device(&app);
    Scene scene(&device);
    Light* pLight = new Light("Lamp");
    pLight->SetOmni(Vector3(0, 0, 5), Vector3(1, 1, 1));
    pLight->m_iDecay = DECAY_NONE;
    scene.AddLight(pLight);
    std::vector<BYTE> texels(4, 1);
    Texture* pTexture = device.CreateTexture(WriteTGA("plain.tga", 2, 2, texels, GreyPalette()).c_str());
    ASSERT_NE(pTexture, nullptr);
    StandardMaterial* pBlue = PlainMaterial("Blue", Vector3(0.0f), Vector3(0, 0, 1));
    // Only with RS_VERTEXDIFFUSE 1 and a texture set does the red vertex colour replace the blue
    // diffuse.
    const struct
    {
        DWORD dwVertexDiffuse;
        bool bTexture;
        float fRed, fBlue;
    } cases[] = {{0, false, 0, 255}, {1, false, 0, 255}, {0, true, 0, 255}, {1, true, 255, 0}};
    for (const auto& c : cases)
    {
        device.SetRenderState(RS_VERTEXDIFFUSE, c.dwVertexDiffuse);
        device.SetTexture(c.bTexture ? pTexture : NULL);
        SoftVertex out;
        // The lamp on +z with no decay lights the vertex fully, so the diffuse colour comes
        // through at 255.
        device.TransformVertex(&scene, pBlue, MakeVertex(0, 0, 0, 1, 0, 0), out);
        EXPECT_FLOAT_EQ(out.r, c.fRed) << c.dwVertexDiffuse << " " << c.bTexture;
        EXPECT_FLOAT_EQ(out.b, c.fBlue) << c.dwVertexDiffuse << " " << c.bTexture;
    }
    device.SetTexture(NULL);
    // The material was never added to the scene, so the test deletes it.
    delete pBlue;
}

// The family follows RS_ZTEST; the span follows texturing (RS_TEXTURE with a texture set), then
// RS_FILTER 1 for bilinear and RS_PERSPECTIVE, and without texturing RS_SHADE.
TEST(RenderDeviceSoftTest, RasterizerChoice)
{
    BufferApp app(8, 8);
    RenderDeviceSoft device(&app);
    std::vector<BYTE> texels(4, 1);
    Texture* pTexture = device.CreateTexture(WriteTGA("choice.tga", 2, 2, texels, GreyPalette()).c_str());
    ASSERT_NE(pTexture, nullptr);
    // Filter 2 counts as no filtering, since only 1 means bilinear; any shade value other than 0,
    // such as 7, means shaded.
    const struct
    {
        DWORD dwZTest, dwTexture;
        bool bTextureSet;
        DWORD dwFilter, dwPerspective, dwShade;
        SpanRoutine pExpected;
    } cases[] = {
        {1, 1, true, 0, 0, 1, Motion::SpanAffineZ},
        {1, 1, true, 0, 1, 1, Motion::SpanPerspectiveZ},
        {1, 1, true, 1, 0, 1, Motion::SpanAffineBilinearZ},
        {1, 1, true, 1, 1, 1, Motion::SpanPerspectiveBilinearZ},
        {0, 1, true, 0, 0, 0, Motion::SpanAffine},
        {0, 1, true, 2, 1, 0, Motion::SpanPerspective}, // only 1 means bilinear
        {0, 1, true, 1, 0, 0, Motion::SpanAffineBilinear},
        {0, 1, true, 1, 1, 0, Motion::SpanPerspectiveBilinear},
        {1, 0, true, 1, 1, 1, Motion::SpanShadedZ}, // texturing off
        {1, 1, false, 1, 1, 0, Motion::SpanFlatZ},  // no texture set
        {0, 0, false, 0, 0, 7, Motion::SpanShaded},
        {0, 0, false, 0, 0, 0, Motion::SpanFlat},
    };
    int i = 0;
    for (const auto& c : cases)
    {
        device.SetRenderState(RS_ZTEST, c.dwZTest);
        device.SetRenderState(RS_TEXTURE, c.dwTexture);
        device.SetTexture(c.bTextureSet ? pTexture : NULL);
        device.SetRenderState(RS_FILTER, c.dwFilter);
        device.SetRenderState(RS_PERSPECTIVE, c.dwPerspective);
        device.SetRenderState(RS_SHADE, c.dwShade);
        // The choice is made from the states just set.
        device.SelectRasterizer();
        EXPECT_EQ(device.GetSpanRoutine(), c.pExpected) << "case " << i;
        // The pixel and line routines follow RS_ZTEST alone.
        EXPECT_EQ(device.GetRasterizer().pPixel, c.dwZTest ? Motion::PlotPixelZ : Motion::PlotPixel) << "case " << i;
        EXPECT_EQ(device.GetRasterizer().pLine, c.dwZTest ? Motion::DrawLineZ : Motion::DrawLine) << "case " << i;
        i++;
    }
    device.SetTexture(NULL);
}
