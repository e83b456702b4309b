// Guest memory through regions of host bytes and the chip-register readers: reads report every byte's
// readability, a refused write changes nothing, and each refusal says why.

#include "core/debug/ArMemoryAccess.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using vsl::core::ArMemoryAccess;

struct Memory {
    std::vector<uint8_t> chip = std::vector<uint8_t>(0x100, 0);
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x100, 0x4E);
    ArMemoryAccess access;

    Memory()
    {
        for (size_t i = 0; i < chip.size(); ++i) chip[i] = uint8_t(i);
        access.SetRegions({{chip.data(), 0x0, uint32_t(chip.size()), "chip memory", true},
                           {rom.data(), 0xF80000, uint32_t(rom.size()), "ROM", false},
                           {nullptr, 0x200000, 0x1000, "no host bytes", true}});
        access.SetRegisterReaders(
            [](uint32_t offset) -> std::optional<uint16_t> {
                if (offset == 0x004) return 0x1234;  // VPOSR
                return std::nullopt;
            },
            [](uint32_t address) -> std::optional<uint8_t> {
                if (address == 0xBFE001) return 0xFC;
                return std::nullopt;
            });
    }
};

TEST(ArMemoryAccess, ReadsMarkEveryByteAndRegistersReadThroughTheirReaders)
{
    Memory m;
    uint8_t out[6] = {9, 9, 9, 9, 9, 9};
    std::vector<bool> readable;
    EXPECT_EQ(m.access.Read(0xFE, out, 4, &readable), 2u) << "two bytes past the end of chip memory";
    EXPECT_EQ(readable, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(out[0], 0xFE);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0) << "an unreadable byte reads as 0";
    EXPECT_EQ(m.access.Read(0xDFF004, out, 2, &readable), 2u);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0x34);
    EXPECT_EQ(m.access.Read(0xDFF204, out, 1, nullptr), 1u) << "the chips repeat every 512 bytes";
    EXPECT_EQ(m.access.Read(0xBFE001, out, 1, nullptr), 1u);
    EXPECT_EQ(out[0], 0xFC);
    EXPECT_EQ(m.access.Read(0xBFE101, out, 1, nullptr), 0u);
    EXPECT_EQ(m.access.Read(0x200000, out, 1, nullptr), 0u) << "a region without host bytes is left out";
    bool all = false;
    EXPECT_EQ(m.access.ReadLong(0x10, &all), 0x10111213u);
    EXPECT_TRUE(all);
    EXPECT_EQ(m.access.FindRegion(0xF800FF)->name, "ROM");
    EXPECT_EQ(m.access.FindRegion(0xF80100), nullptr);
}

TEST(ArMemoryAccess, AWriteIsWholeOrRefusedWithItsReason)
{
    const std::vector<std::pair<uint32_t, std::string>> refusals = {
        {0xFE, "UNMAPPED ADDRESS 00000100"},
        {0xF80010, "WRITE PROTECTED (ROM) AT 00F80010"},
        {0xDFF180, "CUSTOM REGISTER SPACE NOT WRITABLE"},
        {0xBFE001, "CIA REGISTER SPACE NOT WRITABLE"},
    };
    const uint8_t data[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    for (const auto& [address, reason] : refusals) {
        Memory m;
        const std::vector<uint8_t> chipBefore = m.chip, romBefore = m.rom;
        std::string error;
        EXPECT_FALSE(m.access.Write(address, data, 4, error));
        EXPECT_EQ(error, reason);
        EXPECT_EQ(m.chip, chipBefore) << "a refused write changed chip memory at " << address;
        EXPECT_EQ(m.rom, romBefore);
    }
    Memory m;
    std::string error;
    EXPECT_TRUE(m.access.Write(0x40, data, 4, error)) << error;
    EXPECT_EQ(m.access.ReadLong(0x40, nullptr), 0xAABBCCDDu);
    EXPECT_TRUE(m.access.Write(0x40, data, 0, error));
}

}  // namespace
