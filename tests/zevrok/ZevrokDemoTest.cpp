// The test demo (demo/zevdemo.c) on the built-in core under AROS: a player that keeps a tracker
// block, plays the key table in its arena and prints what it played each frame on the serial port.
// Each frame our decoding of its block must equal that line (play position, groups on, the values
// its player computed, the events fired), its values must be the ones our evaluator gives from the
// key table read out of its arena, and its memory map must read. With the debug gate the block is
// read where the program registered it; without, a scan finds it and runs no more than once every
// 50 frames. The host-side timeline, driven by the demo's positions and groups, plays as its player.

#include "core/debug/ZevrokMachineReader.h"
#include "emulator/AmigaEmulator.h"
#include "tests/amigacore/TestDisks.h"
#include "zevrok/ZevrokBin.h"
#include "zevrok/ZevrokMemoryOwner.h"
#include "zevrok/ZevrokRuntime.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>

namespace {

using vsl::AmigaEmulator;
using namespace vsl::core;

const std::string kCorePath = std::string(VSL_BINARY_DIR) + "/bin/emulation/puae_libretro.so";
const std::string kPrograms = VSL_ZEVROK_PROGRAMS;

// One line the demo printed for one song frame.
struct Played {
    uint16_t frame = 0, row = 0, frac = 0, fired = 0;
    uint32_t groups = 0;
    std::vector<uint32_t> values;
    bool event = false;
    ZevrokFire fire;
};

class ZevrokDemoTest : public ::testing::Test {
protected:
    void Boot(bool gate)
    {
        if (const std::string missing = vsl::testing::ArosProgramsMissing(kPrograms, {"zevdemo"}); !missing.empty())
            GTEST_SKIP() << missing;
        std::string error;
        const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(kPrograms, "zevdemo", error);
        ASSERT_FALSE(image.empty()) << error;
        emu = std::make_unique<AmigaEmulator>();
        emu->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        emu->SetOnSerialLine([this](const std::string& line) { Read(line); });
        ASSERT_TRUE(emu->LoadCore(kCorePath));
        emu->SetOrlimarDebugSupport(gate);
        ASSERT_TRUE(emu->LoadADF(image, "adf"));
        for (int frame = 0; frame < 6000 && address == 0; ++frame) emu->StepOneFrame(false);
        ASSERT_NE(address, 0u) << "the demo never started; last line: " << lastLine;
        EXPECT_EQ(gateSeen, gate);
    }

    void Read(const std::string& line)
    {
        static const std::regex kStart("zevdemo: block ([0-9A-F]{8}) map ([0-9A-F]{8}) gate ([01])");
        static const std::regex kFrame("zevdemo: F ([0-9A-F]{4}) R ([0-9A-F]{4}) X ([0-9A-F]{4}) G ([0-9A-F]{8}) "
                                       "V ([0-9A-F]{8}) ([0-9A-F]{8}) ([0-9A-F]{8}) ([0-9A-F]{8}) N ([0-9A-F]{4})"
                                       "( E ([0-9A-F]{4})/([0-9A-F]{4})/([0-9A-F]{4}))?");
        lastLine = line;
        std::smatch m;
        auto hex = [&m](int i) { return uint32_t(std::stoul(m[i].str(), nullptr, 16)); };
        if (std::regex_match(line, m, kStart)) {
            address = hex(1);
            mapAddress = hex(2);
            gateSeen = m[3] == "1";
        } else if (std::regex_match(line, m, kFrame)) {
            Played p;
            p.frame = uint16_t(hex(1));
            p.row = uint16_t(hex(2));
            p.frac = uint16_t(hex(3));
            p.groups = hex(4);
            p.values = {hex(5), hex(6), hex(7), hex(8)};
            p.fired = uint16_t(hex(9));
            p.event = m[10].matched;
            if (p.event) p.fire = {uint16_t(hex(11)), uint16_t(hex(12)), uint16_t(hex(13))};
            printed[p.frame].push_back(p);
        }
    }

