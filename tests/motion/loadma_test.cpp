// The animation file, and an animation bound to a loaded scene.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "tests/support/messages.h"
#include "tests/support/nulldevice.h"
#include "testutil.h"

namespace
{

// This header passes the loader's checks: the signature, Version: 100 and Length: 1000, with the
// comment lines in between. The track cases append to it, so only their track differs.
const char* const kHead = "MotionAnimationASCII\n// c\n\tVersion: 100\n// a\n// b\n\tLength: 1000\n// d\n";

// For example, TrackBlock("A", "\tKeys: 0\n") gives "Track{\n\t\"A\"\n\tKeys: 0\n}\n", with the
// name in quotes on its own indented line.
std::string TrackBlock(const std::string& name, const std::string& keys)
{
    return "Track{\n\t\"" + name + "\"\n" + keys + "}\n";
}

// This is a well-formed key list: two keys of eleven numbers each, at times 0 and 10. The failure
// cases each break one part of it.
const char* const kTwoKeys = "\tKeys: 2\n\t0 0 0 0 0 0 0 1 1 1 1\n\t10 1 0 0 0 0 0 1 1 1 1\n";

// Loads text written to a temporary .ma file; returns the load's result and what it printed.
std::pair<bool, std::string> LoadText(Animation& anim, const std::string& text, const std::string& name = "anim.ma")
{
    // The file lands at testing::TempDir() + name, which is the path the failure test rebuilds to
    // match the printed messages.
    const std::string path = WriteTempFile(name, text);
    bool bOk = false;
    // bOk is captured by reference so the load's result survives the capture of its output.
    const std::string output = MessagesOf([&] { bOk = anim.Load(path.c_str()); });
    return {bOk, output};
}

std::vector<std::string> TrackNames(Animation& anim)
{
    std::vector<std::string> names;
    // The list keeps the order in which tracks were added, so the names come back in file order.
    for (List<Track*>::Iterator it = anim.GetTracks().Begin(); it != anim.GetTracks().End(); it++)
        names.push_back((*it)->m_Name.CStr());
    return names;
}

} // namespace

TEST(AnimationFile, FixtureKeepsEveryTrackBlockAndSkipsTheRest)
{
    Animation anim("Default");
    // Each track takes the animation's length, as the Root check below shows.
    ASSERT_TRUE(anim.Load(DataPath("scene.ma").c_str()));
    EXPECT_EQ(anim.GetLength(), 3000.0f);
    // The indented "Track{" and the one followed by a blank are skipped up to their braces.
    EXPECT_EQ(TrackNames(anim), (std::vector<std::string>{"Root", "Bone01", "NoSuchObject", "Mirror", "Mirror"}));

    // The tracks are kept without any scene, so a name with no object, such as NoSuchObject, still
    // gets its track.
    Track* pRoot = anim.FindTrack("Root");
    ASSERT_EQ(pRoot->m_aKeys.Size(), 2u);
    EXPECT_EQ(pRoot->m_pPath, nullptr);
    EXPECT_EQ(pRoot->m_fLength, 3000.0f);
    EXPECT_EQ(pRoot->m_aKeys[1].m_fTime, 1000.0f);
    EXPECT_EQ(pRoot->m_aKeys[1].m_vPosition.x, 10.0f);
    EXPECT_EQ(pRoot->m_aKeys[1].m_qRotation.w, 1.0f);
    EXPECT_EQ(anim.FindTrack("Bone01")->m_aKeys[0].m_vScale.y, 2.0f);
    EXPECT_NE(anim.FindTrack("NoSuchObject")->m_pPath, nullptr);
}

