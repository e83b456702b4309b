// The system files finder without a frame: folders from a made-up environment, what a search finds
// (ROMs identified by the real built-in core from made-up files), which ROMs start ticked, the copy
// and the texts the widget shows.

#include "RomFiles.h"

#include "emulator/AmigaEmulator.h"
#include "ui/prefs/SystemFilesFinder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;
using namespace vsl::test;
using vsl::ui::SystemFilesFinder;

namespace {

// Polls until the search's result is taken; false after a generous deadline.
bool WaitForResult(SystemFilesFinder& finder)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!finder.Poll()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A finder wired to a temporary home and ROM folder. The order of the members matters: the paths
// are built from temp, and the emulator is declared before the finder that points to it, so it is
// destroyed after it. The callbacks capture this, so the object must stay where it was built.
struct Finder {
    RomTempFolder temp;
    fs::path home = temp.Path() / "home";
    fs::path kickstarts = home / "Documents" / "FS-UAE" / "Kickstarts";
    fs::path roms = temp.Path() / "emulation";
    vsl::AmigaEmulator emulator;
    SystemFilesFinder finder;

    Finder()
    {
        fs::create_directories(kickstarts);
        fs::create_directories(roms);
        // Every variable but HOME reads as empty, so the default folders can come only from the
        // temporary tree and not from the account that runs the test.
        finder.environment = [this](const std::string& name) { return name == "HOME" ? home.string() : ""; };
        finder.romFolder = [this] { return roms; };
        finder.emulator = &emulator;
        const fs::path core = (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal();
        // The core's path is copied into the callback because it is a local of this constructor,
        // and the callback runs later.
        finder.loadCore = [this, core] { return emulator.LoadCore(core.string()); };
    }
};

}  // namespace

TEST(SystemFilesFinderTest, WithoutAnyFolderASearchFindsNothingAndOffersNoCopy)
{
    SystemFilesFinder finder;
    finder.environment = [](const std::string&) { return std::string(); };
    // Looking up the default folders is part of the first Scan, as the flag checked next shows;
    // nothing has to be called before it.
    finder.Scan();
    EXPECT_TRUE(finder.defaultsFound);
    EXPECT_TRUE(finder.folders.empty());
    ASSERT_TRUE(WaitForResult(finder));
    EXPECT_TRUE(finder.haveScan);
    // A search without folders still delivers a result, an empty one, rather than none.
    ASSERT_NE(finder.Result(), nullptr);
    EXPECT_TRUE(finder.Result()->roms.empty());
    EXPECT_EQ(finder.AlsoFound(), "");
    EXPECT_EQ(finder.CopyButtonLabel(), "Copy");
}

TEST(SystemFilesFinderTest, FindsTicksAndCopiesTheRomsTheRomFolderLacks)
{
    Finder f;
    const fs::path core = (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal();
    if (!fs::exists(core)) GTEST_SKIP() << "the built-in core is not built";
    const std::vector<uint8_t> kick13 = MakeRomBytes(kKick13Crc, 262144, 11);
    const std::vector<uint8_t> kick31 = MakeRomBytes(kKick31A1200Crc, 524288, 12);
    // The file names say nothing useful about the contents, so both ROMs have to be recognised by
    // their bytes.
    WriteBytes(f.kickstarts / "old one.rom", kick13);
    WriteBytes(f.kickstarts / "a1200.bin", kick31);
    WriteBytes(f.roms / "kick34005.A500", kick13);  // already there by its name
    WriteAdf(f.kickstarts / "wb.adf", "Workbench1.3");
    WriteBytes(f.kickstarts / "one.hdf", std::vector<uint8_t>(1024, 0));
    // The ending in capitals must count as a hardfile as well, which makes two.
    WriteBytes(f.kickstarts / "two.HDF", std::vector<uint8_t>(2048, 0));
    WriteBytes(f.kickstarts / "rom.key", {1, 2, 3, 4});

    f.finder.Scan();
    ASSERT_EQ(f.finder.folders.size(), 1u);
    EXPECT_EQ(f.finder.folders[0].whose, "FS-UAE");
    EXPECT_TRUE(f.finder.Scanning());
    ASSERT_TRUE(WaitForResult(f.finder));
    const vsl::core::SystemFileScan& scan = *f.finder.Result();
    ASSERT_EQ(scan.roms.size(), 2u);
    EXPECT_EQ(f.finder.AlsoFound(), "1 AmigaOS disk, 2 hardfiles, rom.key");
    // The order of the found ROMs is not assumed, so each is told apart by its checksum. present
    // and selected run parallel to roms: the one already in the ROM folder starts unticked, the
    // missing one ticked.
    for (size_t i = 0; i < scan.roms.size(); ++i) {
        const bool isKick13 = scan.roms[i].crc32 == kKick13Crc;
        EXPECT_EQ(f.finder.present[i], isKick13 ? 1 : 0) << i;
        EXPECT_EQ(f.finder.selected[i], isKick13 ? 0 : 1) << i;
    }
    EXPECT_EQ(f.finder.CopyButtonLabel(), "Copy 1 ROM");
    // Ticks the ROM that is already there too, so that the copy meets both outcomes: one copied
    // and one already there.
    std::fill(f.finder.selected.begin(), f.finder.selected.end(), 1);
    EXPECT_EQ(f.finder.CopyButtonLabel(), "Copy 2 ROMs");

    f.finder.CopyTicked();
    EXPECT_TRUE(f.finder.copied);
    EXPECT_EQ(vsl::core::RomCopySummary(f.finder.copyResults), "Copied 1, 1 already there.");
    // The copy gets the name that belongs to the ROM, not the a1200.bin of its source.
    EXPECT_EQ(ReadBytes(f.roms / "kick40068.A1200"), kick31);
    EXPECT_EQ(ReadBytes(f.kickstarts / "a1200.bin"), kick31) << "the source is left as it was";
    EXPECT_EQ(f.finder.TickedCount(), 0) << "both are in the ROM folder now";
    EXPECT_EQ(f.finder.CopyButtonLabel(), "Copy");

    // A new result drops the copy's outcome.
    f.finder.Scan();
    ASSERT_TRUE(WaitForResult(f.finder));
    EXPECT_FALSE(f.finder.copied);
    EXPECT_TRUE(f.finder.copyResults.empty());
    EXPECT_EQ(f.finder.TickedCount(), 0) << "nothing is missing from the ROM folder";
}

TEST(SystemFilesFinderTest, AFolderAddedTwiceIsListedOnceAndUntickedFoldersAreNotSearched)
{
    Finder f;
    f.finder.emulator = nullptr;  // no identification: disks and hardfiles are still found
    const fs::path mine = f.temp.Path() / "mine";
    fs::create_directories(mine);
    WriteAdf(mine / "wb.adf", "Workbench3.1");
    WriteAdf(f.kickstarts / "ext.adf", "Extras3.1");
    f.finder.FindDefaultFolders();
    f.finder.AddFolder(mine);
    // AddFolder starts the search by itself, so there is no Scan call before this wait.
    ASSERT_TRUE(WaitForResult(f.finder));
    // One disk comes from the default folder and one from the added folder, so adding a folder
    // keeps the earlier ones in the search.
    EXPECT_EQ(f.finder.AlsoFound(), "2 AmigaOS disks");
    f.finder.AddFolder(mine);
    ASSERT_EQ(f.finder.folders.size(), 2u);
    // A folder the user picked belongs to no known program, so its owner is left empty.
    EXPECT_EQ(f.finder.folders[1].whose, "");
    EXPECT_TRUE(f.finder.Scanning()) << "the second pick still searches";
    ASSERT_TRUE(WaitForResult(f.finder));
    // With both folders unticked the search must still finish and replace the earlier result, so
    // the two disks disappear.
    for (auto& folder : f.finder.folders) folder.use = false;
    f.finder.Scan();
    ASSERT_TRUE(WaitForResult(f.finder));
    EXPECT_EQ(f.finder.Result()->disks.size(), 0u);
    EXPECT_EQ(f.finder.AlsoFound(), "");
}
