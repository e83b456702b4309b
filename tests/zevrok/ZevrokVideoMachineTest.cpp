// What a composed frame takes of the machine: floppy transfers, Paula's voices, the bus slot map
// and the palette of each line. The inputs are records as the emulator hands them over (the audio
// trace in its 16-byte little-endian form, written here byte by byte from the trace's layout), and
// every expected value is worked out by hand.

#include "zevrok/views/ZevrokVideoMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using vsl::AmigaEmulator;
using vsl::ui::ZevrokVideoMachine;

AmigaEmulator::DiskDmaEvent VideoMachineDiskEvent(uint32_t sequence, int drive, int cylinder, int side, bool write)
{
    AmigaEmulator::DiskDmaEvent e;
    e.sequence = sequence;
    e.drive = static_cast<uint8_t>(drive);
    e.cylinder = static_cast<uint8_t>(cylinder);
    e.side = static_cast<uint8_t>(side);
    e.direction = write ? 3 : 2;
    e.words = 6400;
    e.startPointer = 0x20000 + sequence;
    return e;
}

// One audio trace record: sample, channel, volume, flags, period (little-endian), the rest zero.
void VideoMachineTraceRecord(std::vector<uint8_t>& out, int8_t sample, uint8_t volume, uint8_t flags, uint16_t period)
{
    const uint8_t record[16] = {static_cast<uint8_t>(sample),     0, volume, flags, static_cast<uint8_t>(period & 0xFF),
                                static_cast<uint8_t>(period >> 8)};
    out.insert(out.end(), record, record + 16);
}

TEST(ZevrokVideoMachineTest, DiskTransfersFromBeforeTheFilmAreNotShownAndLaterOnesHeatTheirCylinder)
{
    ZevrokVideoMachine m;
    m.TakeDiskEvents({VideoMachineDiskEvent(5, 0, 10, 0, false), VideoMachineDiskEvent(6, 0, 11, 0, false)}, 100);
    EXPECT_TRUE(m.Transfers().empty()) << "the first composed frame showed transfers from before the recording";
    EXPECT_FLOAT_EQ(m.HeatAt(0, 0, 10).heat, 0.0f);

    // Sequence 6 was seen already; 7 is new. Cylinder 90 lands in the last cell; drive 5 only in the log.
    // Sequence 7 was aborted by the demo (DSKLEN written again mid-transfer): the film marks it.
    AmigaEmulator::DiskDmaEvent aborted = VideoMachineDiskEvent(7, 1, 90, 1, true);
    aborted.aborted = true;
    m.TakeDiskEvents({aborted, VideoMachineDiskEvent(6, 0, 11, 0, false), VideoMachineDiskEvent(8, 5, 3, 0, false)},
                     101);
    ASSERT_EQ(m.Transfers().size(), 2u);
    const ZevrokVideoMachine::Transfer& t = m.Transfers().front();
    EXPECT_EQ(t.frame, 101u);
    EXPECT_EQ(t.drive, 1);
    EXPECT_EQ(t.cylinder, 90);
    EXPECT_EQ(t.side, 1);
    EXPECT_TRUE(t.write);
    EXPECT_TRUE(t.aborted);
    EXPECT_FALSE(m.Transfers().back().aborted);
    EXPECT_EQ(t.words, 6400);
    EXPECT_EQ(t.address, 0x20007u);
    EXPECT_EQ(m.Transfers().back().drive, 5);
    EXPECT_FLOAT_EQ(m.HeatAt(1, 1, 79).heat, 1.0f);
    EXPECT_TRUE(m.HeatAt(1, 1, 79).write);
    EXPECT_EQ(m.LastSide(1), 1);

    // A cell fades by 0.955 a frame without a new transfer.
    for (int i = 0; i < 3; ++i) m.TakeDiskEvents({}, 102 + i);
    EXPECT_NEAR(m.HeatAt(1, 1, 79).heat, std::pow(0.955f, 3.0f), 1e-6);
    EXPECT_EQ(m.Transfers().size(), 2u);
}

