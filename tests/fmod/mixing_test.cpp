// Samples on channels, mixed offline: where and how loud they appear, how long they last.
#include <algorithm>

#include "fixtures.h"

namespace fmodtest {
namespace {

// Render output is interleaved, with left at even positions and right at odd ones.
int16_t Left(const std::vector<int16_t>& pcm, size_t frame) { return pcm[2 * frame]; }
int16_t Right(const std::vector<int16_t>& pcm, size_t frame) { return pcm[2 * frame + 1]; }

// Index of the first frame from which the output is silent to the end.
size_t SoundEnd(const std::vector<int16_t>& pcm) {
  // Only the trailing run of frames silent on both sides is cut; silent frames inside the sound do
  // not end it.
  size_t end = pcm.size() / 2;
  while (end > 0 && Left(pcm, end - 1) == 0 && Right(pcm, end - 1) == 0) --end;
  return end;
}

using Mixing = OfflineSound;

TEST_F(Mixing, SampleAppearsAtTheFrameItStartsWithItsLevelAndLength) {
  // A constant 0.25 becomes 0.25 * 32768 = 8192 on each side.
  FSOUND_SAMPLE* sample = LoadWav("quarter.wav", Constant(1000, 0.25f));
  // Moves the output 100 frames ahead before the sound starts, so the final position is 100 + 1500
  // = 1600.
  Render(100);
  // On a fresh system the first free channel is 0.
  EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, sample), 0);
  EXPECT_TRUE(FSOUND_IsPlaying(0));
  const auto pcm = Render(1500);
  for (size_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(Left(pcm, i), 8192) << "frame " << i;
    ASSERT_EQ(Right(pcm, i), 8192) << "frame " << i;
  }
  EXPECT_EQ(SoundEnd(pcm), 1000u);
  // The channel frees itself once its 1000 frames are out, with no call to stop it.
  EXPECT_FALSE(FSOUND_IsPlaying(0));
  EXPECT_EQ(FSOUND_GetChannelsPlaying(), 0);
  EXPECT_EQ(FSOUND_Offline_GetPosition(), 1600u);
}

TEST_F(Mixing, NothingPlaysUntilASoundStarts) { EXPECT_EQ(PeakOf(Render(4096)), 0); }

TEST_F(Mixing, VolumeOfAllChannelsScalesEverySoundPlaying) {
  struct Case {
    int volume;
    int16_t expected;
  };
  // 8192 * v / 255, rounded; values outside 0..255 are clamped.
  const Case cases[] = {{255, 8192}, {128, 4112}, {64, 2056}, {0, 0}, {300, 8192}, {-5, 0}};
  FSOUND_SAMPLE* sample = LoadWav("quarter.wav", Constant(1000, 0.25f));
  for (const Case& c : cases) {
    // Two sounds are started each round so a volume for all channels has more than one channel to
    // act on. Each 1000-frame sound ends within the 1000 frames rendered, so every round starts on
    // freed channels.
    FSOUND_PlaySound(FSOUND_FREE, sample);
    FSOUND_PlaySound(FSOUND_FREE, sample);
    ASSERT_TRUE(FSOUND_SetVolume(FSOUND_ALL, c.volume));
    // Channel 1 is the second sound just started; reading it back gives the clamped value, 255 for
    // 300 and 0 for -5.
    EXPECT_EQ(FSOUND_GetVolume(1), std::clamp(c.volume, 0, 255)) << "volume " << c.volume;
    const auto pcm = Render(1000);
    // The two scaled sounds add up, for example at volume 64, 2 * 2056 = 4112. The first and last
    // frames are both checked to show the volume holds throughout.
    EXPECT_EQ(Left(pcm, 0), 2 * c.expected) << "volume " << c.volume;
    EXPECT_EQ(Right(pcm, 999), 2 * c.expected) << "volume " << c.volume;
  }
}

