// The program variants that leave out texture reads: which one each element gets, and that each
// draws exactly the picture of the full programs, which read every map; the texture facts they
// are chosen by, and the packed emissive-and-glow maps shared by pair.
#include "fixture.h"

#include "game/motion/d3d/textured3d.h"
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#pragma GCC diagnostic pop

namespace
{

struct ReadsCase
{
    const char* szName;
    std::vector<std::string> textures; // picture kinds, each with its role marker
    GlowSource eGlowSource;
    bool bOpaqueDiffuse;
};

class TextureReads : public D3DTest
{
protected:
    // A picture of the given kind, named with its marker: "stripe_d", "bump_g", "warm_e"...
    std::string Picture(const std::string& kind)
    {
        const std::string name = kind + ".png";
        if (kind.rfind("stripe", 0) == 0)
            return StripePicture(name);
        if (kind.rfind("bump", 0) == 0)
            return BumpPicture(name);
        if (kind.rfind("warm", 0) == 0) // coloured, the bump picture's size
            return RgbaPicture(name, 128, [](int x, int y) {
                return Rgba{255, static_cast<unsigned char>(x * 2), static_cast<unsigned char>(y), 255};
            });
        // stripes of alternate opacity
        return RgbaPicture(name, 16, [](int x, int) {
            return Rgba{200, 220, 255, static_cast<unsigned char>((x / 4) % 2 ? 96 : 255)};
        });
    }

    // The fixture's PNG writer leaves alpha out; this one keeps it.
    struct Rgba
    {
        unsigned char r, g, b, a;
    };
    std::string RgbaPicture(const std::string& name, int iSize, const std::function<Rgba(int, int)>& texel)
    {
        std::vector<Rgba> pixels;
        for (int y = 0; y < iSize; y++)
            for (int x = 0; x < iSize; x++)
                pixels.push_back(texel(x, y));
        const std::string path = (m_Dir / name).string();
        EXPECT_NE(stbi_write_png(path.c_str(), iSize, iSize, 4, pixels.data(), iSize * 4), 0);
        return path;
    }

    SceneD3D* SphereScene(const ReadsCase& c, int iLights)
    {
        SceneD3D* pScene = NewScene();
        std::vector<std::string> paths;
        for (const std::string& kind : c.textures)
            paths.push_back(Picture(kind));
        StandardMaterial* pMaterial = AddMaterial(pScene, "skin", paths);
        pMaterial->m_fGlossiness = 0.4f;
        pMaterial->m_fSpecularLevel = 0.3f;
        pMaterial->m_vEmissive = Vector3(0.2f, 0.1f, 0.05f);
        AddSphere(pScene, "ball", "skin", 20.0f, Vector3(0.0f));
        for (int i = 0; i < iLights; i++)
            AddLight(pScene, i ? "Omni02" : "Omni01", Vector3(-60.0f + 120.0f * i, -80.0f, 60.0f), Vector3(0.8f));
        Prepare(pScene);
        return pScene;
    }

