// The debugger's analysis back-ends on the real machine: AROS boots a disk of ours whose startup-
// sequence runs disk_programs/tracetest.c. The exec readers' lists are checked against a walk of
// ExecBase written here from the structure offsets; the library-call trace must list the program's
// OpenLibrary, AllocMem and Open with their arguments; the CPU trace history must name StoreMarker
// (from the ELF's symbols) as the last writer of the program's marker; the memory searcher must find
// the module the program builds in chip memory; and a DOS-call rule must stop the machine at the Open
// of DF0:tracetest-input with the name decoded.
//
// One machine is booted for the whole suite; each test starts a round of the program by raising its
// go flag. Waits are counted in emulated frames.

#include "app/services/WholeNumber.h"
#include "core/debug/BlitProfiler.h"
#include "core/debug/CopperRasterMap.h"
#include "core/debug/CpuTraceHistory.h"
#include "core/debug/DebugFrameHarvest.h"
#include "core/debug/DiskProfiler.h"
#include "core/debug/DosBreakStop.h"
#include "core/debug/DosBreakpoints.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/EmulatorStateOperations.h"
#include "core/debug/ExecReaders.h"
#include "core/debug/LibraryCallTracer.h"
#include "core/debug/MemorySearcher.h"
#include "core/disk/Sha1.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/BitplaneFetch.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include <unistd.h>

namespace {

namespace exec = vsl::core::exec;
using vsl::AmigaEmulator;

const std::string kCorePath = std::string(VSL_BINARY_DIR) + "/bin/emulation/puae_libretro.so";
const std::string kPrograms = VSL_DISK_PROGRAMS;
const std::string kAssets = std::string(VSL_SOURCE_DIR) + "/assets";

struct Machine {
    std::unique_ptr<AmigaEmulator> emulator;
    std::map<std::string, uint32_t> symbols;  // offsets from _start
    uint32_t base = 0, task = 0, go = 0, marker = 0;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> rounds;  // round -> module, file
    std::map<uint32_t, uint32_t> drawn;                        // drawing round -> screen
    std::map<uint32_t, uint32_t> wrote;                        // writing round -> file
    std::vector<std::string> lines;
    std::string failure, skip;
    std::vector<uint8_t> image;    // the boot disk
    vsl::core::DiskProfiler disk;  // fed every frame of the boot
    // Blits of the boot whose captured words were compared with chip memory after their frame; a word
    // differs only when a blit still running at the frame's end wrote it.
    size_t blits = 0, blitWordsChecked = 0, blitWordsDiffering = 0;
};
Machine* g_machine = nullptr;

// Guest memory read here without the readers under test: straight from the emulator's regions.
uint32_t RawLong(const AmigaEmulator& emulator, uint32_t address, bool& ok)
{
    for (const AmigaEmulator::MemoryRegion& r : emulator.GetMemoryRegions()) {
        if (r.host == nullptr || address < r.base || address + 4 > r.base + r.size) continue;
        const uint8_t* p = r.host + (address - r.base);
        ok = true;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    ok = false;
    return 0;
}

std::string RawName(const AmigaEmulator& emulator, uint32_t node)
{
    bool ok = false;
    const uint32_t text = RawLong(emulator, node + 10, ok);
    std::string name;
    for (uint32_t i = 0; ok && text != 0 && i < 80; ++i) {
        const uint8_t c = uint8_t(RawLong(emulator, text + i, ok) >> 24);
        if (!ok || c == 0) break;
        name.push_back(c >= 0x20 && c <= 0x7E ? char(c) : '.');
    }
    return name;
}

// The names of a List's nodes, following lh_Head and ln_Succ up to the tail marker.
std::vector<std::pair<uint32_t, std::string>> RawList(const AmigaEmulator& emulator, uint32_t list)
{
    std::vector<std::pair<uint32_t, std::string>> nodes;
    bool ok = false;
    uint32_t node = RawLong(emulator, list, ok);
    while (ok && node != 0 && nodes.size() < 1000) {
        const uint32_t next = RawLong(emulator, node, ok);
        if (!ok || next == 0) break;
        nodes.emplace_back(node, RawName(emulator, node));
        node = next;
    }
    return nodes;
}

class DebugBackendsProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_machine = new Machine;
        Machine& m = *g_machine;
        m.skip = vsl::testing::ArosProgramsMissing(kPrograms, {"tracetest"});
        if (!m.skip.empty()) return;
        std::string error;
        m.image = vsl::testing::MakeBootableImage(
            {{"S/startup-sequence", vsl::testing::Bytes("Stack 20000\nDF0:tracetest\n")},
             {"tracetest", vsl::testing::ReadFile(kPrograms + "/tracetest")},
             {"tracetest-input", vsl::testing::Bytes("input of the trace test\n")}},
            error);
        if (m.image.empty()) {
            m.failure = "no disk: " + error;
            return;
        }
        std::map<std::string, uint32_t> raw = vsl::testing::ElfSymbols(kPrograms + "/tracetest.elf");
        for (const char* name : {"_start", "StoreMarker"}) {
            if (!raw.count(name)) {
                m.failure = std::string("no symbol ") + name;
                return;
            }
            m.symbols[name] = raw[name] - raw["_start"];
        }
        m.emulator = std::make_unique<AmigaEmulator>();
        m.emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        m.emulator->SetOnSerialLine([&m](const std::string& line) {
            m.lines.push_back(line);
            static const std::regex kStart(
                "tracetest: base ([0-9A-F]{8}) task ([0-9A-F]{8}) go ([0-9A-F]{8}) marker ([0-9A-F]{8})");
            static const std::regex kRound("tracetest: round ([0-9A-F]{8}) module ([0-9A-F]{8}) file ([0-9A-F]{8})");
            static const std::regex kDrew("tracetest: drew ([0-9A-F]{8}) screen ([0-9A-F]{8})");
            static const std::regex kWrote("tracetest: wrote ([0-9A-F]{8}) file ([0-9A-F]{8})");
            std::smatch match;
            const auto hex = [&](int i) { return uint32_t(std::stoul(match[i], nullptr, 16)); };
            if (std::regex_match(line, match, kStart)) {
                m.base = hex(1);
                m.task = hex(2);
                m.go = hex(3);
                m.marker = hex(4);
            } else if (std::regex_match(line, match, kRound)) {
                m.rounds[hex(1)] = {hex(2), hex(3)};
            } else if (std::regex_match(line, match, kDrew)) {
                m.drawn[hex(1)] = hex(2);
            } else if (std::regex_match(line, match, kWrote)) {
                m.wrote[hex(1)] = hex(2);
            }
        });
        if (!m.emulator->LoadCore(kCorePath) || !m.emulator->LoadADF(m.image, "adf")) {
            m.failure = "the machine did not start";
            return;
        }
        // The boot runs under the disk and blit profilers, as the application feeds them each frame.
        m.emulator->SetBlitDataCaptureEnabled(true);
        vsl::core::BlitProfiler blits;
        std::vector<AmigaEmulator::DiskDmaEvent> transfers(256);
        std::set<uint32_t> straddling;
        AmigaEmulator& emu = *m.emulator;
        for (int frame = 0; frame < 4000 && m.go == 0; ++frame) {
            emu.StepOneFrame(false);
            const int count = emu.GetDiskDmaEvents(transfers.data(), int(transfers.size()));
            m.disk.Update(
                transfers.data(), count,
                [&emu](unsigned handle, unsigned length, unsigned char* out) {
                    return emu.GetDiskDmaPayload(handle, length, out);
                },
                unsigned(emu.GetTotalFrames()), emu.GetLastFrameStartCycles());
            blits.Update(&emu);
            // Words that differ at a frame's end must be those of a blit still running then, which the
            // next frame's log holds.
            if (!straddling.empty()) {
                std::set<uint32_t> next;
                for (const vsl::core::BlitRecord& blit : blits.Records())
                    if (blit.destWords)
                        for (const AmigaEmulator::BlitWord& word : *blit.destWords) next.insert(word.address);
                for (const uint32_t address : straddling) m.blitWordsDiffering += next.count(address) == 0;
                straddling.clear();
            }
            std::map<uint32_t, uint16_t> written;  // the last word each address received in the frame
            for (const vsl::core::BlitRecord& blit : blits.Records()) {
                ++m.blits;
                if (blit.destWords)
                    for (const AmigaEmulator::BlitWord& word : *blit.destWords) written[word.address] = word.value;
            }
            for (const auto& [address, value] : written) {
                bool ok = false;
                const uint32_t memory = RawLong(emu, address & ~1u, ok) >> 16;
                ++m.blitWordsChecked;
                if (!ok) ++m.blitWordsDiffering;
                if (ok && memory != value) straddling.insert(address);
            }
        }
        m.emulator->SetBlitDataCaptureEnabled(false);
        if (m.go == 0) m.failure = "the program never started; serial lines: " + std::to_string(m.lines.size());
    }
    static void TearDownTestSuite()
    {
        delete g_machine;
        g_machine = nullptr;
    }
    void SetUp() override
    {
        if (!g_machine->skip.empty()) GTEST_SKIP() << g_machine->skip;
        ASSERT_TRUE(g_machine->failure.empty()) << g_machine->failure;
        m = g_machine;
        emu = m->emulator.get();
        vsl::BuildEmulatorMemoryAccess(memory, emu);
        readers = exec::ReadersOver(memory);
        ASSERT_TRUE(tracer.LoadNameTables(kAssets + "/amiga_lvos.json"));
        ASSERT_TRUE(tracer.LoadArgTables(kAssets + "/amiga_lvo_args.json"));
    }
    void StartRound(uint32_t round)
    {
        const uint8_t bytes[4] = {0, 0, 0, uint8_t(round)};
        std::string error;
        ASSERT_TRUE(memory.Write(m->go, bytes, 4, error)) << error;
    }
    std::string LastLine() const { return m->lines.empty() ? "(none)" : m->lines.back(); }
    // Keeps the history's last writer of the marker when it was recorded at or after `since`, and
    // moves `since` past the history's newest record.
    void FollowMarkerWriter(const vsl::core::CpuTraceHistory& history, uint64_t& since,
                            std::optional<vsl::core::CpuTraceMatch>& writer) const
    {
        vsl::core::CpuTraceQuery query;
        query.mode = vsl::core::CpuTraceQueryMode::LastWriter;
        query.addr = m->marker;
        query.len = 4;
        const vsl::core::CpuTraceSnapshot found = history.Query(query);
        if (!found.matches.empty() && found.matches[0].record.seq >= since) writer = found.matches[0];
        since = history.Records().back().seq + 1;
    }

    Machine* m = nullptr;
    AmigaEmulator* emu = nullptr;
    vsl::core::ArMemoryAccess memory;
    exec::Readers readers;
    vsl::core::LibraryCallTracer tracer;
};

