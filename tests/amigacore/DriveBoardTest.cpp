// The hard-drive board on the expansion bus as expansion.library meets it: its autoconfig bytes read
// through the nibble registers, its placement by the base-address write, a placement over memory that
// is not expansion space taking it off the bus, and a reset bringing it back unconfigured.

#include "amigacore/expansion/DriveBoard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vsl::builtin::DriveBoard;
using vsl::builtin::DriveSpec;
using vsl::builtin::GuestMemory;

// One autoconfig byte as expansion.library reads it: two nibbles in the high half of the bytes at
// offset * 4 and offset * 4 + 2; all but the type byte inverted.
uint8_t ReadByte(DriveBoard& board, uint32_t base, uint32_t offset)
{
    const uint8_t value =
        static_cast<uint8_t>((board.Read8(base + offset * 4) & 0xF0) | (board.Read8(base + offset * 4 + 2) >> 4));
    return offset == 0 ? value : static_cast<uint8_t>(~value);
}

TEST(DriveBoardTest, AutoconfigPlacementAndReset)
{
    const fs::path folder = fs::temp_directory_path() / ("vsl_drive_board_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::vector<uint8_t> ram(0x10000, 0);
    DriveSpec spec;
    spec.kind = DriveSpec::Kind::Folder;
    spec.device = "DH0";
    spec.volume = "Work";
    spec.path = folder.string();
    std::vector<std::string> problems;
    DriveBoard board({spec}, GuestMemory([&ram](uint32_t a) { return a < ram.size() ? &ram[a] : nullptr; }), problems);
    ASSERT_TRUE(problems.empty());
    ASSERT_FALSE(board.Empty());

    constexpr uint32_t kConfig = DriveBoard::kConfigBase;
    EXPECT_TRUE(board.Claims(kConfig));
    EXPECT_FALSE(board.Claims(0xE90000));
    EXPECT_EQ(ReadByte(board, kConfig, 0), 0xD1) << "Zorro II, DiagArea valid, 64 KiB";
    EXPECT_EQ(ReadByte(board, kConfig, 1), DriveBoard::kProduct);
    EXPECT_EQ(ReadByte(board, kConfig, 3), 0) << "the reserved byte must read 0";
    EXPECT_EQ((ReadByte(board, kConfig, 4) << 8) | ReadByte(board, kConfig, 5), DriveBoard::kManufacturer);
    EXPECT_EQ((ReadByte(board, kConfig, 10) << 8) | ReadByte(board, kConfig, 11), DriveBoard::kRomOffset);
    EXPECT_EQ(board.Read8(kConfig + DriveBoard::kRomOffset), 0x90) << "a word-wide DiagArea run at configuration";

    // expansion.library writes the low nibble first, then the high one, which places the board.
    board.Write8(kConfig + 0x4A, 0x90);
    board.Write8(kConfig + 0x48, 0xE9);
    EXPECT_TRUE(board.Configured());
    EXPECT_TRUE(board.Claims(0xE90000));
    EXPECT_FALSE(board.Claims(kConfig));
    EXPECT_EQ(board.Read8(0xE90000 + DriveBoard::kRomOffset), 0x90);

    board.Reset();
    EXPECT_TRUE(board.Claims(kConfig));
    // A base over chip RAM would hide memory: the board leaves the bus instead.
    board.Write8(kConfig + 0x4A, 0x00);
    board.Write8(kConfig + 0x48, 0x00);
    EXPECT_FALSE(board.Claims(0x000000));
    EXPECT_FALSE(board.Claims(kConfig));

    // A drive that cannot be opened is left out with a sentence; with none left the board stays away.
    DriveSpec missing = spec;
    missing.path = (folder / "none").string();
    std::vector<std::string> refused;
    DriveBoard empty({missing}, GuestMemory([](uint32_t) -> uint8_t* { return nullptr; }), refused);
    EXPECT_TRUE(empty.Empty());
    EXPECT_FALSE(empty.Claims(kConfig));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], "DH0: the host folder " + missing.path + " cannot be opened.");

    // A gzip-compressed image is refused with its own sentence rather than shown as a broken volume.
    DriveSpec compressed;
    compressed.device = "DH1";
    compressed.path = (folder / "disk.hdz").string();
    std::ofstream(compressed.path, std::ios::binary) << std::string("\x1f\x8b\x08", 3) << std::string(4093, '\0');
    refused.clear();
    DriveBoard none({compressed}, GuestMemory([](uint32_t) -> uint8_t* { return nullptr; }), refused);
    EXPECT_TRUE(none.Empty());
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0],
              "DH1: " + compressed.path + " is a compressed hard-disk image, which the built-in core does not read.");
    fs::remove_all(folder);
}

}  // namespace
