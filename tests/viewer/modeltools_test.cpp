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
#include "tools/common/morphs.h"
#include "tools/common/softcopy.h"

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
        Render::WritePng((m_Dir / "model" / name).string(), std::vector<uint32_t>(dwWidth * dwHeight, dwColor), dwWidth,
                         dwHeight);
    }

    fs::path m_Dir;
};

// An 8-bit colour-mapped TGA of one colour, as the software device takes it when the sides are
// powers of two.
std::vector<char> PalettedTGA(DWORD dwWidth, DWORD dwHeight)
{
    std::vector<char> file = {
        0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, char(dwWidth), char(dwWidth >> 8), char(dwHeight), char(dwHeight >> 8),
        8, 0};
    for (int t = 0; t < 256; t++)
        file.insert(file.end(), {char(t), char(t), char(t)});
    file.insert(file.end(), size_t(dwWidth) * dwHeight, char(200));
    return file;
}

void WriteBytes(const fs::path& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

TEST_F(SoftCopyTest, PointsEveryTextureLineAtATGAInTheCopysFolder)
{
    WritePicture("a_d.png", 0xFF336699);
    WritePicture("b_e.png", 0xFF000000);
    WriteBytes(m_Dir / "model" / "b_e.tga", PalettedTGA(8, 4));
    WriteBytes(m_Dir / "model" / "c_b.tga", PalettedTGA(4, 16));
    // A TGA beside the picture that the device would refuse is passed over for the picture.
    WritePicture("d_g.png", 0xFF336699);
    std::ofstream(m_Dir / "model" / "d_g.tga", std::ios::binary) << "not a TGA at all";
    testing::internal::CaptureStderr();
    const std::string copy =
        SoftCopy::CopyModel(WriteModel({"a_d.png", "b_e.png", "c_b.tga", "d_g.png"}).c_str(), m_Dir / "copy", "tool");
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_EQ(copy, (m_Dir / "copy" / "m.mm").string());

    std::ifstream in(copy);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("\"map\" \"texture0.tga\"\n\t\"map\" \"texture1.tga\"\n\t\"map\" \"texture2.tga\"\n\t\"map\" "
                        "\"texture3.tga\""),
              std::string::npos)
        << text;
    // A TGA beside the picture, or named by the model, is taken byte for byte.
    EXPECT_EQ(Bytes(m_Dir / "copy" / "texture1.tga"), Bytes(m_Dir / "model" / "b_e.tga"));
    EXPECT_EQ(Bytes(m_Dir / "copy" / "texture2.tga"), Bytes(m_Dir / "model" / "c_b.tga"));

    // The pictures without one are converted, to the nearest powers of two, and the software
    // device loads them with the picture's colour. Each conversion names the user's file.
    for (const char* szCopy : {"texture0.tga", "texture3.tga"})
    {
        TextureSoft texture(NULL);
        ASSERT_TRUE(texture.Load((m_Dir / "copy" / szCopy).string().c_str())) << szCopy;
        EXPECT_EQ(texture.GetWidth(0), 16u);
        EXPECT_EQ(texture.GetHeight(0), 8u);
        SurfaceSoft* pLevel = texture.GetSurfaceSoft(0);
        const DWORD dwTexel = pLevel->m_pdwPixelPalette[pLevel->m_pBits[0]];
        EXPECT_NEAR(static_cast<int>((dwTexel >> 16) & 0xFF), 0x33, 26);
        EXPECT_NEAR(static_cast<int>((dwTexel >> 8) & 0xFF), 0x66, 22);
        EXPECT_NEAR(static_cast<int>(dwTexel & 0xFF), 0x99, 26);
    }
    for (const char* szName : {"a_d.png", "d_g.png"})
        EXPECT_NE(messages.find("tool: converted texture " + (m_Dir / "model" / szName).string() +
                                " for the software renderer (a png file, not a TGA): 20x12 to 16x8"),
                  std::string::npos)
            << messages;
    EXPECT_EQ(messages.find("b_e"), std::string::npos) << messages;
}

