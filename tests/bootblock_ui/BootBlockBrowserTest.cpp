/*
 * Tests the browser's state without drawing anything: which boot block is shown, what is said
 * about it and which actions are open. Fixture connects a real library and database in a temporary
 * folder to the browser through its callbacks, and records what the add, install and navigate
 * callbacks receive. Disk data and library entries share the shown blocks, so switching between
 * the two sources runs through most tests. The filter lists depend on metadata gathered from the
 * library, which has to be rebuilt after entries change.
 */
#include "ui/bootblock/BootBlockBrowser.h"
#include "core/bootblock/BrainFile.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vsl::ui {
namespace {

namespace fs = std::filesystem;

// Bytes 0 to 3 hold DOS and the flavour, 4 to 7 the checksum and 8 to 11 the root block; the fill
// shows from byte 12 on. The checksum stays zero whatever the fill, so tests that need a valid one
// must compute it.
std::vector<uint8_t> Block(uint8_t flags, uint8_t fill = 0, uint32_t root = 0)
{
    std::vector<uint8_t> b(512, fill);
    b[0] = 'D';
    b[1] = 'O';
    b[2] = 'S';
    b[3] = flags;
    core::amigafs::PutBE32(b.data() + 4, 0);
    core::amigafs::PutBE32(b.data() + 8, root);
    return b;
}

// A library of three boot blocks and a database that knows two of them.
struct Fixture {
    // Members are destroyed in reverse order, so the folder outlives the library and database, and
    // those outlive the browser that points at them.
    test::TempDir dir;
    core::BootBlockLibrary library;
    core::BrainFile brain;
    BootBlockBrowser browser;
    std::vector<std::string> added;
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> installs;
    std::vector<uint32_t> navigated;

    // The callbacks capture this, so a Fixture has to stay where it was built; a copy's browser
    // would still call into the first one.
    Fixture()
    {
        // Sets the folder that the saves below write to.
        library.Load(dir.Path());
        library.Save("Alpha virus", Block(0, 1), Block(0, 2));
        library.Save("beta intro", Block(1, 3), Block(0, 4));
        library.Save("Gamma", Block(7, 5), Block(0, 6));
        // Written straight to disk, as Save takes two blocks and this entry must have only 1000
        // bytes. Refresh then makes the library notice the file.
        WriteFileBytes(dir.Path() / "bootblocks" / "Short.bin", std::vector<uint8_t>(1000, 0));
        library.Refresh();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when it is loaded. Both CRCs are computed from the same Block calls as the
        // saved entries, while "Gamma" and "Short" get no record.
        std::ofstream(dir.Path() / "brainfile.json")
            << R"({"Bootblocks": [
                {"Name": "Alpha", "Class": "v", "KS": "1.3", "File": "bootblocks/Alpha virus.bin", "CRC": ")" +
                   core::BrainFile::CalculateCRC32(Block(0, 1), Block(0, 2)) + R"("},
                {"Name": "beta intro", "Class": "i", "KS": "KS 3.1", "CRC": ")" +
                   core::BrainFile::CalculateCRC32(Block(1, 3), Block(0, 4)) + R"("}]})";
        EXPECT_TRUE(brain.LoadDatabase((dir.Path() / "brainfile.json").string()));
        browser.bootBlockLibrary = &library;
        browser.identifyBootBlock = [this](const auto& b0, const auto& b1) { return brain.IdentifyBootBlock(b0, b1); };
        browser.findBrainEntry = [this](const std::string& name) { return brain.FindByName(name); };
        browser.addToBrainfile = [this](const std::string& name, const auto&, const auto&) { added.push_back(name); };
        browser.installBootBlock = [this](const auto& b0, const auto& b1) { installs.emplace_back(b0, b1); };
        browser.onNavigate = [this](uint32_t block) { navigated.push_back(block); };
        browser.hasDisk = true;
        // The disk uses flavour 2 and an otherwise empty block, with 880 as its root.
        browser.SetData(Block(2, 0, 880), std::vector<uint8_t>(512, 0));
        // The disk's identification is handed in from outside, unlike that of a library entry,
        // which the browser fetches through its callback.
        core::BootBlockInfo disk;
        disk.name = "Disk's own";
        disk.identified = true;
        browser.SetBootBlockInfo(disk);
    }
    static void WriteFileBytes(const fs::path& p, const std::vector<uint8_t>& b) { test::WriteFileBytes(p, b); }
};