TEST_F(DebugBackendsProgramTest, ExecListsMatchAWalkOfExecBaseAndNameTheSystemsLibraries)
{
    bool ok = false;
    const uint32_t raw = RawLong(*emu, 4, ok);
    const std::optional<uint32_t> execBase = exec::ExecBase(readers);
    ASSERT_TRUE(execBase) << "no ExecBase on a booted AROS";
    EXPECT_EQ(*execBase, raw);

    struct ListCase {
        const char* what;
        uint32_t offset;
        std::vector<std::string> required;
    } lists[] = {
        {"libraries", exec::kLibList, {"exec.library", "dos.library", "graphics.library", "intuition.library"}},
        {"devices", exec::kDeviceList, {"trackdisk.device", "input.device"}},
        {"resources", exec::kResourceList, {}},
    };
    for (const ListCase& list : lists) {
        const std::vector<exec::LibraryNode> nodes = exec::ListLibraryNodes(readers, *execBase + list.offset);
        const auto expected = RawList(*emu, *execBase + list.offset);
        ASSERT_EQ(nodes.size(), expected.size()) << list.what;
        std::vector<std::string> names;
        for (size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(nodes[i].address, expected[i].first) << list.what;
            EXPECT_EQ(nodes[i].name, expected[i].second) << list.what;
            names.push_back(nodes[i].name);
        }
        for (const std::string& name : list.required)
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end())
                << name << " missing from the " << list.what;
        if (list.offset == exec::kLibList) {
            const exec::LibraryNode& first =
                *std::find_if(nodes.begin(), nodes.end(), [](const auto& n) { return n.name == "exec.library"; });
            EXPECT_EQ(first.address, *execBase) << "ExecBase is exec.library's node";
            EXPECT_GE(first.version, 40);
            EXPECT_FALSE(first.idString.empty());
        }
    }

    // Tasks: the ready and waiting lists as walked here, and the program's own process among them.
    std::vector<std::string> expectedTasks;
    const uint32_t running = RawLong(*emu, *execBase + exec::kThisTask, ok);
    if (running != 0) expectedTasks.push_back(RawName(*emu, running));
    for (const uint32_t list : {exec::kTaskReady, exec::kTaskWait})
        for (const auto& node : RawList(*emu, *execBase + list)) expectedTasks.push_back(node.second);
    const std::vector<exec::TaskNode> tasks = exec::ListTasks(readers, *execBase);
    std::vector<std::string> names;
    for (const exec::TaskNode& task : tasks) names.push_back(task.name);
    EXPECT_EQ(names, expectedTasks);
    EXPECT_NE(std::find(names.begin(), names.end(), "input.device"), names.end());
    const auto program = std::find_if(tasks.begin(), tasks.end(), [&](const auto& t) { return t.address == m->task; });
    ASSERT_NE(program, tasks.end()) << "the program's process is not listed";
    EXPECT_TRUE(program->running || program->state == 3) << "a busy-waiting program runs or is ready";

    // Memory: the chip memory header and its free chunks inside its bounds.
    const std::vector<exec::MemHeaderNode> headers = exec::ListMemHeaders(readers, *execBase);
    const auto chip = std::find_if(headers.begin(), headers.end(), [](const auto& h) { return h.attributes & 2; });
    ASSERT_NE(chip, headers.end()) << "no chip memory header";
    EXPECT_EQ(chip->lower & 0xFFF00000u, 0u);
    uint64_t free = 0;
    for (const exec::FreeChunk& chunk : exec::ListFreeChunks(readers, *chip)) {
        EXPECT_GE(chunk.address, chip->lower);
        EXPECT_LE(uint64_t(chunk.address) + chunk.size, chip->upper);
        free += chunk.size;
    }
    EXPECT_GT(free, 0u);
    EXPECT_LE(free, uint64_t(chip->upper - chip->lower));
}

TEST_F(DebugBackendsProgramTest, DiskProfilerHashesTheSectorsTheBootReadAsTheDiskHoldsThem)
{
    const vsl::core::DiskProfiler::Stats stats = m->disk.ComputeStats();
    EXPECT_GT(stats.reads, 0);
    EXPECT_EQ(stats.writes, 0) << "the boot writes nothing";
    EXPECT_FALSE(m->disk.HasGap());
    EXPECT_EQ(m->disk.SessionCount(), 1);
    // The ADF as a file, for sha1sum.
    char pattern[] = "/tmp/vsl-adf-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, m->image.data(), m->image.size()), ssize_t(m->image.size()));
    ::close(fd);
    const auto sha1sum = [&](size_t offset, size_t length) {
        return vsl::testing::CommandOutput("tail -c +" + std::to_string(offset + 1) + " " + pattern + " | head -c " +
                                           std::to_string(length) + " | sha1sum")
            .substr(0, 40);
    };
    // A read of a whole revolution starts anywhere on the track, so the sector cut by its start is
    // not complete: at least ten sectors of each track decode.
    int tracks = 0;
    for (const vsl::core::DiskRecord& record : m->disk.Records()) {
        if (record.payloadEvicted || record.event.direction == 3) continue;
        ++tracks;
        EXPECT_EQ(record.sha1, vsl::core::DiskProfiler::HashBytes(record.payload.data(), record.payload.size()));
        EXPECT_GE(record.sectorsChecksumOk, 10) << "track " << record.Track();
        ASSERT_EQ(record.sectorSha1.size(), record.sectors.size());
        const size_t track = size_t(record.Track());
        for (size_t s = 0; s < record.sectors.size(); ++s) {
            const auto& sector = record.sectors[s];
            EXPECT_EQ(sector.track, track) << "the sector header names the track the drive stood on";
            EXPECT_EQ(record.sectorSha1[s], sha1sum((track * 11 + sector.sector) * 512, 512))
                << "track " << track << " sector " << int(sector.sector);
        }
    }
    std::remove(pattern);
    EXPECT_GT(tracks, 0) << "no track read among " << m->disk.Records().size() << " transfers";
}

TEST_F(DebugBackendsProgramTest, BlitProfilerCapturedTheWordsTheBootsBlitsLeftInChipMemory)
{
    EXPECT_GT(m->blits, 0u) << "AROS drew nothing with the blitter";
    ASSERT_GT(m->blitWordsChecked, 100u);
    EXPECT_EQ(m->blitWordsDiffering, 0u) << "of " << m->blitWordsChecked << " words";
}

TEST_F(DebugBackendsProgramTest, BlitProfilerListsTheBlitsOfTheProgramsRectFill)
{
    // The program fills (32,24)-(95,33) with pen 1: in the screen's first plane, four whole words on
    // each of ten rows, all bits set; in the second plane the same words cleared.
    emu->SetBlitDataCaptureEnabled(true);
    vsl::core::BlitProfiler profiler;
    std::vector<vsl::core::BlitRecord> blits;
    const uint32_t round = 0x81;
    StartRound(round);
    for (int frame = 0; frame < 1500 && !m->drawn.count(round); ++frame) {
        emu->StepOneFrame(false);
        profiler.Update(emu);
        // Each frame's blits are numbered from 1 in the order they ran.
        for (size_t i = 0; i < profiler.Records().size(); ++i)
            ASSERT_EQ(profiler.Records()[i].blitNumber, i + 1) << "frame " << frame;
        blits.insert(blits.end(), profiler.Records().begin(), profiler.Records().end());
    }
    emu->StepOneFrame(false);  // a blit still running at the frame's end is logged with the next
    profiler.Update(emu);
    blits.insert(blits.end(), profiler.Records().begin(), profiler.Records().end());
    emu->SetBlitDataCaptureEnabled(false);
    ASSERT_TRUE(m->drawn.count(round)) << "the program did not draw; last line: " << LastLine();
    const uint32_t screen = m->drawn[round];
    ASSERT_NE(screen, 0u) << "no public screen";

    // The screen's bitmap, read here from the structures: RastPort at screen + 84, its BitMap at +4;
    // BytesPerRow at 0, Depth at 5, Planes from 8.
    bool ok = false;
    const uint32_t bitmap = RawLong(*emu, screen + 84 + 4, ok);
    ASSERT_TRUE(ok);
    const uint32_t bytesPerRow = RawLong(*emu, bitmap, ok) >> 16;
    const uint32_t depth = (RawLong(*emu, bitmap + 4, ok) >> 16) & 0xFF;
    ASSERT_GE(depth, 2u);
    for (uint32_t plane = 0; plane < 2; ++plane) {
        const uint32_t base = RawLong(*emu, bitmap + 8 + 4 * plane, ok);
        std::map<uint32_t, uint16_t> expected;  // every word of the rectangle in this plane
        for (uint32_t row = 24; row <= 33; ++row)
            for (uint32_t word = 2; word < 6; ++word)
                expected[base + row * bytesPerRow + word * 2] = plane == 0 ? 0xFFFF : 0;
        std::map<uint32_t, uint16_t> written;
        int covering = 0;
        for (const vsl::core::BlitRecord& blit : blits) {
            if (!blit.useD || !blit.destWords) continue;
            bool hits = false;
            for (const AmigaEmulator::BlitWord& word : *blit.destWords) {
                if (!expected.count(word.address)) continue;
                written[word.address] = word.value;
                hits = true;
            }
            covering += hits;
        }
        EXPECT_GE(covering, 1) << "no blit wrote plane " << plane << " of the rectangle among " << blits.size();
        EXPECT_EQ(written, expected) << "plane " << plane;
        for (const auto& [address, value] : expected)
            EXPECT_EQ(RawLong(*emu, address, ok) >> 16, value) << "memory at " << std::hex << address;
    }
}

TEST_F(DebugBackendsProgramTest, CopperRasterMapPaintsAFrameOfTheWorkbenchScreen)
{
    namespace cr = vsl::core::copraster;
    emu->SetDebugDma(1);
    std::vector<AmigaEmulator::DmaSlotRecord> slots;
    int perLine = 0, lines = 0;
    // The slot grid starts with the frame after the switch.
    for (int frame = 0; frame < 3 && !emu->GetDmaSlots(slots, perLine, lines); ++frame) emu->StepOneFrame(false);
    emu->SetDebugDma(0);
    ASSERT_FALSE(slots.empty()) << "the core kept no slot grid";
    ASSERT_EQ(slots.size(), size_t(perLine) * size_t(lines));
    std::vector<AmigaEmulator::CopperExecEvent> copper(16384);
    copper.resize(size_t(std::max(0, emu->GetCopperExecEvents(copper.data(), int(copper.size())))));
    ASSERT_FALSE(copper.empty()) << "AROS's screen runs a copper list";

    // The frame's height from its bus use: a PAL frame.
    const int height = cr::DeriveFrameHeight(slots.data(), perLine, lines, 313);
    EXPECT_GE(height, 310);
    EXPECT_LE(height, 313);

    vsl::core::RasterFrameMap map;
    map.width = 228;
    map.height = height;
    map.lineLength = 227;
    map.valid = true;
    cr::Palette palette = cr::Palette::Default();
    palette.channel[6] = 0xFF0000FFu;
    cr::Options options;
    options.dmaChannels = 1u << 6;
    const cr::Input input{slots.data(), perLine, lines, copper.data(), int32_t(copper.size())};
    cr::Result result;
    cr::Build(input, map, palette, options, result);
    ASSERT_EQ(result.pixels.size(), size_t(228 * height));

    // Every copper instruction the core logged inside the map is painted and named by its cell (the
    // last one at a position wins); the classes seen include the screen's colours and bitplane pointers.
    std::map<std::pair<int, int>, size_t> last;
    for (size_t i = 0; i < copper.size(); ++i)
        if (copper[i].line < height && copper[i].clock < 227) last[{copper[i].line, copper[i].clock}] = i;
    std::set<int> classes;
    uint32_t inside = 0;
    for (const auto& event : copper) inside += event.line < height && event.clock < 227;
    EXPECT_EQ(result.copperCells, inside);
    for (const auto& [at, index] : last) {
        // Row r's own clocks are 0..226 (its last cell shows the next line's first after compaction).
        const cr::RasterCell& cell = result.cells[size_t(at.first) * 228 + size_t(at.second)];
        ASSERT_EQ(cell.copperEvent, int(index)) << "line " << at.first << " clock " << at.second;
        EXPECT_EQ(cell.copperClass, cr::Classify(copper[index].first, copper[index].second));
        classes.insert(cell.copperClass);
    }
    EXPECT_TRUE(classes.count(cr::kColourMove)) << "no colour move";
    EXPECT_TRUE(classes.count(cr::kBitplanePointerMove)) << "no bitplane pointer move";

    // The bitplane fetches are painted where the core recorded them, and only there.
    uint32_t bitplaneSlots = 0;
    for (int row = 0; row < std::min(height, lines); ++row)
        for (int column = 0; column < std::min(227, perLine); ++column) {
            const bool fetch = slots[size_t(row) * size_t(perLine) + size_t(column)].channel == 6;
            bitplaneSlots += fetch;
            const cr::RasterCell& cell = result.cells[size_t(row) * 228 + size_t(column)];
            ASSERT_EQ(cell.dmaChannel == 6, fetch) << "line " << row << " clock " << column;
        }
    EXPECT_GT(bitplaneSlots, 1000u) << "the screen's bitplanes are fetched";
    EXPECT_EQ(result.dmaCells, bitplaneSlots);
}

