// The real program under its own Xvfb, used as a person would: Emulator > Run, then the emulator
// window's Drives menu runs an Amiga program chosen on the host (a stand-in file chooser answers with
// the path): AROS boots a generated DH0, the program runs from its folder on DH1, its serial line
// reaches the log and its picture is on the screen. The Drives menu's WHDLoad Settings keep a choice
// in the saved settings. Then Emulator > Configurations > Custom >
// "Save Current As...": a name the program refuses says why and writes nothing; a good one stores
// the configuration, which the menu lists and loads. A disc chosen for the A500 waits for a CD drive;
// the CD Drive window's "Restart with Disc" says the built-in core has none and restarts nothing.
// The Drives menu's hard-drive rows open the Hard Drives window, save a hardfile as DH0 and apply it
// with a restart. The screenshots are kept.

#include "tests/TestDiscImage.h"
#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using vsl::test::PixelColour;

// Places on the 1600x1200 screen with the program's window at (100, 80), 1000x700. The Drives menu
// is too tall to open below its button: it keeps to the window's bottom edge.
constexpr int kEmulatorMenuX = 310;
constexpr int kMenuBarY = 91;
constexpr int kRunRowX = 317;
constexpr int kRunRowY = 142;
constexpr int kDrivesButtonX = 208;  // the emulator window's toolbar
constexpr int kDrivesButtonY = 760;
// The Drives menu opens above its button and ends with the saved-state rows.
constexpr int kHostProgramRowX = 340;  // "Run Amiga Program from Host..." in the Drives menu
constexpr int kHostProgramRowY = 542;
constexpr int kWhdloadRowX = 300;  // "WHDLoad Settings", below DF3
constexpr int kWhdloadRowY = 650;
constexpr int kMenuRowX = 250;        // the rows below it: "Hard Drives...", "Mount Hardfile on DH0..."
constexpr int kHardDrivesRowY = 674;  // (and "Apply Hard Drives and Restart" once saved drives wait)
constexpr int kMountDh0RowY = 694;
constexpr int kApplyRowY = 714;
constexpr int kCdRowX = 300;  // "CD0: ...", the first row, and its submenu's "CD Drive..." and "Insert Disc..."
constexpr int kCdRowY = 498;
constexpr int kCdDriveRowX = 550;
constexpr int kCdDriveRowY = 498;
constexpr int kInsertDiscRowY = 522;
// In the CD Drive window and the Hard Drives window, from their top left corner.
constexpr int kRestartWithDiscX = 80;
constexpr int kRestartWithDiscY = 251;
// A window's close box, from its top right corner.
constexpr int kCloseBoxX = -13;
constexpr int kCloseBoxY = 8;
constexpr int kSplashRowX = 560;  // "Splash window" in its submenu
constexpr int kSplashRowY = 653;
constexpr int kConfigurationsRowX = 362;
constexpr int kConfigurationsRowY = 410;
constexpr int kCustomRowX = 320;  // "Custom", the last row of Configurations
constexpr int kCustomRowY = 694;
constexpr int kSaveAsRowX = 395;  // "Save Current As...", opened over "Custom"
constexpr int kSaveAsRowY = 694;
constexpr int kListedRowX = 365;  // the saved configuration, listed below "Save Current As..."
constexpr int kListedRowY = 717;
constexpr int kNameFieldX = 598;  // the name field and Save once the dialog shows a reason
constexpr int kNameFieldY = 417;
constexpr int kSaveButtonX = 479;
constexpr int kSaveButtonY = 488;
const std::string kPicture = "720x540+168+196";  // the emulator window's picture

class LaunchesProgramTest : public vsl::test::WalkFixture {
protected:
    LaunchesProgramTest() : WalkFixture("vsl_launches", {"profile", "bin", "my build"}) {}

    std::string Missing() const override
    {
        if (!fs::exists(Program().parent_path() / "emulation" / "aros-amiga-m68k-rom.bin") ||
            !fs::exists(fs::path(VSL_DISK_PROGRAMS) / "vsltest")) {
            return "no AROS ROM or no disk test programs in the build";
        }
        return {};
    }

    void TearDown() override
    {
        WalkFixture::TearDown();
        std::error_code ec;
        fs::remove(Configurations() / (Name() + ".json"), ec);
        fs::remove_all(Configurations() / (Name() + ".assets"), ec);
    }

