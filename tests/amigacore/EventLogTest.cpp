// The per-frame event logs of the built-in core, read through its exports while a small program of
// ours runs (programs/eventlog.s): its copper list's instructions at the beam positions the copper's
// beam comparison gives (computed here from the list), one record per blit with its size and
// channels and, when asked for, the words it wrote; register, bitplane and sprite pointer writes;
// idle markers where the CPU waits in STOP for the next frame; the CPU trace; and the getters'
// handling of their maximum.

#include "amigacore/events/EventRecords.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore/HeadlessCore.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using vsl::testing::HeadlessCore;
namespace vb = vsl::builtin;

const std::string kCorePath = std::string(VSL_BINARY_DIR) + "/bin/emulation/puae_libretro.so";
const std::string kPrograms = VSL_CHIP_PROGRAMS;
constexpr int kClocksPerLine = 227;
constexpr int kLines = 313;
constexpr uint32_t kClocksPerFrame = kClocksPerLine * kLines;
constexpr uint32_t kCopList = 0x1000;

// The program's copper list as it is in eventlog.s.
const std::vector<std::pair<uint16_t, uint16_t>> kCopperList = {
    {0x180, 0x0000},  {0x0E0, 0x0001}, {0x0E2, 0x2000},  {0x4007, 0xFFFE}, {0x180, 0x0F00},
    {0x6051, 0xFFFE}, {0x180, 0x00F0}, {0x8007, 0xFFFE}, {0x180, 0x000F},  {0xFFFF, 0xFFFE},
};

struct BeamPosition {
    int line;
    int clock;
};

// Where each instruction of a list is fetched: the copper starts 2 clocks into the frame and takes
// 4 clocks an instruction; a WAIT holds it until the beam's (line, position) reaches the target
// (positions compared without their lowest bit) and it fetches again 2 clocks after that. A WAIT the
// beam never reaches ends the list.
std::vector<BeamPosition> CopperReference(const std::vector<std::pair<uint16_t, uint16_t>>& list)
{
    std::vector<BeamPosition> positions;
    int t = 2;
    for (const auto& [first, second] : list) {
        positions.push_back({t / kClocksPerLine, t % kClocksPerLine});
        if (!(first & 1)) {
            t += 4;
            continue;
        }
        const int at = t + 4;
        const int targetLine = first >> 8, targetPosition = first & 0xFE;
        int reached = -1;
        for (int c = at; c < static_cast<int>(kClocksPerFrame) && reached < 0; ++c) {
            const int line = (c / kClocksPerLine) & 0xFF, position = (c % kClocksPerLine) & 0xFE;
            if (line > targetLine || (line == targetLine && position >= targetPosition)) reached = c;
        }
        if (reached < 0) break;
        t = std::max(reached, at) + 2;
    }
    return positions;
}

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core_.Variables()["puae_kickstart"] = kPrograms + "/eventlog.rom";
        core_.Variables()["puae_model"] = "A500";
        ASSERT_TRUE(core_.Start());
        // Generous: the program settles into its frame loop within a few frames.
        core_.RunFrames(10);
    }

    template <typename Record>
    std::vector<Record> Get(const char* name, int max = 1 << 20)
    {
        auto get = core_.Get<int (*)(void*, int)>(name);
        EXPECT_NE(get, nullptr) << name;
        if (!get) return {};
        std::vector<Record> records(static_cast<size_t>(get(nullptr, max)));
        const int n = get(records.data(), static_cast<int>(records.size()));
        records.resize(static_cast<size_t>(std::max(n, 0)));
        return records;
    }

    // The running clock at which the last completed frame began.
    uint32_t LastFrameStart() { return core_.Get<uint32_t (*)()>("vsl_get_frame_start_cycles")() - kClocksPerFrame; }

    // Every record's cycle is the running clock: the frame's start plus line and clock.
    void ExpectStamp(int32_t cycle, int line, int clock, const std::string& what)
    {
        EXPECT_EQ(static_cast<uint32_t>(cycle) - LastFrameStart(), static_cast<uint32_t>(line * kClocksPerLine + clock))
            << what;
    }

    HeadlessCore core_{kCorePath};
};

