// WHDLoad games as the user chooses them: what a choice resolves to (or why not), the volume label,
// the Kickstart images copied from the ROM folder (never over a file), and the launch that boots
// WHDLoad's installation with the game on DH0 for one run.

#include "core/launch/WhdloadLaunch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using vsl::core::WhdloadLaunch;

namespace {

// The temp path is made canonical before names are added, so the expected paths hold whether or
// not links in it get resolved on the way.
class WhdloadLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::weakly_canonical(fs::temp_directory_path()) / ("vsl_whdload_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    // Makes the parent folders too, then fills the file with the letter x. None of these is a real
    // archive, slave or ROM image, so the tests rest on names, kinds and sizes, not on contents.
    fs::path File(const std::string& name, size_t size = 4)
    {
        const fs::path path = root / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path;
    }
    fs::path root;
};

TEST_F(WhdloadLaunchTest, AChoiceResolvesToTheGameOrSaysWhyNot)
{
    File("Turrican.lha");
    File("LOUD.LHA");
    File("Games/Lemmings/Lemmings.slave");
    File("Games/Lemmings.info");
    File("Loose/Alone.info");
    File("Loose/Thing.SLAVE");
    File("notes.txt");
    fs::create_directories(root / "Folder.lha");
    // An .info icon stands for the folder of the same name beside it: Games/Lemmings.info gives
    // Games/Lemmings. Loose/Alone.info has no such folder, so its own folder Loose is the game. A
    // .slave gives the folder it lies in. Upper-case endings count too, and Folder.lha, being a
    // directory, is no archive and keeps its full name as the label.
    const struct {
        fs::path choice;
        fs::path game;
        std::string label;
        bool archive;
    } games[] = {
        {root / "Turrican.lha", root / "Turrican.lha", "Turrican", true},
        {root / "LOUD.LHA", root / "LOUD.LHA", "LOUD", true},
        {root / "Folder.lha", root / "Folder.lha", "Folder.lha", false},
        {root / "Games" / "Lemmings.info", root / "Games" / "Lemmings", "Lemmings", false},
        {root / "Games" / "Lemmings" / "Lemmings.slave", root / "Games" / "Lemmings", "Lemmings", false},
        {root / "Loose" / "Alone.info", root / "Loose", "Loose", false},
        {root / "Loose" / "Thing.SLAVE", root / "Loose", "Loose", false},
    };
    std::string error;
    for (const auto& game : games) {
        const auto source = WhdloadLaunch::Resolve(game.choice, error);
        // Must stop here on failure, as the lines below dereference the result.
        ASSERT_TRUE(source) << game.choice << ": " << error;
        EXPECT_EQ(source->gamePath, game.game) << game.choice;
        EXPECT_EQ(source->label, game.label) << game.choice;
        EXPECT_EQ(source->isArchive, game.archive) << game.choice;
    }
    const struct {
        fs::path choice;
        std::string error;
    } refusals[] = {
        {"", "no WHDLoad archive or directory given"},
        {root / "missing.lha", "no such file or directory: " + (root / "missing.lha").string()},
        {root / "notes.txt",
         "not a WHDLoad archive (.lha, .lzx), game directory, .slave or .info: " + (root / "notes.txt").string()},
    };
    for (const auto& refusal : refusals) {
        EXPECT_FALSE(WhdloadLaunch::Resolve(refusal.choice, error)) << refusal.choice;
        EXPECT_EQ(error, refusal.error);
    }
    EXPECT_EQ(WhdloadLaunch::SanitizeLabel(""), "Game");
    // Seven characters become underscores one for one: comma, colon, slash, backslash, quote, tab
    // and 0x7F. In a filesystem2 line the label stands between separators, so a colon or comma
    // inside it would shift the fields.
    EXPECT_EQ(WhdloadLaunch::SanitizeLabel("A,B:C/D\\E\"F\tG\x7FH"), "A_B_C_D_E_F_G_H");
    EXPECT_EQ(WhdloadLaunch::SanitizeLabel(std::string(40, 'x')), std::string(30, 'x'));
    // The bytes of a UTF-8 letter lie above 0x7F and are kept.
    EXPECT_EQ(WhdloadLaunch::SanitizeLabel("Caf\xC3\xA9"), "Caf\xC3\xA9");
    EXPECT_STREQ(vsl::core::WhdloadPrefsModeName(2), "splash");
    EXPECT_STREQ(vsl::core::WhdloadPrefsModeName(7), "none");
}

TEST_F(WhdloadLaunchTest, KickstartsAreCopiedOnlyWhenTheirSizeIsRightAndNeverOverAFile)
{
    const fs::path roms = root / "roms";
    File("roms/kick34005.A500", 262144);
    // Found under this other name and stored as kick40068.A1200, which the size check below
    // confirms.
    File("roms/amiga-os-310-a1200.rom", 524288);
    File("roms/kick40063.A600", 1000);                   // the wrong size: not taken
    File("payload/Devs/Kickstarts/kick40068.A4000", 3);  // already there: counted, kept
    std::vector<std::string> missing;
    // Three count as installed: kick34005.A500 and kick40068.A1200 are copied, and kick40068.A4000
    // was there before. The missing list gets kick33180.A500, which the ROM folder lacks, and
    // kick40063.A600, whose 1000 bytes are refused.
    EXPECT_EQ(WhdloadLaunch::InstallKickstarts(root / "payload", roms, &missing), 3);
    const std::vector<std::string> expected = {"kick33180.A500", "kick40063.A600"};
    EXPECT_EQ(missing, expected);
    const fs::path kickstarts = root / "payload" / "Devs" / "Kickstarts";
    EXPECT_EQ(fs::file_size(kickstarts / "kick34005.A500"), 262144u);
    EXPECT_EQ(fs::file_size(kickstarts / "kick40068.A1200"), 524288u);
    EXPECT_EQ(fs::file_size(kickstarts / "kick40068.A4000"), 3u);
    EXPECT_FALSE(fs::exists(kickstarts / "kick40063.A600"));
}

TEST_F(WhdloadLaunchTest, TheLaunchBootsTheInstallationWithTheGameOnDh0ForOneRun)
{
    vsl::core::WhdloadSource source;
    source.gamePath = root / "Game.lha";
    source.label = "Game";
    source.isArchive = true;
    vsl::core::EmulatorLaunchProfile base;
    base.modelId = "A1200";
    // This DH0 gives way to the game for the run: its path and its priority of 0 do not reach the
    // profile.
    base.mounts[0].enabled = true;
    base.mounts[0].path = root / "work";
    base.mounts[0].bootPriority = 0;
    base.mounts[1].enabled = true;
    // The same label as the game's. Two volumes of one name would clash, so the profile renames
    // this one to Game_DH1.
    base.mounts[1].volumeLabel = "Game";
    base.mounts[1].path = root / "data";
    const vsl::core::EmulatorLaunchProfile profile =
        WhdloadLaunch::BuildProfile(source, root / "payload", root / "whdsaves", base);
    EXPECT_EQ(profile.modelId, "A1200");
    EXPECT_TRUE(profile.transientOverride);
    EXPECT_FALSE(profile.minimalBootRom);
    EXPECT_EQ(profile.mounts[0].backingType, vsl::core::HostMountBacking::Archive);
    EXPECT_EQ(profile.mounts[0].path, root / "Game.lha");
    EXPECT_TRUE(profile.mounts[0].readOnly);
    // Priority -128 keeps the game and DH1 from being booted, which leaves the WHDLoad volume with
    // its priority 0 to start the machine.
    EXPECT_EQ(profile.mounts[0].bootPriority, -128);
    EXPECT_EQ(profile.mounts[0].source, vsl::core::HostMountSource::WhdloadOverride);
    EXPECT_EQ(profile.mounts[1].volumeLabel, "Game_DH1");
    EXPECT_EQ(profile.mounts[1].bootPriority, -128);
    // Asserted, since indexing an empty vector is undefined.
    ASSERT_EQ(profile.extraVolumesBefore.size(), 1u);
    EXPECT_EQ(profile.extraVolumesBefore[0].device, "WHDLoad");
    EXPECT_EQ(profile.extraVolumesBefore[0].bootPriority, 0);
    ASSERT_EQ(profile.extraVolumesAfter.size(), 1u);
    EXPECT_EQ(profile.extraVolumesAfter[0].volumeLabel, "WHDSaves");
    EXPECT_EQ(profile.extraVolumesAfter[0].path, root / "whdsaves");
}

}  // namespace