    // The program keeps named configurations beside itself.
    static fs::path Configurations() { return Program().parent_path() / "uae" / "configs" / "custom"; }
    static std::string Name() { return "Walk " + std::to_string(::getpid()); }
    std::string Log() const { return ReadText(m_dir / "program.log"); }
    // The top left corner of a window on the screen where the program reports it (the program's
    // window at 100, 80); none while it is not drawn.
    std::optional<std::pair<int, int>> Corner(const std::string& name) const
    {
        const DrawnWindow window = WindowDrawn(m_dir / "dump", name);
        if (window.width == 0) return std::nullopt;
        return std::pair{100 + window.x, 80 + window.y};
    }
    // A slow click at a point of a shown window, `x` counted from its right edge when negative.
    bool ClickInto(const std::string& name, int x, int y) const
    {
        const DrawnWindow window = WindowDrawn(m_dir / "dump", name);
        if (window.width == 0) return false;
        SlowClick(100 + window.x + (x < 0 ? window.width + x : x), 80 + window.y + y);
        return true;
    }
    // An ImageMagick rectangle at an offset from a shown window's corner; an empty one while it is not drawn.
    std::string RegionOf(const std::string& name, int width, int height, int x, int y) const
    {
        const auto corner = Corner(name);
        if (!corner) return "0x0+0+0";
        return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(corner->first + x) + "+" +
               std::to_string(corner->second + y);
    }

    // How many menus and submenus the program drew in its last frame.
    int MenusOpen() const { return PopupsDrawn(m_dir / "dump"); }
    // Waits until the program draws at least `count` menus (a click or a hover opened the next);
    // the retries around it judge a menu that never opens.
    bool WaitForMenus(int count) const
    {
        return PollUntil([&] { return MenusOpen() >= count; }, 30s);
    }
    // Moves the pointer to a menu row and waits until the submenu it opens is drawn.
    bool HoverForMenus(int x, int y, int count) const
    {
        Input("mousemove " + std::to_string(x) + " " + std::to_string(y));
        return WaitForMenus(count);
    }

    // Emulator > Configurations > Custom, the pointer moved along so each submenu opens.
    void OpenCustomMenu() const
    {
        SlowClick(kEmulatorMenuX, kMenuBarY);
        if (!WaitForMenus(1)) return;
        if (!HoverForMenus(kConfigurationsRowX, kConfigurationsRowY, 2)) return;
        HoverForMenus(kCustomRowX, kCustomRowY, 3);
    }
    // The Drives menu of the emulator window's toolbar, drawn.
    void OpenDrivesMenu() const
    {
        SlowClick(kDrivesButtonX, kDrivesButtonY);
        WaitForMenus(1);
    }
    // A window's close box clicked, and the window gone from the frames.
    void CloseWindowNamed(const std::string& name) const
    {
        ClickInto(name, kCloseBoxX, kCloseBoxY);
        PollUntil([&] { return !Corner(name); }, 30s);
    }

