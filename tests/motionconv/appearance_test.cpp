// Outside models drawn as their authors made them: lit when the file has no light, in their
// vertex colours, shaded without normals of their own, opaque where the file means opaque,
// converted when an OBJ file's materials are missing, with textures named by another machine's
// paths, and with metallic-roughness or specular-glossiness materials in Blinn terms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/motion/soft/renderdevicesoft.h"
#include "tests/motionconv/convtest.h"
#include "tools/common/framing.h"
#include "tools/common/memoryapp.h"
#include "tools/common/softcopy.h"
#include "tools/motionconv/pictures.h"

namespace
{

namespace fs = std::filesystem;

const std::string kModels = "/usr/share/assimp/models/";
constexpr DWORD kWidth = 160, kHeight = 120;

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

const Conv::MaterialData* FindMaterial(const Conv::ModelData& model, const std::string& name)
{
    for (const Conv::MaterialData& mat : model.materials)
        if (mat.name == name)
            return &mat;
    return nullptr;
}

// The material the first mesh draws with.
const Conv::MaterialData& MeshMaterial(const Conv::ModelData& model)
{
    const Conv::MaterialData* pMat = FindMaterial(model, model.meshes.at(0).material);
    if (pMat == nullptr)
        throw std::runtime_error("the mesh has no standard material");
    return *pMat;
}

// The unit box as OBJ, one normal a face; colour gives the vertex colour of a corner ("" for
// none), head comes first (mtllib, usemtl).
std::string ObjBox(const std::string& head, const std::function<std::string(int x, int y, int z)>& colour)
{
    std::string obj = head;
    for (int i = 0; i < 8; i++)
    {
        const int x = i & 1, y = (i >> 1) & 1, z = (i >> 2) & 1;
        obj += std::string("v ") + std::to_string(x) + std::string(" ") + std::to_string(y) + std::string(" ") +
               std::to_string(z);
        const std::string c = colour ? colour(x, y, z) : "";
        obj += (c.empty() ? "" : " " + c) + "\n";
    }
    obj += "vn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\nvn 0 0 -1\nvn 0 0 1\n";
    // Corners (1-based) of each face, counter-clockwise seen from outside.
    const int faces[6][4] = {{1, 5, 7, 3}, {2, 4, 8, 6}, {1, 2, 6, 5}, {3, 7, 8, 4}, {1, 3, 4, 2}, {5, 6, 8, 7}};
    for (int f = 0; f < 6; f++)
    {
        obj += "f";
        for (int c = 0; c < 4; c++)
            obj += std::string(" ") + std::to_string(faces[f][c]) + std::string("//") + std::to_string(f + 1);
        obj += "\n";
    }
    return obj;
}

// The same box as a PLY scan: shared corners, no normals.
const char* const kPlyBox = "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
                            "property float z\nelement face 6\nproperty list uchar int vertex_indices\nend_header\n"
                            "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n"
                            "4 0 4 6 2\n4 1 3 7 5\n4 0 1 5 4\n4 2 6 7 3\n4 0 2 3 1\n4 4 5 7 6\n";

// Softrender's picture of a model (its default orbit, 35 degrees round and 25 up) and the
// colour (0 to 1 a channel) at the centres of the three box faces that view sees.
std::array<Vector3, 3> SeenFaces(const std::string& model, const fs::path& scratch)
{
    std::array<Vector3, 3> faces{};
    const std::string copy = SoftCopy::CopyModel(model.c_str(), scratch, "test");
    MemoryBufferApp app(kWidth, kHeight);
    app.ClearBuffers(0);
    RenderDeviceSoft device(&app);
    Scene scene(&device);
    if (!scene.Load(copy.c_str()))
        return faces;
    scene.Animate(0.0f);
    device.SetRenderState(RS_TEXTURE, 1);
    device.SetRenderState(RS_PERSPECTIVE, 1);
    const float fAspect = static_cast<float>(kWidth) / kHeight;
    Framing::SetSoftwareView(&device, &scene, true, 35.0f, 25.0f, fAspect);
    device.BeginScene();
    device.RenderScene(&scene);
    device.EndScene();
    const std::vector<uint32_t> pixels = app.Pixels();

    // The same view as SetSoftwareView's, to find the faces in the picture.
    Bounds bounds;
    Framing::SceneBounds(&scene, Framing::Meshes::All, bounds);
    const float fRadius = bounds.Radius();
    const CameraView view = Framing::Orbit(bounds, 35.0f, 25.0f, fRadius * 2.8f);
    const float fDistance = Length(view.vEye - view.vTarget);
    const Matrix viewProj = LookAtRH(view.vEye, view.vTarget, Vector3(0, 0, 1)) *
                            PerspectiveFovRH(45.0f, fAspect, fDistance * 0.01f, fDistance + fRadius * 4.0f);
    const Vector3 vCentre = bounds.Centre(), vHalf = (bounds.vMax - bounds.vMin) * 0.5f;
    const Vector3 axes[3] = {Vector3(vHalf.x, 0, 0), Vector3(0, vHalf.y, 0), Vector3(0, 0, vHalf.z)};
    for (int f = 0; f < 3; f++)
    {
        const Vector4 clip = TransformPoint4(viewProj, vCentre + axes[f]);
        const int px = static_cast<int>((clip.x / clip.w + 1.0f) * 0.5f * kWidth);
        const int py = static_cast<int>((1.0f - clip.y / clip.w) * 0.5f * kHeight);
        Vector3 sum(0.0f);
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++)
            {
                const uint32_t p = pixels.at(static_cast<size_t>(py + dy) * kWidth + (px + dx));
                sum += Vector3(((p >> 16) & 255) / 255.0f, ((p >> 8) & 255) / 255.0f, (p & 255) / 255.0f);
            }
        faces[f] = sum * (1.0f / 25.0f);
    }
    return faces;
}