TEST_F(EventLogTest, CopperInstructionsAtTheirBeamPositions)
{
    const auto copper = Get<vb::CopperRecord>("vsl_get_copper_events");
    const std::vector<BeamPosition> reference = CopperReference(kCopperList);
    ASSERT_EQ(copper.size(), kCopperList.size());
    ASSERT_EQ(reference.size(), kCopperList.size());
    for (size_t i = 0; i < copper.size(); ++i) {
        SCOPED_TRACE("instruction " + std::to_string(i));
        EXPECT_EQ(copper[i].address, kCopList + 4 * i);
        EXPECT_EQ(copper[i].first, kCopperList[i].first);
        EXPECT_EQ(copper[i].second, kCopperList[i].second);
        EXPECT_EQ(copper[i].list, 1);
        EXPECT_EQ(copper[i].line, reference[i].line);
        EXPECT_EQ(copper[i].clock, reference[i].clock);
        ExpectStamp(copper[i].cycle, copper[i].line, copper[i].clock, "copper cycle");
    }
    // The MOVEs are register writes by the copper at the same moments, with the copper's address.
    const auto writes = Get<vb::RegWriteRecord>("vsl_get_reg_write_events");
    std::vector<vb::RegWriteRecord> byCopper;
    std::copy_if(writes.begin(), writes.end(), std::back_inserter(byCopper), [](const auto& w) { return w.byCopper; });
    std::vector<size_t> moves;
    for (size_t i = 0; i < kCopperList.size(); ++i) {
        if (!(kCopperList[i].first & 1)) moves.push_back(i);
    }
    ASSERT_EQ(byCopper.size(), moves.size());
    for (size_t k = 0; k < moves.size(); ++k) {
        EXPECT_EQ(byCopper[k].offset, kCopperList[moves[k]].first);
        EXPECT_EQ(byCopper[k].value, kCopperList[moves[k]].second);
        EXPECT_EQ(byCopper[k].pc, kCopList + 4 * moves[k]);
        EXPECT_EQ(byCopper[k].line, reference[moves[k]].line);
        EXPECT_EQ(byCopper[k].clock, reference[moves[k]].clock);
    }
}

TEST_F(EventLogTest, OneRecordPerBlitWithSizeChannelsAndWords)
{
    auto setBlitData = core_.Get<void (*)(bool)>("vsl_set_blit_data_enabled");
    ASSERT_NE(setBlitData, nullptr);
    auto blits = Get<vb::BlitRecord>("vsl_get_blit_events");
    ASSERT_EQ(blits.size(), 3u);
    for (const auto& blit : blits) EXPECT_EQ(blit.wordCount, 0u) << "words recorded while not asked for";
    struct Expected {
        uint16_t rows, words, channels, minterm;
        uint32_t d;
    };
    const Expected expected[] = {{4, 3, 0x9, 0xF0, 0x4000}, {8, 2, 0xF, 0xCA, 0x4040}, {16, 4, 0x1, 0x00, 0x5000}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("blit " + std::to_string(i));
        EXPECT_EQ(blits[i].height, expected[i].rows);
        EXPECT_EQ(blits[i].width, expected[i].words);
        EXPECT_EQ((blits[i].bltcon0 >> 8) & 0xF, expected[i].channels);
        EXPECT_EQ(blits[i].bltcon0 & 0xFF, expected[i].minterm);
        EXPECT_EQ(blits[i].dpt, expected[i].d);
        EXPECT_EQ(blits[i].byCopper, 0);
        EXPECT_GT(blits[i].endCycle - blits[i].startCycle, 0);
        ExpectStamp(blits[i].startCycle, blits[i].line, blits[i].clock, "blit start");
        if (i > 0) {
            EXPECT_GE(blits[i].startCycle - blits[i - 1].endCycle, 0) << "blits overlap";
        }
    }

    setBlitData(true);
    core_.RunFrames(1);
    blits = Get<vb::BlitRecord>("vsl_get_blit_events");
    ASSERT_EQ(blits.size(), 3u);
    const uint8_t* chip = core_.Get<const vb::CoreMemoryBank*>("chipmem_bank")->hostBase;
    auto getData = core_.Get<int (*)(uint32_t, uint32_t, void*)>("vsl_get_blit_data");
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("blit " + std::to_string(i));
        const uint32_t count = static_cast<uint32_t>(expected[i].rows) * expected[i].words;
        ASSERT_EQ(blits[i].wordCount, count);
        std::vector<vb::BlitWordRecord> words(count);
        ASSERT_EQ(getData(blits[i].firstWord, count, words.data()), static_cast<int>(count));
        for (uint32_t k = 0; k < count; ++k) {
            EXPECT_EQ(words[k].address, expected[i].d + 2 * k);
            EXPECT_EQ(words[k].value, static_cast<uint16_t>(chip[words[k].address] << 8 | chip[words[k].address + 1]));
        }
    }
    EXPECT_EQ(getData(blits[0].firstWord, 0, nullptr), 0);
}

