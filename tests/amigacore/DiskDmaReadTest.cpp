// A disk DMA read lands the track's words after the sync word in chip RAM, one after another from
// DSKPT, and marks the blocks it wrote as written: a block inside chip RAM (written as one), one that
// ends at chip RAM's end, one that wraps round it to its start (written word by word) and one whose
// pointer lies in a mirror of chip RAM.

#include "amigacore/Machine.h"
#include "amigacore/floppy/FloppyDrive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vsl::builtin;

struct ReadCase {
    const char* what;
    uint32_t pointer;  // DSKPT
    uint32_t words;
};

TEST(FloppyDmaRead, TheWordsAfterTheSyncLandFromThePointerOnWhereverTheBlockLies)
{
    constexpr uint32_t kChip = 512 * 1024;
    const ReadCase cases[] = {
        {"inside chip RAM", 0x10000, 6000},
        {"ending at chip RAM's end", kChip - 2 * 6000, 6000},
        {"wrapping round chip RAM's end", kChip - 2 * 1000, 6000},
        {"in a mirror of chip RAM", 0x1F0000, 3000},
    };
    std::mt19937 random(7);
    std::vector<uint8_t> image(FloppyDrive::kDdBytes);
    for (uint8_t& b : image) b = static_cast<uint8_t>(random());
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto shadow = std::make_unique<CustomStorageEntry[]>(kCustomRegisterCount);
        Machine machine(MachineConfig{}, shadow.get());
        std::string error;
        ASSERT_TRUE(machine.Drive(0).Insert(image, false, error)) << error;
        machine.RunFrame();
        // CIA-B port B all outputs, DF0 selected with its motor on.
        machine.WriteCia(0xBFD300, 0xFF);
        machine.WriteCia(0xBFD100, 0xFF);
        machine.WriteCia(0xBFD100, 0x77);
        ASSERT_TRUE(machine.Drive(0).Motor());
        machine.Cpu().ClearWritten();
        machine.WriteCustom(0xDFF09C, 0x0002);  // DSKBLK cleared
        machine.WriteCustom(0xDFF096, 0x8210);  // DMA on, disk DMA on
        machine.WriteCustom(0xDFF09E, 0x8400);  // word sync
        machine.WriteCustom(0xDFF07E, FloppyDrive::kSyncWord);
        machine.WriteCustom(0xDFF020, static_cast<uint16_t>(c.pointer >> 16));
        machine.WriteCustom(0xDFF022, static_cast<uint16_t>(c.pointer));
        machine.WriteCustom(0xDFF024, static_cast<uint16_t>(0x8000 | c.words));
        machine.WriteCustom(0xDFF024, static_cast<uint16_t>(0x8000 | c.words));
        for (int frame = 0; frame < 20 && !(machine.PeekCustom(0xDFF01E) & 0x0002); ++frame) machine.RunFrame();
        ASSERT_TRUE(machine.PeekCustom(0xDFF01E) & 0x0002) << "no DSKBLK";
        const uint8_t* chip = machine.ChipBank().host;
        std::vector<uint16_t> landed(c.words);
        for (uint32_t i = 0; i < c.words; ++i) {
            const uint32_t at = (c.pointer + 2 * i) & (kChip - 1);
            landed[i] = static_cast<uint16_t>(chip[at] << 8 | chip[at + 1]);
            EXPECT_TRUE(machine.WrittenBlocks()[at >> M68000::kWrittenBits]) << "word " << i << " at " << at;
        }
        // They are the words that follow one of the track's sync words.
        const std::vector<uint16_t>& track = machine.Drive(0).TrackStream();
        bool found = false;
        for (size_t sync = 0; sync < track.size() && !found; ++sync) {
            if (track[sync] != FloppyDrive::kSyncWord) continue;
            found = true;
            for (uint32_t i = 0; i < c.words && found; ++i) found = landed[i] == track[(sync + 1 + i) % track.size()];
        }
        EXPECT_TRUE(found) << "the words read are not the track's after a sync word";
    }
}

}  // namespace
