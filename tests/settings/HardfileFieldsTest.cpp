/*
 * Checks how drive mounts travel to and from the settings JSON. The conversion functions come
 * first, called directly: the writer fills members of an existing object, and the reader lays what
 * it can use over a mount that is passed in. The SettingsMounts tests then go through
 * UserPreferences with a real user_prefs.json in a temporary folder, to show how array position
 * picks the device and how a validator callback decides which mounts stay enabled.
 */
#include "core/settings/HardfileFields.h"
#include "core/launch/UaeConfigBuilder.h"
#include "core/settings/UserPreferences.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

namespace vsl::core {
namespace {

using nlohmann::json;

// Takes the mount by value, so a shared start value stays untouched between checks, and a field
// the reader refuses shows up as the start's own value.
HostDirectoryMount ReadFrom(const json& object, HostDirectoryMount mount = {})
{
    ReadHardfileFields(object, mount);
    return mount;
}

TEST(HardfileFields, EveryFieldRoundTripsEvenForAFolderMount)
{
    HostDirectoryMount mount;
    // A folder mount with its hardfile fields filled in: they are saved whatever the backing is,
    // so switching the drive back to an image loses nothing.
    mount.backingType = HostMountBacking::Directory;
    mount.hardfilePath = "/images/Work \xc3\xa9.hdf";
    mount.controller = HardDriveController::A4091;
    mount.controllerUnit = 5;
    mount.geometryMode = HardfileGeometryMode::Manual;
    mount.sectors = 63;
    mount.surfaces = 16;
    mount.reserved = 4;
    mount.blockSize = 1024;
    // "label" must survive the write while "stale" must go: the geometry object is replaced whole,
    // which the exact comparison below proves.
    json object = {{"label", "Work"}, {"geometry", {{"stale", 1}}}};
    WriteHardfileFields(object, mount);
    EXPECT_EQ(object.at("label"), "Work") << "other members are left alone";
    EXPECT_EQ(object.at("backingType"), "directory");
    EXPECT_EQ(object.at("hardfile"), "/images/Work \xc3\xa9.hdf");
    EXPECT_EQ(object.at("controller"), "a4091");
    EXPECT_EQ(object.at("geometry"),
              (json{{"mode", "manual"}, {"sectors", 63}, {"surfaces", 16}, {"reserved", 4}, {"blockSize", 1024}}));
    EXPECT_EQ(ReadFrom(object), mount);

    for (auto backing : {HostMountBacking::Hardfile, HostMountBacking::Archive}) {
        mount.backingType = backing;
        WriteHardfileFields(object, mount);
        EXPECT_EQ(ReadFrom(object), mount);
    }
    // 9 is outside the enum. It is written as "directory", so the file still holds a word the
    // reader knows.
    mount.backingType = static_cast<HostMountBacking>(9);
    WriteHardfileFields(object, mount);
    EXPECT_EQ(object.at("backingType"), "directory");
}

TEST(HardfileFields, ReadingRules)
{
    HostDirectoryMount start;
    // Controller and geometry mode differ from their defaults (Uae, Auto), so a refused value can
    // be told apart from a reset to the default.
    start.controller = HardDriveController::Ide;
    start.geometryMode = HardfileGeometryMode::Rdb;

    // The backing word is matched with its case, so "Hardfile" is refused, while controller names
    // are trimmed and matched in any case.
    EXPECT_EQ(ReadFrom({{"backingType", "Hardfile"}}, start).backingType, HostMountBacking::Directory);
    EXPECT_EQ(ReadFrom({{"backingType", "archive"}}, start).backingType, HostMountBacking::Archive);
    EXPECT_EQ(ReadFrom({{"controller", "  A4091 "}}, start).controller, HardDriveController::A4091);
    EXPECT_EQ(ReadFrom({{"controller", "A590"}}, start).controller, HardDriveController::A2091);
    EXPECT_EQ(ReadFrom({{"controller", "scsi"}}, start).controller, HardDriveController::Ide);
    // A fraction is not rounded to 2 or 3; the unit keeps its start value.
    EXPECT_EQ(ReadFrom({{"controllerUnit", 2.5}}, start).controllerUnit, 0);
    EXPECT_EQ(ReadFrom({{"controllerUnit", 9}}, start).controllerUnit, 9) << "no range check here";

    // Geometry members are judged one by one: the unknown mode leaves Rdb in place and the sectors
    // beside it are still taken.
    HostDirectoryMount m = ReadFrom({{"geometry", {{"sectors", 1}, {"mode", "magic"}}}}, start);
    EXPECT_EQ(m.geometryMode, HardfileGeometryMode::Rdb);
    EXPECT_EQ(m.sectors, 1);
    m = ReadFrom({{"geometry", json::array({{{"sectors", 1}}})}}, start);
    EXPECT_EQ(m.sectors, 32) << "a geometry array is ignored whole";
    // 63.5 is no integer and 2147483648 is one past the largest 32-bit int, so both fields keep
    // their defaults of 32 and 1. The -1 fits an int and is taken, as ranges are not judged at
    // this stage.
    m = ReadFrom({{"geometry", {{"sectors", 63.5}, {"surfaces", 2147483648LL}, {"reserved", -1}, {"mode", "MANUAL"}}}},
                 start);
    EXPECT_EQ(m.sectors, 32);
    EXPECT_EQ(m.surfaces, 1);
    EXPECT_EQ(m.reserved, -1);
    EXPECT_EQ(m.geometryMode, HardfileGeometryMode::Manual);

    EXPECT_EQ(ReadFrom(json::array(), start), start);
    EXPECT_EQ(ReadFrom({{"hardfile", 3}}, start).hardfilePath, std::filesystem::path());
}

TEST(HardfileFields, ControllerRoms)
{
    HardDriveControllerRoms roms{"/roms/a590.rom", "/roms/a4091 \xc3\xa9.rom"};
    const json object = ControllerRomsJson(roms);
    // nlohmann::json sorts object keys, so "a4091" comes first although the struct starts with the
    // other ROM. The accented letter stays as raw UTF-8 bytes.
    EXPECT_EQ(object.dump(), "{\"a4091\":\"/roms/a4091 \xc3\xa9.rom\",\"a590A2091\":\"/roms/a590.rom\"}");
    EXPECT_EQ(ControllerRomsFromJson(object), roms);

    // A member of the wrong type leaves only its own path empty. A value that is no object at all
    // gives the default pair.
    const auto partial = ControllerRomsFromJson({{"a590A2091", 5}, {"a4091", "/x.rom"}});
    EXPECT_TRUE(partial.a590A2091.empty());
    EXPECT_EQ(partial.a4091, std::filesystem::path("/x.rom"));
    EXPECT_EQ(ControllerRomsFromJson("x"), HardDriveControllerRoms{});
}

class SettingsMounts : public ::testing::Test {
protected:
    using Mounts = std::array<HostDirectoryMount, 2>;
    // The UserPreferences object is a temporary and only its prefs come back; a test that needs
    // MountNotes has to build its own object.
    UserPreferences::Preferences Load(const json& content, UserPreferences::MountValidator validator = {})
    {
        test::WriteText(dir / "user_prefs.json", content.dump());
        return UserPreferences(dir / "user_prefs.json", std::move(validator)).prefs;
    }
    test::TempFolder dir;
};

TEST_F(SettingsMounts, PositionDecidesTheDeviceAndExtraElementsAreIgnored)
{
    // The first element names DH1 but fills slot 0, the DH0 slot. The string "skip" is no object,
    // yet it uses up slot 1, which keeps its default label, and the third element has no slot
    // left.
    const auto p = Load({{"hostDirectoryMounts",
                          {{{"device", "DH1"}, {"label", "Work"}, {"bootPriority", 4294967295ULL}, {"directory", "/w"}},
                           "skip",
                           {{"label", "Third"}}}}});
    EXPECT_EQ(p.hostDirectoryMounts[0].device, HostMountDevice::DH0);
    EXPECT_EQ(p.hostDirectoryMounts[0].volumeLabel, "Work");
    // 4294967295 has all 32 low bits set, which read as a signed 32-bit number is -1. The geometry
    // fields differ here: they ignore a number that is too large.
    EXPECT_EQ(p.hostDirectoryMounts[0].bootPriority, -1);
    EXPECT_EQ(p.hostDirectoryMounts[0].path, std::filesystem::path("/w"));
    EXPECT_EQ(p.hostDirectoryMounts[1].volumeLabel, "DH1");
    EXPECT_EQ(p.hostDirectoryMounts[1].device, HostMountDevice::DH1);
}

TEST_F(SettingsMounts, EachEnabledMountIsCheckedAloneThenThePair)
{
    std::vector<std::pair<bool, bool>> calls;  // which slots were enabled at each check
    // Accepts any single mount (making its path canonical, idempotently) but not the two together.
    auto validator = [&](Mounts& mounts, std::string& error, bool probe) {
        EXPECT_FALSE(probe);
        calls.emplace_back(mounts[0].enabled, mounts[1].enabled);
        if (mounts[0].enabled && mounts[1].enabled) {
            error = "DH0 and DH1 cannot use the same Amiga volume label";
            return false;
        }
        for (auto& mount : mounts) {
            // The same mount is checked more than once during a load. Without this test of the
            // prefix a second pass would turn /canonical/a into /canonical/canonical/a.
            if (mount.enabled && mount.path.string().rfind("/canonical", 0) != 0) {
                mount.path = "/canonical" / mount.path.relative_path();
            }
        }
        return true;
    };
    const json both = {{"hostDirectoryMounts",
                        {{{"enabled", true}, {"directory", "/a"}, {"label", "X"}},
                         {{"enabled", true}, {"directory", "/b"}, {"label", "x"}}}}};
    const auto p = Load(both, validator);
    EXPECT_TRUE(p.hostDirectoryMounts[0].enabled);
    EXPECT_FALSE(p.hostDirectoryMounts[1].enabled);
    EXPECT_EQ(p.hostDirectoryMounts[0].path, std::filesystem::path("/canonical/a"));
    // Traced: DH0 alone passes, DH1 alone passes, the pair is refused, and DH0 is checked again
    // after DH1 has been turned off. When the two conflict, the first drive is the one that stays.
    EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {true, true}, {true, false}}));

    auto refuseAll = [](Mounts& mounts, std::string&, bool) { return !mounts[0].enabled && !mounts[1].enabled; };
    const auto none = Load(both, refuseAll);
    EXPECT_FALSE(none.hostDirectoryMounts[0].enabled);
    EXPECT_FALSE(none.hostDirectoryMounts[1].enabled);
    EXPECT_EQ(none.hostDirectoryMounts[0].volumeLabel, "X") << "a refused mount keeps its other fields";
}