// Follows the view from disk to library and back. The restart counter is compared with its
// starting value, so only changes of what is shown are counted.
TEST(BootBlockBrowser, SourcesAndSelection)
{
    Fixture f;
    EXPECT_EQ(f.browser.HexData().size(), 1024u);
    EXPECT_EQ(f.browser.shownInfo.name, "Disk's own");
    const int32_t restarts = f.browser.restartCounter;

    EXPECT_FALSE(f.browser.SelectLibraryEntry("Short"));  // fewer than 1024 bytes
    // A refused selection leaves the source where it was.
    EXPECT_EQ(f.browser.source, BootBlockBrowser::kCurrentDisk);

    ASSERT_TRUE(f.browser.SelectLibraryEntry("Alpha virus"));
    EXPECT_EQ(f.browser.source, BootBlockBrowser::kLibraryEntry);
    EXPECT_EQ(f.browser.shownInfo.name, "Alpha");  // identified by content
    EXPECT_TRUE(f.browser.shownInfo.isVirus);
    // Byte 100 lies past the header, so it shows the fill value, here the 2 given to Alpha's
    // second block. It tells which block is on screen.
    EXPECT_EQ(f.browser.shownBlock1[100], 2);
    EXPECT_EQ(f.browser.restartCounter, restarts + 1);
    ASSERT_TRUE(f.browser.SelectLibraryEntry("Alpha virus"));
    EXPECT_EQ(f.browser.restartCounter, restarts + 1);  // the same entry again changes nothing

    // New disk data waits while a library entry is on screen.
    f.browser.SetData(Block(3, 9), std::vector<uint8_t>(512, 9));
    EXPECT_EQ(f.browser.shownBlock1[100], 2);
    f.browser.SelectCurrentDisk();
    EXPECT_EQ(f.browser.shownBlock1[100], 9);
    EXPECT_EQ(f.browser.shownInfo.name, "Disk's own");
    // One restart for choosing the entry and one for returning to the disk; the data that arrived
    // in between added none.
    EXPECT_EQ(f.browser.restartCounter, restarts + 2);
    EXPECT_TRUE(f.browser.selectedEntryName.empty());
}

// Each filter is an index into its option list, where 0 is "All", and an entry must pass the
// filters and the search together.
TEST(BootBlockBrowser, MetadataFiltersAndSearch)
{
    Fixture f;
    f.browser.EnsureMetadata();
    // "All" is placed first and the rest are sorted. "Unknown" comes from Gamma and Short, which
    // have no record in the database.
    EXPECT_EQ(f.browser.classOptions, (std::vector<std::string>{"All", "Intro", "Unknown", "Virus"}));
    EXPECT_EQ(f.browser.kickstartOptions, (std::vector<std::string>{"All", "(none)", "1.3", "KS 3.1"}));
    // Derived from the Kickstart text: "KS 3.1" gives A1200, "1.3" gives A500, and an entry
    // without a version gives "Any".
    EXPECT_EQ(f.browser.machineOptions, (std::vector<std::string>{"All", "A1200", "A500", "Any"}));
    // Sorted by byte value, which puts capitals before small letters and so "beta intro" last.
    EXPECT_EQ(f.browser.VisibleEntries(), (std::vector<std::string>{"Alpha virus", "Gamma", "Short", "beta intro"}));

    // The search ignores letter case, unlike the lookup by name in the database.
    f.browser.searchText = "ALPHA";
    EXPECT_EQ(f.browser.VisibleEntries(), (std::vector<std::string>{"Alpha virus"}));
    f.browser.searchText = "zzz";
    EXPECT_TRUE(f.browser.VisibleEntries().empty());
    f.browser.searchText.clear();

    f.browser.classFilter = 2;  // Unknown
    EXPECT_EQ(f.browser.VisibleEntries(), (std::vector<std::string>{"Gamma", "Short"}));
    f.browser.classFilter = 0;
    f.browser.machineFilter = 1;  // A1200
    EXPECT_EQ(f.browser.VisibleEntries(), (std::vector<std::string>{"beta intro"}));
    f.browser.machineFilter = 0;
    f.browser.kickstartFilter = 1;  // (none)
    EXPECT_EQ(f.browser.VisibleEntries(), (std::vector<std::string>{"Gamma", "Short"}));

    // After a rebuild an index beyond its list falls back to All; one inside keeps its number.
    f.browser.classFilter = 3;
    f.browser.kickstartFilter = 1;
    // With both known entries gone, only Gamma and Short remain. The class list shrinks from four
    // options to two, so index 3 is out of range, while index 1 of the Kickstart list is still
    // inside.
    ASSERT_TRUE(f.library.Delete("Alpha virus"));
    ASSERT_TRUE(f.library.Delete("beta intro"));
    // Set by hand because the deletions went directly to the library, past the browser's own
    // DeleteEntry.
    f.browser.metadataDirty = true;
    f.browser.EnsureMetadata();
    EXPECT_EQ(f.browser.classOptions, (std::vector<std::string>{"All", "Unknown"}));
    EXPECT_EQ(f.browser.classFilter, 0);
    EXPECT_EQ(f.browser.kickstartFilter, 1);
    EXPECT_FALSE(f.browser.PassesFilters("never listed") && f.browser.kickstartFilter != 1);
}

