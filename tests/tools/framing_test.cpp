// The software-drawn tools' orbit view frames the whole model whatever the picture's shape: a
// wide model in a tall picture is not cut at the sides.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/motion/core/scene.h"
#include "game/motion/soft/renderdevicesoft.h"
#include "tools/common/framing.h"
#include "tools/common/memoryapp.h"
#include "tools/motionconv/convmodel.h"

namespace
{

namespace fs = std::filesystem;

// The buffer is cleared to this colour and the fog colour is set to it, so a pixel whose low 24
// bits still equal it counts as uncovered. The top byte is masked off when comparing.
constexpr uint32_t kBackground = 0x00FF00FF;

// A box of the given size, centred on the origin, with one light so that it draws lit.
std::string WriteBox(const fs::path& folder, const Vector3& vSize)
{
    Conv::ModelData model;
    Conv::MaterialData material;
    material.name = "grey";
    material.vDiffuse = Vector3(0.6f);
    model.materials.push_back(material);
    Conv::MeshData mesh;
    mesh.name = "Box";
    mesh.material = "grey";
    // Bit 0 of i picks the x side, bit 1 the y side and bit 2 the z side. For example, i = 5
    // (binary 101) gives (+x/2, −y/2, +z/2). Each normal points from the centre to its corner.
    for (int i = 0; i < 8; i++)
    {
        Vertex v{};
        v.x = (i & 1 ? 0.5f : -0.5f) * vSize.x;
        v.y = (i & 2 ? 0.5f : -0.5f) * vSize.y;
        v.z = (i & 4 ? 0.5f : -0.5f) * vSize.z;
        const Vector3 n(v.x, v.y, v.z);
        const float fLength = Length(n);
        v.nx = n.x / fLength;
        v.ny = n.y / fLength;
        v.nz = n.z / fLength;
        v.r = v.g = v.b = 1.0f;
        mesh.vertices.push_back(v);
    }
    // Twelve triangles, two for each of the box's six faces, give indices into the eight corners
    // above.
    const WORD faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                               {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces)
    {
        mesh.triangles.push_back(Triangle{f[0], f[1], f[2], 0});
    }
    model.meshes.push_back(mesh);
    Conv::LightData light;
    light.name = "Omni01";
    SetTranslation(light.local, Vector3(30.0f, -40.0f, 50.0f));
    model.lights.push_back(light);
    const fs::path path = folder / "box.mm";
    // The temporary stream is destroyed at the end of this statement, so the file is complete
    // before Scene::Load reads it.
    std::ofstream(path, std::ios::binary) << Conv::WriteModel(model);
    return path.string();
}

// Covered pixels in the outermost columns and rows of the picture.
struct Edges
{
    size_t columns = 0, rows = 0, covered = 0;
};

// Draws the model once in software into an in-memory buffer of dwWidth × dwHeight. It then counts
// the covered pixels, and among them those in the first or last column and row.
Edges DrawOrbit(const std::string& model, DWORD dwWidth, DWORD dwHeight)
{
    MemoryBufferApp app(dwWidth, dwHeight);
    app.ClearBuffers(kBackground);
    RenderDeviceSoft device(&app);
    Scene scene(&device);
    EXPECT_TRUE(scene.Load(model.c_str()));
    scene.Animate(0.0f);
    Framing::SetSoftwareView(&device, &scene, true, 35.0f, 25.0f,
                             static_cast<float>(dwWidth) / static_cast<float>(dwHeight));
    device.SetRenderState(RS_FOGCOLOR, kBackground);
    device.BeginScene();
    device.RenderScene(&scene);
    device.EndScene();
    const std::vector<uint32_t> pixels = app.Pixels();
    Edges edges;
    for (DWORD y = 0; y < dwHeight; y++)
        for (DWORD x = 0; x < dwWidth; x++)
        {
            if ((pixels[y * dwWidth + x] & 0x00FFFFFFu) == kBackground)
                continue;
            edges.covered++;
            // A covered corner pixel counts once in columns and once in rows.
            edges.columns += x == 0 || x + 1 == dwWidth;
            edges.rows += y == 0 || y + 1 == dwHeight;
        }
    return edges;
}

TEST(Framing, OrbitViewShowsTheWholeModelInAnyPicture)
{
    const fs::path folder = fs::temp_directory_path() / "framing_test";
    fs::create_directories(folder);
    const struct
    {
        Vector3 vSize;
        DWORD dwWidth, dwHeight;
    } cases[] = {
        {{10.0f, 10.0f, 1.0f}, 60, 160}, // wide model, tall picture
        {{10.0f, 10.0f, 1.0f}, 160, 60}, // wide model, wide picture
        {{1.0f, 1.0f, 10.0f}, 60, 160},  // tall model, tall picture
        {{1.0f, 1.0f, 10.0f}, 160, 60},  // tall model, wide picture
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.vSize.x) + " x " + std::to_string(c.vSize.z) + " in " +
                     std::to_string(c.dwWidth) + " x " + std::to_string(c.dwHeight));
        const Edges edges = DrawOrbit(WriteBox(folder, c.vSize), c.dwWidth, c.dwHeight);
        // At least 2% of the picture must be covered (60 * 160 / 50 = 192 pixels), so clean edges
        // cannot come from drawing nothing.
        EXPECT_GT(edges.covered, static_cast<size_t>(c.dwWidth * c.dwHeight / 50));
        EXPECT_EQ(edges.columns, 0u);
        EXPECT_EQ(edges.rows, 0u);
    }
    // FitDistance is checked directly against one known value: the arguments 1, 60 and 1 give 2
    // within 1e-5.
    EXPECT_NEAR(Framing::FitDistance(1.0f, 60.0f, 1.0f), 2.0f, 1e-5f);
    fs::remove_all(folder);
}

} // namespace
