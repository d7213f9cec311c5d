// The viewer plays a morph's blend track in its counted run, with either device: the frame at a
// moment is the frame of an animation that holds that moment's blend.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/motion/core/animation.h"
#include "tools/common/morphs.h"
#include "tools/render/renderer.h"

namespace
{

namespace fs = std::filesystem;

// The glTF sample cube whose morph the converter turns into the model and its animation; the test
// skips rather than fails when the file is absent.
const std::string kMorphCube =
    "/usr/share/assimp/models/glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf";
// With 40 ms a frame, frame 25 (the 26th) is drawn at 25 * 40 = 1,000 ms, the moment at which the
// blend is read from the track below.
constexpr int kFrames = 26; // the last frame is drawn at 1,000 ms, 40 ms a frame

// The tool's exit status; what it said is shown when it fails.
int RunTool(const std::string& tool, const std::string& arguments, const fs::path& folder)
{
    const fs::path log = folder / "tool.txt";
    // Both output streams go into the log file in the test folder, so a failed run can print what
    // the tool said; any nonzero status from std::system counts as a failure.
    const int status = std::system((tool + " " + arguments + " >" + log.string() + " 2>&1").c_str());
    if (status != 0)
    {
        std::ifstream in(log);
        std::printf("%s %s:\n%s\n", tool.c_str(), arguments.c_str(),
                    std::string(std::istreambuf_iterator<char>(in), {}).c_str());
    }
    return status;
}

// The picture's size is read and dropped; a failed read is recorded as a test failure, and
// whatever ReadPng left in the vector is returned.
std::vector<uint32_t> Pixels(const fs::path& path)
{
    std::vector<uint32_t> pixels;
    DWORD dwWidth = 0, dwHeight = 0;
    EXPECT_TRUE(Render::ReadPng(path.string(), pixels, dwWidth, dwHeight)) << path;
    return pixels;
}

// Only the low 24 colour bits are compared, so pictures that differ in alpha alone count as equal;
// unequal sizes fail and only the common prefix is counted.
size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    EXPECT_EQ(a.size(), b.size());
    size_t count = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); i++)
        count += (a[i] & 0x00FFFFFFu) != (b[i] & 0x00FFFFFFu);
    return count;
}

// An animation as the engine reads it that holds one blend all along.
std::string HoldBlend(const fs::path& folder, const Morphs::Blend& blend, const std::string& name)
{
    char key[96];
    // The same key is written at 0 and 5,000 ms, so the track holds this blend over its whole
    // length, well past the 1,000 ms frame; %.9g keeps enough digits for the float weight to read
    // back unchanged.
    std::snprintf(key, sizeof key, "%d %d %.9g 0 0 0 1 1 1 1", blend.iFrom, blend.iTo, blend.fWeight);
    const fs::path path = folder / (name + ".ma");
    std::ofstream(path) << "MotionAnimationASCII\n// held blend\n\tVersion: 100\n// times in milliseconds\n"
                        << "// length\n\tLength: 5000\n// tracks: 1\nTrack{\n"
                        << "\t\"AnimatedMorphCube_morph01.Blend\"\n\tKeys: 2\n\t0 " << key << "\n\t5000 " << key
                        << "\n}\n";
    return path.string();
}

TEST(ViewerMorphPlayback, CountedRunPlaysTheBlendTrack)
{
    if (!fs::exists(kMorphCube))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    const fs::path folder = fs::temp_directory_path() / "morphplayback_test";
    fs::create_directories(folder);
    const std::string model = (folder / "cube.mm").string(), anim = (folder / "cube.ma").string();
    ASSERT_EQ(RunTool(OSTIN_MOTIONCONV, kMorphCube + " -o " + model + " --anim " + anim, folder), 0);
    Animation animation("test");
    ASSERT_TRUE(animation.Load(anim.c_str()));
    const Track* pTrack = animation.FindTrack("AnimatedMorphCube_morph01.Blend");
    ASSERT_NE(pTrack, nullptr);
    // The blend the converted track has at the last frame's moment.
    const Morphs::Blend blend = Morphs::BlendAt(*pTrack, (kFrames - 1) * 40.0f);
    // A weight above 0.3 keeps the held frame far enough from the unblended one for the second
    // check to mean something.
    ASSERT_GT(blend.fWeight, 0.3f);
    const std::string held = HoldBlend(folder, blend, "held");
    // A blend from shape 1 to itself at weight 0, the cube with no morph applied.
    const std::string base = HoldBlend(folder, Morphs::Blend{1, 1, 0.0f}, "base");
    for (const char* szDevice : {"--soft", "--d3d"})
    {
        SCOPED_TRACE(szDevice);
        std::vector<uint32_t> pictures[3];
        // The converted animation, the held blend and the unblended cube, drawn in that order into
        // frame0, frame1 and frame2.
        const std::string anims[3] = {anim, held, base};
        for (int i = 0; i < 3; i++)
        {
            const fs::path output = folder / ("frame" + std::to_string(i) + ".png");
            ASSERT_EQ(RunTool(OSTIN_VIEWER,
                              model + " --anim " + anims[i] + " " + szDevice + " --size 160x120 --frames " +
                                  std::to_string(kFrames) + " -o " + output.string(),
                              folder),
                      0);
            pictures[i] = Pixels(output);
        }
        // The track's frame must match the held blend's frame exactly in colour.
        EXPECT_EQ(Differing(pictures[0], pictures[1]), 0u);
        // At 160 x 120 = 19,200 pixels, more than 384 must differ from the unblended cube.
        EXPECT_GT(Differing(pictures[0], pictures[2]), pictures[0].size() / 50);
    }
    fs::remove_all(folder);
}

} // namespace
