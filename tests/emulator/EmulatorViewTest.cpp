// The emulator window's run control, models and floppy drives, driven without a frame: the real
// built-in core for starts and steps, the stand-in core for the write road.

#include "ui/emulator/EmulatorView.h"
#include "app/services/Logger.h"
#include "console/ConsoleMediaHooks.h"
#include "core/debug/EmulatorStateOperations.h"
#include "core/debug/EmulatorStateStore.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/import/PrivateTempDir.h"
#include "core/launch/HardfileUnpackJob.h"
#include "core/settings/UserPreferences.h"
#include "emulator/FloppyTrackWrite.h"
#include "tests/GwSimProcess.h"
#include "tests/TestDiscImage.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/console/RecordingConsole.h"
#include "ui/emulator/EmulatorInputNotice.h"
#include "ui/emulator/EmulatorWindowPlace.h"
#include "ui/emulator/FloppyImageCheck.h"
#include "ui/emulator/KickstartNotice.h"
#include "ui/emulator/PictureFit.h"

#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string BuiltInCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

std::string Hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string FakeDiskCore()
{
    return std::string(VSL_TEST_CORE_DIR) + "/fake_disk_core.so";
}

TEST(EmulatorViewTest, RunControlStartsPausesStepsTurbosAndStops)
{
    vsl::ui::EmulatorView view;
    view.SetCorePath(BuiltInCore());
    int starts = 0;
    view.SetOnMachineStarted([&] { ++starts; });
    EXPECT_FALSE(view.IsRunning());
    view.StepFrame();  // nothing without a machine
    ASSERT_TRUE(view.PowerOn());
    EXPECT_TRUE(view.IsRunning());
    EXPECT_TRUE(*view.OpenFlag()) << "starting opens the window";
    EXPECT_EQ(starts, 1);

    // A frame step works only while paused.
    const uint64_t before = view.GetEmulator().GetTotalFrames();
    view.StepFrame();
    EXPECT_EQ(view.GetEmulator().GetTotalFrames(), before);
    view.TogglePause();
    EXPECT_TRUE(view.IsPaused());
    view.StepFrame();
    EXPECT_EQ(view.GetEmulator().GetTotalFrames(), before + 1);
    view.StepEmulator();  // a paused machine stands still
    EXPECT_EQ(view.GetEmulator().GetTotalFrames(), before + 1);

    // Turbo on while paused resumes, silences the host output and speeds up; off restores both.
    view.ToggleTurbo();
    EXPECT_TRUE(view.IsTurbo());
    EXPECT_FALSE(view.IsPaused());
    EXPECT_TRUE(view.GetEmulator().IsHostMuted());
    EXPECT_EQ(view.GetEmulator().GetSpeedFactor(), 10.0);
    view.ToggleTurbo();
    EXPECT_FALSE(view.GetEmulator().IsHostMuted());
    EXPECT_EQ(view.GetEmulator().GetSpeedFactor(), 1.0);
    view.SetMuted(true);
    EXPECT_TRUE(view.GetEmulator().IsHostMuted());
    view.SetMuted(false);

    view.Reset();
    EXPECT_EQ(starts, 2);
    std::string error;
    EXPECT_TRUE(view.RestartMachine(error)) << error;

    view.Stop();
    EXPECT_FALSE(view.IsRunning());
    EXPECT_FALSE(view.IsCoreLoaded());
    EXPECT_FALSE(view.RestartMachine(error));
    EXPECT_EQ(error, "the machine is not running; the settings apply when it is powered on");
}

TEST(EmulatorViewTest, DrivesKeepTheirDisksAcrossStartsAndMachineWritesComeBackWithTheirGeometry)
{
    for (const size_t imageSize :
         {vsl::FloppyTrackWrite::kDoubleDensityBytes, vsl::FloppyTrackWrite::kHighDensityBytes}) {
        SCOPED_TRACE(imageSize);
        vsl::ui::EmulatorView view;
        view.SetCorePath(FakeDiskCore());
        struct Write {
            int drive;
            uint32_t document;
            int firstBlock;
            size_t length;
        };
        std::vector<Write> writes;
        // The document holds the disk's bytes; the view asks for them and hands back what the
        // machine writes.
        std::vector<uint8_t> document(imageSize, 0xEE);
        view.SetDiskImageSource([&](uint32_t id) { return id == 7 ? document : std::vector<uint8_t>(); });
        view.SetOnDiskWritten([&](int drive, uint32_t id, int firstBlock, const uint8_t* bytes, size_t length) {
            writes.push_back({drive, id, firstBlock, length});
            std::copy(bytes, bytes + length, document.begin() + static_cast<ptrdiff_t>(firstBlock) * 512);
        });

        // Mounted before any machine runs: only kept, then inserted by the start.
        view.MountDisk(0, document, "work.adf", 7, "adf", false);
        EXPECT_TRUE(view.IsDocumentLoaded(7));
        EXPECT_FALSE(view.IsDocumentLoaded(0));
        ASSERT_TRUE(view.PowerOn());
        EXPECT_FALSE(view.GetEmulator().GetTempImagePath().empty()) << "DF0 boots the machine";

        view.TogglePause();
        view.StepFrame();  // the stand-in core writes track 0 in its first frame
        view.StepFrame();  // and track 1 in its second
        ASSERT_EQ(writes.size(), 2u);
        const int sectors = vsl::FloppyTrackWrite::SectorsPerTrack(imageSize);
        EXPECT_EQ(writes[1].firstBlock, sectors);
        EXPECT_EQ(writes[1].document, 7u);
        EXPECT_EQ(writes[1].length, static_cast<size_t>(sectors) * 512);
        EXPECT_EQ(document[static_cast<size_t>(sectors) * 512], 1);
        EXPECT_EQ(document[static_cast<size_t>(2 * sectors) * 512], 0xEE);
        EXPECT_EQ(view.GetDriveState(0).imageSize, imageSize);

        // A write-protected drive takes nothing back.
        view.SetDriveWriteProtect(0, true);
        view.StepFrame();
        EXPECT_EQ(writes.size(), 2u);

        // Ejecting empties the drive and leaves it write-protected.
        view.SetDriveWriteProtect(0, false);
        view.EjectDrive(0);
        EXPECT_FALSE(view.GetDriveState(0).hasDisk);
        EXPECT_TRUE(view.GetDriveState(0).writeProtected);
        EXPECT_EQ(view.GetDriveState(4).enabled, false);
    }
}

// The picture keeps whole pixels whenever the region holds it at its own size; only a smaller
// region gets the aspect fit. The window's first size holds the picture at 1x unless the screen is
// too small.
TEST(EmulatorViewTest, PictureIsDrawnAtAWholeMultipleWheneverItFits)
{
    struct Case {
        int frameWidth, frameHeight;
        float regionWidth, regionHeight;
        vsl::ui::PictureBox want;
    };
    const float fitted = 488.0f * 4.0f / 3.0f;
    const Case cases[] = {
        {720, 576, 720, 576, {0, 0, 720, 576, 1}},
        {720, 576, 736, 600, {8, 12, 720, 576, 1}},
        {720, 576, 721, 577, {0, 0, 720, 576, 1}},  // half a pixel to spare stays on the grid
        {720, 576, 1439, 1200, {359, 312, 720, 576, 1}},
        {720, 576, 1500, 1200, {30, 24, 1440, 1152, 2}},
        {720, 576, 701, 488, {(701 - fitted) / 2, 0, fitted, 488, 0}},  // the shrunk picture of old
        {720, 576, 719, 2000, {0, (2000 - 719 * 0.75f) / 2, 719, 719 * 0.75f, 0}},
        {0, 576, 720, 576, {}},
        {720, 576, 0, 576, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.regionWidth) + "x" + std::to_string(c.regionHeight));
        const vsl::ui::PictureBox box =
            vsl::ui::FitPicture(c.frameWidth, c.frameHeight, 4.0f / 3.0f, c.regionWidth, c.regionHeight);
        EXPECT_EQ(box.scale, c.want.scale);
        EXPECT_NEAR(box.x, c.want.x, 0.01);
        EXPECT_NEAR(box.y, c.want.y, 0.01);
        EXPECT_NEAR(box.width, c.want.width, 0.01);
        EXPECT_NEAR(box.height, c.want.height, 0.01);
    }
    const vsl::ui::WindowSize chrome{16, 100};
    const vsl::ui::WindowSize roomy = vsl::ui::FirstWindowSize(720, 576, chrome, {0, 0});
    EXPECT_EQ(roomy.width, 736);
    EXPECT_EQ(roomy.height, 676);
    const vsl::ui::WindowSize small = vsl::ui::FirstWindowSize(720, 576, chrome, {1000, 640});
    EXPECT_EQ(small.width, 736);
    EXPECT_EQ(small.height, 640);
}

// The emulator window's first place on main windows of several sizes, the Documents panel taking
// the left 30 % (300 at least) below a menu bar and toolbar 50 high: beside the panel, at its own size
// where that fits, else smaller at the picture's aspect, and none (the old place) when not even a
// lores picture fits beside it. The picture FitPicture draws in the window fills it, no bars.
TEST(EmulatorViewTest, TheFirstPlaceIsBesideTheDocumentsPanelWithTheLargestPictureThatFits)
{
    using Rect = vsl::ui::FirstWindowPlace::Rect;
    const vsl::ui::WindowSize chrome{16, 100};
    constexpr float kStep = 23.0f;  // a title bar; its half (11) is kept free at the edges
    constexpr float kAspect = 4.0f / 3.0f;
    struct Case {
        const char* name;
        float hostWidth, hostHeight;
        bool panelRight;  // the user moved the panel to the right edge
        int index;        // its place in the cascade of new windows
        bool placed;
        float x, y, width, height;
        int indexTaken;
    } cases[] = {
        {"1920x1080", 1920, 1080, false, 0, true, 587, 61, 736, 676, 0},   // its own size
        {"1280x900", 1280, 900, false, 0, true, 395, 61, 736, 676, 0},     // its own size
        {"1280x720", 1280, 720, false, 0, true, 395, 61, 736, 640, 0},     // 720x540: 576 high does not fit
        {"1024x600", 1024, 600, false, 0, true, 318.2f, 61, 586, 527, 0},  // 570x427
        {"800x600", 800, 600, false, 0, true, 311, 61, 478, 446, 0},       // 462x346
        {"1280x720 panel right", 1280, 720, true, 0, true, 11, 61, 736, 640, 0},
        // A step down and right of a window opened before it, whose title bar shows above it.
        {"1280x900 second", 1280, 900, false, 1, true, 418, 84, 736, 676, 1},
        {"1280x720 second", 1280, 720, false, 1, true, 418, 84, 716, 625, 1},  // 700x525
        {"800x600 second", 800, 600, false, 1, true, 334, 84, 455, 429, 1},    // 439x329
        // At the right edge the cascade steps in less, keeping room for a lores picture.
        {"720x600 second", 720, 600, false, 1, true, 333, 84, 376, 370, 1},  // 360x270
        // A step down leaves less than a lores picture: the top of the free part, all its room.
        {"1280x450 second", 1280, 450, false, 1, true, 395, 61, 386, 377, 0},  // 370x277
        {"640x480", 640, 480, false, 0, false, 0, 0, 0, 0, 0},    // 340 beside the panel: under a lores picture
        {"1600x400", 1600, 400, false, 0, false, 0, 0, 0, 0, 0},  // 228 high: a 304-wide picture at most
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect area{ImVec2(0, 50), ImVec2(c.hostWidth, c.hostHeight)};
        const float panelWidth = std::max(300.0f, c.hostWidth * 0.3f);
        const Rect panel = c.panelRight ? Rect{ImVec2(c.hostWidth - panelWidth, 50), area.max}
                                        : Rect{area.min, ImVec2(panelWidth, c.hostHeight)};
        int index = c.index;
        const std::optional<Rect> place =
            vsl::ui::EmulatorWindowPlace::Beside(area, panel, 720, 576, kAspect, chrome, kStep, index);
        ASSERT_EQ(place.has_value(), c.placed);
        if (!place) continue;
        EXPECT_NEAR(place->min.x, c.x, 0.01);
        EXPECT_NEAR(place->min.y, c.y, 0.01);
        EXPECT_NEAR(place->Width(), c.width, 0.01);
        EXPECT_NEAR(place->Height(), c.height, 0.01);
        EXPECT_EQ(index, c.indexTaken);
        // Inside the main area and clear of the panel.
        EXPECT_TRUE(place->max.x <= panel.min.x || place->min.x >= panel.max.x);
        EXPECT_GE(place->min.y, area.min.y);
        EXPECT_LE(place->max.x, area.max.x);
        EXPECT_LE(place->max.y, area.max.y);
        // The picture drawn in what is left of the window fills its width, at least a lores one.
        const vsl::ui::PictureBox box =
            vsl::ui::FitPicture(720, 576, kAspect, place->Width() - chrome.width, place->Height() - chrome.height);
        EXPECT_NEAR(box.width, place->Width() - chrome.width, 1.0);
        EXPECT_NEAR(box.x, 0.0f, 1.0);
        EXPECT_GE(box.width, 360.0f);
    }
    // Nothing kept clear: the top of the whole area.
    int first = 0;
    const std::optional<Rect> open = vsl::ui::EmulatorWindowPlace::Beside({ImVec2(0, 50), ImVec2(1280, 720)}, {}, 720,
                                                                          576, kAspect, chrome, kStep, first);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->min.x, 11.0f);
    // No picture yet: no place to offer.
    EXPECT_FALSE(vsl::ui::EmulatorWindowPlace::Beside({ImVec2(0, 50), ImVec2(1280, 720)}, {}, 0, 0, kAspect, chrome,
                                                      kStep, first));
}

