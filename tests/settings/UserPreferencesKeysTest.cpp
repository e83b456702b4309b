// Reading rules, limits and legacy keys of the settings file, key by key.

#include "core/settings/UserPreferences.h"

#include "app/services/Logger.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace vsl::core {
namespace {

using nlohmann::json;
using Prefs = UserPreferences::Preferences;
using test::ReadText;
using test::TempFolder;
using test::WriteText;

// Most tests write a settings file, let the UserPreferences constructor read it and look at the
// result. Each test has its own folder, so the file does not exist until the test or a save
// creates it.
class SettingsKeys : public ::testing::Test {
protected:
    std::filesystem::path File() const { return dir / "user_prefs.json"; }
    // Every call replaces the file, so nothing carries over from an earlier Load in the same test.
    // The settings object is gone on return, and the caller gets only its values.
    Prefs Load(const json& content, UserPreferences::MountValidator validator = {})
    {
        WriteText(File(), content.dump());
        return UserPreferences(File(), std::move(validator)).prefs;
    }
    TempFolder dir;
};

// Changes every leaf to another value its rule accepts and that no limit changes back.
void MutateLeaves(json& value, const std::string& pointer, const std::set<std::string>& keep)
{
    // Checked before going deeper, so a kept pointer protects everything below it too. Pointers
    // are built from plain keys and array indexes, and the entries in keep must be spelled the
    // same way.
    if (keep.count(pointer) != 0) {
        return;
    }
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            MutateLeaves(member, pointer + "/" + key, keep);
        }
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i) {
            MutateLeaves(value[i], pointer + "/" + std::to_string(i), keep);
        }
    } else if (value.is_boolean()) {
        value = !value.get<bool>();
    } else if (value.is_number_float()) {
        const double v = value.get<double>();
        // Moves by 0.125, downwards from 0.875 on, so a value between 0 and 1 stays there: 1.0
        // becomes 0.875 and 0.25 becomes 0.375. The trip through float matters because the
        // settings hold floats; a double with more digits would not come back equal.
        value = static_cast<double>(static_cast<float>(v >= 0.875 ? v - 0.125 : v + 0.125));
    } else if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        // Stepping towards zero cannot pass an upper limit, and 0 goes to 1 because 0 - 1 would
        // wrap around. This branch must stand before the next one, since is_number_integer is also
        // true for unsigned numbers.
        value = v > 0 ? v - 1 : v + 1;
    } else if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        // Negative values also move up by one, so -1 becomes 0 and -128 becomes -127; only
        // positive ones move down.
        value = v > 0 ? v - 1 : v + 1;
    } else if (value.is_string()) {
        value = value.get<std::string>() + "x";
    }
}

TEST_F(SettingsKeys, EveryWrittenKeyIsReadBackWithItsType)
{
    // Lists and maps that would otherwise be empty get an entry here, because MutateLeaves can
    // only change leaves that exist. This object is never saved; it only supplies the JSON to
    // start from.
    UserPreferences rich(dir / "seed.json");
    rich.prefs.recentFiles = {"/a", "/b"};
    rich.prefs.recentDirectories = {"/d"};
    rich.prefs.controllerTypes = {{"pad 1", "CD32 Controller"}};
    rich.prefs.zevrokTrustedKits = {"k1"};
    rich.prefs.panels = {{"Tools", 77}};
    rich.prefs.emulatorSettings = {{"puae_model", "A500"}};
    rich.prefs.screenProfiles["lores"] = {};
    rich.prefs.source.searchRoots = {"/src"};
    rich.prefs.fonts.roles[2].face = "Mono";
    json expected = rich.ToJson();

    // Texts with a closed set of values, keys that are written but not read back, and the
    // interface role's scale (always 1) keep their values.
    const std::set<std::string> keep = {
        "/vislantoLaunchMode",
        "/controllerType",
        "/fonts/roles/0/scale",
        "/screenProfiles/lores/fonts/roles/0/scale",
        "/hostDirectoryMounts/0/device",
        "/hostDirectoryMounts/1/device",
        "/hostDirectoryMounts/0/backingType",
        "/hostDirectoryMounts/1/backingType",
        "/hostDirectoryMounts/0/controller",
        "/hostDirectoryMounts/1/controller",
        "/hostDirectoryMounts/0/geometry/mode",
        "/hostDirectoryMounts/1/geometry/mode",
    };
    MutateLeaves(expected, "", keep);
    // If the mutation changed nothing, a reader that ignored the file would pass the comparison
    // below with its defaults.
    ASSERT_NE(expected, rich.ToJson());

    WriteText(File(), expected.dump(2));
    UserPreferences loaded(File());
    // Every changed leaf must survive the way from file to member and back to JSON. A key that is
    // written but not read shows up as its default, and the diff names its pointer.
    EXPECT_EQ(loaded.ToJson(), expected) << json::diff(expected, loaded.ToJson()).dump(2);
}