TEST(ZevrokVideoMachineTest, ARestartedEventLogIsTakenWholeAndTheLogKeepsTheLast64)
{
    ZevrokVideoMachine m;
    m.TakeDiskEvents({VideoMachineDiskEvent(99, 0, 0, 0, false)}, 1);
    m.TakeDiskEvents({VideoMachineDiskEvent(100, 0, 1, 0, false)}, 2);
    ASSERT_EQ(m.Transfers().size(), 1u);
    // Sequence numbers below the next one expected: the emulator's log began again.
    m.TakeDiskEvents({VideoMachineDiskEvent(4, 0, 2, 0, false), VideoMachineDiskEvent(3, 0, 3, 1, false)}, 3);
    ASSERT_EQ(m.Transfers().size(), 3u);
    EXPECT_EQ(m.Transfers()[1].cylinder, 3) << "the frame's events were not taken in sequence order";
    EXPECT_EQ(m.Transfers()[2].cylinder, 2);

    std::vector<AmigaEmulator::DiskDmaEvent> many;
    for (uint32_t s = 5; s < 75; ++s) many.push_back(VideoMachineDiskEvent(s, 2, static_cast<int>(s % 80), 0, false));
    m.TakeDiskEvents(many, 4);
    ASSERT_EQ(m.Transfers().size(), 64u);
    EXPECT_EQ(m.Transfers().front().address, 0x20000u + 11);
    EXPECT_EQ(m.Transfers().back().address, 0x20000u + 74);
}

TEST(ZevrokVideoMachineTest, VoicesScaleSamplesByVolumeAndFadeWithoutATrace)
{
    ZevrokVideoMachine m;
    std::vector<uint8_t> trace;
    VideoMachineTraceRecord(trace, 127, 64, 1, 428);
    VideoMachineTraceRecord(trace, 127, 32, 1, 428);
    VideoMachineTraceRecord(trace, -128, 80, 1, 214);  // above 64 counts as full volume
    m.TakeAudio(2, trace.data(), 3);
    const std::vector<float> samples = m.VoiceSamples(2);
    ASSERT_EQ(samples.size(), 512u);
    EXPECT_FLOAT_EQ(samples[509], 127.0f / 128.0f);
    EXPECT_FLOAT_EQ(samples[510], 127.0f / 256.0f);
    EXPECT_FLOAT_EQ(samples[511], -1.0f);
    const ZevrokVideoMachine::Voice& v = m.VoiceAt(2);
    EXPECT_EQ(v.volume, 64);
    EXPECT_EQ(v.period, 214);
    EXPECT_TRUE(v.on);
    EXPECT_FLOAT_EQ(v.level, 1.0f);

    // No trace: 128 silent samples scroll in, the channel is off, the meter falls by 0.9.
    m.TakeAudio(2, nullptr, 0);
    const std::vector<float> later = m.VoiceSamples(2);
    EXPECT_FLOAT_EQ(later[511 - 128], -1.0f);
    for (int i = 512 - 128; i < 512; ++i) EXPECT_FLOAT_EQ(later[static_cast<size_t>(i)], 0.0f);
    EXPECT_FALSE(m.VoiceAt(2).on);
    EXPECT_FLOAT_EQ(m.VoiceAt(2).level, 0.9f);
    // A quiet frame does not pull the meter below its fall.
    trace.clear();
    VideoMachineTraceRecord(trace, 16, 64, 0, 300);
    m.TakeAudio(2, trace.data(), 1);
    EXPECT_FLOAT_EQ(m.VoiceAt(2).level, 0.81f);
    EXPECT_FALSE(m.VoiceAt(2).on);
}

TEST(ZevrokVideoMachineTest, TheBusSlotMapColoursSlotsByKindUpToTheLastBusyLine)
{
    ZevrokVideoMachine m;
    const int slotsPerLine = 4;
    const int lines = 4;
    std::vector<AmigaEmulator::DmaSlotRecord> slots(static_cast<size_t>(slotsPerLine * lines));
    slots[0].channel = 3;   // Copper
    slots[1].channel = 6;   // Bitplane
    slots[5].channel = 12;  // no known kind: drawn and counted as idle
    slots[6].channel = 8;   // Disk; line 1 is the last busy one
    ASSERT_TRUE(m.TakeDmaSlots(slots, slotsPerLine, lines));
    EXPECT_EQ(m.DmaWidth(), 4);
    EXPECT_EQ(m.DmaHeight(), 2);
    const auto& counts = m.DmaCounts();
    EXPECT_EQ(counts[0], 5);
    EXPECT_EQ(counts[3], 1);
    EXPECT_EQ(counts[6], 1);
    EXPECT_EQ(counts[8], 1);
    const auto bytes = [&](size_t i) {
        const uint32_t t = m.DmaTexels()[i];
        return std::vector<int>{int(t & 0xFF), int((t >> 8) & 0xFF), int((t >> 16) & 0xFF), int(t >> 24)};
    };
    EXPECT_EQ(bytes(0), (std::vector<int>{255, 128, 0, 255}));
    EXPECT_EQ(bytes(1), (std::vector<int>{80, 200, 80, 255}));
    EXPECT_EQ(bytes(5), (std::vector<int>{40, 40, 40, 255}));
    EXPECT_EQ(bytes(6), (std::vector<int>{160, 80, 200, 255}));

    // No record: false, and the last map stays as it was.
    EXPECT_FALSE(m.TakeDmaSlots({}, 0, 0));
    EXPECT_EQ(m.DmaHeight(), 2);
    EXPECT_EQ(m.DmaCounts()[3], 1);
}

