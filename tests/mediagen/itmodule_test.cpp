// The Impulse Tracker writer, read back by libopenmpt: header fields, orders, instruments and
// samples, and pattern packing (masks, repeated-value flags, special notes) cell by cell.
#include "tools/mediagen/audio/itmodule.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>

#include <memory>
#include <stdexcept>

namespace it = mediagen::audio::it;

namespace {

it::Module smallModule()
{
    it::Module m;
    m.title = "round trip";
    m.channels = 3;
    m.initialSpeed = 4;
    m.initialTempo = 140;
    it::Sample s;
    s.name = "wave";
    for (int i = 0; i < 32; ++i)
        s.data.push_back(static_cast<int16_t>(i < 16 ? 12000 : -12000));
    s.loop = true;
    s.loopEnd = 32;
    m.samples = {s, s};
    m.samples[1].name = "wave 16";
    m.samples[1].sixteenBit = true;
    it::Instrument a;
    a.name = "first";
    a.sample = 1;
    a.volume.enabled = true;
    a.volume.nodes = {{64, 0}, {0, 20}};
    it::Instrument b = a;
    b.name = "second";
    b.sample = 2;
    m.instruments = {a, b};
    m.patterns.emplace_back(8, 3);
    m.patterns.emplace_back(16, 3);
    m.orders = {1, 0, 1};
    // libopenmpt counts the channels that carry notes, so give the last one a note.
    m.patterns[1].cells[0][2] = {60, 1, -1, 0, 0};
    return m;
}

std::unique_ptr<openmpt::module> load(const mediagen::Bytes& bytes) { return std::make_unique<openmpt::module>(bytes); }

} // namespace

TEST(ItModule, HeaderOrdersInstrumentsAndSamplesReadBack)
{
    auto mod = load(it::write(smallModule()));
    EXPECT_EQ(mod->get_metadata("type"), "it");
    EXPECT_EQ(mod->get_metadata("title"), "round trip");
    EXPECT_EQ(mod->get_num_channels(), 3);
    EXPECT_EQ(mod->get_current_speed(), 4);
    EXPECT_EQ(mod->get_current_tempo(), 140);
    ASSERT_EQ(mod->get_num_orders(), 3);
    EXPECT_EQ(mod->get_order_pattern(0), 1);
    EXPECT_EQ(mod->get_order_pattern(1), 0);
    EXPECT_EQ(mod->get_pattern_num_rows(0), 8);
    EXPECT_EQ(mod->get_pattern_num_rows(1), 16);
    EXPECT_EQ(mod->get_instrument_names(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(mod->get_sample_names(), (std::vector<std::string>{"wave", "wave 16"}));
    // 40 rows at 4 ticks of 2.5/140 s each.
    EXPECT_NEAR(mod->get_duration_seconds(), 40 * 4 * 2.5 / 140, 1e-3);
}

TEST(ItModule, PatternCellsSurviveThePacking)
{
    struct Case {
        int row, channel;
        it::Cell cell;
        const char* expected; // libopenmpt's text for the cell (volumes in hex)
    };
    const Case cases[] = {
        {0, 0, {60, 1, 64, it::fx('J'), 0x37}, "C-5 01v40 J37"},
        // Same values again: written with the "last value" flags and a reused mask.
        {1, 0, {60, 1, 64, it::fx('J'), 0x37}, "C-5 01v40 J37"},
        // A different mask on the same channel, and only some fields changing.
        {2, 0, {62, 1, -1, 0, 0}, "D-5 01 .. ..."},
        {3, 0, {it::kNoteOff, 0, -1, 0, 0}, "=== .. .. ..."},
        {4, 0, {it::kNoteCut, 0, -1, 0, 0}, "^^^ .. .. ..."},
        {5, 0, {-1, 0, 32, 0, 0}, "... ..v20 ..."},
        {6, 0, {-1, 0, -1, it::fx('H'), 0x44}, "... .. .. H44"},
        // Channels keep separate memories.
        {0, 2, {119, 2, 0, it::fx('A'), 0x03}, "B-9 02v00 A03"},
        {1, 2, {0, 2, 0, it::fx('A'), 0x03}, "C-0 02v00 A03"},
        {7, 1, {48, 2, 10, 0, 0}, "C-4 02v0A ..."},
    };
    it::Module m = smallModule();
    for (const Case& c : cases)
        m.patterns[0].cells[c.row][c.channel] = c.cell;
    auto mod = load(it::write(m));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " channel " << c.channel);
        EXPECT_EQ(mod->format_pattern_row_channel(0, c.row, c.channel), c.expected);
    }
    EXPECT_EQ(mod->format_pattern_row_channel(0, 2, 1), "... .. .. ...");
}

TEST(ItModule, RefusesWhatTheFormatCannotHold)
{
    auto expectRefused = [](void (*spoil)(it::Module&)) {
        it::Module m = smallModule();
        spoil(m);
        EXPECT_THROW(it::write(m), std::invalid_argument);
    };
    expectRefused([](it::Module& m) { m.orders.push_back(2); });       // missing pattern
    expectRefused([](it::Module& m) { m.orders.clear(); });            // nothing to play
    expectRefused([](it::Module& m) { m.samples[0].loopEnd = 33; });   // loop past the end
    expectRefused([](it::Module& m) { m.instruments[0].sample = 0; }); // samples count from 1
    expectRefused([](it::Module& m) { m.channels = 65; });
    expectRefused([](it::Module& m) { m.patterns[0].cells[0][0].volume = 65; });
    expectRefused([](it::Module& m) { m.instruments[0].volume.nodes.resize(26); });
}