TEST_F(DebugBackendsProgramTest, TraceListsTheProgramsCallsItsLastWriterAndTheModuleItBuilt)
{
    const std::optional<uint32_t> execBase = exec::ExecBase(readers);
    ASSERT_TRUE(execBase);
    vsl::core::CpuTraceHistory history;
    history.SetEnabled(true);
    emu->SetCpuTraceEnabled(true);
    StartRound(1);
    std::vector<AmigaEmulator::CpuTraceEntry> entries(50000);
    std::vector<vsl::core::LibraryCallEntry> calls;
    std::vector<uint32_t> callers;  // the address of each call's JSR in the program
    std::optional<vsl::core::CpuTraceMatch> writer;
    uint64_t since = 0;
    // The history keeps about thirty frames: each frame's calls and writer are taken as it comes.
    for (int frame = 0; frame < 1500 && !m->rounds.count(1); ++frame) {
        emu->StepOneFrame(false);
        const int count = emu->GetCpuTrace(entries.data(), int(entries.size()));
        history.AppendFrame(entries.data(), count, emu->GetTotalFrames(), emu->GetLastFrameStartCycles());
        vsl::core::LibraryCallQuery query;
        query.sinceSeq = since;
        query.functions = {"OpenLibrary", "AllocMem", "Open"};
        const vsl::core::LibraryCallTraceResult result = tracer.Trace(history, readers, *execBase, query);
        ASSERT_TRUE(result.available) << result.message;
        for (const auto& call : result.calls) {
            // The program's own calls: the instruction before the jump table's is the JSR of one of
            // its stubs.
            vsl::core::CpuTraceQuery caller;
            caller.startSeq = call.seq - 1;
            caller.limit = 1;
            const vsl::core::CpuTraceSnapshot before = history.Query(caller);
            if (!before.matches.empty() && before.matches[0].record.pc - m->base < 0x1000) {
                calls.push_back(call);
                callers.push_back(before.matches[0].record.pc);
            }
        }
        vsl::core::CpuTraceQuery last;
        last.mode = vsl::core::CpuTraceQueryMode::LastWriter;
        last.addr = m->marker;
        last.len = 4;
        last.startSeq = since;
        const vsl::core::CpuTraceSnapshot found = history.Query(last);
        if (!found.matches.empty() && found.matches[0].record.seq >= since) writer = found.matches[0];
        since = history.Records().empty() ? since : history.Records().back().seq + 1;
    }
    emu->SetCpuTraceEnabled(false);
    ASSERT_TRUE(m->rounds.count(1)) << "round 1 never ended; last line: " << LastLine();
    const auto [module, file] = m->rounds[1];
    EXPECT_NE(file, 0u) << "the program could not open its input";

    std::vector<std::string> order;
    for (const auto& call : calls) order.push_back(call.function);
    ASSERT_EQ(order, (std::vector<std::string>{"OpenLibrary", "AllocMem", "Open"}));
    EXPECT_EQ(calls[0].library, "exec.library");
    EXPECT_EQ(calls[0].args.at(0).text, "dos.library");
    EXPECT_EQ(calls[0].args.at(1).text, "0");
    EXPECT_EQ(calls[1].args.at(0).text, "2108");
    EXPECT_EQ(calls[1].args.at(1).value, 0x10002u);
    EXPECT_EQ(calls[2].library, "dos.library");
    EXPECT_EQ(calls[2].args.at(0).text, "DF0:tracetest-input");
    EXPECT_EQ(calls[2].args.at(1).text, "1005");
    uint32_t lvo = 0;
    EXPECT_EQ(tracer.ResolveEntry(readers, *execBase, "dos.library", "open", &lvo), calls[2].entryPc);
    EXPECT_EQ(lvo, 30u);

    // Each call returns to the instruction after its JSR, as objdump lays out the program (the stack
    // slot that held the return address has been used again by the time the trace is searched).
    const std::string listing =
        vsl::testing::CommandOutput("m68k-linux-gnu-objdump -d -m68000 '" + kPrograms + "/tracetest.elf'");
    std::map<uint32_t, std::string> instructions;
    const std::regex instruction(R"(^\s*([0-9a-f]+):\s+(?:[0-9a-f]{4} )+\s*(\S+).*$)");
    std::istringstream lines(listing);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (std::regex_match(text, match, instruction)) instructions[std::stoul(match[1], nullptr, 16)] = match[2];
    }
    ASSERT_GT(instructions.size(), 50u) << listing;
    const uint32_t start = vsl::testing::ElfSymbols(kPrograms + "/tracetest.elf")["_start"];
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].function);
        const auto jsr = instructions.find(callers[i] - m->base + start);
        ASSERT_NE(jsr, instructions.end()) << "objdump has no instruction at the call";
        EXPECT_EQ(jsr->second.substr(0, 3), "jsr");
        const auto after = std::next(jsr);
        ASSERT_NE(after, instructions.end());
        EXPECT_EQ(calls[i].returnsTo, m->base + (after->first - start));
    }

    ASSERT_TRUE(writer) << "no record wrote the marker";
    EXPECT_EQ(writer->record.pc, m->base + m->symbols["StoreMarker"]) << "the last writer is not StoreMarker";
    EXPECT_TRUE(writer->access.write);
    EXPECT_EQ(writer->access.address, m->marker);

    vsl::core::MemorySearcher searcher;
    std::vector<vsl::core::MemorySearcher::Region> regions;
    for (const AmigaEmulator::MemoryRegion& r : emu->GetMemoryRegions())
        regions.push_back({r.host, r.base, r.size, r.name});
    searcher.SetRegions(regions);
    const auto modules = searcher.FindAll({}, true, vsl::core::DiskSearcher::SearchType::ModFile, nullptr);
    const auto hit = std::find_if(modules.begin(), modules.end(), [&](const auto& r) { return r.address == module; });
    ASSERT_NE(hit, modules.end()) << "the module at " << std::hex << module << " was not found";
    EXPECT_EQ(hit->length, 2108u);
    EXPECT_EQ(hit->context, "vislanto trace");
    EXPECT_LT(module, 0x200000u) << "the module is in chip memory";
    const std::vector<uint8_t> title = searcher.ReadBytes(module, 14);
    EXPECT_EQ(std::string(title.begin(), title.end()), "vislanto trace");
    // The name the program opens is a constant of its code: found there, and found again from just after.
    const std::string text = "DF0:tracetest-input";
    const auto names =
        searcher.FindAll({text.begin(), text.end()}, true, vsl::core::DiskSearcher::SearchType::Ascii, nullptr);
    const auto inProgram =
        std::find_if(names.begin(), names.end(), [&](const auto& r) { return r.address - m->base < 0x1000; });
    ASSERT_NE(inProgram, names.end()) << names.size() << " hits, none in the program";
    uint32_t found = 0;
    uint64_t length = 0;
    ASSERT_TRUE(searcher.FindNext({text.begin(), text.end()}, true, false, inProgram->address, found, length));
    EXPECT_EQ(found, inProgram->address);
    EXPECT_EQ(length, text.size());
}

