// The audio thread never waits on a decoder: Play opens its decoders while the mix goes on, a
// loop goes into each new round on a decoder the program's side opened ahead, and a decoder
// that fails leaves its channel silent, reported once by Service. Stand-in decoders that hold
// their open until released, or fail, show it; the longest Render is printed.
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include <time.h>

#include "fixtures.h"
#include "platform/fmod/mixer.h"

namespace fmodtest {
namespace {

using fmodsub::Decoder;
using fmodsub::DecoderFactory;
using fmodsub::EncodedSound;
using fmodsub::Mixer;
using Clock = std::chrono::steady_clock;

const int kBlock = 1024;

// Set around every Render of these tests, on whichever thread renders.
thread_local bool t_rendering = false;

// A value of its own for every frame of a stand-in sound.
int16_t Level(uint32_t frame) { return static_cast<int16_t>(100 + 4 * frame); }

// How a stand-in sound's decoders behave.
struct Behaviour {
  bool hold = false;                // each open waits until Release
  int opensThatWork = INT_MAX;      // later opens give no decoder
  bool throws = false;              // an open that does not work throws std::bad_alloc instead
  uint32_t readFailsAt = UINT_MAX;  // no frame from there on decodes
};

class StandInDecoder : public Decoder {
 public:
  StandInDecoder(uint32_t frames, uint32_t failAt) : m_end(std::min(frames, failAt)) {}
  uint32_t Read(int16_t* pcm, uint32_t frames) noexcept override {
    const uint32_t n = std::min(frames, m_end - m_at);
    for (uint32_t i = 0; i < n; ++i) pcm[i] = Level(m_at + i);
    m_at += n;
    return n;
  }

 private:
  uint32_t m_end;
  uint32_t m_at = 0;
};

// Mono stand-in sounds at 44.1 kHz (one sample frame per output frame) and the factory of their
// decoders, which counts the opens made inside a Render.
class StandIns {
 public:
  FSOUND_SAMPLE* Add(Mixer& mixer, const char* name, uint32_t frames, bool loop,
                     Behaviour behaviour = {}) {
    auto sound = std::make_shared<EncodedSound>();
    sound->frames = frames;
    sound->first[0] = Level(0);
    auto sample = std::make_unique<FSOUND_SAMPLE>();
    sample->sound = sound;
    sample->name = name;
    sample->loopMode = loop ? FSOUND_LOOP_NORMAL : FSOUND_LOOP_OFF;
    std::lock_guard<std::mutex> hold(m_lock);
    m_behaviours[sound.get()] = behaviour;
    return mixer.AddSample(std::move(sample));
  }

  DecoderFactory Factory() {
    return [this](const std::shared_ptr<const EncodedSound>& sound) { return Open(*sound); };
  }

  // Whether an open is waiting for Release (gives up after a minute, so a fault cannot hang
  // the test).
  bool WaitUntilHeld() {
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, std::chrono::minutes(1), [this] { return m_held > 0; });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_released = true;
    m_changed.notify_all();
  }
  int OpensInRender() const { return m_opensInRender; }

