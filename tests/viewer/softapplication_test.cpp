// The buffers the software application lends: their formats, their clearing every frame, their
// life from BeginScene to EndScene and the frame reaching the window's back buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "d3d9substitute.h"
#include "game/motion/core/renderdevice.h"
#include "game/motion/core/scene.h"
#include "tools/viewer/softapplication.h"

namespace
{

// The same size is used for the back buffer read in BackBuffer.
constexpr DWORD kWidth = 96;
constexpr DWORD kHeight = 64;
// Its top byte is zero, so it compares equal to back-buffer pixels after BackBuffer masks off
// alpha.
constexpr DWORD kBackground = 0x00336699;

// Opens the window and device off screen, and remembers what it lent and how often it unlocked.
class TestApp : public SoftApplication
{
public:
    // Expects the fixture to have turned on off-screen mode first; success is a zero return from
    // CreateWindowAndDevice.
    bool Open()
    {
        SetDisplayMode(kWidth, kHeight, false, false);
        return CreateWindowAndDevice() == 0;
    }
    void LockColorBuffer(BufferDesc* pDesc) override
    {
        // The base lock runs first, so the copy records exactly what was lent, a null pBits
        // included.
        SoftApplication::LockColorBuffer(pDesc);
        m_Color = *pDesc;
    }
    void LockDepthBuffer(BufferDesc* pDesc) override
    {
        SoftApplication::LockDepthBuffer(pDesc);
        m_Depth = *pDesc;
    }
    void UnlockColorBuffer() override
    {
        SoftApplication::UnlockColorBuffer();
        m_iColorUnlocks++;
    }
    void UnlockDepthBuffer() override
    {
        SoftApplication::UnlockDepthBuffer();
        m_iDepthUnlocks++;
    }

    BufferDesc m_Color = {};
    BufferDesc m_Depth = {};
    int m_iColorUnlocks = 0;
    int m_iDepthUnlocks = 0;
};

// The pitch is in bytes, so the row is found on a byte pointer before indexing 32-bit pixels; the
// pitch may exceed width * 4.
uint32_t ColorAt(const BufferDesc& desc, DWORD x, DWORD y)
{
    return reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(desc.pBits) + y * desc.dwPitch)[x];
}

WORD DepthAt(const BufferDesc& desc, DWORD x, DWORD y)
{
    return reinterpret_cast<const WORD*>(static_cast<const BYTE*>(desc.pBits) + y * desc.dwPitch)[x];
}

// Checks only the dwWidth pixels of each row, never the padding up to the pitch.
bool AllColor(const BufferDesc& desc, uint32_t color)
{
    for (DWORD y = 0; y < desc.dwHeight; y++)
        for (DWORD x = 0; x < desc.dwWidth; x++)
            if (ColorAt(desc, x, y) != color)
                return false;
    return true;
}

bool AllDepthZero(const BufferDesc& desc)
{
    for (DWORD y = 0; y < desc.dwHeight; y++)
        for (DWORD x = 0; x < desc.dwWidth; x++)
            if (DepthAt(desc, x, y) != 0)
                return false;
    return true;
}

// Scribbles over both lent buffers, as a frame's drawing would.
void Scribble(const BufferDesc& color, const BufferDesc& depth)
{
    // Both buffers are walked with the colour buffer's height, which the first test checks equals
    // the depth buffer's; only the width's worth of bytes in each row is written.
    for (DWORD y = 0; y < color.dwHeight; y++)
    {
        std::memset(static_cast<BYTE*>(color.pBits) + y * color.dwPitch, 0xA5, color.dwWidth * 4);
        std::memset(static_cast<BYTE*>(depth.pBits) + y * depth.dwPitch, 0x5A, depth.dwWidth * 2);
    }
}

class SoftApplicationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Off-screen mode is set before the window opens and turned off in TearDown only after the
        // application is destroyed.
        D3D9SetOffscreen(TRUE);
        testing::internal::CaptureStdout(); // the application's greeting line
        m_pApp = std::make_unique<TestApp>();
        const bool bOpen = m_pApp->Open();
        testing::internal::GetCapturedStdout();
        // Skipping here leaves m_pApp created but unopened; TearDown still runs.
        if (!bOpen)
            GTEST_SKIP() << "no display to open OpenGL on";
        // Every colour lock clears to this value, as the tests below check.
        m_pApp->SetBackground(kBackground);
    }
    void TearDown() override
    {
        m_pApp.reset();
        D3D9SetOffscreen(FALSE);
    }

    std::vector<uint32_t> BackBuffer() const
    {
        std::vector<uint32_t> pixels(kWidth * kHeight);
        // The rows are read back tightly packed, kWidth * 4 bytes apart, which the comparisons
        // below rely on.
        D3D9ReadBackBuffer(m_pApp->GetDevice(), pixels.data(), kWidth * 4);
        for (uint32_t& pixel : pixels)
            pixel &= 0x00FFFFFF; // the software frame leaves alpha undefined
        return pixels;
    }

    std::unique_ptr<TestApp> m_pApp;
};

