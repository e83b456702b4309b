// The Preferences window's model without a frame: what the working copy shows, what it takes over
// from elsewhere, what Apply, Reset and closing write (read back from the settings file), the
// controls' rules, and the ROM folder scanned through the real built-in core.

#include "RomFiles.h"

#include "core/launch/HostPortsStatus.h"
#include "core/settings/UserPreferences.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/EmulatorAudio.h"
#include "emulator/KickstartRoms.h"
#include "ui/prefs/PreferencesModel.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace vsl::test;
using vsl::ui::PreferencesModel;

namespace {

// A file that is missing or empty gives an empty string, not an error; the printer test relies on
// this while it polls its output. Binary mode keeps the bytes as they are for exact comparison.
std::string FileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parsing throws on an empty or broken file, so a settings file that was not written fails the
// test instead of reading as empty settings.
nlohmann::json ReadJson(const fs::path& file)
{
    return nlohmann::json::parse(FileText(file));
}

// The model holds plain pointers to the emulator and the preferences beside it. Both are declared
// first and so outlive it, and a copied window would still point into the original.
struct Window {
    RomTempFolder temp;
    fs::path settingsFile = temp.Path() / "user_prefs.json";
    vsl::core::UserPreferences preferences{settingsFile};
    vsl::AmigaEmulator emulator;
    PreferencesModel model;

    Window()
    {
        model.emulator = &emulator;
        model.preferences = &preferences;
        // Puts the file on disk, so that a test can take its text as the state before any edit.
        preferences.Save();
    }
};

}  // namespace

TEST(PreferencesModelTest, LoadTakesTheMachineValueThenAnUnappliedEditThenTheDefault)
{
    Window w;
    w.model.working["puae_cpu_model"] = "68030";  // edited, never applied
    w.model.working["puae_fpu_model"] = "68881";  // edited, never applied
    // Both options were edited above, but only this one also has a value in the machine. The
    // machine's value wins over the edit; the other edit stays, since the machine has nothing to
    // set against it.
    w.emulator.SetUserVariable("puae_cpu_model", "68020");
    w.model.Load();
    EXPECT_EQ(w.model.working.size(), 45u) << "every option row, the Kickstart and the extended ROM";
    EXPECT_EQ(w.model.working["puae_cpu_model"], "68020");
    EXPECT_EQ(w.model.working["puae_fpu_model"], "68881");
    EXPECT_EQ(w.model.working["puae_cpu_compatibility"], "exact");
    EXPECT_EQ(w.model.working["puae_kickstart"], "auto");
    EXPECT_EQ(w.model.working["puae_kickstart_ext"], "auto");
    // No saved ROM folder: the program's "emulation" folder, absolute when it exists.
    std::error_code ec;
    // With the error code a missing folder is reported instead of thrown. The result depends on
    // the directory the test is run from, so both outcomes are accepted below.
    const fs::path canonical = fs::canonical("./emulation", ec);
    EXPECT_EQ(w.model.romFolder, ec ? std::string("./emulation") : canonical.string());
}

TEST(PreferencesModelTest, ChangesMadeElsewhereShowAtOnceAndUnappliedEditsOfOtherKeysStay)
{
    Window w;
    w.model.Load();
    w.model.working["puae_mmu_model"] = "ec";
    // Set directly on the emulator, behind the model's back, as another part of the program would
    // do it.
    w.emulator.SetUserVariable("puae_chipset", "ecs");
    w.emulator.SetUserVariable("puae_model", "A2000OG");  // not an option of the window
    w.model.SyncExternalChanges();
    EXPECT_EQ(w.model.working["puae_chipset"], "ecs");
    EXPECT_EQ(w.model.working["puae_mmu_model"], "ec");
    EXPECT_EQ(w.model.working.count("puae_model"), 0u);
    // A user variable removed elsewhere is replaced by what the emulator now resolves for it.
    w.emulator.ClearUserVariable("puae_chipset");
    // The working copy holds the value that was just removed, so the sync has to replace it and
    // cannot pass by leaving it alone.
    w.model.working["puae_chipset"] = "ecs";
    w.model.SyncExternalChanges();
    EXPECT_EQ(w.model.working["puae_chipset"], "auto");
    // Nothing changed since: the user's edits are left alone.
    w.model.working["puae_chipset"] = "aga";
    // The sync goes by what changed in the machine since the last one. If it simply compared
    // values, it would find "auto" there and overwrite the user's "aga".
    w.model.SyncExternalChanges();
    EXPECT_EQ(w.model.working["puae_chipset"], "aga");
}