 private:
  std::unique_ptr<Decoder> Open(const EncodedSound& sound) {
    if (t_rendering) ++m_opensInRender;
    std::unique_lock<std::mutex> hold(m_lock);
    const Behaviour behaviour = m_behaviours.at(&sound);
    if (behaviour.hold) {
      ++m_held;
      m_changed.notify_all();
      m_changed.wait(hold, [this] { return m_released; });
      --m_held;
    }
    if (m_opens[&sound]++ >= behaviour.opensThatWork) {
      if (behaviour.throws) throw std::bad_alloc();
      return nullptr;
    }
    return std::make_unique<StandInDecoder>(sound.frames, behaviour.readFailsAt);
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::map<const EncodedSound*, Behaviour> m_behaviours;
  std::map<const EncodedSound*, int> m_opens;
  int m_held = 0;
  bool m_released = false;
  std::atomic<int> m_opensInRender{0};
};

// The longest Render calls: in time, and on the CPU (the gap between the two is time the audio
// thread waited, for the lock or for a core on a busy machine).
struct Longest {
  Clock::duration wall{};
  Clock::duration cpu{};
};

Clock::duration ThreadCpuNow() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Renders as the audio thread does, keeping the longest call.
std::vector<int16_t> RenderTimed(Mixer& mixer, int frames, Longest& longest) {
  std::vector<int16_t> pcm(2 * static_cast<size_t>(frames));
  t_rendering = true;
  const auto start = Clock::now();
  const auto startCpu = ThreadCpuNow();
  mixer.Render(pcm.data(), frames);
  longest.cpu = std::max(longest.cpu, ThreadCpuNow() - startCpu);
  longest.wall = std::max(longest.wall, Clock::now() - start);
  t_rendering = false;
  return pcm;
}

// The audio thread's blocks with the program's Service after each, as when the show makes at
// least one call per block; the left side of the output, and the failures reported.
std::vector<int16_t> RenderServiced(Mixer& mixer, int blocks, std::vector<std::string>& failed) {
  Longest longest;
  std::vector<int16_t> left;
  for (int k = 0; k < blocks; ++k) {
    const auto pcm = RenderTimed(mixer, kBlock, longest);
    for (int i = 0; i < kBlock; ++i) left.push_back(pcm[2 * i]);
    mixer.Service(failed);
  }
  return left;
}

double Microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

void PrintLongest(const char* what, const Longest& longest, int calls) {
  std::printf("[ longest  ] Render of %d frames %s: %.1f us (%.1f us on the CPU) over %d calls\n",
              kBlock, what, Microseconds(longest.wall), Microseconds(longest.cpu), calls);
  testing::Test::RecordProperty("longest_render_us", static_cast<int>(Microseconds(longest.wall)));
}

// Gives up after a minute, so a Render that waits on a decoder fails the test instead of
// hanging it.
template <class Done>
bool WaitUntil(Done done) {
  const auto until = Clock::now() + std::chrono::minutes(1);
  while (!done() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

TEST(AudioThread, RenderGoesOnWhileAPlayWaitsForItsDecoderToOpen) {
  StandIns standIns;
  Mixer mixer(44100, 4, standIns.Factory());
  // Short enough to play every round from its window: it needs no call while it loops.
  FSOUND_SAMPLE* playing = standIns.Add(mixer, "playing", 2000, true);
  FSOUND_SAMPLE* held = standIns.Add(mixer, "held", 3000, false, Behaviour{.hold = true});
  int channel = -1;
  ASSERT_EQ(mixer.Play(FSOUND_FREE, playing, channel), FMOD_ERR_NONE);

  int played = -1;
  int code = -1;
  std::thread player([&] { code = mixer.Play(FSOUND_FREE, held, played); });
  const bool opening = standIns.WaitUntilHeld();
  const int kRenders = 200;
  std::atomic<int> renders{0};
  Longest longest;
  std::thread audio([&] {
    for (int k = 0; k < kRenders; ++k) {
      RenderTimed(mixer, kBlock, longest);
      ++renders;
    }
  });
  WaitUntil([&] { return renders == kRenders; });
  const int rendersWhileOpening = renders;
  standIns.Release();
  player.join();
  audio.join();

  ASSERT_TRUE(opening);
  EXPECT_EQ(rendersWhileOpening, kRenders) << "Render waited for a decoder to open";
  PrintLongest("while a Play's decoder is held open", longest, kRenders);
  ASSERT_EQ(code, FMOD_ERR_NONE);
  EXPECT_EQ(played, 1);
  std::vector<std::string> failed;
  const auto left = RenderServiced(mixer, 1, failed);
  // The held sound from its frame 0 on, over the loop 200 blocks into it.
  const uint32_t at = kRenders * kBlock % 2000;
  EXPECT_EQ(left[0], Level(at) + Level(0));
  EXPECT_EQ(left[1], Level(at + 1) + Level(1));
  EXPECT_TRUE(failed.empty());
}

// With a call in every block, rounds follow each other without a gap; with no call for two
// rounds the loop waits silent at its start, and goes on from there once a call opens its next
// round. Either way no decoder opens inside Render.
TEST(AudioThread, ALoopGoesIntoEachRoundOnADecoderOpenedOutsideRender) {
  const uint32_t kFrames = 3000;
  {
    SCOPED_TRACE("a call in every block");
    StandIns standIns;
    Mixer mixer(44100, 4, standIns.Factory());
    FSOUND_SAMPLE* loop = standIns.Add(mixer, "loop", kFrames, true);
    int channel = -1;
    ASSERT_EQ(mixer.Play(FSOUND_FREE, loop, channel), FMOD_ERR_NONE);
    std::vector<std::string> failed;
    const auto left = RenderServiced(mixer, 12, failed);
    for (size_t i = 0; i < left.size(); ++i)
      ASSERT_EQ(left[i], Level(i % kFrames)) << "output frame " << i;
    EXPECT_EQ(standIns.OpensInRender(), 0);
    EXPECT_TRUE(failed.empty());
  }
  {
    SCOPED_TRACE("no call for two rounds");
    StandIns standIns;
    Mixer mixer(44100, 4, standIns.Factory());
    FSOUND_SAMPLE* loop = standIns.Add(mixer, "loop", kFrames, true);
    int channel = -1;
    ASSERT_EQ(mixer.Play(FSOUND_FREE, loop, channel), FMOD_ERR_NONE);
    Longest longest;
    // The second round's decoder opened with the Play; the third has none until Service.
    const auto starved = RenderTimed(mixer, 7 * kBlock, longest);
    for (size_t i = 0; i < 7 * kBlock; ++i) {
      const int16_t expected = i < 2 * kFrames ? Level(i % kFrames) : 0;
      ASSERT_EQ(starved[2 * i], expected) << "output frame " << i;
    }
    bool playing = false;
    ASSERT_EQ(mixer.IsPlaying(channel, playing), FMOD_ERR_NONE);
    EXPECT_TRUE(playing);
    std::vector<std::string> failed;
    mixer.Service(failed);
    const auto left = RenderServiced(mixer, 1, failed);
    for (size_t i = 0; i < left.size(); ++i)
      ASSERT_EQ(left[i], Level(i)) << "frame " << i << " after the call";
    EXPECT_EQ(standIns.OpensInRender(), 0);
    EXPECT_TRUE(failed.empty());
  }
}

TEST(AudioThread, ADecoderThatFailsLeavesSilenceAndOneReport) {
  struct Case {
    const char* what;
    uint32_t frames;
    bool loop;
    Behaviour behaviour;
    size_t silentFrom;  // output frame; the sound before it plays as it should
  };
  // A frame sounds with its neighbour, so a sound that cannot decode frame n ends after n - 1.
  const Case cases[] = {
      {"no frame decodes", 3000, false, {.readFailsAt = 0}, 0},
      {"decoding fails part way", 5000, false, {.readFailsAt = 1500}, 1499},
      {"a loop's round fails part way", 3000, true, {.readFailsAt = 2500}, 2499},
      // The Play opens the first two rounds; Service cannot open the third.
      {"a loop's next round does not open", 3000, true, {.opensThatWork = 2}, 6000},
      {"a loop's next round runs out of memory",
       3000,
       true,
       {.opensThatWork = 2, .throws = true},
       6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandIns standIns;
    Mixer mixer(44100, 4, standIns.Factory());
    FSOUND_SAMPLE* sample = standIns.Add(mixer, c.what, c.frames, c.loop, c.behaviour);
    // Ends, unheard, after every failure: Service has work again after the report.
    FSOUND_SAMPLE* later = standIns.Add(mixer, "later", 10000, false);
    int channel = -1, laterChannel = -1;
    ASSERT_EQ(mixer.Play(FSOUND_FREE, sample, channel), FMOD_ERR_NONE);
    ASSERT_EQ(mixer.Play(FSOUND_FREE, later, laterChannel), FMOD_ERR_NONE);
    ASSERT_EQ(mixer.SetVolume(laterChannel, 0), FMOD_ERR_NONE);
    std::vector<std::string> failed;
    const auto left = RenderServiced(mixer, 12, failed);
    for (size_t i = 0; i < c.silentFrom; ++i)
      ASSERT_EQ(left[i], Level(i % c.frames)) << "output frame " << i;
    for (size_t i = c.silentFrom; i < left.size(); ++i)
      ASSERT_EQ(left[i], 0) << "output frame " << i;
    EXPECT_EQ(failed, std::vector<std::string>{c.what});
    bool playing = true;
    ASSERT_EQ(mixer.IsPlaying(channel, playing), FMOD_ERR_NONE);
    EXPECT_FALSE(playing);
    EXPECT_EQ(standIns.OpensInRender(), 0);
  }
}

// A failure not reported yet is not lost when its channel plays again, or its sample goes.
TEST(AudioThread, AFailureIsReportedEvenWhenItsChannelIsTakenFirst) {
  StandIns standIns;
  Mixer mixer(44100, 1, standIns.Factory());
  FSOUND_SAMPLE* failing = standIns.Add(mixer, "failing", 3000, false, {.readFailsAt = 10});
  FSOUND_SAMPLE* good = standIns.Add(mixer, "good", 3000, false);
  int channel = -1;
  std::vector<int16_t> pcm(2 * kBlock);
  ASSERT_EQ(mixer.Play(0, failing, channel), FMOD_ERR_NONE);
  mixer.Render(pcm.data(), kBlock);
  ASSERT_EQ(mixer.Play(0, good, channel), FMOD_ERR_NONE);
  ASSERT_EQ(mixer.Play(0, failing, channel), FMOD_ERR_NONE);
  mixer.Render(pcm.data(), kBlock);
  ASSERT_EQ(mixer.FreeSample(failing), FMOD_ERR_NONE);
  std::vector<std::string> failed;
  mixer.Service(failed);
  mixer.Service(failed);
  EXPECT_EQ(failed, (std::vector<std::string>{"failing", "failing"}));
}

TEST(AudioThread, APlayWhoseDecodersDoNotOpenLeavesTheChannelFree) {
  struct Case {
    const char* what;
    bool loop;
    Behaviour behaviour;
    int code;
  };
  const Case cases[] = {
      {"no decoder", false, {.opensThatWork = 0}, FMOD_ERR_PLAY},
      {"no memory", false, {.opensThatWork = 0, .throws = true}, FMOD_ERR_MEMORY},
      {"no decoder for a loop's second round", true, {.opensThatWork = 1}, FMOD_ERR_PLAY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandIns standIns;
    Mixer mixer(44100, 4, standIns.Factory());
    FSOUND_SAMPLE* sample = standIns.Add(mixer, c.what, 3000, c.loop, c.behaviour);
    int channel = -1;
    EXPECT_EQ(mixer.Play(FSOUND_FREE, sample, channel), c.code);
    EXPECT_EQ(channel, -1);
    EXPECT_EQ(mixer.ChannelsPlaying(), 0);
    std::vector<std::string> failed;
    EXPECT_EQ(PeakOf(RenderServiced(mixer, 1, failed)), 0);
    EXPECT_TRUE(failed.empty());
  }
}

// Real files through libsndfile: a loop that goes into its rounds in Render, serviced between
// blocks, sounds exactly as the offline mix that opens each round on the spot.
TEST(AudioThread, ALoopSoundsTheSameInRealTimeAsOffline) {
  struct Case {
    const char* file;
    int format;
    int channels;
    int rate;
  };
  const Case cases[] = {
      {"loop.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100},
      {"loop.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050},
      {"loop.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 48000},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.Path(c.file);
    WriteSound(path, c.format, c.channels, c.rate, Sine(5000 * c.channels, 440, c.rate, 0.5f));
    std::unique_ptr<FSOUND_SAMPLE> loaded;
    ASSERT_EQ(fmodsub::LoadSampleFile(path.c_str(), loaded), FMOD_ERR_NONE);
    loaded->loopMode = FSOUND_LOOP_NORMAL;
    const auto sound = loaded->sound;
    std::vector<int16_t> mixes[2];
    for (int realTime = 0; realTime < 2; ++realTime) {
      Mixer mixer(44100, 4);
      auto sample = std::make_unique<FSOUND_SAMPLE>();
      sample->sound = sound;
      sample->loopMode = FSOUND_LOOP_NORMAL;
      FSOUND_SAMPLE* added = mixer.AddSample(std::move(sample));
      int channel = -1;
      ASSERT_EQ(mixer.Play(FSOUND_FREE, added, channel), FMOD_ERR_NONE);
      std::vector<int16_t> pcm(2 * kBlock);
      std::vector<std::string> failed;
      for (int k = 0; k < 30; ++k) {
        if (realTime) {
          mixer.Render(pcm.data(), kBlock);
          mixer.Service(failed);
        } else {
          mixer.RenderOffline(pcm.data(), kBlock);
        }
        mixes[realTime].insert(mixes[realTime].end(), pcm.begin(), pcm.end());
      }
      EXPECT_TRUE(failed.empty());
    }
    EXPECT_GT(PeakOf(mixes[0]), 8000);
    const auto diff = std::mismatch(mixes[1].begin(), mixes[1].end(), mixes[0].begin());
    EXPECT_TRUE(diff.first == mixes[1].end())
        << "first difference at output frame " << (diff.first - mixes[1].begin()) / 2;
  }
}

// Real MP3 loops started again and again on the program's thread while an audio thread mixes
// them: no decoder ever opens on the audio thread, and its longest call is printed.
TEST(AudioThread, RealDecodersOpenOnlyOnTheProgramsThread) {
  TempDir dir;
  const std::string path = dir.Path("music.mp3");
  WriteSound(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100,
             Sine(2 * 20000, 330, 44100, 0.2f));
  std::atomic<int> opensInRender{0};
  Mixer mixer(44100, 8, [&](const std::shared_ptr<const EncodedSound>& sound) {
    if (t_rendering) ++opensInRender;
    return fmodsub::OpenSoundDecoder(sound);
  });
  std::unique_ptr<FSOUND_SAMPLE> loaded;
  ASSERT_EQ(fmodsub::LoadSampleFile(path.c_str(), loaded), FMOD_ERR_NONE);
  loaded->loopMode = FSOUND_LOOP_NORMAL;
  loaded->name = path;
  FSOUND_SAMPLE* sample = mixer.AddSample(std::move(loaded));

  const int kRenders = 600;
  std::atomic<bool> done{false};
  Longest longest;
  std::thread audio([&] {
    for (int k = 0; k < kRenders; ++k) RenderTimed(mixer, kBlock, longest);
    done = true;
  });
  int plays = 0;
  int refused = 0;
  std::vector<std::string> failed;
  while (!done) {
    int channel = -1;
    if (mixer.Play(plays % 8, sample, channel) != FMOD_ERR_NONE) ++refused;
    ++plays;
    mixer.Service(failed);
  }
  audio.join();
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(opensInRender, 0);
  EXPECT_TRUE(failed.empty());
  std::printf("[ longest  ] %d Plays of a looping MP3 made meanwhile\n", plays);
  PrintLongest("while Plays open MP3 decoders", longest, kRenders);
}

}  // namespace
}  // namespace fmodtest
