// The model file: a fixture with every block kind, the reading rules, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "tests/support/messages.h"
#include "tests/support/nulldevice.h"
#include "testutil.h"

namespace
{

class ModelFile : public testing::Test
{
protected:
    // Loads text written to a temporary .mm file; returns the load's result and keeps its output.
    bool LoadText(const std::string& text, const std::string& name = "model.mm")
    {
        // WriteTempFile puts the text in a temporary file under the given name, and the path is
        // kept so that tests can build expected messages that quote it.
        m_Path = WriteTempFile(name, text);
        bool bOk = false;
        // MessagesOf collects everything printed while the lambda runs; the load's result leaves
        // the lambda through bOk, which is captured by reference.
        m_Output = MessagesOf([&] { bOk = m_Scene.Load(m_Path.c_str()); });
        return bOk;
    }

    NullTexture* LoadedTexture(const char* szName)
    {
        // The scene's textures are looked up by full data path, so the name is resolved the same
        // way here. The cast assumes each texture was made by the NullDevice the scene was given.
        return static_cast<NullTexture*>(m_Scene.FindTexture(DataPath(szName).c_str()));
    }

    // Members are built in declaration order: the application first, then the device that points
    // at it, then the scene on that device. Reordering these lines would hand a member an object
    // that is not constructed yet.
    ApplicationD3D m_App;
    NullDevice m_Device{&m_App};
    Scene m_Scene{&m_Device};
    std::string m_Path;
    std::string m_Output;
};

// The header the loader accepts: the signature line, one comment line, the version line with 107,
// and three more comment lines. Version 106, or no version line at all, fails the whole file (see
// FileLevelFailuresPrintTheirMessages).
const char* const kHead = "MotionModelASCII\n// comment\n\tVersion: 107\n// a\n// b\n// c\n";

// A Helper block named H with an empty parent name, a comment line, then four rows of three
// numbers for its local matrix. The fourth row is the translation, as the ring test below shows
// when it adds 1 and 2 to give 3.
const char* const kHelper = "Helper{\n\t\"H\"\n\t\"\"\n\t// m\n\t1 0 0\n\t0 1 0\n\t0 0 1\n\t0 0 0\n}\n";

// A one-triangle mesh with the given triangle and vertex sections.
std::string MeshBlock(const std::string& body, const std::string& name = "M")
{
    // Each block line is tab-indented, and the block ends with "}" on its own line. After the four
    // matrix rows comes the material name "Mat", which no block in these texts defines.
    return "Mesh{\n\t\"" + name + "\"\n\t\"\"\n\t// m\n\t1 0 0\n\t0 1 0\n\t0 0 1\n\t0 0 0\n\t\"Mat\"\n" + body + "}\n";
}

// The last number of a triangle line is its sub-material index (wSubMaterial); the first three are
// vertex indices.
const char* const kTriangle = "\tNumTexChannels: 1\n\tTriangles: 1\n\t0 1 2 0\n";
// Each vertex line is one integer, which becomes the vertex tag, followed by eleven numbers. This
// is the count the loader expects; the "short vertex line" case gives fewer and fails the block.
const char* const kVertices = "\tVertices: 3\n\t0 0 0 0 0 0 1 1 1 1 0 0\n\t0 1 0 0 0 0 1 1 1 1 0 0\n\t"
                              "0 0 1 0 0 0 1 1 1 1 0 0\n";

} // namespace

