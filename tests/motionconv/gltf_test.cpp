// What the glTF export writes, read back from the document itself (tinygltf) or through a round
// trip to the engine's formats, on small scenes made for the case: morph targets against the
// written normals, the direction of spot lights, names in other code pages, and the key times of
// long animations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <tiny_gltf.h>

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "tests/motionconv/convtest.h"
#include "tools/motionconv/export/text.h"
#include "tools/motionconv/exporter.h"
#include "tools/motionconv/output.h"
#include "tools/motionconv/tracks.h"

namespace
{

namespace fs = std::filesystem;

Vertex MakeVertex(const Vector3& p, const Vector3& n)
{
    Vertex v{};
    v.x = p.x, v.y = p.y, v.z = p.z;
    v.nx = n.x, v.ny = n.y, v.nz = n.z;
    v.r = v.g = v.b = 1.0f;
    return v;
}

Conv::MeshData OneTriangle(const std::string& name, const std::string& parent = "",
                           const std::vector<Vector3>& normals = {Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f),
                                                                  Vector3(0.0f, 0.0f, 1.0f)})
{
    Conv::MeshData mesh;
    mesh.name = name;
    mesh.parent = parent;
    const Vector3 corners[3] = {Vector3(0.0f), Vector3(10.0f, 0.0f, 0.0f), Vector3(0.0f, 10.0f, 0.0f)};
    for (int i = 0; i < 3; i++)
        mesh.vertices.push_back(MakeVertex(corners[i], normals[i]));
    mesh.triangles.push_back(Triangle{0, 1, 2, 0});
    return mesh;
}

Quaternion AxisAngle(const Vector3& axis, float fRadians)
{
    const float s = std::sin(fRadians * 0.5f);
    return Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(fRadians * 0.5f));
}

Matrix Placed(const Vector3& position, const Quaternion& rotation)
{
    return Conv::PoseMatrix(Conv::Pose{position, rotation, Vector3(1.0f)});
}

// An accessor's floats (tightly packed, as the export writes them).
std::vector<float> FloatsOf(const tinygltf::Model& model, int iAccessor)
{
    const tinygltf::Accessor& accessor = model.accessors.at(iAccessor);
    const tinygltf::BufferView& view = model.bufferViews.at(accessor.bufferView);
    std::vector<float> values(accessor.count * tinygltf::GetNumComponentsInType(accessor.type));
    std::memcpy(values.data(), model.buffers.at(view.buffer).data.data() + view.byteOffset + accessor.byteOffset,
                values.size() * sizeof(float));
    return values;
}

class GltfDocumentTest : public ConvTest
{
protected:
    // Writes the scene as the engine's model (and animation) files in the test's folder; the
    // model's path. The animation, when given, is beside it as "source.ma".
    std::string WriteSource(const Conv::ModelData& model, const Conv::AnimationData* pAnimation = nullptr)
    {
        const Conv::OutputFiles files{(Dir() / "source.mm").string(), pAnimation ? (Dir() / "source.ma").string() : ""};
        std::string error;
        EXPECT_TRUE(Conv::WriteScene(model, pAnimation, files, error)) << error;
        return files.model;
    }

    // Exports the model (and animation) to the file name in the test's folder and reads the
    // document back with tinygltf; false when either fails.
    bool Export(const std::string& model, const std::string& animation, const std::string& name,
                tinygltf::Model& document)
    {
        const std::string path = (Dir() / name).string();
        std::vector<std::string> warnings;
        std::string error;
        if (!Conv::ExportGltf(model, animation, path, warnings, error))
        {
            ADD_FAILURE() << error;
            return false;
        }
        tinygltf::TinyGLTF reader;
        std::string warning;
        const bool bRead = fs::path(path).extension() == ".glb"
                               ? reader.LoadBinaryFromFile(&document, &error, &warning, path)
                               : reader.LoadASCIIFromFile(&document, &error, &warning, path);
        EXPECT_TRUE(bRead) << error;
        EXPECT_EQ(warning, "");
        return bRead;
    }
};