TEST_F(SettingsKeys, SavedFileOfDefaultsIsStableAcrossLoadAndSave)
{
    UserPreferences first(File());
    first.prefs.screenProfiles["lores"] = {};
    // Neither the token nor the lores record is at its default, so the round trip covers them too.
    first.prefs.mcpToken = "secret-token";
    first.Save();
    const std::string text = ReadText(File());
    UserPreferences second(File());
    second.Save();
    // Compares bytes and not parsed JSON, so a change in key order, layout or number formatting
    // fails as well.
    EXPECT_EQ(ReadText(File()), text);
}

TEST_F(SettingsKeys, FloatsAreWrittenAsDoublesAndReadBackExactly)
{
    UserPreferences settings(File());
    settings.prefs.transitionDuration = 0.6f;
    settings.Save();
    const std::string text = ReadText(File());
    // 0.65f is not exactly 0.65; widened to double it prints as 0.6499999761581421. Those digits
    // narrow back to the same float, whereas a rounded text would depend on the reader.
    EXPECT_NE(text.find("\"opacity\": 0.6499999761581421"), std::string::npos);
    // A whole number keeps its decimal point, so it is still a float when the file is parsed
    // again.
    EXPECT_NE(text.find("\"curveAmount\": 1.0"), std::string::npos);
    EXPECT_EQ(UserPreferences(File()).prefs.transitionDuration, 0.6f);
    // Float members also take integers, while the integer members tested below refuse floats.
    EXPECT_EQ(Load({{"transitionDuration", 1}}).transitionDuration, 1.0f);
}

TEST_F(SettingsKeys, RecentListsSkipNonStringsAndKeepTheFirstTen)
{
    // The array holds f0 to f3, then 42, then f4 to f11, thirteen entries in all.
    json files = json::array();
    for (int i = 0; i < 12; ++i) {
        files.push_back("f" + std::to_string(i));
        if (i == 3) {
            files.push_back(42);
        }
    }
    const Prefs p = Load({{"recentFiles", files}, {"recentDirectories", "notalist"}});
    // The limit counts accepted strings, not array positions: the first ten positions would end at
    // f8, but the list ends at f9. Index 4 holding f4 shows that the number left no gap.
    ASSERT_EQ(p.recentFiles.size(), 10u);
    EXPECT_EQ(p.recentFiles.front(), "f0");
    EXPECT_EQ(p.recentFiles[4], "f4");
    EXPECT_EQ(p.recentFiles.back(), "f9");
    EXPECT_TRUE(p.recentDirectories.empty());
}

TEST_F(SettingsKeys, FloppySlots)
{
    Prefs p =
        Load({{"fbSlots", {{{"bridgeMode", 9}, {"comPort", "COM1"}}, {{"driveCable", -1}, {"bridgeDensity", 5}}}}});
    // Numbers out of range go to the nearest limit: 9 becomes 3, -1 becomes 0 and 5 becomes 2.
    // Slots 2 and 3 are not in the file and keep their defaults.
    EXPECT_EQ(p.fbSlots[0].bridgeMode, 3);
    EXPECT_EQ(p.fbSlots[0].comPort, "COM1");
    EXPECT_EQ(p.fbSlots[1].driveCable, 0);
    EXPECT_EQ(p.fbSlots[1].bridgeDensity, 2);
    EXPECT_EQ(p.fbSlots[2].hardwareType, 1);
    EXPECT_TRUE(p.fbSlots[3].autoCache);

    // An entry that is not an object is passed over but still uses up its index, so COM3 lands in
    // slot 1 and does not slide down to slot 0.
    p = Load({{"fbSlots", {1, {{"comPort", "COM3"}}}}});
    EXPECT_EQ(p.fbSlots[0].comPort, "");
    EXPECT_EQ(p.fbSlots[1].comPort, "COM3");

    // There are four slots, so the fifth entry must be dropped without touching any of them.
    p = Load({{"fbSlots",
               json::array({json::object(), json::object(), json::object(), json::object(), {{"comPort", "COM9"}}})}});
    for (const auto& slot : p.fbSlots) {
        EXPECT_EQ(slot.comPort, "");
    }
}