TEST_F(ModelFile, FixtureHoldsEveryBlockInLoadOrder)
{
    const std::string path = DataPath("scene.mm");
    ASSERT_TRUE(m_Scene.Load(path.c_str()));
    // The name keeps the file's base name, but its extension comes back in capitals.
    EXPECT_STREQ(m_Scene.GetName().CStr(), "scene.MM");
    EXPECT_STREQ(m_Scene.GetPath().CStr(), MOTION_TEST_DATA);

    // The Camera{ block and the Mesh{ line inside it are skipped.
    std::vector<std::string> names;
    // Objects come back in file order, and both objects called Root are kept, so duplicate names
    // are not merged.
    for (List<Object*>::Iterator it = m_Scene.GetObjects().Begin(); it != m_Scene.GetObjects().End(); it++)
        names.push_back((*it)->m_Name.CStr());
    EXPECT_EQ(names, (std::vector<std::string>{"Root", "Plate", "Mirror", "Omni01", "Bone01", "Root"}));
    EXPECT_EQ(m_Scene.GetMeshes().Count(), 2u);
    EXPECT_EQ(m_Scene.GetHelpers().Count(), 2u);
    EXPECT_EQ(m_Scene.GetMaterials().Count(), 3u);

    // Pattern lines indented by blanks, tabs or nothing all read.
    Mesh* pPlate = m_Scene.FindMesh("Plate");
    ASSERT_NE(pPlate, nullptr);
    EXPECT_EQ(pPlate->m_LocalMatrix.m[14], 5.0f);
    // The file gives three numbers per row, so the fourth column, 1 here, is filled in rather than
    // read.
    EXPECT_EQ(pPlate->m_LocalMatrix.m[15], 1.0f);
    EXPECT_EQ(pPlate->m_dwNumTriangles, 5u);
    EXPECT_EQ(pPlate->m_dwNumVertices, 4u);
    EXPECT_EQ(pPlate->m_iTexChannels, 1);
    // There is one tangent frame per vertex: four vertices give four frames.
    EXPECT_EQ(pPlate->m_TangentFrames.Size(), 4u);
    EXPECT_EQ(pPlate->m_vBoundsMax.y, 1.0f);
    EXPECT_EQ(pPlate->m_pTriangles[2].i1, 3);
    EXPECT_EQ(pPlate->m_pTriangles[4].wSubMaterial, 7);
}

TEST_F(ModelFile, MirroredMatrixReversesTrianglesAndTheirNormals)
{
    ASSERT_TRUE(m_Scene.Load(DataPath("scene.mm").c_str()));
    Mesh* pMirror = m_Scene.FindMesh("Mirror");
    ASSERT_NE(pMirror, nullptr);
    const Triangle& tri = pMirror->m_pTriangles[0];
    // Mirror's matrix mirrors (world m[0] is -1), and the loader reverses the triangle's index
    // order so that its winding and face normal follow the mirror.
    EXPECT_EQ(tri.i0, 2);
    EXPECT_EQ(tri.i1, 1);
    EXPECT_EQ(tri.i2, 0);
    EXPECT_EQ(pMirror->m_pFaceNormals[0].z, -1.0f);
    // Zero texture channels is accepted; more than one fails the block (see the test with two
    // channels).
    EXPECT_EQ(pMirror->m_iTexChannels, 0);
    // m_piVertexTags keeps the leading integer of each vertex line.
    EXPECT_EQ(pMirror->m_piVertexTags[2], 9);
    EXPECT_FLOAT_EQ(pMirror->m_pVertices[1].g, 0.5f);
}

TEST_F(ModelFile, NamesResolveAfterTheLastBlock)
{
    ASSERT_TRUE(m_Scene.Load(DataPath("scene.mm").c_str()));
    Object* pRoot = m_Scene.FindObject("Root");
    Mesh* pPlate = m_Scene.FindMesh("Plate");
    Mesh* pMirror = m_Scene.FindMesh("Mirror");

    // Two objects are called Root: the first one is found and becomes the parent.
    EXPECT_EQ(pRoot, m_Scene.GetObjects().First()->m_data);
    EXPECT_EQ(pPlate->m_pParent, pRoot);
    EXPECT_EQ(pMirror->m_pParent, pPlate);
    EXPECT_EQ(pRoot->m_Children.Count(), 2u);
    EXPECT_EQ(m_Scene.FindBone("Bone01")->m_pParent, nullptr);

    // World = local * parent local * ...; the animated matrices start as the loaded ones.
    EXPECT_EQ(GetTranslation(pMirror->m_WorldMatrix).x, 10.0f);
    EXPECT_EQ(GetTranslation(pMirror->m_WorldMatrix).z, 5.0f);
    EXPECT_EQ(pMirror->m_WorldMatrix.m[0], -1.0f);
    // memcmp compares the matrices byte by byte, so the animated copy must match to the bit, not
    // just within rounding.
    EXPECT_EQ(std::memcmp(&pMirror->m_AnimWorldMatrix, &pMirror->m_WorldMatrix, sizeof(Matrix)), 0);

    // Materials named before they were defined are found.
    EXPECT_EQ(pMirror->m_pMaterial, m_Scene.FindMaterial("Brick"));
    EXPECT_EQ(pPlate->m_pMaterial, m_Scene.FindMaterial("Multi"));
}

