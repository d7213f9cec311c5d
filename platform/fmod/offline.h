// The timeline of the offline output: frames mixed ahead of the caller's pull when a clock
// drives it, and the count of frames handed out.
#pragma once

#include "fmodoffline.h"
#include "mixer.h"

#include <vector>

namespace fmodsub {

class OfflineTimeline {
 public:
  // Starts a new timeline at the clock's current reading (or without a clock: pulled only).
  void Start(FSOUND_OFFLINE_CLOCK clock, int64_t ticksPerSecond);
  // Mixes up to the clock's time into the queue, so that whatever the caller is about to change
  // takes effect at that time. Nothing without a clock.
  void CatchUp(Mixer& mixer);
  // Fills the time the system was closed with silence, at the rate it opens with.
  void PadWithSilence(int rate);
  // Queued frames first, then (with a mixer) newly mixed ones; returns the frames written.
  int Deliver(Mixer* mixer, int16_t* pcm, int frames);
  uint64_t Delivered() const { return m_delivered; }
  // The clock's current reading; 0 without a clock.
  int64_t ClockNow() const { return m_clock ? m_clock() : 0; }

 private:
  uint64_t Due(int rate) const;

  FSOUND_OFFLINE_CLOCK m_clock = nullptr;
  int64_t m_ticksPerSecond = 1;
  int64_t m_origin = 0;
  uint64_t m_mixed = 0;  // frames on the timeline, queued or delivered
  uint64_t m_delivered = 0;
  std::vector<int16_t> m_queue;  // interleaved stereo, from m_read on not yet delivered
  size_t m_read = 0;
};

}  // namespace fmodsub