TEST_F(Mixing, VolumeOfOneChannelLeavesTheOthers) {
  FSOUND_SAMPLE* sample = LoadWav("quarter.wav", Constant(1000, 0.25f));
  const int first = FSOUND_PlaySound(FSOUND_FREE, sample);
  FSOUND_PlaySound(FSOUND_FREE, sample);
  // Only the first channel is muted, so the mix holds the second sound alone at 8192.
  ASSERT_TRUE(FSOUND_SetVolume(first, 0));
  EXPECT_EQ(FSOUND_GetVolume(first), 0);
  EXPECT_EQ(FSOUND_GetVolume(first + 1), 255);
  EXPECT_EQ(Left(Render(10), 0), 8192);
  // With 64 channels open the indices run 0 to 63; both set and get refuse 64, and get returns 0.
  EXPECT_FALSE(FSOUND_SetVolume(64, 255));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(FSOUND_GetVolume(64), 0);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM);
}

// A fade-out turns everything down; the next scene's sound must still start at full volume.
TEST_F(Mixing, ANewSoundStartsAtFullVolumeAfterAFadeOut) {
  FSOUND_SAMPLE* sample = LoadWav("quarter.wav", Constant(1000, 0.25f));
  FSOUND_PlaySound(FSOUND_FREE, sample);
  FSOUND_SetVolume(FSOUND_ALL, 0);
  Render(1000);
  // The first sound ended within the 1000 rendered frames, so channel 0 is free again, and the
  // volume of 0 set on it earlier must not carry over to the new play.
  EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, sample), 0);
  EXPECT_EQ(FSOUND_GetVolume(0), 255);
  EXPECT_EQ(Left(Render(1), 0), 8192);
}

TEST_F(Mixing, SoundsSumAndTheSumIsClampedTo16Bits) {
  struct Case {
    float level;
    int count;
    int16_t expected;
  };
  const Case cases[] = {
      {0.25f, 2, 16384}, {0.25f, 3, 24576}, {0.5f, 3, 32767}, {-0.5f, 3, -32768}, {0.5f, 2, 32767}};
  for (const Case& c : cases) {
    FSOUND_SAMPLE* sample = LoadWav("level.wav", Constant(100, c.level));
    for (int i = 0; i < c.count; ++i) FSOUND_PlaySound(FSOUND_FREE, sample);
    const auto pcm = Render(100);
    EXPECT_EQ(Left(pcm, 50), c.expected) << c.count << " x " << c.level;
    EXPECT_EQ(Right(pcm, 50), c.expected) << c.count << " x " << c.level;
    // Each round's sounds end within the 100 rendered frames, and its sample is freed before the
    // next level is written under the same file name.
    FSOUND_Sample_Free(sample);
  }
}

TEST_F(Mixing, MonoGoesToBothSidesAndStereoKeepsItsSides) {
  FSOUND_SAMPLE* mono = LoadWav("mono.wav", Constant(100, 0.25f));
  std::vector<float> stereo;
  // Each stereo frame is left 0.125, which is 4096, and right -0.5, which is -16384.
  for (int i = 0; i < 100; ++i) stereo.insert(stereo.end(), {0.125f, -0.5f});
  FSOUND_SAMPLE* sides = LoadWav("stereo.wav", stereo, 44100, 2);
  FSOUND_PlaySound(FSOUND_FREE, mono);
  auto pcm = Render(100);
  EXPECT_EQ(Left(pcm, 10), 8192);
  EXPECT_EQ(Right(pcm, 10), 8192);
  // The mono sound ended within the first render, so the second render holds the stereo sample
  // alone.
  FSOUND_PlaySound(FSOUND_FREE, sides);
  pcm = Render(100);
  EXPECT_EQ(Left(pcm, 10), 4096);
  EXPECT_EQ(Right(pcm, 10), -16384);
}