// The line about input: the release keys for a while after a capture, the pause whenever paused,
// and keys typed without a capture for a while after the last one.
TEST(EmulatorViewTest, InputNoticeSaysWhereKeysGo)
{
    using Notice = vsl::ui::EmulatorInputNotice;
    const auto t0 = Notice::Clock::time_point{} + std::chrono::hours(1);
    const auto later = t0 + Notice::kShownFor + std::chrono::milliseconds(1);
    Notice notice;
    EXPECT_EQ(notice.Text(false, false, t0), "");
    EXPECT_EQ(notice.Text(true, false, t0), Notice::kPaused);

    notice.CaptureStarted(t0);
    EXPECT_EQ(notice.Text(false, true, t0 + std::chrono::seconds(1)), Notice::kCaptured);
    EXPECT_EQ(notice.Text(true, true, t0), Notice::kPaused);
    EXPECT_EQ(notice.Text(false, true, later), "") << "the hint goes once read";
    notice.CaptureEnded();
    EXPECT_EQ(notice.Text(false, false, t0), "");

    notice.KeysNotTaken(t0);
    EXPECT_EQ(notice.Text(false, false, t0 + std::chrono::seconds(2)), Notice::kNotCaptured);
    EXPECT_EQ(notice.Text(false, false, later), "");
    notice.KeysNotTaken(t0);
    notice.CaptureStarted(t0 + std::chrono::seconds(1));
    notice.CaptureEnded();
    EXPECT_EQ(notice.Text(false, false, t0 + std::chrono::seconds(2)), "") << "a capture answered the typing";
}

// A plain image that is not a whole floppy is refused with its reason: the drive keeps what it
// had, the window has the sentence, and the next disk that goes in clears it.
TEST(EmulatorViewTest, DrivesRefuseImagesThatAreNotAWholeFloppyAndSayWhy)
{
    struct Case {
        size_t length;
        std::string extension;
        bool taken;
        std::string says;
    };
    const Case cases[] = {
        {901120, "adf", true, ""},
        {1802240, "ADF", true, ""},
        {0, "adf", false, "empty"},
        {450560, "adf", false, "450560 bytes long, short of a whole floppy"},
        {901121, "adf", false, "short of a whole floppy"},
        {1802241, "adf", false, "more than a floppy holds"},
        {123456, "ipf", true, ""},  // carries its own geometry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + "." + c.extension);
        std::string error;
        EXPECT_EQ(vsl::ui::CheckFloppyImage(c.length, c.extension, error), c.taken);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }

    vsl::ui::EmulatorView view;
    view.SetCorePath(FakeDiskCore());
    const std::vector<uint8_t> good(901120, 0x11);
    ASSERT_TRUE(view.MountDisk(1, good, "good.adf", 3, "adf", false));
    const vsl::ui::EmulatorView::DriveState before = view.GetDriveState(1);
    for (const size_t length : {size_t{450560}, size_t{901120 + 512}}) {
        EXPECT_FALSE(view.MountDisk(1, std::vector<uint8_t>(length, 0x22), "cut.adf", 4, "adf", true));
        const vsl::ui::EmulatorView::DriveState& after = view.GetDriveState(1);
        EXPECT_EQ(after.imageSize, before.imageSize);
        EXPECT_EQ(after.diskName, "good.adf");
        EXPECT_EQ(after.documentId, 3u);
        EXPECT_FALSE(after.writeProtected);
        EXPECT_NE(view.DriveMessage().find("DF1 did not take 'cut.adf': The image is " + std::to_string(length)),
                  std::string::npos)
            << view.DriveMessage();
    }
    // A file that is cut short, chosen through the drive menu's road.
    const fs::path file = fs::temp_directory_path() / ("vsl_cut_" + std::to_string(getpid()) + ".adf");
    std::ofstream(file, std::ios::binary) << std::string(1000, 'x');
    std::string error;
    EXPECT_FALSE(view.MountFile(1, file.string(), error));
    EXPECT_NE(error.find("1000 bytes long"), std::string::npos) << error;
    EXPECT_EQ(view.GetDriveState(1).diskName, "good.adf");
    fs::remove(file);

    // Starting the machine from a cut image does not start it.
    EXPECT_FALSE(view.LoadADF(std::vector<uint8_t>(1000, 0), 0, "adf"));
    EXPECT_FALSE(view.IsRunning());
    EXPECT_NE(view.DriveMessage().find("DF0 did not take"), std::string::npos);

    ASSERT_TRUE(view.MountDisk(1, good, "again.adf", 5, "adf", true));
    EXPECT_EQ(view.DriveMessage(), "");
}

TEST(EmulatorViewTest, KickstartNoticeNamesTheFirstMissingRomUnlessAROSWasChosen)
{
    const fs::path folder = fs::temp_directory_path() / ("vsl_kick_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    EXPECT_EQ(vsl::ui::KickstartNoticeText("auto", "A500", folder),
              "No kick34005.A500 in the ROM folder: this A500 is running AROS, the free Kickstart.");
    EXPECT_EQ(vsl::ui::KickstartNoticeText("aros", "A500", folder), "");
    EXPECT_EQ(vsl::ui::KickstartNoticeText("auto", "CD32", folder),
              "No kick40060.CD32 in the ROM folder: this CD32 is running AROS, the free Kickstart.");
    std::ofstream(folder / "kick40060.CD32") << "rom";
    EXPECT_EQ(vsl::ui::KickstartNoticeText("auto", "CD32", folder),
              "No kick40060.CD32.ext in the ROM folder: this CD32 is running AROS, the free Kickstart.");
    EXPECT_EQ(vsl::ui::KickstartNoticeText("kick40060.CD32", "CD32", folder), "");
    EXPECT_EQ(vsl::ui::KickstartNoticeText("/nowhere/my.rom", "A500", folder),
              "The Kickstart my.rom is not there: this machine is running AROS, the free Kickstart.");
    fs::remove_all(folder);

    // Choosing a model on a stopped machine only stores it.
    vsl::ui::EmulatorView view;
    view.SetModel(vsl::AmigaModel::A1200);
    EXPECT_EQ(view.GetCurrentModelId(), "A1200");
    EXPECT_FALSE(view.IsRunning());
}

// A host gamepad as GLFW reports it reaches the Amiga's joystick port 0: the face buttons, the
// d-pad and the left stick, and a controller chosen as a CD32 pad switches the port when used.
TEST(EmulatorViewTest, HostGamepadsDriveJoystickPortZero)
{
    vsl::ui::EmulatorView view;
    view.SetCorePath(BuiltInCore());
    ASSERT_TRUE(view.PowerOn());
    vsl::AmigaEmulator& emulator = view.GetEmulator();
    GLFWgamepadstate pad{};
    emulator.SetGamepadReader([&] { return std::vector{vsl::ui::HostGamepads::ToState(pad, "Test Pad")}; });
    auto port0 = [](unsigned id) { return vsl::AmigaEmulator::InputStateCallback(0, 1, 0, id); };

    struct Case {
        int button;  // GLFW gamepad button, or -1 for the stick
        float x, y;
        unsigned id;  // libretro joypad id on port 0
    };
    const Case cases[] = {
        {GLFW_GAMEPAD_BUTTON_A, 0, 0, 0},
        {GLFW_GAMEPAD_BUTTON_B, 0, 0, 8},
        {GLFW_GAMEPAD_BUTTON_START, 0, 0, 3},
        {GLFW_GAMEPAD_BUTTON_DPAD_UP, 0, 0, 4},
        {GLFW_GAMEPAD_BUTTON_DPAD_LEFT, 0, 0, 6},
        {-1, 0.8f, 0, 7},
        {-1, 0, -0.9f, 4},
        {-1, 0, 0.3f, 99},  // inside the dead zone: nothing
    };
    for (const Case& c : cases) {
        pad = {};
        if (c.button >= 0) pad.buttons[c.button] = GLFW_PRESS;
        pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = c.x;
        pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = c.y;
        emulator.PollGamepad();
        for (unsigned id = 0; id < 16; ++id) {
            EXPECT_EQ(port0(id), id == c.id ? 1 : 0)
                << "button " << c.button << " stick " << c.x << "," << c.y << " id " << id;
        }
    }

    EXPECT_EQ(emulator.GetControllerType(), vsl::ControllerType::Joystick);
    view.SetControllerType("Test Pad", "CD32 Controller");
    EXPECT_EQ(view.ControllerTypeOf("Test Pad"), vsl::ControllerType::Cd32Pad);
    pad = {};
    emulator.PollGamepad();
    EXPECT_EQ(emulator.GetControllerType(), vsl::ControllerType::Joystick) << "an idle controller switches nothing";
    pad.buttons[GLFW_GAMEPAD_BUTTON_X] = GLFW_PRESS;
    emulator.PollGamepad();
    EXPECT_EQ(emulator.GetControllerType(), vsl::ControllerType::Cd32Pad);
    EXPECT_EQ(port0(1), 1);
    view.Stop();
}