TEST_F(SoftApplicationTest, LendsBuffersOfTheBackBufferSizeClearedAtEveryLock)
{
    // The second pass checks that the scribbling of the first is cleared away by the next lock.
    for (int frame = 0; frame < 2; frame++)
    {
        BufferDesc color = {}, depth = {};
        m_pApp->LockColorBuffer(&color);
        m_pApp->LockDepthBuffer(&depth);
        ASSERT_NE(color.pBits, nullptr);
        ASSERT_NE(depth.pBits, nullptr);
        EXPECT_EQ(color.dwBPP, 32u);
        EXPECT_EQ(depth.dwBPP, 16u);
        EXPECT_EQ(color.dwWidth, kWidth);
        EXPECT_EQ(color.dwHeight, kHeight);
        EXPECT_EQ(depth.dwWidth, kWidth);
        EXPECT_EQ(depth.dwHeight, kHeight);
        EXPECT_GE(color.dwPitch, kWidth * 4);
        EXPECT_GE(depth.dwPitch, kWidth * 2);
        EXPECT_TRUE(AllColor(color, kBackground)) << "frame " << frame;
        EXPECT_TRUE(AllDepthZero(depth)) << "frame " << frame;
        Scribble(color, depth);
        m_pApp->UnlockColorBuffer();
        m_pApp->UnlockDepthBuffer();
    }
}

TEST_F(SoftApplicationTest, UnlockedColourBufferIsTheBackBuffer)
{
    BufferDesc color = {}, depth = {};
    m_pApp->LockColorBuffer(&color);
    m_pApp->LockDepthBuffer(&depth);
    ASSERT_NE(color.pBits, nullptr);
    // A different colour in every row and column catches flipped rows and wrong pitches.
    for (DWORD y = 0; y < kHeight; y++)
        for (DWORD x = 0; x < kWidth; x++)
            reinterpret_cast<uint32_t*>(static_cast<BYTE*>(color.pBits) + y * color.dwPitch)[x] =
                (y << 16) | (x << 8) | 7;
    m_pApp->UnlockColorBuffer();
    m_pApp->UnlockDepthBuffer();
    const std::vector<uint32_t> pixels = BackBuffer();
    for (DWORD y = 0; y < kHeight; y++)
        for (DWORD x = 0; x < kWidth; x++)
            ASSERT_EQ(pixels[y * kWidth + x], (y << 16) | (x << 8) | 7) << x << "," << y;
}

TEST_F(SoftApplicationTest, ASecondLockBeforeTheUnlockLendsNothing)
{
    BufferDesc first = {}, second = {};
    m_pApp->LockColorBuffer(&first);
    // The first buffer is still lent, so the second lock gets a null pBits.
    m_pApp->LockColorBuffer(&second);
    EXPECT_NE(first.pBits, nullptr);
    EXPECT_EQ(second.pBits, nullptr);
    m_pApp->UnlockColorBuffer();
    m_pApp->UnlockColorBuffer(); // a stray unlock is harmless
}

TEST_F(SoftApplicationTest, ReleasedBuffersAreMadeAgainOnTheNextLock)
{
    BufferDesc color = {};
    m_pApp->LockColorBuffer(&color);
    // Releases the buffers while one is lent; the next lock must build them again, cleared to the
    // background.
    m_pApp->Shutdown(); // what a device reset or full-screen toggle goes through, mid-frame
    m_pApp->LockColorBuffer(&color);
    ASSERT_NE(color.pBits, nullptr);
    EXPECT_TRUE(AllColor(color, kBackground));
    m_pApp->UnlockColorBuffer();
}

TEST(SoftApplicationWithoutDevice, LendsNothing)
{
    testing::internal::CaptureStdout();
    SoftApplication app;
    testing::internal::GetCapturedStdout();
    // The descriptors start with non-null values, so the null checks prove the locks wrote null
    // rather than left them untouched.
    BufferDesc color = {&app, 1, 1, 32, 4}, depth = {&app, 1, 1, 16, 2};
    app.LockColorBuffer(&color);
    app.LockDepthBuffer(&depth);
    EXPECT_EQ(color.pBits, nullptr);
    EXPECT_EQ(depth.pBits, nullptr);
    app.UnlockColorBuffer();
    app.UnlockDepthBuffer();
}