TEST_F(ModelFile, MultiMaterialSplitsTrianglesBySubMaterialIndex)
{
    ASSERT_TRUE(m_Scene.Load(DataPath("scene.mm").c_str()));
    Mesh* pPlate = m_Scene.FindMesh("Plate");
    Mesh* pMirror = m_Scene.FindMesh("Mirror");
    auto* pBrick = static_cast<StandardMaterial*>(m_Scene.FindMaterial("Brick"));
    auto* pStone = static_cast<StandardMaterial*>(m_Scene.FindMaterial("Stone"));
    auto* pMulti = static_cast<MultiMaterial*>(m_Scene.FindMaterial("Multi"));

    // An unresolved name still takes its slot as null. This keeps slot positions equal to the
    // triangles' sub-material indices.
    ASSERT_EQ(pMulti->m_aSubMaterials.Size(), 3u);
    EXPECT_EQ(pMulti->m_aSubMaterials[0], pBrick);
    EXPECT_EQ(pMulti->m_aSubMaterials[1], nullptr); // no material of that name
    EXPECT_EQ(pMulti->m_aSubMaterials[2], pStone);

    // Brick: the Plate's index-0 triangle, then all of Mirror (a standard material).
    ASSERT_EQ(pBrick->m_SubMeshes.Count(), 2u);
    SubMesh* pFirst = pBrick->m_SubMeshes.First()->m_data;
    EXPECT_EQ(pFirst->m_pMesh, pPlate);
    ASSERT_EQ(pFirst->m_Triangles.Count(), 1u);
    // SubMesh lists hold pointers into the mesh's own triangle array, not copies.
    EXPECT_EQ(pFirst->m_Triangles.First()->m_data, &pPlate->m_pTriangles[0]);
    // A mesh with a standard material joins that material as a single SubMesh.
    EXPECT_EQ(pBrick->m_SubMeshes.Last()->m_data->m_pMesh, pMirror);

    // Stone: the two index-2 triangles in order. Indices 1 (unresolved) and 7 (out of range)
    // join nothing.
    ASSERT_EQ(pStone->m_SubMeshes.Count(), 1u);
    SubMesh* pSub = pStone->m_SubMeshes.First()->m_data;
    ASSERT_EQ(pSub->m_Triangles.Count(), 2u);
    EXPECT_EQ(pSub->m_Triangles.First()->m_data, &pPlate->m_pTriangles[1]);
    EXPECT_EQ(pSub->m_Triangles.Last()->m_data, &pPlate->m_pTriangles[2]);
}