// The built-in machine boots a disk of ours whose startup-sequence writes a file to DF0; every
// track AmigaDOS writes comes back to the document's copy at the blocks of the disk's own geometry
// (22 sectors a track on an HD disk), so our library then reads the file there, and the rest of
// the disk is intact.
TEST(EmulatorViewTest, TheBuiltInMachinesFileWriteComesBackWithTheDisksGeometry)
{
    const std::string text = "Vislanto wrote this\n";
    for (const size_t imageSize :
         {vsl::FloppyTrackWrite::kDoubleDensityBytes, vsl::FloppyTrackWrite::kHighDensityBytes}) {
        SCOPED_TRACE(imageSize);
        std::string error;
        const std::vector<uint8_t> original = vsl::testing::MakeBootableImage(
            {{"S/startup-sequence", vsl::testing::Bytes("Echo >DF0:Written \"Vislanto wrote this\"\n")}}, error,
            imageSize);
        ASSERT_FALSE(original.empty()) << error;
        std::vector<uint8_t> document = original;
        int writes = 0;
        vsl::ui::EmulatorView view;
        view.SetCorePath(BuiltInCore());
        view.SetOnDiskWritten([&](int drive, uint32_t id, int firstBlock, const uint8_t* bytes, size_t length) {
            EXPECT_EQ(drive, 0);
            EXPECT_EQ(id, 9u);
            ASSERT_GE(firstBlock, 0);
            ASSERT_LE(static_cast<size_t>(firstBlock) * 512 + length, document.size());
            std::copy(bytes, bytes + length, document.begin() + static_cast<ptrdiff_t>(firstBlock) * 512);
            ++writes;
        });
        view.SetDiskImageSource([&](uint32_t id) { return id == 9 ? document : std::vector<uint8_t>(); });
        view.MountDisk(0, original, "writer.adf", 9, "adf", false);
        ASSERT_TRUE(view.PowerOn());
        view.TogglePause();
        uint32_t header = 0;
        vsl::core::AdfHandler handler;
        for (int frame = 1; frame <= 4000 && header == 0; ++frame) {
            view.StepFrame();
            if (frame % 100 == 0 && writes > 0) {
                ASSERT_TRUE(handler.Mount(document));
                header = handler.FindFile(0, "Written");
            }
        }
        ASSERT_NE(header, 0u) << "no file after " << writes << " written tracks";
        // A few more frames so the directory and bitmap writes that follow the file land too.
        for (int frame = 0; frame < 200; ++frame) view.StepFrame();
        ASSERT_TRUE(handler.Mount(document));
        header = handler.FindFile(0, "Written");
        ASSERT_NE(header, 0u);
        const fs::path copy = fs::temp_directory_path() / ("vsl_written_" + std::to_string(::getpid()));
        ASSERT_TRUE(handler.ExportFile(header, copy.string()));
        std::ifstream in(copy, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), text);
        fs::remove(copy);
        EXPECT_NE(handler.FindFile(handler.FindFile(0, "S"), "startup-sequence"), 0u);
        view.Stop();
    }
}

using vsl::testing::CommandOutput;

// debugtest (disk_programs/debugtest.c), which AROS runs from a disk in the view; tests step and
// stop it around main's call of Checkpoint (a JSR through an address register).
class EmulatorViewStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = vsl::testing::ArosProgramsMissing(programs, {"debugtest"}); !missing.empty())
            GTEST_SKIP() << missing;
    }

    // Reads the offsets from objdump's listing, boots the disk and runs the program paused through
    // its second round.
    void Boot()
    {
        const std::string listing = CommandOutput("m68k-linux-gnu-objdump -d " + programs + "/debugtest.elf");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(listing, match, std::regex("([0-9a-f]+) <_start>:"))) << "no _start";
        const uint32_t start = static_cast<uint32_t>(std::stoul(match[1], nullptr, 16));
        ASSERT_TRUE(std::regex_search(listing, match, std::regex("([0-9a-f]+) <Checkpoint>:")));
        checkpointOffset = static_cast<uint32_t>(std::stoul(match[1], nullptr, 16)) - start;
        ASSERT_TRUE(std::regex_search(listing, match, std::regex("lea [0-9a-f]+ <Checkpoint>,%(a[0-6]|fp)")));
        const std::string reg = match[1];
        ASSERT_TRUE(std::regex_search(listing, match, std::regex("\n *([0-9a-f]+):\t4e9[0-6] +\tjsr %" + reg + "@")))
            << "no call through %" << reg;
        callOffset = static_cast<uint32_t>(std::stoul(match[1], nullptr, 16)) - start;

        std::string error;
        image = vsl::testing::MakeBootableImage(
            {{"S/startup-sequence", vsl::testing::Bytes("Stack 20000\nDF0:debugtest\n")},
             {"debugtest", vsl::testing::ReadFile(programs + "/debugtest")}},
            error);
        ASSERT_FALSE(image.empty()) << error;
        view.SetCorePath(BuiltInCore());
        view.GetEmulator().SetOnSerialLine([this](const std::string& line) {
            std::smatch found;
            if (std::regex_match(line, found, std::regex("debugtest: base ([0-9A-F]{8}) .*")))
                base = static_cast<uint32_t>(std::stoul(found[1], nullptr, 16));
            if (line.rfind("debugtest: round", 0) == 0) ++rounds;
        });
        // The document holds the disk's bytes; the view asks for them whenever the machine takes the disk.
        view.SetDiskImageSource([this](uint32_t id) { return id == 1 ? image : std::vector<uint8_t>(); });
        view.MountDisk(0, image, "debugtest.adf", 1, "adf", false);
        ASSERT_TRUE(view.PowerOn());
        view.TogglePause();
        for (int frame = 0; frame < 4000 && rounds < 2; ++frame) view.StepFrame();
        ASSERT_NE(base, 0u) << "the program never said where it was loaded";
    }

    const std::string programs = VSL_DISK_PROGRAMS;
    uint32_t checkpointOffset = 0;  // Checkpoint's offset from _start
    uint32_t callOffset = 0;        // main's JSR (An) into it
    std::vector<uint8_t> image;
    uint32_t base = 0;  // where AmigaDOS loaded the program, as it says on the serial port
    int rounds = 0;
    vsl::ui::EmulatorView view;
};

// The window's Step Instruction and Step Over rows on a program AROS runs from a disk
// (disk_programs/debugtest.c). Stopped at main's call of Checkpoint (a JSR through an address
// register, found in m68k-linux-gnu-objdump's listing), Step Instruction enters Checkpoint with the
// return address stacked; a further step moves on by the instruction's length. At the next round's
// call, Step Over runs the whole subroutine and stops, paused, at the instruction after the call
// with the stack as before.
TEST_F(EmulatorViewStepTest, StepInstructionAndStepOverFollowTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(Boot());
    vsl::AmigaEmulator& emu = view.GetEmulator();
    const uint32_t call = base + callOffset;
    std::string out;
    auto pc = [&emu]() {
        vsl::AmigaEmulator::CpuState cpu;
        EXPECT_TRUE(emu.GetCpuState(cpu));
        return cpu;
    };
    auto stopAtCall = [&]() {
        ASSERT_TRUE(emu.ExecuteDebugCommand("fo 19 PC == " + Hex8(call) + " FFFFFFFF 0", out));
        for (int frame = 0; frame < 200 && !(view.LastStopWasBreak() && pc().pc == call); ++frame) view.StepFrame();
        ASSERT_EQ(pc().pc, call) << "the breakpoint at the call never stopped the program";
        ASSERT_TRUE(emu.ExecuteDebugCommand("fd", out));
    };

    stopAtCall();
    const vsl::AmigaEmulator::CpuState atCall = pc();
    view.StepInstruction();
    EXPECT_TRUE(view.IsPaused());
    const vsl::AmigaEmulator::CpuState inside = pc();
    EXPECT_EQ(inside.pc, base + checkpointOffset);
    EXPECT_EQ(inside.a[7], atCall.a[7] - 4);
    char text[256] = {}, hex[64] = {};
    uint32_t next = 0;
    ASSERT_TRUE(emu.Disassemble(inside.pc, text, sizeof text, hex, sizeof hex, next));
    EXPECT_FALSE(view.StepOver()) << "not a call: Step Over steps one instruction (" << text << ")";
    EXPECT_EQ(pc().pc, next) << text;

    stopAtCall();
    const vsl::AmigaEmulator::CpuState before = pc();
    ASSERT_TRUE(view.StepOver());
    EXPECT_FALSE(view.IsPaused());
    for (int i = 0; i < 500 && !view.IsPaused(); ++i) {
        view.StepEmulator();
        ::usleep(10000);
    }
    ASSERT_TRUE(view.IsPaused()) << "Step Over never stopped";
    EXPECT_TRUE(view.LastStopWasBreak());
    const vsl::AmigaEmulator::CpuState after = pc();
    EXPECT_EQ(after.pc, call + 2) << "JSR (An) is one word";
    EXPECT_EQ(after.a[7], before.a[7]);
    view.Stop();
}

// What a stop leaves behind, on the same program: a step over that a breakpoint inside the
// subroutine ends, and a run to an address range that a breakpoint before it ends, are over; the
// core does not stop at their targets on a later run. A run to a frame then reaches its frame and
// says the stop was no break; a pause says so too. A breakpoint removed at its stop (what "Run to
// here" does) lets every resume run on.
TEST_F(EmulatorViewStepTest, AStopEndsTheStepOverAndRunToRangeItCameBefore)
{
    ASSERT_NO_FATAL_FAILURE(Boot());
    vsl::AmigaEmulator& emu = view.GetEmulator();
    const uint32_t call = base + callOffset;
    const uint32_t checkpoint = base + checkpointOffset;
    std::string out;
    const auto pc = [&emu] {
        vsl::AmigaEmulator::CpuState cpu;
        EXPECT_TRUE(emu.GetCpuState(cpu));
        return cpu.pc;
    };
    // Lets the running machine go on until it pauses or has run `frames` more frames (emulated
    // frames, however long the host takes to make them).
    const auto runOn = [&](uint64_t frames) {
        const uint64_t until = emu.GetTotalFrames() + frames;
        for (int i = 0; i < 20000 && !view.IsPaused() && emu.GetTotalFrames() < until; ++i) {
            view.StepEmulator();
            ::usleep(2000);
        }
    };
    const auto breakAt = [&](uint32_t address) {
        ASSERT_TRUE(emu.ExecuteDebugCommand("fo 19 PC == " + Hex8(address) + " FFFFFFFF 0", out));
    };
    // The program calls Checkpoint once a round, some frames apart; it reaches the call again well
    // within this many frames.
    constexpr uint64_t kRound = 400;

    // The step over from the call, ended by a breakpoint in the subroutine.
    breakAt(call);
    if (view.IsPaused()) view.TogglePause();
    runOn(kRound);
    ASSERT_TRUE(view.IsPaused() && view.LastStopWasBreak() && pc() == call) << std::hex << pc();
    ASSERT_TRUE(emu.ExecuteDebugCommand("fd", out));
    breakAt(checkpoint);
    ASSERT_TRUE(view.StepOver());
    runOn(kRound);
    ASSERT_TRUE(view.IsPaused() && view.LastStopWasBreak()) << "the breakpoint in the subroutine never stopped it";
    EXPECT_EQ(pc(), checkpoint);
    EXPECT_FALSE(view.IsSteppingOver());
    ASSERT_TRUE(emu.ExecuteDebugCommand("fd", out));
    // A run to three frames on passes the step over's target (the return from Checkpoint) and ends
    // at its frame, not a break.
    const uint64_t target = emu.GetTotalFrames() + 3;
    ASSERT_TRUE(view.RunUntilFrame(target, false));
    EXPECT_FALSE(view.LastStopWasBreak());
    runOn(10);
    EXPECT_TRUE(view.IsPaused());
    EXPECT_EQ(emu.GetTotalFrames(), target)
        << "stopped at " << std::hex << pc() << ", the call's return is " << call + 2;
    EXPECT_FALSE(view.LastStopWasBreak());

    // A run to the call's return address as a range, ended by a breakpoint in Checkpoint before it:
    // a resume after that stop runs on.
    breakAt(call);
    view.TogglePause();
    runOn(kRound);
    ASSERT_TRUE(view.IsPaused() && view.LastStopWasBreak() && pc() == call) << std::hex << pc();
    ASSERT_TRUE(emu.ExecuteDebugCommand("fd", out));
    ASSERT_TRUE(emu.ExecuteDebugCommand("f " + Hex8(call + 2) + " " + Hex8(call + 3), out));
    breakAt(checkpoint);
    view.TogglePause();
    runOn(kRound);
    ASSERT_TRUE(view.IsPaused() && view.LastStopWasBreak()) << "the breakpoint in Checkpoint never stopped it";
    EXPECT_EQ(pc(), checkpoint);
    ASSERT_TRUE(emu.ExecuteDebugCommand("fd", out));
    view.TogglePause();
    runOn(30);
    EXPECT_FALSE(view.IsPaused()) << "a resume after the stop stopped again at " << std::hex << pc()
                                  << ", the range's start";

    // A pause is no break.
    view.TogglePause();
    EXPECT_TRUE(view.IsPaused());
    EXPECT_FALSE(view.LastStopWasBreak());

    // Run to here, four times: the breakpoint is taken away at its stop, and every resume runs on.
    for (int time = 0; time < 4; ++time) {
        breakAt(call);
        view.TogglePause();
        runOn(kRound);
        ASSERT_TRUE(view.IsPaused() && view.LastStopWasBreak() && pc() == call) << "time " << time;
        ASSERT_TRUE(emu.ExecuteDebugCommand("fd", out));
        view.TogglePause();
        runOn(5);
        EXPECT_FALSE(view.IsPaused()) << "time " << time << ": the resume stopped again at " << std::hex << pc();
        view.TogglePause();
    }
    view.Stop();
}

}  // namespace

