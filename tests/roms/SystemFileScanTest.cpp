// The search for system files and the ROM knowledge it uses, over folders of made-up files that the
// real built-in core identifies by their checksums.

#include "RomFiles.h"

#include "core/launch/MachineRoms.h"
#include "core/launch/SystemFileScan.h"
#include "emulator/KickstartRoms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace fs = std::filesystem;
using namespace vsl::core;
using namespace vsl::test;

namespace {

// The fatal gtest macros return without a value and cannot be used here, so this records a plain
// failure and returns the empty identifier. The caller has to stop itself with ASSERT_TRUE.
RomIdentifier NeedIdentifier()
{
    RomIdentifier identify = CoreIdentifier();
    if (!identify) ADD_FAILURE() << "the built-in core is not built or cannot identify ROMs";
    return identify;
}

// File names alone, so that expected lists need not contain the random name of the temporary
// folder.
std::vector<std::string> Names(const std::vector<fs::path>& paths)
{
    std::vector<std::string> names;
    for (const fs::path& path : paths) names.push_back(path.filename().string());
    return names;
}

}  // namespace

// Builds one tree in which each kind of system file has look-alikes that must be left out, then
// checks what the scan keeps and in which order.
TEST(SystemFileScanTest, FindsRomsByContentKeysSystemDisksAndHardfiles)
{
    const RomIdentifier identify = NeedIdentifier();
    ASSERT_TRUE(identify);
    RomTempFolder temp;
    const fs::path root = temp.Path();
    fs::create_directories(root / "Kickstarts" / "old");
    fs::create_directories(root / "Disks");
    // ROMs under names that say nothing, one of them twice (the smaller file stays).
    WriteBytes(root / "Kickstarts" / "a.bin", MakeRomBytes(kKick31A1200Crc, 524288, 1));
    WriteBytes(root / "Kickstarts" / "old" / "zz", MakeRomBytes(kKick13Crc, 262144, 2));
    // Seeds 1 and 3 give different bytes with the same CRC, so the two files count as one ROM by
    // checksum, not by comparing bytes.
    WriteBytes(root / "Kickstarts" / "copy-of-a.rom", MakeRomBytes(kKick31A1200Crc, 524288, 3));
    // Not offered or not known: random bytes, a ROM's bytes in an archive's name, a too small file.
    WriteBytes(root / "Kickstarts" / "random.rom", MakeRomBytes(0x12345678, 524288, 4));
    // The bytes carry the CRC of a known Kickstart, so the name is what has to keep this file out.
    WriteBytes(root / "Kickstarts" / "kick.zip", MakeRomBytes(kKick204Crc, 524288, 5));
    // One byte below 128 KiB (131072). The CRC is a known one, so the size has to rule it out.
    WriteBytes(root / "Kickstarts" / "small.rom", MakeRomBytes(kKick13Crc, 131071, 6));
    // The key file is found in upper case, while the next name, with a further suffix, is not
    // taken for one.
    WriteBytes(root / "Kickstarts" / "ROM.KEY", {1, 2, 3});
    WriteBytes(root / "Kickstarts" / "rom.key.old", {1, 2, 3});
    WriteAdf(root / "Disks" / "wb.adf", "WORKBENCH3.1");
    // Same size and layout as wb.adf, so the volume name in the root block is the difference that
    // counts.
    WriteAdf(root / "Disks" / "game.adf", "Turrican");
    // One byte more than the 901120 of the other two images.
    WriteAdf(root / "Disks" / "extras-bad-size.adf", "Extras", 901121);
    // Hardfiles are listed by extension in either case, even when empty; the .hdz beside it is not
    // listed.
    WriteBytes(root / "Disks" / "Work.HDF", {});
    WriteBytes(root / "Disks" / "work.hdz", {});

    const SystemFileScan scan = ScanForSystemFiles(root, identify, ScanLimits{});
    ASSERT_EQ(scan.roms.size(), 2u);
    EXPECT_EQ(scan.roms[0].crc32, kKick13Crc) << "the older release comes first";
    EXPECT_EQ(scan.roms[0].VersionLabel(), "Kickstart 1.3 (rev 34.5)");
    EXPECT_EQ(CanonicalRomName(scan.roms[0]), "kick34005.A500");
    EXPECT_EQ(scan.roms[1].crc32, kKick31A1200Crc);
    EXPECT_EQ(CanonicalRomName(scan.roms[1]), "kick40068.A1200");
    EXPECT_EQ(Names(scan.keyFiles), std::vector<std::string>{"ROM.KEY"});
    ASSERT_EQ(scan.disks.size(), 1u);
    EXPECT_EQ(scan.disks[0].path.filename(), "wb.adf");
    EXPECT_EQ(scan.disks[0].volume, "WORKBENCH3.1");
    ASSERT_EQ(scan.hardfiles.size(), 1u);
    EXPECT_EQ(scan.hardfiles[0].path.filename(), "Work.HDF");
    EXPECT_FALSE(scan.stopped);

    // The same tree merged into itself changes no list and counts its entries twice.
    SystemFileScan merged = scan;
    // Covers the duplicate rules of MergeScan: ROMs, keys and disks already in the list are not
    // added again.
    MergeScan(merged, scan);
    EXPECT_EQ(merged.roms.size(), 2u);
    EXPECT_EQ(merged.keyFiles.size(), 1u);
    EXPECT_EQ(merged.disks.size(), 1u);
    EXPECT_EQ(merged.entries, 2 * scan.entries);
}