TEST_F(EventLogTest, IdleMarkersWhereTheProgramWaits)
{
    const auto idle = Get<vb::IdleRecord>("vsl_get_idle_events");
    const auto blits = Get<vb::BlitRecord>("vsl_get_blit_events");
    ASSERT_EQ(blits.size(), 3u);
    // The frame opens with the CPU woken by the vertical blank and closes with it waiting again.
    ASSERT_EQ(idle.size(), 2u);
    EXPECT_EQ(idle[0].start, 0);
    EXPECT_EQ(idle[0].line, 0);
    EXPECT_LE(idle[0].cycle - blits[0].startCycle, 0);
    EXPECT_NE(idle[1].start, 0);
    EXPECT_GT(idle[1].cycle - blits[2].endCycle, 0);
    for (const auto& marker : idle) ExpectStamp(marker.cycle, marker.line, marker.clock, "idle");
}

TEST_F(EventLogTest, PointerWritesCarryTheirValuesAndTheSpritePalette)
{
    const auto bplpt = Get<vb::BplptRecord>("vsl_get_bplpt_events");
    // The copper's two writes to plane 1's pointer, then the CPU's two to plane 2's.
    ASSERT_EQ(bplpt.size(), 4u);
    EXPECT_EQ(bplpt[1].plane, 0);
    EXPECT_EQ(bplpt[1].pointer, 0x12000u);
    EXPECT_EQ(bplpt[3].plane, 1);
    EXPECT_EQ(bplpt[3].pointer, 0x10000u);
    const auto sprpt = Get<vb::SprptRecord>("vsl_get_sprpt_events");
    const auto colours = Get<vb::SpriteColours>("vsl_get_sprpt_color_snaps");
    ASSERT_EQ(sprpt.size(), 2u);
    ASSERT_EQ(colours.size(), sprpt.size());
    EXPECT_EQ(sprpt[1].sprite, 2);
    EXPECT_EQ(sprpt[1].pointer, 0x2000u);
    EXPECT_EQ(bplpt[1].line, 0) << "the copper writes plane 1's pointer at the frame's start";
    for (const auto& r : bplpt) EXPECT_EQ(r.line, (static_cast<uint32_t>(r.cycle) - LastFrameStart()) / kClocksPerLine);
}