namespace {

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An empty folder of the test's own in the temporary folder.
fs::path FreshFolder(const std::string& name)
{
    const fs::path root = fs::temp_directory_path() / (name + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    return root;
}

// A bootable floppy whose startup-sequence writes "booted" into the file Seen of DH0.
std::vector<uint8_t> DiskThatWritesSeen(std::string& error)
{
    return vsl::testing::MakeBootableImage({{"S/startup-sequence", vsl::testing::Bytes("Echo >DH0:Seen \"booted\"\n")}},
                                           error, vsl::FloppyTrackWrite::kDoubleDensityBytes);
}

// Runs the machine until AROS has written "booted" into the file (through a host folder), at most
// 5000 frames; what the file holds then.
std::string RunUntilBooted(vsl::ui::EmulatorView& view, const fs::path& seen)
{
    for (int frame = 0; frame < 5000 && FileText(seen).find("booted") == std::string::npos; ++frame) {
        view.StepFrame();
    }
    return FileText(seen);
}

// A named configuration with two disks and a host folder, saved, then loaded by a new window (the
// program started again): AROS boots the same DF0, finds DF1 and writes into the host folder on DH0.
// A configuration that cannot be used is refused before the machine stops; one that fails at its
// start leaves the user's saved settings file exactly as it was.
TEST(EmulatorViewTest, ANamedConfigurationBringsBackItsDisksAndHostFolder)
{
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin")) {
        GTEST_SKIP() << "no AROS ROM in the build";
    }
    const fs::path root = FreshFolder("vsl_view_configs_");
    fs::create_directories(root / "host");
    std::string error;
    const std::vector<uint8_t> boot = DiskThatWritesSeen(error);
    ASSERT_FALSE(boot.empty()) << error;
    std::vector<uint8_t> data = vsl::testing::MakeBootableImage({{"Marker", vsl::testing::Bytes("data disk")}}, error,
                                                                vsl::FloppyTrackWrite::kDoubleDensityBytes);
    ASSERT_FALSE(data.empty()) << error;
    {
        // A volume name of its own, so the two disks are told apart.
        vsl::core::AdfHandler relabel;
        ASSERT_TRUE(relabel.Mount(data));
        relabel.SetWriteProtected(false);
        ASSERT_TRUE(relabel.SetVolumeName("Data"));
        data = relabel.GetImageContent();
    }
    ASSERT_TRUE(vsl::testing::WriteImage((root / "boot.adf").string(), boot));
    ASSERT_TRUE(vsl::testing::WriteImage((root / "data.adf").string(), data));
    const fs::path prefsFile = root / "user_prefs.json";
    const auto runUntilSeen = [&](vsl::ui::EmulatorView& view) { return RunUntilBooted(view, root / "host" / "Seen"); };

    std::string saved;
    {
        vsl::core::UserPreferences prefs(prefsFile);
        vsl::ui::EmulatorView view;
        view.SetCorePath(BuiltInCore());
        view.SetUserPreferences(&prefs);
        view.SetCustomConfigurationFolder(root / "configs");
        ASSERT_TRUE(view.MountFile(0, (root / "boot.adf").string(), error)) << error;
        ASSERT_TRUE(view.MountFile(1, (root / "data.adf").string(), error)) << error;
        vsl::core::HostDirectoryMount dh0 = view.GetEmulator().HostMounts().configuredMounts[0];
        dh0.enabled = true;
        dh0.path = root / "host";
        dh0.volumeLabel = "Host";
        dh0.readOnly = false;
        dh0.bootPriority = -128;
        view.GetEmulator().HostMounts().SetConfiguredMount(vsl::core::HostMountDevice::DH0, dh0);
        ASSERT_TRUE(view.SaveCustomConfiguration("Two Disks", error)) << error;
        EXPECT_EQ(view.GetCurrentCustomConfigurationName(), "Two Disks");
        ASSERT_EQ(view.GetCustomConfigurations().size(), 1u);
        saved = view.GetCustomConfigurations()[0].generic_string();
        // The first machine: its own disks and folder.
        ASSERT_TRUE(view.PowerOn());
        view.TogglePause();
        EXPECT_NE(runUntilSeen(view).find("booted"), std::string::npos) << "DF0 did not boot into DH0";
        view.Stop();
    }
    fs::remove(root / "host" / "Seen");
    fs::remove(root / "boot.adf");  // the configuration keeps its own copies
    fs::remove(root / "data.adf");

    vsl::core::UserPreferences prefs(prefsFile);
    prefs.prefs.emulatorSettings = {{"puae_video_standard", "PAL"}};
    prefs.Save();
    const std::string prefsBefore = FileText(prefsFile);
    vsl::ui::EmulatorView view;
    view.SetCorePath(BuiltInCore());
    view.SetUserPreferences(&prefs);
    view.SetCustomConfigurationFolder(root / "configs");

    // A broken copy is refused before anything changes; one whose start fails leaves the settings.
    fs::copy_file(root / "configs" / "Two Disks.json", root / "configs" / "Climb.json");
    {
        std::string text = FileText(root / "configs" / "Climb.json");
        text.replace(text.find("Two Disks.assets/df1.adf"), 24, "../../../../etc/hostname");
        std::ofstream(root / "configs" / "Climb.json") << text;
    }
    ASSERT_TRUE(view.StartEmpty());
    EXPECT_FALSE(view.LoadCustomConfiguration((root / "configs" / "Climb.json").string(), error));
    EXPECT_EQ(error, "The custom configuration contains an invalid media path.");
    EXPECT_TRUE(view.IsRunning()) << "a refused configuration stopped the machine";
    EXPECT_FALSE(view.GetDriveState(0).hasDisk);
    {
        std::string text = FileText(root / "configs" / "Two Disks.json");
        const size_t at = text.find("\"drives\"");
        text.insert(at, "\"baseConfig\": \"Two Disks.assets/gone.uae\",\n  ");
        std::ofstream(root / "configs" / "Gone.json") << text;
    }
    EXPECT_FALSE(view.LoadCustomConfiguration((root / "configs" / "Gone.json").string(), error));
    EXPECT_EQ(error, "The emulator could not start with the custom configuration.");
    EXPECT_EQ(FileText(prefsFile), prefsBefore) << "a failed load changed the saved settings";

    // The real one: the same disks and folder come back, and the settings follow the machine.
    ASSERT_TRUE(view.LoadCustomConfiguration(saved, error)) << error;
    EXPECT_EQ(view.GetCurrentCustomConfigurationName(), "Two Disks");
    EXPECT_EQ(view.GetDriveState(0).diskName, "boot.adf");
    EXPECT_EQ(view.GetDriveState(1).diskName, "data.adf");
    EXPECT_TRUE(view.GetEmulator().HostMounts().configuredMounts[0].enabled);
    view.TogglePause();
    const std::string seen = runUntilSeen(view);
    EXPECT_NE(seen.find("booted"), std::string::npos) << seen;
    // DF1 holds the data disk the configuration stored, as the machine took it.
    EXPECT_TRUE(view.GetEmulator().IsDiskInserted(1));
    const std::string inDrive = FileText(view.GetEmulator().GetDriveImagePath(1));
    EXPECT_TRUE(inDrive == std::string(data.begin(), data.end())) << "DF1 holds " << inDrive.size() << " other bytes";
    view.Stop();
    const vsl::core::UserPreferences reread(prefsFile);
    EXPECT_TRUE(reread.prefs.hostDirectoryMounts[0].enabled);
    EXPECT_EQ(reread.prefs.hostDirectoryMounts[0].path, root / "host");
    fs::remove_all(root);
}

}  // namespace

namespace {

// The CD and WHDLoad roads of the window on the built-in A500, which has neither a CD drive nor a
// WHDLoad installation to hand out: each answers plainly, and a disc chosen waits for a machine that
// has a drive.
TEST(EmulatorViewTest, TheCdAndWhdloadChoicesAnswerPlainlyOnTheBuiltInMachine)
{
    const fs::path root = FreshFolder("vsl_view_cd_");
    fs::create_directories(root / "cache");
    std::ofstream(root / "Game.lha") << "lha";
    vsl::test::WriteTestIso(root / "Disc.iso");
    std::ofstream(root / "readme.txt") << "text";
    fs::create_directories(root / "Packed");
    vsl::test::WriteTestCue(root / "Packed" / "Packed.cue");
    ASSERT_EQ(std::system(("cd '" + root.string() + "' && zip -q -r Packed.zip Packed && rm -r Packed").c_str()), 0);
    vsl::ui::EmulatorView view;
    view.SetCorePath(BuiltInCore());
    view.SetCdCacheDirectory(root / "cache");
    std::string error;
    // The menu greys its WHDLoad row with the reason before a file is chosen: the core file is asked
    // before it is loaded, the loaded core after.
    const std::string builtIn =
        "the built-in core cannot run WHDLoad archives: it has no WHDLoad of its own to install";
    EXPECT_FALSE(view.GetEmulator().IsCoreLoaded());
    EXPECT_EQ(view.WhdloadUnavailableReason(), builtIn);
    const struct {
        fs::path choice;
        std::string error;
    } whdload[] = {
        {root / "Missing.lha", "no such file or directory: " + (root / "Missing.lha").string()},
        {root / "readme.txt",
         "not a WHDLoad archive (.lha, .lzx), game directory, .slave or .info: " + (root / "readme.txt").string()},
        {root / "Game.lha", "the built-in core cannot run WHDLoad archives: it has no WHDLoad of its own to install"},
    };
    for (const auto& c : whdload) {
        EXPECT_FALSE(view.LaunchWhdload(c.choice, error)) << c.choice;
        EXPECT_EQ(error, c.error);
    }
    EXPECT_TRUE(view.GetEmulator().IsCoreLoaded());
    EXPECT_EQ(view.WhdloadUnavailableReason(), builtIn);
    EXPECT_FALSE(view.IsRunning());
    // Without preferences: button wait and no write cache on, nothing before the game, default theme.
    EXPECT_EQ(view.GetEmulator().GetUserVariables().at("puae_use_whdload_nowritecache"), "enabled");
    vsl::ui::EmulatorView::WhdloadSettings settings = view.GetWhdloadSettings();
    EXPECT_TRUE(settings.buttonWait && settings.noWriteCache);
    EXPECT_EQ(settings.prefsMode, 0);
    EXPECT_EQ(settings.theme, 0);
    // With them: an unchanged choice writes nothing, a change is saved and used by the next launch.
    vsl::core::UserPreferences prefs(root / "user_prefs.json");
    view.SetUserPreferences(&prefs);
    view.SetWhdloadSettings(view.GetWhdloadSettings());
    EXPECT_FALSE(fs::exists(root / "user_prefs.json")) << "an unchanged choice was saved";
    settings.noWriteCache = false;
    settings.prefsMode = 2;
    view.SetWhdloadSettings(settings);
    const vsl::core::UserPreferences saved(root / "user_prefs.json");
    EXPECT_FALSE(saved.prefs.whdload.noWriteCache);
    EXPECT_EQ(saved.prefs.whdload.prefsMode, 2);
    EXPECT_FALSE(view.LaunchWhdload(root / "Game.lha", error));
    EXPECT_EQ(view.GetEmulator().GetUserVariables().at("puae_use_whdload_nowritecache"), "disabled");

    // The console over this window says the same before anything is launched: the core file itself
    // exports no WHDLoad preparation (nm reads its symbol table), so the status offers no launch and
    // a launch is refused with the reason, the machine left as it was.
    const std::string exports = vsl::testing::CommandOutput("nm -D --defined-only '" + BuiltInCore() + "'");
    ASSERT_NE(exports.find(" retro_run\n"), std::string::npos) << exports.substr(0, 400);
    EXPECT_EQ(exports.find(" vsl_whdload_prepare\n"), std::string::npos);
    {
        vsl::core::ArHost host;
        vsl::ui::WireConsoleMediaHooks(host, &view, nullptr);
        vsl::core::ArMemoryAccess memory;
        vsl::test::RecordingConsole console;
        console.Start(&memory, std::move(host));
        const std::vector<std::string> rows = console.Run("WHD");
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows[2], "  Running    - (cannot launch WHDLoad archives: " + builtIn + ")");
        EXPECT_EQ(console.One("WHD " + (root / "Game.lha").string()),
                  "Error: cannot launch WHDLoad archives: " + builtIn);
        EXPECT_FALSE(view.IsRunning());
    }

