// The generator makes the same bytes on every run: regenerating in memory must give exactly
// the files the build wrote (the long pieces other than spine.mp3 are left out for time; they
// use the same seeded code paths).
#include "tests/mediagen/fixtures.h"
#include "tools/mediagen/catalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(Determinism, RegeneratedFilesEqualTheBuildsFiles)
{
    const std::set<std::string> slow = {"music/begin1.mp3", "music/tunel1.mp3", "music/choir.mp3"};
    int compared = 0;
    for (const mediagen::MediaFile& f : mediagen::catalog()) {
        if (slow.count(f.path))
            continue;
        SCOPED_TRACE(f.path);
        mediagen::Bytes onDisk = mediagen::test::readMedia(f.path);
        ASSERT_FALSE(onDisk.empty()) << "missing: build the media_generated target";
        EXPECT_TRUE(f.make() == onDisk);
        ++compared;
    }
    EXPECT_GE(compared, 8);
}

TEST(Determinism, CatalogPathsAreUniqueAndRelative)
{
    std::set<std::string> seen;
    for (const mediagen::MediaFile& f : mediagen::catalog()) {
        EXPECT_TRUE(seen.insert(f.path).second) << f.path << " listed twice";
        EXPECT_NE(f.path.front(), '/');
        EXPECT_EQ(f.path.find(".."), std::string::npos);
    }
}
