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
#include "tools/motionconv/exporter.h"
#include "tools/motionconv/output.h"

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

} // namespace