TEST_F(ModelFile, TexturesAreRequestedOnceAndShared)
{
    ASSERT_TRUE(m_Scene.Load(DataPath("scene.mm").c_str()));
    NullTexture* pBrick = LoadedTexture("textures/brick_d.tex");
    NullTexture* pGlow = LoadedTexture("textures/stone_g.tex");
    ASSERT_NE(pBrick, nullptr);
    ASSERT_NE(pGlow, nullptr);
    // Only two distinct texture files are named across the materials, so only two textures exist,
    // however many slots refer to them.
    EXPECT_EQ(m_Scene.GetTextures().Count(), 2u);
    EXPECT_EQ(pBrick->m_iLoads, 1);
    // The count stays 1 although three material slots point at this texture, so filling a slot
    // adds no counted reference.
    EXPECT_EQ(pBrick->GetRefCount(), 1);

    // Brick names the file twice and holds it twice; Stone finds it in the scene.
    auto* pBrickMat = static_cast<StandardMaterial*>(m_Scene.FindMaterial("Brick"));
    auto* pStoneMat = static_cast<StandardMaterial*>(m_Scene.FindMaterial("Stone"));
    ASSERT_EQ(pBrickMat->m_Textures.Count(), 2u);
    EXPECT_EQ(pBrickMat->m_Textures.First()->m_data, pBrick);
    EXPECT_EQ(pBrickMat->m_Textures.Last()->m_data, pBrick);
    EXPECT_EQ(pStoneMat->m_Textures.First()->m_data, pBrick);
    EXPECT_EQ(pStoneMat->m_Textures.Last()->m_data, pGlow);
}

TEST_F(ModelFile, MaterialAndLightValuesAreRead)
{
    ASSERT_TRUE(m_Scene.Load(DataPath("scene.mm").c_str()));
    auto* pMat = static_cast<StandardMaterial*>(m_Scene.FindMaterial("Brick"));
    EXPECT_EQ(pMat->m_iDoubleSided, 1);
    EXPECT_FLOAT_EQ(pMat->m_fOpacity, 0.5f);
    EXPECT_FLOAT_EQ(pMat->m_fGlossiness, 20.0f);
    EXPECT_FLOAT_EQ(pMat->m_fSpecularLevel, 0.25f);
    EXPECT_FLOAT_EQ(pMat->m_vEmissive.z, 0.3f);
    EXPECT_FLOAT_EQ(pMat->m_vAmbient.x, 0.4f);
    EXPECT_FLOAT_EQ(pMat->m_vDiffuse.y, 0.8f);
    EXPECT_FLOAT_EQ(pMat->m_vSpecular.z, 1.0f);

    Light* pLight = m_Scene.FindLight("Omni01");
    ASSERT_NE(pLight, nullptr);
    // The type comes from the block's type line, so a light called Omni01 can still be a spot
    // light.
    EXPECT_EQ(pLight->m_iType, LIGHT_SPOT);
    EXPECT_EQ(pLight->m_iDecay, DECAY_INVERSE_SQUARE);
    EXPECT_FLOAT_EQ(pLight->m_vColor.y, 0.5f);
    EXPECT_FLOAT_EQ(pLight->m_vDirection.z, -1.0f);
    EXPECT_FLOAT_EQ(pLight->m_fIntensity, 2.0f);
    EXPECT_FLOAT_EQ(pLight->m_fSpotInnerAngle, 30.0f);
    EXPECT_FLOAT_EQ(pLight->m_fSpotOuterAngle, 45.0f);
    EXPECT_FLOAT_EQ(pLight->m_fDecayRadius, 250.0f);
    EXPECT_FLOAT_EQ(pLight->m_vShadowColor.x, 0.1f);
    EXPECT_FLOAT_EQ(pLight->m_fShadowDensity, 0.75f);
    EXPECT_EQ(GetTranslation(pLight->m_AnimWorldMatrix).x, 10.0f);
}

TEST_F(ModelFile, WindowsLineEndsAndMissingIndentationRead)
{
    // The count and triangle lines in this body have no leading tab, which also tests that missing
    // indentation reads.
    std::string text =
        std::string(kHead) + kHelper + MeshBlock("NumTexChannels: 0\nTriangles: 1\n0 1 2 0\n" + std::string(kVertices));
    std::string crlf;
    // Every line feed becomes a carriage return and line feed, including those inside kHead,
    // kHelper and kVertices.
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // On failure, the captured messages are printed next to the assertion.
    ASSERT_TRUE(LoadText(crlf)) << m_Output;
    EXPECT_NE(m_Scene.FindHelper("H"), nullptr);
    Mesh* pMesh = m_Scene.FindMesh("M");
    ASSERT_NE(pMesh, nullptr);
    EXPECT_EQ(pMesh->m_dwNumVertices, 3u);
}

