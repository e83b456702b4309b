// Copying found ROMs into the ROM folder: names, duplicates, encrypted images, and files of the
// user's that must stay as they are.

#include "RomFiles.h"

#include "core/launch/RomCopy.h"

#include <gtest/gtest.h>

#include <map>

namespace fs = std::filesystem;
using namespace vsl::core;
using namespace vsl::test;

namespace {

// Every file of a folder with its bytes: the independent picture of what a refusal left alone.
std::map<std::string, std::vector<uint8_t>> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = ReadBytes(entry.path());
    }
    return files;
}

struct Fixture {
    RomTempFolder temp;
    RomIdentifier identify = CoreIdentifier();
    fs::path found = temp.Path() / "found";
    fs::path romFolder = temp.Path() / "roms";

    Fixture() { fs::create_directories(found); }

    RomIdentity Identify(const fs::path& file)
    {
        std::optional<RomIdentity> rom = identify(file, file.parent_path());
        if (!rom) throw std::runtime_error("no identification of " + file.string());
        return *rom;
    }
};

}  // namespace

TEST(RomCopyTest, CopiesUnderTheMachineNameOnceAndThenAnswersAlreadyThere)
{
    Fixture f;
    ASSERT_TRUE(f.identify) << "the built-in core is not built or cannot identify ROMs";
    const std::vector<uint8_t> kick13 = MakeRomBytes(kKick13Crc, 262144, 20);
    WriteBytes(f.found / "Kickstart 1.3.rom", kick13);
    WriteBytes(f.found / "again.rom", kick13);
    // The user's own file that happens to be called like a temporary copy.
    fs::create_directories(f.romFolder);
    const std::vector<uint8_t> usersPart = {'m', 'i', 'n', 'e'};
    WriteBytes(f.romFolder / "kick34005.A500.part", usersPart);

    const std::vector<RomIdentity> roms = {f.Identify(f.found / "Kickstart 1.3.rom"),
                                           f.Identify(f.found / "again.rom")};
    const std::vector<RomCopy> first = CopyRomsInto(f.romFolder, roms, {}, f.identify);
    ASSERT_EQ(first.size(), 1u) << "one record per checksum";
    EXPECT_EQ(first[0].status, RomCopy::Copied) << first[0].message;
    EXPECT_EQ(first[0].target, f.romFolder / "kick34005.A500");
    EXPECT_EQ(ReadBytes(f.romFolder / "kick34005.A500"), kick13);
    EXPECT_EQ(ReadBytes(f.romFolder / "kick34005.A500.part"), usersPart);
    EXPECT_EQ(RomCopySummary(first), "Copied 1.");

    const auto before = Snapshot(f.romFolder);
    const std::vector<RomCopy> second = CopyRomsInto(f.romFolder, roms, {}, f.identify);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].status, RomCopy::AlreadyThere);
    EXPECT_EQ(RomCopySummary(second), "Copied 0, 1 already there.");
    EXPECT_EQ(Snapshot(f.romFolder), before);
}

TEST(RomCopyTest, RefusalsLeaveTheFolderAsItWas)
{
    Fixture f;
    ASSERT_TRUE(f.identify) << "the built-in core is not built or cannot identify ROMs";
    fs::create_directories(f.romFolder);
    // A different file already has the A1200's name.
    WriteBytes(f.romFolder / "kick40068.A1200", {1, 2, 3});
    WriteBytes(f.found / "a1200.rom", MakeRomBytes(kKick31A1200Crc, 524288, 21));
    // An encrypted image with no key, and one with a key of the wrong bytes.
    const std::vector<uint8_t> key = {9, 8, 7, 6};
    fs::create_directories(f.found / "nokey");
    fs::create_directories(f.found / "wrongkey");
    const std::vector<uint8_t> plain13 = MakeRomBytes(kKick13Crc, 262144, 22);
    const std::vector<uint8_t> plain204 = MakeRomBytes(kKick204Crc, 524288, 23);
    WriteBytes(f.found / "nokey" / "amiga-os-130.rom", Encrypt(plain13, key));
    WriteBytes(f.found / "wrongkey" / "amiga-os-204.rom", Encrypt(plain204, key));
    WriteBytes(f.found / "wrongkey" / "rom.key", {1, 1, 1});

    // The core reports encrypted images by their raw bytes; the records say what they hold.
    RomIdentity a1200 = f.Identify(f.found / "a1200.rom");
    RomIdentity kick13 = a1200;
    kick13.path = f.found / "nokey" / "amiga-os-130.rom";
    kick13.crc32 = kKick13Crc;
    kick13.name = "Kickstart v1.3 rev 34.5";
    kick13.model = "A500";
    kick13.version = 34;
    kick13.revision = 5;
    RomIdentity kick204 = kick13;
    kick204.path = f.found / "wrongkey" / "amiga-os-204.rom";
    kick204.crc32 = kKick204Crc;
    kick204.name = "Kickstart v2.04 rev 37.175";
    kick204.version = 37;
    kick204.revision = 175;

    const auto before = Snapshot(f.romFolder);
    const std::vector<RomCopy> copies =
        CopyRomsInto(f.romFolder, {a1200, kick13, kick204}, {f.found / "wrongkey" / "rom.key"}, f.identify);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].status, RomCopy::NameTaken);
    EXPECT_EQ(copies[0].message, "a different file is already called kick40068.A1200; it was left as it is");
    // The key of another folder is tried too; it decodes to bytes that are not that ROM.
    EXPECT_EQ(copies[1].status, RomCopy::Failed);
    EXPECT_EQ(copies[1].message, "the copy did not identify as Kickstart v1.3 rev 34.5");
    EXPECT_EQ(copies[2].status, RomCopy::Failed);
    EXPECT_EQ(copies[2].message, "the copy did not identify as Kickstart v2.04 rev 37.175");
    EXPECT_EQ(Snapshot(f.romFolder), before);

    const std::vector<RomCopy> keyless = CopyRomsInto(f.romFolder, {kick13}, {}, f.identify);
    ASSERT_EQ(keyless.size(), 1u);
    EXPECT_EQ(keyless[0].message, "is encrypted, and there is no rom.key to decode it with");
    EXPECT_EQ(Snapshot(f.romFolder), before);
}

TEST(RomCopyTest, AnEncryptedImageArrivesPlainWithTheUsersKey)
{
    Fixture f;
    ASSERT_TRUE(f.identify) << "the built-in core is not built or cannot identify ROMs";
    const std::vector<uint8_t> key = {0x5A, 0xC3, 0x01, 0x77, 0x20, 0x9E};
    const std::vector<uint8_t> plain = MakeRomBytes(kKick31A1200Crc, 524288, 24);
    WriteBytes(f.found / "amiga-os-310-a1200.rom", Encrypt(plain, key));
    WriteBytes(f.found / "rom.key", key);
    RomIdentity rom = f.Identify(f.found / "amiga-os-310-a1200.rom");
    // What the scan knows of it: the plain image's identity.
    rom = f.Identify([&] {
        WriteBytes(f.temp.Path() / "plain", plain);
        return f.temp.Path() / "plain";
    }());
    rom.path = f.found / "amiga-os-310-a1200.rom";
    rom.encrypted = true;
    const std::vector<RomCopy> copies = CopyRomsInto(f.romFolder, {rom}, {f.found / "rom.key"}, f.identify);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].status, RomCopy::Copied) << copies[0].message;
    EXPECT_EQ(ReadBytes(f.romFolder / "kick40068.A1200"), plain);
}