    // Glow and focus blur both on, so that the glow-source pass shows in the picture.
    std::vector<uint32_t> DrawWithEffects(SceneD3D* pScene)
    {
        RenderOptions options = Options();
        options.bGlow = true;
        options.fGlowIntensity = 2.0f;
        options.bFocusBlur = true;
        options.fFocusDistance = 90.0f;
        options.fFocusRange = 20.0f;
        return Draw(pScene, options, Vector3(0.0f, -90.0f, 20.0f));
    }
};

// Every marker in a name below is a role: "_e" emissive, "_d" diffuse, "_b" bump, "_g" glow.
const ReadsCase kCases[] = {
    {"grey glow map beside an emissive map", {"stripe_d", "bump_b", "warm_e", "bump_g"}, GLOW_IN_EMISSIVE_ALPHA, true},
    {"grey glow map of another size than the emissive map",
     {"stripe_d", "bump_b", "stripe_e", "bump_g"},
     GLOW_MAP,
     true},
    {"no glow map", {"stripe_d", "bump_b", "stripe_e"}, GLOW_NONE, true},
    {"coloured glow map", {"stripe_d", "bump_b", "stripe_e", "stripe_g"}, GLOW_MAP, true},
    {"grey glow map without an emissive map", {"stripe_d", "bump_b", "bump_g"}, GLOW_MAP, true},
    {"translucent diffuse map, no bump map", {"translucent_d", "stripe_e"}, GLOW_NONE, false},
    {"translucent diffuse map, grey glow map",
     {"translucent_d", "bump_b", "warm_e", "bump_g"},
     GLOW_IN_EMISSIVE_ALPHA,
     false},
    {"no maps at all", {}, GLOW_NONE, true},
};

TEST_F(TextureReads, VariantsDrawThePictureOfTheFullPrograms)
{
    for (const ReadsCase& c : kCases)
        for (int iLights = 1; iLights <= 2; iLights++)
        {
            SCOPED_TRACE(std::string(c.szName) + ", lights: " + std::to_string(iLights));
            SceneD3D* pScene = SphereScene(c, iLights);
            ASSERT_EQ(pScene->m_Elements.Count(), 1u);
            RenderElement* e = *pScene->m_Elements.Begin();
            EXPECT_EQ(e->m_eGlowSource, c.eGlowSource);
            EXPECT_EQ(e->m_bOpaqueDiffuse, c.bOpaqueDiffuse);
            EXPECT_EQ(e->m_pEmissiveGlowTex != NULL, c.eGlowSource == GLOW_IN_EMISSIVE_ALPHA);
            const std::vector<uint32_t> variant = DrawWithEffects(pScene);

            // The full programs, reading every map as bound.
            e->m_eGlowSource = GLOW_MAP;
            e->m_bOpaqueDiffuse = false;
            e->ReleasePackedTexture();
            const std::vector<uint32_t> full = DrawWithEffects(pScene);
            size_t differ = 0;
            for (size_t i = 0; i < full.size(); i++)
                differ += variant[i] != full[i];
            EXPECT_EQ(differ, 0u);
            // A sphere in view, lit: the comparison is not of two black pictures.
            EXPECT_GT(Luma(Pixel(full, kWidth / 2, kHeight / 2)), 10.0f);
        }
}

// A texture knows of the picture it holds whether every texel of every level is opaque and
// whether every one is grey. A picture without alpha loads opaque whatever it holds; loading
// another picture gives that picture's facts, a failed load keeps them, and an unloaded texture
// has none.
TEST_F(TextureReads, TextureFactsFollowThePicture)
{
    struct FactsCase
    {
        std::string path;
        bool bOpaque, bGrey;
    };
    const FactsCase cases[] = {
        {BumpPicture("grey.png"), true, true},
        {StripePicture("stripes.png"), true, false},
        {RgbaPicture("grey_translucent.png", 8,
                     [](int x, int y) {
                         return Rgba{90, 90, 90, static_cast<unsigned char>(x == 7 && y == 7 ? 254 : 255)};
                     }),
         false, true},
        {RgbaPicture("coloured_opaque.png", 8,
                     [](int x, int) {
                         return Rgba{90, 90, static_cast<unsigned char>(x), 255};
                     }),
         true, false},
        {Picture("translucent"), false, false},
    };
    TextureD3D texture(m_pDevice);
    for (const FactsCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(texture.Load(c.path.c_str()));
        EXPECT_EQ(texture.IsOpaque(), c.bOpaque);
        EXPECT_EQ(texture.IsGrey(), c.bGrey);
        MessagesOf([&] { EXPECT_FALSE(texture.Load((m_Dir / "missing.png").string().c_str())); });
        EXPECT_EQ(texture.IsOpaque(), c.bOpaque);
        EXPECT_EQ(texture.IsGrey(), c.bGrey);
    }
    texture.Unload();
    EXPECT_FALSE(texture.IsOpaque());
    EXPECT_FALSE(texture.IsGrey());
}

// Materials with the same emissive and grey glow maps share one packed copy, in one scene or
// across scenes, each element holding a reference; other pairs get their own. Preparing a scene
// again takes the same copy, and a deleted scene gives its references back.
TEST_F(TextureReads, PackedCopiesAreSharedByPair)
{
    const std::string warm = Picture("warm_e"), glow = Picture("bump_g");
    const std::string other = RgbaPicture("cool_e.png", 128, [](int x, int y) {
        return Rgba{static_cast<unsigned char>(y), 40, static_cast<unsigned char>(x), 255};
    });
    SceneD3D* pFirst = NewScene();
    AddMaterial(pFirst, "a", {warm, glow});
    AddMaterial(pFirst, "b", {glow, warm});
    AddMaterial(pFirst, "c", {other, glow});
    AddSphere(pFirst, "ball", "a", 10.0f, Vector3(0.0f));
    AddLight(pFirst, "Omni01", Vector3(0.0f, -50.0f, 50.0f), Vector3(1.0f));
    Prepare(pFirst);
    SceneD3D* pSecond = TRACKED_NEW SceneD3D(m_pDevice);
    AddMaterial(pSecond, "d", {warm, glow});
    AddSphere(pSecond, "ball", "d", 10.0f, Vector3(0.0f));
    AddLight(pSecond, "Omni01", Vector3(0.0f, -50.0f, 50.0f), Vector3(1.0f));
    Prepare(pSecond);

    auto Element = [](SceneD3D* pScene, const char* szMaterial) {
        for (List<RenderElement*>::Iterator it = pScene->m_Elements.Begin(); it != pScene->m_Elements.End(); it++)
            if ((*it)->m_pMaterial->m_Name == szMaterial)
                return *it;
        return static_cast<RenderElement*>(NULL);
    };
    RenderElement* a = Element(pFirst, "a");
    RenderElement* b = Element(pFirst, "b");
    RenderElement* c = Element(pFirst, "c");
    RenderElement* d = Element(pSecond, "d");
    ASSERT_TRUE(a && b && c && d);
    for (RenderElement* e : {a, b, c, d})
    {
        EXPECT_EQ(e->m_eGlowSource, GLOW_IN_EMISSIVE_ALPHA);
        ASSERT_NE(e->m_pEmissiveGlowRes, nullptr);
        EXPECT_EQ(e->m_pEmissiveGlowTex, e->m_pEmissiveGlowRes->GetTexture());
    }
    EXPECT_EQ(b->m_pEmissiveGlowRes, a->m_pEmissiveGlowRes);
    EXPECT_EQ(d->m_pEmissiveGlowRes, a->m_pEmissiveGlowRes);
    EXPECT_NE(c->m_pEmissiveGlowTex, a->m_pEmissiveGlowTex);
    PackedTextureD3D* pShared = a->m_pEmissiveGlowRes;
    EXPECT_EQ(pShared->GetRefCount(), 3);
    EXPECT_EQ(c->m_pEmissiveGlowRes->GetRefCount(), 1);

    IDirect3DTexture9* pTexture = pShared->GetTexture();
    ASSERT_TRUE(pFirst->PreProcess());
    EXPECT_EQ(Element(pFirst, "a")->m_pEmissiveGlowTex, pTexture);
    EXPECT_EQ(pShared->GetRefCount(), 3);
    delete pSecond;
    EXPECT_EQ(pShared->GetRefCount(), 2);
}

} // namespace