    EXPECT_FALSE(view.InsertCd(root / "readme.txt", error));
    EXPECT_EQ(error, "not a disc image (.cue, .ccd, .mds, .nrg, .chd, .iso) or an archive of one (.7z, .zip): " +
                         (root / "readme.txt").string());
    EXPECT_TRUE(view.GetCdStatus().sourcePath.empty());
    ASSERT_TRUE(view.StartEmpty());
    ASSERT_TRUE(view.InsertCd(root / "Disc.iso", error)) << error;
    vsl::ui::EmulatorView::CdDriveStatus status = view.GetCdStatus();
    EXPECT_EQ(status.imagePath, fs::weakly_canonical(root / "Disc.iso"));
    EXPECT_FALSE(status.driveAvailable);
    EXPECT_TRUE(status.waitsForPowerOn) << "the A500 has no CD drive until it starts with one";
    view.EjectCd();
    EXPECT_TRUE(view.GetCdStatus().imagePath.empty());

    // A disc in a ZIP: unpacked into the cache, then chosen.
    ASSERT_TRUE(view.InsertCd(root / "Packed.zip", error)) << error;
    view.FinishCdExtraction();
    status = view.GetCdStatus();
    EXPECT_EQ(status.message, "");
    EXPECT_EQ(status.imagePath.filename(), "Packed.cue");
    EXPECT_EQ(status.imagePath.parent_path().parent_path().parent_path(), root / "cache");
    view.Stop();

    // The program started again takes the saved disc from the cache, without unpacking anything; an
    // archive never unpacked is not restored.
    const vsl::core::UserPreferences reread(root / "user_prefs.json");
    EXPECT_EQ(reread.prefs.cdImagePath, fs::weakly_canonical(root / "Packed.zip").generic_string());
    fs::copy_file(root / "Packed.zip", root / "Never.zip");
    vsl::ui::EmulatorView again;
    again.SetCdCacheDirectory(root / "cache");
    again.RestoreCdImage((root / "Never.zip").string());
    EXPECT_TRUE(again.GetCdStatus().sourcePath.empty());
    again.RestoreCdImage(reread.prefs.cdImagePath);
    const vsl::ui::EmulatorView::CdDriveStatus restored = again.GetCdStatus();
    EXPECT_FALSE(restored.extracting);
    EXPECT_EQ(restored.sourcePath, fs::weakly_canonical(root / "Packed.zip"));
    EXPECT_EQ(restored.imagePath, status.imagePath);
    fs::remove_all(root);
}

std::string FakeCdCore()
{
    return std::string(VSL_TEST_CORE_DIR) + "/fake_cd_core.so";
}

// What the CD Drive window and the Drives menu say in each state of the drive.
TEST(EmulatorViewTest, TheCdDriveSummaryNamesEachStateOfTheDrive)
{
    using vsl::ui::CdDriveStatus;
    using vsl::ui::CdDriveSummary;
    const auto status = [](const char* source, const char* image, bool extracting, bool drive, const char* inserted,
                           const char* message) {
        CdDriveStatus s;
        s.sourcePath = source;
        s.imagePath = image;
        s.extracting = extracting;
        s.driveAvailable = drive;
        s.insertedImage = inserted;
        s.message = message;
        return s;
    };
    const struct {
        const char* what;
        CdDriveStatus status;
        bool running;
        std::string word;
        std::string menuName;
        std::string machine;
        std::string inTheMachine;
        bool lamp;
        bool restart;
    } cases[] = {
        {"nothing, off", status("", "", false, false, "", ""), false, "empty", "[Empty]", "powered off", "Powered off",
         false, false},
        {"a disc, off", status("/d/Game.iso", "/d/Game.iso", false, false, "", ""), false, "at power-on", "Game.iso",
         "powered off", "Powered off - the disc goes in at power-on", true, false},
        {"unpacking", status("/d/Game.zip", "", true, false, "", ""), false, "extracting", "[extracting] Game.zip",
         "powered off", "Powered off - the disc goes in at power-on", true, false},
        {"a disc, no drive", status("/d/Game.zip", "/c/Game/Game.cue", false, false, "", ""), true, "at power-on",
         "Game.zip", "no CD drive until restart", "No CD drive - the disc goes in at the next power-on", false, true},
        {"in the drive", status("/d/Game.iso", "/d/Game.iso", false, true, "/d/Game.iso", ""), true, "in drive",
         "Game.iso", "disc in drive", "Game.iso", true, false},
        {"an empty drive", status("", "", false, true, "", ""), true, "empty", "[Empty]", "drive empty", "Drive empty",
         true, false},
        {"a refusal", status("/d/Game.iso", "/d/Game.iso", false, false, "", "no CD drive"), true, "error", "Game.iso",
         "no CD drive until restart", "No CD drive - the disc goes in at the next power-on", false, true},
    };
    for (const auto& c : cases) {
        CdDriveStatus shown = c.status;
        shown.waitsForPowerOn = c.running && !shown.driveAvailable && !shown.imagePath.empty();
        const CdDriveSummary summary(shown, c.running, false);
        EXPECT_EQ(summary.StatusWord(), c.word) << c.what;
        EXPECT_EQ(summary.MenuName(), c.menuName) << c.what;
        EXPECT_EQ(summary.MenuMachineText(), c.machine) << c.what;
        EXPECT_EQ(summary.InTheMachineText(), c.inTheMachine) << c.what;
        EXPECT_EQ(summary.ChipLampLit(), c.lamp) << c.what;
        EXPECT_EQ(summary.CanRestartWithDisc(), c.restart) << c.what;
    }
    // The archive's disc is told apart from a plain image; a CD model's drive is lit while off.
    EXPECT_TRUE(CdDriveSummary(cases[3].status, true, false).FromArchive());
    EXPECT_FALSE(CdDriveSummary(cases[1].status, false, false).FromArchive());
    EXPECT_TRUE(CdDriveSummary(cases[0].status, false, true).ChipLampLit());
    // A core that fits no CD drive: every face says so, powered off or running, and fits no drive.
    for (const bool running : {false, true}) {
        CdDriveStatus none = status("/d/Game.iso", "/d/Game.iso", false, false, "", "");
        none.coreHasDrive = false;
        none.waitsForPowerOn = running;
        const CdDriveSummary summary(none, running, false);
        EXPECT_EQ(summary.MenuMachineText(), std::string("no CD drive in the built-in core")) << running;
        EXPECT_EQ(summary.InTheMachineText(), "No CD drive - the built-in core has none in this build") << running;
        EXPECT_EQ(summary.MachineDriveText(), std::string("the built-in core fits no CD drive")) << running;
        EXPECT_EQ(summary.ChipTooltip(), "CD0 - /d/Game.iso\nIdle\nThe built-in core has no CD drive in this build");
        EXPECT_FALSE(summary.ChipLampLit()) << running;
    }
    for (const char* disc : {"a.cue", "b.ISO", "c.Zip", "d.7z", "e.chd"}) EXPECT_TRUE(CdDriveSummary::IsDiscFile(disc));
    for (const char* other : {"a.adf", "b.txt", "iso", "c.lha"}) EXPECT_FALSE(CdDriveSummary::IsDiscFile(other));
}

// A core with a CD drive: a disc chosen for a running A500 waits for a CD drive, "Restart with Disc"
// starts the machine again with one and the disc in it (the core reports it, its lamp is lit); on
// that machine a new choice goes straight into the drive and Eject empties it.
TEST(EmulatorViewTest, RestartWithDiscFitsACdDriveThatTakesAndEjectsDiscs)
{
    const fs::path root = FreshFolder("vsl_view_cd_drive_");
    vsl::test::WriteTestIso(root / "First.iso");
    vsl::test::WriteTestCue(root / "Second.cue");
    const std::string first = fs::weakly_canonical(root / "First.iso").generic_string();
    const std::string second = fs::weakly_canonical(root / "Second.cue").generic_string();
    vsl::ui::EmulatorView view;
    view.SetCorePath(FakeCdCore());
    view.SetCdCacheDirectory(root / "cache");
    std::string error;
    ASSERT_TRUE(view.StartEmpty());
    ASSERT_TRUE(view.InsertCd(root / "First.iso", error)) << error;
    vsl::ui::EmulatorView::CdDriveStatus status = view.GetCdStatus();
    EXPECT_FALSE(status.driveAvailable) << "an A500 started without a disc has no CD drive";
    EXPECT_TRUE(status.waitsForPowerOn);
    EXPECT_EQ(status.insertedImage, "");

    ASSERT_TRUE(view.RestartWithDisc(error)) << error;
    status = view.GetCdStatus();
    EXPECT_TRUE(status.driveAvailable);
    EXPECT_FALSE(status.waitsForPowerOn);
    EXPECT_EQ(status.insertedImage, first) << "the core did not get the disc with its machine";
    EXPECT_EQ(status.led, 1);
    ASSERT_TRUE(view.GetEmulator().HostMounts().effectiveProfile.has_value());
    EXPECT_EQ(view.GetEmulator().HostMounts().effectiveProfile->cdImage.generic_string(), first);

    ASSERT_TRUE(view.InsertCd(root / "Second.cue", error)) << error;
    EXPECT_EQ(view.GetCdStatus().insertedImage, second);
    view.EjectCd();
    status = view.GetCdStatus();
    EXPECT_EQ(status.insertedImage, "");
    EXPECT_EQ(status.led, 0);
    EXPECT_TRUE(status.imagePath.empty());
    EXPECT_TRUE(status.driveAvailable) << "ejecting keeps the drive";
    view.Stop();
    status = view.GetCdStatus();
    EXPECT_FALSE(status.driveAvailable);
    EXPECT_EQ(status.led, 0);
    fs::remove_all(root);
}