// A 22050 Hz ramp comes out twice as long, every other frame halfway between its neighbours.
TEST_F(Mixing, HalfRateSampleIsInterpolatedToTwiceItsLength) {
  std::vector<float> ramp(1000);
  // Sample i is 16 * (i + 1) in 16-bit terms; the steps of 16 keep the halfway values whole: 24,
  // 40, and so on.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i + 1) * 16.0f / 32768.0f;
  FSOUND_SAMPLE* sample = LoadWav("ramp.wav", ramp, 22050);
  FSOUND_PlaySound(FSOUND_FREE, sample);
  const auto pcm = Render(2100);
  for (size_t k = 0; k + 1 < ramp.size(); ++k) {
    // Frame 2k is sample k exactly, and frame 2k + 1 is the mean of samples k and k + 1; for k = 0
    // that gives 16, then 24. The last sample is left out because it has no next neighbour.
    ASSERT_EQ(Left(pcm, 2 * k), static_cast<int16_t>(16 * (k + 1))) << "frame " << 2 * k;
    ASSERT_EQ(Left(pcm, 2 * k + 1), static_cast<int16_t>(16 * (k + 1) + 8))
        << "frame " << 2 * k + 1;
  }
  // 1000 samples at half the mixing rate fill 2000 frames.
  EXPECT_EQ(SoundEnd(pcm), 2000u);
}

TEST_F(Mixing, OtherRatesLastTheirDurationAtTheMixingRate) {
  struct Case {
    int rate;
    size_t frames;
  };
  // 1000 frames at the file's rate: ceil(1000 * 44100 / rate) frames at 44.1 kHz.
  const Case cases[] = {{48000, 919}, {11025, 4000}, {32000, 1379}, {96000, 460}};
  for (const Case& c : cases) {
    FSOUND_SAMPLE* sample = LoadWav("rate.wav", Constant(1000, 0.25f), c.rate);
    FSOUND_PlaySound(FSOUND_FREE, sample);
    const auto pcm = Render(5000);
    EXPECT_EQ(SoundEnd(pcm), c.frames) << c.rate << " Hz";
    // The middle frame shows the level survives resampling.
    EXPECT_EQ(Left(pcm, c.frames / 2), 8192) << c.rate << " Hz";
    FSOUND_Sample_Free(sample);
  }
}

TEST_F(Mixing, LoopModeDecidesWhetherTheSampleRepeats) {
  std::vector<float> ramp(100);
  // Sample i is i + 1 in 16-bit terms, so a looped play reads 1 to 100 over and over.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i + 1) / 32768.0f;
  FSOUND_SAMPLE* sample = LoadWav("ramp.wav", ramp);

  ASSERT_TRUE(FSOUND_Sample_SetMode(sample, FSOUND_LOOP_NORMAL));
  const int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
  auto pcm = Render(1000);
  // i % 100 + 1 shows the loop restarts at once, with no gap and no repeated frame.
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(Left(pcm, i), static_cast<int16_t>(i % 100 + 1));
  EXPECT_TRUE(FSOUND_IsPlaying(channel));

  // The mode counts from the next play on: the looping channel goes on, a new one ends.
  ASSERT_TRUE(FSOUND_Sample_SetMode(sample, FSOUND_LOOP_OFF));
  // The looping channel is muted so only the new one-shot sound decides where the output falls
  // silent, at frame 100.
  FSOUND_SetVolume(channel, 0);
  const int once = FSOUND_PlaySound(FSOUND_FREE, sample);
  pcm = Render(1000);
  EXPECT_EQ(SoundEnd(pcm), 100u);
  EXPECT_FALSE(FSOUND_IsPlaying(once));
  EXPECT_TRUE(FSOUND_IsPlaying(channel));

  // A mode value the call does not accept returns false and sets the invalid-parameter code.
  EXPECT_FALSE(FSOUND_Sample_SetMode(sample, 0x4));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM);
}

TEST_F(Mixing, LoadingWithTheLoopFlagLoopsAndTheDefaultDoesNot) {
  const std::string path = m_dir.Path("loop.wav");
  WriteWav(path, 1, 44100, Constant(100, 0.25f));
  FSOUND_SAMPLE* looped =
      FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), FSOUND_2D | FSOUND_LOOP_NORMAL, 0, 0);
  FSOUND_SAMPLE* plain = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), FSOUND_2D, 0, 0);
  // A sample loaded with the loop flag loops, and one loaded without it plays once, so after 1000
  // frames only channel a is still playing.
  const int a = FSOUND_PlaySound(FSOUND_FREE, looped);
  const int b = FSOUND_PlaySound(FSOUND_FREE, plain);
  Render(1000);
  EXPECT_TRUE(FSOUND_IsPlaying(a));
  EXPECT_FALSE(FSOUND_IsPlaying(b));
}

