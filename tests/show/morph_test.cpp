// Morph targets on a real Direct3D scene drawn off screen: blends into the mesh and the scene's
// vertex buffer, weights outside 0..1, texture coordinates kept, targets hidden from the
// buffers, and a scene whose model lacks a target.
#include <gtest/gtest.h>

#include <d3d9substitute.h>
#include <win32sdl.h>

#include "game/motion/core/mesh.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "game/utils/system/mem.h"
#include "ostin/basescene.h"
#include "ostin/morph.h"
#include "tests/support/messages.h"

namespace
{

// A window and device of its own, off screen.
class DeviceApp : public ApplicationD3D
{
public:
    // Gives true only when CreateWindowAndDevice returns 0. The 640 by 480 windowed mode is set
    // before the window and device are made.
    bool Open()
    {
        SetDisplayMode(640, 480, false, false);
        return CreateWindowAndDevice() == 0;
    }
};

// Exposes the scenes' morph set-up.
class MorphScene : public BaseScene
{
public:
    using BaseScene::BaseScene;
    using BaseScene::CreateMorph;
    // The four overrides do nothing and succeed, so the scene serves only to reach CreateMorph,
    // which BaseScene provides.
    bool Load() override { return true; }
    void Unload() override {}
    bool Update() override { return true; }
    bool Render() override { return true; }
};

// Shape 0 is the base mesh that blends are written into. BufferVertex reads it, and it stays
// visible while shapes 1 and 2 are hidden.
const char* const TARGETS[] = {"shape0", "shape1", "shape2"};

class MorphOnDevice : public testing::Test
{
protected:
    // The device is made inside MessagesOf so that its messages are taken in rather than printed.
    // "other" is added before the three targets, so it sits at the start of the vertex buffer.
    // TargetsAreHiddenFromTheBuffers and OtherMeshesInTheBufferStay rely on that order. The box
    // edges are 5, then 1, 2 and 3.
    void SetUp() override
    {
        D3D9SetOffscreen(TRUE);
        Win32SetHiddenWindows(true);
        ASSERT_TRUE(m_App.Open());
        MessagesOf([&] { m_pDevice = static_cast<RenderDeviceD3D*>(Motion::CreateRenderDevice(DEVICE_D3D, &m_App)); });
        ASSERT_NE(m_pDevice, nullptr);
        m_pScene = TRACKED_NEW SceneD3D(m_pDevice);
        AddBox("other", 5.0f);
        for (DWORD i = 0; i < 3; i++)
            AddBox(TARGETS[i], 1.0f + static_cast<float>(i));
    }

    // The morph is deleted before the scene, and the scene before the device it was made on.
    // m_pMorph stays NULL in tests that never call MakeMorph, and deleting NULL does nothing.
    void TearDown() override
    {
        delete m_pMorph;
        delete m_pScene;
        Motion::DestroyRenderDevice(m_pDevice);
    }

    Mesh* AddBox(const char* szName, float fSize)
    {
        Mesh* pMesh = TRACKED_NEW Mesh(szName);
        pMesh->CreateBox(Vector3(fSize, fSize, fSize));
        // Face normals and tangent frames are computed only when CreateBox left no tangent frames.
        if (pMesh->m_TangentFrames.Size() == 0)
        {
            pMesh->ComputeFaceNormals();
            pMesh->ComputeTangentFrames();
        }
        m_pScene->AddMesh(pMesh);
        return pMesh;
    }

    // The MorphScene is a local that only calls CreateMorph on m_pScene. The morph outlives it in
    // m_pMorph. PreProcess runs after the morph exists, so the buffer is built with the targets
    // already hidden.
    void MakeMorph()
    {
        MorphScene scene(m_pDevice, 0.0f, 1.0f);
        m_pMorph = scene.CreateMorph(m_pScene, "Test", TARGETS, 3);
        ASSERT_NE(m_pMorph, nullptr);
        ASSERT_TRUE(m_pScene->PreProcess());
    }