    // Steps frames, decoding the block after each; stops once the song has looped back to its start.
    void Record(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            emu->StepOneFrame(false);
            const ZevrokBlockState& state = reader.Block(*emu);
            if (!state.found) {
                ++notFound;
                continue;
            }
            looped = looped || (!decoded.empty() && state.frame < decoded.back().frame);
            decoded.push_back(state);
            if (looped && state.frame > 20) break;
        }
    }

    // Every decoded frame against the line printed for its song frame in the same pass of the song.
    int Compare()
    {
        int compared = 0;
        size_t pass = 0;
        for (size_t i = 0; i < decoded.size(); ++i) {
            const ZevrokBlockState& s = decoded[i];
            if (i > 0 && s.frame < decoded[i - 1].frame) ++pass;
            const auto lines = printed.find(s.frame);
            if (lines == printed.end() || lines->second.size() <= pass) continue;
            const Played& p = lines->second[pass];
            SCOPED_TRACE("song frame " + std::to_string(s.frame));
            EXPECT_EQ(s.row, p.row);
            EXPECT_EQ(s.frac, p.frac);
            EXPECT_EQ(s.enabledGroups, p.groups);
            EXPECT_EQ(s.values, p.values);
            EXPECT_EQ(s.firedCount, p.fired);
            if (p.event) {
                EXPECT_FALSE(s.fired.empty());
                if (!s.fired.empty()) {
                    EXPECT_EQ(s.fired.back(), p.fire);
                }
            }
            ++compared;
        }
        return compared;
    }

    std::unique_ptr<AmigaEmulator> emu;
    ZevrokMachineReader reader;
    uint32_t address = 0, mapAddress = 0;
    bool gateSeen = false;
    std::string lastLine;
    std::map<uint16_t, std::vector<Played>> printed;
    std::vector<ZevrokBlockState> decoded;
    int notFound = 0;
    bool looped = false;
};