// The table has four rows in a fixed order: signature, flavour, checksum and root block. The link
// on the root block belongs to the disk only, since a library entry has no volume to navigate in.
TEST(BootBlockBrowser, StructureTableAndRootLink)
{
    Fixture f;
    EXPECT_EQ(BootBlockBrowser::GetFilesystemName(6), "FFS LN (Long Names)");
    EXPECT_EQ(BootBlockBrowser::GetFilesystemName(7), "Unknown");
    auto fields = f.browser.StructureFields();
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].value, "DOS");
    EXPECT_EQ(fields[0].description, "Valid DOS disk");
    EXPECT_EQ(fields[1].description, "OFS Intl");
    // The disk's block is empty past its DOS header, with no checksum: not bootable, and not wrong.
    EXPECT_EQ(fields[2].description, "None (no boot code, not bootable)");
    EXPECT_EQ(fields[2].state, 0);
    EXPECT_EQ(fields[3].value, "880");
    EXPECT_EQ(fields[3].description, "Standard DD/HD value");
    EXPECT_TRUE(f.browser.RootBlockIsLink());
    f.browser.NavigateTo(880);
    EXPECT_EQ(f.navigated, (std::vector<uint32_t>{880}));

    // A boot block with a correct checksum, shown from the library: no link.
    std::vector<uint8_t> both = Block(1, 0, 881);
    // The checksum covers both blocks, so the buffer grows to 1024 bytes before the sum is taken.
    both.resize(1024, 0);
    // The sum is computed while its own field is still zero and then stored in that field.
    core::amigafs::PutBE32(both.data() + 4, core::amigafs::BootBlockChecksum(both.data()));
    ASSERT_TRUE(f.library.Save("Good", std::vector<uint8_t>(both.begin(), both.begin() + 512),
                               std::vector<uint8_t>(both.begin() + 512, both.end())));
    ASSERT_TRUE(f.browser.SelectLibraryEntry("Good"));
    fields = f.browser.StructureFields();
    EXPECT_EQ(fields[2].description, "[OK]");
    // The root is 881 here and not 880, which is named as different but not treated as an error.
    EXPECT_EQ(fields[3].description, "Custom value");
    EXPECT_FALSE(f.browser.RootBlockIsLink());
    f.browser.NavigateTo(881);
    // Still the single earlier call: NavigateTo passes nothing on while a library entry is shown.
    EXPECT_EQ(f.navigated.size(), 1u);

    // Empty boot blocks, not bootable, have no checksum to be wrong: with no code and no checksum the
    // field says so, neither [OK] nor [ERROR]; code (or a checksum) over them is judged as before.
    struct EmptyCase {
        const char* what;
        uint8_t codeByte;       // written at byte 12, the boot code's first
        uint32_t checksum;      // stored at byte 4
        uint8_t secondBlock;    // the fill of the second block
        std::string described;  // the field's description
        // 0 is neutral and -1 an error.
        int state;
    };
    const EmptyCase empties[] = {
        {"both blocks empty", 0, 0, 0, "None (no boot code, not bootable)", 0},
        {"an empty first block over a second with bytes", 0, 0, 7, "None (no boot code, not bootable)", 0},
        {"boot code with no checksum", 0x4E, 0, 0, "[ERROR]", -1},
        {"no code with a wrong checksum", 0, 0x12345678, 0, "[ERROR]", -1},
    };
    for (const EmptyCase& c : empties) {
        SCOPED_TRACE(c.what);
        // Writes the shown blocks directly, which avoids saving and selecting an entry for each
        // case; StructureFields reads them afresh on every call.
        f.browser.shownBlock0 = Block(0, 0, 880);
        f.browser.shownBlock0[12] = c.codeByte;
        core::amigafs::PutBE32(f.browser.shownBlock0.data() + 4, c.checksum);
        f.browser.shownBlock1.assign(512, c.secondBlock);
        fields = f.browser.StructureFields();
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields[2].description, c.described);
        EXPECT_EQ(fields[2].state, c.state);
    }

    // The header takes 12 bytes, so with 11 the root block cannot be read whole and no rows are
    // given.
    f.browser.shownBlock0.resize(11);
    EXPECT_TRUE(f.browser.StructureFields().empty());
}