float Brightness(const Vector3& c)
{
    return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
}

using AppearanceTest = ConvTest;

// A file without lights gets a rig that gives each face the default view sees a shade of its
// own, none near black; a scan without normals gets flat sides on its box, not one face's
// normal at each shared corner.
TEST_F(AppearanceTest, ModelsWithoutLightsOrNormalsShowTheirShape)
{
    const struct
    {
        const char* szName;
        std::string text;
        bool bNormals;
    } cases[] = {
        {"box.obj", ObjBox("", nullptr), true},
        {"scan.ply", kPlyBox, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szName);
        const fs::path source = Dir() / c.szName;
        WriteText(source, c.text);
        const std::string model = (Dir() / (fs::path(c.szName).stem().string() + ".mm")).string();
        Conv::ImportResult result;
        ASSERT_TRUE(Convert(source.string(), model, "", result)) << LastError();
        // The Direct3D renderer lights with the first two lights only.
        EXPECT_EQ(result.model.lights.size(), 2u);
        EXPECT_TRUE(Contains(result.warnings, "no light in the file")) << Lines(result.warnings);
        EXPECT_EQ(Contains(result.warnings, "no normals"), !c.bNormals) << Lines(result.warnings);
        for (const Conv::MeshData& mesh : result.model.meshes)
            for (const Triangle& t : mesh.triangles)
            {
                const Vertex& a = mesh.vertices[t.i0];
                const Vertex& b = mesh.vertices[t.i1];
                const Vertex& d = mesh.vertices[t.i2];
                Vector3 vFace =
                    Cross(Vector3(b.x - a.x, b.y - a.y, b.z - a.z), Vector3(d.x - a.x, d.y - a.y, d.z - a.z));
                Normalize(vFace);
                for (const Vertex* v : {&a, &b, &d})
                    ASSERT_GT(Dot(vFace, Vector3(v->nx, v->ny, v->nz)), 0.999f) << "a box side is not flat";
            }
        const std::array<Vector3, 3> faces = SeenFaces(model, Dir() / "soft");
        SCOPED_TRACE("faces " + std::to_string(Brightness(faces[0])) + " " + std::to_string(Brightness(faces[1])) +
                     " " + std::to_string(Brightness(faces[2])));
        float fMean = 0.0f;
        for (int i = 0; i < 3; i++)
        {
            const float fI = Brightness(faces[i]);
            fMean += fI / 3.0f;
            EXPECT_GT(fI, 0.15f) << "face " << i << " is nearly black";
            EXPECT_LT(fI, 0.98f) << "face " << i << " is washed out";
            for (int j = 0; j < i; j++)
                EXPECT_GT(std::fabs(fI - Brightness(faces[j])), 0.04f) << "faces " << i << " and " << j << " alike";
        }
        EXPECT_GT(fMean, 0.25f);
    }
}

