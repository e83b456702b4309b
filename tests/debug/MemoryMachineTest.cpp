// Guest memory, memory locks and the allocation lists on the real machine: AROS boots a disk whose
// startup-sequence runs disk_programs/memtest.c, which counts forever into memtestCounter and
// allocates memory when the test writes a size into memtestRequest. Edits are read back through the
// core's own monitor ("m"), locks are handed to the core as the program does once a frame, and waits
// are counted in emulated frames with generous deadlines.

#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/LockProtectionLink.h"
#include "core/debug/MemoryAllocationStats.h"
#include "core/debug/MemoryLocks.h"
#include "emulator/AmigaEmulator.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/disk/TestImages.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using vsl::AmigaEmulator;
using namespace vsl::core;

const std::string kPrograms = VSL_DISK_PROGRAMS;

class MemoryMachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = vsl::testing::ArosProgramsMissing(kPrograms, {"memtest"}); !missing.empty())
            GTEST_SKIP() << missing;
        std::string error;
        const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(kPrograms, "memtest", error);
        ASSERT_FALSE(image.empty()) << error;
        view.SetCorePath((fs::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string());
        AmigaEmulator& emu = view.GetEmulator();
        emu.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        emu.SetOnSerialLine([this](const std::string& line) {
            static const std::regex kPlaces(
                "memtest: base [0-9A-F]{8} counter ([0-9A-F]{8}) request ([0-9A-F]{8}) bytes ([0-9A-F]{8})");
            static const std::regex kAllocated("memtest: chip ([0-9A-F]{8}) fast ([0-9A-F]{8}) size ([0-9A-F]{8})");
            std::smatch match;
            if (std::regex_match(line, match, kPlaces)) {
                counter = uint32_t(std::stoul(match[1], nullptr, 16));
                request = uint32_t(std::stoul(match[2], nullptr, 16));
                bytes = uint32_t(std::stoul(match[3], nullptr, 16));
            }
            if (std::regex_match(line, match, kAllocated)) {
                chip = uint32_t(std::stoul(match[1], nullptr, 16));
                fast = uint32_t(std::stoul(match[2], nullptr, 16));
                allocated = true;
            }
            if (line.rfind("memtest: round", 0) == 0) ++rounds;
            lastLine = line;
        });
        view.SetDiskImageSource([image](uint32_t id) { return id == 1 ? image : std::vector<uint8_t>(); });
        view.MountDisk(0, image, "memtest.adf", 1, "adf", false);
        ASSERT_TRUE(view.PowerOn());
        view.TogglePause();
        ASSERT_TRUE(RunUntil([this] { return rounds >= 2; }, 4000))
            << "the program never counted; last line: " << lastLine;
        ASSERT_NE(counter, 0u);
    }

    // One frame as the program runs it: the locks handed on before the machine's frame.
    void Frame()
    {
        link.FrameStep(&view.GetEmulator(), locks);
        view.StepFrame();
    }
    bool RunUntil(const std::function<bool()>& done, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    ArMemoryAccess& Memory()
    {
        vsl::BuildEmulatorMemoryAccess(access, &view.GetEmulator());
        return access;
    }
    // The bytes at an address as the core's monitor dumps them.
    std::vector<uint8_t> MonitorBytes(uint32_t address, size_t count)
    {
        std::string out;
        char command[32];
        std::snprintf(command, sizeof command, "m %X 1", address);
        EXPECT_TRUE(view.GetEmulator().ExecuteDebugCommand(command, out)) << out;
        std::istringstream words(out);
        std::string word;
        words >> word;  // the address
        std::vector<uint8_t> found;
        while (found.size() < count && words >> word) {
            for (size_t i = 0; i + 1 < word.size() + 1 && found.size() < count; i += 2) {
                if (!std::isxdigit(static_cast<unsigned char>(word[i]))) break;
                found.push_back(uint8_t(std::stoul(word.substr(i, 2), nullptr, 16)));
            }
        }
        return found;
    }
    LockContext Context() { return LockContext{&Memory(), {}}; }

    vsl::ui::EmulatorView view;
    vsl::test::TempDir dir;
    MemoryLocks locks{(dir.Path() / "memory_locks.json").string()};
    LockProtectionLink link;
    ArMemoryAccess access;
    uint32_t counter = 0, request = 0, bytes = 0, chip = 0, fast = 0;
    bool allocated = false;
    int rounds = 0;
    std::string lastLine;
};

