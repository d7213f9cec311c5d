// A morph's blend track leaves as a glTF morph-weight animation and comes back as the same blend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <tiny_gltf.h>

#include "game/motion/core/animation.h"
#include "tools/common/morphs.h"

namespace
{

namespace fs = std::filesystem;

const std::string kMorphCube =
    "/usr/share/assimp/models/glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf";

// Runs the built tool through the shell with the arguments passed as one string and both streams
// discarded. The test compares std::system's raw status with 0, which holds only when the tool
// exited with 0.
int Convert(const std::string& arguments)
{
    return std::system((std::string(MOTIONCONV) + " " + arguments + " >/dev/null 2>&1").c_str());
}

// Returns the first track whose name ends in ".Blend" and has something before that suffix, so a
// track named just ".Blend" is not taken. Returns null when no track matches.
const Track* BlendTrack(Animation& animation)
{
    for (List<Track*>::Iterator it = animation.GetTracks().Begin(); it != animation.GetTracks().End(); it++)
    {
        const std::string name = (*it)->m_Name.CStr();
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".Blend") == 0)
            return *it;
    }
    return nullptr;
}

TEST(BlendExport, MorphWeightAnimationSurvivesARoundTrip)
{
    if (!fs::exists(kMorphCube))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    // The folder has a fixed name. create_directories accepts a folder that already exists, and
    // the folder is removed at the end of the test.
    const fs::path folder = fs::temp_directory_path() / "blendexport_test";
    fs::create_directories(folder);
    const std::string model = (folder / "a.mm").string(), anim = (folder / "a.ma").string();
    const std::string glb = (folder / "a.glb").string();
    const std::string back = (folder / "b.mm").string(), backAnim = (folder / "b.ma").string();
    // The first run imports the glTF sample into the engine's model and animation. The second run
    // hands those files back to the tool with a .glb output, which exports them.
    ASSERT_EQ(Convert(kMorphCube + " -o " + model + " --anim " + anim), 0);
    ASSERT_EQ(Convert(model + " --anim " + anim + " -o " + glb), 0);

    // The document animates the base's node's weights, one per shape past the base.
    tinygltf::Model document;
    tinygltf::TinyGLTF loader;
    std::string error, warning;
    ASSERT_TRUE(loader.LoadBinaryFromFile(&document, &error, &warning, glb)) << error;
    ASSERT_EQ(document.animations.size(), 1u);
    int weightChannels = 0;
    // Only "weights" channels count. Each one must drive a mesh with two targets, the shapes past
    // the base. Its sampler must hold two weights per key time, so 127 times need 254 outputs.
    for (const tinygltf::AnimationChannel& channel : document.animations[0].channels)
    {
        if (channel.target_path != "weights")
            continue;
        weightChannels++;
        const tinygltf::Mesh& mesh = document.meshes[document.nodes[channel.target_node].mesh];
        ASSERT_EQ(mesh.primitives[0].targets.size(), 2u);
        const tinygltf::AnimationSampler& sampler = document.animations[0].samplers[channel.sampler];
        EXPECT_EQ(document.accessors[sampler.output].count, 2 * document.accessors[sampler.input].count);
    }
    EXPECT_EQ(weightChannels, 1);

    // The exported .glb is imported again, so the blend read back has crossed glTF both ways.
    ASSERT_EQ(Convert(glb + " -o " + back + " --anim " + backAnim), 0);
    Animation before("before"), after("after");
    ASSERT_TRUE(before.Load(anim.c_str()));
    ASSERT_TRUE(after.Load(backAnim.c_str()));
    const Track* pBefore = BlendTrack(before);
    const Track* pAfter = BlendTrack(after);
    ASSERT_NE(pBefore, nullptr);
    ASSERT_NE(pAfter, nullptr);
    // Halfway between keys, clear of where rounding of key times could fall either side.
    const Array<Key>& keys = pBefore->m_aKeys;
    for (DWORD i = 0; i + 1 < keys.Size(); i++)
    {
        // For keys at 0 and 40 ms this samples 20 ms.
        const float fTime = (keys[i].m_fTime + keys[i + 1].m_fTime) * 0.5f;
        const Morphs::Blend a = Morphs::BlendAt(*pBefore, fTime);
        const Morphs::Blend b = Morphs::BlendAt(*pAfter, fTime);
        EXPECT_EQ(a.iFrom, b.iFrom) << fTime;
        // At a weight near zero the target shape does not show, so its index is compared only when
        // the blend visibly uses it.
        if (a.fWeight > 1e-3f)
            EXPECT_EQ(a.iTo, b.iTo) << fTime;
        EXPECT_NEAR(a.fWeight, b.fWeight, 1e-3f) << fTime;
    }
    fs::remove_all(folder);
}

} // namespace
