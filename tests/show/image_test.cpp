// The screen image on an off-screen device, read back from the back buffer: placement about the
// centre, the whole picture for a 65535 rectangle member, alpha, reloading and a failed load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <d3d9substitute.h>
#include <win32sdl.h>

#include "game/utils/system/dx/applicationd3d.h"
#include "ostin/image.h"
#include "tests/support/messages.h"

namespace
{

class ImageApp : public ApplicationD3D
{
public:
    bool Open()
    {
        SetDisplayMode(640, 480, false, false);
        return CreateWindowAndDevice() == 0;
    }
};

class ImageOnDevice : public testing::Test
{
protected:
    void SetUp() override
    {
        D3D9SetOffscreen(TRUE);
        Win32SetHiddenWindows(true);
        ASSERT_TRUE(m_App.Open());
        m_pDevice = m_App.GetDevice();
        m_Path = testing::TempDir() + "image_" + std::to_string(getpid()) + ".png";
        // 64 x 32, opaque red.
        std::vector<unsigned char> rgba(64 * 32 * 4);
        for (size_t i = 0; i < rgba.size(); i += 4)
        {
            rgba[i] = 255;
            rgba[i + 3] = 255;
        }
        ASSERT_NE(stbi_write_png(m_Path.c_str(), 64, 32, 4, rgba.data(), 64 * 4), 0);
    }
    void TearDown() override { unlink(m_Path.c_str()); }

    // Clears to black, lets draw() put the image on, and reads the frame back.
    template <class F>
    void Frame(F draw)
    {
        m_pDevice->Clear(0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        m_pDevice->BeginScene();
        draw();
        m_pDevice->EndScene();
        m_Pixels.assign(640 * 480, 0);
        ASSERT_EQ(D3D9ReadBackBuffer(m_pDevice, m_Pixels.data(), 640 * 4), D3D_OK);
    }
    DWORD Red(int x, int y) const { return (m_Pixels[y * 640 + x] >> 16) & 0xFF; }

    ImageApp m_App;
    IDirect3DDevice9* m_pDevice = NULL;
    std::string m_Path;
    std::vector<DWORD> m_Pixels;
};

TEST_F(ImageOnDevice, DrawCentresThePictureOnThePoint)
{
    Image image(m_pDevice);
    ASSERT_TRUE(image.Load(m_Path.c_str()));
    EXPECT_EQ(image.GetWidth(), 64u);
    EXPECT_EQ(image.GetHeight(), 32u);
    Frame([&] { image.Draw(320.0f, 240.0f, 1.0f, 0.0f, 1.0f); });
    EXPECT_EQ(Red(288, 224), 255u);
    EXPECT_EQ(Red(351, 255), 255u);
    EXPECT_EQ(Red(287, 240), 0u);
    EXPECT_EQ(Red(352, 240), 0u);
    EXPECT_EQ(Red(320, 223), 0u);
    EXPECT_EQ(Red(320, 256), 0u);
}

// Only the first two diagonal elements take the scale: unrotated it doubles the picture, at a
// quarter turn those elements are 0 and the picture only stands up. The picture tells its sides
// apart (left half red, right half blue, a green band along the top), so a turn the wrong way
// or a mirror shows: a positive rotation turns it anticlockwise on screen, its right half up.
TEST_F(ImageOnDevice, RotationAndScaleAboutTheCentre)
{
    const std::string path = testing::TempDir() + "sides_" + std::to_string(getpid()) + ".png";
    std::vector<unsigned char> rgba(64 * 32 * 4);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 64; x++)
        {
            unsigned char* p = &rgba[(y * 64 + x) * 4];
            p[0] = y >= 8 && x < 32 ? 255 : 0;
            p[1] = y < 8 ? 255 : 0;
            p[2] = y >= 8 && x >= 32 ? 255 : 0;
            p[3] = 255;
        }
    ASSERT_NE(stbi_write_png(path.c_str(), 64, 32, 4, rgba.data(), 64 * 4), 0);
    Image image(m_pDevice);
    ASSERT_TRUE(image.Load(path.c_str()));
    unlink(path.c_str());

    struct Case
    {
        float fRotation;
        int x, y;
        DWORD dwColor; // RGB; 0 outside the picture
    } cases[] = {
        // Unrotated, twice the size: 128 x 64 about the centre.
        {0.0f, 320 - 62, 240 + 20, 0xFF0000},
        {0.0f, 320 + 62, 240 + 20, 0x0000FF},
        {0.0f, 320, 240 - 24, 0x00FF00},
        {0.0f, 320 - 66, 240, 0},
        {0.0f, 320, 240 - 34, 0},
        // A quarter turn: 32 wide and 64 tall, the right half on top and the top band on the left.
        {90.0f, 320 + 4, 240 - 20, 0x0000FF},
        {90.0f, 320 + 4, 240 + 20, 0xFF0000},
        {90.0f, 320 - 12, 240, 0x00FF00},
        {90.0f, 320 - 18, 240, 0},
        {90.0f, 320, 240 - 34, 0},
        // Half a turn: upside down, the right half on the left and the top band at the bottom.
        {180.0f, 320 - 62, 240 - 20, 0x0000FF},
        {180.0f, 320 + 62, 240 - 20, 0xFF0000},
        {180.0f, 320, 240 + 24, 0x00FF00},
    };
    for (const Case& c : cases)
    {
        Frame([&] { image.Draw(320.0f, 240.0f, 2.0f, c.fRotation, 1.0f); });
        EXPECT_EQ(m_Pixels[c.y * 640 + c.x] & 0xFFFFFFu, c.dwColor)
            << "rotation " << c.fRotation << " at (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(ImageOnDevice, WholePictureForAnyMember65535AndNothingAtAlphaZero)
{
    Image image(m_pDevice);
    ASSERT_TRUE(image.Load(m_Path.c_str()));
    Frame([&] { image.DrawAt(100.0f, 50.0f, 1.0f, 0, 0, 8, IMAGE_WHOLE); });
    EXPECT_EQ(Red(100, 50), 255u);
    EXPECT_EQ(Red(163, 81), 255u);
    EXPECT_EQ(Red(164, 50), 0u);
    Frame([&] { image.DrawAt(100.0f, 50.0f, 1.0f, 0, 0, 8, 8); });
    EXPECT_EQ(Red(107, 57), 255u);
    EXPECT_EQ(Red(108, 50), 0u);
    Frame([&] { image.Draw(320.0f, 240.0f, 1.0f, 0.0f, 0.0f); });
    EXPECT_EQ(Red(320, 240), 0u);
}

TEST_F(ImageOnDevice, ReloadReleasesTheFirstTextureAndFailureKeepsTheSize)
{
    Image image(m_pDevice);
    ASSERT_TRUE(image.Load(m_Path.c_str()));
    D3D9LIVEOBJECTS before, after;
    D3D9GetLiveObjects(&before);
    ASSERT_TRUE(image.Load(m_Path.c_str()));
    D3D9GetLiveObjects(&after);
    EXPECT_EQ(after.Objects, before.Objects);

    EXPECT_EQ(MessagesOf([&] { EXPECT_FALSE(image.Load("media/none.png")); }),
              "Ostin Error: Image::Load() -> Failed loading \"media/none.png\".\n");
    EXPECT_EQ(image.GetTexture(), nullptr);
    EXPECT_EQ(image.GetWidth(), 64u);
    Frame([&] { image.Draw(320.0f, 240.0f, 1.0f, 0.0f, 1.0f); });
    EXPECT_EQ(Red(320, 240), 0u);
}

} // namespace