// The software device drawing a static scene through the application, frame after frame.
class SoftDeviceFrameTest : public SoftApplicationTest
{
protected:
    void SetUp() override
    {
        SoftApplicationTest::SetUp();
        // The base fixture skipped for want of a display, so no device is made.
        if (IsSkipped())
            return;
        // The software device draws into the buffers this application lends.
        m_pDevice = Motion::CreateRenderDevice(DEVICE_SOFTWARE, m_pApp.get());
        ASSERT_NE(m_pDevice, nullptr);
        m_pScene = std::make_unique<Scene>(m_pDevice);
        ASSERT_TRUE(m_pScene->Load(OSTIN_SOFT_DATA "/cube.mm"));
        m_pScene->Animate(0.0f);
        // The camera looks at the origin from the same point given to SetCameraPosition, with Z
        // up.
        const Matrix view = LookAtRH(Vector3(2.8f, -3.4f, 2.4f), Vector3(0.0f), Vector3(0, 0, 1));
        const Matrix proj = PerspectiveFovRH(45.0f, float(kWidth) / float(kHeight), 0.05f, 50.0f);
        m_pDevice->SetView(&view);
        m_pDevice->SetProj(&proj);
        m_pDevice->SetCameraPosition(Vector3(2.8f, -3.4f, 2.4f));
        m_pDevice->SetRenderState(RS_TEXTURE, 1);
    }
    void TearDown() override
    {
        // The scene goes before the device and the device before the application, whose window the
        // base TearDown destroys.
        m_pScene.reset();
        Motion::DestroyRenderDevice(m_pDevice);
        SoftApplicationTest::TearDown();
    }

    std::vector<uint32_t> DrawFrame()
    {
        // Colour and depth are cleared before every BeginScene; the back buffer is read after
        // EndScene but before Present.
        m_pDevice->Clear(0);
        m_pDevice->ClearZ(0.0f);
        EXPECT_TRUE(m_pDevice->BeginScene());
        EXPECT_TRUE(m_pDevice->RenderScene(m_pScene.get()));
        m_pDevice->EndScene();
        std::vector<uint32_t> pixels = BackBuffer();
        m_pDevice->Present();
        return pixels;
    }

    RenderDevice* m_pDevice = nullptr;
    std::unique_ptr<Scene> m_pScene;
};

TEST_F(SoftDeviceFrameTest, StaticSceneDrawsTheSameFrameTwice)
{
    const std::vector<uint32_t> first = DrawFrame();
    // Counts the pixels the cube changed, comparing against the background with alpha already
    // masked.
    const size_t drawn = std::count_if(first.begin(), first.end(), [](uint32_t p) { return p != kBackground; });
    EXPECT_GT(drawn, first.size() / 20) << "the cube covers a good part of the frame";
    EXPECT_LT(drawn, first.size());
    // A depth buffer left from the first frame would hide every equal-depth pixel of the second.
    EXPECT_EQ(DrawFrame(), first);
}

TEST_F(SoftDeviceFrameTest, BuffersStayLentFromBeginSceneToEndScene)
{
    // BeginScene locks both buffers; the overrides record what was lent.
    ASSERT_TRUE(m_pDevice->BeginScene());
    const BufferDesc color = m_pApp->m_Color;
    ASSERT_NE(color.pBits, nullptr);
    ASSERT_NE(m_pApp->m_Depth.pBits, nullptr);
    EXPECT_TRUE(m_pDevice->RenderScene(m_pScene.get()));
    // Drawn, not yet unlocked: the pixels are in the lent memory, the window has none of them.
    EXPECT_EQ(m_pApp->m_iColorUnlocks, 0);
    EXPECT_EQ(m_pApp->m_iDepthUnlocks, 0);
    EXPECT_FALSE(AllColor(color, kBackground));
    EXPECT_FALSE(AllDepthZero(m_pApp->m_Depth));
    // Taken before EndScene, while the frame is still only in the lent memory.
    const std::vector<uint32_t> before = BackBuffer();
    m_pDevice->EndScene();
    EXPECT_EQ(m_pApp->m_iColorUnlocks, 1);
    EXPECT_EQ(m_pApp->m_iDepthUnlocks, 1);
    // EndScene's unlock is what carries the drawn frame into the back buffer.
    EXPECT_NE(BackBuffer(), before);
}

} // namespace