// With a camera in the file the rig lights the side that camera sees, not the default view's.
TEST_F(AppearanceTest, TheLightRigFacesTheFilesCamera)
{
    const fs::path source = Dir() / "camera.dae";
    WriteText(source,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/"
              "COLLADASchema\" version=\"1.4.1\"><asset><up_axis>Z_UP</up_axis></asset><library_cameras><camera "
              "id=\"cam\"><optics><technique_common><perspective><yfov>45</yfov><znear>0.1</znear><zfar>100</zfar>"
              "</perspective></technique_common></optics></camera></library_cameras><library_geometries><geometry "
              "id=\"g\"><mesh><source id=\"p\"><float_array id=\"a\" count=\"9\">0 0 0 1 0 0 0 0 1</float_array>"
              "<technique_common><accessor source=\"#a\" count=\"3\" stride=\"3\"><param name=\"X\" "
              "type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor>"
              "</technique_common></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/>"
              "</vertices><triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2"
              "</p></triangles></mesh></geometry></library_geometries><library_visual_scenes><visual_scene "
              "id=\"s\"><node id=\"tri\"><instance_geometry url=\"#g\"/></node><node id=\"eye\" name=\"eye\">"
              "<translate>0.5 -10 0.5</translate><rotate>1 0 0 90</rotate><instance_camera url=\"#cam\"/></node>"
              "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene>"
              "</COLLADA>\n");
    Conv::ImportResult result;
    ASSERT_TRUE(Convert(source.string(), (Dir() / "camera.mm").string(), "", result)) << LastError();
    ASSERT_EQ(result.model.lights.size(), 2u);
    // The camera looks from -Y; the default view comes from +X, +Y.
    for (const Conv::LightData& light : result.model.lights)
    {
        Vector3 vFromCentre = GetTranslation(light.local) - Vector3(0.5f, 0.0f, 0.5f);
        Normalize(vFromCentre);
        EXPECT_LT(vFromCentre.y, -0.45f) << light.name;
    }
}

// Neither renderer draws vertex colours: one colour becomes the material's diffuse colour
// exactly, varying ones their average, with a warning that says what was dropped.
TEST_F(AppearanceTest, VertexColoursTintTheMaterial)
{
    const struct
    {
        const char* szName;
        std::function<std::string(int, int, int)> colour;
        Vector3 vDiffuse; // of the mesh's material, OBJ's default diffuse being 0.6
        bool bWarning;
    } cases[] = {
        {"red.obj", [](int, int, int) { return std::string("1 0 0"); }, Vector3(0.6f, 0.0f, 0.0f), false},
        {"gradient.obj", [](int x, int, int) { return std::string(x ? "1 0 0" : "0 0 1"); }, Vector3(0.3f, 0.0f, 0.3f),
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szName);
        const fs::path source = Dir() / c.szName;
        WriteText(source, ObjBox("", c.colour));
        const std::string model = (Dir() / (fs::path(c.szName).stem().string() + ".mm")).string();
        Conv::ImportResult result;
        ASSERT_TRUE(Convert(source.string(), model, "", result)) << LastError();
        const Conv::MaterialData& mat = MeshMaterial(result.model);
        EXPECT_NEAR(mat.vDiffuse.x, c.vDiffuse.x, 1e-5f);
        EXPECT_NEAR(mat.vDiffuse.y, c.vDiffuse.y, 1e-5f);
        EXPECT_NEAR(mat.vDiffuse.z, c.vDiffuse.z, 1e-5f);
        EXPECT_EQ(Contains(result.warnings, "vertex colours"), c.bWarning) << Lines(result.warnings);
        if (c.bWarning)
            continue;
        for (const Vector3& face : SeenFaces(model, Dir() / "soft"))
        {
            EXPECT_GT(face.x, 0.1f);
            EXPECT_LT(face.y, face.x * 0.3f);
            EXPECT_LT(face.z, face.x * 0.3f);
        }
    }
}