// Loads of one file share its decoded frames: freeing one sample leaves the other whole, and a
// file written anew is decoded anew while samples of the old one keep sounding as they were.
TEST_F(Mixing, LoadsOfTheSameFileShareFramesUntilTheFileChanges) {
  const std::string path = m_dir.Path("shared.wav");
  WriteWav(path, 1, 44100, Constant(300, 0.25f));
  FSOUND_SAMPLE* first = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), FSOUND_2D, 0, 0);
  FSOUND_SAMPLE* second = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), FSOUND_2D, 0, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Freeing first must not free the frames second shares: second still plays its 300 frames at
  // full level.
  FSOUND_Sample_Free(first);
  FSOUND_PlaySound(FSOUND_FREE, second);
  auto pcm = Render(1000);
  EXPECT_EQ(SoundEnd(pcm), 300u);
  EXPECT_EQ(Left(pcm, 299), 8192);

  // The file now holds 500 frames at 0.125. The new load decodes these, while second keeps its old
  // 300 frames at 0.25.
  WriteWav(path, 1, 44100, Constant(500, 0.125f));
  FSOUND_SAMPLE* rewritten = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), FSOUND_2D, 0, 0);
  ASSERT_NE(rewritten, nullptr);
  FSOUND_PlaySound(FSOUND_FREE, rewritten);
  FSOUND_PlaySound(FSOUND_FREE, second);
  pcm = Render(1000);
  // Frame 0 sums both sounds, 8192 + 4096. By frame 400 second has ended, leaving 4096, and the
  // output ends with rewritten at 500.
  EXPECT_EQ(Left(pcm, 0), 8192 + 4096);
  EXPECT_EQ(Left(pcm, 400), 4096);
  EXPECT_EQ(SoundEnd(pcm), 500u);
}

TEST_F(Mixing, The65thSimultaneousSoundFindsNoChannel) {
  // At 0.001, about 33 per sound, 64 sounds stay far from clamping; at 100 frames they all end
  // within one render of 100.
  FSOUND_SAMPLE* sample = LoadWav("short.wav", Constant(100, 0.001f));
  // Free channels are handed out in order from 0.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(FSOUND_PlaySound(FSOUND_FREE, sample), i);
  EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, sample), -1);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_CHANNEL_ALLOC);
  EXPECT_EQ(FSOUND_GetChannelsPlaying(), 64);
  // A channel whose sound has ended is free again.
  Render(100);
  // Once every sound has ended, the lowest channel, 0, is chosen again, and the error left by the
  // refused play is cleared.
  EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, sample), 0);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_NONE);
}

TEST_F(Mixing, PlayingOnAGivenChannelReplacesItsSound) {
  FSOUND_SAMPLE* quiet = LoadWav("quiet.wav", Constant(1000, 0.125f));
  FSOUND_SAMPLE* loud = LoadWav("loud.wav", Constant(1000, 0.25f));
  // Playing on a given index returns that index. The second play replaces the quiet sound instead
  // of mixing with it, so the output is 8192, not 12288.
  EXPECT_EQ(FSOUND_PlaySound(5, quiet), 5);
  EXPECT_EQ(FSOUND_PlaySound(5, loud), 5);
  EXPECT_EQ(Left(Render(1), 0), 8192);
  // 64 is out of range when 64 channels are open.
  EXPECT_EQ(FSOUND_PlaySound(64, loud), -1);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM);
}