TEST(PreferencesModelTest, ApplyWritesTheMachineAndTheSettingsFileAndClosingWritesNothing)
{
    Window w;
    w.model.Load();
    const std::string before = FileText(w.settingsFile);
    // Edits without Apply: the file stays byte-identical and the machine unchanged.
    w.model.PickChoice("puae_bogomem_size", 1);  // None
    w.model.PickChoice("puae_cpu_model", 3);     // 68020
    w.model.Load();                              // closing and opening the window again
    EXPECT_EQ(FileText(w.settingsFile), before);
    // The window's option and the core's variable have different names: puae_bogomem_size is what
    // the user picks, puae_slow_memory what the core asks for. The core still gets 512 because a
    // pick only touches the working copy.
    EXPECT_EQ(w.emulator.ResolveCoreVariable("puae_slow_memory"), "512");
    EXPECT_EQ(w.model.working["puae_bogomem_size"], "0") << "an unapplied edit survives reopening";

    w.model.romFolder = (w.temp.Path() / "roms").string();
    // Writes the whole working copy, not just the edited rows, which is why all 45 values are in
    // the file afterwards. The ROM folder goes along, into the settings and to the emulator as its
    // system directory.
    w.model.Apply();
    const nlohmann::json saved = ReadJson(w.settingsFile);
    EXPECT_EQ(saved["emulatorSettings"]["puae_bogomem_size"], "0");
    EXPECT_EQ(saved["emulatorSettings"]["puae_cpu_model"], "68020");
    EXPECT_EQ(saved["emulatorSettings"].size(), 45u);
    EXPECT_EQ(saved["kickstartRomDir"], w.model.romFolder);
    EXPECT_EQ(w.emulator.ResolveCoreVariable("puae_slow_memory"), "0") << "the core reads no slow RAM at power-on";
    EXPECT_EQ(w.emulator.GetSystemDirectory(), w.model.romFolder);

    // The settings file read by a new start gives the same values.
    vsl::core::UserPreferences again(w.settingsFile);
    EXPECT_EQ(again.prefs.emulatorSettings.at("puae_bogomem_size"), "0");
    EXPECT_EQ(again.prefs.kickstartRomDir, w.model.romFolder);
}

TEST(PreferencesModelTest, KickstartNamesBecomePathsOnlyWhenTheRomFolderHasTheFile)
{
    RomTempFolder temp;
    const fs::path folder = temp.Path();
    WriteBytes(folder / "kick34005.A500", {1, 2, 3});
    // The same ROM under another file name: the lookup for kick40068.A1200 has to find this file.
    WriteBytes(folder / "amiga-os-310-a1200.rom", {1, 2, 3});
    const std::string root = folder.string();
    struct Case {
        std::string value;
        std::string expected;
    };
    // A bare name becomes a path when the folder has the file under that name or another known
    // one; kick40068.A4000 has neither and stays. Values with a slash or backslash stay as well:
    // "sub\kick34005.A500" is left alone although the folder holds a kick34005.A500.
    const Case cases[] = {
        {"kick34005.A500", (folder / "kick34005.A500").string()},
        {"kick40068.A1200", (folder / "amiga-os-310-a1200.rom").string()},
        {"kick40068.A4000", "kick40068.A4000"},
        {"auto", "auto"},
        {"aros", "aros"},
        {"", ""},
        {"/elsewhere/kick34005.A500", "/elsewhere/kick34005.A500"},
        {"sub\\kick34005.A500", "sub\\kick34005.A500"},
    };
    for (const Case& c : cases) EXPECT_EQ(PreferencesModel::KickstartForCore(c.value, root), c.expected) << c.value;
    // With no ROM folder there is nowhere to look, so the name comes back unchanged.
    EXPECT_EQ(PreferencesModel::KickstartForCore("kick34005.A500", ""), "kick34005.A500");

    Window w;
    w.model.Load();
    w.model.romFolder = root;
    w.model.working["puae_kickstart"] = "kick34005.A500";
    w.model.Apply();
    // One choice ends up as two strings: the core resolves a full path, the settings hold the
    // name. Code comparing the two must put the name through KickstartForCore first.
    EXPECT_EQ(w.emulator.ResolveCoreVariable("puae_kickstart"), (folder / "kick34005.A500").string());
    EXPECT_EQ(ReadJson(w.settingsFile)["emulatorSettings"]["puae_kickstart"], "kick34005.A500")
        << "the settings keep the bare name";
}

