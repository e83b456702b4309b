// The memory block commands over made-up memory ($0000-$FFFF RAM, $F80000-$F80FFF ROM, nothing
// between): what each writes, the checksums' check values, every usage and error line, refused
// writes leaving memory exactly as it was, and host files confined to the console's file folder.

#include "tests/console/RecordingConsole.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vsl::core::ArColor;
using vsl::core::ArCommandInterpreter;
using vsl::core::ArHost;
using vsl::core::ArLine;
using vsl::core::ArMemoryAccess;

struct BlockConsole : vsl::test::RecordingConsole {
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x1000, 0x4E);
    fs::path folder;
    int changes = 0;
    ArMemoryAccess memory;

    explicit BlockConsole(fs::path files) : folder(std::move(files))
    {
        memory.SetBufferRegions({{ram.data(), 0, uint32_t(ram.size()), "chip", true},
                                 {rom.data(), 0xF80000, uint32_t(rom.size()), "rom", false}});
        ArHost host;
        host.isRunning = [] { return true; };
        host.NotifyDebuggerChanged = [this] { ++changes; };
        host.getFileFolder = [this] { return folder; };
        Start(&memory, std::move(host));
    }
    std::vector<uint8_t> Bytes(size_t at, size_t count) const
    {
        return {ram.begin() + long(at), ram.begin() + long(at + count)};
    }
};

class ArBlockCommands : public vsl::test::ScratchFolderTest {
protected:
    ArBlockCommands() : ScratchFolderTest("vsl_block_console", {"outside"}) {}
};

