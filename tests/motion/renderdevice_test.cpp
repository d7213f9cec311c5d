// The render device base: render-state table, device factory, textures shared by file name.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/motion/core/renderdevice.h"
#include "game/motion/core/scene.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "tests/support/messages.h"
#include "tests/support/nulldevice.h"
#include "testutil.h"

namespace
{

// Each test gets a fresh application and a device built on it; m_App is declared first, so it is
// constructed before m_Device and destroyed after it.
class RenderDeviceBase : public testing::Test
{
protected:
    ApplicationD3D m_App;
    NullDevice m_Device{&m_App};
};

} // namespace

TEST_F(RenderDeviceBase, RenderStatesOutsideTheTableAreIgnored)
{
    // Every state in the table gets its own value (0x100 + state), so a stray write into a
    // neighbouring slot would show up as a mismatch below.
    for (DWORD dwState = RS_FILL; dwState <= RS_FOGCOLOR; dwState++)
        m_Device.SetRenderState(dwState, 0x100 + dwState);
    // NUM_RENDERSTATES is one past the end of the table and 0xFFFFFFFF is the largest DWORD;
    // writing either must leave the table alone, and reading either must give 0.
    m_Device.SetRenderState(NUM_RENDERSTATES, 7);
    m_Device.SetRenderState(0xFFFFFFFF, 7);
    for (DWORD dwState = RS_FILL; dwState <= RS_FOGCOLOR; dwState++)
        EXPECT_EQ(m_Device.GetRenderState(dwState), 0x100 + dwState);
    EXPECT_EQ(m_Device.GetRenderState(NUM_RENDERSTATES), 0u);
    EXPECT_EQ(m_Device.GetRenderState(0xFFFFFFFF), 0u);
}

TEST_F(RenderDeviceBase, TexturesAreSharedByFileName)
{
    const std::string path = DataPath("textures/brick_d.tex");
    auto* pFirst = static_cast<NullTexture*>(m_Device.CreateTexture(path.c_str()));
    auto* pSecond = static_cast<NullTexture*>(m_Device.CreateTexture(path.c_str()));
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst, pSecond);
    // One load and two references: the second call found the registered texture by name and took a
    // reference of its own instead of loading again.
    EXPECT_EQ(pFirst->m_iLoads, 1);
    EXPECT_EQ(pFirst->GetRefCount(), 2);
    EXPECT_STREQ(pFirst->GetName().CStr(), path.c_str());
    EXPECT_EQ(pFirst->GetDevice(), &m_Device);
    // Names are compared exactly.
    EXPECT_NE(m_Device.CreateTexture(DataPath("textures/../textures/brick_d.tex").c_str()), pFirst);
}

TEST_F(RenderDeviceBase, AFailedTextureStaysRegisteredAndIsTriedAgain)
{
    const std::string path = testing::TempDir() + "late.tex";
    // Removes any file left over from an earlier run so that the first load is sure to fail.
    std::remove(path.c_str());
    // Seeded with a non-null value so that the check below proves the call really returned
    // nullptr.
    Texture* pTexture = reinterpret_cast<Texture*>(1);
    EXPECT_EQ(MessagesOf([&] { pTexture = m_Device.CreateTexture(path.c_str()); }),
              "Test Error: cannot open \"" + path + "\".\nMotion Error: RenderDevice::CreateTexture() -> Failed.\n");
    EXPECT_EQ(pTexture, nullptr);

    WriteTempFile("late.tex", "now it exists");
    auto* pLate = static_cast<NullTexture*>(m_Device.CreateTexture(path.c_str()));
    ASSERT_NE(pLate, nullptr);
    // Two loads on the same object show that the failed texture stayed registered under its name
    // and was loaded again.
    EXPECT_EQ(pLate->m_iLoads, 2);
    EXPECT_TRUE(pLate->IsLoaded());
}

TEST(RenderDevice, DestroyingTheDeviceDestroysItsTexturesNewestFirst)
{
    ApplicationD3D app;
    std::vector<std::string> destroyed;
    {
        // The list is declared outside the block, so it outlives the device, which fills it as it
        // is destroyed at the closing brace.
        NullDevice device(&app, &destroyed);
        Scene* pScene = new Scene(&device);
        ASSERT_TRUE(pScene->Load(DataPath("scene.mm").c_str()));
        Texture* pBrick = pScene->FindTexture(DataPath("textures/brick_d.tex").c_str());

        // The scene is gone, its textures are not: asking again finds the loaded one.
        delete pScene;
        EXPECT_TRUE(destroyed.empty());
        auto* pAgain = static_cast<NullTexture*>(device.CreateTexture(DataPath("textures/brick_d.tex").c_str()));
        EXPECT_EQ(pAgain, pBrick);
        EXPECT_EQ(pAgain->m_iLoads, 1);

        // These two are created after the scene's textures, so they are the newest and are
        // expected first among the rest, b before a.
        const std::string a = WriteTempFile("a.tex", "a"), b = WriteTempFile("b.tex", "b");
        ASSERT_NE(device.CreateTexture(a.c_str()), nullptr);
        ASSERT_NE(device.CreateTexture(b.c_str()), nullptr);
    }
    // Textures nobody counts any more go first, in creation order (the scene's materials gave
    // back more references than they took); then the rest, newest first.
    EXPECT_EQ(destroyed, (std::vector<std::string>{DataPath("textures/brick_d.tex"), DataPath("textures/stone_g.tex"),
                                                   testing::TempDir() + "b.tex", testing::TempDir() + "a.tex"}));
}

TEST(RenderDeviceFactory, RefusesUnknownDeviceTypes)
{
    ApplicationD3D app;
    RenderDevice* pDevice = reinterpret_cast<RenderDevice*>(1);
    // Type 2 is one the factory does not support.
    EXPECT_EQ(MessagesOf([&] { pDevice = Motion::CreateRenderDevice(2, &app); }),
              "Motion Error: CreateDevice() -> Device type not supported.\n");
    EXPECT_EQ(pDevice, nullptr);
    // Destroying a null device must simply return.
    Motion::DestroyRenderDevice(NULL);
}

TEST(RenderDeviceFactoryDeathTest, NeedsAnApplication)
{
    // The pattern is matched against the assertion message printed as the process dies.
    EXPECT_DEATH(Motion::CreateRenderDevice(1, NULL), "pApp != NULL");
}