TEST(SystemFileScanTest, LimitsAndRootsThatAreNoFolders)
{
    RomTempFolder temp;
    for (int i = 0; i < 5; ++i) WriteBytes(temp.Path() / ("f" + std::to_string(i)), {0});
    fs::create_directories(temp.Path() / "sub");
    WriteBytes(temp.Path() / "sub" / "deep.hdf", {});

    // The limits are depth, then entries. The entry that exceeds the limit is still counted before
    // the scan stops, so a limit of 3 gives 4. The empty identifier shows that a scan also runs
    // without the core.
    const SystemFileScan limited = ScanForSystemFiles(temp.Path(), {}, ScanLimits{6, 3});
    EXPECT_EQ(limited.entries, 4u);
    EXPECT_TRUE(limited.stopped);

    // The top level has five files and one subfolder, which makes 6 entries; deep.hdf would be the
    // seventh.
    const SystemFileScan shallow = ScanForSystemFiles(temp.Path(), {}, ScanLimits{0, 100});
    EXPECT_TRUE(shallow.hardfiles.empty()) << "files of subfolders stay unseen at depth 0";
    EXPECT_EQ(shallow.entries, 6u) << "the subfolder itself counts";

    // A plain file and a missing path both give an empty result without an exception. stopped
    // stays false because no limit was reached.
    for (const fs::path& root : {temp.Path() / "f0", temp.Path() / "missing"}) {
        const SystemFileScan none = ScanForSystemFiles(root, {}, ScanLimits{});
        EXPECT_EQ(none.entries, 0u) << root;
        EXPECT_FALSE(none.stopped) << root;
    }
}

TEST(SystemFileScanTest, OneCopyOfEachRomPlainAndSmallerFirst)
{
    RomTempFolder temp;
    // Writes a real file for each identity, because the size is given nowhere else: the fields set
    // here do not include it. All share the CRC 0xAB, so they compete for one place in the list.
    auto rom = [&](const char* name, size_t size, bool encrypted) {
        WriteBytes(temp.Path() / name, std::vector<uint8_t>(size, 0));
        RomIdentity identity;
        identity.path = temp.Path() / name;
        identity.identified = true;
        identity.crc32 = 0xAB;
        identity.encrypted = encrypted;
        return identity;
    };
    std::vector<RomIdentity> list;
    // The small file replaces the one of twice its size, the equal one does not displace it, and
    // the encrypted one loses. Its 524299 bytes are 524288 plus the 11 of the header.
    AddRom(list, rom("big", 1048576, false));
    AddRom(list, rom("small", 524288, false));
    AddRom(list, rom("same-size", 524288, false));
    AddRom(list, rom("encrypted", 524299, true));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path.filename(), "small");

    // A plain image wins over an encrypted one before size is looked at: 1048576 bytes replace
    // 524299. The encrypted one comes first here, so the order of adding is not what decides.
    std::vector<RomIdentity> encryptedFirst;
    AddRom(encryptedFirst, rom("enc", 524299, true));
    AddRom(encryptedFirst, rom("plain", 1048576, false));
    ASSERT_EQ(encryptedFirst.size(), 1u);
    EXPECT_EQ(encryptedFirst[0].path.filename(), "plain");
}