TEST_F(SettingsKeys, LegacySingleFloppySlot)
{
    // The older flat keys describe a single slot, and fbAssignedDrive says which: 1 sends the
    // values to slot 1 and leaves slot 0 at its defaults.
    Prefs p = Load({{"fbHardwareType", 2}, {"fbAssignedDrive", 1}, {"fbBridgeMode", 8}, {"fbAutoCache", false}});
    EXPECT_EQ(p.fbSlots[1].hardwareType, 2);
    EXPECT_EQ(p.fbSlots[1].bridgeMode, 3) << "clamped after the legacy read";
    EXPECT_FALSE(p.fbSlots[1].autoCache);
    EXPECT_EQ(p.fbSlots[0].hardwareType, 1);

    // The mere presence of fbSlots turns the old keys off, even when the array is empty, so slot 1
    // keeps hardware type 1.
    p = Load({{"fbHardwareType", 2}, {"fbAssignedDrive", 1}, {"fbSlots", json::array()}});
    EXPECT_EQ(p.fbSlots[1].hardwareType, 1);

    // Drive 7 does not exist, so the assignment falls back to 0 before it is used as an index, and
    // the port goes to slot 0. The port alone is enough for the old form to be recognised.
    p = Load({{"fbComPort", "COM2"}, {"fbAssignedDrive", 7}});
    EXPECT_EQ(p.fbAssignedDrive, 0);
    EXPECT_EQ(p.fbSlots[0].comPort, "COM2");

    p = Load({{"fbBridgeMode", 2}});  // neither hardware type nor port: nothing of the old form
    EXPECT_EQ(p.fbSlots[0].bridgeMode, 0);

    // 2.0 is a float in JSON and does not count as an integer, so the default 0 stays; 3, the last
    // slot, is accepted below.
    EXPECT_EQ(Load({{"fbAssignedDrive", 2.0}}).fbAssignedDrive, 0);
    EXPECT_EQ(Load({{"fbAssignedDrive", 3}}).fbAssignedDrive, 3);
}

// The pointer to member lets one table check settings of different names with the same loop.
struct IntKeyCase {
    json file;
    int Prefs::*member;
    int expected;
};

TEST_F(SettingsKeys, IntegerLimitsTable)
{
    // Integers are first cut to 32 bits and then limited. 4294967246 is 2^32 - 50, reads as -50
    // and becomes volume 0. 4294967346 is 2^32 + 50 and too large, so the volume stays at 100 and
    // does not turn into 50. The 40-digit number is parsed as a float, and so ignored like 50.5. A
    // string is ignored too, which leaves mcpPort at 7475.
    const IntKeyCase cases[] = {
        {{{"frameHistoryThumbnailInterval", 0}}, &Prefs::frameHistoryThumbnailInterval, 1},
        {{{"frameHistoryThumbnailInterval", -4}}, &Prefs::frameHistoryThumbnailInterval, 1},
        {json::object(), &Prefs::frameHistoryThumbnailInterval, 10},
        {{{"emulatorVolume", 250}}, &Prefs::emulatorVolume, 100},
        {{{"emulatorVolume", -5}}, &Prefs::emulatorVolume, 0},
        {{{"emulatorVolume", 50.5}}, &Prefs::emulatorVolume, 100},
        {{{"emulatorVolume", 4294967246ULL}}, &Prefs::emulatorVolume, 0},  // any integer, cut to -50
        {{{"midiOutDevice", 4294967295ULL}}, &Prefs::midiOutDevice, -1},
        {{{"midiInDevice", 3}}, &Prefs::midiInDevice, 3},
        // Past 32 bits a number is no setting: the default stays, where 2^32 + 3 used to read as 3.
        {{{"midiInDevice", 4294967299ULL}}, &Prefs::midiInDevice, -1},
        {{{"midiInDevice", -4294967293LL}}, &Prefs::midiInDevice, -1},
        {{{"midiInDevice", json::parse("1234567890123456789012345678901234567890")}}, &Prefs::midiInDevice, -1},
        {{{"emulatorVolume", 4294967346ULL}}, &Prefs::emulatorVolume, 100},
        {{{"gdbPort", 70000}}, &Prefs::gdbPort, 70000},  // ports have no limits here
        {{{"mcpPort", "7000"}}, &Prefs::mcpPort, 7475},
    };
    for (const auto& c : cases) {
        // Each row gets its own file; the dumped JSON tells which row failed.
        EXPECT_EQ(Load(c.file).*(c.member), c.expected) << c.file.dump();
    }
}

