// PR over a real lock store in a scratch folder and made-up memory: what each form prints, what it
// does to the store and its file, trainer and cheat files through the console's file folder, RESCAN
// following a signature that moved, and every refusal leaving the store and its file as they were.

#include "console/ArCommandInterpreter.h"
#include "core/debug/MemoryLocks.h"
#include "core/debug/TrainerFile.h"
#include "tests/console/RecordingConsole.h"
#include "tests/settings/TempFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using vsl::core::ArColor;
using vsl::core::ArHost;
using vsl::core::LockEntry;
using vsl::core::LockMode;
using vsl::core::MemoryLocks;
namespace fs = std::filesystem;

class ProtectCommandsTest : public vsl::test::ScratchFolderTest {
protected:
    ProtectCommandsTest() : ScratchFolderTest("vsl_console_protect", {"files"}) {}
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        locks = std::make_unique<MemoryLocks>((m_dir / "memory_locks.json").string());
        memory.SetBufferRegions({{ram.data(), 0x1000, uint32_t(ram.size()), "chip memory", true}});
        ArHost host;
        host.memoryLocks = locks.get();
        host.getFileFolder = [this] { return m_dir / "files"; };
        host.hasProtectionHooks = [this] { return hooks; };
        host.NotifyDebuggerChanged = [this] { ++notices; };
        console.Start(&memory, std::move(host));
    }
    std::vector<std::string> Ids() const
    {
        std::vector<std::string> ids;
        for (const LockEntry& entry : locks->Entries()) ids.push_back(entry.id);
        return ids;
    }

    std::vector<uint8_t> ram = std::vector<uint8_t>(0x100, 0);
    vsl::core::ArMemoryAccess memory;
    std::unique_ptr<MemoryLocks> locks;
    vsl::test::RecordingConsole console;
    bool hooks = true;
    int notices = 0;
};

TEST_F(ProtectCommandsTest, LocksAreAddedListedSwitchedAndRemoved)
{
    EXPECT_EQ(console.One("PR"), "No memory locks set.");
    EXPECT_EQ(console.One("PR 1010 SET=FF"), "Lock L001 set: forcing $FF at $00001010.");
    EXPECT_EQ(console.One("pr 1020 set=100 size=16 Energy bar"), "Lock L002 set: forcing $0100 at $00001020.");
    EXPECT_EQ(console.One("PR 1030 BLOCK LEN=10"), "Lock L003 set: blocking 16 byte(s) at $00001030.");
    EXPECT_EQ(console.One("PR 1040 block len=!10 two words"), "Lock L004 set: blocking 10 byte(s) at $00001040.");
    EXPECT_EQ(notices, 4);
    EXPECT_EQ(locks->Find("L004")->desc, "two words");
    EXPECT_EQ(locks->Find("L003")->desc, "block $00001030");
    EXPECT_TRUE(locks->Find("L001")->enabled);

    const std::vector<std::string> rows = console.Run("PR");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], "Id    On   Mode   Address    Size  Value      State            Description");
    EXPECT_EQ(rows[1], std::string(rows[0].size(), '-'));
    EXPECT_EQ(rows[2], "L001  on   set    $00001010  1     $FF        resolved         set $00001010");
    EXPECT_EQ(rows[3], "L002  on   set    $00001020  2     $0100      resolved         Energy bar");
    EXPECT_EQ(rows[5], "L004  on   block  $00001040  10    -          resolved         two words");
    ASSERT_EQ(console.out[2].spans.size(), 1u);
    EXPECT_EQ(console.out[2].spans[0].start, 18u);
    EXPECT_EQ(console.out[2].spans[0].length, 9u);
    EXPECT_EQ(console.out[2].spans[0].color, ArColor::Address);

    // A core without protection hooks earns a note under the list and under an add.
    hooks = false;
    EXPECT_EQ(console.Run("PR").back().rfind("Note: this PuAE core has no protection hooks", 0), 0u);
    EXPECT_EQ(console.Run("PR 1050 SET=1").back(),
              "Note: this PuAE core has no protection hooks - rebuild it with scripts/build_puae, or the lock will "
              "have no effect.");
    hooks = true;

    EXPECT_EQ(console.One("PR OFF L002"), "Lock L002 disabled.");
    EXPECT_FALSE(locks->Find("L002")->enabled);
    EXPECT_EQ(console.One("PR ON L002"), "Lock L002 enabled.");
    EXPECT_EQ(console.One("PR DEL L005"), "Lock L005 removed.");
    EXPECT_EQ(console.One("PR DEL 1035"), "Removed 1 lock(s) at $00001035.");
    EXPECT_EQ(Ids(), (std::vector<std::string>{"L001", "L002", "L004"}));

    // A patch applied in memory is written back before CLEAR removes it.
    LockEntry patch;
    patch.mode = LockMode::Patch;
    patch.anchor.addr = 0x1080;
    patch.bytes = {0x4E, 0x71};
    ram[0x80] = 0x12;
    ram[0x81] = 0x34;
    const std::string id = locks->Add(patch);
    EXPECT_EQ(console.One("PR ON " + id), fmt::format("Lock {} enabled.", id));
    EXPECT_EQ(ram[0x80], 0x4E);
    EXPECT_EQ(console.One("PR CLEAR"), "All memory locks removed.");
    EXPECT_EQ(ram[0x80], 0x12);
    EXPECT_EQ(ram[0x81], 0x34);
    EXPECT_TRUE(locks->Entries().empty());
    EXPECT_EQ(vsl::test::ReadText(m_dir / "memory_locks.json"), "[]");
}