TEST_F(DebugBackendsProgramTest, FrameHarvestFeedsEveryServiceOncePerFrame)
{
    vsl::core::DebugFrameHarvest harvest;
    harvest.SetCpuTraceRecording(emu, true);
    EXPECT_TRUE(emu->IsCpuTraceEnabled());
    const uint32_t round = 9;
    StartRound(round);
    std::optional<vsl::core::CpuTraceMatch> writer;
    uint64_t since = 0;
    size_t blits = 0;
    for (int frame = 0; frame < 1500 && !m->rounds.count(round); ++frame) {
        emu->StepOneFrame(false);
        harvest.Harvest(emu);
        const size_t held = harvest.TraceHistory().Size();
        harvest.Harvest(emu);  // no new frame: nothing more
        ASSERT_EQ(harvest.TraceHistory().Size(), held);
        uint64_t last = 0;
        ASSERT_TRUE(harvest.LastFrame(last));
        EXPECT_EQ(last, emu->GetTotalFrames());
        ASSERT_FALSE(harvest.TraceHistory().Records().empty()) << "frame " << last << " was not traced";
        EXPECT_EQ(harvest.TraceHistory().Records().back().frame, last);
        // The per-frame profilers hold what the frontend logged for this frame.
        EXPECT_EQ(harvest.Blits().Records().size(), size_t(emu->GetBlitEvents(nullptr, 512)));
        EXPECT_EQ(harvest.RegisterWrites().Records().size(), size_t(emu->GetRegWriteEvents(nullptr, 16384)));
        blits += harvest.Blits().Records().size();
        FollowMarkerWriter(harvest.TraceHistory(), since, writer);
    }
    ASSERT_TRUE(m->rounds.count(round)) << "round " << round << " never ended; last line: " << LastLine();
    ASSERT_TRUE(writer) << "no record wrote the marker";
    EXPECT_EQ(writer->record.pc, m->base + m->symbols["StoreMarker"]);
    EXPECT_GT(harvest.RegisterWrites().ComputeStats().totalWrites + int(blits), 0);

    // A host late by several frames at each of its frames (a busy machine): every frame the machine
    // runs is in the history all the same, as the frame loop harvests after each update. The pacing
    // reads a clock that moves on by six frames' worth of time between two updates.
    const auto steadyNanoseconds = [] {
        return int64_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    const uint64_t lateFrom = emu->GetTotalFrames();
    int64_t hostNow = steadyNanoseconds();
    emu->SetClock([&hostNow] { return hostNow; });
    emu->RestartPacing();
    for (int call = 0; call < 6; ++call) {
        hostNow += 120'000'000;
        emu->Update();
        harvest.Harvest(emu);
    }
    emu->SetClock(steadyNanoseconds);
    emu->RestartPacing();
    std::set<uint64_t> lateFrames;
    for (const vsl::core::CpuTraceRecord& record : harvest.TraceHistory().Records())
        if (record.frame > lateFrom) lateFrames.insert(record.frame);
    EXPECT_GE(emu->GetTotalFrames(), lateFrom + 6);
    EXPECT_EQ(lateFrames.size(), emu->GetTotalFrames() - lateFrom)
        << "the history holds " << lateFrames.size() << " of frames " << lateFrom + 1 << " to "
        << emu->GetTotalFrames();

    // Recording off: the core's trace stops and the history keeps what it has.
    harvest.SetCpuTraceRecording(emu, false);
    EXPECT_FALSE(emu->IsCpuTraceEnabled());
    const size_t kept = harvest.TraceHistory().Size();
    emu->StepOneFrame(false);
    harvest.Harvest(emu);
    EXPECT_EQ(harvest.TraceHistory().Size(), kept);
    EXPECT_TRUE(harvest.TraceHistory().Query({}).available);
    // No machine: the frame's profilers empty, the history stays.
    ASSERT_FALSE(harvest.Blits().Records().empty() && harvest.RegisterWrites().Records().empty());
    harvest.Harvest(nullptr);
    EXPECT_TRUE(harvest.Blits().Records().empty());
    EXPECT_TRUE(harvest.RegisterWrites().Records().empty());
    EXPECT_EQ(harvest.TraceHistory().Size(), kept);
    // A new run of the machine starts the history and the frame's profilers afresh.
    harvest.OnMachineStarted();
    uint64_t last = 0;
    EXPECT_FALSE(harvest.LastFrame(last));
    EXPECT_EQ(harvest.TraceHistory().Size(), 0u);
    EXPECT_TRUE(harvest.Blits().Records().empty());
}

// In turbo the frontend skips the frame's logs, but not the CPU trace: the history gets every frame,
// and its last writer of the marker is still StoreMarker (the ELF's symbol).
TEST_F(DebugBackendsProgramTest, FrameHarvestTracesEveryFrameInTurboToo)
{
    vsl::core::DebugFrameHarvest harvest;
    harvest.SetCpuTraceRecording(emu, true);
    emu->SetHarvestSuppressed(true);
    const uint32_t round = 10;
    StartRound(round);
    std::optional<vsl::core::CpuTraceMatch> writer;
    uint64_t since = 0;
    for (int frame = 0; frame < 1500 && !m->rounds.count(round); ++frame) {
        emu->StepOneFrame(false);
        harvest.Harvest(emu);
        ASSERT_FALSE(harvest.TraceHistory().Records().empty())
            << "frame " << emu->GetTotalFrames() << " was not traced";
        ASSERT_EQ(harvest.TraceHistory().Records().back().frame, emu->GetTotalFrames());
        FollowMarkerWriter(harvest.TraceHistory(), since, writer);
    }
    emu->SetHarvestSuppressed(false);
    harvest.SetCpuTraceRecording(emu, false);
    ASSERT_TRUE(m->rounds.count(round)) << "round " << round << " never ended; last line: " << LastLine();
    ASSERT_TRUE(writer) << "no record wrote the marker";
    EXPECT_EQ(writer->record.pc, m->base + m->symbols["StoreMarker"]);
}

// A break stops the machine inside a frame, which shows that frame's number from then on; when the
// frame ends the harvest takes its records once, under that number, as the core traced them.
TEST_F(DebugBackendsProgramTest, FrameHarvestTakesAFrameABreakStoppedWhenItEnds)
{
    vsl::core::DebugFrameHarvest harvest;
    harvest.SetCpuTraceRecording(emu, true);
    for (int i = 0; i < 3; ++i) {
        emu->StepOneFrame(false);
        harvest.Harvest(emu);
    }
    emu->ArmBeamBreak(150, -1);
    emu->StepOneFrame(false);
    ASSERT_TRUE(emu->IsPartialFrame()) << "the beam break did not stop the frame";
    emu->ArmBeamBreak(-1, -1);
    const uint64_t stopped = emu->GetTotalFrames();
    harvest.Harvest(emu);
    emu->RunToFrameEnd();
    ASSERT_FALSE(emu->IsPartialFrame());
    ASSERT_EQ(emu->GetTotalFrames(), stopped);
    harvest.Harvest(emu);
    std::vector<AmigaEmulator::CpuTraceEntry> trace(size_t(emu->GetCpuTrace(nullptr, 1 << 20)));
    trace.resize(size_t(emu->GetCpuTrace(trace.data(), int(trace.size()))));
    ASSERT_GT(trace.size(), 100u) << "the frame ran no program";
    std::vector<vsl::core::CpuTraceRecord> held;
    for (const vsl::core::CpuTraceRecord& record : harvest.TraceHistory().Records())
        if (record.frame == stopped) held.push_back(record);
    ASSERT_EQ(held.size(), trace.size()) << "the stopped frame's records, once each, when it ended";
    for (size_t i = 0; i < trace.size(); i += trace.size() / 50 + 1) {
        EXPECT_EQ(held[i].pc, trace[i].pc) << "record " << i;
        EXPECT_EQ(held[i].d, trace[i].d) << "record " << i;
    }
    EXPECT_EQ(harvest.TraceHistory().Records().back().frame, stopped);
}

TEST_F(DebugBackendsProgramTest, DosCallRuleStopsAtTheOpenOfTheNamedFile)
{
    const std::optional<uint32_t> execBase = exec::ExecBase(readers);
    ASSERT_TRUE(execBase);
    vsl::core::DosBreakRule rule;
    rule.library = "dos.library";
    rule.function = "Open";
    const std::optional<uint32_t> entry =
        tracer.ResolveEntry(readers, *execBase, rule.library, rule.function, &rule.lvo);
    ASSERT_TRUE(entry);
    rule.entryPc = *entry;
    const vsl::core::LvoSpec* spec = tracer.FindSpec(rule.library, rule.lvo);
    ASSERT_NE(spec, nullptr);
    rule.argReg = spec->args.at(0).reg;
    rule.argKind = spec->args.at(0).type;
    rule.nameMatch = "TRACETEST-INPUT";
    rule.match = vsl::core::DosNameMatch::Suffix;
    vsl::core::DosBreakpoints store;
    std::string error;
    ASSERT_EQ(store.Add(rule, error), 1) << error;

    StartRound(2);
    ASSERT_TRUE(emu->ArmOneShotBreakpoint(*entry, 400000000));
    vsl::core::DosBreakResult result;
    AmigaEmulator::CpuState cpu;
    for (int frame = 0; frame < 1500; ++frame) {
        emu->RunForStep();
        if (!emu->IsDebugBreakPending()) continue;
        ASSERT_TRUE(emu->GetCpuState(cpu));
        result = store.OnBreak(
            cpu.pc,
            [&](const std::string& name, uint32_t& value) {
                vsl::core::CpuTraceRecord record;
                record.d = cpu.d;
                record.a = cpu.a;
                return vsl::core::CpuTraceHistory::ReadRegister(record, name, value);
            },
            readers);
        if (!result.filteredOut) break;
        ASSERT_TRUE(emu->ArmOneShotBreakpoint(*entry, 400000000));  // another Open: swallowed, go on
        emu->ArmDebugTrace();
    }
    ASSERT_TRUE(result.matched) << "no stop at Open; last line: " << LastLine();
    EXPECT_FALSE(result.filteredOut);
    EXPECT_EQ(result.value, "DF0:tracetest-input");
    EXPECT_EQ(cpu.pc, *entry);
    EXPECT_FALSE(m->rounds.count(2)) << "the round ended before its Open";
    EXPECT_EQ(store.Rules().at(0).breaks, 1u);
    EXPECT_EQ(store.Rules().at(0).lastValue, "DF0:tracetest-input");

    // Stopped inside the program's call: its process is the running task, and the chip memory's free
    // chunks add up to the header's count (nothing runs inside an allocation while it is stopped).
    const std::vector<exec::TaskNode> tasks = exec::ListTasks(readers, *execBase);
    ASSERT_FALSE(tasks.empty());
    EXPECT_TRUE(tasks[0].running);
    EXPECT_EQ(tasks[0].address, m->task);
    EXPECT_EQ(tasks[0].state, 2) << exec::TaskStateName(tasks[0].state);
    for (const exec::MemHeaderNode& header : exec::ListMemHeaders(readers, *execBase)) {
        uint64_t free = 0;
        for (const exec::FreeChunk& chunk : exec::ListFreeChunks(readers, header)) free += chunk.size;
        EXPECT_EQ(free, header.free) << header.name;
    }

    emu->ArmDebugTrace();
    for (int frame = 0; frame < 1500 && !m->rounds.count(2); ++frame) emu->StepOneFrame(false);
    EXPECT_TRUE(m->rounds.count(2)) << "the program did not go on after the stop; last line: " << LastLine();
}

TEST_F(DebugBackendsProgramTest, DosBreakStopsSwallowOtherNamesAndReportTheCountedCall)
{
    const std::optional<uint32_t> execBase = exec::ExecBase(readers);
    ASSERT_TRUE(execBase);
    const auto makeRule = [&](const std::string& function, const std::string& pattern, bool oneShot) {
        vsl::core::DosBreakRule rule;
        rule.library = "dos.library";
        rule.function = function;
        rule.entryPc = tracer.ResolveEntry(readers, *execBase, rule.library, function, &rule.lvo).value_or(0);
        const vsl::core::LvoSpec* spec = tracer.FindSpec(rule.library, rule.lvo);
        if (spec != nullptr && !spec->args.empty()) {
            rule.argReg = spec->args[0].reg;
            rule.argKind = spec->args[0].type;
        }
        rule.nameMatch = pattern;
        rule.oneShot = oneShot;
        return rule;
    };
    vsl::core::DosBreakpoints rules;
    std::string error;
    const int32_t other = rules.Add(makeRule("open", "no-such-file", false), error);
    ASSERT_NE(other, 0) << error;
    ASSERT_NE(rules.Add(makeRule("Open", "tracetest-input", true), error), 0) << error;
    const uint32_t entry = rules.Rules()[0].entryPc;

    // Runs one round under the rules: every stop at Open is decided; a swallowed one runs on.
    const auto runRound = [&](uint32_t round, vsl::core::DosBreakStop& counted) {
        StartRound(round);
        int swallowed = 0;
        EXPECT_TRUE(emu->ArmOneShotBreakpoint(entry, 400000000));
        for (int frame = 0; frame < 1500 && !m->rounds.count(round); ++frame) {
            emu->RunForStep();
            if (!emu->IsDebugBreakPending()) continue;
            const vsl::core::DosBreakStop stop = vsl::core::DecideDosBreak(rules, *emu);
            EXPECT_TRUE(stop.matched);
            if (!stop.swallow) {
                counted = stop;
                return swallowed;
            }
            ++swallowed;
            EXPECT_TRUE(stop.banner.empty());
            EXPECT_TRUE(emu->ArmOneShotBreakpoint(entry, 400000000));
            emu->ArmDebugTrace();
        }
        emu->CancelOneShotBreakpoint();
        return swallowed;
    };

    vsl::core::DosBreakStop counted;
    runRound(4, counted);
    EXPECT_TRUE(counted.matched) << "no counted stop; last line: " << LastLine();
    EXPECT_EQ(counted.banner, "*** dos.library/Open(\"DF0:tracetest-input\") ***");
    ASSERT_EQ(rules.Rules().size(), 1u) << "the one-shot rule is spent";
    EXPECT_EQ(rules.Rules()[0].id, other);
    emu->ArmDebugTrace();
    for (int frame = 0; frame < 1500 && !m->rounds.count(4); ++frame) emu->StepOneFrame(false);
    ASSERT_TRUE(m->rounds.count(4)) << "the program did not go on; last line: " << LastLine();

    // The remaining rule's pattern names no file the round opens: its Open is swallowed and the round ends.
    vsl::core::DosBreakStop none;
    const int swallowed = runRound(5, none);
    EXPECT_FALSE(none.matched);
    EXPECT_GE(swallowed, 1);
    EXPECT_TRUE(m->rounds.count(5)) << "the round did not end; last line: " << LastLine();
    EXPECT_EQ(rules.Rules()[0].breaks, 0u);
    EXPECT_GE(rules.Rules()[0].hits, 2u) << "both rounds' Open were examined";
    EXPECT_EQ(rules.Rules()[0].lastValue, "DF0:tracetest-input");
}

TEST_F(DebugBackendsProgramTest, NamedStateSavedToItsFileResumesTheMachineAfterARestart)
{
    const vsl::test::TempFolder temp;
    const std::filesystem::path folder = temp / "states";
    // A round before the save, so that round 3 allocates elsewhere than a freshly booted program would.
    if (!m->rounds.count(1)) {
        StartRound(1);
        for (int frame = 0; frame < 1500 && !m->rounds.count(1); ++frame) emu->StepOneFrame(false);
        ASSERT_TRUE(m->rounds.count(1)) << "round 1 never ended; last line: " << LastLine();
    }
    emu->SetFrameDigestEnabled(true);
    std::vector<vsl::core::FrameDigest> after;
    {
        vsl::core::EmulatorStateStore store(folder);
        const vsl::core::StateOpResult saved = vsl::core::SaveEmulatorState(*emu, store, "before-round.3", "", true);
        ASSERT_TRUE(saved.ok) << saved.error;
        EXPECT_TRUE(saved.warning.empty()) << saved.warning;
        EXPECT_TRUE(saved.persisted);
        EXPECT_EQ(saved.frame, emu->GetTotalFrames());
        EXPECT_EQ(saved.coreVersion, emu->GetCoreVersion());
        ASSERT_TRUE(std::filesystem::exists(folder / "before-round.3.vlst"));
        StartRound(3);
        for (int frame = 0; frame < 40; ++frame) {
            emu->StepOneFrame(true);
            after.push_back(emu->GetLastFrameDigest());
        }
        ASSERT_TRUE(m->rounds.count(3)) << "round 3 did not end within 40 frames";
    }
    const std::pair<uint32_t, uint32_t> roundThree = m->rounds[3];
    ASSERT_NE(roundThree.first, m->rounds[1].first);

    // The next run of the program: a fresh process boots the same disk, makes its store over the same
    // folder and loads the state by name; its frames and its round are those that followed the save.
    const std::string child = "VSL_STATE_CHILD_FOLDER=" + folder.string() + " /proc/" + std::to_string(::getpid()) +
                              "/exe --gtest_filter=*NamedStateLoadsInTheNextRun* > " + (folder / "child.log").string() +
                              " 2>&1";
    ASSERT_EQ(std::system(child.c_str()), 0) << "the child run failed; see " << folder / "child.log";
    std::ifstream report(folder / "child.txt");
    std::string word;
    uint32_t module = 0, file = 0;
    ASSERT_TRUE(report >> word >> std::hex >> module >> file >> std::dec) << "no report from the child";
    EXPECT_EQ(word, "round3");
    EXPECT_EQ(module, roundThree.first);
    EXPECT_EQ(file, roundThree.second);
    for (size_t frame = 0; frame < after.size(); ++frame) {
        uint64_t picture = 0, sound = 0;
        ASSERT_TRUE(report >> picture >> sound) << "the child reported " << frame << " frames";
        EXPECT_EQ(picture, after[frame].picture) << "frame " << frame;
        EXPECT_EQ(sound, after[frame].sound) << "frame " << frame;
    }

    // The same run: a new store over the folder loads it too.
    m->rounds.erase(3);
    vsl::core::EmulatorStateStore store(folder);
    const std::vector<vsl::core::EmulatorStateStore::StateInfo> states = store.List();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].name, "before-round.3");
    EXPECT_TRUE(states[0].persisted);
    // Its listeners (the frame timeline, which starts anew) hear of a load that took, and of no refused one.
    int loads = 0;
    store.SetOnStateLoaded([&loads](const std::string&) { ++loads; });
    const vsl::core::StateOpResult loaded = vsl::core::LoadEmulatorState(*emu, store, "before-round.3", "");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(loads, 1);
    StartRound(3);
    for (size_t frame = 0; frame < after.size(); ++frame) {
        emu->StepOneFrame(true);
        ASSERT_TRUE(emu->GetLastFrameDigest() == after[frame]) << "frame " << frame << " after the load differs";
    }
    EXPECT_TRUE(m->rounds.count(3)) << "the restored program did not run its round; last line: " << LastLine();

    // A state of another core version is refused and the machine keeps running as it was.
    std::string error;
    ASSERT_TRUE(store.Save("elsewhere", emu->SaveStateForRestore(), 1, "other core 0.1", "", true, error)) << error;
    const uint64_t ram = emu->ComputeRamDigest();
    const vsl::core::StateOpResult refused = vsl::core::LoadEmulatorState(*emu, store, "elsewhere", "");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "snapshot was taken on core other core 0.1, this is " + emu->GetCoreVersion());
    EXPECT_EQ(emu->ComputeRamDigest(), ram);
    // A state the core itself refuses says why, in the core's words.
    std::vector<uint8_t> cut = emu->SaveStateForRestore();
    cut.resize(cut.size() / 2);
    ASSERT_TRUE(store.Save("cut", std::move(cut), 1, emu->GetCoreVersion(), "", false, error)) << error;
    const vsl::core::StateOpResult damaged = vsl::core::LoadEmulatorState(*emu, store, "cut", "");
    EXPECT_FALSE(damaged.ok);
    EXPECT_EQ(
        damaged.error.rfind("core rejected the snapshot (size mismatch or incompatible state): The save state is ", 0),
        0u)
        << damaged.error;
    EXPECT_NE(damaged.error.find("it was cut short"), std::string::npos) << damaged.error;
    EXPECT_EQ(emu->ComputeRamDigest(), ram);
    const vsl::core::StateOpResult missing = vsl::core::LoadEmulatorState(*emu, store, "nothing", "");
    EXPECT_EQ(missing.error, "no snapshot named 'nothing'");
    EXPECT_EQ(vsl::core::LoadEmulatorState(*emu, store, "bad name", "").error,
              "name must be 1-64 characters of letters, digits, '-', '_' or '.'");
    EXPECT_EQ(loads, 1) << "a refused load was announced";
    emu->SetFrameDigestEnabled(false);
}