TEST(PreferencesModelTest, ResetForgetsEveryUserOptionAndTheSavedFolder)
{
    Window w;
    w.model.Load();
    w.model.PickChoice("puae_fastmem_size", 2);
    w.model.romFolder = w.temp.Path().string();
    w.model.Apply();
    // Changed from its value and saved past the model, so that a reset which rewrote the whole
    // settings file with defaults would be noticed.
    w.preferences.prefs.openImagesWriteProtected = false;  // a setting the General tabs own
    w.preferences.Save();
    w.model.ResetToDefaults();
    EXPECT_TRUE(w.emulator.GetUserVariables().empty());
    const nlohmann::json saved = ReadJson(w.settingsFile);
    // The reset leaves the saved options empty instead of filling in the defaults, so a later
    // start resolves them afresh.
    EXPECT_TRUE(saved["emulatorSettings"].empty());
    EXPECT_EQ(saved["kickstartRomDir"], "");
    EXPECT_EQ(saved["openImagesWriteProtected"], false) << "reset leaves the directly saved settings";
    // Load keeps edits that were not applied, so "auto" here also shows that the reset emptied the
    // working copy.
    w.model.Load();
    EXPECT_EQ(w.model.working["puae_fastmem_size"], "auto");
    EXPECT_NE(w.model.romFolder, w.temp.Path().string());
}