TEST(SystemFileScanTest, DefaultFoldersComeFromTheEnvironmentOnceEach)
{
    RomTempFolder temp;
    fs::create_directories(temp.Path() / "Documents" / "FS-UAE" / "Kickstarts");
    fs::create_directories(temp.Path() / "WinUAE" / "Roms");
    // Three variables lead to the same folder, so a match found through several of them must still
    // be listed once. An empty value and a folder that does not exist must add nothing.
    const std::map<std::string, std::string> environment = {
        {"HOME", temp.Path().string()},
        {"ProgramFiles", temp.Path().string()},
        {"ProgramFiles(x86)", temp.Path().string()},
        {"PUBLIC", ""},
        {"USERPROFILE", (temp.Path() / "nobody").string()},
    };
    // Answers from the map alone and gives an empty string for other names, so the environment of
    // the host cannot change the result.
    const std::vector<SearchFolder> folders = DefaultSearchFolders([&](const std::string& name) {
        const auto it = environment.find(name);
        return it == environment.end() ? std::string() : it->second;
    });
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].path, temp.Path() / "Documents" / "FS-UAE" / "Kickstarts");
    EXPECT_EQ(folders[0].whose, "FS-UAE");
    EXPECT_EQ(folders[1].path, temp.Path() / "WinUAE" / "Roms");
    EXPECT_EQ(folders[1].whose, "WinUAE");
}

TEST(SystemFileScanTest, VolumeNamesOfSystemDisks)
{
    // Case is ignored and a version may follow the name, but a mere beginning such as "Font" or
    // "Work" does not match.
    const struct {
        const char* name;
        bool system;
        bool workbench;
    } cases[] = {
        {"Fonts", true, false}, {"INSTALL3.1", true, false}, {"Font", false, false},
        {"", false, false},     {"workbench", true, true},   {"Workbench3.2", true, true},
        {"Work", false, false}, {"Locale", true, false},     {"Storage3.1", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSystemDiskVolume(c.name), c.system) << c.name;
        EXPECT_EQ(IsWorkbenchVolume(c.name), c.workbench) << c.name;
    }
}

TEST(MachineRomsTest, KickstartScanAndAgeOrderOverTheRealCore)
{
    const RomIdentifier identify = NeedIdentifier();
    ASSERT_TRUE(identify);
    RomTempFolder temp;
    // The older ROM has the later file name, so an order by name would fail the checks below.
    WriteBytes(temp.Path() / "b-kick13", MakeRomBytes(kKick13Crc, 262144, 7));
    WriteBytes(temp.Path() / "a-kick31", MakeRomBytes(kKick31A4000Crc, 524288, 8));
    const std::optional<RomIdentity> old = identify(temp.Path() / "b-kick13", temp.Path());
    const std::optional<RomIdentity> newer = identify(temp.Path() / "a-kick31", temp.Path());
    ASSERT_TRUE(old && newer);
    EXPECT_TRUE(OlderRom(*old, *newer));
    EXPECT_FALSE(OlderRom(*newer, *old));
    // The name comes from the content: the file itself is called a-kick31.
    EXPECT_EQ(CanonicalRomName(*newer), "kick40068.A4000");
    // Unknown bytes: a record, not identified, that says its size.
    WriteBytes(temp.Path() / "unknown", MakeRomBytes(0x01020304, 262144, 9));
    // An unknown ROM still yields a record, so callers must look at identified and not just at
    // whether there is a value.
    const std::optional<RomIdentity> unknown = identify(temp.Path() / "unknown", temp.Path());
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->identified);
    EXPECT_EQ(unknown->DetailLine(), "256 KB, not in the ROM database");
    EXPECT_EQ(unknown->VersionLabel(), "");
}

TEST(MachineRomsTest, FindPresetRomChecksContentWhenItCan)
{
    const RomIdentifier identify = NeedIdentifier();
    ASSERT_TRUE(identify);
    RomTempFolder temp;
    // An A4000 Kickstart under the A1200's name; the real A1200 one under its Amiga Forever name.
    WriteBytes(temp.Path() / "kick40068.A1200", MakeRomBytes(kKick31A4000Crc, 524288, 10));
    // Without an identifier the file name is enough; with one, the same file is refused for its
    // content.
    EXPECT_EQ(FindPresetRom(temp.Path(), "kick40068.A1200", {}), temp.Path() / "kick40068.A1200");
    EXPECT_FALSE(FindPresetRom(temp.Path(), "kick40068.A1200", identify));
    WriteBytes(temp.Path() / "amiga-os-310-a1200.rom", MakeRomBytes(kKick31A1200Crc, 524288, 11));
    // The wrong file still lies under the preset name, so the search has to go on past it to the
    // other name.
    EXPECT_EQ(FindPresetRom(temp.Path(), "kick40068.A1200", identify), temp.Path() / "amiga-os-310-a1200.rom");
    // No identifier is passed, so the content check cannot be what refuses the folder.
    fs::create_directories(temp.Path() / "kick34005.A500");
    EXPECT_FALSE(FindPresetRom(temp.Path(), "kick34005.A500", {})) << "a folder is no ROM";
}