TEST_F(ModelFile, HeaderLinesCountOnlyInTheFirstColumn)
{
    // The indented header starts a skipped block that ends at its closing brace; an empty line
    // between blocks skips the block after it.
    const std::string text = std::string(kHead) + " " + MeshBlock(std::string(kTriangle) + kVertices, "Indented") +
                             "\n" + MeshBlock(std::string(kTriangle) + kVertices, "AfterBlank") +
                             MeshBlock(std::string(kTriangle) + kVertices, "Read");
    ASSERT_TRUE(LoadText(text)) << m_Output;
    EXPECT_EQ(m_Scene.FindMesh("Indented"), nullptr);
    EXPECT_EQ(m_Scene.FindMesh("AfterBlank"), nullptr);
    EXPECT_NE(m_Scene.FindMesh("Read"), nullptr);
}

// The closing line of the last block may be missing at the very end of the file (with or
// without the line feed before it): the block is kept, whatever its kind.
TEST_F(ModelFile, LastBlockWithoutItsClosingLineIsKept)
{
    // The helper stops right after its last matrix row: no line feed and no closing brace.
    const std::string helper = "Helper{\n\t\"H\"\n\t\"\"\n\t// m\n\t1 0 0\n\t0 1 0\n\t0 0 1\n\t0 0 0";
    const std::string mesh = MeshBlock(std::string(kTriangle) + kVertices);
    const std::string multi = "MultiMaterial{\n\t\"Multi\"\n\tNumSubMaterials: 1\n\t\"Mat\"\n";
    const std::string texts[] = {
        std::string(kHead) + helper + "\n",
        std::string(kHead) + helper,
        std::string(kHead) + kHelper + mesh.substr(0, mesh.size() - 2),
        std::string(kHead) + kHelper + multi,
    };
    for (const std::string& text : texts)
    {
        // A fresh Scene is used for each text, so objects from an earlier case cannot satisfy a
        // later one.
        Scene scene(&m_Device);
        const std::string path = WriteTempFile("nobrace.mm", text);
        bool bOk = false;
        const std::string output = MessagesOf([&] { bOk = scene.Load(path.c_str()); });
        EXPECT_TRUE(bOk) << text;
        // Keeping an unclosed last block prints nothing, not even a warning.
        EXPECT_EQ(output, "") << text;
        EXPECT_NE(scene.FindHelper("H"), nullptr) << text;
        // The mesh is expected exactly when the text holds a Mesh block. The same applies to the
        // material count below, where only the MultiMaterial block defines a material ("Mat" never
        // is).
        const bool bMesh = text.find("Mesh{") != std::string::npos;
        EXPECT_EQ(scene.FindMesh("M") != nullptr, bMesh) << text;
        const bool bMulti = text.find("MultiMaterial{") != std::string::npos;
        EXPECT_EQ(scene.GetMaterials().Count(), bMulti ? 1u : 0u) << text;
    }
}

TEST_F(ModelFile, SceneNameTakesTheExtensionInCapitals)
{
    ASSERT_TRUE(LoadText(std::string(kHead) + kHelper, "lower.mm"));
    EXPECT_STREQ(m_Scene.GetName().CStr(), "lower.MM");
    EXPECT_EQ(m_Output, "");
}