TEST(PreferencesModelTest, ControlsShowAndStoreValuesByTheirRules)
{
    // Both pointers stay null, so the methods called here have to manage without an emulator or
    // preferences.
    PreferencesModel model;  // no emulator, no settings
    model.working["puae_video_standard"] = "PAL auto";
    EXPECT_EQ(model.ChoiceIndex("puae_video_standard"), 2);
    model.working["puae_video_standard"] = "SECAM";
    EXPECT_EQ(model.ChoiceIndex("puae_video_standard"), 0) << "an unknown value shows the first entry";
    EXPECT_EQ(model.working["puae_video_standard"], "SECAM") << "and is kept until the user picks one";
    // The list has three entries, so 2 is the last valid index and 3 is just past the end. A
    // refused pick returns false and leaves the stored value alone, and the throttle, which is not
    // picked from a list, refuses even index 0.
    EXPECT_FALSE(model.PickChoice("puae_video_standard", 3));
    EXPECT_FALSE(model.PickChoice("puae_video_standard", -1));
    EXPECT_FALSE(model.PickChoice("puae_cpu_throttle", 0));
    EXPECT_EQ(model.working["puae_video_standard"], "SECAM");
    // Nothing is stored for this option, so its default decides which entry is shown.
    EXPECT_EQ(model.ChoiceIndex("puae_floppy_sound"), 4) << "the default 80 is the fifth entry";
    EXPECT_TRUE(model.IsEnabled("puae_floppy_multidrive")) << "default enabled";
    model.SetEnabled("puae_floppy_multidrive", false);
    EXPECT_EQ(model.working["puae_floppy_multidrive"], "disabled");
    EXPECT_FALSE(model.IsEnabled("puae_no_such_option"));

    struct Throttle {
        const char* text;
        int percent;
        const char* stored;
    };
    // The stored text is in tenths of a percent: "250.0" is 25, and "-905.0" comes out as -90, not
    // -91. Text that is no number, or a number as large as 1e40, counts as 0 and is replaced by
    // "0.0". A value merely above the range, such as 99999, is shown as 500 but kept as it was.
    const Throttle throttles[] = {
        {"-905.0", -90, "-905.0"}, {"250.0", 25, "250.0"},  {"abc", 0, "0.0"}, {"", 0, "0.0"},
        {"1e40", 0, "0.0"},        {"99999", 500, "99999"},
    };
    for (const Throttle& t : throttles) {
        model.working["puae_cpu_throttle"] = t.text;
        // Reading the percentage can write: it repairs unusable text in the working copy, which
        // the next check looks for.
        EXPECT_EQ(model.ThrottlePercent(), t.percent) << t.text;
        EXPECT_EQ(model.working["puae_cpu_throttle"], t.stored) << t.text;
    }
    // The way back multiplies by ten and writes one decimal: 100 becomes "1000.0".
    model.SetThrottlePercent(100);
    EXPECT_EQ(model.working["puae_cpu_throttle"], "1000.0");

    using Boxes = std::array<bool, 4>;
    // The modes do not form a simple ladder: "memory" clears only the second box, while
    // "compatible" leaves only the first one set.
    EXPECT_EQ(PreferencesModel::CompatibilityBoxes("exact"), (Boxes{true, true, true, true}));
    EXPECT_EQ(PreferencesModel::CompatibilityBoxes("memory"), (Boxes{true, false, true, true}));
    EXPECT_EQ(PreferencesModel::CompatibilityBoxes("compatible"), (Boxes{true, false, false, false}));
    EXPECT_EQ(PreferencesModel::CompatibilityBoxes("normal"), (Boxes{false, false, false, false}));

    EXPECT_EQ(PreferencesModel::LaunchModeIndex("host_directory"), 1);
    EXPECT_EQ(PreferencesModel::LaunchModeIndex("bootable_adf"), 2);
    // An unknown mode falls back to index 0, so a settings file with a strange value still shows a
    // valid entry.
    EXPECT_EQ(PreferencesModel::LaunchModeIndex("something else"), 0);
    // Server ports are held between 1024 and 65535: 80 is raised, 70000 lowered, and 2346 passes
    // unchanged.
    EXPECT_EQ(PreferencesModel::ClampServerPort(80), 1024);
    EXPECT_EQ(PreferencesModel::ClampServerPort(70000), 65535);
    EXPECT_EQ(PreferencesModel::ClampServerPort(2346), 2346);
    EXPECT_EQ(model.SelectionText(""), "Automatic");
    EXPECT_EQ(model.SelectionText("aros"), "AROS (Free Kickstart)");
    // With no core to identify the image, the file name at the end of the path is shown.
    EXPECT_EQ(model.SelectionText("/roms/kick34005.A500"), "kick34005.A500");

    // The path contains a quotation mark, which must be escaped in the snippet. Parsing the text
    // proves that it is valid JSON and that the path comes back unchanged.
    const nlohmann::json snippet = nlohmann::json::parse(PreferencesModel::McpConfigSnippet("/p/b\"r.py", 7475, "ab"));
    EXPECT_EQ(snippet["mcpServers"]["vislanto"]["args"][0], "/p/b\"r.py");
    EXPECT_EQ(snippet["mcpServers"]["vislanto"]["env"]["VISLANTO_MCP_URL"], "http://127.0.0.1:7475");
    // The token is shown only when revealed; hidden, neither it nor its length shows.
    const std::string bullets = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"
                                "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";
    // Twelve bullets for a token of 32 characters and, below, for one of two. Only the absence of
    // a token is told apart, as "(none)".
    EXPECT_EQ(PreferencesModel::ShownMcpToken("0123456789abcdef0123456789abcdef", false), bullets);
    EXPECT_EQ(PreferencesModel::ShownMcpToken("ab", false), bullets);
    EXPECT_EQ(PreferencesModel::ShownMcpToken("ab", true), "ab");
    EXPECT_EQ(PreferencesModel::ShownMcpToken("", false), "(none)");
    EXPECT_EQ(PreferencesModel::ShownMcpToken("", true), "(none)");
}