// Refusals of the launch roads that need a particular state: each says why, and an independent look
// at the machine and the files shows that nothing else happened.
TEST(EmulatorViewTest, RefusedRestartsAndRenamesSayWhyAndLeaveTheMachineAlone)
{
    const fs::path root = FreshFolder("vsl_view_refused_restarts_");
    vsl::test::WriteTestIso(root / "Disc.iso");
    std::ofstream(root / "machine.uae") << "floppy0=none.adf\n";
    vsl::ui::EmulatorView view;
    view.SetCorePath(FakeDiskCore());
    view.SetCdCacheDirectory(root / "cache");
    view.SetCustomConfigurationFolder(root / "configs");
    std::string error;
    // A machine started from a UAE configuration and saved by name: the name is the running one.
    ASSERT_TRUE(view.LoadUaeConfig((root / "machine.uae").string(), error)) << error;
    ASSERT_TRUE(view.SaveCustomConfiguration("Old", error)) << error;
    ASSERT_EQ(view.GetCurrentCustomConfigurationName(), "Old");
    const vsl::core::HostMountService& mounts = view.GetEmulator().HostMounts();
    const auto untouched = [&] {
        return view.IsRunning() && !mounts.effectiveProfile.has_value() && view.SelectedUaeConfig() &&
               *view.SelectedUaeConfig() == root / "machine.uae";
    };

    const struct {
        std::function<bool()> act;
        std::string error;
        std::function<bool()> after;  // what an independent look finds afterwards
    } cases[] = {
        {[&] { return view.RestartWithDisc(error); }, "no chosen disc is waiting for a CD drive", untouched},
        // A core without a CD drive: the restart could not fit one, so the machine is left running.
        {[&] { return view.InsertCd(root / "Disc.iso", error) && view.RestartWithDisc(error); },
         vsl::ui::EmulatorView::kNoCdDrive, [&] { return untouched() && view.GetCdStatus().waitsForPowerOn; }},
        // No private folder for the launch files: nothing starts, the running machine stays.
        {[&] {
             std::string why;
             const std::optional<fs::path> folder = vsl::core::PrivateTempDir::Folder(why);
             if (!folder) return true;
             fs::remove_all(*folder);
             std::ofstream(*folder) << "in the way";
             const bool started =
                 view.StartHostMountProfile(view.GetEmulator().CreateLaunchProfile(std::nullopt), error);
             fs::remove(*folder);
             fs::create_directory(*folder);
             fs::permissions(*folder, fs::perms::owner_all);
             return started;
         },
         "unable to resolve temporary directory: Not a directory", untouched},
        // The running configuration renamed after its stored base configuration went missing: the
        // rename stands, the reload that follows it says why it failed.
        {[&] {
             fs::remove(root / "configs" / "Old.assets" / "base.uae");
             return view.RenameCustomConfiguration((root / "configs" / "Old.json").string(), "New", error);
         },
         "The configuration was renamed, but could not be reloaded: "
         "The emulator could not start with the custom configuration.",
         [&] { return fs::exists(root / "configs" / "New.json") && !fs::exists(root / "configs" / "Old.json"); }},
    };
    for (const auto& c : cases) {
        error.clear();
        EXPECT_FALSE(c.act()) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(c.after()) << c.error;
    }
    fs::remove_all(root);
}

// A UAE configuration started with a saved compressed drive takes the worker road: the call returns
// with the drive unpacking and the running machine paused and unreplaced, and the machine starts from
// the file once the worker ends, with the image gunzip gives. A reset, stop or other start while a
// launch waits calls it off (its worker's file removed), and a resume of the paused machine is
// refused with the reason.
TEST(EmulatorViewTest, AUaeConfigurationWithACompressedDriveWaitsForItsWorkerWithoutBlocking)
{
    const fs::path root = FreshFolder("vsl_view_uae_hdz_");
    std::ofstream(root / "machine.uae") << "floppy0=none.adf\n";
    {
        std::ofstream image(root / "work.hdf", std::ios::binary);
        for (int i = 0; i < (1 << 20); ++i) image.put(static_cast<char>(i * 5 + 1));
    }
    ASSERT_EQ(
        std::system(
            ("gzip -n -c '" + (root / "work.hdf").string() + "' > '" + (root / "work.hdz").string() + "'").c_str()),
        0);
    const fs::path gate = root / "gate";
    ::setenv(vsl::core::HardfileUnpackJob::kGateVariable, gate.c_str(), 1);
    vsl::ui::EmulatorView view;
    view.SetCorePath(FakeDiskCore());
    std::string error;
    ASSERT_TRUE(view.StartEmpty());
    vsl::core::HostMountService& mounts = view.GetEmulator().HostMounts();
    vsl::core::HostDirectoryMount dh0;
    dh0.backingType = vsl::core::HostMountBacking::Hardfile;
    dh0.device = vsl::core::HostMountDevice::DH0;
    dh0.enabled = true;
    dh0.hardfilePath = root / "work.hdz";
    dh0.readOnly = true;
    mounts.SetConfiguredMount(vsl::core::HostMountDevice::DH0, dh0);
    const auto unpacking = [&] {
        return mounts.GetRuntimeState(vsl::core::HostMountDevice::DH0) == vsl::core::HostMountRuntimeState::Unpacking;
    };
    // The unpacked images beside the launch configuration.
    const auto unpackedImages = [&] {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(view.GetEmulator().GetLaunchWorkspace(), ec))
            if (entry.path().filename().string().rfind("unpacked-DH0-", 0) == 0) found.push_back(entry.path());
        return found;
    };
    const auto ended = [&] {
        for (int i = 0; i < 60000 && mounts.UnpacksRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !mounts.UnpacksRunning();
    };

    // Held at the gate, then called off by the user's reset, stop, host program run or floppy start:
    // nothing of the worker stays, and the open gate starts no launch in place of what the user chose.
    const std::string program = (fs::path(VSL_DISK_PROGRAMS) / "drivetest").string();
    const struct {
        const char* name;
        std::function<void()> act;
        bool running;
    } callers[] = {
        {"a reset", [&] { view.Reset(); }, true},
        {"a stop", [&] { view.Stop(); }, false},
        {"a host program run", [&] { EXPECT_TRUE(view.RunHostExecutable(program, error)) << error; }, true},
        {"a floppy start", [&] { EXPECT_TRUE(view.LoadADF(std::vector<uint8_t>(901120, 0), 0, "adf")); }, true}};
    for (const auto& caller : callers) {
        SCOPED_TRACE(caller.name);
        fs::remove(gate);
        if (!view.IsRunning()) {
            ASSERT_TRUE(view.StartEmpty());
        }
        ASSERT_TRUE(view.LoadUaeConfig((root / "machine.uae").string(), error)) << error;
        ASSERT_TRUE(unpacking());
        EXPECT_TRUE(view.IsPaused());
        EXPECT_NE(view.ResumeRefusal().find("the machine stays paused"), std::string::npos);
        view.TogglePause();
        EXPECT_TRUE(view.IsPaused()) << "a resume let the machine run while its launch waits";
        caller.act();
        EXPECT_FALSE(unpacking());
        EXPECT_TRUE(unpackedImages().empty());
        EXPECT_EQ(view.IsRunning(), caller.running);
        EXPECT_FALSE(view.IsPaused());
        EXPECT_TRUE(view.ResumeRefusal().empty());
        std::ofstream(gate) << "open";
        view.PollLaunchAwaitingUnpack();
        EXPECT_EQ(view.IsRunning(), caller.running);
        EXPECT_TRUE(unpackedImages().empty()) << "the launch called off started after all";
        EXPECT_TRUE(!mounts.effectiveProfile || mounts.effectiveProfile->mounts[0].hardfilePath != root / "work.hdz");
    }

    // The same start with the gate open: the machine starts from the file once the worker ended.
    fs::remove(gate);
    ASSERT_TRUE(view.LoadUaeConfig((root / "machine.uae").string(), error)) << error;
    ASSERT_TRUE(unpacking());
    std::ofstream(gate) << "open";
    ASSERT_TRUE(ended());
    view.PollLaunchAwaitingUnpack();
    ASSERT_TRUE(mounts.effectiveProfile.has_value()) << view.LastStartFailure();
    EXPECT_TRUE(view.IsRunning());
    EXPECT_FALSE(view.IsPaused());
    ASSERT_TRUE(view.SelectedUaeConfig());
    EXPECT_EQ(*view.SelectedUaeConfig(), root / "machine.uae");
    const std::vector<fs::path> images = unpackedImages();
    ASSERT_EQ(images.size(), 1u) << "not one unpacked image beside the launch configuration";
    const fs::path unpacked = images[0];
    EXPECT_EQ(std::system(
                  ("gunzip -c '" + (root / "work.hdz").string() + "' | cmp -s - '" + unpacked.string() + "'").c_str()),
              0);
    view.Stop();
    ::unsetenv(vsl::core::HardfileUnpackJob::kGateVariable);
    fs::remove_all(root);
}