// The bus slot grid: 228 slots a line, the copper's slots where its instructions ran, refresh in
// every line, the blitter's slots among each blit's; the users alone, a byte a slot, are the
// records' users, and neither is there while the record is off.
TEST_F(EventLogTest, SlotGridShowsTheBusUsers)
{
    auto getRecord = core_.Get<int (*)(vb::DmaSlotRecord**, int*, int*)>("vsl_get_dma_record");
    auto getUsers = core_.Get<int (*)(const uint8_t**, int*, int*)>("vsl_get_dma_users");
    auto setDebugDma = core_.Get<void (*)(int)>("vsl_set_debug_dma");
    ASSERT_TRUE(getRecord && getUsers && setDebugDma);
    const uint8_t* users = nullptr;
    int userSlots = -1, userLines = -1;
    EXPECT_EQ(getUsers(&users, &userSlots, &userLines), 0) << "users while the record is off";
    EXPECT_EQ(users, nullptr);
    vb::DmaSlotRecord* rows = nullptr;
    int slots = -1, lines = -1;
    EXPECT_EQ(getRecord(&rows, &slots, &lines), 0) << "a grid while the record is off";
    EXPECT_EQ(rows, nullptr);
    EXPECT_EQ(slots, 0);
    setDebugDma(1);
    core_.RunFrames(2);
    ASSERT_EQ(getRecord(&rows, &slots, &lines), 1);
    ASSERT_EQ(slots, 228);
    ASSERT_EQ(lines, 313);
    auto at = [&](int line, int slot) -> const vb::DmaSlotRecord& { return rows[line * slots + slot]; };
    for (const auto& c : Get<vb::CopperRecord>("vsl_get_copper_events")) {
        EXPECT_EQ(at(c.line, c.clock).user, vb::kSlotCopper) << "line " << c.line << " clock " << c.clock;
        EXPECT_NE(at(c.line, c.clock).event, 0u);
    }
    for (int line = 0; line < lines; line += 50) EXPECT_EQ(at(line, 1).user, vb::kSlotRefresh);
    for (const auto& b : Get<vb::BlitRecord>("vsl_get_blit_events")) {
        // A word's cycles (at most four) reach memory at least once; the idle ones are nobody's.
        const uint32_t mid = static_cast<uint32_t>(b.startCycle + (b.endCycle - b.startCycle) / 2) - LastFrameStart();
        int blitter = 0;
        for (uint32_t t = mid; t < mid + 4; ++t) {
            blitter +=
                at(static_cast<int>(t / kClocksPerLine), static_cast<int>(t % kClocksPerLine)).user == vb::kSlotBlitter;
        }
        EXPECT_GT(blitter, 0) << "blit at " << b.startCycle;
    }
    ASSERT_EQ(getUsers(&users, &userSlots, &userLines), 1);
    ASSERT_EQ(userSlots, slots);
    ASSERT_EQ(userLines, lines);
    int unlike = 0;
    std::array<int, 16> kinds{};
    for (int i = 0; i < slots * lines; ++i) {
        unlike += users[i] != rows[i].user;
        ++kinds[std::min<size_t>(rows[i].user, kinds.size() - 1)];
    }
    EXPECT_EQ(unlike, 0);
    EXPECT_GT(kinds[vb::kSlotCopper], 0);
    EXPECT_GT(kinds[vb::kSlotBlitter], 0);
    setDebugDma(0);
    core_.RunFrames(2);
    EXPECT_EQ(getRecord(&rows, &slots, &lines), 0);
    EXPECT_EQ(getUsers(&users, &userSlots, &userLines), 0);
}

// One user per bus slot: in a frame of the program (a copper list, three blits the CPU waits for by
// polling DMACONR, the CPU's register writes) no slot is booked twice, each copper instruction has
// its two slots, each blit as many as it has words times channels (each word of each channel is one
// memory access; the line mode's dots read C and write D), and the 68000's register accesses show
// as its slots.
TEST_F(EventLogTest, EveryBusSlotHasOneUser)
{
    auto getRecord = core_.Get<int (*)(vb::DmaSlotRecord**, int*, int*)>("vsl_get_dma_record");
    auto setDebugDma = core_.Get<void (*)(int)>("vsl_set_debug_dma");
    ASSERT_TRUE(getRecord && setDebugDma);
    setDebugDma(1);
    core_.RunFrames(3);
    vb::DmaSlotRecord* rows = nullptr;
    int slots = 0, lines = 0;
    ASSERT_EQ(getRecord(&rows, &slots, &lines), 1);
    std::array<int, 16> kinds{};
    for (int i = 0; i < slots * lines; ++i) ++kinds[std::min<size_t>(rows[i].user, kinds.size() - 1)];
    EXPECT_EQ(kinds[vb::kSlotConflict], 0);
    const auto copper = Get<vb::CopperRecord>("vsl_get_copper_events");
    EXPECT_EQ(kinds[vb::kSlotCopper], 2 * static_cast<int>(copper.size()));
    const auto blits = Get<vb::BlitRecord>("vsl_get_blit_events");
    ASSERT_EQ(blits.size(), 3u);
    int blitterSlots = 0;
    for (const auto& b : blits) {
        SCOPED_TRACE(b.bltcon0);
        const int channels = __builtin_popcount((b.bltcon0 >> 8) & 0xF);
        int inside = 0;
        for (uint32_t t = static_cast<uint32_t>(b.startCycle); t != static_cast<uint32_t>(b.endCycle); ++t) {
            const uint32_t at = t - LastFrameStart();
            inside += rows[(at / kClocksPerLine) * slots + at % kClocksPerLine].user == vb::kSlotBlitter;
        }
        EXPECT_EQ(inside, b.width * b.height * channels);
        blitterSlots += inside;
    }
    EXPECT_EQ(kinds[vb::kSlotBlitter], blitterSlots) << "blitter slots outside the blits";
    // Each wait_blit round reads DMACONR; the CPU writes some thirty registers a frame.
    EXPECT_GT(kinds[vb::kSlotCpu], 30);
    setDebugDma(0);
}