    void StartProgram()
    {
        std::ofstream(m_dir / "profile" / "user_prefs.json")
            << R"({"windowWidth":1000,"windowHeight":700,"windowX":100,"windowY":80,)"
               R"("screenProfile":"hires","showBlock":false,"showBlockDetails":false})";
        // The emulator window's place as a user left it, 60 pixels in, which the program keeps: the
        // walk's screen places follow its toolbar and picture there.
        std::ofstream(m_dir / "profile" / "window_layout.ini")
            << "[Window][###Amiga Emulator]\nPos=60,60\nSize=736,640\nCollapsed=0\n";
        // The desktop's file chooser stands in as a script that answers with the path in "answer".
        std::ofstream(m_dir / "bin" / "zenity") << "#!/bin/sh\ncat '" << (m_dir / "answer").string() << "'\n";
        fs::permissions(m_dir / "bin" / "zenity", fs::perms::owner_all);
        std::vector<std::string> environment = Environment({"PATH"});
        environment.push_back("PATH=" + (m_dir / "bin").string() + ":" + std::getenv("PATH"));
        environment.push_back("VSL_FILE_LIST_DUMP=" + (m_dir / "dump").string());
        const int log = ::open((m_dir / "program.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(log, 0);
        vsl::platform::SpawnOptions options;
        options.environment = &environment;
        options.workdir = m_dir.string();
        options.stdoutFd = log;
        options.stderrFd = log;
        int error = 0;
        const bool spawned = m_program.Spawn(
            WithOwnHttpPort({Program().string(), "--profile", (m_dir / "profile").string(), "--mute"}), options, error);
        ::close(log);
        ASSERT_TRUE(spawned) << error;
        WatchPointer();
    }
};

TEST_F(LaunchesProgramTest, AHostProgramRunsFromItsFolderAndTheMachineIsSavedByNameUnderRealInput)
{
    fs::copy_file(fs::path(VSL_DISK_PROGRAMS) / "vsltest", m_dir / "my build" / "vsltest");
    std::ofstream(m_dir / "answer") << (m_dir / "my build" / "vsltest").string();
    StartProgram();
    ASSERT_TRUE(PollUntil([] { return Screenshot("launches_start.png"); }, 60s));
    // The menu bar drawn: the window takes clicks.
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(m_dir / "dump", "##MainMenuBar").width > 0; }, 120s)) << Log();

    // Emulator > Run: the machine starts and the emulator window opens.
    for (int attempt = 0; attempt < 4 && Log().find("Emulator: LoadCore") == std::string::npos; ++attempt) {
        SlowClick(kEmulatorMenuX, kMenuBarY);
        WaitForMenus(1);
        SlowClick(kRunRowX, kRunRowY);
        PollUntil([&] { return Log().find("Emulator: LoadCore") != std::string::npos; }, 10s);
    }
    ASSERT_NE(Log().find("Emulator: LoadCore"), std::string::npos) << "the machine did not start:\n" << Log();
    // The emulator window drawn, with the Drives button on its toolbar.
    ASSERT_TRUE(PollUntil([&] { return Corner("Amiga Emulator").has_value(); }, 120s))
        << ReadText(m_dir / "dump" / "windows.txt");

    // Drives > "Run Amiga Program from Host...": the chooser's answer runs from DH1.
    for (int attempt = 0; attempt < 4 && Log().find("host-launched") == std::string::npos; ++attempt) {
        OpenDrivesMenu();
        Screenshot("launches_drives_menu.png");
        SlowClick(kHostProgramRowX, kHostProgramRowY);
        PollUntil([&] { return Log().find("host-launched") != std::string::npos; }, 10s);
    }
    const std::string launched = "Emulator: host-launched '" + (m_dir / "my build" / "vsltest").string() + "' from DH1";
    ASSERT_NE(Log().find(launched), std::string::npos) << Log();
    ASSERT_TRUE(
        PollUntil([&] { return Log().find("KPrintF: Vislanto test: picture drawn") != std::string::npos; }, 120s))
        << "the program's serial line never came";
    // Its picture: a yellow rectangle with a green one inside on blue, in the emulator window.
    const fs::path picture = Screenshots() / "launches_host_program.png";
    const bool drawn = PollUntil(
        [&] {
            return Screenshot(picture.filename().string()) &&
                   PixelsWhere(picture, kPicture,
                               [](const PixelColour& c) { return c.r > 0.8 && c.g > 0.8 && c.b < 0.3; }) > 50000 &&
                   PixelsWhere(picture, kPicture,
                               [](const PixelColour& c) { return c.r < 0.3 && c.g > 0.8 && c.b < 0.3; }) > 10000;
        },
        30s);
    EXPECT_TRUE(drawn) << "no yellow and green rectangles in " << picture;

    // Drives > "WHDLoad Settings" > "Splash window": the choice is kept for the next WHDLoad launch.
    const fs::path prefsFile = m_dir / "profile" / "user_prefs.json";
    const auto splashSaved = [&] { return ReadText(prefsFile).find("\"prefsMode\": 2") != std::string::npos; };
    ASSERT_FALSE(splashSaved());
    for (int attempt = 0; attempt < 4 && !splashSaved(); ++attempt) {
        OpenDrivesMenu();
        HoverForMenus(kWhdloadRowX, kWhdloadRowY, 2);
        Screenshot("launches_whdload_settings.png");
        SlowClick(kSplashRowX, kSplashRowY);
        PollUntil(splashSaved, 5s);
    }
    EXPECT_TRUE(splashSaved()) << ReadText(prefsFile);
    Input("key Escape");

    // Configurations > Custom > "Save Current As...".
    const fs::path document = Configurations() / (Name() + ".json");
    bool dialog = false;
    for (int attempt = 0; attempt < 4 && !dialog; ++attempt) {
        OpenCustomMenu();
        Screenshot("launches_custom_menu.png");
        SlowClick(kSaveAsRowX, kSaveAsRowY);
        // The dialog drawn (the menus closed) before its field is typed into.
        PollUntil(
            [&] {
                return MenusOpen() == 0 &&
                       ReadText(m_dir / "dump" / "windows.txt").find("\tmodal\n") != std::string::npos;
            },
            30s);
        // The dialog's name field has the keys; a refused name shows its reason in red.
        Input("type --delay 60 'bad/name'");
        Input("key Return");
        const fs::path refused = Screenshots() / "launches_refused_name.png";
        dialog = PollUntil(
            [&] {
                return Screenshot(refused.filename().string()) &&
                       PixelsWhere(refused, "380x40+410+430",
                                   [](const PixelColour& c) { return c.r > 0.8 && c.g < 0.5 && c.b < 0.5; }) > 100;
            },
            5s);
    }
    ASSERT_TRUE(dialog) << "the refused name's reason was not shown";
    EXPECT_FALSE(fs::exists(Configurations() / "bad")) << "a refused name wrote something";
    for (int attempt = 0; attempt < 3 && !fs::exists(document); ++attempt) {
        SlowClick(kNameFieldX, kNameFieldY);
        Input("key ctrl+a BackSpace");
        Input("type --delay 60 '" + Name() + "'");
        SlowClick(kSaveButtonX, kSaveButtonY);
        PollUntil([&] { return fs::exists(document); }, 5s);
    }
    ASSERT_TRUE(fs::exists(document)) << "the configuration was not saved";
    EXPECT_TRUE(fs::is_directory(Configurations() / (Name() + ".assets")));
    const std::string text = ReadText(document);
    EXPECT_NE(text.find("\"name\": \"" + Name() + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"modelId\": \"A500\""), std::string::npos) << text;

    // The menu lists it, checked as the machine's configuration; choosing it loads it: the machine
    // starts again as the configuration has it, without the host program (that run was for once).
    const fs::path reloaded = Screenshots() / "launches_custom_loaded.png";
    const auto programShown = [&] {
        return Screenshot(reloaded.filename().string()) && PixelsWhere(reloaded, kPicture, [](const PixelColour& c) {
                                                               return c.r > 0.8 && c.g > 0.8 && c.b < 0.3;
                                                           }) > 50000;
    };
    ASSERT_TRUE(programShown());
    bool loaded = false;
    for (int attempt = 0; attempt < 3 && !loaded; ++attempt) {
        OpenCustomMenu();
        EXPECT_TRUE(Screenshot("launches_custom_listed.png"));
        SlowClick(kListedRowX, kListedRowY);
        loaded = PollUntil([&] { return !programShown(); }, 20s);
    }
    EXPECT_TRUE(loaded) << "choosing the configuration did not start the machine again";
    EXPECT_EQ(Log().find("could not start with the custom configuration"), std::string::npos) << Log();

    // Drives > CD0 > "Insert Disc...": the A500 has no CD drive, so the disc waits for a power-on.
    vsl::test::WriteTestIso(m_dir / "Disc.iso");
    std::ofstream(m_dir / "answer", std::ios::trunc) << (m_dir / "Disc.iso").string();
    const auto openCdMenu = [&] {
        OpenDrivesMenu();
        HoverForMenus(kCdRowX, kCdRowY, 2);
        // Into the submenu, so that it stays open while the pointer goes on to its rows.
        SlowMove(kCdDriveRowX - 100, kCdDriveRowY);
    };
    // It goes in at the next power-on, or (a core without a CD drive) stays chosen with that said.
    const std::string waiting = "CD: this machine started without a CD drive; '" + (m_dir / "Disc.iso").string() + "'";
    for (int attempt = 0; attempt < 4 && Log().find(waiting) == std::string::npos; ++attempt) {
        openCdMenu();
        Screenshot("launches_cd_menu.png");
        SlowClick(kCdDriveRowX, kInsertDiscRowY);
        PollUntil([&] { return Log().find(waiting) != std::string::npos; }, 5s);
    }
    ASSERT_NE(Log().find(waiting), std::string::npos) << Log();

    // Drives > CD0 > "CD Drive...", then "Restart with Disc": the machine starts again with a CD drive
    // fitted and the disc in it: AROS's own boot names the CD0 unit it found.
    const fs::path cdWindow = Screenshots() / "launches_cd_drive.png";
    const auto cdWindowShown = [&] {
        // The orange "This machine started without a CD drive." beside Restart with Disc.
        return Screenshot(cdWindow.filename().string()) &&
               PixelsWhere(cdWindow, RegionOf("CD Drive", 330, 14, 165, 244),
                           [](const PixelColour& c) { return c.r > 0.9 && c.g > 0.5 && c.g < 0.8 && c.b < 0.3; }) > 100;
    };
    for (int attempt = 0; attempt < 4 && !cdWindowShown(); ++attempt) {
        openCdMenu();
        SlowClick(kCdDriveRowX, kCdDriveRowY);
        PollUntil(cdWindowShown, 5s);
    }
    ASSERT_TRUE(cdWindowShown()) << "the CD Drive window did not open";
    const auto count = [&](const std::string& wanted) {
        size_t found = 0;
        const std::string log = Log();
        for (size_t at = log.find(wanted); at != std::string::npos; at = log.find(wanted, at + 1)) ++found;
        return found;
    };
    const std::string started = "Emulator: started from", cdUnit = "for 'CD0'";
    const auto starts = [&] { return count(started); };
    const size_t startsBefore = starts();
    ASSERT_EQ(count(cdUnit), 0u) << "a machine without a CD drive has a CD0";
    for (int attempt = 0; attempt < 3 && starts() == startsBefore; ++attempt) {
        ASSERT_TRUE(ClickInto("CD Drive", kRestartWithDiscX, kRestartWithDiscY))
            << ReadText(m_dir / "dump" / "windows.txt");
        PollUntil([&] { return starts() > startsBefore; }, 5s);
    }
    ASSERT_GT(starts(), startsBefore) << "Restart with Disc did not start the machine again\n" << Log();
    EXPECT_TRUE(PollUntil([&] { return count(cdUnit) > 0; }, 60s)) << "AROS found no CD0 after Restart with Disc\n"
                                                                   << Log();
    Screenshot("launches_cd_restarted.png");
    CloseWindowNamed("CD Drive");

    // Drives > "Hard Drives..." opens the Hard Drives window (its DH1 chip is where the CD Drive
    // window has none).
    const fs::path hardDrives = Screenshots() / "launches_hard_drives.png";
    const auto hardDrivesShown = [&] {
        return Screenshot(hardDrives.filename().string()) &&
               PixelsWhere(hardDrives, RegionOf("Hard Drives", 70, 20, 112, 38), [](const PixelColour& c) {
                   return std::abs(c.r - 0.165) < 0.03 && std::abs(c.g - 0.31) < 0.03 && std::abs(c.b - 0.51) < 0.03;
               }) > 300;
    };
    ASSERT_FALSE(hardDrivesShown());
    for (int attempt = 0; attempt < 4 && !hardDrivesShown(); ++attempt) {
        OpenDrivesMenu();
        Screenshot("launches_drives_hard_drive_rows.png");
        SlowClick(kMenuRowX, kHardDrivesRowY);
        PollUntil(hardDrivesShown, 5s);
    }
    ASSERT_TRUE(hardDrivesShown()) << "the Hard Drives window did not open";
    CloseWindowNamed("Hard Drives");

    // Drives > "Mount Hardfile on DH0...": the chooser's hardfile is saved as DH0 at once.
    {
        std::ofstream hardfile(m_dir / "work.hdf", std::ios::binary);
        hardfile << std::string(1 << 20, '\0');
    }
    std::ofstream(m_dir / "answer", std::ios::trunc) << (m_dir / "work.hdf").string();
    const auto hardfileSaved = [&] {
        return ReadText(prefsFile).find("\"hardfile\": \"" + (m_dir / "work.hdf").string() + "\"") != std::string::npos;
    };
    for (int attempt = 0; attempt < 4 && !hardfileSaved(); ++attempt) {
        OpenDrivesMenu();
        SlowClick(kMenuRowX, kMountDh0RowY);
        PollUntil(hardfileSaved, 5s);
    }
    ASSERT_TRUE(hardfileSaved()) << ReadText(prefsFile);
    ASSERT_TRUE(PollUntil(hardDrivesShown, 10s)) << "a mounted hardfile did not open the Hard Drives window";
    CloseWindowNamed("Hard Drives");

    // Drives > "Apply Hard Drives and Restart", there while the saved drives wait: the machine starts
    // again with the hardfile on DH0.
    const std::string applied = "Host mounts: effective DH0 hardfile='" + (m_dir / "work.hdf").string() + "'";
    const size_t startsBeforeApply = starts();
    for (int attempt = 0; attempt < 4 && Log().find(applied) == std::string::npos; ++attempt) {
        OpenDrivesMenu();
        Screenshot("launches_drives_apply.png");
        SlowClick(kMenuRowX, kApplyRowY);
        PollUntil([&] { return Log().find(applied) != std::string::npos; }, 10s);
    }
    EXPECT_NE(Log().find(applied), std::string::npos) << Log();
    EXPECT_GT(starts(), startsBeforeApply);
    Screenshot("launches_hard_drives_applied.png");
}

}  // namespace
