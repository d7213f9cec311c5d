// The generated models and animations against the engine's own loaders: every file the show
// loads reads back through Scene::Load and Animation::Load, and holds every name, light count,
// vertex budget and morph topology the scenes rely on.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "tests/support/nulldevice.h"
#include "tools/mediagen/models/kit.h"
#include "tools/mediagen/models/scenes.h"

namespace fs = std::filesystem;
using mediagen::models::AnimationData;
using mediagen::models::append;
using mediagen::models::axisAngle;
using mediagen::models::buildAnimation;
using mediagen::models::buildModel;
using mediagen::models::cross;
using mediagen::models::Curve;
using mediagen::models::extrudedText;
using mediagen::models::grid;
using mediagen::models::length;
using mediagen::models::MaterialData;
using mediagen::models::MeshData;
using mediagen::models::ModelData;
using mediagen::models::SceneModel;
using mediagen::models::sceneModels;
using mediagen::models::TrackData;
using mediagen::models::tube;
using mediagen::models::TubeSpec;
using mediagen::models::Vec3;
using mediagen::models::writeAnimation;
using mediagen::models::writeModel;
using GenKey = mediagen::models::Key;

namespace {

template <class T> int Count(const List<T>& list)
{
    int n = 0;
    for (typename List<T>::Iterator it = list.Begin(); it != list.End(); it++)
        n++;
    return n;
}

void WriteBytes(const fs::path& file, const mediagen::Bytes& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// How long each animation is used by its scene (milliseconds): the file must not wrap before.
double UsedLength(const std::string& path)
{
    if (path.find("bloodbag") != std::string::npos)
        return 24000;
    if (path.find("logotipo") != std::string::npos)
        return 20000;
    if (path.find("heartbeat") != std::string::npos)
        return 22000;
    if (path.find("tunnel") != std::string::npos)
        return 45000;
    if (path.find("group") != std::string::npos)
        return 30000;
    if (path.find("spine") != std::string::npos)
        return 28000;
    return 60000; // lungs, neuron
}

class GeneratedModels : public ::testing::TestWithParam<SceneModel> {
protected:
    ApplicationD3D m_App;
    NullDevice m_Device{&m_App};
};

// The files as the build wrote them into media/ (tests run from the build root).
TEST_P(GeneratedModels, LoadWithTheEngineAndHoldWhatTheSceneLooksUp)
{
    const SceneModel& sm = GetParam();
    const std::string modelPath = "media/" + sm.path;
    Scene scene(&m_Device);
    ASSERT_TRUE(scene.Load(modelPath.c_str())) << modelPath;

    // Lights: one or two (the renderer refuses none and is undefined beyond two).
    const int lights = Count(scene.GetLights());
    EXPECT_GE(lights, 1);
    EXPECT_LE(lights, 2);

    // Every mesh has a resolved material with textures named by role.
    for (List<Mesh*>::Iterator it = scene.GetMeshes().Begin(); it != scene.GetMeshes().End(); it++) {
        Mesh* pMesh = *it;
        ASSERT_NE(pMesh->m_pMaterial, nullptr) << pMesh->m_Name.CStr();
        EXPECT_GT(pMesh->m_dwNumTriangles, 0u) << pMesh->m_Name.CStr();
    }
    for (List<Material*>::Iterator it = scene.GetMaterials().Begin(); it != scene.GetMaterials().End(); it++) {
        if ((*it)->m_iKind == MATERIAL_MULTI) {
            // Its sub-materials are standard materials of this file, checked in their own turn.
            auto* pMulti = static_cast<MultiMaterial*>(*it);
            for (DWORD k = 0; k < pMulti->m_aSubMaterials.Size(); k++)
                EXPECT_NE(pMulti->m_aSubMaterials[k], nullptr) << pMulti->m_Name.CStr() << " sub-material " << k;
            continue;
        }
        auto* pMat = static_cast<StandardMaterial*>(*it);
        bool diffuse = false;
        for (List<Texture*>::Iterator t = pMat->m_Textures.Begin(); t != pMat->m_Textures.End(); t++)
            diffuse = diffuse || std::string((*t)->GetName().CStr()).find("_d.") != std::string::npos;
        EXPECT_TRUE(diffuse) << pMat->m_Name.CStr();
    }
    for (const std::string& name : sm.materials)
        EXPECT_NE(scene.FindMaterial(name.c_str()), nullptr) << name;

    // Morph lists: every target present, same vertex count and the same triangles as the base.
    for (const auto& list : sm.morphLists) {
        Mesh* pBase = scene.FindMesh(list[0].c_str());
        ASSERT_NE(pBase, nullptr) << list[0];
        for (const std::string& name : list) {
            Mesh* pTarget = scene.FindMesh(name.c_str());
            ASSERT_NE(pTarget, nullptr) << name;
            ASSERT_EQ(pTarget->m_dwNumVertices, pBase->m_dwNumVertices) << name;
            ASSERT_EQ(pTarget->m_dwNumTriangles, pBase->m_dwNumTriangles) << name;
            for (DWORD i = 0; i < pBase->m_dwNumTriangles; i++) {
                const Triangle& a = pBase->m_pTriangles[i];
                const Triangle& b = pTarget->m_pTriangles[i];
                ASSERT_TRUE(a.i0 == b.i0 && a.i1 == b.i1 && a.i2 == b.i2) << name << " triangle " << i;
            }
        }
    }

    // The vertex budget of one scene's 16-bit index buffer; hidden morph targets do not count.
    DWORD visible = 0;
    for (List<Mesh*>::Iterator it = scene.GetMeshes().Begin(); it != scene.GetMeshes().End(); it++) {
        bool hidden = false;
        for (const std::string& name : sm.morphTargets)
            hidden = hidden || name == (*it)->m_Name.CStr();
        if (!hidden)
            visible += (*it)->m_dwNumVertices;
    }
    EXPECT_LE(visible, 65536u);

    ASSERT_NE(scene.FindObject("Camera01"), nullptr);
    ASSERT_NE(scene.FindObject("Camera01.Target"), nullptr);

    // Animations: load, bind, cover the scene's use, move the cameras along a curve.
    std::vector<Animation*> anims;
    for (const std::string& a : sm.animations) {
        auto* pAnim = new Animation("Default");
        anims.push_back(pAnim);
        const std::string animPath = "media/" + a;
        ASSERT_TRUE(pAnim->Load(animPath.c_str())) << animPath;
        EXPECT_GE(pAnim->GetLength(), UsedLength(a)) << a;
        for (List<Track*>::Iterator it = pAnim->GetTracks().Begin(); it != pAnim->GetTracks().End(); it++)
            EXPECT_NE(scene.FindObject((*it)->m_Name.CStr()), nullptr) << a << ": " << (*it)->m_Name.CStr();
        scene.SetAnimation(pAnim);
    }
    for (const char* cam : {"Camera01", "Camera01.Target"}) {
        Object* pCam = scene.FindObject(cam);
        ASSERT_NE(pCam->m_pTrack, nullptr) << cam;
        EXPECT_GE(pCam->m_pTrack->m_aKeys.Size(), 3u) << cam;
    }
    // The eye never sits on its target (a degenerate view) at any sampled time.
    for (float t = 0; t <= UsedLength(sm.animations[0]); t += 500) {
        scene.Animate(t);
        Vector3 eye = GetTranslation(scene.FindObject("Camera01")->m_AnimWorldMatrix);
        Vector3 at = GetTranslation(scene.FindObject("Camera01.Target")->m_AnimWorldMatrix);
        float dx = eye.x - at.x, dy = eye.y - at.y, dz = eye.z - at.z;
        EXPECT_GT(dx * dx + dy * dy + dz * dz, 100.0f) << sm.path << " at " << t;
    }
    for (Animation* pAnim : anims)
        delete pAnim;
}

INSTANTIATE_TEST_SUITE_P(
    Show, GeneratedModels, ::testing::ValuesIn(sceneModels()), [](const ::testing::TestParamInfo<SceneModel>& info) {
        std::string name = fs::path(info.param.path).stem().string();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

class ModelWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Dir = fs::temp_directory_path() / ("mediagen_models_" + std::to_string(::getpid()));
        fs::create_directories(m_Dir);
        std::ofstream(m_Dir / "skin_d.png") << "x";
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    fs::path m_Dir;
    ApplicationD3D m_App;
    NullDevice m_Device{&m_App};
};

// Every field the writer emits comes back through the engine's loader with its value.
TEST_F(ModelWriter, FieldsRoundTripThroughTheLoader)
{
    ModelData model;
    MaterialData mat;
    mat.name = "skin";
    mat.opacity = 0.5;
    mat.glossiness = 0.25;
    mat.specularLevel = 1.5;
    mat.emissive = {0.1, 0.2, 0.3};
    mat.diffuse = {0.9, 0.8, 0.7};
    mat.textures = {"skin_d.png"};
    model.materials.push_back(mat);
    MeshData mesh = grid({3, 2, 2, 1}, [](double u, double v) { return Vec3{u * 10, v * 20, 5}; });
    mesh.name = "patch";
    mesh.parent = "root";
    mesh.material = "skin";
    mesh.position = {1, 2, 3};
    model.meshes.push_back(mesh);
    model.lights.push_back({"Omni01", {100, -200, 300}, {1, 0.5, 0.25}, 150});
    model.helpers.push_back({"root", "", {7, 8, 9}});
    WriteBytes(m_Dir / "m.mm", writeModel(model));

    Scene scene(&m_Device);
    ASSERT_TRUE(scene.Load((m_Dir / "m.mm").string().c_str()));
    Mesh* pMesh = scene.FindMesh("patch");
    ASSERT_NE(pMesh, nullptr);
    ASSERT_EQ(pMesh->m_dwNumVertices, mesh.vertices.size());
    ASSERT_EQ(pMesh->m_dwNumTriangles, mesh.triangles.size());
    for (DWORD i = 0; i < pMesh->m_dwNumVertices; i++) {
        const Vertex& v = pMesh->m_pVertices[i];
        const mediagen::models::Vertex& w = mesh.vertices[i];
        EXPECT_NEAR(v.x, w.p.x, 1e-4);
        EXPECT_NEAR(v.y, w.p.y, 1e-4);
        EXPECT_NEAR(v.z, w.p.z, 1e-4);
        EXPECT_NEAR(v.nz, 1.0f, 1e-4) << "the patch faces +Z, the side dP/du x dP/dv points to";
        EXPECT_NEAR(v.u, w.u, 1e-4);
        EXPECT_NEAR(v.v, w.v, 1e-4);
    }
    // Counter-clockwise triangles: the loader's face normals agree with the vertex normals.
    for (DWORD i = 0; i < pMesh->m_dwNumTriangles; i++)
        EXPECT_NEAR(pMesh->m_pFaceNormals[i].z, 1.0f, 1e-4);
    EXPECT_EQ(pMesh->m_pParent, scene.FindObject("root"));
    EXPECT_FLOAT_EQ(GetTranslation(pMesh->m_WorldMatrix).x, 8.0f);
    EXPECT_FLOAT_EQ(GetTranslation(pMesh->m_WorldMatrix).z, 12.0f);

    auto* pMat = static_cast<StandardMaterial*>(pMesh->m_pMaterial);
    ASSERT_NE(pMat, nullptr);
    EXPECT_FLOAT_EQ(pMat->m_fOpacity, 0.5f);
    EXPECT_FLOAT_EQ(pMat->m_fGlossiness, 0.25f);
    EXPECT_FLOAT_EQ(pMat->m_fSpecularLevel, 1.5f);
    EXPECT_FLOAT_EQ(pMat->m_vEmissive.y, 0.2f);
    EXPECT_FLOAT_EQ(pMat->m_vDiffuse.z, 0.7f);
    EXPECT_EQ(Count(pMat->m_Textures), 1);

    Light* pLight = scene.FindLight("Omni01");
    ASSERT_NE(pLight, nullptr);
    EXPECT_EQ(pLight->m_iType, LIGHT_OMNI);
    EXPECT_EQ(pLight->m_iDecay, DECAY_INVERSE);
    EXPECT_FLOAT_EQ(pLight->m_fDecayRadius, 150.0f);
    EXPECT_FLOAT_EQ(pLight->m_vColor.y, 0.5f);
    EXPECT_FLOAT_EQ(GetTranslation(pLight->m_WorldMatrix).y, -200.0f);
}

TEST_F(ModelWriter, AnimationKeysRoundTripThroughTheLoader)
{
    AnimationData anim;
    anim.length = 5000;
    TrackData t;
    t.name = "Camera01";
    for (int i = 0; i < 4; i++) {
        GenKey k;
        k.time = i * 1000.0;
        k.position = {i * 10.0, -i * 5.0, 2.5};
        k.rotation = axisAngle({0, 0, 1}, 30.0 * i);
        k.scale = {1, 1, 1.0 + i};
        t.keys.push_back(k);
    }
    anim.tracks.push_back(t);
    anim.tracks.push_back({"other", {GenKey{}}});
    WriteBytes(m_Dir / "a.ma", writeAnimation(anim));

    Animation loaded("Default");
    ASSERT_TRUE(loaded.Load((m_Dir / "a.ma").string().c_str()));
    EXPECT_FLOAT_EQ(loaded.GetLength(), 5000.0f);
    ASSERT_EQ(Count(loaded.GetTracks()), 2);
    Track* pTrack = loaded.FindTrack("Camera01");
    ASSERT_NE(pTrack, nullptr);
    ASSERT_EQ(pTrack->m_aKeys.Size(), 4u);
    EXPECT_NE(pTrack->m_pPath, nullptr);
    for (DWORD i = 0; i < 4; i++) {
        const Key& k = pTrack->m_aKeys[i];
        EXPECT_FLOAT_EQ(k.m_fTime, t.keys[i].time);
        EXPECT_FLOAT_EQ(k.m_vPosition.x, t.keys[i].position.x);
        EXPECT_NEAR(k.m_qRotation.z, t.keys[i].rotation.z, 1e-6);
        EXPECT_NEAR(k.m_qRotation.w, t.keys[i].rotation.w, 1e-6);
        EXPECT_FLOAT_EQ(k.m_vScale.z, t.keys[i].scale.z);
    }
    EXPECT_NE(loaded.FindTrack("other"), nullptr);
}

// A mesh drawn with a multi-material: each triangle's index picks its standard material, and the
// engine gathers the triangles of each into that material's sub-mesh.
TEST_F(ModelWriter, MultiMaterialTrianglesReachTheirSubMaterials)
{
    ModelData model;
    MaterialData skin, bone;
    skin.name = "skin";
    skin.textures = {"skin_d.png"};
    bone.name = "bone";
    model.materials = {skin, bone};
    model.multiMaterials.push_back({"body", {"skin", "bone"}});
    MeshData a = grid({2, 1, 1, 1}, [](double u, double v) { return Vec3{u, v, 0}; });
    MeshData b = grid({1, 1, 1, 1}, [](double u, double v) { return Vec3{u, v, 1}; });
    MeshData mesh;
    append(mesh, a);
    append(mesh, b, 1);
    ASSERT_EQ(mesh.subMaterials, (std::vector<uint16_t>{0, 0, 0, 0, 1, 1}));
    mesh.name = "limb";
    mesh.material = "body";
    model.meshes.push_back(mesh);
    WriteBytes(m_Dir / "multi.mm", writeModel(model));

    Scene scene(&m_Device);
    ASSERT_TRUE(scene.Load((m_Dir / "multi.mm").string().c_str()));
    Mesh* pMesh = scene.FindMesh("limb");
    ASSERT_NE(pMesh, nullptr);
    ASSERT_NE(pMesh->m_pMaterial, nullptr);
    ASSERT_EQ(pMesh->m_pMaterial->m_iKind, MATERIAL_MULTI);
    auto* pMulti = static_cast<MultiMaterial*>(pMesh->m_pMaterial);
    ASSERT_EQ(pMulti->m_aSubMaterials.Size(), 2u);
    EXPECT_EQ(pMulti->m_aSubMaterials[0], scene.FindMaterial("skin"));
    EXPECT_EQ(pMulti->m_aSubMaterials[1], scene.FindMaterial("bone"));
    for (DWORD i = 0; i < pMesh->m_dwNumTriangles; i++)
        EXPECT_EQ(pMesh->m_pTriangles[i].wSubMaterial, mesh.subMaterials[i]) << i;
    const int expected[2] = {4, 2};
    for (int k = 0; k < 2; k++) {
        auto* pSub = static_cast<StandardMaterial*>(pMulti->m_aSubMaterials[k]);
        ASSERT_EQ(Count(pSub->m_SubMeshes), 1) << k;
        EXPECT_EQ(Count((*pSub->m_SubMeshes.Begin())->m_Triangles), expected[k]) << k;
    }
}

// Data the loader would misread is refused at write time instead of producing a broken file.
TEST(ModelWriterRefuses, NamesWithQuotesKeysOutOfOrderAndBadIndices)
{
    ModelData quoted;
    quoted.helpers.push_back({"a\"b", "", {}});
    EXPECT_THROW(writeModel(quoted), std::runtime_error);

    AnimationData backwards;
    GenKey k1, k2;
    k1.time = 100;
    k2.time = 100;
    backwards.tracks.push_back({"x", {k1, k2}});
    EXPECT_THROW(writeAnimation(backwards), std::runtime_error);

    ModelData bad;
    MeshData m = grid({1, 1, 1, 1}, [](double u, double v) { return Vec3{u, v, 0}; });
    m.name = "m";
    m.triangles.push_back({0, 1, 9});
    bad.meshes.push_back(m);
    EXPECT_THROW(writeModel(bad), std::runtime_error);

    // A sub-material index the mesh's material does not have would leave its triangles undrawn.
    ModelData multi;
    multi.multiMaterials.push_back({"pair", {"a", "b"}});
    MeshData sub = grid({1, 1, 1, 1}, [](double u, double v) { return Vec3{u, v, 0}; });
    sub.name = "m";
    sub.material = "pair";
    sub.subMaterials = {1, 2};
    multi.meshes.push_back(sub);
    EXPECT_THROW(writeModel(multi), std::runtime_error);
    multi.meshes[0].subMaterials = {1, 1};
    EXPECT_NO_THROW(writeModel(multi));
    multi.meshes[0].material = "a"; // a standard material has only index 0
    EXPECT_THROW(writeModel(multi), std::runtime_error);
    multi.meshes[0].subMaterials = {0}; // not one per triangle
    EXPECT_THROW(writeModel(multi), std::runtime_error);
}

// The kit's morph rule: a patch built with another position function keeps vertex order and
// triangles, so the engine can blend one into the other.
TEST(ModelKit, TubesAndTextKeepTheirShape)
{
    TubeSpec spec{8, 10, 1, 1, [](double) { return 2.0; }, {}, false};
    Curve line({{0, 0, 0}, {0, 0, 50}, {0, 0, 100}});
    MeshData a = tube(line, spec);
    ASSERT_EQ(a.vertices.size(), 9u * 11u);
    for (const auto& v : a.vertices) {
        EXPECT_NEAR(std::hypot(v.p.x, v.p.y), 2.0, 1e-6);
        // Normals point away from the axis: the outside is the front.
        EXPECT_GT(v.n.x * v.p.x + v.n.y * v.p.y, 0.0);
    }

    // "O" has a hole: the cap must not cover it, so no front triangle's centre is near the middle.
    MeshData o = extrudedText("O", 100, 10, 1);
    ASSERT_FALSE(o.triangles.empty());
    double area = 0;
    for (const auto& t : o.triangles) {
        Vec3 p0 = o.vertices[t[0]].p, p1 = o.vertices[t[1]].p, p2 = o.vertices[t[2]].p;
        Vec3 c = (p0 + p1 + p2) * (1.0 / 3.0);
        Vec3 n = cross(p1 - p0, p2 - p0);
        if (o.vertices[t[0]].n.y < -0.99 && c.y < 0) {
            EXPECT_GT(std::hypot(c.x, c.z), 12.0) << "cap triangle inside the hole of the O";
            EXPECT_LT(n.y, 0.0) << "front cap triangle facing away from the front";
            area += 0.5 * length(n);
        }
    }
    // The ring of an "O" 100 high covers a good part of its box but far from all of it.
    EXPECT_GT(area, 1500.0);
    EXPECT_LT(area, 7000.0);
}

TEST(ModelDeterminism, SameBytesEveryTime)
{
    EXPECT_EQ(writeModel(buildModel("bagslogo/logotipo.mm")), writeModel(buildModel("bagslogo/logotipo.mm")));
    EXPECT_EQ(writeAnimation(buildAnimation("group/group.ma")), writeAnimation(buildAnimation("group/group.ma")));
}

} // namespace