// The second half of the test above, run by it in a fresh process.
TEST_F(DebugBackendsProgramTest, NamedStateLoadsInTheNextRun)
{
    const char* folder = std::getenv("VSL_STATE_CHILD_FOLDER");
    if (folder == nullptr) GTEST_SKIP() << "run by NamedStateSavedToItsFileResumesTheMachineAfterARestart";
    vsl::core::EmulatorStateStore store(folder);
    const vsl::core::StateOpResult loaded = vsl::core::LoadEmulatorState(*emu, store, "before-round.3", "");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    emu->SetFrameDigestEnabled(true);
    StartRound(3);
    std::ostringstream frames;
    for (int frame = 0; frame < 40; ++frame) {
        emu->StepOneFrame(true);
        frames << emu->GetLastFrameDigest().picture << " " << emu->GetLastFrameDigest().sound << "\n";
    }
    ASSERT_TRUE(m->rounds.count(3)) << "no round after the load; last line: " << LastLine();
    std::ofstream(std::filesystem::path(folder) / "child.txt")
        << "round3 " << std::hex << m->rounds[3].first << " " << m->rounds[3].second << std::dec << "\n"
        << frames.str();
}

// Declared last: in a run of the whole suite in one process, the disk differs from the image the
// named-state check boots only after that check.
TEST_F(DebugBackendsProgramTest, DiskProfilerMarksTheProgramsWritesPersistedWithTheBytesOnTheImage)
{
    // The tracks the frontend wrote back to the image, as the image now holds them.
    std::map<std::pair<int, int>, std::vector<uint8_t>> image;
    emu->SetOnDiskTrackWritten([&image](int drive, int track, const uint8_t* bytes, size_t length) {
        image[{drive, track}].assign(bytes, bytes + length);
    });
    // The disk goes in again without its write protection, and AROS sees the change.
    emu->SetFloppyWriteProtect(0, false);
    ASSERT_TRUE(emu->ReinsertDisk(0));
    for (int frame = 0; frame < 150; ++frame) emu->StepOneFrame(false);
    vsl::core::DebugFrameHarvest harvest;
    const uint32_t round = 0x41;
    StartRound(round);
    const auto persisted = [&] {
        int n = 0;
        for (const vsl::core::DiskRecord& record : harvest.Disk().Records()) n += record.persisted;
        return n;
    };
    int frame = 0;
    for (; frame < 3000 && !(m->wrote.count(round) && persisted() > 0); ++frame) {
        emu->StepOneFrame(false);
        harvest.Harvest(emu);
    }
    // Let every written track reach the image.
    for (int more = 0; more < 300; ++more, ++frame) {
        emu->StepOneFrame(false);
        harvest.Harvest(emu);
    }
    emu->SetOnDiskTrackWritten({});
    ASSERT_TRUE(m->wrote.count(round)) << "the program did not write; last line: " << LastLine();
    EXPECT_NE(m->wrote[round], 0u) << "DF0:tracetest-output could not be opened";
    ASSERT_FALSE(image.empty()) << "no track was written back in " << frame << " frames";

    char pattern[] = "/tmp/vsl-track-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const auto sha1sum = [&](const uint8_t* bytes, size_t length) {
        std::ofstream(pattern, std::ios::binary).write(reinterpret_cast<const char*>(bytes), std::streamsize(length));
        return vsl::testing::CommandOutput(std::string("sha1sum ") + pattern).substr(0, 40);
    };
    // The newest write of each track is persisted, a whole track whose sectors are, byte for byte, what
    // that track holds on the image now.
    std::map<std::pair<int, int>, const vsl::core::DiskRecord*> newest;
    for (const vsl::core::DiskRecord& record : harvest.Disk().Records())
        if (record.event.direction == 3) newest[{record.event.drive, record.Track()}] = &record;
    int checked = 0;
    for (const auto& [where, record] : newest) {
        ASSERT_TRUE(image.count(where)) << "track " << where.second << " was written but never reached the image";
        EXPECT_TRUE(record->persisted) << "track " << where.second;
        EXPECT_EQ(record->sectors.size(), 11u) << "track " << where.second;
        const std::vector<uint8_t>& bytes = image[where];
        for (size_t s = 0; s < record->sectors.size(); ++s) {
            const size_t at = size_t(record->sectors[s].sector) * 512;
            ASSERT_LE(at + 512, bytes.size());
            EXPECT_EQ(record->sectorSha1[s], sha1sum(bytes.data() + at, 512))
                << "track " << where.second << " sector " << int(record->sectors[s].sector);
            ++checked;
        }
    }
    std::remove(pattern);
    EXPECT_GE(checked, 11);
    EXPECT_GE(harvest.Disk().ComputeStats().writes, 1);
}

// What a window shows of a frame does not depend on when it opened: the logs of a frame read only
// at that frame, after frames nobody read, are those a reader of every frame got for it, and a bus
// slot record asked for one frame ahead holds the same slots as one kept from the start. A tool reads
// them with no window open. Frames nobody reads cost no copy of the logs. Both runs start from one
// saved state, so they run the same frames.
TEST_F(DebugBackendsProgramTest, AFrameReadLateHoldsTheLogsAReaderOfEveryFrameGot)
{
    using Json = nlohmann::json;
    struct InProgramFolder {
        std::filesystem::path before = std::filesystem::current_path();
        InProgramFolder() { std::filesystem::current_path(std::string(VSL_BINARY_DIR) + "/bin"); }
        ~InProgramFolder() { std::filesystem::current_path(before); }
    } inProgramFolder;
    struct Logs {
        std::vector<AmigaEmulator::RegWriteEvent> writes;
        std::vector<AmigaEmulator::CopperExecEvent> copper;
        std::vector<AmigaEmulator::BlitEvent> blits;
        std::vector<AmigaEmulator::BplptEvent> bitplanePointers;
        std::vector<uint8_t> slots;
    };
    const auto read = [this] {
        Logs logs;
        logs.writes.resize(16384);
        logs.writes.resize(size_t(std::max(0, emu->GetRegWriteEvents(logs.writes.data(), 16384))));
        logs.copper.resize(16384);
        logs.copper.resize(size_t(std::max(0, emu->GetCopperExecEvents(logs.copper.data(), 16384))));
        logs.blits.resize(512);
        logs.blits.resize(size_t(std::max(0, emu->GetBlitEvents(logs.blits.data(), 512))));
        logs.bitplanePointers.resize(512);
        logs.bitplanePointers.resize(size_t(std::max(0, emu->GetBplptEvents(logs.bitplanePointers.data(), 512))));
        int perLine = 0, lines = 0;
        if (!emu->GetDmaSlotChannels(logs.slots, perLine, lines)) logs.slots.clear();
        return logs;
    };
    const int slotRecord = emu->GetDebugDma();
    const std::vector<uint8_t> state = emu->SaveState();
    ASSERT_FALSE(state.empty());
    constexpr int kFrames = 12;

    // Read from the start, every frame.
    ASSERT_TRUE(emu->LoadState(state));
    emu->SetDebugDma(1);
    Logs everyFrame;
    for (int i = 0; i < kFrames; ++i) {
        emu->StepOneFrame(false);
        everyFrame = read();
    }
    ASSERT_FALSE(everyFrame.writes.empty());
    ASSERT_FALSE(everyFrame.copper.empty());
    ASSERT_EQ(everyFrame.slots.size(), size_t(228 * 313));

    // Nobody reads, nothing records the slots; the reader comes one frame before the last.
    ASSERT_TRUE(emu->LoadState(state));
    emu->SetDebugDma(0);
    const uint64_t harvests = emu->GetEventLogHarvests();
    for (int i = 0; i < kFrames - 1; ++i) emu->StepOneFrame(false);
    EXPECT_EQ(emu->GetEventLogHarvests(), harvests) << "logs copied from frames nobody read";
    emu->SetDebugDma(1);
    emu->StepOneFrame(false);
    vsl::core::McpHost host;
    host.getEmulator = [this]() -> AmigaEmulator* { return emu; };
    vsl::core::McpToolHandler tools(std::move(host));
    const Json trace = tools.Handle("disassemble_copper", Json{{"source", "Trace"}, {"count", 0}});
    EXPECT_EQ(emu->GetEventLogHarvests(), harvests + 1) << "the tool's question reads the frame's logs once";
    const Logs late = read();
    EXPECT_EQ(emu->GetEventLogHarvests(), harvests + 1) << "a frame's logs are copied once";
    emu->SetDebugDma(slotRecord);

    ASSERT_EQ(late.writes.size(), everyFrame.writes.size());
    for (size_t i = 0; i < late.writes.size(); ++i) {
        const auto& a = everyFrame.writes[i];
        const auto& b = late.writes[i];
        ASSERT_EQ(std::tie(a.line, a.clock, a.offset, a.value, a.pc, a.byCopper, a.cycle),
                  std::tie(b.line, b.clock, b.offset, b.value, b.pc, b.byCopper, b.cycle))
            << "write " << i;
    }
    ASSERT_EQ(late.copper.size(), everyFrame.copper.size());
    ASSERT_EQ(trace["instructions"].size(), everyFrame.copper.size()) << trace.dump().substr(0, 400);
    for (size_t i = 0; i < late.copper.size(); ++i) {
        const auto& a = everyFrame.copper[i];
        const auto& b = late.copper[i];
        ASSERT_EQ(std::tie(a.line, a.clock, a.address, a.first, a.second, a.cycle),
                  std::tie(b.line, b.clock, b.address, b.first, b.second, b.cycle))
            << "copper instruction " << i;
        EXPECT_EQ(trace["instructions"][i]["lRef"], uint32_t(a.line) * 228u + a.clock) << "copper instruction " << i;
    }
    ASSERT_EQ(late.blits.size(), everyFrame.blits.size());
    for (size_t i = 0; i < late.blits.size(); ++i)
        EXPECT_EQ(std::tie(late.blits[i].startCycle, late.blits[i].dpt, late.blits[i].bltcon0),
                  std::tie(everyFrame.blits[i].startCycle, everyFrame.blits[i].dpt, everyFrame.blits[i].bltcon0));
    ASSERT_EQ(late.bitplanePointers.size(), everyFrame.bitplanePointers.size());
    for (size_t i = 0; i < late.bitplanePointers.size(); ++i)
        EXPECT_EQ(late.bitplanePointers[i].pointer, everyFrame.bitplanePointers[i].pointer);
    EXPECT_TRUE(late.slots == everyFrame.slots) << "the bus slots of a record asked for a frame ahead";
}