TEST_F(SettingsKeys, PanelsNeedANameAndANonZeroUnsignedId)
{
    // Only A and G survive. The others have an empty name, a negative, missing or float id, no
    // object at all, or an id past 32 bits. If H were cut to 32 bits it would get 3, the id A
    // already has.
    const Prefs p = Load({{"panels",
                           {{{"name", "A"}, {"id", 3}},
                            {{"name", ""}, {"id", 4}},
                            {{"name", "C"}, {"id", -1}},
                            {{"name", "D"}},
                            {{"name", "E"}, {"id", 5.0}},
                            "F",
                            {{"name", "G"}, {"id", 4294967295ULL}},
                            {{"name", "H"}, {"id", 4294967299ULL}}}}});
    ASSERT_EQ(p.panels.size(), 2u);
    EXPECT_EQ(p.panels[0].name, "A");
    EXPECT_EQ(p.panels[0].id, 3u);
    // The largest 32-bit value is still a valid id.
    EXPECT_EQ(p.panels[1].id, 4294967295u);
}

TEST_F(SettingsKeys, ControllerTypeIsReadOnlyWithoutTheMap)
{
    Prefs p =
        Load({{"controllerTypes", {{"pad", "CD32 Controller"}, {"bad", 1}}}, {"controllerType", "CD32 Controller"}});
    // With a map in the file the single key is not read, so the default remains. Inside the map
    // only the entry whose value is not a string is lost.
    EXPECT_EQ(p.controllerType, "Standard Joystick");
    EXPECT_EQ(p.controllerTypes, (std::map<std::string, std::string>{{"pad", "CD32 Controller"}}));
    // An array is no map, so the single key counts again.
    p = Load({{"controllerTypes", json::array()}, {"controllerType", "CD32 Controller"}});
    EXPECT_EQ(p.controllerType, "CD32 Controller");

    UserPreferences settings(dir / "fresh.json");
    const json saved = settings.ToJson();
    // An empty map is written as an empty object, not as null or left out. A saved file therefore
    // always has the map, and the controllerType written beside it is not read back.
    EXPECT_EQ(saved.at("controllerTypes"), json::object());
    EXPECT_EQ(saved.at("controllerType"), "Standard Joystick");
    // All four slots are written in full, with eight members each, even when nothing was set.
    EXPECT_EQ(saved.at("fbSlots").size(), 4u);
    EXPECT_EQ(saved.at("fbSlots")[3].size(), 8u);
}