    // The base mesh's vertex i as the vertex buffer holds it.
    ShaderVertex BufferVertex(DWORD i)
    {
        void* pData = NULL;
        Mesh* pBase = m_pScene->FindMesh("shape0");
        // An offset and size of 0 lock the whole buffer. The lock is read only, so it does not
        // disturb the blended data.
        EXPECT_EQ(m_pScene->m_pVertexBuffer->Lock(0, 0, &pData, D3DLOCK_READONLY), D3D_OK);
        // The buffer holds the visible meshes back to back, so the base's vertex i sits at its
        // m_dwFirstVertex plus i.
        ShaderVertex v = static_cast<ShaderVertex*>(pData)[pBase->m_dwFirstVertex + i];
        m_pScene->m_pVertexBuffer->Unlock();
        return v;
    }

    DeviceApp m_App;
    RenderDeviceD3D* m_pDevice = NULL;
    SceneD3D* m_pScene = NULL;
    // This stays NULL until MakeMorph runs. TearDown deletes it.
    Morph* m_pMorph = NULL;
};

// Box sizes 1, 2, 3: a corner's x is -0.5, -1, -1.5 in shapes 0, 1, 2.
TEST_F(MorphOnDevice, BlendsPositionsIntoMeshAndBufferWithClampedWeights)
{
    MakeMorph();
    Mesh* pBase = m_pScene->FindMesh("shape0");
    // These are saved before any blend, so every case checks that blending leaves the texture
    // coordinates untouched.
    float fU = pBase->m_pVertices[0].u, fV = pBase->m_pVertices[0].v;
    struct Case
    {
        float w;
        DWORD dwFrom, dwTo;
        // This is the expected x of vertex 0, from x = from + w × (to − from) with w clamped to
        // 0..1. For example, 0.5 from 0 to 1 gives -0.5 + 0.5 × (-1 + 0.5) = -0.75. A weight of
        // -0.5 clamps to 0 and gives -0.5, and 7 clamps to 1 and gives -1.5. A weight of 0 from 2
        // to 1 stays on shape 2 at -1.5, and from equal to to gives that shape whatever the
        // weight.
        float x;
    } cases[] = {
        {0.5f, 0, 1, -0.75f},
        {-0.5f, 0, 2, -0.5f},
        {7.0f, 0, 2, -1.5f},
        {1.0f, 2, 0, -0.5f},
        {0.0f, 1, 2, -1.0f},
        {0.3f, 0, 0, -0.5f},
        {0.5f, 1, 2, -1.25f},
        // A repeat, the same weight towards another shape, one shape asked for in two ways.
        {0.5f, 1, 2, -1.25f},
        {0.5f, 1, 0, -0.75f},
        {1.0f, 0, 2, -1.5f},
        {0.0f, 2, 1, -1.5f},
        {0.2f, 1, 1, -1.0f},
        {0.0f, 1, 0, -1.0f},
        {0.5f, 0, 1, -0.75f},
    };
    for (const Case& c : cases)
    {
        // Each case starts from the previous one's result, so every case shows that a blend
        // overwrites the last one rather than adding to it.
        m_pMorph->Blend(c.w, c.dwFrom, c.dwTo);
        EXPECT_FLOAT_EQ(pBase->m_pVertices[0].x, c.x) << c.w << " " << c.dwFrom << "->" << c.dwTo;
        ShaderVertex v = BufferVertex(0);
        EXPECT_FLOAT_EQ(v.x, c.x);
        // The fourth position component must stay 1 after a blend.
        EXPECT_EQ(v.w, 1.0f);
        EXPECT_EQ(v.u, fU) << "texture coordinates stay";
        EXPECT_EQ(v.v, fV);
    }
}

TEST_F(MorphOnDevice, TargetsAreHiddenFromTheBuffers)
{
    MakeMorph();
    EXPECT_EQ(m_pScene->FindMesh("shape1")->m_iVisible, 0);
    EXPECT_EQ(m_pScene->FindMesh("shape2")->m_iVisible, 0);
    EXPECT_EQ(m_pScene->FindMesh("shape0")->m_iVisible, 1);
    D3DVERTEXBUFFER_DESC desc;
    m_pScene->m_pVertexBuffer->GetDesc(&desc);
    DWORD dwVisible = m_pScene->FindMesh("other")->m_dwNumVertices + m_pScene->FindMesh("shape0")->m_dwNumVertices;
    // The buffer size counts only "other" and shape0. Vertices of the hidden shapes 1 and 2 take
    // no room.
    EXPECT_EQ(desc.Size, dwVisible * sizeof(ShaderVertex));
    // Shape0 follows "other" directly, because "other" was added first and the hidden targets
    // leave no gap.
    EXPECT_EQ(m_pScene->FindMesh("shape0")->m_dwFirstVertex, m_pScene->FindMesh("other")->m_dwNumVertices);
}

// The blend touches only the base mesh's own range of the buffer.
TEST_F(MorphOnDevice, OtherMeshesInTheBufferStay)
{
    MakeMorph();
    void* pData = NULL;
    ASSERT_EQ(m_pScene->m_pVertexBuffer->Lock(0, 0, &pData, D3DLOCK_READONLY), D3D_OK);
    // Buffer vertex 0 belongs to "other", so its x must come through a full blend to shape 2
    // unchanged.
    float fBefore = static_cast<ShaderVertex*>(pData)[0].x;
    m_pScene->m_pVertexBuffer->Unlock();
    m_pMorph->Blend(1.0f, 0, 2);
    ASSERT_EQ(m_pScene->m_pVertexBuffer->Lock(0, 0, &pData, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<ShaderVertex*>(pData)[0].x, fBefore);
    m_pScene->m_pVertexBuffer->Unlock();
}

TEST_F(MorphOnDevice, MissingOrShortTargetFailsNamingTheMesh)
{
    // Each failure returns NULL and prints the morph's name and the target at fault. After the
    // first failure shape0 is still visible.
    MorphScene scene(m_pDevice, 0.0f, 1.0f);
    const char* const missing[] = {"shape0", "shape9"};
    EXPECT_EQ(MessagesOf([&] { EXPECT_EQ(scene.CreateMorph(m_pScene, "Lungs", missing, 2), nullptr); }),
              "Lungs Error: morph target \"shape9\" not found.\n");
    EXPECT_EQ(m_pScene->FindMesh("shape0")->m_iVisible, 1) << "nothing was hidden";

    // "small" gets no box, so its vertices cannot match those of the base shape0.
    Mesh* pSmall = TRACKED_NEW Mesh("small");
    m_pScene->AddMesh(pSmall);
    const char* const shortTarget[] = {"shape0", "small"};
    EXPECT_EQ(MessagesOf([&] { EXPECT_EQ(scene.CreateMorph(m_pScene, "Neuron", shortTarget, 2), nullptr); }),
              "Neuron Error: morph target \"small\" does not match its base mesh.\n");
}

// A shape index beyond the targets is refused: the last blend stays in the mesh and the buffer.
TEST_F(MorphOnDevice, BlendsWithShapesBeyondTheTargetsChangeNothing)
{
    MakeMorph();
    Mesh* pBase = m_pScene->FindMesh("shape0");
    m_pMorph->Blend(0.5f, 0, 1);
    // There are three targets, indexed 0 to 2. Each pair names 3 or 7 on one side or both.
    const DWORD adwShapes[][2] = {{0, 3}, {3, 0}, {7, 1}};
    for (const auto& shapes : adwShapes)
    {
        // Both stderr and the message channel are taken in and dropped, so refused blends print
        // nothing into the test output.
        testing::internal::CaptureStderr();
        MessagesOf([&] { m_pMorph->Blend(1.0f, shapes[0], shapes[1]); });
        testing::internal::GetCapturedStderr();
        // -0.75 is the result of the 0.5 blend towards shape 1 made before the loop.
        EXPECT_FLOAT_EQ(pBase->m_pVertices[0].x, -0.75f) << shapes[0] << "->" << shapes[1];
        EXPECT_FLOAT_EQ(BufferVertex(0).x, -0.75f) << shapes[0] << "->" << shapes[1];
    }
}

TEST(MorphDeathTest, RefusesBadConstructionAndIndices)
{
    // A NULL scene fails the first half of the assertion. The next call fails it through a count
    // of one target.
    EXPECT_DEATH(Morph(NULL, 2), "pScene != NULL && dwNumTargets > 1");
    int iStandIn = 0; // the index is checked before the scene is looked at
    SceneD3D* pScene = reinterpret_cast<SceneD3D*>(&iStandIn);
    EXPECT_DEATH(Morph(pScene, 1), "pScene != NULL && dwNumTargets > 1");
    // The parentheses are escaped because the death message is matched as a regular expression.
    EXPECT_DEATH(Morph(pScene, 3).SetTarget(3, NULL), "dwIndex < m_aTargets.Size\\(\\)");
}

} // namespace