TEST_F(ModelFile, FileLevelFailuresPrintTheirMessages)
{
    struct Case
    {
        std::string name, text, message;
    };
    // The cases are a wrong version, a wrong signature, an empty file, a file that ends before its
    // version line, and bytes that are not text at all.
    const std::vector<Case> cases = {
        {"version.mm", "MotionModelASCII\n// c\n\tVersion: 106\n// a\n// b\n// c\n",
         "Motion Error: file \"%s\" has an invalid Motion Model version.\n"},
        {"signature.mm", "MotionModelBinary\n// c\n\tVersion: 107\n",
         "Motion Error: file \"%s\" has an invalid Motion Model signature.\n"},
        {"nosignature.mm", "", "Motion Error: file \"%s\" has an invalid Motion Model signature.\n"},
        {"noversion.mm", "MotionModelASCII\n// c\n",
         "Motion Error: file \"%s\" has an invalid Motion Model version.\n"},
        {"junk.mm", std::string("\x7f\x45\x4c\x46\x02\x01\x01\x00\xff\xfe", 10),
         "Motion Error: file \"%s\" has an invalid Motion Model signature.\n"},
    };
    for (const Case& c : cases)
    {
        Scene scene(&m_Device);
        const std::string path = WriteTempFile(c.name, c.text);
        bool bOk = true;
        const std::string output = MessagesOf([&] { bOk = scene.Load(path.c_str()); });
        // The message template's %s becomes the written path, and every file-level failure is
        // followed by the scene failure line.
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, path);
        expected += "Motion Error: failed loading scene \"" + path + "\".\n";
        EXPECT_FALSE(bOk) << c.name;
        EXPECT_EQ(output, expected) << c.name;
    }

    // A file that is not there, and names that are not .mm files at all.
    const std::string missing = testing::TempDir() + "missing.mm";
    EXPECT_EQ(MessagesOf([&] { EXPECT_FALSE(m_Scene.Load(missing.c_str())); }),
              "Motion Error: file \"" + missing + "\" not found.\nMotion Error: failed loading scene \"" + missing +
                  "\".\n");
    // A name with a second dot is refused as a format although it ends in .mm. Format messages end
    // without a line feed and are not followed by the scene failure line.
    EXPECT_EQ(MessagesOf([&] { EXPECT_FALSE(m_Scene.Load("media/x/a.b.mm")); }),
              "Motion Error: invalid scene format found in \"media/x/a.b.mm\".");
    EXPECT_EQ(MessagesOf([&] { EXPECT_FALSE(m_Scene.Load("media/x/logo.ma")); }),
              "Motion Error: invalid scene format found in \"media/x/logo.ma\".");
}

TEST_F(ModelFile, TooManyTextureChannelsFailsTheLoadNamingTheMesh)
{
    const std::string text =
        std::string(kHead) + kHelper +
        MeshBlock("\tNumTexChannels: 2\n\tTriangles: 1\n\t0 1 2 0\n" + std::string(kVertices), "Two");
    EXPECT_FALSE(LoadText(text));
    // The messages nest from the inside out: the mesh's own problem, then the block that failed,
    // then the scene.
    EXPECT_EQ(m_Output, "Motion Error: mesh \"Two\" has more than 1 texture channel per-vertex.\n"
                        "Motion Error: loading block \"Mesh{\" failed.\n"
                        "Motion Error: failed loading scene \"" +
                            m_Path + "\".\n");
    // What came before the failing block stays; the failed mesh does not.
    EXPECT_NE(m_Scene.FindHelper("H"), nullptr);
    // The helper before the failing block is kept, and the half-read mesh is not.
    EXPECT_EQ(m_Scene.FindMesh("Two"), nullptr);
}