TEST_F(GltfDocumentTest, MorphTargetsTurnTheWrittenNormalsIntoTheShapesUnitNormals)
{
    // Base and shape normals of several lengths: the written base normals are unit length, so a
    // target at weight 1 must lead from them to the shape's normals made unit length.
    Conv::ModelData model;
    model.meshes.push_back(OneTriangle(
        "Blob_morph01", "", {Vector3(0.0f, 0.0f, 2.0f), Vector3(0.0f, 0.5f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)}));
    model.meshes.push_back(OneTriangle(
        "Blob_morph02", "", {Vector3(3.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 0.2f)}));
    const Vector3 expected[3] = {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f)};
    tinygltf::Model document;
    ASSERT_TRUE(Export(WriteSource(model), "", "morph.glb", document));
    ASSERT_EQ(document.meshes.size(), 1u);
    const tinygltf::Primitive& primitive = document.meshes[0].primitives.at(0);
    ASSERT_EQ(primitive.targets.size(), 1u);
    const std::vector<float> base = FloatsOf(document, primitive.attributes.at("NORMAL"));
    const std::vector<float> delta = FloatsOf(document, primitive.targets[0].at("NORMAL"));
    ASSERT_EQ(base.size(), 9u);
    ASSERT_EQ(delta.size(), 9u);
    for (int i = 0; i < 3; i++)
    {
        SCOPED_TRACE("vertex " + std::to_string(i));
        const Vector3 written(base[3 * i], base[3 * i + 1], base[3 * i + 2]);
        const Vector3 morphed = written + Vector3(delta[3 * i], delta[3 * i + 1], delta[3 * i + 2]);
        EXPECT_NEAR(Length(written), 1.0f, 1e-6f);
        EXPECT_NEAR(Length(morphed - expected[i]), 0.0f, 1e-6f);
    }
}

// Where the scene's spot lights shine (world direction, unit length) and where the objects are,
// at a few times of the animation.
struct SpotView
{
    std::vector<Vector3> directions, positions;
    std::vector<Matrix> worlds; // of the objects that are no lights
};

bool ViewSpots(const std::string& model, const std::string& animation, const std::vector<std::string>& spots,
               const std::vector<std::string>& objects, SpotView& view)
{
    return Conv::LoadWithEngine(model, animation, [&](Scene& scene, Animation* pAnim) {
        for (float fTime : {0.0f, 250.0f, 500.0f, 1000.0f})
        {
            scene.Animate(pAnim != nullptr ? fTime : 0.0f);
            for (const std::string& name : spots)
            {
                const Light* pLight = static_cast<const Light*>(scene.FindObject(name.c_str()));
                ASSERT_NE(pLight, nullptr) << name;
                ASSERT_EQ(pLight->m_iType, LIGHT_SPOT) << name;
                Vector3 direction = TransformNormal(pLight->m_AnimWorldMatrix, pLight->m_vDirection);
                Normalize(direction);
                view.directions.push_back(direction);
                view.positions.push_back(GetTranslation(pLight->m_AnimWorldMatrix));
            }
            for (const std::string& name : objects)
            {
                const Object* pObject = scene.FindObject(name.c_str());
                ASSERT_NE(pObject, nullptr) << name;
                view.worlds.push_back(pObject->m_AnimWorldMatrix);
            }
        }
    });
}