// Getters copy at most their maximum, in the order recorded; a maximum of 0 or below gives 0, and a
// null array asks for the count.
TEST_F(EventLogTest, GettersHonourTheirMaximum)
{
    const char* getters[] = {"vsl_get_copper_events", "vsl_get_reg_write_events", "vsl_get_blit_events",
                             "vsl_get_idle_events",   "vsl_get_bplpt_events",     "vsl_get_sprpt_events"};
    for (const char* name : getters) {
        SCOPED_TRACE(name);
        auto get = core_.Get<int (*)(void*, int)>(name);
        ASSERT_NE(get, nullptr);
        const int count = get(nullptr, 1000000);
        ASSERT_GE(count, 2);
        std::vector<uint8_t> all(static_cast<size_t>(count) * 100), two(2 * 100 + 1, 0xEE);
        const int full = get(all.data(), count);
        EXPECT_EQ(full, count);
        EXPECT_EQ(get(two.data(), 1), 1);
        EXPECT_EQ(get(two.data(), 0), 0);
        EXPECT_EQ(get(two.data(), -7), 0);
        EXPECT_EQ(get(nullptr, 2), 2);
    }
    // Copies stop at the maximum: the bytes after two copper records stay as they were.
    std::vector<uint8_t> buffer(3 * sizeof(vb::CopperRecord), 0xEE);
    EXPECT_EQ(core_.Get<int (*)(void*, int)>("vsl_get_copper_events")(buffer.data(), 2), 2);
    EXPECT_TRUE(
        std::all_of(buffer.begin() + 2 * sizeof(vb::CopperRecord), buffer.end(), [](uint8_t b) { return b == 0xEE; }));
    const auto copper = Get<vb::CopperRecord>("vsl_get_copper_events");
    EXPECT_EQ(std::memcmp(buffer.data(), copper.data(), 2 * sizeof(vb::CopperRecord)), 0);
}

// The CPU trace: off, nothing; on, every instruction of the frame, whose lengths chain the straight
// code from one instruction to the next, and the STOP the program waits in.
// Every register write of the CPU names the instruction that made it: objdump's disassembly of the
// program has an instruction at that address whose destination is the register (a long write to a
// register pair names the pair's first register for both words).
TEST_F(EventLogTest, CpuRegisterWritesNameTheirInstruction)
{
    const std::string listing =
        vsl::testing::CommandOutput("m68k-linux-gnu-objdump -d -m68000 '" + kPrograms + "/eventlog.elf'");
    ASSERT_FALSE(listing.empty()) << "m68k-linux-gnu-objdump gave nothing";
    // Address -> the custom register offset its instruction writes through A6 (%fp), from the listing.
    std::map<uint32_t, uint32_t> writes;
    const std::regex line(R"(^\s*([0-9a-f]+):\s+[0-9a-f ]+\s+\w+\s+.*,%fp@\((\d+)\)\s*$)");
    std::istringstream lines(listing);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (std::regex_match(text, match, line)) writes[std::stoul(match[1], nullptr, 16)] = std::stoul(match[2]);
    }
    ASSERT_GT(writes.size(), 20u) << listing;
    int checked = 0;
    for (const vb::RegWriteRecord& write : Get<vb::RegWriteRecord>("vsl_get_reg_write_events")) {
        if (write.byCopper) continue;
        SCOPED_TRACE("write of " + std::to_string(write.offset) + " at pc " + std::to_string(write.pc));
        const auto at = writes.find(write.pc);
        ASSERT_NE(at, writes.end()) << "no instruction writing a register at that address";
        EXPECT_TRUE(at->second == write.offset || at->second + 2 == write.offset) << "it writes " << at->second;
        ++checked;
    }
    EXPECT_GE(checked, 20);
}