TEST(PreferencesModelTest, SettingsOfTheGeneralAndFloppyTabsAreSavedAtOnce)
{
    Window w;
    // Starts as true, the opposite of what is set below, so a false afterwards proves that the
    // callback ran.
    bool told = true;
    w.model.onRunWhenHiddenChanged = [&told](bool on) { told = on; };
    w.model.SetRunWhenHidden(false);
    w.model.SetOpenImagesWriteProtected(false);
    w.model.SetLaunchMode(2);
    // A port out of range is corrected, not refused: 80 is saved as 1024, and 70000 in the next
    // call as 65535.
    w.model.SetGdb(true, 80);
    w.model.SetMcp(true, 70000, false);
    nlohmann::json saved = ReadJson(w.settingsFile);
    EXPECT_FALSE(told);
    EXPECT_EQ(saved["emulatorRunWhenHidden"], false);
    EXPECT_EQ(saved["openImagesWriteProtected"], false);
    EXPECT_EQ(saved["vislantoLaunchMode"], "bootable_adf");
    EXPECT_EQ(saved["gdbEnabled"], true);
    EXPECT_EQ(saved["gdbPort"], 1024);
    EXPECT_EQ(saved["mcpPort"], 65535);
    const std::string token = saved["mcpToken"];
    // 32 hexadecimal digits stand for 16 bytes. The check on the size comes first, because the
    // search below would also pass on an empty token.
    ASSERT_EQ(token.size(), 32u) << "enabling the server without a token makes one";
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    w.model.SetMcp(false, 7475, false);
    saved = ReadJson(w.settingsFile);
    EXPECT_EQ(saved["mcpEnabled"], false);
    EXPECT_EQ(saved["mcpToken"], token) << "disabling keeps the token";

    // The console's file folder: saved trimmed, read back by the next settings object and the next Load.
    w.model.SetConsoleFileFolder("  /tmp/console files \n");
    EXPECT_EQ(ReadJson(w.settingsFile)["consoleFileFolder"], "/tmp/console files");
    vsl::core::UserPreferences again{w.settingsFile};
    EXPECT_EQ(again.prefs.consoleFileFolder, "/tmp/console files");
    // Emptied first, so that the value seen afterwards can only come from Load.
    w.model.consoleFolder.clear();
    w.model.Load();
    EXPECT_EQ(w.model.consoleFolder, "/tmp/console files");
    w.model.SetConsoleFileFolder(" ");
    EXPECT_EQ(ReadJson(w.settingsFile)["consoleFileFolder"], "") << "blank: the default folder";
}