TEST_F(ModelFile, MissingTextureFailsTheMaterial)
{
    const std::string text =
        std::string(kHead) +
        "Material{\n\t\"Mat\"\n\tDoubleSided: 0\n\tOpacity: 1\n\tGlossiness: 0\n\tSpecularLevel: 0\n"
        "\tEmissive: 0 0 0\n\tAmbient: 0 0 0\n\tDiffuse: 0 0 0\n\tSpecular: 0 0 0\n\tTextures: 1\n"
        "\t\"Diffuse\" \"nowhere.tex\"\n}\n";
    EXPECT_FALSE(LoadText(text));
    // The expected texture path joins the temporary directory to the name given in the Textures
    // line.
    const std::string texture = testing::TempDir() + "nowhere.tex";
    // "Test Error" is printed by the test device when it cannot open the file. The device's
    // failure then climbs through the texture, the block and the scene.
    EXPECT_EQ(m_Output, "Test Error: cannot open \"" + texture +
                            "\".\n"
                            "Motion Error: RenderDevice::CreateTexture() -> Failed.\n"
                            "Motion Error: failed loading texture \"" +
                            texture +
                            "\".\n"
                            "Motion Error: loading block \"Material{\" failed.\n"
                            "Motion Error: failed loading scene \"" +
                            m_Path + "\".\n");
    // Neither the failed material nor its failed texture is left in the scene.
    EXPECT_EQ(m_Scene.GetMaterials().Count(), 0u);
    EXPECT_EQ(m_Scene.GetTextures().Count(), 0u);
}

// Damaged files end in a clean failure of the block they damage, with nothing read out of bounds.
TEST_F(ModelFile, DamagedBlocksFailCleanly)
{
    struct Case
    {
        std::string name, block, header, detail;
    };
    // This is a complete material up to its Textures line, shared by the two texture cases, which
    // add damaged Textures lines.
    const std::string material = "Material{\n\t\"Mat\"\n\tDoubleSided: 0\n\tOpacity: 1\n\tGlossiness: 0\n"
                                 "\tSpecularLevel: 0\n\tEmissive: 0 0 0\n\tAmbient: 0 0 0\n\tDiffuse: 0 0 0\n"
                                 "\tSpecular: 0 0 0\n";
    // Only the three index cases print this detail line; every other case fails with just the
    // block and scene lines.
    const std::string outOfRange = "Motion Error: mesh \"M\" has a vertex index out of range.\n";
    // The index cases use 3 with three vertices (valid indices are 0 to 2), -1, and 65537, which a
    // 16-bit index could not hold. The huge counts exceed what the bytes left in the file could
    // describe.
    const std::vector<Case> cases = {
        {"truncated mesh", MeshBlock(kTriangle).substr(0, 60), "Mesh{", ""},
        {"vertices cut short", MeshBlock(std::string(kTriangle) + "\tVertices: 5\n\t0 0 0 0 0 0 1 1 1 1 0 0\n"),
         "Mesh{", ""},
        {"more triangles than lines",
         MeshBlock("\tNumTexChannels: 1\n\tTriangles: 3\n\t0 1 2 0\n" + std::string(kVertices)), "Mesh{", ""},
        {"negative count", MeshBlock("\tNumTexChannels: 1\n\tTriangles: -1\n" + std::string(kVertices)), "Mesh{", ""},
        {"huge count", MeshBlock("\tNumTexChannels: 1\n\tTriangles: 2000000000\n\t0 1 2 0\n" + std::string(kVertices)),
         "Mesh{", ""},
        {"huge vertex count", MeshBlock(std::string(kTriangle) + "\tVertices: 1500000000\n"), "Mesh{", ""},
        {"index at vertex count",
         MeshBlock("\tNumTexChannels: 1\n\tTriangles: 1\n\t0 1 3 0\n" + std::string(kVertices)), "Mesh{", outOfRange},
        {"negative index", MeshBlock("\tNumTexChannels: 1\n\tTriangles: 1\n\t0 -1 2 0\n" + std::string(kVertices)),
         "Mesh{", outOfRange},
        {"index beyond 16 bits",
         MeshBlock("\tNumTexChannels: 1\n\tTriangles: 1\n\t0 65537 2 0\n" + std::string(kVertices)), "Mesh{",
         outOfRange},
        {"short vertex line", MeshBlock(std::string(kTriangle) + "\tVertices: 3\n\t0 0 0 0 0 0 1\n"), "Mesh{", ""},
        {"name without quotes", "Helper{\n\tH\n\t\"\"\n\t// m\n\t1 0 0\n\t0 1 0\n\t0 0 1\n\t0 0 0\n}\n", "Helper{", ""},
        {"name with one quote", "Bone{\n\t\"B\n\t\"\"\n\t// m\n\t1 0 0\n\t0 1 0\n\t0 0 1\n\t0 0 0\n}\n", "Bone{", ""},
        {"matrix row cut", "Helper{\n\t\"H\"\n\t\"\"\n\t// m\n\t1 0\n", "Helper{", ""},
        {"light cut",
         "Light{\n\t\"L\"\n\t\"\"\n\t// m\n\t1 0 0\n\t0 1 0\n\t0 0 1\n\t0 0 0\n\t\"LIGHT_OMNI\"\n\tColor: 1 1\n",
         "Light{", ""},
        {"texture line with one name", material + "\tTextures: 1\n\t\"nowhere.tex\"\n}\n", "Material{", ""},
        {"negative texture count", material + "\tTextures: -4\n}\n", "Material{", ""},
        {"no sub-materials", "MultiMaterial{\n\t\"Multi\"\n\tNumSubMaterials: 0\n}\n", "MultiMaterial{", ""},
        {"sub-materials cut", "MultiMaterial{\n\t\"Multi\"\n\tNumSubMaterials: 4\n\t\"A\"\n", "MultiMaterial{", ""},
        {"huge sub-material count", "MultiMaterial{\n\t\"Multi\"\n\tNumSubMaterials: 2147483647\n\t\"A\"\n}\n",
         "MultiMaterial{", ""},
    };
    for (const Case& c : cases)
    {
        Scene scene(&m_Device);
        // kHelper always precedes the damaged block, so a surviving Helper H shows that a failure
        // drops only its own block.
        const std::string path = WriteTempFile("damaged.mm", std::string(kHead) + kHelper + c.block);
        bool bOk = true;
        const std::string output = MessagesOf([&] { bOk = scene.Load(path.c_str()); });
        EXPECT_FALSE(bOk) << c.name;
        EXPECT_EQ(output, c.detail + "Motion Error: loading block \"" + c.header +
                              "\" failed.\n"
                              "Motion Error: failed loading scene \"" +
                              path + "\".\n")
            << c.name;
        // Blocks read before the failure stay in the scene.
        EXPECT_NE(scene.FindHelper("H"), nullptr) << c.name;
    }
}