TEST(MachineRomsTest, MachineTableAndEncryptedImages)
{
    const std::vector<MachineRomNeed>& needs = MachineRomNeeds();
    ASSERT_EQ(needs.size(), 7u);
    EXPECT_EQ(needs.front().model, "A500");
    EXPECT_EQ(needs.back().roms, (std::vector<std::string>{"kick40060.CD32", "kick40060.CD32.ext"}));
    EXPECT_EQ(PresetRomNames("A4040RTG"), std::vector<std::string>{"kick40068.A4000"});
    // Model names are matched with their case, and an unknown one gives an empty list.
    EXPECT_TRUE(PresetRomNames("a500").empty());

    RomTempFolder temp;
    const std::vector<uint8_t> header(kEncryptedRomHeader, kEncryptedRomHeader + kEncryptedRomHeaderSize);
    std::vector<uint8_t> short_ = header;
    // An encrypted image needs at least 128 KiB behind its 11-byte header: 131072 + 11 = 131083 is
    // enough, and 131082 is one byte short.
    short_.resize(131082, 0);
    WriteBytes(temp.Path() / "short", short_);
    EXPECT_FALSE(HasEncryptedRoms(temp.Path()));
    std::vector<uint8_t> enough = header;
    enough.resize(131083, 0);
    WriteBytes(temp.Path() / "enough", enough);
    EXPECT_TRUE(HasEncryptedRoms(temp.Path()));

    // Five bytes do not divide the image evenly: the last plain byte, 262143, meets key byte 3. A
    // decoder that handled the repeat or the header offset wrongly would not give plain back.
    const std::vector<uint8_t> key = {0x11, 0x22, 0x33, 0x44, 0x55};
    const std::vector<uint8_t> plain = MakeRomBytes(kKick13Crc, 262144, 12);
    const std::vector<uint8_t> image = Encrypt(plain, key);
    ASSERT_EQ(image.size(), 262155u);
    EXPECT_EQ(DecodeCloantoRom(image, key), plain);
    EXPECT_FALSE(DecodeCloantoRom(plain, key)) << "a plain image";
    EXPECT_FALSE(DecodeCloantoRom(image, {})) << "no key";
    EXPECT_FALSE(DecodeCloantoRom(header, key)) << "a header alone";
}

TEST(MachineRomsTest, KickstartScanListsKnownRomsOfTheSizeWindowByDisplayName)
{
    const vsl::AmigaEmulator* emulator = CoreEmulator();
    ASSERT_TRUE(emulator) << "the built-in core is not built or cannot identify ROMs";
    RomTempFolder temp;
    const fs::path folder = temp.Path();
    // File names in the opposite order of the display names.
    WriteBytes(folder / "a", MakeRomBytes(kKick31A1200Crc, 524288, 40));
    WriteBytes(folder / "b", MakeRomBytes(kKick13Crc, 262144, 41));
    // The same seed as b, so an identical file. Unlike AddRom, this scan keeps both copies.
    WriteBytes(folder / "b-again", MakeRomBytes(kKick13Crc, 262144, 41));
    WriteBytes(folder / "unknown", MakeRomBytes(0x0BADF00D, 262144, 42));
    // One byte outside each end of the window, which runs from 128 KiB (131072) to 2 MiB
    // (2097152).
    WriteBytes(folder / "too-small", std::vector<uint8_t>(131071, 0));
    WriteBytes(folder / "too-large", std::vector<uint8_t>(2097153, 0));
    // A link whose target does not exist must be passed over and must not end the scan with an
    // error.
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    const std::vector<RomIdentity> roms = vsl::KickstartRoms::Scan(*emulator, folder);
    std::vector<std::string> seen;
    for (const RomIdentity& rom : roms) seen.push_back(rom.DisplayName() + " " + rom.path.filename().string());
    // The two copies share a display name and may come in either order, so the first two are
    // sorted before comparing. The third place is left as the scan gave it, which still tests the
    // order by display name. The min keeps the range valid when fewer ROMs were found.
    std::sort(seen.begin() + 0, seen.begin() + std::min<size_t>(seen.size(), 2));
    EXPECT_EQ(seen, (std::vector<std::string>{"Kickstart v1.3 rev 34.5 b", "Kickstart v1.3 rev 34.5 b-again",
                                              "Kickstart v3.1 rev 40.68 a"}));
    EXPECT_TRUE(vsl::KickstartRoms::Scan(*emulator, folder / "a").empty()) << "a file is no folder";
}