TEST_F(DebugBackendsProgramTest, ToolServerChipLogsAnswerFromTheFrameHarvest)
{
    using Json = nlohmann::json;
    // The tools read the register descriptions from the program's assets, beside which it runs.
    struct InProgramFolder {
        std::filesystem::path before = std::filesystem::current_path();
        InProgramFolder() { std::filesystem::current_path(std::string(VSL_BINARY_DIR) + "/bin"); }
        ~InProgramFolder() { std::filesystem::current_path(before); }
    } inProgramFolder;
    vsl::core::DebugFrameHarvest harvest;
    harvest.Disk() = m->disk;  // the boot's transfers
    const auto makeTools = [this](vsl::core::DebugFrameHarvest* harvested, bool machine) {
        vsl::core::McpHost host;
        host.getEmulator = [this, machine]() -> AmigaEmulator* { return machine ? emu : nullptr; };
        host.frameHarvest = harvested;
        return std::make_unique<vsl::core::McpToolHandler>(std::move(host));
    };
    // Without a harvest the tools say the log is not there; without a machine, that it holds no data.
    EXPECT_EQ(makeTools(nullptr, true)->Handle("get_blitter_log", Json::object()),
              (Json{{"error", "blitter log unavailable"}}));
    EXPECT_EQ(makeTools(nullptr, true)->Handle("get_disk_log", Json::object()),
              (Json{{"error", "disk log unavailable"}}));
    const std::unique_ptr<vsl::core::McpToolHandler> stopped = makeTools(&harvest, false);
    EXPECT_EQ(stopped->Handle("get_register_log", Json::object()),
              (Json{{"available", false}, {"hint", "No register data. Start the emulator and run a frame."}}));
    EXPECT_EQ(stopped->Handle("get_blitter_log", Json::object()),
              (Json{{"available", false}, {"hint", "No blitter data. Start the emulator and run a frame."}}));
    EXPECT_EQ(stopped->Handle("get_disk_log", Json::object()),
              (Json{{"available", false},
                    {"hint", "No disk DMA data. Start the emulator; a core built before PuAE 1.19.0 does not export "
                             "the disk log (rebuild via scripts/build_puae)."}}));
    const std::unique_ptr<vsl::core::McpToolHandler> tools = makeTools(&harvest, true);

    // A round that draws the program's RectFill; every frame's blitter log lists the harvest's blits.
    const uint32_t round = 0x8A;
    StartRound(round);
    std::vector<Json> blits;
    Json registerLog;
    Json cut;  // the limit of one over the first frame with two blits or more
    size_t everyBlit = 0, cutFrameBlits = 0;
    uint32_t cutFirstLRef = 0;
    std::vector<AmigaEmulator::RegWriteEvent> rawWrites(16384);
    for (int frame = 0; frame < 1500 && !m->drawn.count(round); ++frame) {
        emu->StepOneFrame(false);
        harvest.Harvest(emu);
        const Json log = tools->Handle("get_blitter_log", Json{{"limit", 0}});
        ASSERT_EQ(log["blits"].size(), harvest.Blits().Records().size()) << log;
        ASSERT_EQ(log["totalBlits"], harvest.Blits().Records().size());
        ASSERT_EQ(log["available"], true);
        ASSERT_EQ(log["truncated"], false);
        ASSERT_EQ(log["frame"], emu->GetTotalFrames());
        blits.insert(blits.end(), log["blits"].begin(), log["blits"].end());
        if (cut.is_null() && harvest.Blits().Records().size() >= 2) {
            cut = tools->Handle("get_blitter_log", Json{{"limit", 1}});
            everyBlit = tools->Handle("get_blitter_log", Json{{"limit", -1}})["blits"].size();
            cutFrameBlits = harvest.Blits().Records().size();
            cutFirstLRef = harvest.Blits().Records().front().startLRef;
        }
        if (registerLog.is_null() && harvest.RegisterWrites().Records().size() > 8) {
            registerLog = tools->Handle("get_register_log", Json{{"limit", 0}});
            rawWrites.resize(size_t(emu->GetRegWriteEvents(rawWrites.data(), int(rawWrites.size()))));
        }
    }
    emu->StepOneFrame(false);  // a blit still running at the frame's end is logged with the next
    harvest.Harvest(emu);
    const Json last = tools->Handle("get_blitter_log", Json{{"limit", 0}});
    blits.insert(blits.end(), last["blits"].begin(), last["blits"].end());
    ASSERT_TRUE(m->drawn.count(round)) << "the program did not draw; last line: " << LastLine();

    // The rectangle (32,24)-(95,33) of the screen's first plane: four words wide, ten rows high, its D
    // channel on the first or (descending) the last word, as the screen's bitmap places it.
    bool ok = false;
    const uint32_t bitmap = RawLong(*emu, m->drawn[round] + 84 + 4, ok);
    const uint32_t bytesPerRow = RawLong(*emu, bitmap, ok) >> 16;
    const uint32_t plane = RawLong(*emu, bitmap + 8, ok);
    ASSERT_TRUE(ok);
    const auto hex = [](uint32_t value) {
        char text[9];
        std::snprintf(text, sizeof text, "%06X", value);
        return std::string(text);
    };
    const std::set<std::string> corners{hex(plane + 24 * bytesPerRow + 4), hex(plane + 33 * bytesPerRow + 10)};
    int rectangles = 0;
    for (const Json& blit : blits) {
        if (!blit["channels"].contains("D") || !corners.count(blit["channels"]["D"]["addr"].get<std::string>()))
            continue;
        ++rectangles;
        EXPECT_EQ(blit["wordsPerRow"], 4) << blit;
        EXPECT_EQ(blit["widthPx"], 64) << blit;
        EXPECT_EQ(blit["rows"], 10) << blit;
        EXPECT_EQ(blit["lineMode"], false) << blit;
        EXPECT_EQ(blit["startCycle"], blit["lRef"]) << blit;
        EXPECT_EQ(blit["trigger"], "cpu") << blit;
        EXPECT_NE(blit["op"], "line") << blit;
        EXPECT_EQ(blit["dmaCycles"].get<uint32_t>() > 0, true) << blit;
    }
    EXPECT_GE(rectangles, 1) << "no logged blit drew the rectangle among " << blits.size();
    // A negative limit is taken as 0, every blit; a limit cuts the frame's first blits and says so.
    ASSERT_FALSE(cut.is_null()) << "no frame drew two blits to cut";
    EXPECT_EQ(everyBlit, cutFrameBlits);
    EXPECT_EQ(cut["truncated"], true);
    EXPECT_EQ(cut["totalBlits"], cutFrameBlits);
    ASSERT_EQ(cut["blits"].size(), 1u);
    EXPECT_EQ(cut["blits"][0]["lRef"], cutFirstLRef);
    EXPECT_EQ(tools->Handle("get_blitter_log", Json{{"limit", "5"}}), (Json{{"error", "limit must be an integer"}}));

    // The register log of one frame is the frontend's writes of that frame, in order, named.
    ASSERT_FALSE(registerLog.is_null()) << "no frame wrote registers";
    ASSERT_EQ(registerLog["writes"].size(), rawWrites.size());
    EXPECT_EQ(registerLog["totalWrites"], rawWrites.size());
    EXPECT_EQ(registerLog["available"], true);
    EXPECT_EQ(registerLog["truncated"], false);
    std::map<uint16_t, uint16_t> lastValue;  // what each register was given earlier in the frame
    std::map<uint16_t, std::string> names{
        {0x180, "COLOR00"}, {0x0E0, "BPL1PTH"}, {0x0E2, "BPL1PTL"}, {0x100, "BPLCON0"}};
    for (size_t i = 0; i < rawWrites.size(); ++i) {
        const Json& write = registerLog["writes"][i];
        char offset[8], value[8];
        std::snprintf(offset, sizeof offset, "%03X", rawWrites[i].offset);
        std::snprintf(value, sizeof value, "%04X", rawWrites[i].value);
        EXPECT_EQ(write["offset"], offset) << i;
        EXPECT_EQ(write["value"], value) << i;
        EXPECT_EQ(write["pc"], hex(rawWrites[i].pc)) << i;
        EXPECT_EQ(write["source"], rawWrites[i].byCopper ? "copper" : "cpu") << i;
        EXPECT_EQ(write["lRef"], uint32_t(rawWrites[i].line) * 228 + rawWrites[i].clock) << i;
        if (names.count(rawWrites[i].offset)) {
            EXPECT_EQ(write["register"], names[rawWrites[i].offset]) << i;
        }
        const auto earlier = lastValue.find(rawWrites[i].offset);
        EXPECT_EQ(write["firstWrite"], earlier == lastValue.end()) << i;
        if (earlier == lastValue.end()) {
            EXPECT_FALSE(write.contains("prevValue")) << write;
            EXPECT_EQ(write["changed"], true) << write;
        } else {
            std::snprintf(value, sizeof value, "%04X", earlier->second);
            EXPECT_EQ(write["prevValue"], value) << write;
            EXPECT_EQ(write["changed"], earlier->second != rawWrites[i].value) << write;
        }
        if (rawWrites[i].offset == 0x180) {
            EXPECT_EQ(write["description"], "Colour register 0.") << write;
        }
        lastValue[rawWrites[i].offset] = rawWrites[i].value;
    }
    const Json newest = tools->Handle("get_register_log", Json{{"limit", 3}});
    ASSERT_EQ(newest["writes"].size(), std::min<size_t>(3, harvest.RegisterWrites().Records().size()));
    EXPECT_EQ(newest["truncated"], harvest.RegisterWrites().Records().size() > 3);
    if (!newest["writes"].empty()) {
        EXPECT_EQ(newest["writes"][0]["lRef"], harvest.RegisterWrites().Records().front().lRef);
    }

    // The disk log: the whole log, newest first, and its filters, whose totals stay those of the log.
    const vsl::core::DiskProfiler& disk = harvest.Disk();
    const Json all = tools->Handle("get_disk_log", Json{{"limit", 0}});
    ASSERT_EQ(all["transfers"].size(), disk.Records().size()) << all.dump().substr(0, 400);
    ASSERT_GE(disk.Records().size(), 2u);
    EXPECT_EQ(all["order"], "newestFirst");
    EXPECT_EQ(all["totalTransfers"], disk.ComputeStats().transfers);
    EXPECT_EQ(all["anyWrites"], false);
    EXPECT_EQ(all["sessionCount"], 1);
    EXPECT_FALSE(all.contains("note"));
    EXPECT_FALSE(all.contains("droppedEvents"));
    EXPECT_EQ(all["available"], true);
    EXPECT_EQ(all["truncated"], false);
    EXPECT_EQ(all["scope"]["returned"], "filter+limit");
    // Each transfer as the drive made it: DSKPT advanced by its bytes, and a whole track's words at the
    // disk's 2 microseconds a bit (a 16-bit word in 32 us of the PAL colour clock, 3546895 Hz).
    for (const Json& transfer : all["transfers"]) {
        const uint32_t start = std::stoul(transfer["dskpt"].get<std::string>(), nullptr, 16);
        EXPECT_EQ(std::stoul(transfer["dskptEnd"].get<std::string>(), nullptr, 16),
                  start + transfer["bytes"].get<uint32_t>())
            << transfer.dump().substr(0, 400);
        EXPECT_EQ(transfer["bytes"], 2 * transfer["words"].get<uint32_t>());
        const double clocks = transfer["endCycle"].get<double>() - transfer["startCycle"].get<double>();
        EXPECT_GE(clocks, 0.99 * transfer["words"].get<double>() * 32e-6 * 3546895) << transfer.dump().substr(0, 400);
        EXPECT_EQ(transfer["sectorCount"], transfer.contains("sectors") ? transfer["sectors"].size() : 0u);
        if (transfer["standardTrack"] == true) {
            EXPECT_EQ(transfer["sectorCount"], 11);
        }
        for (const Json& sector : transfer.value("sectors", Json::array())) {
            EXPECT_EQ(sector["checksumOk"], sector["headerOk"] == true && sector["dataOk"] == true);
        }
        EXPECT_FALSE(transfer.contains("persistedToFile"));  // reads only
        EXPECT_FALSE(transfer.contains("turbo"));
        EXPECT_FALSE(transfer.contains("aborted"));
    }
    for (size_t i = 1; i < all["transfers"].size(); ++i)
        EXPECT_GT(all["transfers"][i - 1]["ordinal"], all["transfers"][i]["ordinal"]);
    const uint64_t lastOrdinal = disk.Records().back().ordinal, previous = disk.Records().end()[-2].ordinal;
    const Json oldest = tools->Handle("get_disk_log", Json{{"order", "oldestFirst"}, {"limit", 2}});
    ASSERT_EQ(oldest["transfers"].size(), 2u);
    EXPECT_EQ(oldest["truncated"], true);
    EXPECT_EQ(oldest["transfers"][0]["ordinal"], previous);
    EXPECT_EQ(oldest["transfers"][1]["ordinal"], lastOrdinal);
    EXPECT_EQ(tools->Handle("get_disk_log", Json{{"sinceOrdinal", previous}})["matched"], 1);
    const Json writes = tools->Handle("get_disk_log", Json{{"direction", "write"}});
    EXPECT_EQ(writes["matched"], 0);
    EXPECT_TRUE(writes["transfers"].empty());
    EXPECT_EQ(writes["totalTransfers"], all["totalTransfers"]);
    EXPECT_EQ(writes["reads"], all["reads"]);
    EXPECT_EQ(tools->Handle("get_disk_log", Json{{"session", "current"}})["matched"], all["matched"]);
    EXPECT_EQ(tools->Handle("get_disk_log", Json{{"session", 7}})["matched"], 0);
    EXPECT_FALSE(tools->Handle("get_disk_log", Json{{"includeSectors", false}})["transfers"][0].contains("sectors"));
    for (const Json& session : {Json("latest"), Json(0), Json(-2)}) {
        EXPECT_EQ(tools->Handle("get_disk_log", Json{{"session", session}}),
                  (Json{{"error", "session must be \"current\" or a session number (>= 1)"}}))
            << session;
    }
    EXPECT_EQ(tools->Handle("get_disk_log", Json{{"direction", "both"}}),
              (Json{{"error", "direction must be read, write or any"}}));
    EXPECT_EQ(tools->Handle("get_disk_log", Json{{"order", "OldestFirst"}}),
              (Json{{"error", "order must be newestFirst or oldestFirst"}}));
    // The newest read track's sectors hash as the disk image holds them (sha1sum).
    const Json track = all["transfers"][0];
    ASSERT_FALSE(track["sectors"].empty()) << track.dump().substr(0, 400);
    char pattern[] = "/tmp/vsl-adf-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, m->image.data(), m->image.size()), ssize_t(m->image.size()));
    ::close(fd);
    for (const Json& sector : track["sectors"]) {
        const size_t offset = (sector["track"].get<size_t>() * 11 + sector["sector"].get<size_t>()) * 512;
        EXPECT_EQ(sector["sha1"], vsl::testing::CommandOutput("tail -c +" + std::to_string(offset + 1) + " " + pattern +
                                                              " | head -c 512 | sha1sum")
                                      .substr(0, 40))
            << sector;
    }
    std::remove(pattern);
}