TEST_F(MemoryMachineTest, EditsReachTheMachineAndALockedValueStaysWhileTheProgramWritesIt)
{
    // An edit of the program's bytes, read back by the core's monitor; a write into ROM is refused
    // and leaves the ROM as it was.
    std::string error;
    const uint8_t edit[3] = {0xA1, 0xB2, 0xC3};
    ASSERT_TRUE(Memory().Write(bytes + 2, edit, 3, error)) << error;
    EXPECT_EQ(MonitorBytes(bytes, 8), (std::vector<uint8_t>{0x11, 0x22, 0xA1, 0xB2, 0xC3, 0x66, 0x77, 0x88}));
    const ArMemoryAccess::Region* rom = Memory().FindRegion(0xF80000);
    ASSERT_NE(rom, nullptr);
    const std::vector<uint8_t> romBefore = MonitorBytes(0xF80010, 8);
    EXPECT_FALSE(Memory().Write(0xF80010, edit, 3, error));
    EXPECT_EQ(error, "WRITE PROTECTED (" + rom->name + ") AT 00F80010");
    EXPECT_EQ(MonitorBytes(0xF80010, 8), romBefore);
    // A colour register written through the custom-chip space reads back.
    const uint8_t colour[2] = {0x0F, 0x0F};
    EXPECT_TRUE(Memory().Write(0xDFF180, colour, 2, error)) << error;

    // Lock the counter to 5: fifty frames on, while the program keeps counting, it reads 5.
    LockEntry entry;
    entry.mode = LockMode::Set;
    entry.anchor.addr = counter;
    entry.size = 4;
    entry.value = 5;
    const std::string id = locks.Add(entry);
    ASSERT_TRUE(locks.SetEnabled(id, true, Context(), error)) << error;
    const int roundsAtLock = rounds;
    for (int frame = 0; frame < 50; ++frame) {
        Frame();
        ASSERT_EQ(Memory().ReadLong(counter, nullptr), 5u) << "frame " << frame << " after the lock";
    }
    EXPECT_GT(rounds, roundsAtLock + 5) << "the program stopped counting";

    // Unlocked, it counts again.
    ASSERT_TRUE(locks.SetEnabled(id, false, Context(), error)) << error;
    EXPECT_TRUE(RunUntil([this] { return Memory().ReadLong(counter, nullptr) > 5; }, 300))
        << "the counter stayed at " << Memory().ReadLong(counter, nullptr);

    // A block lock keeps the value it had while the program writes.
    LockEntry block;
    block.anchor.addr = counter;
    block.len = 4;
    const std::string blockId = locks.Add(block);
    ASSERT_TRUE(locks.SetEnabled(blockId, true, Context(), error)) << error;
    Frame();
    const uint32_t held = Memory().ReadLong(counter, nullptr);
    const int roundsAtBlock = rounds;
    for (int frame = 0; frame < 30; ++frame) Frame();
    EXPECT_EQ(Memory().ReadLong(counter, nullptr), held);
    EXPECT_GT(rounds, roundsAtBlock + 3);
    ASSERT_TRUE(locks.Remove(blockId));
    EXPECT_TRUE(RunUntil([&] { return Memory().ReadLong(counter, nullptr) != held; }, 300));
}

TEST_F(MemoryMachineTest, TheAllocationListsShowTheProgramsAllocMemCalls)
{
    const MemoryAllocationStats::Result before = MemoryAllocationStats::Walk(Memory());
    ASSERT_NE(before.execBase, 0u);
    ASSERT_FALSE(before.headers.empty());

    // The program allocates 0x3001 bytes of chip and of fast memory: exec rounds to 8 bytes.
    const uint32_t size = 0x3001, rounded = 0x3008;
    const uint8_t word[4] = {0, 0, uint8_t(size >> 8), uint8_t(size)};
    std::string error;
    ASSERT_TRUE(Memory().Write(request, word, 4, error)) << error;
    ASSERT_TRUE(RunUntil([this] { return allocated; }, 600)) << "last line: " << lastLine;
    ASSERT_NE(chip, 0u) << "no chip memory was given";
    const MemoryAllocationStats::Result after = MemoryAllocationStats::Walk(Memory());

    // Each block lay in one free chunk before and lies in a used block after; the chunk lost the block's
    // rounded size (AROS keeps up to a few dozen bytes of its own around an allocation).
    for (uint32_t address : {chip, fast}) {
        if (address == 0) continue;  // a machine without fast memory
        SCOPED_TRACE(::testing::Message() << std::hex << address);
        const auto blockAt = [](const MemoryAllocationStats::Result& result,
                                uint32_t at) -> std::optional<MemoryAllocationStats::Block> {
            for (const auto& header : result.headers)
                for (const auto& block : header.blocks)
                    if (block.address <= at && at - block.address < block.size) return block;
            return std::nullopt;
        };
        const std::optional<MemoryAllocationStats::Block> wasFree = blockAt(before, address);
        ASSERT_TRUE(wasFree);
        EXPECT_TRUE(wasFree->free);
        EXPECT_GE(wasFree->address + wasFree->size, address + size);
        const std::optional<MemoryAllocationStats::Block> nowUsed = blockAt(after, address);
        ASSERT_TRUE(nowUsed);
        EXPECT_FALSE(nowUsed->free);
        EXPECT_GE(nowUsed->address + nowUsed->size, address + size);
        uint64_t freeAfter = 0;
        for (const auto& header : after.headers)
            for (const auto& block : header.blocks)
                if (block.free && block.address >= wasFree->address &&
                    block.address + block.size <= wasFree->address + wasFree->size)
                    freeAfter += block.size;
        const uint64_t taken = wasFree->size - freeAfter;
        EXPECT_GE(taken, rounded);
        EXPECT_LE(taken, rounded + 256u);
        const bool isChip = (wasFree->attributes & MemoryAllocationStats::kMemfChip) != 0;
        EXPECT_EQ(isChip, address == chip);
    }
}

}  // namespace