TEST_F(SoftCopyTest, SaysWhyTheDeviceWouldRefuseAPicture)
{
    // Header bytes changed from an accepted 8 x 4 TGA: offset and value.
    const struct
    {
        std::vector<std::pair<size_t, char>> changes;
        const char* szReason;
    } cases[] = {
        {{}, ""},
        {{{2, 2}}, "true-colour"},
        {{{2, 3}}, "grey"},
        {{{2, 9}}, "run-length encoded"},
        {{{2, 10}}, "run-length encoded true-colour"},
        {{{2, 11}}, "run-length encoded grey"},
        {{{5, 64}, {6, 0}}, "a colour map of 64 entries, not 256"},
        {{{7, 32}}, "colour-map entries of 32 bits, not 24"},
        {{{12, 100}}, "100x4 is not a power of two on each side"},
        {{{2, 2}, {14, 3}}, "true-colour, 8x3 is not a power of two on each side"},
    };
    for (const auto& c : cases)
    {
        std::vector<char> file = PalettedTGA(8, 4);
        for (const auto& [at, value] : c.changes)
            file[at] = value;
        WriteBytes(m_Dir / "t.tga", file);
        EXPECT_EQ(SoftCopy::RefusalReason((m_Dir / "t.tga").string()), c.szReason) << c.szReason;
    }
    std::vector<char> shortFile = PalettedTGA(8, 4);
    shortFile.resize(shortFile.size() - 1);
    WriteBytes(m_Dir / "short.tga", shortFile);
    EXPECT_EQ(SoftCopy::RefusalReason((m_Dir / "short.tga").string()), "shorter than its header declares");
    EXPECT_EQ(SoftCopy::RefusalReason((m_Dir / "absent.tga").string()), "cannot be read");
    EXPECT_EQ(SoftCopy::RefusalReason("x.jpg"), "a jpg file, not a TGA");
}

TEST_F(SoftCopyTest, ReportsWhatItCannotReadOrConvert)
{
    EXPECT_EQ(SoftCopy::CopyModel((m_Dir / "absent.mm").string().c_str(), m_Dir / "copy", "tool"), "");
    // A missing picture keeps its own (absolute) path in the copy, so that the loader's message
    // names the user's file, as the tool's own message does.
    testing::internal::CaptureStderr();
    const std::string copy = SoftCopy::CopyModel(WriteModel({"missing.png"}).c_str(), m_Dir / "copy", "tool");
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(copy.empty());
    EXPECT_FALSE(fs::exists(m_Dir / "copy" / "texture0.tga"));
    const std::string missing = (m_Dir / "model" / "missing.png").string();
    EXPECT_EQ(messages, "tool: cannot convert texture " + missing + " for the software renderer: not found\n");
    std::ifstream in(copy);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("\"map\" \"" + missing + "\""), std::string::npos) << text;
    std::string problem;
    EXPECT_FALSE(SoftCopy::ConvertTexture(missing, (m_Dir / "x.tga").string(), &problem));
    EXPECT_EQ(problem, "not found");
}

} // namespace

namespace
{

TEST(MorphShapes, HidesTheShapesAfterTheFirstOfEveryMorph)
{
    struct Case
    {
        const char* szName;
        bool bVisible;
    } cases[] = {
        {"heart_morph01", true},   {"heart_morph02", false},
        {"cabo01_morph03", false}, {"arteria01_morph05", false},
        {"cubo_morph10", false},   {"valve", true},
        {"x_morph", true},         {"x_morphs2", true},
        {"x_morph2b", true},       {"a_morph02_morph01", true},
        {"_morph00", true},
    };
    Scene scene(NULL);
    for (const Case& c : cases)
        scene.AddMesh(TRACKED_NEW Mesh(c.szName));
    Morphs::HideLaterShapes(&scene);
    List<Mesh*>& meshes = scene.GetMeshes();
    size_t i = 0;
    for (List<Mesh*>::Iterator it = meshes.Begin(); it != meshes.End(); it++, i++)
        EXPECT_EQ((*it)->m_iVisible != 0, cases[i].bVisible) << cases[i].szName;
    EXPECT_EQ(i, std::size(cases));
}

} // namespace