TEST_F(SettingsMounts, ASavedFolderThatHasGoneIsTurnedOffWithASentenceAndTheOtherDriveStays)
{
    // The program's own check: a folder that is not there (a stick pulled out, a folder renamed).
    const std::filesystem::path work = dir / "work";
    // Only "work" is created; "stick" is saved as enabled but does not exist.
    std::filesystem::create_directory(work);
    const json saved = {{"hostDirectoryMounts",
                         {{{"enabled", true}, {"directory", (dir / "stick").string()}, {"label", "Stick"}},
                          {{"enabled", true}, {"directory", work.string()}, {"label", "Work"}}}}};
    test::WriteText(dir / "user_prefs.json", saved.dump());
    UserPreferences settings(dir / "user_prefs.json", &UaeConfigBuilder::ValidateMounts);
    const auto& mounts = settings.prefs.hostDirectoryMounts;
    EXPECT_FALSE(mounts[0].enabled);
    EXPECT_EQ(mounts[0].path, dir / "stick") << "the folder is kept, so the drive can be turned on again";
    EXPECT_TRUE(mounts[1].enabled);
    ASSERT_EQ(settings.MountNotes().size(), 1u);
    EXPECT_EQ(settings.MountNotes()[0],
              "DH0 was turned off when the settings were read: host path is missing or is not a directory (" +
                  (dir / "stick").string() +
                  "). The machine starts without it; choose the drive again in Hard Drives.");

    // Folders that are there say nothing.
    std::filesystem::create_directory(dir / "stick");
    UserPreferences again(dir / "user_prefs.json", &UaeConfigBuilder::ValidateMounts);
    EXPECT_TRUE(again.prefs.hostDirectoryMounts[0].enabled);
    EXPECT_TRUE(again.MountNotes().empty());
}

