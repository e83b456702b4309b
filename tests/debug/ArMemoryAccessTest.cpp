// Guest memory through regions of host bytes and the chip-register readers: reads report every byte's
// readability, a refused write changes nothing, and each refusal says why.

#include "core/debug/ArMemoryAccess.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <optional>
#include <string>
#include <vector>

namespace {

using vsl::core::ArMemoryAccess;

// Three regions and two register readers shared by the tests. Each chip byte holds its own
// address, so a value read shows where it came from. The regions point into the two vectors, so
// neither may be resized, and a copied Memory would still reach the buffers of the first one.
struct Memory {
    std::vector<uint8_t> chip = std::vector<uint8_t>(0x100, 0);
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x100, 0x4E);
    ArMemoryAccess access;

    Memory()
    {
        for (size_t i = 0; i < chip.size(); ++i) chip[i] = uint8_t(i);
        // Each entry gives host bytes, guest base, length, name and whether it may be written.
        // Chip memory ends at 0xFF and ROM at 0xF800FF; the third entry is marked writable but has
        // no bytes behind it.
        access.SetBufferRegions({{chip.data(), 0x0, uint32_t(chip.size()), "chip memory", true},
                                 {rom.data(), 0xF80000, uint32_t(rom.size()), "ROM", false},
                                 {nullptr, 0x200000, 0x1000, "no host bytes", true}});
        // The first reader gets an offset within the custom chips, the second a full address. An
        // empty result marks the bytes as unreadable, which differs from reading zero.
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
    // Filled with 9 so that a zero found later must have been stored by Read.
    uint8_t out[6] = {9, 9, 9, 9, 9, 9};
    std::vector<bool> readable;
    EXPECT_EQ(m.access.Read(0xFE, out, 4, &readable), 2u) << "two bytes past the end of chip memory";
    EXPECT_EQ(readable, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(out[0], 0xFE);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0) << "an unreadable byte reads as 0";
    // The word 0x1234 is split high byte first: the even address gives 0x12, the odd one 0x34.
    EXPECT_EQ(m.access.Read(0xDFF004, out, 2, &readable), 2u);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0x34);
    // 0xDFF204 lies 0x204 into the chips; less one repeat of 0x200 that is offset 0x004, the one
    // register the reader answers for.
    EXPECT_EQ(m.access.Read(0xDFF204, out, 1, nullptr), 1u) << "the chips repeat every 512 bytes";
    EXPECT_EQ(m.access.Read(0xBFE001, out, 1, nullptr), 1u);
    EXPECT_EQ(out[0], 0xFC);
    EXPECT_EQ(m.access.Read(0xBFE101, out, 1, nullptr), 0u);
    EXPECT_EQ(m.access.Read(0x200000, out, 1, nullptr), 0u) << "a region without host bytes is left out";
    bool all = false;
    // Bytes 0x10 to 0x13 are joined with the lowest address as the most significant byte.
    EXPECT_EQ(m.access.ReadLong(0x10, &all), 0x10111213u);
    EXPECT_TRUE(all);
    // The last ROM byte is found and the address right after it is not, which fixes the end of a
    // region as exclusive.
    EXPECT_EQ(m.access.FindRegion(0xF800FF)->name, "ROM");
    EXPECT_EQ(m.access.FindRegion(0xF80100), nullptr);
}