// A triangle with one phong effect whose transparency is given by <transparent> (opaque
// attribute, colour) and <transparency>.
std::string ColladaEffect(const std::string& id, const std::string& opaque, const std::string& colour,
                          const std::string& transparency)
{
    return "<effect id=\"" + id + "-fx\"><profile_COMMON><technique sid=\"t\"><phong>" +
           "<diffuse><color>0.8 0.2 0.2 1</color></diffuse><transparent" +
           (opaque.empty() ? "" : " opaque=\"" + opaque + "\"") + "><color>" + colour + "</color></transparent>" +
           "<transparency><float>" + transparency + "</float></transparency></phong></technique></profile_COMMON>" +
           "</effect>";
}

struct ColladaMaterial
{
    std::string opaque, colour, transparency;
    float fOpacity; // expected
};

std::string ColladaFile(const std::vector<ColladaMaterial>& materials)
{
    std::string effects, library, geometries, nodes;
    for (size_t i = 0; i < materials.size(); i++)
    {
        const std::string id = std::string("m") + std::to_string(i);
        effects += ColladaEffect(id, materials[i].opaque, materials[i].colour, materials[i].transparency);
        library +=
            "<material id=\"" + id + "\" name=\"" + id + "\"><instance_effect url=\"#" + id + "-fx\"/></material>";
        geometries += "<geometry id=\"g" + id + "\"><mesh><source id=\"p" + id + "\"><float_array id=\"a" + id +
                      "\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array><technique_common><accessor source=\"#a" + id +
                      "\" count=\"3\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" " +
                      "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source>" +
                      "<vertices id=\"v" + id + "\"><input semantic=\"POSITION\" source=\"#p" + id +
                      "\"/></vertices><triangles count=\"1\" material=\"s\"><input semantic=\"VERTEX\" source=\"#v" +
                      id + "\" offset=\"0\"/><p>0 1 2</p></triangles></mesh></geometry>";
        nodes += "<node id=\"n" + id + std::string("\"><translate>") + std::to_string(i * 2) + " 0 0</translate>" +
                 "<instance_geometry url=\"#g" + id + "\"><bind_material><technique_common><instance_material " +
                 "symbol=\"s\" target=\"#" + id + "\"/></technique_common></bind_material></instance_geometry></node>";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA "
           "xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\"><asset><up_axis>Z_UP</up_axis>"
           "</asset><library_effects>" +
           effects + "</library_effects><library_materials>" + library + "</library_materials><library_geometries>" +
           geometries + "</library_geometries><library_visual_scenes><visual_scene id=\"s\">" + nodes +
           "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n";
}

// Each of Collada's four conventions as the standard has it; a file that by the standard has
// only invisible materials was written with transparency meaning how transparent (0 opaque).
TEST_F(AppearanceTest, ColladaTransparencyAsTheFileMeansIt)
{
    const struct
    {
        const char* szWhat;
        std::vector<ColladaMaterial> materials;
    } files[] = {
        {"A_ONE by default: opaque, and the alpha scaled",
         {{"", "1 1 1 1", "1", 1.0f}, {"A_ONE", "1 1 1 0.3", "1", 0.3f}, {"A_ONE", "1 1 1 1", "0", 0.0f}}},
        {"RGB_ZERO: the colour's luminance is transparency",
         {{"RGB_ZERO", "0 0 0 1", "1", 1.0f}, {"RGB_ZERO", "0.5 0.5 0.5 1", "1", 0.5f}}},
        {"A_ZERO and RGB_ONE (1.5)", {{"A_ZERO", "1 1 1 0", "1", 1.0f}, {"RGB_ONE", "0 0 0 1", "1", 0.0f}}},
        {"written with 0 meaning opaque", {{"", "1 1 1 1", "0", 1.0f}, {"", "1 1 1 1", "0.25", 0.75f}}},
    };
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.szWhat);
        const fs::path source = Dir() / "t.dae";
        WriteText(source, ColladaFile(file.materials));
        Conv::ImportResult result;
        ASSERT_TRUE(Convert(source.string(), (Dir() / "t.mm").string(), "", result)) << LastError();
        for (size_t i = 0; i < file.materials.size(); i++)
        {
            const Conv::MaterialData* pMat = FindMaterial(result.model, std::string("m") + std::to_string(i));
            ASSERT_NE(pMat, nullptr) << i;
            EXPECT_NEAR(pMat->fOpacity, file.materials[i].fOpacity, 1e-5f) << "material " << i;
        }
    }

    // The package's three teapots, written by the FBX COLLADA exporter: all drawn (the third's
    // "0,200000" reads as 0 in Assimp, the decimal comma ending the number).
    if (!fs::exists(kModels + "Collada/teapots.DAE"))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    Conv::ImportResult result;
    ASSERT_TRUE(Convert(kModels + "Collada/teapots.DAE", (Dir() / "teapots.mm").string(), "", result)) << LastError();
    ASSERT_EQ(result.model.materials.size(), 3u);
    for (const Conv::MaterialData& mat : result.model.materials)
        EXPECT_EQ(mat.fOpacity, 1.0f) << mat.name;
}

