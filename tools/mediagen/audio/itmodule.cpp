/*
 * Serialises an it::Module into the bytes of an Impulse Tracker file. write first checks the
 * counts, then writes the header, the per-channel pan and volume tables, and the order list ended
 * by 255. It reserves zeroed offset tables and fills them in as each instrument, sample header and
 * packed pattern is appended. Sample data goes last, and each sample header's data pointer is
 * patched once that data's offset is known. Any value that breaks the format's limits throws
 * std::invalid_argument, and no bytes are returned.
 */
#include "tools/mediagen/audio/itmodule.h"

#include <stdexcept>

namespace mediagen::audio::it {
namespace {

// Written as both version fields of the module header and in every instrument record.
constexpr uint16_t kTrackerVersion = 0x0214;
// Every instrument record is padded to exactly this many bytes.
constexpr size_t kInstrumentSize = 554;
constexpr int kMaxChannels = 64;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::invalid_argument(what);
}

void writeEnvelope(ByteWriter& w, const Envelope& e, int8_t flatValue)
{
    // A disabled envelope still gets two flat nodes so players that ignore the flag stay neutral.
    std::vector<std::pair<int8_t, uint16_t>> nodes = e.nodes;
    // This applies to any envelope without nodes, enabled or not. flatValue is 64 for volume and 0
    // for panning and pitch.
    if (nodes.empty())
        nodes = {{flatValue, 0}, {flatValue, 100}};
    check(nodes.size() <= 25, "an envelope holds at most 25 nodes");
    // Flag bits: 1 enabled, 2 loop, 4 sustain.
    w.u8(static_cast<uint8_t>((e.enabled ? 1 : 0) | (e.loop ? 2 : 0) | (e.sustain ? 4 : 0)));
    w.u8(static_cast<uint8_t>(nodes.size()));
    w.u8(e.loopBegin);
    w.u8(e.loopEnd);
    w.u8(e.sustainBegin);
    w.u8(e.sustainEnd);
    // There are always 25 slots of value plus 16-bit tick, with unused slots zeroed. That keeps
    // each envelope at a fixed 82 bytes: 6 header bytes, 75 node bytes and 1 trailing byte.
    for (size_t i = 0; i < 25; ++i) {
        auto [value, tick] = i < nodes.size() ? nodes[i] : std::pair<int8_t, uint16_t>{0, 0};
        w.s8(value);
        w.u16(tick);
    }
    w.u8(0);
}

void writeInstrument(ByteWriter& w, const Instrument& ins)
{
    size_t start = w.size();
    w.text("IMPI", 4);
    w.text("", 12);
    w.u8(0);
    w.u8(ins.newNoteAction);
    w.u8(0); // duplicate check off
    w.u8(0);
    w.u16(ins.fadeOut);
    w.s8(0);  // pitch-pan separation
    w.u8(60); // pitch-pan centre C-5
    w.u8(ins.globalVolume);
    w.u8(128 | 32); // default pan not used
    w.u8(0);        // random volume
    w.u8(0);        // random pan
    w.u16(kTrackerVersion);
    w.u8(1); // number of samples
    w.u8(0);
    w.text(ins.name, 26);
    w.u8(0); // filter cutoff off
    w.u8(0); // filter resonance off
    w.u8(0); // MIDI channel
    w.u8(0xFF);
    w.u16(0xFFFF);
    check(ins.sample >= 1 && ins.sample <= 99, "instrument sample out of range");
    // The keyboard table maps each of the 120 notes to itself on the instrument's single sample,
    // so nothing is transposed.
    for (int note = 0; note < 120; ++note) {
        w.u8(static_cast<uint8_t>(note));
        w.u8(static_cast<uint8_t>(ins.sample));
    }
    writeEnvelope(w, ins.volume, 64);
    writeEnvelope(w, Envelope{}, 0); // panning
    writeEnvelope(w, Envelope{}, 0); // pitch
    // This pads from the record's start so the next object begins exactly kInstrumentSize bytes
    // later.
    w.zeros(kInstrumentSize - (w.size() - start));
}

// Writes the header; returns the offset of the sample-data pointer field to patch later.
size_t writeSampleHeader(ByteWriter& w, const Sample& s)
{
    // A 64-frame single-cycle wave looping 0 to 64 passes this check. A loop end beyond the data
    // or a begin not below the end throws.
    check(!s.loop || (s.loopBegin < s.loopEnd && s.loopEnd <= s.data.size()), "sample loop outside the sample");
    w.text("IMPS", 4);
    w.text("", 12);
    w.u8(0);
    w.u8(s.globalVolume);
    // Flag bits: 1 sample present, 2 sixteen-bit, 16 loop.
    w.u8(static_cast<uint8_t>(1 | (s.sixteenBit ? 2 : 0) | (s.loop ? 16 : 0)));
    w.u8(s.volume);
    w.text(s.name, 26);
    w.u8(1);  // signed sample data
    w.u8(32); // default pan, not used
    w.u32(static_cast<uint32_t>(s.data.size()));
    w.u32(s.loopBegin);
    w.u32(s.loopEnd);
    w.u32(s.c5Speed);
    w.u32(0);
    w.u32(0);
    // This is left at zero here. write patches it only after all headers and patterns are written
    // and the data's offset is known.
    size_t pointerAt = w.size();
    w.u32(0);
    w.u8(s.vibratoSpeed);
    w.u8(s.vibratoDepth);
    w.u8(s.vibratoRate);
    w.u8(0); // sine vibrato
    return pointerAt;
}

// IT pattern packing: per channel a mask says which fields follow; fields equal to the last
// value written on that channel are flagged instead of repeated, and a mask equal to the
// channel's previous one is left out.
void writePattern(ByteWriter& w, const Pattern& p, int channels)
{
    check(p.rows >= 1 && p.rows <= 200, "pattern rows out of range");
    ByteWriter packed;
    struct Memory {
        int mask = -1, note = -1, instrument = -1, volume = -1, effect = -1, param = -1;
    };
    // Each channel's memory starts at -1, so the first event on a channel always carries a full
    // mask and explicit values.
    std::vector<Memory> mem(channels);
    for (const auto& row : p.cells) {
        for (int ch = 0; ch < channels; ++ch) {
            const Cell& c = row.at(ch);
            // Empty cells write nothing. A row with no events becomes just its terminating zero.
            if (c.empty())
                continue;
            Memory& m = mem[ch];
            int mask = 0;
            // For example, note 69 on a fresh channel sets bit 1 and writes 69. If the next event
            // on that channel is also 69, it sets bit 16 instead and writes no note byte.
            if (c.note >= 0)
                mask |= c.note == m.note ? 16 : 1;
            if (c.instrument > 0)
                mask |= c.instrument == m.instrument ? 32 : 2;
            if (c.volume >= 0)
                mask |= c.volume == m.volume ? 64 : 4;
            // The effect and its parameter are remembered and compared as a pair.
            if (c.effect > 0)
                mask |= (c.effect == m.effect && c.param == m.param) ? 128 : 8;
            // An unchanged mask is sent as the channel byte alone. Otherwise bit 128 on the
            // channel byte announces a new mask byte.
            if (mask == m.mask) {
                packed.u8(static_cast<uint8_t>(ch + 1));
            } else {
                packed.u8(static_cast<uint8_t>((ch + 1) | 128));
                packed.u8(static_cast<uint8_t>(mask));
                m.mask = mask;
            }
            if (mask & 1) {
                // Accepted values are 0 to 119 and the special values 246 and up, such as note
                // off.
                check(c.note <= 119 || c.note >= 246, "note out of range");
                packed.u8(static_cast<uint8_t>(c.note));
                m.note = c.note;
            }
            if (mask & 2) {
                packed.u8(static_cast<uint8_t>(c.instrument));
                m.instrument = c.instrument;
            }
            if (mask & 4) {
                check(c.volume <= 64, "volume column out of range");
                packed.u8(static_cast<uint8_t>(c.volume));
                m.volume = c.volume;
            }
            if (mask & 8) {
                packed.u8(static_cast<uint8_t>(c.effect));
                packed.u8(static_cast<uint8_t>(c.param));
                m.effect = c.effect;
                m.param = c.param;
            }
        }
        // A zero byte ends each row.
        packed.u8(0);
    }
    // The pattern header holds the packed length, the row count and four reserved bytes, followed
    // by the packed data.
    w.u16(static_cast<uint16_t>(packed.size()));
    w.u16(static_cast<uint16_t>(p.rows));
    w.zeros(4);
    w.bytes(packed.data().data(), packed.size());
}

} // namespace