TEST(ArMemoryAccess, AWriteIsWholeOrRefusedWithItsReason)
{
    // The address in a message is that of the first byte that cannot be written, not the start of
    // the write: four bytes from 0xFE pass at 0xFE and 0xFF and fail at 0x100. The two register
    // cases are refused as a whole space because Memory installs no register writers.
    const std::vector<std::pair<uint32_t, std::string>> refusals = {
        {0xFE, "UNMAPPED ADDRESS 00000100"},
        {0xF80010, "WRITE PROTECTED (ROM) AT 00F80010"},
        {0xDFF180, "CUSTOM REGISTER SPACE NOT WRITABLE"},
        {0xBFE001, "CIA REGISTER SPACE NOT WRITABLE"},
    };
    const uint8_t data[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    for (const auto& [address, reason] : refusals) {
        // A new Memory for each case, so a change made by one refusal cannot hide in the next
        // comparison.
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
    // Writing no bytes counts as success.
    EXPECT_TRUE(m.access.Write(0x40, data, 0, error));
}

// The chips as the writers see them: custom words by offset, CIA bytes by chip and register, and a
// record of every call in order.
struct Chips {
    // The two seeded words have different digits in each half, so a merged word shows which byte
    // was kept.
    std::map<uint32_t, uint16_t> custom = {{0x180, 0x0ABC}, {0x182, 0x0DEF}};
    std::map<std::pair<bool, int>, uint8_t> cia;
    std::vector<std::string> calls;
    // When set, custom writes are still recorded but fail without storing anything.
    bool refuseCustom = false;

    void Attach(ArMemoryAccess& access)
    {
        // The lambdas hold this object's address, so it must stay alive and in place while the
        // access is used. They replace the readers Memory installed, and the null leaves no CIA
        // reader.
        access.SetRegisterReaders(
            [this](uint32_t offset) -> std::optional<uint16_t> {
                calls.push_back(fmt::format("read {:03X}", offset));
                // An offset not seen before is inserted as 0, so a read succeeds at any offset.
                return custom[offset];
            },
            nullptr);
        access.SetRegisterWriters(
            [this](uint32_t offset, uint16_t word) {
                calls.push_back(fmt::format("write {:03X}={:04X}", offset, word));
                if (refuseCustom) return false;
                custom[offset] = word;
                return true;
            },
            [this](bool ciaB, int reg, uint8_t value) {
                calls.push_back(fmt::format("cia{} {}={:02X}", ciaB ? 'B' : 'A', reg, value));
                cia[{ciaB, reg}] = value;
                return true;
            });
    }
};

TEST(ArMemoryAccess, RegisterWritesMergeBytesIntoWordsAndReachTheRightCia)
{
    // The seeded word at 0x180 is 0x0ABC. A byte at the odd address replaces its low half, giving
    // 0x0A55; at the even address it replaces the high half, giving 0x55BC. Two bytes from 0x181
    // touch two words, each read and then written before the next. CIA bytes go out without a
    // read. Refused cases list no calls, even where the first byte alone would be accepted, as at
    // 0xDFF1FF.
    const struct {
        uint32_t address;
        std::vector<uint8_t> bytes;
        std::vector<std::string> calls;
        std::string error;
    } cases[] = {
        {0xDFF181, {0x55}, {"read 180", "write 180=0A55"}, ""},
        {0xDFF180, {0x55}, {"read 180", "write 180=55BC"}, ""},
        {0xDFF180, {0x12, 0x34}, {"read 180", "write 180=1234"}, ""},
        {0xDFF181, {0x12, 0x34}, {"read 180", "write 180=0A12", "read 182", "write 182=34EF"}, ""},
        {0xBFE001, {0x03}, {"ciaA 0=03"}, ""},
        {0xBFEF01, {0x04}, {"ciaA 15=04"}, ""},
        {0xBFD100, {0x05}, {"ciaB 1=05"}, ""},
        {0xBFE000, {0x05}, {}, "NO CIA RESPONDS AT 00BFE000"},
        {0xBFD001, {0x05}, {}, "NO CIA RESPONDS AT 00BFD001"},
        {0x00C00000, {0x01}, {}, "UNMAPPED ADDRESS 00C00000"},
        {0xDFF200, {0x01}, {}, "UNMAPPED ADDRESS 00DFF200"},  // mirrors read, but take no writes
        {0xDFF1FF, {0x01, 0x02}, {}, "UNMAPPED ADDRESS 00DFF200"},
    };
    for (const auto& c : cases) {
        Memory m;
        Chips chips;
        chips.Attach(m.access);
        // A marker text shows that a successful write leaves the caller's error string alone.
        std::string error = "untouched";
        const bool written = m.access.Write(c.address, c.bytes.data(), c.bytes.size(), error);
        EXPECT_EQ(written, c.error.empty()) << std::hex << c.address;
        EXPECT_EQ(error, c.error.empty() ? "untouched" : c.error) << std::hex << c.address;
        EXPECT_EQ(chips.calls, c.calls) << std::hex << c.address;
    }

    // A refusing writer ends the write at its word with the even address; memory written before stays.
    Memory m;
    Chips chips;
    chips.Attach(m.access);
    chips.refuseCustom = true;
    std::string error;
    const uint8_t two[2] = {1, 2};
    // The bytes belong to words 0x182 and 0x184. The first word is read and its write refused,
    // which makes the two calls counted below; 0x184 is never reached.
    EXPECT_FALSE(m.access.Write(0xDFF183, two, 2, error));
    EXPECT_EQ(error, "CUSTOM REGISTER WRITE FAILED AT 00DFF182");
    EXPECT_EQ(chips.calls.size(), 2u) << "the write stopped at the first refusal";

    // Readers of single values; the CIA decoding table.
    bool readable = true;
    EXPECT_EQ(m.access.ReadWord(0xFF, &readable), 0xFF00) << "the low byte has no memory";
    EXPECT_FALSE(readable);
    EXPECT_EQ(m.access.ReadByte(0x12, &readable), 0x12);
    EXPECT_TRUE(readable);
    // Without regions or readers a byte reads as 0 and unreadable, and writes are refused with a
    // reason in memory, custom chip and CIA space alike.
    ArMemoryAccess none;
    EXPECT_EQ(none.ReadByte(0x12, &readable), 0);
    EXPECT_FALSE(readable);
    for (uint32_t address : {0x0u, 0xDFF180u, 0xBFE001u}) {
        EXPECT_FALSE(none.Write(address, two, 1, error));
        EXPECT_FALSE(error.empty());
    }
    // CIA A answers at odd addresses from 0xBFE001 and CIA B at even ones from 0xBFD000, with the
    // register number in bits 8 to 11: 0xBFEF01 is register 15 of A.
    const struct {
        uint32_t address;
        bool decoded, ciaB;
        int reg;
    } decode[] = {{0xBFE001, true, false, 0},  {0xBFEF01, true, false, 15}, {0xBFD000, true, true, 0},
                  {0xBFDF00, true, true, 15},  {0xBFE000, false, false, 0}, {0xBFD001, false, false, 0},
                  {0xBFC001, false, false, 0}, {0xBFF000, false, false, 0}};
    for (const auto& d : decode) {
        // Both outputs start with wrong values, so a successful decode has to set them. After a
        // failed one they are not checked.
        bool ciaB = !d.ciaB;
        int reg = -1;
        EXPECT_EQ(ArMemoryAccess::DecodeCia(d.address, ciaB, reg), d.decoded) << std::hex << d.address;
        if (d.decoded) {
            EXPECT_EQ(ciaB, d.ciaB) << std::hex << d.address;
            EXPECT_EQ(reg, d.reg) << std::hex << d.address;
        }
    }

    // A write from RAM into ROM changes nothing.
    Memory rom;
    std::vector<uint8_t> bytes(0x20, 0x77);
    // Chip memory now runs from 0xF7FFF0 to 0xF800EF and ROM follows directly. Of the 0x20 bytes
    // written from 0xF800E8, eight fall in RAM and the ninth meets ROM at 0xF800F0, so the RAM
    // part must stay unwritten too.
    rom.access.SetBufferRegions({{rom.chip.data(), 0xF7FFF0, uint32_t(rom.chip.size()), "chip memory", true},
                                 {rom.rom.data(), 0xF800F0, uint32_t(rom.rom.size()), "ROM", false}});
    const std::vector<uint8_t> before = rom.chip;
    EXPECT_FALSE(rom.access.Write(0xF800E8, bytes.data(), bytes.size(), error));
    EXPECT_EQ(error, "WRITE PROTECTED (ROM) AT 00F800F0");
    EXPECT_EQ(rom.chip, before);
}

// Region bytes change only through the region writer, one call per run inside a region, after every
// byte has passed; without a writer RAM is as read-only as ROM, and a writer that refuses ends the
// write with the address of its run.
TEST(ArMemoryAccess, RegionBytesChangeOnlyThroughTheRegionWriter)
{
    std::vector<uint8_t> low(0x10, 0), high(0x10, 0);
    std::vector<std::string> calls;
    bool refuse = false;
    ArMemoryAccess access;
    // The two regions touch at 0x110, so a write can cross from one to the other without a gap.
    // SetRegions brings no writer with it, unlike SetBufferRegions further down.
    access.SetRegions(
        {{low.data(), 0x100, 0x10, "chip memory", true}, {high.data(), 0x110, 0x10, "fast memory", true}});
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::string error;
    EXPECT_FALSE(access.Write(0x10C, bytes, 8, error)) << "no writer: nothing is writable";
    EXPECT_EQ(error, "WRITE PROTECTED (chip memory) AT 0000010C");
    access.SetRegionWriter([&](uint32_t address, const uint8_t* data, uint64_t length) {
        // Recorded before the refusal is decided, as start, length and first byte, so a split run
        // also shows that its data pointer moved on.
        calls.push_back(fmt::format("{:X}+{}={:02X}", address, length, data[0]));
        if (refuse) return false;
        std::vector<uint8_t>& into = address < 0x110 ? low : high;
        // The guest address less the region's base is the index: 0x10C goes to low[12], 0x110 to
        // high[0].
        std::copy(data, data + length, into.begin() + (address - (address < 0x110 ? 0x100 : 0x110)));
        return true;
    });
    error.clear();
    ASSERT_TRUE(access.Write(0x10C, bytes, 8, error)) << error;
    EXPECT_EQ(calls, (std::vector<std::string>{"10C+4=01", "110+4=05"}));
    EXPECT_EQ(access.ReadLong(0x10C, nullptr), 0x01020304u);
    EXPECT_EQ(access.ReadLong(0x110, nullptr), 0x05060708u);
    // A write that runs off the end of mapped memory never reaches the writer.
    calls.clear();
    // 0x11E and 0x11F are mapped but 0x120 is not, so even the two good bytes are not handed over.
    EXPECT_FALSE(access.Write(0x11E, bytes, 4, error));
    EXPECT_EQ(error, "UNMAPPED ADDRESS 00000120");
    EXPECT_TRUE(calls.empty());
    refuse = true;
    EXPECT_FALSE(access.Write(0x108, bytes, 2, error));
    EXPECT_EQ(error, "MEMORY WRITE FAILED AT 00000108");
    EXPECT_EQ(access.ReadWord(0x108, nullptr), 0u) << "the refusing writer changed nothing";

    // Buffers the caller owns take writes through their own writer, up to their ends only.
    ArMemoryAccess buffers;
    buffers.SetBufferRegions(
        {{low.data(), 0x100, 0x10, "chip memory", true}, {high.data(), 0x110, 0x10, "ROM", false}});
    EXPECT_TRUE(buffers.Write(0x100, bytes, 3, error)) << error;
    EXPECT_EQ(low[2], 3);
    EXPECT_FALSE(buffers.Write(0x10F, bytes, 2, error));
    EXPECT_EQ(error, "WRITE PROTECTED (ROM) AT 00000110");
    // The 4 is left from the earlier write, which put 1 to 4 at 0x10C to 0x10F; a partly done
    // write would have left 1 here.
    EXPECT_EQ(low[15], 4) << "a refused write changed the RAM byte before the ROM";
}

}  // namespace
