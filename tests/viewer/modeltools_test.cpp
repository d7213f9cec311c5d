// What the model tools do to a model before drawing it: soft copies (texture lines pointed at
// TGA files in the copy's folder, taken from the model's own TGA, from a TGA made beside a
// picture, or converted from the picture) and hiding the later shapes of morphs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/motion/core/texture.h"
#include "game/utils/system/mem.h"
#include "game/motion/soft/texturesoft.h"
#include "tools/render/renderer.h"
#include "tools/softrender/softcopy.h"

namespace
{

namespace fs = std::filesystem;

std::vector<char> Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

class SoftCopyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Dir = fs::temp_directory_path() / ("softcopy_" + std::to_string(getpid()));
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir / "model");
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_Dir, error);
    }

    // A model whose only content of interest is its texture lines.
    std::string WriteModel(const std::vector<std::string>& textures) const
    {
        std::ofstream out(m_Dir / "model" / "m.mm", std::ios::binary);
        out << "Material{\n\t\"skin\"\n\tTextures: " << textures.size() << "\n";
        for (const std::string& texture : textures)
            out << "\t\"map\" \"" << texture << "\"\n";
        out << "}\n";
        return (m_Dir / "model" / "m.mm").string();
    }

    void WritePicture(const std::string& name, uint32_t dwColor, DWORD dwWidth = 20, DWORD dwHeight = 12) const
    {
        Render::WritePng((m_Dir / "model" / name).string(), std::vector<uint32_t>(dwWidth * dwHeight, dwColor),
                         dwWidth, dwHeight);
    }

    fs::path m_Dir;
};

TEST_F(SoftCopyTest, PointsEveryTextureLineAtATGAInTheCopysFolder)
{
    WritePicture("a_d.png", 0xFF336699);
    WritePicture("b_e.png", 0xFF000000);
    std::ofstream(m_Dir / "model" / "b_e.tga", std::ios::binary) << "made beside";
    std::ofstream(m_Dir / "model" / "c_b.tga", std::ios::binary) << "a TGA of the model";
    const std::string copy = SoftCopy::CopyModel(WriteModel({"a_d.png", "b_e.png", "c_b.tga"}).c_str(), m_Dir / "copy");
    ASSERT_EQ(copy, (m_Dir / "copy" / "m.mm").string());

    std::ifstream in(copy);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("\"map\" \"texture0.tga\"\n\t\"map\" \"texture1.tga\"\n\t\"map\" \"texture2.tga\""),
              std::string::npos)
        << text;
    // A TGA beside the picture, or named by the model, is taken byte for byte.
    EXPECT_EQ(Bytes(m_Dir / "copy" / "texture1.tga"), Bytes(m_Dir / "model" / "b_e.tga"));
    EXPECT_EQ(Bytes(m_Dir / "copy" / "texture2.tga"), Bytes(m_Dir / "model" / "c_b.tga"));

    // The picture without one is converted: powers of two no larger than the picture, and the
    // software device loads it with the picture's colour.
    TextureSoft texture(NULL);
    ASSERT_TRUE(texture.Load((m_Dir / "copy" / "texture0.tga").string().c_str()));
    EXPECT_EQ(texture.GetWidth(0), 16u);
    EXPECT_EQ(texture.GetHeight(0), 8u);
    SurfaceSoft* pLevel = texture.GetSurfaceSoft(0);
    const DWORD dwTexel = pLevel->m_pdwPixelPalette[pLevel->m_pBits[0]];
    EXPECT_NEAR(static_cast<int>((dwTexel >> 16) & 0xFF), 0x33, 26);
    EXPECT_NEAR(static_cast<int>((dwTexel >> 8) & 0xFF), 0x66, 22);
    EXPECT_NEAR(static_cast<int>(dwTexel & 0xFF), 0x99, 26);
}

TEST_F(SoftCopyTest, ReportsWhatItCannotReadOrConvert)
{
    EXPECT_EQ(SoftCopy::CopyModel((m_Dir / "absent.mm").string().c_str(), m_Dir / "copy"), "");
    // A missing picture leaves its line pointing at a TGA that is not there; loading the copy
    // then fails with the loader's own message.
    const std::string copy = SoftCopy::CopyModel(WriteModel({"missing.png"}).c_str(), m_Dir / "copy");
    ASSERT_FALSE(copy.empty());
    EXPECT_FALSE(fs::exists(m_Dir / "copy" / "texture0.tga"));
    EXPECT_FALSE(SoftCopy::ConvertTexture((m_Dir / "model" / "missing.png").string(), (m_Dir / "x.tga").string()));
}

} // namespace

namespace
{

TEST(HideMorphTargets, HidesTheShapesAfterTheFirstOfEveryMorph)
{
    struct Case
    {
        const char* szName;
        bool bVisible;
    } cases[] = {
        {"heart_morph01", true},     {"heart_morph02", false},  {"cabo01_morph03", false},
        {"arteria01_morph05", false}, {"cubo_morph10", false},  {"valve", true},
        {"x_morph", true},           {"x_morphs2", true},       {"x_morph2b", true},
        {"a_morph02_morph01", true}, {"_morph00", true},
    };
    Scene scene(NULL);
    for (const Case& c : cases)
        scene.AddMesh(TRACKED_NEW Mesh(c.szName));
    Render::HideMorphTargets(&scene);
    List<Mesh*>& meshes = scene.GetMeshes();
    size_t i = 0;
    for (List<Mesh*>::Iterator it = meshes.Begin(); it != meshes.End(); it++, i++)
        EXPECT_EQ((*it)->m_iVisible != 0, cases[i].bVisible) << cases[i].szName;
    EXPECT_EQ(i, std::size(cases));
}

} // namespace