Bytes write(const Module& m)
{
    check(m.channels >= 1 && m.channels <= kMaxChannels, "channel count out of range");
    // 255 is reserved for the end marker appended after the orders, which is why the header's
    // order count is one more than the list.
    check(!m.orders.empty() && m.orders.size() < 255, "order list length out of range");
    check(m.patterns.size() <= 199 && m.instruments.size() <= 99 && m.samples.size() <= 99, "too many objects");
    for (uint8_t o : m.orders)
        check(o < m.patterns.size(), "order names a missing pattern");

    ByteWriter w;
    w.text("IMPM", 4);
    w.text(m.title, 26);
    w.u8(4);  // row highlight: beat
    w.u8(16); // row highlight: bar
    w.u16(static_cast<uint16_t>(m.orders.size() + 1));
    w.u16(static_cast<uint16_t>(m.instruments.size()));
    w.u16(static_cast<uint16_t>(m.samples.size()));
    w.u16(static_cast<uint16_t>(m.patterns.size()));
    w.u16(kTrackerVersion);
    w.u16(kTrackerVersion);
    w.u16(1 | 4 | 8); // stereo, instrument mode, linear slides
    w.u16(0);
    w.u8(m.globalVolume);
    w.u8(m.mixVolume);
    w.u8(m.initialSpeed);
    w.u8(m.initialTempo);
    w.u8(128); // full stereo separation
    w.u8(0);
    w.u16(0); // no song message
    w.u32(0);
    w.u32(0);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        // Channels with no pan entry get 32. Channels at or above m.channels are written with the
        // disabled flag whatever their pan is.
        uint8_t pan = ch < static_cast<int>(m.channelPan.size()) ? m.channelPan[ch] : 32;
        w.u8(ch < m.channels ? pan : static_cast<uint8_t>(128 | 32)); // unused channels disabled
    }
    for (int ch = 0; ch < kMaxChannels; ++ch)
        w.u8(64);
    for (uint8_t o : m.orders)
        w.u8(o);
    w.u8(255);

    size_t tables = w.size();
    // The offset tables come in the order instruments, samples, patterns. pointTo fills slots one
    // after another, so the three loops below must run in this same order.
    w.zeros(4 * (m.instruments.size() + m.samples.size() + m.patterns.size()));
    size_t slot = tables;
    auto pointTo = [&](size_t at) {
        w.patchU32(slot, static_cast<uint32_t>(at));
        slot += 4;
    };
    for (const Instrument& ins : m.instruments) {
        pointTo(w.size());
        writeInstrument(w, ins);
    }
    std::vector<size_t> dataPointers;
    for (const Sample& s : m.samples) {
        pointTo(w.size());
        dataPointers.push_back(writeSampleHeader(w, s));
    }
    for (const Pattern& p : m.patterns) {
        pointTo(w.size());
        writePattern(w, p, m.channels);
    }
    // 8-bit samples keep only the high byte: 23040 becomes 90 and -23040 becomes -90, so the
    // single-cycle waves, built as multiples of 256, lose nothing.
    for (size_t i = 0; i < m.samples.size(); ++i) {
        const Sample& s = m.samples[i];
        w.patchU32(dataPointers[i], static_cast<uint32_t>(w.size()));
        for (int16_t v : s.data) {
            if (s.sixteenBit)
                w.u16(static_cast<uint16_t>(v));
            else
                w.s8(static_cast<int8_t>(v >> 8));
        }
    }
    return w.take();
}

} // namespace mediagen::audio::it