TEST(AnimationFile, FailuresPrintTheirMessages)
{
    struct Case
    {
        std::string name, text, message;
    };
    // Each failure prints its own message and then the common "failed loading animation" line. A
    // length of 0 and a missing length are both rejected, while a negative one is accepted further
    // down. A key count of 0, of -3, or of a billion with one key given fails with only the block
    // message. Equal key times count as out of order, so times must strictly increase. The junk
    // text is built with an explicit length of 7 so its NUL byte stays in the string. A name
    // without quotes also fails.
    const std::vector<Case> cases = {
        {"version.ma", "MotionAnimationASCII\n// c\n\tVersion: 101\n",
         "Motion Error: file \"%s\" has an invalid Motion Animation version.\n"},
        {"signature.ma", "MotionModelASCII\n// c\n\tVersion: 100\n",
         "Motion Error: file \"%s\" has an invalid Motion Animation signature.\n"},
        {"junk.ma", std::string("\0\1\2\3\xff\n\n", 7),
         "Motion Error: file \"%s\" has an invalid Motion Animation signature.\n"},
        {"zerolength.ma",
         "MotionAnimationASCII\n// c\n\tVersion: 100\n// a\n// b\n\tLength: 0\n// d\n" + TrackBlock("A", kTwoKeys),
         "Motion Error: file \"%s\" has an invalid Motion Animation length.\n"},
        {"nolength.ma", "MotionAnimationASCII\n// c\n\tVersion: 100\n// a\n// b\n",
         "Motion Error: file \"%s\" has an invalid Motion Animation length.\n"},
        {"zerokeys.ma", std::string(kHead) + TrackBlock("A", "\tKeys: 0\n"),
         "Motion Error: loading block \"Track{\" failed.\n"},
        {"negativekeys.ma", std::string(kHead) + TrackBlock("A", "\tKeys: -3\n"),
         "Motion Error: loading block \"Track{\" failed.\n"},
        {"hugekeys.ma", std::string(kHead) + TrackBlock("A", "\tKeys: 1000000000\n\t0 0 0 0 0 0 0 1 1 1 1\n"),
         "Motion Error: loading block \"Track{\" failed.\n"},
        {"equaltimes.ma",
         std::string(kHead) + TrackBlock("A", "\tKeys: 2\n\t5 0 0 0 0 0 0 1 1 1 1\n\t5 1 0 0 0 0 0 1 1 1 1\n"),
         "Motion Error: track \"A\" has keys out of time order.\nMotion Error: loading block \"Track{\" failed.\n"},
        {"shortkey.ma", std::string(kHead) + TrackBlock("A", "\tKeys: 2\n\t0 0 0 0 0 0 0 1 1 1 1\n\t10 1 0 0\n"),
         "Motion Error: loading block \"Track{\" failed.\n"},
        {"noquotes.ma", std::string(kHead) + "Track{\n\tA\n" + kTwoKeys + "}\n",
         "Motion Error: loading block \"Track{\" failed.\n"},
        {"truncated.ma", std::string(kHead) + "Track{\n\t\"A\"\n\tKeys: 2\n\t0 0 0",
         "Motion Error: loading block \"Track{\" failed.\n"},
    };
    for (const Case& c : cases)
    {
        Animation anim("Default");
        auto [bOk, output] = LoadText(anim, c.text, c.name);
        const std::string path = testing::TempDir() + c.name;
        std::string expected = c.message;
        // Only messages that name the file carry a %s. The block messages are compared as written.
        if (expected.find("%s") != std::string::npos)
            expected.replace(expected.find("%s"), 2, path);
        EXPECT_FALSE(bOk) << c.name;
        EXPECT_EQ(output, expected + "Motion Error: failed loading animation \"" + path + "\".\n") << c.name;
        // Every case here fails in its first block or before it, so no track is kept.
        EXPECT_EQ(anim.GetTracks().Count(), 0u) << c.name;
    }

    // A missing .ma file gets its own "not found" message ahead of the common line.
    Animation anim("Default");
    const std::string missing = testing::TempDir() + "missing.ma";
    EXPECT_EQ(MessagesOf([&] { EXPECT_FALSE(anim.Load(missing.c_str())); }),
              "Motion Error: file \"" + missing + "\" not found.\nMotion Error: failed loading animation \"" + missing +
                  "\".\n");
    // The line feed stands before the final period in this message.
    EXPECT_EQ(MessagesOf([&] { EXPECT_FALSE(anim.Load("media/x/logo.mm")); }),
              "Motion Error: invalid animation format found in \"media/x/logo.mm\"\n.");
}

// Where the file is fine the loader is not stricter than the format: the last block may lose
// its closing line at the very end, a last "Track{" without its line feed starts no track, and a
// negative length is kept (playback wraps by its magnitude).
TEST(AnimationFile, LenientEndsAndLengths)
{
    struct Case
    {
        std::string name, text;
        float fLength;
        std::vector<std::string> tracks;
    };
    // A length of -250 is kept as it is and passed on to every track, as the loop below checks.
    const std::string negative = "MotionAnimationASCII\n// c\n\tVersion: 100\n// a\n// b\n\tLength: -250\n// d\n";
    // In nobracenofeed the last key line also lacks its line feed. In lastheader a trailing
    // "Track{" without a line feed adds no track.
    const std::vector<Case> cases = {
        {"nobrace.ma", std::string(kHead) + "Track{\n\t\"A\"\n" + kTwoKeys, 1000.0f, {"A"}},
        {"nobracenofeed.ma",
         std::string(kHead) + "Track{\n\t\"A\"\n\tKeys: 1\n\t0 0 0 0 0 0 0 1 1 1 1",
         1000.0f,
         {"A"}},
        {"lastheader.ma", std::string(kHead) + TrackBlock("A", kTwoKeys) + "Track{", 1000.0f, {"A"}},
        {"negative.ma", negative + TrackBlock("A", kTwoKeys), -250.0f, {"A"}},
    };
    for (const Case& c : cases)
    {
        Animation anim("Default");
        auto [bOk, output] = LoadText(anim, c.text, c.name);
        EXPECT_TRUE(bOk) << c.name << ": " << output;
        // An empty output means that lenient cases print nothing at all, not even a warning.
        EXPECT_EQ(output, "") << c.name;
        EXPECT_EQ(anim.GetLength(), c.fLength) << c.name;
        EXPECT_EQ(TrackNames(anim), c.tracks) << c.name;
        for (List<Track*>::Iterator it = anim.GetTracks().Begin(); it != anim.GetTracks().End(); it++)
            EXPECT_EQ((*it)->m_fLength, c.fLength) << c.name;
    }
}