TEST(ZevrokVideoMachineTest, LinePalettesStartFromTheRegistersThePreviousFrameLeft)
{
    ZevrokVideoMachine m;
    vsl::core::Custom registers;
    registers.regs[0x180 / 2] = 0x0000;
    registers.regs[0x182 / 2] = 0xF0F0;  // the top nibble is not part of a colour
    ZevrokVideoMachine::ScreenMap unknown;
    // COLOR01 becomes $F80 on line 10 before the sampling clock (113), COLOR00 $00F on line 20 after it.
    std::vector<AmigaEmulator::RegWriteEvent> writes(2);
    writes[0].line = 10;
    writes[0].clock = 20;
    writes[0].offset = 0x182;
    writes[0].value = 0x0F80;
    writes[1].line = 20;
    writes[1].clock = 200;
    writes[1].offset = 0x180;
    writes[1].value = 0x000F;
    m.TakePalette(registers, writes.data(), 2, unknown);
    ASSERT_TRUE(m.PaletteValid());
    EXPECT_EQ(m.PaletteClock(), 113);
    const auto& lines = m.LinePalettes();
    ASSERT_EQ(lines.size(), 320u);
    EXPECT_EQ(lines[9][1], 0x0F0);
    EXPECT_EQ(lines[10][1], 0xF80);
    EXPECT_EQ(lines[20][0], 0x000);
    EXPECT_EQ(lines[21][0], 0x00F);
    const uint32_t texel = m.PaletteTexels()[10 * 32 + 1];
    EXPECT_EQ(texel, 0xFF0088FFu);  // $F80: red 255, green 136, blue 0, alpha 255

    // The next frame starts from these registers, not from what the writes left.
    registers.regs[0x182 / 2] = 0x0123;
    m.TakePalette(registers, nullptr, 0, unknown);
    EXPECT_EQ(m.LinePalettes()[0][1], 0x0F0);

    // The sampling clock follows the picture's centre, within 0 ... 226.
    ZevrokVideoMachine::ScreenMap map;
    map.valid = true;
    map.left = 100;
    map.width = 320;
    m.TakePalette(registers, nullptr, 0, map);
    EXPECT_EQ(m.PaletteClock(), 134);  // trunc(100 + 160) / 2 + 4
    map.left = -30;
    map.width = 0;
    m.TakePalette(registers, nullptr, 0, map);
    EXPECT_EQ(m.PaletteClock(), 0);
    map.left = 900;
    m.TakePalette(registers, nullptr, 0, map);
    EXPECT_EQ(m.PaletteClock(), 226);
}

TEST(ZevrokVideoMachineTest, TheScreenMapFollowsTheCoresDisplayGeometry)
{
    AmigaEmulator::DisplayGeometry g;
    g.fullWidth = 720;
    g.fullHeight = 568;
    g.cropX = 40;
    g.cropY = 20;
    g.visibleLeftBorder = 9;
    g.yAdjust = 26;
    const auto map = ZevrokVideoMachine::MapScreen(g, 640, 512);
    EXPECT_FLOAT_EQ(map.scaleX, 2);
    EXPECT_FLOAT_EQ(map.scaleY, 2);
    EXPECT_EQ(map.left, 24);  // integer part of 49 / 2
    EXPECT_EQ(map.top, 36);   // 26 + 20 / 2
    EXPECT_FLOAT_EQ(map.width, 320);
    EXPECT_FLOAT_EQ(map.height, 256);
    EXPECT_TRUE(map.valid);

    g.fullWidth = 1440;
    g.fullHeight = 280;
    const auto wide = ZevrokVideoMachine::MapScreen(g, 1280, 256);
    EXPECT_FLOAT_EQ(wide.scaleX, 4);
    EXPECT_FLOAT_EQ(wide.scaleY, 1);
    EXPECT_EQ(wide.left, 12);  // integer part of 49 / 4
    EXPECT_EQ(wide.top, 46);
}

}  // namespace
