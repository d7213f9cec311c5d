/*
 * Keeps the offline output's timeline: with a clock, CatchUp renders up to the clock's time into a
 * queue and PadWithSilence appends zeros, both advancing m_mixed, while Deliver hands out queued
 * frames first and, given a mixer, renders the rest directly.
 */
#include "offline.h"

#include <algorithm>

namespace fmodsub {

void OfflineTimeline::Start(FSOUND_OFFLINE_CLOCK clock, int64_t ticksPerSecond) {
  *this = OfflineTimeline{};
  m_clock = clock;
  m_ticksPerSecond = ticksPerSecond;
  m_origin = clock ? clock() : 0;
}

uint64_t OfflineTimeline::Due(int rate) const {
  const int64_t elapsed = m_clock() - m_origin;
  if (elapsed <= 0) return 0;
  // The product is formed in 128 bits so it cannot overflow before the division, which rounds
  // down; 2000 ticks at 1000 per second and 44100 Hz gives 88200 frames.
  return static_cast<uint64_t>(static_cast<__int128>(elapsed) * rate / m_ticksPerSecond);
}

void OfflineTimeline::CatchUp(Mixer& mixer) {
  if (!m_clock) return;
  const uint64_t due = Due(mixer.Rate());
  // Deliver also advances m_mixed, so the clock can trail frames already on the timeline; then
  // nothing is mixed.
  if (due <= m_mixed) return;
  const size_t frames = static_cast<size_t>(due - m_mixed);
  const size_t at = m_queue.size();
  m_queue.resize(at + 2 * frames);
  for (size_t done = 0; done < frames;) {
    // Render takes an int count; a long stretch (a loading wait) goes in pieces.
    const int piece = static_cast<int>(std::min<size_t>(frames - done, 1 << 20));
    mixer.RenderOffline(m_queue.data() + at + 2 * done, piece);
    done += static_cast<size_t>(piece);
  }
  m_mixed = due;
}

void OfflineTimeline::PadWithSilence(int rate) {
  if (!m_clock) return;
  const uint64_t due = Due(rate);
  if (due <= m_mixed) return;
  m_queue.resize(m_queue.size() + 2 * static_cast<size_t>(due - m_mixed), 0);
  m_mixed = due;
}

int OfflineTimeline::Deliver(Mixer* mixer, int16_t* pcm, int frames) {
  const size_t queued = std::min((m_queue.size() - m_read) / 2, static_cast<size_t>(frames));
  std::copy_n(m_queue.begin() + static_cast<std::ptrdiff_t>(m_read), 2 * queued, pcm);
  m_read += 2 * queued;
  // Once everything queued has been read, the buffer is emptied so it does not keep growing.
  if (m_read == m_queue.size()) {
    m_queue.clear();
    m_read = 0;
  }
  int written = static_cast<int>(queued);
  if (mixer && written < frames) {
    mixer->RenderOffline(pcm + 2 * written, frames - written);
    // Counts the directly rendered frames so a later CatchUp does not mix the same time again.
    m_mixed += static_cast<uint64_t>(frames - written);
    written = frames;
  }
  m_delivered += static_cast<uint64_t>(written);
  return written;
}

}  // namespace fmodsub