TEST(PreferencesModelTest, TheRomFolderIsScannedThroughTheCoreAndARowPicksTheKickstart)
{
    const fs::path corePath = (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal();
    if (!fs::exists(corePath)) GTEST_SKIP() << "the built-in core is not built";
    Window w;
    const fs::path roms = w.temp.Path() / "roms";
    fs::create_directories(roms);
    // The name says nothing about the contents, and the other file has a usual ROM extension. Only
    // the bytes can decide that the first is listed and the second left out.
    WriteBytes(roms / "my own name.bin", MakeRomBytes(kKick13Crc, 262144, 7));
    WriteBytes(roms / "noise.rom", MakeRomBytes(0x12345678, 262144, 8));
    const fs::path outside = w.temp.Path() / "kick31.rom";
    // Placed beside the scanned folder, not in it, so it must not add a row to the list.
    WriteBytes(outside, MakeRomBytes(kKick31A1200Crc, 524288, 9));
    bool loaded = false;
    // Has to be set before Load, whose scan needs a core to identify images. The flag records that
    // the model really asked for the core and that loading worked.
    w.model.loadCore = [&] { return loaded = w.emulator.LoadCore(corePath.string()); };
    // Set in memory only: Load takes the folder from the preferences object, so no save is needed
    // here.
    w.preferences.prefs.kickstartRomDir = roms.string();
    w.model.Load();
    ASSERT_TRUE(loaded) << "the core is loaded for identification before any machine ran";
    ASSERT_TRUE(w.model.coreCanIdentify);
    EXPECT_FALSE(w.model.romKeyPresent);
    EXPECT_FALSE(w.model.encryptedRomsPresent);
    ASSERT_EQ(w.model.roms.size(), 1u) << "the ROM under a name of its own; the unknown image is left out";
    // Points into the model's list, which a new scan may change. It is therefore used only before
    // the scans further down.
    const auto known = w.model.roms.begin();
    EXPECT_TRUE(known->identified);
    EXPECT_EQ(known->path.filename(), "my own name.bin");
    w.model.PickRom(*known);
    // A picked row stores the full path, not a bare name, so the choice does not depend on a name
    // that KickstartForCore would have to know.
    EXPECT_EQ(w.model.working["puae_kickstart"], known->path.string());
    EXPECT_EQ(w.model.SelectionText(known->path.string()), known->DisplayName());
    // A file outside the folder is named by what it is, not by its file name.
    const std::string outsideName = w.model.SelectionText(outside.string());
    EXPECT_NE(outsideName, "kick31.rom");
    EXPECT_NE(outsideName.find("3.1"), std::string::npos) << outsideName;

    // An encrypted image without its key file is reported; the key file ends the warning.
    std::vector<uint8_t> encrypted(vsl::core::kEncryptedRomHeader,
                                   vsl::core::kEncryptedRomHeader + vsl::core::kEncryptedRomHeaderSize);
    // Growing the vector keeps the header at the front and adds 262144 filler bytes. The header is
    // what marks the image as encrypted; there is no real ROM behind it.
    encrypted.resize(262144 + vsl::core::kEncryptedRomHeaderSize, 0x55);
    WriteBytes(roms / "amiga-os-130.rom", encrypted);
    w.model.ScanKickstartRoms();
    EXPECT_TRUE(w.model.encryptedRomsPresent);
    EXPECT_FALSE(w.model.romKeyPresent);
    // Three arbitrary bytes are enough: the flag says that the key file is there, not that it can
    // decrypt anything.
    WriteBytes(roms / "rom.key", {1, 2, 3});
    w.model.ScanKickstartRoms();
    EXPECT_TRUE(w.model.romKeyPresent);
}

TEST(PreferencesModelTest, AppliedMemoryIsWhatTheMachineHasAtItsNextPowerOn)
{
    const fs::path corePath = (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal();
    if (!fs::exists(corePath)) GTEST_SKIP() << "the built-in core is not built";
    Window w;
    // The null output lets the machine run on a computer without a sound device.
    w.emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    // The size of a double-density Amiga disk: 80 cylinders x 2 sides x 11 sectors x 512 bytes =
    // 901120. It holds only zeros, but inserting it is enough to get the machine running with its
    // memory laid out.
    const std::vector<uint8_t> blank(901120, 0);
    ASSERT_TRUE(w.emulator.LoadCore(corePath.string()));
    // Gives the size of the region that starts exactly at this address, or -1 when there is none
    // or it has no host memory behind it. The signed 64-bit result keeps -1 apart from any 32-bit
    // size.
    const auto sizeAt = [&](uint32_t base) -> int64_t {
        for (const auto& region : w.emulator.GetMemoryRegions()) {
            if (region.base == base && region.host != nullptr) return region.size;
        }
        return -1;
    };
    ASSERT_TRUE(w.emulator.LoadADF(blank, "adf"));
    EXPECT_EQ(sizeAt(0xC00000), 0x80000) << "the A500's 512 KiB of slow RAM";
    EXPECT_EQ(sizeAt(0x200000), -1) << "no fast RAM";

    w.model.Load();
    w.model.PickChoice("puae_bogomem_size", 1);  // None
    w.model.PickChoice("puae_fastmem_size", 3);  // 2 MB
    w.model.Apply();
    // Memory is laid out at power-on, so the applied sizes can be seen only after the core is
    // initialised again and the disk inserted once more.
    ASSERT_TRUE(w.emulator.ReinitCore());
    ASSERT_TRUE(w.emulator.LoadADF(blank, "adf"));
    EXPECT_EQ(sizeAt(0xC00000), -1) << "slow RAM was removed";
    // The same number twice, with different meanings: first the address where fast RAM begins,
    // then its size, 2 x 1048576 bytes.
    EXPECT_EQ(sizeAt(0x200000), 0x200000) << "2 MiB of fast RAM";
}

TEST(PreferencesModelTest, ASerialServerOtherMachinesCouldReachIsOpenedOnlyAfterConfirmation)
{
    Window w;
    w.model.LoadPorts();
    EXPECT_EQ(w.model.serialWorking.mode, vsl::core::SerialPortTarget::Off);
    // Applying needs two things: a setting that differs from the machine's, and one that is
    // complete. The steps below add them one at a time.
    EXPECT_FALSE(w.model.CanApplySerial()) << "nothing differs from the machine";
    w.model.serialWorking.mode = vsl::core::SerialPortTarget::Device;
    EXPECT_FALSE(w.model.CanApplySerial()) << "a device mode without a device";
    w.model.serialWorking.device = "/dev/ttyUSB9";
    EXPECT_TRUE(w.model.CanApplySerial());

    // A network address without the user's word: refused, nothing opened, nothing saved.
    w.model.serialWorking = *vsl::core::SerialPortTarget::Parse("TCP://192.0.2.1:4000");
    ASSERT_TRUE(w.model.NeedsNetworkConfirmation());
    const std::string before = FileText(w.settingsFile);
    std::string error;
    // The first argument is the user's confirmation. The refusal has to come before anything is
    // opened or written, which the checks on the port and the file confirm.
    EXPECT_FALSE(w.model.ApplySerial(false, error));
    EXPECT_NE(error.find("needs your confirmation"), std::string::npos) << error;
    EXPECT_EQ(w.emulator.GetSerialPort().mode, vsl::core::SerialPortTarget::Off);
    EXPECT_EQ(FileText(w.settingsFile), before);
    // Confirmed, it is saved and tried (this address is no interface of this computer, so it fails).
    error.clear();
    EXPECT_FALSE(w.model.ApplySerial(true, error));
    // The target is saved although opening it failed, so a false result does not mean that the
    // settings are unchanged.
    EXPECT_EQ(ReadJson(w.settingsFile)["serialPort"], "TCP://192.0.2.1:4000");
    // Searching from position 0 and expecting 0 tests how the text begins. What follows is left
    // open, since the reason for the failure comes from the system.
    EXPECT_EQ(vsl::core::DescribeSerialStatus(w.emulator.GetHostPortsStatus()).rfind("failed: Listening on", 0), 0u);

    // This computer only: no question; the server listens.
    w.model.serialWorking = vsl::core::SerialPortTarget{};
    w.model.serialWorking.mode = vsl::core::SerialPortTarget::TcpListen;
    // Port 0 lets the system choose a free port, so the test cannot collide with another server.
    // The settings keep the 0, not the port that was chosen.
    w.model.serialWorking.port = 0;
    EXPECT_FALSE(w.model.NeedsNetworkConfirmation());
    ASSERT_TRUE(w.model.ApplySerial(false, error)) << error;
    EXPECT_EQ(ReadJson(w.settingsFile)["serialPort"], "TCP://127.0.0.1:0");
    EXPECT_TRUE(w.emulator.GetHostPortsStatus().serialOpen);

    // A saved network server held back at start-up is what the tab shows, and it may be applied.
    PreferencesModel fresh;
    // The emulator still has the local server from above open. LoadPorts must prefer the held
    // target to that one, and because the two differ the tab allows it to be applied.
    fresh.emulator = &w.emulator;
    fresh.heldSerialTarget = vsl::core::SerialPortTarget::Parse("TCP://0.0.0.0:2323");
    fresh.LoadPorts();
    EXPECT_EQ(fresh.serialWorking.host, "0.0.0.0");
    EXPECT_TRUE(fresh.CanApplySerial());
    EXPECT_TRUE(fresh.NeedsNetworkConfirmation());
    // The serial server may use ports from 1 up, unlike ClampServerPort, which starts at 1024.
    EXPECT_EQ(PreferencesModel::ClampTcpPort(0), 1);
    EXPECT_EQ(PreferencesModel::ClampTcpPort(70000), 65535);
}

// The Ports tab's parallel port: the file typed into the tab and applied takes what a program prints
// as a printer driver does (parallel.s booted as the Kickstart), byte for byte as its source has it;
// the status counts the bytes, the file is kept in the settings, and an empty path disconnects the
// port (the file stays as it was). A file that cannot be opened says why.
TEST(PreferencesModelTest, TheParallelPortPrintsIntoTheFileTheTabApplies)
{
    const fs::path core = (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal();
    const fs::path program = fs::path(VSL_BINARY_DIR) / "tests" / "chip_programs" / "parallel.rom";
    if (!fs::exists(core) || !fs::exists(program)) GTEST_SKIP() << "the core or the chip test programs are not built";
    std::string text;
    {
        std::ifstream source(fs::path(VSL_SOURCE_DIR) / "tests" / "amigacore" / "programs" / "parallel.s");
        // Takes what stands between the first and the last quotation mark of the line that begins
        // with the label "text:". With marks at positions 10 and 14 that is three characters from
        // position 11.
        for (std::string line; std::getline(source, line);)
            if (line.rfind("text:", 0) == 0)
                text = line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1);
        // The source spells the line break as a backslash and an n. If it were missing, the
        // replacement below would be given an invalid position and throw, so the test stops here
        // first.
        ASSERT_NE(text.find("\\n"), std::string::npos) << text;
        // Two characters become the single byte that the program prints. Only the first such pair
        // is replaced, so the text in the source may hold just one.
        text.replace(text.find("\\n"), 2, "\n");
    }
    Window w;
    w.emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(w.emulator.LoadCore(core.string()));
    // Set directly on the emulator, and before the disk is inserted, so that the machine starts
    // with the test program in place of a Kickstart.
    w.emulator.SetUserVariable("puae_kickstart", program.string());
    w.model.LoadPorts();
    EXPECT_EQ(w.model.parallelWorking, "");
    EXPECT_FALSE(w.model.CanApplyParallel()) << "nothing differs from the machine";
    EXPECT_EQ(w.model.ParallelStatusLine(), "Status: nothing connected");

    const fs::path printed = w.temp.Path() / "printer.prn";
    w.model.parallelWorking = printed.string();
    ASSERT_TRUE(w.model.CanApplyParallel());
    std::string error;
    ASSERT_TRUE(w.model.ApplyParallel(error)) << error;
    EXPECT_FALSE(w.model.CanApplyParallel()) << "the machine prints into the typed file now";
    EXPECT_EQ(ReadJson(w.settingsFile)["parallelOutputPath"], printed.string());
    // The port is already connected to the file, with nothing printed, because the machine has not
    // run yet. This differs from "nothing connected".
    EXPECT_EQ(w.model.ParallelStatusLine(), "Status: 0 bytes written");

    ASSERT_TRUE(w.emulator.LoadADF(std::vector<uint8_t>(901120, 0), "adf"));
    // Runs until the file has reached the expected length, or for 600 frames at most, so a program
    // that prints nothing fails the comparison below instead of hanging the test.
    for (int frame = 0; frame < 600 && FileText(printed).size() < text.size(); ++frame) w.emulator.StepOneFrame(false);
    EXPECT_EQ(FileText(printed), text);
    EXPECT_EQ(w.model.ParallelStatusLine(), fmt::format("Status: {} bytes written", text.size()));

    // Cleared and applied: nothing is connected and the file is left as it was.
    w.model.parallelWorking.clear();
    // An empty path counts as a change like any other, because the machine still has the old file.
    ASSERT_TRUE(w.model.CanApplyParallel());
    ASSERT_TRUE(w.model.ApplyParallel(error)) << error;
    EXPECT_EQ(w.emulator.GetParallelOutput(), "");
    EXPECT_EQ(ReadJson(w.settingsFile)["parallelOutputPath"], "");
    EXPECT_EQ(w.model.ParallelStatusLine(), "Status: nothing connected");
    // The reset starts the program again, and 60 frames give it time to print. Had the port stayed
    // connected, the text could be added to the file a second time.
    w.emulator.Reset();
    for (int frame = 0; frame < 60; ++frame) w.emulator.StepOneFrame(false);
    EXPECT_EQ(FileText(printed), text);

    // A file in a folder that does not exist: not connected, and the status says why.
    w.model.parallelWorking = (w.temp.Path() / "missing" / "printer.prn").string();
    EXPECT_FALSE(w.model.ApplyParallel(error));
    EXPECT_FALSE(error.empty());
    // The reason is the system's own wording, so only the prefix is fixed; the next check makes
    // sure the failure does not look like an empty port.
    EXPECT_EQ(w.model.ParallelStatusLine().rfind("Status: ", 0), 0u);
    EXPECT_NE(w.model.ParallelStatusLine(), "Status: nothing connected");
    // The missing folder must not be created along the way, or a mistyped path would leave new
    // folders behind.
    EXPECT_FALSE(fs::exists(w.temp.Path() / "missing"));
}