TEST_F(SettingsMounts, MountsAndGroupsRoundTrip)
{
    // No file has been saved here yet, so the object starts from defaults, and the changes below
    // are what the round trip has to carry.
    UserPreferences settings(dir / "user_prefs.json");
    auto& dh1 = settings.prefs.hostDirectoryMounts[1];
    dh1.enabled = true;
    dh1.backingType = HostMountBacking::Hardfile;
    dh1.hardfilePath = "/hd/system.hdf";
    dh1.controller = HardDriveController::A2091;
    dh1.controllerUnit = 3;
    dh1.readOnly = false;
    dh1.bootPriority = 5;
    settings.prefs.hardDriveControllerRoms.a590A2091 = "/roms/a590.rom";
    settings.prefs.hardDriveGroupsOpen = {false, true};
    settings.Save();
    const auto saved = settings.ToJson().at("hostDirectoryMounts");
    EXPECT_EQ(saved[1].at("device"), "DH1");
    EXPECT_EQ(saved[1].at("controller"), "a2091");

    UserPreferences loaded(dir / "user_prefs.json");
    // The whole array is compared, so DH0, which nobody touched, must come back equal as well.
    EXPECT_EQ(loaded.prefs.hostDirectoryMounts, settings.prefs.hostDirectoryMounts);
    EXPECT_EQ(loaded.prefs.hardDriveControllerRoms, settings.prefs.hardDriveControllerRoms);
    EXPECT_EQ(loaded.prefs.hardDriveGroupsOpen, (std::array<bool, 2>{false, true}));

    // Load overwrites the file saved above, so it has to come after the round-trip checks. A short
    // array sets just the flags it has: the missing second one reads as true.
    EXPECT_EQ(Load({{"hardDriveGroupsOpen", {false}}}).hardDriveGroupsOpen, (std::array<bool, 2>{false, true}));
    EXPECT_EQ(Load({{"hardDriveGroupsOpen", {1, false}}}).hardDriveGroupsOpen, (std::array<bool, 2>{true, false}));
}

}  // namespace
}  // namespace vsl::core