TEST_F(ArBlockCommands, PatternsFillCopyExchangeAndChecksums)
{
    BlockConsole c(m_dir / "exports");
    EXPECT_EQ(c.One("WS \"123456789\", 1000"), "9 bytes written to $00001000");
    EXPECT_EQ(c.One("CRC32 1000 1008"), "CRC32: CBF43926  (9 bytes)");
    EXPECT_EQ(c.One("CRC16 1000 1008"), "CRC16: 29B1  (9 bytes)");
    EXPECT_EQ(c.One("WS \"abc\" ignored, 2000"), "3 bytes written to $00002000");
    EXPECT_EQ(c.One("CRC32 2000 2002"), "CRC32: 352441C2  (3 bytes)");
    EXPECT_EQ(c.One("CRC16 2000 2002"), "CRC16: 514A  (3 bytes)");
    EXPECT_EQ(c.Bytes(0x2003, 1), std::vector<uint8_t>{0}) << "no terminating zero";

    EXPECT_EQ(c.One("O 12 34, 3000 3004"), "5 bytes filled.");
    EXPECT_EQ(c.Bytes(0x3000, 6), (std::vector<uint8_t>{0x12, 0x34, 0x12, 0x34, 0x12, 0x00}));
    EXPECT_EQ(c.One("WS 4E75 $4e71 A, 3100"), "5 bytes written to $00003100");
    EXPECT_EQ(c.Bytes(0x3100, 5), (std::vector<uint8_t>{0x4E, 0x75, 0x4E, 0x71, 0x0A}));

    // A copy into its own source copies the bytes as they were.
    for (int i = 0; i < 16; ++i) c.ram[size_t(0x1000 + i)] = uint8_t(i);
    EXPECT_EQ(c.One("TRANS 1000 100F 1008"), "16 bytes copied to $00001008");
    EXPECT_EQ(c.Bytes(0x1008, 16), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    c.ram.assign(c.ram.size(), 0);
    for (int i = 0; i < 8; ++i) c.ram[size_t(0x4000 + i)] = uint8_t(0xA0 + i);
    EXPECT_EQ(c.One("EX 4000 4007 4004"), "8 bytes exchanged.");
    EXPECT_EQ(c.Bytes(0x4000, 12),
              (std::vector<uint8_t>{0xA4, 0xA5, 0xA6, 0xA7, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));

    EXPECT_EQ(c.One("ADD 4000 4001 FF"), "Added $FF to 2 bytes");
    EXPECT_EQ(c.Bytes(0x4000, 2), (std::vector<uint8_t>{0xA3, 0xA4}));
    EXPECT_EQ(c.One("MEMCODE 4000 4001 FF"), "2 bytes EOR'd with $FF");
    EXPECT_EQ(c.Bytes(0x4000, 2), (std::vector<uint8_t>{0x5C, 0x5B}));

    // COMP: none, one, and more than a hundred differences.
    EXPECT_EQ(c.Run("COMP 5000 500F 6000"), std::vector<std::string>{"0 differences."});
    c.ram[0x5003] = 0x77;
    EXPECT_EQ(c.Run("COMP 5000 500F 6000"),
              (std::vector<std::string>{"$00005003: 77  $00006003: 00", "1 difference."}));
    EXPECT_EQ(c.out[0].spans.size(), 4u);
    for (int i = 0; i < 101; ++i) c.ram[size_t(0x7000 + i)] = 1;
    std::vector<std::string> rows = c.Run("COMP 7000 70FF 8000");
    ASSERT_EQ(rows.size(), 102u);
    EXPECT_EQ(rows[100], "Output capped at 100 differences.");
    EXPECT_EQ(rows[101], "101 differences.");
    rows = c.Run("COMP FFFE 10001 5003");
    EXPECT_EQ(rows, (std::vector<std::string>{"$0000FFFE: 00  $00005003: 77", "Error: unmapped address at offset $2"}));
}

TEST_F(ArBlockCommands, RefusalsPrintTheirLineAndLeaveMemoryAsItWas)
{
    BlockConsole c(m_dir / "exports");
    for (size_t i = 0; i < c.ram.size(); ++i) c.ram[i] = uint8_t(i * 7);
    const std::vector<uint8_t> ram = c.ram, rom = c.rom;
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"COMP 1 2", "Usage: COMP <start> <end> <dest>"},
        {"COMP 2 1 5", "Error: bad address"},
        {"TRANS 1 2", "Usage: TRANS <start> <end> <dest>"},
        {"TRANS 1 2 x", "Error: bad address"},
        {"TRANS 20000 20001 0", "Error: source range unmapped"},
        {"EX 1 2", "Usage: EX <start> <end> <dest>"},
        {"EX 0 1 20000", "Error: range unmapped"},
        {"O 12 34", "Usage: O <string|bytes>, <start> <end>"},
        {"O 123, 0 5", "Error: bad pattern"},
        {"O \"\", 0 5", "Error: bad pattern"},
        {"O 12, 0", "Usage: O <string|bytes>, <start> <end>"},
        {"O 12, 5 0", "Error: bad address"},
        {"WS \"x\"", "Usage: WS <string|bytes>, <addr>"},
        {"WS zz, 0", "Error: bad pattern"},
        {"WS 12, 0 1", "Error: bad address"},
        {"MEMCODE 0 1", "Usage: MEMCODE <start> <end> <code>"},
        {"MEMCODE 0 1 100", "Error: bad arguments"},
        {"ADD 1 0 5", "Error: bad arguments"},
        {"ADD 0 1", "Usage: ADD <start> <end> <value>"},
        {"ADD FFFF 10000 1", "Error: range unmapped"},
        {"CRC32 0", "Usage: CRC32 <start> <end>"},
        {"CRC16 0 1 2", "Usage: CRC16 <start> <end>"},
        {"CRC32 FFFF 10000", "Error: range unmapped"},
        {"CRC32 0 FFFFFFFF", "Error: range too large (at most 16 MB)"},
        {"LM file", "Usage: LM <file>,<dest-addr>"},
        {"LM file,zz", "Error: bad address"},
        {"LM ,0", "Error: no file given"},
        {"LM missing.bin,0", "Error: cannot open file"},
        {"SM file,0", "Usage: SM <file>,<start> <end>"},
        {"SM ,0 1", "Error: no file given"},
        {"SM part.bin,FFFF 10000", "Error: range unmapped"},
    };
    for (const auto& [row, line] : refusals) {
        EXPECT_EQ(c.One(row), line) << row;
        EXPECT_EQ(c.out.at(0).spans.at(0).color, ArColor::Error) << row;
    }
    // Writes into the ROM are refused whole, even where the block starts in RAM.
    for (const char* row : {"WS 11 22, F80000", "O 00, F80000 F80010", "TRANS 0 F F80000", "ADD F80000 F80003 1"}) {
        const std::string line = c.One(row);
        EXPECT_EQ(line.rfind("Error: ", 0), 0u) << row;
        EXPECT_NE(line.find("PROTECT"), std::string::npos) << row << ": " << line;
    }
    EXPECT_EQ(c.ram, ram);
    EXPECT_EQ(c.rom, rom);
    EXPECT_EQ(c.changes, 0);
    EXPECT_FALSE(fs::exists(m_dir / "exports" / "part.bin"));

    ArMemoryAccess memory;
    ArCommandInterpreter stopped(&memory, ArHost{});
    std::vector<std::string> lines;
    stopped.OnOutput = [&](const ArLine& line) { lines.push_back(line.text); };
    stopped.ExecuteLine("CRC32 0 1");
    EXPECT_EQ(lines, std::vector<std::string>{"Error: emulator not running"});
}