TEST_F(SettingsKeys, ZevrokKitsAndSourceRootsReplaceOnlyWithAnArray)
{
    // Entries that are not strings are dropped one by one, and the rest keep their order.
    Prefs p = Load({{"zevrokTrustedKits", {"a", 1, "b"}}, {"source", {{"searchRoots", {"a", 1, "b"}}}}});
    EXPECT_EQ(p.zevrokTrustedKits, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(p.source.searchRoots, (std::vector<std::string>{"a", "b"}));
    // The mistyped searchRoots leaves the list as it was, and the reader still goes on to tabWidth
    // in the same object.
    p = Load({{"source", {{"searchRoots", "a"}, {"tabWidth", 8}}}});
    EXPECT_TRUE(p.source.searchRoots.empty());
    EXPECT_EQ(p.source.tabWidth, 8);
}

TEST_F(SettingsKeys, EmulatorOptionMigration)
{
    // The old key puae_floppy_sound_empty_drive triggers the conversion. Its meaning is inverted
    // on the way: false, no sound from an empty drive, becomes a mute that is enabled.
    Prefs p = Load({{"emulatorSettings",
                     {{"puae_floppy_sound_empty_drive", "false"},
                      {"puae_floppy_sound", "0"},
                      {"puae_cpu_cycle_exact", "true"},
                      {"puae_blitter_cycle_exact", "true"},
                      {"puae_model", "A500"},
                      {"numeric", 3}}}});
    // Comparing the whole map also proves what is gone: the old key, both cycle-exact options and
    // the entry whose value is a number. The sound level 0 has become 100.
    EXPECT_EQ(p.emulatorSettings, (std::map<std::string, std::string>{{"puae_floppy_sound", "100"},
                                                                      {"puae_floppy_sound_empty_mute", "enabled"},
                                                                      {"puae_floppy_sound_type", "internal"},
                                                                      {"puae_model", "A500"}}));

    p = Load({{"emulatorSettings", {{"puae_floppy_sound_empty_drive", "true"}}}});
    EXPECT_EQ(p.emulatorSettings.at("puae_floppy_sound_empty_mute"), "disabled");
    // With no level in the file, the conversion puts in 80.
    EXPECT_EQ(p.emulatorSettings.at("puae_floppy_sound"), "80");
    // The old key must go; if it were saved again, the next load would convert once more.
    EXPECT_EQ(p.emulatorSettings.count("puae_floppy_sound_empty_drive"), 0u);

    // Without the old key nothing is converted or added, so a 0 stored in the current form keeps
    // its value.
    p = Load({{"emulatorSettings", {{"puae_floppy_sound", "0"}}}});
    EXPECT_EQ(p.emulatorSettings, (std::map<std::string, std::string>{{"puae_floppy_sound", "0"}}));
}

TEST_F(SettingsKeys, LaunchModeAcceptsOnlyItsThreeTexts)
{
    EXPECT_EQ(Load({{"vislantoLaunchMode", "host_directory"}}).vislantoLaunchMode, "host_directory");
    EXPECT_EQ(Load({{"vislantoLaunchMode", "bootable_adf"}}).vislantoLaunchMode, "bootable_adf");
    // The comparison is case-sensitive. Unknown texts and values of another type both end as
    // automatic.
    EXPECT_EQ(Load({{"vislantoLaunchMode", "Host_Directory"}}).vislantoLaunchMode, "automatic");
    EXPECT_EQ(Load({{"vislantoLaunchMode", 1}}).vislantoLaunchMode, "automatic");
}

TEST_F(SettingsKeys, CaptureAndWhdloadLimits)
{
    // The accepted range is -1 to 51, and -1 is also the default when the key is missing.
    EXPECT_EQ(Load({{"videoCapture", {{"quality", 99}}}}).videoCapture.quality, 51);
    EXPECT_EQ(Load({{"videoCapture", {{"quality", -7}}}}).videoCapture.quality, -1);
    EXPECT_EQ(Load({{"videoCapture", {{"quality", 23}, {"4k", true}}}}).videoCapture.quality, 23);
    // The key in the file is 4k, but a C++ member name cannot start with a digit.
    EXPECT_TRUE(Load({{"videoCapture", {{"4k", true}}}}).videoCapture.use4k);
    EXPECT_EQ(Load(json::object()).videoCapture.quality, -1);

    // prefsMode runs from 0 to 3 and theme from 0 to 1, so both values here are cut to their upper
    // ends and both below to 0.
    Prefs p = Load({{"whdload", {{"prefsMode", 7}, {"theme", 5}}}});
    EXPECT_EQ(p.whdload.prefsMode, 3);
    EXPECT_EQ(p.whdload.theme, 1);
    p = Load({{"whdload", {{"prefsMode", -2}, {"theme", -1}}}});
    EXPECT_EQ(p.whdload.prefsMode, 0);
    EXPECT_EQ(p.whdload.theme, 0);
    p = Load({{"whdload", json::object()}});
    EXPECT_EQ(p.whdload.prefsMode, 0);
    // An empty object switches nothing off; buttonWait keeps its default of true.
    EXPECT_TRUE(p.whdload.buttonWait);
}

TEST_F(SettingsKeys, DisplayFiltersKeepDefaultsForMistypedMembers)
{
    // A member of the wrong type costs only itself: contrast stays at 1.08, while gamma takes the
    // integer 2 and crt is still read.
    const Prefs p = Load({{"displayFilters", {{"gamma", 2}, {"contrast", "high"}, {"crt", true}}}});
    EXPECT_EQ(p.displayFilters.gamma, 2.0f);
    EXPECT_EQ(p.displayFilters.contrast, 1.08f);
    EXPECT_TRUE(p.displayFilters.crt);
    EXPECT_EQ(p.displayFilters.warmth, 0.04f);
}

TEST_F(SettingsKeys, FontObject)
{
    // The interface scale is held between 0.75 and 2.
    EXPECT_EQ(Load({{"fonts", {{"uiScale", 5}}}}).fonts.uiScale, 2.0f);
    EXPECT_EQ(Load({{"fonts", {{"uiScale", 0.1}}}}).fonts.uiScale, 0.75f);

    const Prefs p =
        Load({{"fonts", {{"roles", {{{"scale", 3.0}}, {{"scale", 0.1}}, {{"face", "Mono"}, {"scale", 1.2}}}}}}});
    // Role 0 is fixed at 1 whatever the file says, so 3.0 is not cut to a limit but discarded. The
    // other roles have a lower limit of 0.6.
    EXPECT_EQ(p.fonts.roles[0].scale, 1.0f);
    EXPECT_EQ(p.fonts.roles[1].scale, 0.6f);
    EXPECT_EQ(p.fonts.roles[2].face, "Mono");
    EXPECT_EQ(p.fonts.roles[2].scale, 1.2f);
    // Roles past the end of the array keep their defaults.
    EXPECT_EQ(p.fonts.roles[3].scale, 1.0f);

    UserPreferences::FontPrefs base;
    base.uiScale = 3.0f;  // out of range on purpose: a non-object returns it untouched
    EXPECT_EQ(UserPreferences::FontPrefsFromJson("x", base).uiScale, 3.0f);
    // Any object leads to the limits being applied at the end. The text in uiScale is ignored, yet
    // the 3.0 inherited from base comes out as 2.0.
    EXPECT_EQ(UserPreferences::FontPrefsFromJson({{"uiScale", "big"}}, base).uiScale, 2.0f);
    // The number in front still takes index 0, so B belongs to role 1.
    EXPECT_EQ(UserPreferences::FontPrefsFromJson({{"roles", {1, {{"face", "B"}}}}}, base).roles[1].face, "B");
}

TEST_F(SettingsKeys, SetFontPrefsNormalisesAndSavesOnlyWhenAsked)
{
    UserPreferences settings(File());
    UserPreferences::FontPrefs fonts;
    fonts.uiScale = 9.0f;
    fonts.roles[0].scale = 1.5f;
    fonts.roles[3].scale = 0.2f;
    // The values are limited even without a save: 9 becomes 2, role 0 goes back to 1 and role 3
    // rises from 0.2 to 0.6. With false, no file may appear.
    settings.SetFontPrefs(fonts, false);
    EXPECT_EQ(settings.prefs.fonts.uiScale, 2.0f);
    EXPECT_EQ(settings.prefs.fonts.roles[0].scale, 1.0f);
    EXPECT_EQ(settings.prefs.fonts.roles[3].scale, 0.6f);
    EXPECT_FALSE(std::filesystem::exists(File()));
    // Saving is the default when the second argument is left out.
    settings.SetFontPrefs(fonts);
    EXPECT_EQ(UserPreferences(File()).prefs.fonts.roles[3].scale, 0.6f);
}

TEST_F(SettingsKeys, ScreenProfilesSkipTheActiveOneAndReadIntegersLoosely)
{
    // The values are chosen to be loose: a width past the signed range, a height given as a float,
    // and an integer for the float memMapPreviewH.
    const json lores = {{"windowWidth", 4294967295ULL}, {"windowHeight", 600.0}, {"fontName", "Topaz"},
                        {"fonts", {{"uiScale", 1.5}}},  {"maximized", true},     {"memMapPreviewH", 12}};
    Prefs p = Load({{"screenProfile", "hires"},
                    {"screenProfiles", {{"hires", {{"windowWidth", 1920}}}, {"lores", lores}, {"odd", 3}}}});
    // hires is the active profile, so its record is skipped and its values come from the top
    // level; windowWidth stays at 1280, not 1920. The entry odd is dropped as well.
    ASSERT_EQ(p.screenProfiles.size(), 1u);
    const auto& stored = p.screenProfiles.at("lores");
    // 4294967295 is cut to 32 bits and becomes -1, with no limit applied afterwards. The height
    // 600.0 is not an integer, so 720 stays.
    EXPECT_EQ(stored.windowWidth, -1);
    EXPECT_EQ(stored.windowHeight, 720);
    EXPECT_EQ(stored.fontName, "Topaz");
    EXPECT_EQ(stored.fonts.uiScale, 1.5f);
    EXPECT_TRUE(stored.maximized);
    EXPECT_EQ(stored.memMapPreviewH, 12.0f);
    EXPECT_EQ(p.windowWidth, 1280);

    WriteText(File(), json{{"screenProfiles", {{"lores", lores}}}}.dump());
    UserPreferences settings(File());
    EXPECT_EQ(settings.ToJson().at("screenProfiles").size(), 1u);
    // The record in the file had six members, but it is written back complete with all twelve.
    EXPECT_EQ(settings.ToJson().at("screenProfiles").at("lores").size(), 12u);
}

TEST_F(SettingsKeys, ScreenProfileValuesMoveBetweenTopLevelAndRecord)
{
    UserPreferences settings(File());
    settings.prefs.windowWidth = 800;
    settings.prefs.fonts.uiScale = 1.25f;
    settings.prefs.memoryBytesPerLine = 8;
    // The captured record must be a copy of its own, because the next call overwrites the
    // top-level values it was taken from.
    const auto captured = settings.CurrentScreenProfilePrefs();
    // Applying a default record resets the top level and merges nothing: the width goes from 800
    // back to 1280 and the interface scale to 1.
    settings.ApplyScreenProfilePrefs(UserPreferences::ScreenProfilePrefs{});
    EXPECT_EQ(settings.prefs.windowWidth, 1280);
    EXPECT_EQ(settings.prefs.fonts.uiScale, 1.0f);
    settings.ApplyScreenProfilePrefs(captured);
    EXPECT_EQ(settings.prefs.windowWidth, 800);
    EXPECT_EQ(settings.prefs.memoryBytesPerLine, 8);
    EXPECT_EQ(settings.prefs.fonts.uiScale, 1.25f);
}

TEST_F(SettingsKeys, DebuggerWindowObjects)
{
    // Opacity is capped at 1 here, and decayFrames is held between 1 and 30.
    Prefs p = Load({{"blitOverlay", {{"opacity", 1.5}, {"decayFrames", 0}}}});
    EXPECT_EQ(p.blitOverlay.opacity, 1.0f);
    EXPECT_EQ(p.blitOverlay.decayFrames, 1);
    EXPECT_EQ(Load({{"blitOverlay", {{"decayFrames", 99}}}}).blitOverlay.decayFrames, 30);

    // An older top-level key switches the overlay on, but an explicit enabled inside blitOverlay
    // takes precedence over it.
    EXPECT_TRUE(Load({{"showBlitProvenance", true}}).blitOverlay.enabled);
    EXPECT_FALSE(Load({{"showBlitProvenance", true}, {"blitOverlay", {{"enabled", false}}}}).blitOverlay.enabled);

    // Unlike the overlay's, the raster opacity has no upper limit when read.
    EXPECT_EQ(Load({{"raster", {{"opacity", 3.0}}}}).raster.opacity, 3.0f);
    EXPECT_EQ(Load({{"raster", {{"showDma", false}, {"channelMask", 5}}}}).raster.channelMask, 5);
    // showDma set to false stands for an empty mask, but only when the file has no channelMask;
    // the rows around it show the explicit mask winning for both values of the flag.
    EXPECT_EQ(Load({{"raster", {{"showDma", false}}}}).raster.channelMask, 0);
    EXPECT_EQ(Load({{"raster", {{"showDma", true}, {"channelMask", 6}}}}).raster.channelMask, 6);

    EXPECT_EQ(Load({{"audio", {{"channelMask", 255}}}}).audio.channelMask, 15);
    // The mask is cut to its low four bits, not limited to a maximum: 18 is binary 10010, which
    // leaves 2, where a limit would have given 15.
    EXPECT_EQ(Load({{"audio", {{"channelMask", 18}}}}).audio.channelMask, 2);
    EXPECT_EQ(Load({{"audio", json::object()}}).audio.channelMask, 15);

    // Nine entries for eight pointers, so the 9 is dropped. The -1 and the 3.0 are not unsigned
    // integers and leave a 0 in their places, so the entries after them do not shift.
    p = Load({{"bitplanes", {{"manualPointers", {1, -1, 3.0, 4, 5, 6, 7, 8, 9}}, {"zoom", 2}}}});
    EXPECT_EQ(p.bitplanes.manualPointers, (std::array<uint32_t, 8>{1, 0, 0, 4, 5, 6, 7, 8}));
    EXPECT_EQ(p.bitplanes.zoom, 2.0f);

    // A text where an object belongs leaves the whole group at its defaults.
    p = Load({{"blocks", "copper"}});
    EXPECT_EQ(p.blocks.copperStart, 52);
    EXPECT_TRUE(p.blocks.blitterWrites);
    EXPECT_EQ(Load({{"blocks", {{"copperEnd", 200}}}}).blocks.copperEnd, 200);
}

TEST_F(SettingsKeys, AudioMaskIsWrittenAsAnUnsignedInteger)
{
    UserPreferences settings(File());
    settings.prefs.audio.channelMask = 9;
    // nlohmann::json keeps signed and unsigned integers as separate types but compares them by
    // value, so the comparison below would not notice a change of type.
    EXPECT_TRUE(settings.ToJson().at("audio").at("channelMask").is_number_unsigned());
    EXPECT_EQ(settings.ToJson().at("audio").at("channelMask"), 9);
}

TEST_F(SettingsKeys, AddRecentFileMovesAbsoluteEntriesToTheFrontAndKeepsTen)
{
    UserPreferences settings(File());
    settings.AddRecentFile("");
    EXPECT_FALSE(std::filesystem::exists(File())) << "an empty text does not even save";
    for (int i = 0; i < 3; ++i) {
        settings.AddRecentFile("/disks/" + std::to_string(i) + ".adf");
    }
    // An entry that is already listed moves to the front and is not added twice.
    settings.AddRecentFile("/disks/0.adf");  // was third
    EXPECT_EQ(settings.prefs.recentFiles, (std::vector<std::string>{"/disks/0.adf", "/disks/2.adf", "/disks/1.adf"}));
    // Nine more files bring the total to twelve. The order is then 11 down to 3, followed by 0, 2
    // and 1, so cutting at ten leaves 0 as the last.
    for (int i = 3; i < 12; ++i) {
        settings.AddRecentFile("/disks/" + std::to_string(i) + ".adf");
    }
    ASSERT_EQ(settings.prefs.recentFiles.size(), 10u);
    EXPECT_EQ(settings.prefs.recentFiles.front(), "/disks/11.adf");
    EXPECT_EQ(settings.prefs.recentFiles.back(), "/disks/0.adf");  // 1 and 2 were the oldest

    settings.AddRecentFile("relative.adf");
    // Files are stored as absolute paths, so a relative name is resolved against the current
    // directory when it is added.
    EXPECT_EQ(settings.prefs.recentFiles.front(), (std::filesystem::current_path() / "relative.adf").string());
    // No explicit Save was called: adding a file writes the settings by itself.
    EXPECT_EQ(UserPreferences(File()).prefs.recentFiles, settings.prefs.recentFiles);

    settings.AddRecentDirectory("work");
    settings.AddRecentDirectory("/tmp");
    settings.AddRecentDirectory("work");
    // Directories are kept as given, not made absolute; adding work again only moves it to the
    // front.
    EXPECT_EQ(settings.prefs.recentDirectories, (std::vector<std::string>{"work", "/tmp"}));
}

TEST_F(SettingsKeys, McpTokenStaysInThePrivateFileAndOutOfTheLog)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    // The callback refers to local variables, so it has to be removed before they go out of scope.
    // The lock keeps the list intact should lines arrive from more than one thread.
    Logger::SetCallback([&](LogLevel, const std::string& text) {
        const std::lock_guard lock(mutex);
        lines.push_back(text);
    });
    const std::string token = "tok-5f1e2d3c4b5a";
    // windowWidth has no value, which makes the whole text invalid JSON although the token comes
    // before the error.
    WriteText(File(), "{\"mcpToken\": \"" + token + "\", \"windowWidth\": }");
    UserPreferences broken(File());
    // After a failed read nothing from the file is used, not even the part before the error.
    EXPECT_EQ(broken.prefs.mcpToken, "");
    broken.prefs.mcpToken = token;
    broken.Save();
    UserPreferences loaded(File());
    // Removed before the lines are read below, where the mutex is no longer taken.
    Logger::SetCallback({});

    EXPECT_EQ(loaded.prefs.mcpToken, token);
    EXPECT_FALSE(lines.empty()) << "the unreadable file is reported";
    for (const auto& line : lines) {
        // A parser's message can quote the text it stopped at, so the report about the unreadable
        // file must not pass on its contents.
        EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
    // A failed read leads to a .bad file beside the settings. Both must be readable and writable
    // by the owner alone.
    for (const auto& path : {File(), dir / "user_prefs.json.bad"}) {
        EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << path;
    }
}

}  // namespace
}  // namespace vsl::core