// OBJ files whose materials are not to be found convert with Assimp's grey stand-in, and one
// warning names the materials.
TEST_F(AppearanceTest, ObjMaterialsThatCannotBeFoundConvertWithADefault)
{
    WriteText(Dir() / "lib.mtl", "newmtl Known\nKd 0.2 0.4 0.8\n");
    const struct
    {
        const char* szWhat;
        std::string head;
        std::string named; // in the warning
    } cases[] = {
        {"no material library", "usemtl Default\n", "\"Default\""},
        {"a library that is not there", "mtllib gone.mtl\nusemtl Red\n",
         "\"Red\" not found: the material library \"gone.mtl\" is missing"},
        {"a name the library lacks", "mtllib lib.mtl\nusemtl Known\nusemtl Other\n", "\"Other\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szWhat);
        const fs::path source = Dir() / "m.obj";
        WriteText(source, ObjBox(c.head, nullptr));
        Conv::ImportResult result;
        ASSERT_TRUE(Convert(source.string(), (Dir() / "m.mm").string(), "", result)) << LastError();
        const size_t lines = std::count_if(result.warnings.begin(), result.warnings.end(),
                                           [](const std::string& line) { return line.find("material") == 0; });
        EXPECT_EQ(lines, 1u) << Lines(result.warnings);
        EXPECT_TRUE(Contains(result.warnings, c.named)) << Lines(result.warnings);
        EXPECT_FALSE(result.model.meshes.empty());
    }
    // The tool converts such a file too (render, softrender and viewer read through it).
    if (!fs::exists(kModels + "OBJ/box.obj"))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    const RunResult run = RunTool({kModels + "OBJ/box.obj", "-o", (Dir() / "box.mm").string()});
    EXPECT_EQ(run.iExit, 0) << run.err;
    EXPECT_NE(run.err.find("\"Default\""), std::string::npos) << run.err;
}

// A texture named by a path of the machine that wrote the file is looked for beside it by its
// name, in any case; a warning says which file was read instead.
TEST_F(AppearanceTest, TexturesNamedByForeignPathsAreFoundBeside)
{
    Conv::Picture picture;
    picture.width = picture.height = 2;
    picture.rgba.assign(16, 200);
    const std::vector<uint8_t> png = Conv::EncodePng(picture);
    fs::create_directories(Dir() / "out");
    std::ofstream(Dir() / "wood.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    const struct
    {
        std::string reference;
        bool bFound, bWarned;
    } cases[] = {
        {"wood.png", true, false},
        {"D:\\art\\maps\\Wood.PNG", true, true},
        {"/home/artist/maps/wood.png", true, true},
        {"maps\\WOOD.png", true, true},
        {"D:\\art\\maps\\oak.png", false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reference);
        WriteText(Dir() / "m.mtl", "newmtl Wood\nKd 1 1 1\nmap_Kd " + c.reference + "\n");
        WriteText(Dir() / "m.obj", ObjBox("mtllib m.mtl\nusemtl Wood\n", nullptr));
        Conv::ImportResult result;
        ASSERT_TRUE(Convert((Dir() / "m.obj").string(), (Dir() / "out" / "m.mm").string(), "", result)) << LastError();
        EXPECT_EQ(MeshMaterial(result.model).textures.size(), c.bFound ? 1u : 0u);
        EXPECT_EQ(Contains(result.warnings, c.reference), c.bWarned) << Lines(result.warnings);
        if (c.bFound && c.bWarned)
        {
            EXPECT_TRUE(Contains(result.warnings, "read \"wood.png\"")) << Lines(result.warnings);
        }
    }
}

// One triangle in glTF with the given material JSON.
std::string GltfTriangle(const std::string& material, const std::string& extensionsUsed)
{
    return R"({"asset":{"version":"2.0"},)" + extensionsUsed +
           R"("scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"material":0}]}],)"
           R"("materials":[)" +
           material +
           R"(],"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
           R"("min":[0,0,0],"max":[1,1,0]}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
           R"("buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)"
           R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]})";
}