TEST_F(ArBlockCommands, SavedAndLoadedFilesStayInTheConsolesFolder)
{
    BlockConsole c(m_dir / "exports");
    for (int i = 0; i < 256; ++i) c.ram[size_t(0x2000 + i)] = uint8_t(255 - i);
    EXPECT_EQ(c.One("SM dump.bin,2000 20FF"), "256 bytes saved.");
    const fs::path saved = m_dir / "exports" / "dump.bin";
    std::ifstream in(saved, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, c.Bytes(0x2000, 256));
    EXPECT_EQ(c.One("LM dump.bin,9000"), "256 bytes loaded to $00009000");
    EXPECT_EQ(c.Bytes(0x9000, 256), c.Bytes(0x2000, 256));
    EXPECT_EQ(c.One("LM " + saved.string() + ",A000"), "256 bytes loaded to $0000A000");

    // Names with commas split at the last one; paths that leave the folder are refused, links too.
    EXPECT_EQ(c.One("SM a,b.bin,2000 2003"), "4 bytes saved.");
    EXPECT_TRUE(fs::exists(m_dir / "exports" / "a,b.bin"));
    std::ofstream(m_dir / "outside" / "secret") << "keep";
    fs::create_symlink(m_dir / "outside" / "secret", m_dir / "exports" / "link");
    fs::create_symlink(m_dir / "outside", m_dir / "exports" / "away");
    const std::vector<uint8_t> before = c.ram;
    for (const std::string& row : std::vector<std::string>{
             "LM ../outside/secret,0", "LM " + (m_dir / "outside" / "secret").string() + ",0", "LM link,0",
             "LM away/secret,0", "SM ../outside/secret,0 3", "SM " + (m_dir / "outside" / "new").string() + ",0 3",
             "SM away/secret,0 3", "SM away/new,0 3"}) {
        const std::string line = c.One(row);
        EXPECT_NE(line.find("is outside the console's file folder"), std::string::npos) << row << ": " << line;
    }
    EXPECT_EQ(c.ram, before);
    std::ifstream secret(m_dir / "outside" / "secret");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(secret)), std::istreambuf_iterator<char>()), "keep");
    EXPECT_FALSE(fs::exists(m_dir / "outside" / "new"));

    std::ofstream(m_dir / "exports" / "empty.bin").close();
    EXPECT_EQ(c.One("LM empty.bin,0"), "Error: file is empty");
}

}  // namespace

namespace {

TEST_F(ArBlockCommands, OsListingsNeedABootedOsExceptExceptions)
{
    BlockConsole c(m_dir / "exports");
    for (const char* row : {"EXECBASE", "AVAIL", "LIBS", "LIBRARIES", "DEVICES", "RESOURCES", "TASKS", "PORTS", "INTS",
                            "INTERRUPTS", "KICKVER"})
        EXPECT_EQ(c.Run(row), std::vector<std::string>{"Error: ExecBase unavailable (no OS booted?)"}) << row;
    c.ram[7] = 0x11;  // odd
    EXPECT_EQ(c.One("LIBS"), "Error: ExecBase unavailable (no OS booted?)");
    // Vector 3 points outside the ROM, vector 4 into it, vector 5 is 0: only a ROM named so counts.
    std::fill(c.ram.begin(), c.ram.end(), uint8_t{0});
    c.ram[0x0F] = 0x40;
    c.ram[0x11] = 0xF8;
    std::vector<std::string> rows = c.Run("EXCEPTIONS");
    ASSERT_EQ(rows.size(), 2u + 18 + 16);
    EXPECT_EQ(rows[0], "VEC  NUM  NAME               ADDRESS");
    EXPECT_EQ(rows[3], "$0C  03   Address Error      $00000040");
    EXPECT_EQ(rows.back(), "$BC  47   TRAP #15           $00000000");
    c.memory.SetBufferRegions({{c.ram.data(), 0, uint32_t(c.ram.size()), "chip", true},
                               {c.rom.data(), 0xF80000, uint32_t(c.rom.size()), "kickstart ROM", false}});
    rows = c.Run("EXCEPTIONS");
    EXPECT_EQ(rows[3], "$0C  03   Address Error      $00000040 [hooked]");
    EXPECT_EQ(rows[4], "$10  04   Illegal Instruct.  $00F80000");
    EXPECT_EQ(rows[5], "$14  05   Zero Divide        $00000000");
}

}  // namespace