TEST_F(ProtectCommandsTest, RefusalsLeaveTheStoreAndItsFileAsTheyWere)
{
    console.Run("PR 1010 SET=5");
    const std::string file = vsl::test::ReadText(m_dir / "memory_locks.json");
    const int noticesBefore = notices;
    const char* usage = "Usage: PR (<addr> BLOCK|SET=<value> | DEL <addr> | ON|OFF <id> | CLEAR | RESCAN | "
                        "LOAD|SAVE|IMPORT <path>)";
    const char* addUsage = "Usage: PR <addr> BLOCK (LEN=<n>) | PR <addr> SET=<value> (SIZE=8|16|32)";
    const struct {
        const char* line;
        std::string error;
    } refusals[] = {
        {"PR nowhere", usage},
        {"PR 1234", addUsage},
        {"PR 1234 SIZE=16", addUsage},
        {"PR 1234 SET=100", "Error: $100 does not fit in 8 bits"},
        {"PR 1234 SET=10000 SIZE=16", "Error: $10000 does not fit in 16 bits"},
        {"PR 1234 SET=lots", "Error: 'lots' is not a value"},
        {"PR 1234 BLOCK LEN=0", "Error: LEN must be at least 1"},
        {"PR 1234 SIZE=12", "Error: SIZE must be 8, 16 or 32"},
        {"PR ON", "Usage: PR ON <id>"},
        {"pr off", "Usage: PR OFF <id>"},
        {"PR ON L999", "Error: no entry 'L999'"},
        {"PR DEL", "Usage: PR DEL <addr|id>"},
        {"PR DEL xyz", "Usage: PR DEL <addr|id>"},
        {"PR DEL 1F00", "Error: no lock at $00001F00"},
        {"PR LOAD", "Usage: PR LOAD <path>"},
        {"PR SAVE", "Usage: PR SAVE <path>"},
        {"PR IMPORT", "Usage: PR IMPORT <path>"},
        {"PR LOAD missing.json", fmt::format("Error: cannot open file")},
    };
    for (const auto& refusal : refusals) {
        EXPECT_EQ(console.One(refusal.line), refusal.error) << refusal.line;
        EXPECT_EQ(console.out.at(0).spans.at(0).color, ArColor::Error) << refusal.line;
        EXPECT_EQ(Ids(), std::vector<std::string>{"L001"}) << refusal.line;
        EXPECT_EQ(vsl::test::ReadText(m_dir / "memory_locks.json"), file) << refusal.line;
    }
    EXPECT_EQ(notices, noticesBefore);

    // Without machine memory: RESCAN refuses and changes nothing.
    memory.SetRegions({});
    EXPECT_EQ(console.One("PR RESCAN"), "Error: no memory (is the emulator running?)");
    EXPECT_EQ(vsl::test::ReadText(m_dir / "memory_locks.json"), file);

    vsl::test::RecordingConsole bare;
    bare.Start(&memory, ArHost{});
    EXPECT_EQ(bare.One("PR"), "Error: memory locks unavailable");
}