// Metallic-roughness and specular-glossiness in Blinn terms: a dielectric as the glTF export
// writes the engine's materials (so they read back as they were), a metal with its coloured
// highlight and darkened diffuse, and specular-glossiness by its own factors, not the
// metallic-roughness defaults Assimp adds beside them.
TEST_F(AppearanceTest, PhysicallyBasedMaterialsInBlinnTerms)
{
    const struct
    {
        const char* szWhat;
        std::string gltf;
        Vector3 vDiffuse, vSpecular;
        float fGlossiness, fSpecularLevel;
    } cases[] = {
        {"dielectric",
         GltfTriangle(R"({"pbrMetallicRoughness":{"baseColorFactor":[0.5,0.5,0.5,1],"metallicFactor":0,)"
                      R"("roughnessFactor":0.4}})",
                      ""),
         Vector3(0.5f), Vector3(1.0f), 0.6f, 0.5f * 0.6f * 0.6f},
        {"metal",
         GltfTriangle(R"({"pbrMetallicRoughness":{"baseColorFactor":[1,0.8,0.2,1],"metallicFactor":1,)"
                      R"("roughnessFactor":0.2}})",
                      ""),
         Vector3(0.25f, 0.2f, 0.05f), Vector3(1.0f, 0.8f, 0.2f), 0.8f, 0.8f * 0.8f},
        {"specular-glossiness",
         GltfTriangle(R"({"extensions":{"KHR_materials_pbrSpecularGlossiness":{"diffuseFactor":[0.5,0.5,0.5,1],)"
                      R"("specularFactor":[0.2,0.2,0.2],"glossinessFactor":0.9}}})",
                      R"("extensionsUsed":["KHR_materials_pbrSpecularGlossiness"],)"),
         Vector3(0.5f), Vector3(0.2f), 0.9f, 0.5f * 0.9f * 0.9f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szWhat);
        WriteText(Dir() / "m.gltf", c.gltf);
        Conv::ImportResult result;
        ASSERT_TRUE(Convert((Dir() / "m.gltf").string(), (Dir() / "m.mm").string(), "", result)) << LastError();
        const Conv::MaterialData& mat = MeshMaterial(result.model);
        for (int i = 0; i < 3; i++)
        {
            EXPECT_NEAR((&mat.vDiffuse.x)[i], (&c.vDiffuse.x)[i], 1e-5f) << "diffuse " << i;
            EXPECT_NEAR((&mat.vSpecular.x)[i], (&c.vSpecular.x)[i], 1e-5f) << "specular " << i;
        }
        EXPECT_NEAR(mat.fGlossiness, c.fGlossiness, 1e-5f);
        EXPECT_NEAR(mat.fSpecularLevel, c.fSpecularLevel, 1e-5f);
    }
}

} // namespace