TEST_F(Mixing, FreeingASampleSilencesEveryChannelPlayingIt) {
  FSOUND_SAMPLE* freed = LoadWav("freed.wav", Constant(1000, 0.25f));
  FSOUND_SAMPLE* kept = LoadWav("kept.wav", Constant(1000, 0.125f));
  FSOUND_PlaySound(FSOUND_FREE, freed);
  FSOUND_PlaySound(FSOUND_FREE, kept);
  FSOUND_PlaySound(FSOUND_FREE, freed);
  // Two channels play freed and one plays kept: 2 * 8192 + 4096.
  EXPECT_EQ(Left(Render(10), 0), 8192 + 4096 + 8192);
  FSOUND_Sample_Free(freed);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_NONE);
  // Freeing stops both of freed's channels, leaving only kept's channel.
  EXPECT_EQ(FSOUND_GetChannelsPlaying(), 1);
  EXPECT_EQ(Left(Render(10), 0), 4096);
  // The handle is gone: using it again is refused, not a crash.
  FSOUND_Sample_Free(freed);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, freed), -1);
  EXPECT_FALSE(FSOUND_Sample_SetMode(freed, FSOUND_LOOP_OFF));
}

TEST_F(Mixing, CloseStopsEverythingAndForgetsEverySample) {
  FSOUND_SAMPLE* sample = LoadWav("quarter.wav", Constant(1000, 0.25f));
  // The sound loops so it is still playing when Close runs, and it must stop anyway.
  FSOUND_Sample_SetMode(sample, FSOUND_LOOP_NORMAL);
  FSOUND_PlaySound(FSOUND_FREE, sample);
  FSOUND_Close();
  EXPECT_EQ(FSOUND_GetChannelsPlaying(), 0);
  int16_t pcm[2];
  // After Close, rendering returns 0 frames and reports the uninitialized code.
  EXPECT_EQ(FSOUND_Offline_Render(pcm, 1), 0);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_UNINITIALIZED);

  ASSERT_TRUE(FSOUND_Init(44100, 64, 0));
  // The reopened system is silent, because the looping sound did not survive Close.
  EXPECT_EQ(PeakOf(Render(1000)), 0);
  EXPECT_EQ(FSOUND_Offline_GetPosition(), 1000u);
  // The handle from before Close is no longer known, so the play is an invalid parameter rather
  // than an uninitialized call.
  EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, sample), -1);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM);
}

TEST(SoundSystem, CallsBeforeInitFailWithUninitialized) {
  // This test has no fixture, so it closes first to make sure the system is shut whatever an
  // earlier test left open. After that every call fails, and the output rate reads 0.
  FSOUND_Close();
  EXPECT_EQ(FSOUND_Sample_Load(FSOUND_FREE, "any.wav", FSOUND_2D, 0, 0), nullptr);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_UNINITIALIZED);
  EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, nullptr), -1);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_UNINITIALIZED);
  EXPECT_EQ(FSOUND_DSP_GetFFTUnit(), nullptr);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_UNINITIALIZED);
  EXPECT_FALSE(FSOUND_SetVolume(FSOUND_ALL, 255));
  EXPECT_EQ(FMUSIC_LoadSong("any.it"), nullptr);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_UNINITIALIZED);
  EXPECT_EQ(FSOUND_GetOutputRate(), 0);
}

TEST(SoundSystem, InitRefusesBadArgumentsAndASecondOpen) {
  ASSERT_TRUE(FSOUND_Offline_Select(1));
  // A rate of 0 and a channel count of 0 are each refused with the invalid-parameter code, and the
  // system stays closed, so the next Init succeeds.
  EXPECT_FALSE(FSOUND_Init(0, 64, 0));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM);
  EXPECT_FALSE(FSOUND_Init(44100, 0, 0));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM);
  ASSERT_TRUE(FSOUND_Init(44100, 64, 0));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_NONE);
  EXPECT_EQ(FSOUND_GetOutputRate(), 44100);
  // While the system is open, a second Init and a change of output are both refused with the busy
  // code.
  EXPECT_FALSE(FSOUND_Init(44100, 64, 0));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_BUSY);
  EXPECT_FALSE(FSOUND_Offline_Select(0));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_BUSY);
  FSOUND_Close();
  FSOUND_Close();  // closing twice is harmless
  // Restores the default output for the tests that follow.
  FSOUND_Offline_Select(0);
}

}  // namespace
}  // namespace fmodtest