TEST_F(DebugBackendsProgramTest, ToolServerDosBreakpointsSitOnTheFunctionsEntryAndRefusalsChangeNoRule)
{
    using Json = nlohmann::json;
    vsl::core::DosBreakpoints rules;
    std::set<uint32_t> breakpoints;  // the PC breakpoints the tools set; one per address, as the registry keeps them
    vsl::core::McpHost host;
    bool machine = false;
    host.getEmulator = [&]() -> AmigaEmulator* { return machine ? emu : nullptr; };
    host.dosBreakpoints = &rules;
    host.libraryCallTracer = &tracer;
    bool registryRefuses = false;
    host.addBreakpoint = [&](uint32_t address) { return !registryRefuses && (breakpoints.insert(address), true); };
    host.removeBreakpoint = [&](uint32_t address) {
        const auto it = breakpoints.find(address);
        if (it == breakpoints.end()) return false;
        breakpoints.erase(it);
        return true;
    };
    vsl::core::McpToolHandler tools(std::move(host));
    EXPECT_EQ(tools.Handle("add_dos_breakpoint", Json{{"function", "Open"}}),
              (Json{{"error", "emulator not running: DOS breakpoints need a running machine"}}));
    machine = true;

    const Json open = tools.Handle("add_dos_breakpoint", Json{{"function", "Open"}, {"nameMatch", "tracetest-input"}});
    ASSERT_EQ(open["ok"], true) << open;
    uint32_t lvo = 0;
    const std::optional<uint32_t> execBase = exec::ExecBase(readers);
    ASSERT_TRUE(execBase);
    const std::optional<uint32_t> entry = tracer.ResolveEntry(readers, *execBase, "dos.library", "Open", &lvo);
    ASSERT_TRUE(entry);
    char text[10];
    std::snprintf(text, sizeof text, "$%08X", *entry);
    EXPECT_EQ(open["entryPc"], text);
    EXPECT_EQ(open["lvo"], 30);
    EXPECT_EQ(open["argReg"], "d1");
    EXPECT_EQ(open["caseSensitive"], false);
    EXPECT_EQ(open["hits"], 0);
    EXPECT_FALSE(open.contains("lastValue"));
    EXPECT_EQ(breakpoints, (std::set<uint32_t>{*entry}));
    const Json every = tools.Handle("add_dos_breakpoint", Json{{"function", "open"}, {"oneShot", true}});
    ASSERT_EQ(every["ok"], true) << every;

    // Refusals, each leaving the rules and the PC breakpoints as they were.
    const struct {
        Json args;
        std::string error;
    } refusals[] = {
        {Json::object(), "function is required, e.g. \"Open\""},
        {Json{{"function", "Open"}, {"matchMode", "glob"}}, "matchMode must be contains, equals, prefix or suffix"},
        {Json{{"function", "Open"}, {"oneShot", 1}}, "oneShot must be a boolean"},
        {Json{{"function", "NoSuchCall"}},
         "cannot resolve dos.library/NoSuchCall() \xE2\x80\x94 either the library is not open or the function name is "
         "unknown"},
        {Json{{"function", "Open"}, {"library", "nosuch.library"}},
         "cannot resolve nosuch.library/Open() \xE2\x80\x94 either the library is not open or the function name is "
         "unknown"},
        {Json{{"function", "Open"}, {"nameMatch", "tracetest-input"}},
         "an identical rule is already set on dos.library/Open"},
        {Json{{"function", "Close"}, {"nameMatch", "x"}},
         "nameMatch needs a string argument to test, but Close has no known string parameter"},
    };
    for (const auto& refusal : refusals) {
        EXPECT_EQ(tools.Handle("add_dos_breakpoint", refusal.args), (Json{{"error", refusal.error}})) << refusal.args;
        EXPECT_EQ(rules.Rules().size(), 2u);
        EXPECT_EQ(breakpoints, (std::set<uint32_t>{*entry}));
    }
    // A registry that cannot place the entry's breakpoint: the rule it would have served goes again.
    registryRefuses = true;
    uint32_t closeLvo = 0;
    const std::optional<uint32_t> close = tracer.ResolveEntry(readers, *execBase, "dos.library", "Close", &closeLvo);
    ASSERT_TRUE(close);
    std::snprintf(text, sizeof text, "$%08X", *close);
    EXPECT_EQ(tools.Handle("add_dos_breakpoint", Json{{"function", "Close"}}),
              (Json{{"error", std::string("could not set a breakpoint at ") + text}}));
    EXPECT_EQ(rules.Rules().size(), 2u);
    registryRefuses = false;
    EXPECT_EQ(tools.Handle("remove_dos_breakpoint", Json{{"id", 99}}),
              (Json{{"error", "no DOS breakpoint with id 99"}}));
    // An id that is no whole number in range removes nothing, where it used to be cut to a rule's id.
    for (const Json& id : {Json(1.5), Json(true), Json(-1), Json(4294967297ull), Json("1"),
                           Json::parse("1234567890123456789012345678901234567890")}) {
        const Json answer = tools.Handle("remove_dos_breakpoint", Json{{"id", id}});
        EXPECT_EQ(answer, (Json{{"error", "`id` of remove_dos_breakpoint must be a whole number from 0 to 2147483647, "
                                          "not " +
                                              vsl::core::WholeNumber::Shown(id)}}))
            << id;
        EXPECT_EQ(rules.Rules().size(), 2u) << id;
    }

    // The list carries what the window's stops counted.
    const Json listed = tools.Handle("list_dos_breakpoints", Json::object());
    ASSERT_EQ(listed["count"], 2);
    EXPECT_EQ(listed["available"], true);
    EXPECT_EQ(listed["breakpoints"][0]["nameMatch"], "tracetest-input");
    EXPECT_EQ(listed["breakpoints"][1]["oneShot"], true);
    EXPECT_EQ(listed["breakpoints"][1]["hits"], 0);
    EXPECT_FALSE(listed["breakpoints"][1].contains("nameMatch"));
    // The entry's PC breakpoint stays while a rule is on it and goes with the last one.
    EXPECT_EQ(tools.Handle("remove_dos_breakpoint", Json{{"id", open["id"]}}),
              (Json{{"id", open["id"]}, {"ok", true}}));
    EXPECT_EQ(breakpoints.count(*entry), 1u);
    EXPECT_EQ(tools.Handle("remove_dos_breakpoint", Json{{"id", every["id"]}})["ok"], true);
    EXPECT_EQ(breakpoints.count(*entry), 0u);
    EXPECT_TRUE(tools.Handle("list_dos_breakpoints", Json::object())["breakpoints"].empty());
    EXPECT_EQ(tools.Handle("remove_dos_breakpoint", Json::object()), (Json{{"error", "no DOS breakpoint with id 0"}}));
}

