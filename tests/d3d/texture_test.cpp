// The Direct3D texture on its own: unloaded state, load failures, sizes per level, reloading.
#include <fstream>

#include "fixture.h"

#include "game/motion/d3d/textured3d.h"

namespace
{

using TextureD3DTest = D3DTest;

UINT LiveObjects()
{
    D3D9LIVEOBJECTS live;
    D3D9GetLiveObjects(&live);
    return live.Objects;
}

TEST_F(TextureD3DTest, UnloadedUntilAPictureLoadsAndFailuresSayWhy)
{
    const std::string damaged = (m_Dir / "damaged.png").string();
    std::ofstream(damaged) << "not a picture";
    struct Case
    {
        std::string path, message;
    };
    const Case cases[] = {
        {(m_Dir / "missing.png").string(), "Motion Error: TextureD3D::Load() -> D3DERR_NOTFOUND.\n"},
        {damaged, "Motion Error: TextureD3D::Load() -> D3DXERR_INVALIDDATA.\n"},
    };
    for (const Case& c : cases)
    {
        TextureD3D texture(m_pDevice);
        EXPECT_EQ(MessagesOf([&] { EXPECT_FALSE(texture.Load(c.path.c_str())); }), c.message);
        EXPECT_FALSE(texture.IsLoaded());
        EXPECT_EQ(texture.m_pTexture, nullptr);
        EXPECT_EQ(texture.GetWidth(0), 0u);
        EXPECT_EQ(texture.GetHeight(2), 0u);
        EXPECT_EQ(texture.GetPalette(), nullptr);
    }
}

// The picture decides the size; every level answers with level 0's, and the chain goes down to
// one texel.
TEST_F(TextureD3DTest, SizesAreLevelZerosForEveryLevel)
{
    TextureD3D texture(m_pDevice);
    ASSERT_TRUE(texture.Load(StripePicture("stripes_d.png").c_str()));
    EXPECT_TRUE(texture.IsLoaded());
    EXPECT_EQ(texture.GetNumLevels(), 7u); // 64 down to 1
    for (DWORD dwLevel : {0u, 1u, 6u, 40u})
    {
        EXPECT_EQ(texture.GetWidth(dwLevel), 64u) << dwLevel;
        EXPECT_EQ(texture.GetHeight(dwLevel), 64u) << dwLevel;
    }
    EXPECT_EQ(texture.GetSurface(0), nullptr);
    texture.Unload();
    EXPECT_FALSE(texture.IsLoaded());
}

// Loading again replaces the texture and releases the first; a load that fails keeps what the
// texture had.
TEST_F(TextureD3DTest, LoadingAgainReleasesTheFirstTexture)
{
    const std::string large = StripePicture("large_d.png"), small = FlatPicture("small_d.png", 0xFF102030);
    const UINT uBefore = LiveObjects();
    {
        TextureD3D texture(m_pDevice);
        ASSERT_TRUE(texture.Load(large.c_str()));
        const UINT uOne = LiveObjects();
        ASSERT_TRUE(texture.Load(small.c_str()));
        EXPECT_EQ(LiveObjects(), uOne);
        EXPECT_EQ(texture.GetWidth(0), 8u);

        IDirect3DTexture9* pKept = texture.m_pTexture;
        MessagesOf([&] { EXPECT_FALSE(texture.Load((m_Dir / "missing.png").string().c_str())); });
        EXPECT_EQ(texture.m_pTexture, pKept);
        EXPECT_EQ(texture.GetWidth(0), 8u);
        EXPECT_EQ(LiveObjects(), uOne);
    }
    EXPECT_EQ(LiveObjects(), uBefore);
}

} // namespace