TEST_F(EventLogTest, CpuTraceFollowsTheProgram)
{
    EXPECT_TRUE(Get<vb::CpuTraceRecord>("vsl_get_cpu_trace").empty());
    auto setTrace = core_.Get<void (*)(bool)>("vsl_set_cpu_trace_enabled");
    ASSERT_NE(setTrace, nullptr);
    setTrace(true);
    core_.RunFrames(1);
    const auto trace = Get<vb::CpuTraceRecord>("vsl_get_cpu_trace");
    ASSERT_GT(trace.size(), 30u);
    int chained = 0, stops = 0;
    for (const auto& entry : trace) {
        if (entry.bytes[0] != 0x4E || entry.bytes[1] != 0x72) continue;
        ++stops;
        EXPECT_EQ(entry.length, 4);
        EXPECT_EQ(entry.bytes[2], 0x20);
    }
    for (size_t i = 0; i + 1 < trace.size(); ++i) {
        const uint16_t op = static_cast<uint16_t>(trace[i].bytes[0] << 8 | trace[i].bytes[1]);
        // MOVE.W #imm,d16(A6) is 6 bytes, MOVE.L #imm,d16(A6) 8: the blit set-up runs straight on.
        if (op == 0x3D7C || op == 0x2D7C) {
            EXPECT_EQ(trace[i].length, op == 0x3D7C ? 6 : 8);
            EXPECT_EQ(trace[i + 1].pc, trace[i].pc + trace[i].length);
            ++chained;
        }
        EXPECT_GE(trace[i + 1].cycle - trace[i].cycle, 0);
        EXPECT_EQ(trace[i].a[6], 0xDFF000u);
    }
    EXPECT_GE(chained, 10);
    EXPECT_EQ(stops, 1);
    setTrace(false);
    core_.RunFrames(1);
    EXPECT_TRUE(Get<vb::CpuTraceRecord>("vsl_get_cpu_trace").empty());
}

}  // namespace

namespace {

// Disk DMA: AROS booting a disk of ours reads tracks; each transfer has its record and its bytes.
TEST(DiskDmaLogTest, TransfersOfABootCarryTheirBytes)
{
    if (const std::string missing = vsl::testing::ArosProgramsMissing(); !missing.empty()) GTEST_SKIP() << missing;
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeBootableImage({}, error);
    ASSERT_FALSE(image.empty()) << error;
    const std::string disk =
        (std::filesystem::temp_directory_path() / ("vsl_disk_dma_" + std::to_string(::getpid()) + ".adf")).string();
    ASSERT_TRUE(vsl::testing::WriteImage(disk, image));
    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Start(disk));
    auto events = core.Get<int (*)(void*, int)>("vsl_get_disk_dma_events");
    auto payload = core.Get<int (*)(uint32_t, uint32_t, uint8_t*)>("vsl_get_disk_dma_payload");
    ASSERT_TRUE(events && payload);
    const uint8_t* chip = core.Get<const vb::CoreMemoryBank*>("chipmem_bank")->hostBase;
    std::vector<vb::DiskDmaRecord> records;
    int frame = 0;
    // AROS reads the boot block within a few seconds; 1500 frames is generous.
    for (; frame < 1500 && records.empty(); ++frame) {
        core.RunFrames(1);
        records.resize(static_cast<size_t>(events(nullptr, 256)));
        records.resize(static_cast<size_t>(events(records.data(), static_cast<int>(records.size()))));
    }
    std::filesystem::remove(disk);
    ASSERT_FALSE(records.empty()) << "no disk transfer in " << frame << " frames";
    const vb::DiskDmaRecord& r = records.front();
    EXPECT_EQ(r.direction, 1);
    EXPECT_EQ(r.drive, 0);
    EXPECT_EQ(r.words, r.dsklen & 0x3FFF);
    EXPECT_EQ(r.endPointer - r.startPointer, 2u * r.words);
    ASSERT_EQ(r.payloadSize, 2u * r.words);
    std::vector<uint8_t> bytes(r.payloadSize);
    ASSERT_EQ(payload(r.payloadHandle, r.payloadSize, bytes.data()), static_cast<int>(r.payloadSize));
    EXPECT_EQ(std::memcmp(bytes.data(), chip + r.startPointer, bytes.size()), 0) << "the bytes the transfer wrote";
    // MFM of a track: the sync word appears in what was read.
    bool sync = false;
    for (size_t i = 0; i + 1 < bytes.size() && !sync; i += 2) sync = bytes[i] == 0x44 && bytes[i + 1] == 0x89;
    EXPECT_TRUE(sync);
    EXPECT_EQ(payload(r.payloadHandle, 0, bytes.data()), 0);
    EXPECT_EQ(payload(r.payloadHandle, r.payloadSize, nullptr), 0);
    EXPECT_LT(payload(r.payloadHandle + 100000, r.payloadSize, bytes.data()), 0) << "a payload never kept";
}

}  // namespace