TEST_F(GltfDocumentTest, SpotLightsShineTheSameWayAfterARoundTrip)
{
    // A root spot, and an animated one below a turned helper with a mesh below it: each aims
    // along a direction of its own (not its -Z, nor unit length), which a glTF spot can only
    // have through its node's rotation, and the mesh must stay where it was.
    Conv::ModelData model;
    model.helpers.push_back(
        Conv::ObjectHead{"Rig", "", Placed(Vector3(5.0f, 0.0f, 0.0f), AxisAngle(Vector3(0.0f, 0.0f, 1.0f), 1.2f))});
    Conv::LightData spot;
    spot.iType = LIGHT_SPOT;
    spot.fSpotInner = 20.0f;
    spot.fSpotOuter = 40.0f;
    static_cast<Conv::ObjectHead&>(spot) = Conv::ObjectHead{
        "Spot01", "Rig", Placed(Vector3(0.0f, 20.0f, 30.0f), AxisAngle(Vector3(1.0f, 0.0f, 0.0f), 0.5f))};
    spot.vDirection = Vector3(2.0f, 0.0f, 0.0f);
    model.lights.push_back(spot);
    static_cast<Conv::ObjectHead&>(spot) = Conv::ObjectHead{"Spot02", "", Placed(Vector3(-40.0f, 0.0f, 60.0f), {})};
    spot.vDirection = Vector3(0.0f, 0.6f, -0.8f);
    model.lights.push_back(spot);
    model.meshes.push_back(OneTriangle("Lamp", "Spot01"));
    model.meshes.back().local = Placed(Vector3(0.0f, 0.0f, 5.0f), AxisAngle(Vector3(0.0f, 1.0f, 0.0f), 0.3f));
    Conv::AnimationData animation;
    animation.fLength = 1000.0f;
    Conv::TrackData track{"Spot01", {}};
    for (float fTime : {0.0f, 500.0f, 1000.0f})
    {
        Key key;
        key.m_fTime = fTime;
        key.m_vPosition = Vector3(0.0f, 20.0f + fTime * 0.01f, 30.0f);
        key.m_qRotation = AxisAngle(Vector3(1.0f, 0.0f, 0.0f), 0.5f + fTime * 0.001f);
        track.keys.push_back(key);
    }
    animation.tracks.push_back(track);
    const std::string source = WriteSource(model, &animation);
    const std::string sourceAnim = (Dir() / "source.ma").string();

    const std::string gltf = (Dir() / "spots.glb").string();
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(Conv::ExportGltf(source, sourceAnim, gltf, warnings, error)) << error;
    Conv::ImportResult result;
    const std::string back = (Dir() / "back.mm").string(), backAnim = (Dir() / "back.ma").string();
    ASSERT_TRUE(Convert(gltf, back, backAnim, result)) << LastError();
    ASSERT_TRUE(result.bAnimated);

    const std::vector<std::string> spots{"Spot01", "Spot02"}, objects{"Rig", "Lamp"};
    SpotView original, copy;
    ASSERT_TRUE(ViewSpots(source, sourceAnim, spots, objects, original));
    ASSERT_TRUE(ViewSpots(back, backAnim, spots, objects, copy));
    ASSERT_EQ(copy.directions.size(), original.directions.size());
    for (size_t i = 0; i < original.directions.size(); i++)
    {
        SCOPED_TRACE(spots[i % spots.size()] + " at sample " + std::to_string(i / spots.size()));
        EXPECT_LE(Length(copy.directions[i] - original.directions[i]), 1e-4f);
        EXPECT_LE(Length(copy.positions[i] - original.positions[i]), 1e-3f);
    }
    ASSERT_EQ(copy.worlds.size(), original.worlds.size());
    for (size_t i = 0; i < original.worlds.size(); i++)
    {
        SCOPED_TRACE(objects[i % objects.size()] + " at sample " + std::to_string(i / objects.size()));
        EXPECT_LE(Conv::MatrixDistance(copy.worlds[i], original.worlds[i], 100.0f), 1e-4f);
    }
}

TEST_F(GltfDocumentTest, KeyTimesOfALongTrackStayStrictlyIncreasing)
{
    // Keys a millisecond apart four and a half hours in: distinct in the engine's milliseconds,
    // but glTF's seconds in single precision are about 2 ms apart there.
    constexpr float kStart = 16400000.0f;
    constexpr int kDense = 41;
    Conv::ModelData model;
    model.meshes.push_back(OneTriangle("Mover"));
    Conv::AnimationData animation;
    animation.fLength = kStart + (kDense - 1);
    Conv::TrackData track{"Mover", {Key()}};
    for (int i = 0; i < kDense; i++)
    {
        Key key;
        key.m_fTime = kStart + static_cast<float>(i);
        key.m_vPosition = Vector3(static_cast<float>(i), 0.0f, 0.0f);
        track.keys.push_back(key);
    }
    animation.tracks.push_back(track);
    tinygltf::Model document;
    ASSERT_TRUE(Export(WriteSource(model, &animation), (Dir() / "source.ma").string(), "long.glb", document));
    ASSERT_EQ(document.animations.size(), 1u);
    const tinygltf::Animation& exported = document.animations[0];
    for (const tinygltf::AnimationSampler& sampler : exported.samplers)
    {
        const std::vector<float> times = FloatsOf(document, sampler.input);
        ASSERT_GE(times.size(), 2u);
        EXPECT_EQ(times.front(), 0.0f);
        EXPECT_EQ(times.back(), animation.fLength / 1000.0f); // the track ends on its own last key
        for (size_t i = 1; i < times.size(); i++)
            ASSERT_GT(times[i], times[i - 1]) << "key " << i << " of " << times.size();
    }
    // ... and on its last pose.
    for (const tinygltf::AnimationChannel& channel : exported.channels)
        if (channel.target_path == "translation")
        {
            const std::vector<float> translations = FloatsOf(document, exported.samplers.at(channel.sampler).output);
            ASSERT_GE(translations.size(), 3u);
            EXPECT_EQ(translations[translations.size() - 3], static_cast<float>(kDense - 1));
        }
}