// A patch of the disk in a drive (the console's disk write) goes into the disk the machine holds
// and reads back there, and each track it touched is reported as a track the machine wrote, with the
// bytes the drive now reads; a patch past the disk's end, one whose end wraps past 4 GiB, one for an
// empty drive, one for a disk that is not a plain double-density floppy and one for a locked disk
// are refused, report nothing, and the disk in the drive keeps its bytes.
TEST(EmulatorViewTest, AWriteIntoTheDiskInADrivePatchesItOrIsRefusedWithTheDiskUntouched)
{
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin")) {
        GTEST_SKIP() << "no AROS ROM in the build";
    }
    std::string error;
    const std::vector<uint8_t> dd = vsl::testing::MakeBootableImage({{"Marker", vsl::testing::Bytes("dd")}}, error,
                                                                    vsl::FloppyTrackWrite::kDoubleDensityBytes);
    ASSERT_FALSE(dd.empty()) << error;
    const std::vector<uint8_t> hd = vsl::testing::MakeBootableImage({{"Marker", vsl::testing::Bytes("hd")}}, error,
                                                                    vsl::FloppyTrackWrite::kHighDensityBytes);
    ASSERT_FALSE(hd.empty()) << error;
    vsl::AmigaEmulator emulator;
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator.LoadCore(BuiltInCore()));
    emulator.SetDriveEnabled(2, true);
    ASSERT_TRUE(emulator.LoadADF(dd, "adf"));
    ASSERT_TRUE(emulator.InsertDisk(2, hd, "adf")) << emulator.LastInsertError();
    const auto track = [&](int drive, int number) {
        std::vector<uint8_t> bytes(2 * 5632);
        const int read = emulator.ReadDiskTrack(drive, number, bytes.data(), static_cast<int>(bytes.size()));
        bytes.resize(static_cast<size_t>(std::max(read, 0)));
        return bytes;
    };
    const auto same = [&](int drive, const std::vector<uint8_t>& image, size_t trackBytes) {
        for (size_t t = 0; t < image.size() / trackBytes; ++t) {
            const std::vector<uint8_t> bytes = track(drive, static_cast<int>(t));
            if (!std::equal(bytes.begin(), bytes.end(), image.begin() + static_cast<ptrdiff_t>(t * trackBytes)) ||
                bytes.size() != trackBytes)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(same(0, dd, 5632));
    struct Reported {
        int drive, track;
        std::vector<uint8_t> bytes;
    };
    std::vector<Reported> reported;
    emulator.SetOnDiskTrackWritten([&](int drive, int number, const uint8_t* bytes, size_t length) {
        reported.push_back({drive, number, std::vector<uint8_t>(bytes, bytes + length)});
    });
    // Reported once each, in order, with the track as the drive reads it now.
    const auto reportedAre = [&](const std::vector<int>& tracks) {
        if (reported.size() != tracks.size()) return false;
        for (size_t i = 0; i < tracks.size(); ++i)
            if (reported[i].drive != 0 || reported[i].track != tracks[i] || reported[i].bytes != track(0, tracks[i]))
                return false;
        return true;
    };
    for (const int drive : {0, 2}) emulator.SetFloppyWriteProtect(drive, false);

    const uint8_t last[] = {0xA5, 0x5A};
    ASSERT_TRUE(emulator.WriteDiskBytes(0, 901119, last, 1));
    std::vector<uint8_t> patched = dd;
    patched.back() = 0xA5;
    EXPECT_TRUE(same(0, patched, 5632)) << "the patch did not land, or other bytes changed";
    EXPECT_TRUE(reportedAre({159})) << reported.size();
    reported.clear();
    const uint8_t word[] = {'V', 'S', 'L', '!'};
    ASSERT_TRUE(emulator.WriteDiskBytes(0, 5632 * 80 + 3, word, 4));
    std::copy_n(word, 4, patched.begin() + 5632 * 80 + 3);
    EXPECT_TRUE(same(0, patched, 5632));
    EXPECT_TRUE(reportedAre({80})) << reported.size();
    reported.clear();
    // Across a track's end: both tracks.
    ASSERT_TRUE(emulator.WriteDiskBytes(0, 5632 * 3 - 2, word, 4));
    std::copy_n(word, 4, patched.begin() + 5632 * 3 - 2);
    EXPECT_TRUE(same(0, patched, 5632));
    EXPECT_TRUE(reportedAre({2, 3})) << reported.size();
    reported.clear();

    const struct {
        int drive;
        unsigned offset;
        unsigned length;
    } refused[] = {
        {0, 901119, 2},        // one byte past the end
        {0, 0xFFFFFFF0u, 32},  // an end that wraps past 4 GiB
        {1, 0, 1},             // an empty drive
        {2, 0, 1},             // a high-density disk
        {4, 0, 1},             // no such drive
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(emulator.WriteDiskBytes(c.drive, c.offset, last, c.length)) << c.drive << " " << c.offset;
    }
    emulator.SetFloppyWriteProtect(0, true);
    EXPECT_FALSE(emulator.WriteDiskBytes(0, 0, word, 4)) << "a locked disk took the write";
    EXPECT_TRUE(reported.empty()) << reported.size() << " tracks reported for refused writes";
    EXPECT_TRUE(same(0, patched, 5632));
    EXPECT_TRUE(same(2, hd, 11264)) << "a refused write changed the high-density disk";
    EXPECT_TRUE(track(1, 0).empty());
}

// A UAE configuration file boots the machine as it describes it (its floppy, relative to the file,
// and its host folder as DH0: AROS boots the floppy and writes into the folder), stays the base of
// later power-ons, and a file that is not there changes nothing.
TEST(EmulatorViewTest, AUaeConfigurationFileBootsItsMachineAndStaysTheBaseOfLaterStarts)
{
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin")) {
        GTEST_SKIP() << "no AROS ROM in the build";
    }
    const fs::path root = FreshFolder("vsl_view_uae_");
    fs::create_directories(root / "host");
    std::string error;
    const std::vector<uint8_t> boot = DiskThatWritesSeen(error);
    ASSERT_FALSE(boot.empty()) << error;
    ASSERT_TRUE(vsl::testing::WriteImage((root / "boot.adf").string(), boot));
    const fs::path config = root / "Boot.Disk.uae";
    std::ofstream(config) << "floppy0=boot.adf\nfilesystem2=rw,DH0:Host:\"" << (root / "host").string() << "\",-128\n";
    const auto runUntilSeen = [&](vsl::ui::EmulatorView& view) { return RunUntilBooted(view, root / "host" / "Seen"); };

    vsl::ui::EmulatorView view;
    view.SetCorePath(BuiltInCore());
    ASSERT_TRUE(view.LoadUaeConfig(config.string(), error)) << error;
    EXPECT_EQ(view.SelectedUaeConfig(), config);
    EXPECT_EQ(view.GetEmulator().GetUaeConfigName(), "Boot.Disk");
    view.TogglePause();
    EXPECT_NE(runUntilSeen(view).find("booted"), std::string::npos) << "the configuration's floppy did not boot";

    EXPECT_FALSE(view.LoadUaeConfig((root / "missing.uae").string(), error));
    EXPECT_EQ(view.SelectedUaeConfig(), config) << "a failed boot changed the base configuration";
    view.Stop();
    fs::remove(root / "host" / "Seen");
    ASSERT_TRUE(view.PowerOn());
    view.TogglePause();
    EXPECT_NE(runUntilSeen(view).find("booted"), std::string::npos) << "the next power-on left the configuration";
    // Forgetting it restarts the machine without it, and the next power-on boots without it too.
    ASSERT_TRUE(view.ClearUaeConfig());
    EXPECT_TRUE(view.IsRunning());
    EXPECT_FALSE(view.SelectedUaeConfig().has_value());
    EXPECT_EQ(view.GetEmulator().GetUaeConfigName(), "");
    view.Stop();
    ASSERT_TRUE(view.PowerOn());
    EXPECT_EQ(view.GetEmulator().GetUaeConfigName(), "");
    view.Stop();
    fs::remove_all(root);
}

// The window's launch roads refuse with their own sentences: without a core that loads, each says
// so and no machine starts; with the built-in core, a program too large for a floppy and host
// programs that cannot be launched say why.
TEST(EmulatorViewTest, TheLaunchRoadsRefuseWithTheirOwnSentences)
{
    const fs::path root = FreshFolder("vsl_view_refusals_");
    std::vector<uint8_t> big(1u << 20, 0x4E);
    big[2] = 0x03;
    big[3] = 0xF3;
    big[0] = big[1] = 0x00;
    const std::vector<uint8_t> small(big.begin(), big.begin() + 64);
    std::ofstream(root / "demo", std::ios::binary).write(reinterpret_cast<const char*>(small.data()), 64);
    std::ofstream(root / "notes.txt") << "not a program";
    std::ofstream(root / "Game.lha") << "lha";
    std::ofstream(root / "machine.uae") << "floppy0=none.adf\n";
    std::string error;

    vsl::ui::EmulatorView noCore;
    noCore.SetCorePath((root / "missing_core.so").string());
    const std::function<bool()> withoutCore[] = {
        [&] { return noCore.RunExecutable(small, "demo", error); },
        [&] { return noCore.RunHostExecutable((root / "demo").string(), error); },
        [&] { return noCore.LaunchWhdload(root / "Game.lha", error); },
        [&] { return noCore.LoadUaeConfig((root / "machine.uae").string(), error); },
    };
    for (const auto& launch : withoutCore) {
        error.clear();
        EXPECT_FALSE(launch());
        EXPECT_EQ(error, "failed to load the bundled PuAE core");
    }
    EXPECT_FALSE(noCore.IsRunning());

    vsl::ui::EmulatorView view;
    view.SetCorePath(BuiltInCore());
    const struct {
        std::function<bool()> launch;
        std::string error;
    } refused[] = {
        {[&] { return view.RunExecutable(big, "big", error); }, "failed to create or boot the compatibility ADF"},
        {[&] { return view.RunHostExecutable("relative/demo", error); }, "program path must be absolute"},
        {[&] { return view.RunHostExecutable((root / "notes.txt").string(), error); },
         "program does not begin with the HUNK_HEADER magic"},
    };
    for (const auto& c : refused) {
        error.clear();
        EXPECT_FALSE(c.launch());
        EXPECT_EQ(error, c.error);
    }
    EXPECT_FALSE(view.IsRunning());

    // A compiled program that neither road can start names the road that failed last, and the log
    // says each road's end.
    std::ofstream(root / "big", std::ios::binary).write(reinterpret_cast<const char*>(big.data()), big.size());
    std::vector<std::string> logged;
    vsl::core::Logger::SetCallback([&](vsl::core::LogLevel, const std::string& text) { logged.push_back(text); });
    const struct {
        std::string path;
        std::string mode;
        std::string error;
        std::vector<std::string> lines;
    } compiled[] = {
        {(root / "notes.txt").string(),
         "automatic",
         "Compile-and-run failed:\nthe program does not begin with the HUNK_HEADER magic",
         {"Vislanto: host-directory launch failed; using bootable ADF \u2014 program does not begin with the "
          "HUNK_HEADER magic",
          "Vislanto: launching compiled executable through bootable-ADF compatibility mode",
          "Vislanto: compatibility launch failed \u2014 the program does not begin with the HUNK_HEADER magic"}},
        {(root / "big").string(),
         "bootable_adf",
         "Compile-and-run failed:\nfailed to create or boot the compatibility ADF",
         {"Vislanto: launching compiled executable through bootable-ADF compatibility mode",
          "Vislanto: compatibility launch failed \u2014 failed to create or boot the compatibility ADF"}},
        {(root / "notes.txt").string(),
         "host_directory",
         "Fast compile-and-run failed:\nprogram does not begin with the HUNK_HEADER magic",
         {"Vislanto: host-directory launch failed \u2014 program does not begin with the HUNK_HEADER magic"}},
    };
    for (const auto& c : compiled) {
        SCOPED_TRACE(c.mode);
        logged.clear();
        error.clear();
        EXPECT_FALSE(view.RunCompiledProgram(c.path, c.mode, error));
        EXPECT_EQ(error, c.error);
        for (const std::string& line : c.lines)
            EXPECT_NE(std::find(logged.begin(), logged.end(), line), logged.end()) << line;
        EXPECT_FALSE(view.IsRunning());
    }
    vsl::core::Logger::SetCallback({});
    fs::remove_all(root);
}

}  // namespace