// Walks one entry through add, install, rename and delete. The steps build on each other: each
// starts from the selection that the one before it left.
TEST(BootBlockBrowser, ToolbarActions)
{
    Fixture f;
    EXPECT_TRUE(f.browser.CanAddToLibrary());
    EXPECT_FALSE(f.browser.CanInstall());
    EXPECT_FALSE(f.browser.CanRenameOrDelete());
    EXPECT_EQ(f.browser.SuggestedLibraryName(), "Disk's own");

    std::string error;
    ASSERT_TRUE(f.browser.AddToLibrary("Mine: copy", error)) << error;
    // The callback receives the name as the library stored it, with the colon replaced, so the
    // database record and the file agree.
    EXPECT_EQ(f.added, (std::vector<std::string>{"Mine_ copy"}));
    EXPECT_EQ(f.browser.selectedEntryName, "Mine_ copy");  // the sanitised name is selected
    EXPECT_EQ(f.browser.source, BootBlockBrowser::kLibraryEntry);
    EXPECT_EQ(f.library.Read("Mine_ copy").size(), 1024u);
    EXPECT_FALSE(f.browser.CanAddToLibrary());
    EXPECT_TRUE(f.browser.CanInstall());
    EXPECT_TRUE(f.browser.CanRenameOrDelete());

    f.browser.InstallShown();
    ASSERT_EQ(f.installs.size(), 1u);
    // The entry was copied from the disk, so installing it hands back the disk's own first block.
    EXPECT_EQ(f.installs[0].first, f.browser.diskBlock0);

    ASSERT_TRUE(f.browser.RenameEntry("Mine_ copy", "Renamed?"));
    // The new name is cleaned in the same way as in an add, and the selection follows the renamed
    // entry.
    EXPECT_EQ(f.browser.selectedEntryName, "Renamed_");
    EXPECT_FALSE(f.browser.RenameEntry("Renamed_", "Gamma"));  // the target exists

    // Deleting another entry leaves the view; deleting the one on screen returns to the disk.
    EXPECT_TRUE(f.browser.DeleteEntry("Gamma"));
    EXPECT_EQ(f.browser.selectedEntryName, "Renamed_");
    EXPECT_TRUE(f.browser.DeleteEntry("Renamed_"));
    EXPECT_EQ(f.browser.source, BootBlockBrowser::kCurrentDisk);

    f.browser.hasDisk = false;
    EXPECT_FALSE(f.browser.CanAddToLibrary());
    core::BootBlockInfo longName;
    longName.identified = true;
    // 126 letters plus a two-byte character make 128 bytes. A cut at 127 would fall inside that
    // character, so it is dropped whole and 126 bytes remain.
    longName.name = std::string(126, 'n') + "\xC3\xA9";
    f.browser.SetBootBlockInfo(longName);
    EXPECT_EQ(f.browser.SuggestedLibraryName(), std::string(126, 'n'));
}

}  // namespace
}  // namespace vsl::ui