TEST(Utf8Test, WellFormedUtf8PassesAndAnythingElseIsReadAsWindows1252)
{
    const struct
    {
        const char* szIn;
        const char* szOut;
    } kCases[] = {
        {"Plain_01", "Plain_01"},
        {"Gr\xc3\xb6\xc3\x9f", "Gr\xc3\xb6\xc3\x9f"},         // two-byte sequences
        {"\xe2\x82\xac 5", "\xe2\x82\xac 5"},                 // three bytes
        {"\xf0\x9f\x99\x82", "\xf0\x9f\x99\x82"},             // four bytes
        {"Caf\xe9", "Caf\xc3\xa9"},                           // Latin-1's part of Windows-1252
        {"\x80\x99\x9f", "\xe2\x82\xac\xe2\x84\xa2\xc5\xb8"}, // euro sign, trade mark, Y diaeresis
        {"\x81\x8d", "\xc2\x81\xc2\x8d"},                     // undefined there: Latin-1's controls
        // Not well-formed: an overlong form, a surrogate, a cut sequence, past U+10FFFF, and
        // one stray byte after good UTF-8 (the whole name is read in the code page then).
        {"\xc0\x80", "\xc3\x80\xe2\x82\xac"},
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},
        {"\xe2\x82", "\xc3\xa2\xe2\x80\x9a"},
        {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xe2\x82\xac\xe2\x82\xac"},
        {"\xc3\xa9\xe9", "\xc3\x83\xc2\xa9\xc3\xa9"},
    };
    for (const auto& c : kCases)
    {
        EXPECT_EQ(Conv::Utf8(c.szIn), c.szOut) << c.szIn;
        EXPECT_TRUE(Conv::IsUtf8(Conv::Utf8(c.szIn))) << c.szIn;
    }
}

TEST_F(GltfDocumentTest, NamesInAnOldCodePageAreWrittenAsUtf8)
{
    // Windows-1252 names (old content has them: "Caf\xe9", "Mat\x80", "Lumi\xe8re") in every
    // place the document names something, a picture file among them.
    Conv::ModelData model;
    Conv::MaterialData material;
    material.name = "Mat\x80";
    material.textures.push_back("pic\xe9_d.png");
    model.materials.push_back(material);
    Conv::Picture picture;
    picture.file = "pic\xe9_d.png";
    picture.width = picture.height = 2;
    picture.rgba.assign(16, 200);
    model.pictures.push_back(picture);
    model.meshes.push_back(OneTriangle("Caf\xe9"));
    model.meshes.back().material = "Mat\x80";
    Conv::LightData light;
    light.name = "Lumi\xe8re";
    model.lights.push_back(light);
    const std::string source = WriteSource(model);
    for (const char* szName : {"names.glb", "names.gltf"})
    {
        SCOPED_TRACE(szName);
        tinygltf::Model document;
        ASSERT_TRUE(Export(source, "", szName, document));
        ASSERT_EQ(document.nodes.size(), 2u);
        EXPECT_EQ(document.nodes[0].name, "Caf\xc3\xa9");
        EXPECT_EQ(document.nodes[1].name, "Lumi\xc3\xa8re");
        ASSERT_EQ(document.meshes.size(), 1u);
        EXPECT_EQ(document.meshes[0].name, "Caf\xc3\xa9");
        ASSERT_EQ(document.materials.size(), 1u);
        EXPECT_EQ(document.materials[0].name, "Mat\xe2\x82\xac");
        ASSERT_EQ(document.lights.size(), 1u);
        EXPECT_EQ(document.lights[0].name, "Lumi\xc3\xa8re");
        // The picture was read (tinygltf decodes it): the file is there under the document's name.
        ASSERT_EQ(document.images.size(), 1u);
        EXPECT_EQ(document.images[0].width, 2);
    }
    EXPECT_TRUE(fs::is_regular_file(Dir() / "names_pic\xc3\xa9_d.png"));
}

} // namespace