TEST(AnimationFile, TracksBeforeAFailureStay)
{
    Animation anim("Default");
    // The upper-case ".MA" extension gets past the format check. The other .mm file is refused
    // before any read.
    auto [bOk, output] =
        LoadText(anim, std::string(kHead) + TrackBlock("A", kTwoKeys) + TrackBlock("B", "\tKeys: 0\n"), "partial.MA");
    EXPECT_FALSE(bOk);
    // Unlike the cases above, the failure here is in the second block, and the first block's track
    // is kept.
    EXPECT_EQ(TrackNames(anim), std::vector<std::string>{"A"});
}

class BoundAnimation : public testing::Test
{
protected:
    // ASSERT in SetUp stops each test when a fixture file fails to load. The scene must be loaded
    // before SetAnimation binds the tracks to its objects.
    void SetUp() override
    {
        ASSERT_TRUE(m_Scene.Load(DataPath("scene.mm").c_str()));
        ASSERT_TRUE(m_Anim.Load(DataPath("scene.ma").c_str()));
        m_Scene.SetAnimation(&m_Anim);
    }

    Vector3 WorldPosition(const char* szName) { return GetTranslation(m_Scene.FindObject(szName)->m_AnimWorldMatrix); }

    // Members are built in declaration order. The device takes the application's address and the
    // scene takes the device's, so this order must stay.
    ApplicationD3D m_App;
    NullDevice m_Device{&m_App};
    Animation m_Anim{"Default"};
    Scene m_Scene{&m_Device};
};

TEST_F(BoundAnimation, TracksBindByNameAndTheLaterOfTwoWins)
{
    EXPECT_EQ(m_Scene.FindObject("Root")->m_pTrack, m_Anim.FindTrack("Root"));
    EXPECT_EQ(m_Scene.FindObject("Plate")->m_pTrack, nullptr);
    // Two tracks are called Mirror. The object is bound to the later one in the list, which is the
    // one with three keys.
    EXPECT_EQ(m_Scene.FindObject("Mirror")->m_pTrack, m_Anim.GetTracks().Last()->m_data);
    EXPECT_EQ(m_Scene.FindObject("Mirror")->m_pTrack->m_aKeys.Size(), 3u);
    // Only the first object called Root gets the track.
    EXPECT_EQ(m_Scene.GetHelpers().Last()->m_data->m_pTrack, nullptr);
}

TEST_F(BoundAnimation, ChildrenMoveWithTheirParentsAnimatedMatrices)
{
    m_Scene.Animate(500.0f);
    // Root moves to x = 5; Plate, without a track, keeps its own z = 5 under it.
    const Vector3 vPlate = WorldPosition("Plate");
    EXPECT_FLOAT_EQ(vPlate.x, 5.0f);
    EXPECT_FLOAT_EQ(vPlate.z, 5.0f);
    // Mirror's 3-key track is not a camera: linear, y = 2 at 500 ms, its mirror replaced.
    const Vector3 vMirror = WorldPosition("Mirror");
    EXPECT_FLOAT_EQ(vMirror.x, 5.0f);
    EXPECT_FLOAT_EQ(vMirror.y, 2.0f);
    EXPECT_FLOAT_EQ(vMirror.z, 5.0f);
    EXPECT_EQ(m_Scene.FindObject("Mirror")->m_AnimWorldMatrix.m[0], 1.0f);

    // Beyond the length the time wraps: 3500 ms is 500 ms again.
    const Matrix before = m_Scene.FindObject("Mirror")->m_AnimWorldMatrix;
    m_Scene.Animate(3500.0f);
    EXPECT_EQ(std::memcmp(&before, &m_Scene.FindObject("Mirror")->m_AnimWorldMatrix, sizeof(Matrix)), 0);
}

TEST_F(BoundAnimation, OneKeyTracksLeaveTheirObjectAlone)
{
    // Bone01 has a track, but that track has only one key. Its animated matrices must match the
    // static ones byte for byte.
    Object* pBone = m_Scene.FindObject("Bone01");
    ASSERT_NE(pBone->m_pTrack, nullptr);
    m_Scene.Animate(500.0f);
    EXPECT_EQ(std::memcmp(&pBone->m_AnimLocalMatrix, &pBone->m_LocalMatrix, sizeof(Matrix)), 0);
    EXPECT_EQ(std::memcmp(&pBone->m_AnimWorldMatrix, &pBone->m_WorldMatrix, sizeof(Matrix)), 0);
}