namespace {

// The CPU trace switched on stays on in the core across every way the machine starts again: the next
// whole frame after each records its instructions, gdbtest's among them once it runs again.
TEST(EmulatorViewTest, TheCpuTraceRecordsTheFrameAfterEveryRelaunchResetAndStateLoad)
{
    const std::string programs = VSL_DISK_PROGRAMS;
    if (const std::string missing = vsl::testing::ArosProgramsMissing(programs, {"gdbtest"}); !missing.empty())
        GTEST_SKIP() << missing;
    const std::vector<uint8_t> program = vsl::testing::ReadFile(programs + "/gdbtest");
    vsl::ui::EmulatorView view;
    view.SetCorePath(BuiltInCore());
    vsl::AmigaEmulator& emu = view.GetEmulator();
    emu.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    int rounds = 0;
    emu.SetOnSerialLine([&rounds](const std::string& line) {
        if (line.rfind("gdbtest: round", 0) == 0) ++rounds;
    });
    std::string error;
    ASSERT_TRUE(view.RunExecutable(program, "gdbtest", error)) << error;
    if (!view.IsPaused()) view.TogglePause();
    const auto runToProgram = [&] {
        rounds = 0;
        for (int frame = 0; frame < 4000 && rounds < 2; ++frame) view.StepFrame();
        return rounds >= 2;
    };
    ASSERT_TRUE(runToProgram()) << "gdbtest never counted";
    emu.SetCpuTraceEnabled(true);
    // Instructions the next whole frame's trace holds.
    const auto traced = [&] {
        view.StepFrame();
        view.StepFrame();
        std::vector<vsl::AmigaEmulator::CpuTraceEntry> entries(200000);
        return emu.GetCpuTrace(entries.data(), int(entries.size()));
    };
    ASSERT_GT(traced(), 1000) << "the trace recorded nothing before any relaunch";
    const std::vector<uint8_t> saved = emu.SaveState();
    ASSERT_FALSE(saved.empty());

    struct Road {
        const char* name;
        std::function<bool()> take;
    };
    const Road roads[] = {
        {"the program run again", [&] { return view.RunExecutable(program, "gdbtest", error); }},
        // What Emulator > Run does with the machine running.
        {"a power-on while running", [&] { return view.PowerOn(); }},
        {"a restart", [&] { return view.RestartMachine(error); }},
        {"a reset", [&] { return emu.Reset(); }},
        {"a state load", [&] { return emu.LoadState(saved); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(road.take()) << error;
        if (!view.IsPaused()) view.TogglePause();
        EXPECT_TRUE(emu.IsCpuTraceEnabled());
        EXPECT_GT(traced(), 1000) << "the switch says on and the frame after recorded nothing";
    }
    // Off is off across a relaunch too.
    emu.SetCpuTraceEnabled(false);
    ASSERT_TRUE(view.RunExecutable(program, "gdbtest", error)) << error;
    if (!view.IsPaused()) view.TogglePause();
    EXPECT_EQ(traced(), 0);
    view.Stop();
}

}  // namespace

// DF0 backed by the simulated Greaseweazle on a running machine: turbo is refused, however asked for;
// no image goes into DF0, by a mount, a file or a run of a built disk, and the drive stays as it was,
// while DF1 takes the same image; a state saved says the physical disk is not in it. Once detached,
// turbo and images are taken again.
TEST(EmulatorViewTest, ALiveDriveRefusesTurboAndImagesAndItsStatesSaySoUntilDetached)
{
    if (!fs::exists(VSL_GW_SIM)) GTEST_SKIP() << "the simulated Greaseweazle was not built";
    vsl::test::GwSimProcess sim(VSL_GW_SIM, {std::string(VSL_TESTDATA_DIR) + "/adf/testofs.adf"});
    ASSERT_FALSE(sim.Port().empty()) << "gw-sim did not start";
    vsl::ui::EmulatorView view;
    view.SetCorePath(BuiltInCore());
    ASSERT_TRUE(view.PowerOn());
    vsl::DriveBridge::Config config;
    config.hardwareType = 1;
    config.port = sim.Port();
    ASSERT_TRUE(view.GetEmulator().AttachBridgeDrive(0, config));
    view.TogglePause();
    vsl::DriveBridge::Status status;
    for (int frame = 0; frame < 100000; ++frame) {
        if (view.GetEmulator().GetBridgeStatus(0, status) && status.states[1] == 1) break;
        view.StepFrame();
    }
    ASSERT_EQ(status.states[1], 1) << "the simulated drive never opened: " << status.message;
    // Its disk's tab is open: the machine sees it writable, and the padlock does not fight that.
    for (int frame = 0; frame < 100000 && view.GetEmulator().GetCoreFloppyWriteProtect(0); ++frame) view.StepFrame();
    for (int frame = 0; frame < 10; ++frame) view.StepFrame();
    EXPECT_FALSE(view.GetEmulator().GetCoreFloppyWriteProtect(0));
    EXPECT_EQ(view.GetEmulator().GetFloppyWriteProtectDrift(0), 0);

    // The console's LIVE table reads every field of the live drive from the machine and the core.
    vsl::core::ArHost host;
    vsl::ui::WireConsoleMediaHooks(host, &view, nullptr);
    ASSERT_TRUE(host.getBridgeDriveStatus);
    const vsl::core::ArHost::FloppyBridgeStatus row = host.getBridgeDriveStatus(0);
    EXPECT_TRUE(row.live);
    EXPECT_FALSE(row.pending);
    EXPECT_TRUE(row.media) << "the simulator's disk is in the drive";
    EXPECT_EQ(row.cylinder, status.cylinder);
    EXPECT_GE(row.cylinder, 0);
    EXPECT_EQ(row.motor, view.GetEmulator().IsDriveMotorOn(0));
    EXPECT_TRUE(row.writeGate) << "the Greaseweazle driver follows the tab";
    EXPECT_FALSE(row.diskProtected) << "the tab is open";
    EXPECT_FALSE(row.coreProtect);
    EXPECT_EQ(row.drift, 0);
    EXPECT_FALSE(host.getBridgeDriveStatus(1).live);

    // The toolbar's Drives menu names the live drive by its driver and port, not as an empty slot.
    const std::string title = view.LiveDriveTitle(0);
    EXPECT_EQ(title.rfind("DF0: [Live] ", 0), 0u) << title;
    EXPECT_NE(title.find("Greaseweazle"), std::string::npos) << title;
    EXPECT_TRUE(title.ends_with(" on " + sim.Port())) << title;

    const std::string refusal = "DF0 is a live physical drive - detach it before mounting an image";
    view.ToggleTurbo();
    EXPECT_FALSE(view.IsTurbo());
    view.SetTurbo(true);
    EXPECT_FALSE(view.IsTurbo());
    EXPECT_EQ(view.GetEmulator().GetSpeedFactor(), 1.0) << "the machine runs at real speed";

    std::string built;
    const std::vector<uint8_t> disk = vsl::testing::MakeBootableImage({}, built);
    ASSERT_EQ(disk.size(), 901120u) << built;
    const fs::path file = fs::temp_directory_path() / ("vsl_live_refusal_" + std::to_string(::getpid()) + ".adf");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(disk.data()), long(disk.size()));
    struct Road {
        const char* name;
        std::function<bool()> insert;
    };
    std::string error;
    const Road roads[] = {
        {"mount", [&] { return view.MountDisk(0, disk, "boot.adf", 7, "adf", false); }},
        {"file", [&] { return view.MountFile(0, file.string(), error); }},
        {"run", [&] { return view.LoadADF(disk, 7, "adf"); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);

        EXPECT_FALSE(road.insert());
        EXPECT_EQ(view.DriveMessage(), refusal);
        const vsl::ui::EmulatorView::DriveState& df0 = view.GetDriveState(0);
        EXPECT_FALSE(df0.hasDisk);
        EXPECT_EQ(df0.documentId, 0u);
        EXPECT_TRUE(view.GetEmulator().IsBridgeDrive(0)) << "the drive stays live";
        ASSERT_TRUE(view.GetEmulator().GetBridgeStatus(0, status));
        EXPECT_EQ(status.states[1], 1) << "the device stays open";
    }
    EXPECT_EQ(error, refusal);
    EXPECT_TRUE(view.MountDisk(1, disk, "boot.adf", 8, "adf", false)) << view.DriveMessage();
    EXPECT_TRUE(view.GetDriveState(1).hasDisk);

    const fs::path states = fs::temp_directory_path() / ("vsl_live_states_" + std::to_string(::getpid()));
    vsl::core::EmulatorStateStore store(states);
    const vsl::core::StateOpResult saved = vsl::core::SaveEmulatorState(view.GetEmulator(), store, "live", "", false);
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(saved.warning, "A drive is backed by real hardware; this state does not capture the physical disk or "
                             "head position and will not restore it.");

    view.DetachLiveDrive(0);
    EXPECT_FALSE(host.getBridgeDriveStatus(0).live);
    view.ToggleTurbo();
    EXPECT_TRUE(view.IsTurbo()) << "turbo once nothing is live";
    view.ToggleTurbo();
    EXPECT_TRUE(view.MountDisk(0, disk, "boot.adf", 7, "adf", false)) << view.DriveMessage();
    EXPECT_EQ(view.GetDriveState(0).documentId, 7u);
    const vsl::core::StateOpResult plain = vsl::core::SaveEmulatorState(view.GetEmulator(), store, "plain", "", false);
    ASSERT_TRUE(plain.ok) << plain.error;
    EXPECT_EQ(plain.warning, "");
    view.Stop();
    std::error_code ignored;
    fs::remove(file, ignored);
    fs::remove_all(states, ignored);
}

// The console's LIVE table shows every drive's head and disk, also for drives backed by a file:
// what the machine itself reports, and nothing before it runs.
TEST(EmulatorViewTest, TheLiveTableShowsTheHeadAndDiskOfFileBackedDrives)
{
    vsl::ui::EmulatorView view;
    view.SetCorePath(BuiltInCore());
    vsl::core::ArHost host;
    vsl::ui::WireConsoleMediaHooks(host, &view, nullptr);
    ASSERT_TRUE(host.getBridgeDriveStatus);
    EXPECT_EQ(host.getBridgeDriveStatus(0).cylinder, -1) << "no machine: the head is unknown";
    EXPECT_FALSE(host.getBridgeDriveStatus(0).media);

    std::string built;
    const std::vector<uint8_t> disk = vsl::testing::MakeBootableImage({}, built);
    ASSERT_EQ(disk.size(), 901120u) << built;
    ASSERT_TRUE(view.LoadADF(disk, 7, "adf")) << view.DriveMessage();
    view.TogglePause();
    // The boot reads the disk: wait until the machine reports the disk in DF0 and its head away
    // from cylinder 0 at least once.
    int farthest = 0;
    for (int frame = 0; frame < 3000 && farthest == 0; ++frame) {
        view.StepFrame();
        farthest = std::max(farthest, view.GetEmulator().GetDriveTrack(0));
    }
    ASSERT_TRUE(view.GetEmulator().IsDiskInserted(0));
    const vsl::core::ArHost::FloppyBridgeStatus df0 = host.getBridgeDriveStatus(0);
    EXPECT_FALSE(df0.live);
    EXPECT_TRUE(df0.media) << "the boot disk is in DF0";
    EXPECT_EQ(df0.cylinder, view.GetEmulator().GetDriveTrack(0));
    EXPECT_GE(df0.cylinder, 0);
    const vsl::core::ArHost::FloppyBridgeStatus df1 = host.getBridgeDriveStatus(1);
    EXPECT_FALSE(df1.media) << "DF1 is empty";
    EXPECT_GE(df1.cylinder, 0);

    // Ejected: the machine reports the drive empty and the table follows.
    view.EjectDrive(0);
    for (int frame = 0; frame < 50 && view.GetEmulator().IsDiskInserted(0); ++frame) view.StepFrame();
    EXPECT_FALSE(host.getBridgeDriveStatus(0).media);
    view.Stop();
}

// Stopping the machine under a running GIF ends the file with the frames it has, and the capture
// window's status line says the stop of the machine ended it.
TEST(EmulatorViewTest, StoppingTheMachineEndsARunningGifAndSaysSo)
{
    vsl::ui::EmulatorView view;
    view.SetCorePath(BuiltInCore());
    ASSERT_TRUE(view.StartEmpty());
    // No window draws here: the machine's pictures are copied out instead of read from a texture.
    view.GetEmulator().SetFrameCopyEnabled(true);
    vsl::ui::CaptureWindowModel& model = view.CaptureModel();
    const fs::path gif = fs::temp_directory_path() / ("vsl_stop_gif_" + std::to_string(::getpid()) + ".gif");
    model.gifPath = gif.string();
    model.gifFrameCount = 500;
    std::vector<uint8_t> picture;
    int width = 0;
    int height = 0;
    // The machine runs at its own pace: wait for its first picture, however long the host takes.
    for (int round = 0; round < 100000 && !view.GetEmulator().CaptureFrameRGBA(picture, width, height); ++round) {
        view.StepEmulator();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(width, 0) << "the machine showed no picture";
    ASSERT_TRUE(model.BeginGif(picture.data(), width, height, view.GetEmulator().GetDisplayAspect()));
    for (int frame = 0; frame < 4; ++frame) view.StepEmulator();
    ASSERT_TRUE(model.IsGifRecording());
    ASSERT_EQ(model.gifFramesCaptured, 4);
    view.Stop();
    EXPECT_FALSE(model.IsGifRecording());
    EXPECT_EQ(model.gifStatus, "Saved 4 frame(s) \u2014 stopped (emulator stopped): " + gif.string());
    // The file is a whole GIF: it ends with the trailer byte.
    std::ifstream file(gif, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 6u);
    EXPECT_EQ(std::string(bytes.data(), 6), "GIF89a");
    EXPECT_EQ(bytes.back(), 0x3B);
    std::error_code ignored;
    fs::remove(gif, ignored);
}
