// The loading-screen music: a real Impulse Tracker module that libopenmpt loads and plays as
// a loop of more than 30 seconds in which every channel is heard and nothing clips.
#include "tests/mediagen/fixtures.h"
#include "tools/mediagen/audio/audio.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

class ChipModule : public testing::Test {
protected:
    // Generated once in memory for the whole suite and shared read-only by all three tests;
    // deleted again after the last one.
    static void SetUpTestSuite() { s_bytes = new mediagen::Bytes(mediagen::audio::chipModule()); }
    static void TearDownTestSuite() { delete s_bytes; }
    static mediagen::Bytes* s_bytes;
};
mediagen::Bytes* ChipModule::s_bytes = nullptr;

} // namespace

TEST_F(ChipModule, IsAnImpulseTrackerModuleOfAtLeastThirtySeconds)
{
    std::ostringstream log;
    // libopenmpt writes its load messages to this stream, so an empty log means it had nothing to
    // report.
    openmpt::module mod(*s_bytes, log);
    EXPECT_EQ(log.str(), "") << "libopenmpt found something to complain about";
    EXPECT_EQ(mod.get_metadata("warnings"), "");
    EXPECT_EQ(mod.get_metadata("type"), "it");
    EXPECT_GE(mod.get_num_channels(), 4);
    EXPECT_GE(mod.get_num_instruments(), 4);
    EXPECT_GE(mod.get_num_samples(), 4);
    EXPECT_GE(mod.get_duration_seconds(), 30.0);
    EXPECT_LE(mod.get_duration_seconds(), 90.0);
}

TEST_F(ChipModule, PlaysWithoutSilenceOrClippingAndUsesEveryChannel)
{
    openmpt::module mod(*s_bytes);
    // Blocks of 4410 frames, a tenth of a second, so channel VU is sampled ten times a second.
    const int rate = 44100, block = rate / 10;
    std::vector<float> l(block), r(block);
    std::vector<float> channelPeak(mod.get_num_channels(), 0.0f);
    double windowEnergy = 0.0;
    size_t windowFrames = 0, total = 0;
    float peak = 0.0f;
    double quietestWindow = 1.0;
    // read returns the frames rendered and 0 once the song ends, which ends the loop.
    while (size_t n = mod.read(rate, block, l.data(), r.data())) {
        for (size_t i = 0; i < n; ++i) {
            windowEnergy += l[i] * l[i] + r[i] * r[i];
            peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
        }
        for (int ch = 0; ch < mod.get_num_channels(); ++ch)
            channelPeak[ch] = std::max(channelPeak[ch], mod.get_current_channel_vu_mono(ch));
        windowFrames += n;
        total += n;
        if (windowFrames >= static_cast<size_t>(2 * rate)) {
            // RMS over both channels of a 2 s window (88200 frames) divides by twice the frame
            // count; a trailing part shorter than 2 s is never judged.
            quietestWindow = std::min(quietestWindow, std::sqrt(windowEnergy / (2.0 * windowFrames)));
            windowEnergy = 0.0;
            windowFrames = 0;
        }
    }
    EXPECT_GE(total, static_cast<size_t>(30 * rate));
    EXPECT_GT(quietestWindow, 0.02) << "a two-second stretch is (nearly) silent";
    // Staying under 1.0 means no sample reached full scale.
    EXPECT_LT(peak, 1.0f);
    for (size_t ch = 0; ch < channelPeak.size(); ++ch)
        EXPECT_GT(channelPeak[ch], 0.05f) << "channel " << ch << " is never heard";
}

// Compares against the file the build wrote under media/.
TEST_F(ChipModule, BuildWroteTheSameModule) { EXPECT_EQ(mediagen::test::readMedia("music/chip.it"), *s_bytes); }