TEST_F(ModelFile, ParentNamesFormingARingStillGiveRoots)
{
    // A names B as parent and B names A, forming a ring, while C names itself. Their translations
    // are 1, 2 and 4.
    const std::string text = std::string(kHead) +
                             "Helper{\n\t\"A\"\n\t\"B\"\n\t// m\n\t1 0 0\n\t0 1 0\n\t0 0 1\n\t1 0 0\n}\n"
                             "Helper{\n\t\"B\"\n\t\"A\"\n\t// m\n\t1 0 0\n\t0 1 0\n\t0 0 1\n\t2 0 0\n}\n"
                             "Helper{\n\t\"C\"\n\t\"C\"\n\t// m\n\t1 0 0\n\t0 1 0\n\t0 0 1\n\t4 0 0\n}\n";
    ASSERT_TRUE(LoadText(text)) << m_Output;
    Object* pA = m_Scene.FindObject("A");
    Object* pB = m_Scene.FindObject("B");
    // The loader cuts the ring: A keeps B as its parent, B's link to A is dropped, and C's
    // self-link is dropped too.
    EXPECT_EQ(pA->m_pParent, pB);
    EXPECT_EQ(pB->m_pParent, nullptr);
    EXPECT_EQ(m_Scene.FindObject("C")->m_pParent, nullptr);
    // A's world x is its own 1 plus its parent B's 2, giving 3.
    EXPECT_EQ(GetTranslation(pA->m_WorldMatrix).x, 3.0f);
    // The call checks only that animating this hierarchy returns.
    m_Scene.Animate(0.0f);
}