TEST_F(ZevrokDemoTest, EachFramesBlockIsWhatThePlayerPrinted)
{
    Boot(true);
    Record(800);
    ASSERT_FALSE(decoded.empty()) << "the block was never read; last line: " << lastLine;
    EXPECT_EQ(reader.RegisteredAddress(), address);
    EXPECT_EQ(reader.Scans(), 0u) << "a registered block is read without scanning";
    std::vector<AmigaEmulator::DebugResource> resources(16);
    resources.resize(size_t(emu->GetDebugResources(resources.data(), 16)));
    ASSERT_EQ(resources.size(), 2u) << "the tracker block and the profile block";
    EXPECT_EQ(resources[0].type, 4);
    EXPECT_EQ(resources[0].address, address);
    EXPECT_EQ(std::string(resources[1].name), "zevdemo profile");
    EXPECT_EQ(resources[1].type, 3);
    EXPECT_EQ(decoded.front().address, address);
    EXPECT_GE(Compare(), 250) << "frames compared with the serial port";
    int events = 0, groupChanges = 0;
    for (size_t i = 1; i < decoded.size(); ++i) {
        events += decoded[i].firedCount != decoded[i - 1].firedCount;
        groupChanges += decoded[i].enabledGroups != decoded[i - 1].enabledGroups;
    }
    EXPECT_GE(events, 5);
    EXPECT_GE(groupChanges, 2);
    EXPECT_TRUE(looped) << "the song never looped back; last line: " << lastLine;

    const ZevrokBlockState& s = decoded.back();
    EXPECT_TRUE(s.arenaValid);
    EXPECT_EQ(s.arenaManifest, 0x1234ABCDu);
    EXPECT_EQ(s.arenaRows, 48);
    EXPECT_EQ(s.arenaFrames, 384);
    EXPECT_EQ(s.partNames, (std::vector<std::string>{"intro", "main"}));
    EXPECT_EQ(s.tags, (std::vector<ZevrokBlockTag>{{"SKY ", "sky colour"}, {"Z\x40\xC0\xFF", "zevdemo"}}));
    EXPECT_EQ(s.cuts, (std::vector<ZevrokBlockCut>{{0, 2, 10, 3, 18}}));
    EXPECT_EQ(s.memmapAddress, mapAddress);

    // The demo's 68000 player and our evaluator over the key table read from its arena.
    std::vector<uint8_t> arena(s.arenaBytes);
    for (const AmigaEmulator::MemoryRegion& r : emu->GetMemoryRegions())
        if (r.host != nullptr && s.arenaAddress >= r.base && s.arenaAddress + s.arenaBytes <= r.base + r.size)
            std::copy(r.host + (s.arenaAddress - r.base), r.host + (s.arenaAddress - r.base) + s.arenaBytes,
                      arena.begin());
    ZevrokBin bin;
    std::string error;
    ASSERT_TRUE(bin.Parse(arena.data(), arena.size(), &error)) << error;
    int evaluated = 0;
    for (const ZevrokBlockState& d : decoded) {
        for (size_t t = 0; t < bin.tracks.size(); ++t) {
            const ZevrokBinTrack& track = bin.tracks[t];
            if (track.type == uint8_t(ZevrokType::Event) || !(d.enabledGroups & (1u << track.group))) continue;
            EXPECT_EQ(ZevrokValueAt(track.keys, track.fallback, d.row, d.frac, ZevrokType(track.type)), d.values[t])
                << "track " << t << " at row " << d.row << " fraction " << d.frac;
            ++evaluated;
        }
    }
    EXPECT_GE(evaluated, 500);

    // The host-side timeline driven by the demo's own positions and groups, frame by frame, plays the
    // table as its player did: the same values and the same events on the same frames.
    ZevrokRuntime timeline(bin);
    int played = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        const ZevrokBlockState& d = decoded[i];
        if (i > 0 && d.frame == decoded[i - 1].frame) continue;  // the player's update seen again
        if (i > 0 && d.frame != decoded[i - 1].frame + 1 && d.frame != 0) {
            ADD_FAILURE() << "the reader missed the player's song frame " << decoded[i - 1].frame + 1;
            break;
        }
        for (int g = 0; g < 32; ++g) timeline.Enable(g, (d.enabledGroups >> g) & 1);
        timeline.Update(d.row, d.frac);
        EXPECT_EQ(timeline.values, d.values) << "song frame " << d.frame;
        ++played;
    }
    EXPECT_GE(played, 380) << "a whole pass of the song";

    const ZevrokMemoryState& memory = reader.Memory(*emu);
    ASSERT_TRUE(memory.present);
    ASSERT_EQ(memory.table.entries.size(), 3u);
    std::vector<std::string> names;
    for (const DroskMemMapEntry& e : memory.table.entries) names.push_back(e.Label());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"key table", "tracker block", "values"}));
    EXPECT_FALSE(memory.layout.empty()) << "AROS's memory lists";
    uint64_t allocated = 0;
    for (const DroskMemRegion& region : memory.layout) allocated += region.allocated;
    EXPECT_EQ(allocated, 180u + s.arenaBytes + 16u) << "every entry lies in the system's memory";
    EXPECT_EQ(memory.tags, s.tags);
    for (const DroskMemMapEntry& e : memory.table.entries) {
        const ZevrokMemoryOwner owner = ZevrokMemoryOwner::Of(memory, e.owner);
        EXPECT_EQ(owner.DisplayName(), "zevdemo") << e.Label();
        EXPECT_EQ(std::vector<int>({owner.red, owner.green, owner.blue}), std::vector<int>({0x40, 0xC0, 0xFF}));
    }
}

TEST_F(ZevrokDemoTest, WithoutTheGateAScanFindsTheBlock)
{
    Boot(false);
    const uint64_t scansAtStart = reader.Scans();
    Record(120);
    ASSERT_FALSE(decoded.empty()) << "the scan never found the block; last line: " << lastLine;
    EXPECT_EQ(reader.RegisteredAddress(), 0u);
    EXPECT_EQ(decoded.back().address, address);
    EXPECT_LE(reader.Scans() - scansAtStart, 1u) << "the scan runs at most once every 50 frames";
    EXPECT_LE(notFound, 50);
    const uint64_t scans = reader.Scans();
    Record(100);
    EXPECT_EQ(reader.Scans(), scans) << "a found block is read where it was found";
    EXPECT_GE(Compare(), 150);
}

}  // namespace