TEST_F(ProtectCommandsTest, TrainerAndCheatFilesReplaceTheLocksAllDisabled)
{
    const fs::path files = m_dir / "files";
    EXPECT_EQ(console.One("PR SAVE empty.json"), "Saved 0 lock(s) to empty.json.");
    EXPECT_EQ(vsl::test::ReadText(files / "empty.json"),
              "{\n  \"entries\": [],\n  \"format\": \"vislanto-trainer\",\n  \"version\": 1\n}");

    console.Run("PR 1010 SET=5 Lives");
    console.Run("PR 1020 BLOCK LEN=4");
    EXPECT_EQ(console.One("PR SAVE game.json"), "Saved 2 lock(s) to game.json.");
    console.Run("PR CLEAR");
    console.Run("PR 1090 SET=1");
    const std::vector<std::string> loaded = console.Run("PR LOAD game.json");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], "Loaded 2 entries from game.json - all disabled; review, then PR ON <id>.");
    ASSERT_EQ(locks->Entries().size(), 2u);
    EXPECT_EQ(locks->Entries()[0].desc, "Lives");
    EXPECT_FALSE(locks->Entries()[0].enabled);
    EXPECT_EQ(locks->Entries()[0].resolved, 0x1010u);

    // A file of the other kind is refused by the word's reader and the locks stay.
    std::ofstream(files / "game.cht") << "cheats = 3\ncheat0_address = 0x1000\ncheat0_value = 9\n"
                                         "cheat1_address = 0x1001\ncheat1_memory_search_size = 4\n"
                                         "cheat2_address = 2\ncheat2_cheat_type = 2\n";
    const std::string before = vsl::test::ReadText(m_dir / "memory_locks.json");
    EXPECT_EQ(console.One("PR LOAD game.cht")
                  .rfind(fmt::format("Error: {} is not valid JSON (", fs::canonical(files / "game.cht").string()), 0),
              0u);
    EXPECT_EQ(console.One("PR IMPORT game.json"), "Error: no key = value pairs found - is this a .cht file?");
    EXPECT_EQ(vsl::test::ReadText(m_dir / "memory_locks.json"), before);

    const std::vector<std::string> imported = console.Run("PR IMPORT game.cht");
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_EQ(imported[0], "Loaded 2 entries from game.cht - all disabled; review, then PR ON <id>.");
    EXPECT_EQ(imported[1], "  1 cheat(s) skipped: no Amiga equivalent.");
    EXPECT_EQ(console.out[1].spans.at(0).color, ArColor::Heading);
    ASSERT_EQ(locks->Entries().size(), 2u);
    EXPECT_EQ(locks->Entries()[1].size, 2);

    // One entry: "entry"; a refused entry is named as a warning; an empty trainer removes every lock.
    std::ofstream(files / "one.json") << R"({"entries":[{"mode":"set","anchor":{"addr":"0x1010"}},{"mode":"x"}]})";
    const std::vector<std::string> one = console.Run("PR LOAD one.json");
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0], "Loaded 1 entry from one.json - all disabled; review, then PR ON <id>.");
    EXPECT_EQ(one[1].rfind("  warnings: ", 0), 0u);
    console.Run("PR LOAD empty.json");
    EXPECT_TRUE(locks->Entries().empty());
}

TEST_F(ProtectCommandsTest, RescanFindsASignatureAfterTheProgramMoved)
{
    const std::vector<uint8_t> code = {0x4E, 0xB9, 0x12, 0x34, 0x56, 0x78, 0x53, 0x39};
    std::copy(code.begin(), code.end(), ram.begin() + 0x40);
    std::ofstream(m_dir / "files" / "sig.json")
        << R"({"entries":[{"mode":"set","size":1,"value":3,"anchor":{"kind":"signature","pattern":"4EB9 ?? ?? ?? ?? 5339","target_offset":2}}]})";
    console.Run("PR LOAD sig.json");
    ASSERT_EQ(locks->Entries().size(), 1u);
    EXPECT_EQ(locks->Entries()[0].resolved, 0x1042u);

    // The program loads elsewhere: the old place is cleared, the code is further on.
    std::fill(ram.begin() + 0x40, ram.begin() + 0x48, 0);
    std::copy(code.begin(), code.end(), ram.begin() + 0xA0);
    EXPECT_EQ(console.One("PR RESCAN"), "Re-resolved 1 lock(s): 1 resolved, 0 not.");
    EXPECT_EQ(locks->Entries()[0].resolved, 0x10A2u);

    // Twice in memory: ambiguous, listed without an address and with the reason under the table.
    std::copy(code.begin(), code.end(), ram.begin() + 0x10);
    EXPECT_EQ(console.One("PR RESCAN"), "Re-resolved 1 lock(s): 0 resolved, 1 not.");
    const std::vector<std::string> rows = console.Run("PR");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].substr(18, 10), "-         ");
    EXPECT_EQ(rows[3].rfind("  L001: ", 0), 0u) << rows[3];
}

}  // namespace
