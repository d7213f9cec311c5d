// The soundtrack files as the build wrote them: decodable by libsndfile (what the sound system
// loads them with), 44.1 kHz stereo, the lengths the scenes need, each peak where it was mastered
// and never silent for long.
#include "tests/mediagen/fixtures.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

using mediagen::test::decodeSound;
using mediagen::test::readMedia;

namespace {

struct SoundCase {
    const char* path;
    double minSeconds, maxSeconds;
    bool mp3;
    double peakDb; // where the file's peak was mastered to
};

std::ostream& operator<<(std::ostream& os, const SoundCase& c) { return os << c.path; }

const SoundCase kSounds[] = {
    {"music/begin1.mp3", 65.0, 70.0, true, -3.0},
    {"music/tunel1.mp3", 45.0, 50.0, true, -3.0},
    {"music/choir.mp3", 60.0, 65.0, true, -3.0},
    {"music/spine.mp3", 28.0, 32.0, true, -3.0},
    // The effects sound over the music, so they sit lower.
    {"music/heartbeat.mp3", 0.15, 0.4, true, -5.0},
    {"music/valvula.mp3", 1.0, 3.0, true, -6.0},
    {"music/drop.wav", 0.7, 1.3, false, -5.0},
};

class SoundFile : public testing::TestWithParam<SoundCase> {
protected:
    // Decoding a minute of MP3 is the slow part; each file is decoded once for all its tests.
    static const mediagen::test::Decoded& decoded(const char* path)
    {
        static std::map<std::string, mediagen::test::Decoded> cache;
        auto it = cache.find(path);
        if (it == cache.end())
            it = cache.emplace(path, decodeSound(readMedia(path))).first;
        return it->second;
    }
};

// Quietest RMS over consecutive windows, skipping the fades at either end.
double quietestWindow(const mediagen::test::Decoded& d, double windowSeconds, double skipStart, double skipEnd)
{
    size_t window = static_cast<size_t>(windowSeconds * d.sampleRate) * d.channels;
    size_t begin = static_cast<size_t>(skipStart * d.sampleRate) * d.channels;
    size_t end = d.samples.size() - static_cast<size_t>(skipEnd * d.sampleRate) * d.channels;
    double quietest = 1.0;
    for (size_t at = begin; at + window <= end; at += window) {
        double sum = 0.0;
        for (size_t i = at; i < at + window; ++i)
            sum += static_cast<double>(d.samples[i]) * d.samples[i];
        quietest = std::min(quietest, std::sqrt(sum / window));
    }
    return quietest;
}

} // namespace

TEST_P(SoundFile, DecodesAtTheShowsRateAndLength)
{
    const SoundCase& c = GetParam();
    mediagen::Bytes file = readMedia(c.path);
    ASSERT_FALSE(file.empty()) << "media/" << c.path << " missing: build the media_generated target";
    const auto& d = decoded(c.path);
    ASSERT_EQ(d.sampleRate, 44100);
    EXPECT_EQ(d.channels, 2);
    EXPECT_GE(d.seconds(), c.minSeconds);
    EXPECT_LE(d.seconds(), c.maxSeconds);
    if (c.mp3) {
        EXPECT_EQ(d.format & SF_FORMAT_TYPEMASK, SF_FORMAT_MPEG);
        EXPECT_EQ(d.format & SF_FORMAT_SUBMASK, SF_FORMAT_MPEG_LAYER_III);
        EXPECT_GE(file.size() * 8.0 / d.seconds(), 128000.0) << "bit rate below 128 kbit/s";
    } else {
        EXPECT_EQ(d.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    }
}

TEST_P(SoundFile, PeakIsWhereItWasMasteredAndNeverSilentForLong)
{
    const SoundCase& c = GetParam();
    const auto& d = decoded(c.path);
    ASSERT_GT(d.sampleRate, 0);
    // Encoding moves the peak by a fraction of a decibel.
    EXPECT_NEAR(20.0 * std::log10(d.peak()), c.peakDb, 1.0) << "peak in dBFS";
    if (c.minSeconds >= 20.0) {
        EXPECT_GT(quietestWindow(d, 4.0, 3.0, 6.0), 0.01) << "a four-second stretch is (nearly) silent";
    }
}

INSTANTIATE_TEST_SUITE_P(Media, SoundFile, testing::ValuesIn(kSounds), [](const auto& info) {
    std::string name = info.param.path;
    name = name.substr(name.find('/') + 1);
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
});