TEST_F(DebugBackendsProgramTest, ToolServerTraceHistoryNamesTheMarkersWriterAndTheProgramsOpen)
{
    using Json = nlohmann::json;
    vsl::core::DebugFrameHarvest harvest;
    vsl::core::McpHost host;
    host.getEmulator = [this]() -> AmigaEmulator* { return emu; };
    host.frameHarvest = &harvest;
    host.libraryCallTracer = &tracer;
    vsl::core::McpToolHandler tools(std::move(host));
    EXPECT_EQ(tools.Handle("configure_cpu_trace_history", Json{{"maxRecords", 10}}),
              (Json{{"error", "maxRecords must be between 1000 and 5000000"}}));
    // An empty history says how to fill it, in the answer's "unavailable" form.
    EXPECT_EQ(tools.Handle("get_cpu_trace", Json::object()),
              (Json{{"available", false},
                    {"hint", "CPU trace history is off - turn it on with configure_cpu_trace_history, enable "
                             "set_cpu_trace, then run a frame."}}));
    EXPECT_EQ(harvest.TraceHistory().Capacity(), vsl::core::CpuTraceHistory::kDefaultCapacity);
    const Json on = tools.Handle("configure_cpu_trace_history", Json{{"enabled", true}});
    EXPECT_EQ(on["enabled"], true);
    EXPECT_EQ(on["note"], "Recording also needs the per-instruction CPU trace itself: call set_cpu_trace with "
                          "enabled:true.");
    EXPECT_EQ(tools.Handle("get_cpu_trace", Json::object())["hint"],
              "History is on but empty - enable the CPU trace (set_cpu_trace) and run at least one frame.");
    ASSERT_EQ(tools.Handle("set_cpu_trace", Json{{"enabled", true}})["cpuTrace"], true);

    const uint32_t round = 11;
    StartRound(round);
    std::string opened, writerPc;
    uint64_t since = 0;
    for (int frame = 0; frame < 1500 && !m->rounds.count(round); ++frame) {
        emu->StepOneFrame(false);
        harvest.Harvest(emu);
        const Json calls = tools.Handle(
            "trace_library_calls",
            Json{{"library", "dos.library"}, {"functions", Json::array({"Open"})}, {"sinceSeq", since}, {"limit", 0}});
        ASSERT_EQ(calls["available"], true) << calls;
        for (const Json& call : calls["calls"]) {
            EXPECT_EQ(call["function"], "Open");
            // dos.library's Open sits 30 bytes below the library base (its LVO, -30, in the
            // AmigaOS autodocs); the entry is named by its address, and a call carries a result
            // only once its return is in the history.
            EXPECT_EQ(call["lvo"], 30) << call;
            EXPECT_TRUE(call.contains("entryPc") && call["entryPc"].is_string()) << call;
            EXPECT_FALSE(call.contains("entry")) << call;
            if (call.contains("result")) {
                EXPECT_TRUE(call["result"].is_object()) << call;
                EXPECT_EQ(call["result"]["reg"], "d0") << call;
            }
            if (call["args"][0].contains("text") && call["args"][0]["text"] == "DF0:tracetest-input")
                opened = call["args"][1].value("text", "");
        }
        const Json writer =
            tools.Handle("find_in_trace", Json{{"mode", "lastWriter"}, {"addr", m->marker}, {"len", 4}});
        if (writer.contains("matches") && !writer["matches"].empty() &&
            writer["matches"][0]["seq"].get<uint64_t>() >= since) {
            EXPECT_EQ(writer["mode"], "lastWriter");
            EXPECT_EQ(writer["matches"][0]["access"]["write"], true) << writer;
            writerPc = writer["matches"][0]["pc"];
        }
        since = harvest.TraceHistory().Records().back().seq + 1;
    }
    ASSERT_TRUE(m->rounds.count(round)) << "round " << round << " never ended; last line: " << LastLine();
    EXPECT_EQ(opened, "1005") << "the program's Open of DF0:tracetest-input (MODE_OLDFILE) was not listed";
    // Names in "functions" are compared without case and other elements skipped; a "functions" that
    // is no array filters nothing. A library filter in another case finds no node, which the hint says.
    const Json named = tools.Handle(
        "trace_library_calls", Json{{"library", "dos.library"}, {"functions", Json::array({"open", 7})}, {"limit", 0}});
    ASSERT_EQ(named["available"], true) << named;
    EXPECT_GT(named["totalCalls"].get<uint32_t>(), 0u) << named;
    for (const Json& call : named["calls"]) EXPECT_EQ(call["function"], "Open");
    const Json every =
        tools.Handle("trace_library_calls", Json{{"library", "dos.library"}, {"functions", "Open"}, {"limit", 0}});
    ASSERT_EQ(every["available"], true) << every;
    EXPECT_GE(every["totalCalls"].get<uint32_t>(), named["totalCalls"].get<uint32_t>());
    EXPECT_EQ(tools.Handle("trace_library_calls", Json{{"library", "DOS.library"}}),
              (Json{{"available", false}, {"hint", "'DOS.library' is not open, or no LVO table covers it."}}));
    char text[10];
    std::snprintf(text, sizeof text, "$%08X", m->base + m->symbols["StoreMarker"]);
    EXPECT_EQ(writerPc, text) << "the last writer of the marker is not StoreMarker";

    // Paging: the newest records, newest first, with their registers, as the history holds them.
    const Json page = tools.Handle("get_cpu_trace", Json{{"limit", 3}, {"newestFirst", true}, {"includeRegs", true}});
    ASSERT_EQ(page["matches"].size(), 3u) << page;
    EXPECT_EQ(page["truncated"], true);
    EXPECT_EQ(page["matches"][0]["seq"], harvest.TraceHistory().Records().back().seq);
    EXPECT_GT(page["matches"][0]["seq"], page["matches"][1]["seq"]);
    const vsl::core::CpuTraceRecord& newest = harvest.TraceHistory().Records().back();
    std::snprintf(text, sizeof text, "$%08X", newest.pc);
    EXPECT_EQ(page["matches"][0]["pc"].get<std::string>(), text);
    ASSERT_EQ(page["matches"][0]["a"].size(), 8u) << page;
    ASSERT_EQ(page["matches"][0]["d"].size(), 8u) << page;
    std::snprintf(text, sizeof text, "$%08X", newest.a[7]);
    EXPECT_EQ(page["matches"][0]["a"][7], text);
    EXPECT_FALSE(page["matches"][0].contains("access"));
    // The refusals, in the order the arguments are checked; a register no record has matches nothing.
    EXPECT_EQ(tools.Handle("find_in_trace", Json{{"mode", "accesses"}}), (Json{{"error", "accesses needs an addr"}}));
    EXPECT_EQ(tools.Handle("find_in_trace", Json{{"mode", "Filter"}}),
              (Json{{"error", "mode must be filter, accesses or lastWriter"}}));
    EXPECT_EQ(tools.Handle("find_in_trace", Json{{"pcHi", 4}}),
              (Json{{"error", "pcLo and pcHi must be given together"}}));
    EXPECT_EQ(tools.Handle("find_in_trace", Json{{"pcLo", 4}, {"pcHi", 4}}),
              (Json{{"error", "pcHi must be above pcLo"}}));
    EXPECT_EQ(tools.Handle("find_in_trace", Json{{"reg", "d0"}, {"regValue", nullptr}}),
              (Json{{"error", "reg needs a regValue to compare against"}}));
    const Json nobody = tools.Handle("find_in_trace", Json{{"reg", "q9"}, {"regValue", 1}});
    EXPECT_EQ(nobody["available"], true) << nobody;
    EXPECT_EQ(nobody["totalMatches"], 0);
    EXPECT_TRUE(nobody["matches"].empty());
    EXPECT_EQ(tools.Handle("configure_cpu_trace_history", Json{{"maxRecords", 999}, {"clear", true}})["error"],
              "maxRecords must be between 1000 and 5000000");
    EXPECT_EQ(harvest.TraceHistory().Size(), size_t(page["historyRecords"].get<uint64_t>()));
    // Off: the history keeps its records and can still be searched.
    const size_t kept = harvest.TraceHistory().Size();
    EXPECT_EQ(tools.Handle("configure_cpu_trace_history", Json{{"enabled", false}})["records"], kept);
    tools.Handle("set_cpu_trace", Json{{"enabled", false}});
    emu->StepOneFrame(false);
    harvest.Harvest(emu);
    EXPECT_EQ(harvest.TraceHistory().Size(), kept);
}

}  // namespace

// The Workbench screen AROS opens is hires with DDFSTRT $3C and DDFSTOP $D0, where the textbook formula
// says 39 words a line and the chip fetches 40. Its planes decoded from chip memory here, row by row as
// the chip steps its pointers (the fetched bytes, then the modulo), in the screen's colours: at the
// width the debugger's pictures use, the rows are the emulator's picture pixel for pixel; at 624 not.
TEST_F(DebugBackendsProgramTest, TheWorkbenchScreenDecodesAtTheWidthTheChipFetches)
{
    emu->SetFrameCopyEnabled(true);
    emu->StepOneFrame(true);
    std::vector<AmigaEmulator::BplptEvent> events(512);
    events.resize(size_t(std::max(0, emu->GetBplptEvents(events.data(), 512))));
    std::vector<AmigaEmulator::CopperExecEvent> copper(4096);
    copper.resize(size_t(std::max(0, emu->GetCopperExecEvents(copper.data(), 4096))));
    // The copper switches the planes on at the screen's top and off again in the vertical blank.
    uint16_t bplcon0 = 0, ddfstrt = 0, ddfstop = 0, modulo = 0;
    std::array<uint16_t, 32> palette{};
    for (const auto& move : copper) {
        const uint16_t reg = move.first & 0x1FE;
        if ((move.first & 1) != 0) continue;
        if (reg == 0x100 && (move.second & 0x7000) != 0) bplcon0 = move.second;
        if (reg == 0x092) ddfstrt = move.second;
        if (reg == 0x094) ddfstop = move.second;
        if (reg == 0x108) modulo = move.second;
        if (reg >= 0x180 && reg < 0x1C0) palette[size_t(reg - 0x180) / 2] = move.second;
    }
    const int planes = (bplcon0 >> 12) & 7;
    ASSERT_GT(planes, 0) << "the copper set no planes in " << copper.size() << " moves";
    ASSERT_TRUE(bplcon0 & 0x8000) << "not a hires screen: BPLCON0 $" << std::hex << bplcon0;
    ASSERT_EQ(ddfstrt, 0x3C);
    ASSERT_EQ(ddfstop, 0xD0);
    std::array<uint32_t, 8> pointers{};
    for (const auto& e : events)
        if (e.plane < 8) pointers[e.plane] = e.pointer;

    std::vector<uint8_t> frame;
    int frameWidth = 0, frameHeight = 0;
    std::string error;
    ASSERT_TRUE(emu->CaptureScreenshotRGB(frame, frameWidth, frameHeight, error)) << error;
    const auto byteAt = [this](uint32_t address) {
        bool ok = false;
        return uint8_t(RawLong(*emu, address, ok) >> 24);
    };
    // How many of the rows with more than one colour stand in the picture at this width.
    const auto rowsFound = [&](int width) {
        int found = 0, tried = 0;
        const int rowBytes = width / 8 + int16_t(modulo);
        for (int row = 0; row < 256 && tried < 60; ++row) {
            std::vector<uint8_t> rgb;
            bool several = false;
            for (int x = 0; x < width; ++x) {
                int index = 0;
                for (int p = 0; p < planes; ++p) {
                    const uint8_t bits = byteAt(pointers[size_t(p)] + uint32_t(row * rowBytes + x / 8));
                    index |= ((bits >> (7 - x % 8)) & 1) << p;
                }
                const uint16_t colour = palette[size_t(index)];
                several |= colour != palette[0];
                for (int shift : {8, 4, 0}) rgb.push_back(uint8_t(((colour >> shift) & 15) * 17));
            }
            if (!several) continue;
            ++tried;
            const std::boyer_moore_horspool_searcher searcher(rgb.begin(), rgb.end());
            for (int y = 0; y < frameHeight; ++y) {
                const auto first = frame.begin() + std::ptrdiff_t(y) * frameWidth * 3;
                if (std::search(first, first + frameWidth * 3, searcher) != first + frameWidth * 3) {
                    ++found;
                    break;
                }
            }
        }
        return std::make_pair(found, tried);
    };
    const int width = vsl::core::BitplaneFetch::Pixels(bplcon0, ddfstrt, ddfstop);
    EXPECT_EQ(width, 640);
    const auto [found, tried] = rowsFound(width);
    ASSERT_GT(tried, 10) << "the screen shows too little to compare";
    EXPECT_GT(found, tried * 3 / 4) << found << " of " << tried << " rows decoded at " << width << " found";
    std::printf("%d of %d rows decoded at %d found in the picture\n", found, tried, width);
    const auto [textbook, textbookTried] = rowsFound(624);
    std::printf("%d of %d rows decoded at 624 found in the picture\n", textbook, textbookTried);
    EXPECT_LT(textbook, textbookTried / 2) << textbook << " of " << textbookTried << " rows decoded at 624 found";
}
