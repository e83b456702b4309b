// The peer check: Debian's fs-uae (an independent Amiga emulator) runs the same AROS ROM pair as an
// Amiga 500 under a private Xvfb, showing its display unscaled (scale 1, nearest texture filter: one
// hires pixel and one interlaced line per screen pixel, as our picture has them), and our core runs
// headless through its libretro entry points. Both settle on the same picture: AROS's insert-disk
// screen with no disk; with a disk in DF0, what the disk boots to. Each picture is cropped to what the
// display shows (the box around everything that is not black, the red mouse pointer left out, since
// the two place the display differently in their windows); the two boxes must be the same size, the
// crops must agree on at least 99 % of the pixels (a pixel agreeing when no colour channel differs by
// more than 8), and on the insert-disk screen the pointer sprite must sit at the same place relative
// to the display within one pixel. Four of our chip test programs (bitplane modes, sprites, blitter
// lines, copper colour changes in mid-line) booted as the Kickstart on both are compared the same way.
// Both pictures are kept in tests/aros_peer/<test> when they differ (and with VSL_KEEP_PICTURES set),
// with every different picture fs-uae showed on the way (seen-<seconds>.png). Each test writes into and
// clears only a folder of its own, so a second run of these tests beside (another build's test run, a
// developer's) leaves the screenshots, disks and fs-uae home of this one alone; a later run of a test
// sets the folder a failed run left aside (tests/aros_peer/<test>.failed-N) rather than clearing it.
//
// The disks: one made by our own file-system library with the standard boot block (AROS opens its
// shell), a real disk whose startup-sequence starts the Workbench (with 512 KiB of slow RAM AROS cannot
// start it, in both, and stays in the shell with "error 103"; with 1.5 MiB both reach the desktop
// with the disk's icon), and a disk whose boot block checksum is wrong (AROS keeps waiting).
//
// Bounded in time: fs-uae gets at most 100 seconds to settle on AROS (it needs about 25), 90 on a
// disk (20 to 40) and 40 on a chip program (about 6), polled every 2 seconds; three times that on a
// busy machine, where it runs behind real time. The ROM pair is named
// to fs-uae by path: without it fs-uae uses a built-in copy of AROS and gives the machine an extra
// MiB of memory at $A80000, which the model we compare does not have.

#include "app/CommandLine.h"
#include "core/disk/AdfHandler.h"
#include "core/launch/UaeConfigBuilder.h"
#include "platform/ChildProcess.h"
#include "platform/UniqueFd.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore/CopperColumns.h"
#include "tests/amigacore/FpuFramesLines.h"
#include "tests/amigacore/HeadlessCore.h"
#include "tests/amigacore/RunFolder.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/shell/PrivateXvfb.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vsl::testing::CopperColumns;
using vsl::testing::CorePicture;

const std::string kEmulationDir = std::string(VSL_BINARY_DIR) + "/bin/emulation";
const std::string kCorePath = kEmulationDir + "/puae_libretro.so";
const fs::path kOutputDir = fs::path(VSL_BINARY_DIR) / "tests" / "aros_peer";

// The private X server's screen, where fs-uae's window sits.
constexpr unsigned kScreenWidth = 1024, kScreenHeight = 768;
constexpr int kChannelTolerance = 8;
constexpr double kRequiredAgreement = 0.99;
// A booting disk passes through pictures that differ from the last only by a line of text (the shell
// before its last messages): for those, all but a digit's worth of pixels must agree.
constexpr double kRequiredTextAgreement = 0.9995;
// fs-uae's view of a PAL frame starts three and a half lines below the first line of our picture
// (line 26): rows of ours that a border coloured up to the top shows and fs-uae does not.
constexpr int kRowsAbovePeerView = 8;

bool OnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string list = path;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = list.find(':', start);
        const std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

bool IsPointer(uint32_t pixel)
{
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    // The pointer is red and dark red; nothing else of the picture is reddish.
    return r > 24 && g * 2 < r && b * 2 < r;
}

bool IsContent(uint32_t pixel, bool skipPointer)
{
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return std::max({r, g, b}) > 40 && !(skipPointer && IsPointer(pixel));
}

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    bool Empty() const { return right < left || bottom < top; }
};

Box ContentBox(const CorePicture& picture, bool skipPointer = true)
{
    Box box{static_cast<int>(picture.width), static_cast<int>(picture.height), -1, -1};
    for (unsigned y = 0; y < picture.height; ++y) {
        for (unsigned x = 0; x < picture.width; ++x) {
            if (!IsContent(picture.At(x, y), skipPointer)) continue;
            box.left = std::min(box.left, static_cast<int>(x));
            box.right = std::max(box.right, static_cast<int>(x));
            box.top = std::min(box.top, static_cast<int>(y));
            box.bottom = std::max(box.bottom, static_cast<int>(y));
        }
    }
    return box;
}

// The box around the mouse pointer (a sprite).
Box PointerBox(const CorePicture& picture)
{
    Box box{static_cast<int>(picture.width), static_cast<int>(picture.height), -1, -1};
    for (unsigned y = 0; y < picture.height; ++y) {
        for (unsigned x = 0; x < picture.width; ++x) {
            if (!IsPointer(picture.At(x, y))) continue;
            box.left = std::min(box.left, static_cast<int>(x));
            box.right = std::max(box.right, static_cast<int>(x));
            box.top = std::min(box.top, static_cast<int>(y));
            box.bottom = std::max(box.bottom, static_cast<int>(y));
        }
    }
    return box;
}

// The part of the picture inside the box.
CorePicture Crop(const CorePicture& picture, const Box& box)
{
    CorePicture out;
    out.width = static_cast<unsigned>(box.Width());
    out.height = static_cast<unsigned>(box.Height());
    out.pixels.reserve(static_cast<size_t>(out.width) * out.height);
    for (int y = box.top; y <= box.bottom; ++y) {
        for (int x = box.left; x <= box.right; ++x) {
            out.pixels.push_back(picture.At(static_cast<unsigned>(x), static_cast<unsigned>(y)));
        }
    }
    return out;
}

bool Close(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        if (std::abs(ca - cb) > kChannelTolerance) return false;
    }
    return true;
}

// The share of pixels of the same colour (within the tolerance); the others are marked white in
// `marks`, the agreeing ones dimmed.
double Agreement(const CorePicture& a, const CorePicture& b, CorePicture& marks)
{
    marks = a;
    size_t same = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        if (Close(a.pixels[i], b.pixels[i])) {
            ++same;
            marks.pixels[i] = (a.pixels[i] >> 2) & 0x3F3F3F;
        } else {
            marks.pixels[i] = 0xFFFFFF;
        }
    }
    return static_cast<double>(same) / static_cast<double>(a.pixels.size());
}

bool LoadPng(const fs::path& path, CorePicture& out)
{
    int width = 0, height = 0, channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
    if (!data) return false;
    out.width = static_cast<unsigned>(width);
    out.height = static_cast<unsigned>(height);
    out.pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        out.pixels[i] = (static_cast<uint32_t>(data[i * 3]) << 16) | (static_cast<uint32_t>(data[i * 3 + 1]) << 8) |
                        data[i * 3 + 2];
    }
    stbi_image_free(data);
    return true;
}

// fs-uae's picture has settled when two screenshots in a row are the same and what they show has
// the size of our picture's content: its start-up screens and the notices it shows at the bottom of
// its window for a few seconds do not count.
std::function<bool(const CorePicture&, const CorePicture&)> SettledLike(const Box& ours, bool skipPointer)
{
    return [ours, skipPointer](const CorePicture& before, const CorePicture& now) {
        const Box box = ContentBox(now, skipPointer);
        return before.pixels == now.pixels && !box.Empty() && box.Width() == ours.Width() &&
               box.Height() == ours.Height();
    };
}

// Our content box cut to fs-uae's height from its bottom, when ours is taller by at most
// `spareTopRows` (rows at the top of our picture that fs-uae's view does not reach): false when the
// boxes differ otherwise.
bool FitToPeer(Box& ours, const Box& theirs, int spareTopRows)
{
    const int extra = ours.Height() - theirs.Height();
    if (ours.Width() != theirs.Width() || extra < 0 || extra > spareTopRows) return false;
    ours.top += extra;
    return true;
}

// fs-uae's picture has settled on ours when two screenshots in a row are the same, the box around
// their content has the size of ours (less up to `spareTopRows` at its top) and the crops agree as
// the comparison requires. A boot passes through pictures of the same size (the shell before the
// desktop), so the size alone does not say it.
std::function<bool(const CorePicture&, const CorePicture&)> ShowsOurs(const CorePicture& ours, int spareTopRows = 0)
{
    return [ours, spareTopRows](const CorePicture& before, const CorePicture& now) {
        Box ourBox = ContentBox(ours, true);
        const Box box = ContentBox(now, true);
        if (before.pixels != now.pixels || box.Empty() || !FitToPeer(ourBox, box, spareTopRows)) return false;
        CorePicture marks;
        return Agreement(Crop(ours, ourBox), Crop(now, box), marks) >= kRequiredTextAgreement;
    };
}

int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment)
{
    vsl::platform::ChildProcess child;
    vsl::platform::SpawnOptions options;
    options.environment = &environment;
    vsl::platform::UniqueFd quiet(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    options.stdoutFd = quiet.Get();
    options.stderrFd = quiet.Get();
    int error = 0;
    if (!child.Spawn(args, options, error)) return -1;
    return child.Reap();
}

class ArosPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {"fs-uae", "Xvfb", "import"}) {
            if (!OnPath(program)) GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
        }
        if (const std::string missing = vsl::testing::ArosProgramsMissing(); !missing.empty()) GTEST_SKIP() << missing;
        // A folder an earlier failed run left stays beside this run's (RunFolder).
        outputDir_ = vsl::testing::RunFolder::Start(kOutputDir);
    }
    void TearDown() override { vsl::testing::RunFolder::End(outputDir_, HasFailure()); }

    // Starts a private X server; its display (":N"), or "" with why in error when it cannot start.
    std::string StartServer(std::string& error)
    {
        const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
        bool installed = true;
        const std::string number = vsl::test::StartXvfbServer(
            server_, {"-screen", "0", screen, "-br", "-nolisten", "tcp", "-noreset"}, error, installed);
        return number.empty() ? std::string() : ":" + number;
    }

    // Runs fs-uae as the peer's model (an Amiga 500 unless a test says otherwise) with the given
    // options under a private X server and calls `look`
    // with the milliseconds since its start and the environment of its display, again and again
    // (`period` apart) until `look` returns true; at most `seconds` (three times that on a busy
    // machine, where fs-uae runs behind real time). False when `look` never returns true.
    using Look = std::function<bool(int64_t milliseconds, const std::vector<std::string>& environment)>;
    bool WatchPeer(const fs::path& folder, const std::vector<std::string>& options, int seconds,
                   std::chrono::milliseconds period, const Look& look);
    // Boots the chip program `name` (programs/<name>.s, booted as the Kickstart) on our core and on
    // fs-uae and returns what each printed on its serial port up to its "END"; `folder` is where fs-uae
    // ran.
    void SerialOfChipProgram(const std::string& name, std::string& ours, std::string& theirs, fs::path& folder);
    // Boots AROS on our core of `model` with the configuration folder/launch.uae for 3000 frames:
    // the display window's picture (also saved as ours.png), which must have settled, and the serial
    // output.
    void BootLaunch(const fs::path& folder, const std::string& model, CorePicture& ours, std::string& serial);
    bool RunPeer(const fs::path& folder, const std::vector<std::string>& romOptions, int seconds,
                 const std::function<bool(const CorePicture&, const CorePicture&)>& settled, CorePicture& theirs);
    // `spareTopRows`: as many rows at the top of our content box may lie above fs-uae's view.
    void Compare(const fs::path& folder, const CorePicture& ours, const CorePicture& theirs, bool skipPointer,
                 double required = kRequiredAgreement, int spareTopRows = 0);
    // Boots the chip program `name` (programs/<name>.s) as the Kickstart on our core and on fs-uae,
    // each as the test's model, and compares the pictures they settle on. Ours is taken after ten
    // frames or, for a program that draws its picture first (`printsEnd`), two frames after it has
    // printed "END" on its serial port.
    void CompareChipProgram(const std::string& name, double required = kRequiredAgreement, bool printsEnd = false);
    // Boots the chip program image `rom` as the Kickstart on our core as the test's model and takes
    // its picture as CompareChipProgram does.
    void RunOurChipProgram(const std::string& rom, bool printsEnd, CorePicture& ours);
    // Returns what our machine printed on its serial port (AROS's debug log).
    // `borderAbove`: the screen colours the border above its display window, which fs-uae shows.
    std::string CompareDiskBoot(const std::string& name, const std::string& disk, int slowKilobytes,
                                bool borderAbove = false);
    std::string CompareBoot(const std::string& name, const std::string& content,
                            const std::vector<std::string>& peerMedia, int slowKilobytes, bool borderAbove = false);

    vsl::platform::ChildProcess server_;
    // This test's own folder under tests/aros_peer.
    fs::path outputDir_;
    // The machine both run: our core's variables beside the Kickstart's (none: the core's default,
    // an Amiga 500) and fs-uae's options for the same machine.
    std::map<std::string, std::string> coreModel_;
    std::vector<std::string> peerModel_ = {"--amiga_model=A500"};
};

bool ArosPeerTest::WatchPeer(const fs::path& folder, const std::vector<std::string>& options, int seconds,
                             std::chrono::milliseconds period, const Look& look)
{
    std::string why;
    const std::string display = StartServer(why);
    if (display.empty()) {
        ADD_FAILURE() << "Xvfb did not start: " << why;
        return false;
    }
    fs::create_directories(folder / "home");
    // The runtime folder too: with a fresh home and none given, the sound library's client leaves a
    // folder of its own in the system's temporary folder at every start.
    std::vector<std::string> environment = {
        "HOME=" + (folder / "home").string(), "XDG_RUNTIME_DIR=" + (folder / "home").string(), "DISPLAY=" + display,
        "SDL_AUDIODRIVER=dummy", "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")};
    vsl::platform::ChildProcess peer;
    vsl::platform::SpawnOptions spawn;
    spawn.environment = &environment;
    spawn.ownProcessGroup = true;
    vsl::platform::UniqueFd log(
        ::open((folder / "fs-uae.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    spawn.stdoutFd = log.Get();
    spawn.stderrFd = log.Get();
    std::vector<std::string> args = {"fs-uae"};
    args.insert(args.end(), peerModel_.begin(), peerModel_.end());
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(),
                {"--fullscreen=0", "--window_width=720", "--window_height=576", "--floppy_drive_0_sounds=off",
                 "--automatic_input_grab=0", "--texture_filter=nearest", "--scale_x=1.0", "--scale_y=1.0"});
    int error = 0;
    const auto start = std::chrono::steady_clock::now();
    if (!peer.Spawn(args, spawn, error)) {
        ADD_FAILURE() << "fs-uae did not start: " << error;
        return false;
    }
    bool done = false;
    const auto deadline = start + std::chrono::seconds(3 * seconds);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(period);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        done = look(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), environment);
    }
    peer.Kill();
    peer.Reap();
    server_.Kill();
    server_.Reap();
    return done;
}

// Runs fs-uae with the given ROM options until `settled` accepts two screenshots in a row (at most
// `seconds`); false when it never does. Each picture that differs from the one before is kept as
// seen-<seconds>.png. A screenshot that cannot be taken or read is a failure of its own, named with
// the time of the last picture read: that one is then not what fs-uae shows at the end.
bool ArosPeerTest::RunPeer(const fs::path& folder, const std::vector<std::string>& romOptions, int seconds,
                           const std::function<bool(const CorePicture&, const CorePicture&)>& settled,
                           CorePicture& theirs)
{
    int shot = 0;
    int64_t lastRead = -1;
    std::string unread;  // why the looks since the last picture read found none
    int unreadLooks = 0;
    const bool done = WatchPeer(
        folder, romOptions, seconds, std::chrono::seconds(2),
        [&](int64_t milliseconds, const std::vector<std::string>& environment) {
            const fs::path path = folder / ("fs-uae-" + std::to_string(shot++ % 2) + ".png");
            CorePicture before = theirs;
            if (const int code = RunProgram({"import", "-window", "root", path.string()}, environment); code != 0) {
                unread = "import exited with " + std::to_string(code);
            } else if (!LoadPng(path, theirs)) {
                unread = "the screenshot " + path.string() + " could not be read";
            } else {
                unread.clear();
                unreadLooks = 0;
                lastRead = milliseconds;
                if (before.pixels != theirs.pixels) {
                    char name[32];
                    std::snprintf(name, sizeof name, "seen-%06.1f.png", milliseconds / 1000.0);
                    theirs.SavePng((folder / name).string());
                }
                return !before.pixels.empty() && settled(before, theirs);
            }
            ++unreadLooks;
            return false;
        });
    if (!unread.empty()) {
        char when[32];
        std::snprintf(when, sizeof when, "%.1f s", lastRead / 1000.0);
        ADD_FAILURE() << "fs-uae's screen could not be read at the last " << unreadLooks << " looks (" << unread
                      << "); the picture compared is the one of " << when << " after its start";
    }
    return done;
}

// The crops of the two pictures around their content: the same size and the same pixels.
void ArosPeerTest::Compare(const fs::path& folder, const CorePicture& ours, const CorePicture& theirs, bool skipPointer,
                           double required, int spareTopRows)
{
    Box ourBox = ContentBox(ours, skipPointer);
    const Box theirBox = ContentBox(theirs, skipPointer);
    // Both show the display unscaled, so the boxes are the same size.
    ASSERT_EQ(ourBox.Width(), theirBox.Width()) << "pictures kept in " << folder;
    const int ourHeight = ourBox.Height();
    ASSERT_TRUE(FitToPeer(ourBox, theirBox, spareTopRows))
        << "content heights " << ourHeight << " and " << theirBox.Height() << "; pictures kept in " << folder;
    const CorePicture a = Crop(ours, ourBox);
    const CorePicture b = Crop(theirs, theirBox);
    CorePicture marks;
    const double agreement = Agreement(a, b, marks);
    marks.SavePng((folder / "differences.png").string());
    a.SavePng((folder / "ours-compared.png").string());
    b.SavePng((folder / "fs-uae-compared.png").string());
    EXPECT_GE(agreement, required) << "pictures kept in " << folder;
    std::printf("%s: agreement with fs-uae %.4f (boxes %dx%d and %dx%d)\n", folder.filename().c_str(), agreement,
                ourBox.Width(), ourBox.Height(), theirBox.Width(), theirBox.Height());
}

void ArosPeerTest::RunOurChipProgram(const std::string& rom, bool printsEnd, CorePicture& ours)
{
    vsl::testing::HeadlessCore core(kCorePath);
    core.Variables()["puae_kickstart"] = rom;
    for (const auto& [key, value] : coreModel_) core.Variables()[key] = value;
    ASSERT_TRUE(core.Start());
    if (printsEnd) {
        std::string serial;
        for (int frame = 0; frame < 300 && serial.find("END") == std::string::npos; ++frame) {
            core.RunFrames(1);
            serial += core.DrainSerial();
        }
        ASSERT_NE(serial.find("END"), std::string::npos) << serial;
        core.RunFrames(2);
    } else {
        core.RunFrames(10);
    }
    ours = core.Picture();
}

// Our chip test programs booted as the Kickstart on both: the bitplane modes, the sprites, the
// blitter's lines and the copper's colour changes (WAIT positions, MOVEs in a row), all inside the
// display window, must look the same.
void ArosPeerTest::CompareChipProgram(const std::string& name, double required, bool printsEnd)
{
    const std::string rom = std::string(VSL_CHIP_PROGRAMS) + "/" + name + ".rom";
    CorePicture ours;
    ASSERT_NO_FATAL_FAILURE(RunOurChipProgram(rom, printsEnd, ours));
    const Box ourBox = ContentBox(ours, false);
    ASSERT_FALSE(ourBox.Empty());
    const fs::path folder = outputDir_ / name;
    CorePicture theirs;
    const bool settled = RunPeer(folder, {"--kickstart_file=" + rom}, 40, SettledLike(ourBox, false), theirs);
    ours.SavePng((folder / "ours.png").string());
    theirs.SavePng((folder / "fs-uae.png").string());
    EXPECT_TRUE(settled) << "fs-uae did not settle on a picture of our picture's size within 40 seconds";
    Compare(folder, ours, theirs, false, required);
    if (!HasFailure() && !std::getenv("VSL_KEEP_PICTURES")) fs::remove_all(folder);
}

TEST_F(ArosPeerTest, ChipProgramsMatchFsUae)
{
    for (const char* name : {"bitplanes", "sprites", "blitter", "copperbars"}) {
        SCOPED_TRACE(name);
        CompareChipProgram(name);
    }
}

// The part of our picture inside the display window (DIWSTRT/DIWSTOP): fs-uae shows only that, and
// a screen whose border colour is not black (a desktop) would otherwise be wider in ours. With
// `borderAbove`, the window's columns from the picture's first line: fs-uae shows the border above a
// window that starts low (a copper list's colours there), but not the first lines of our picture.
CorePicture DisplayWindow(const vsl::testing::HeadlessCore& core, bool borderAbove = false)
{
    const auto* registers = core.Get<const vsl::builtin::CustomStorageEntry*>("custom_storage");
    const CorePicture& picture = core.Picture();
    if (!registers) return picture;
    const uint16_t start = registers[0x8E / 2].value, stop = registers[0x90 / 2].value;
    const int hstart = start & 0xFF, hstop = (stop & 0xFF) | 0x100;
    const int vstart = start >> 8, vstop = (stop >> 8) | ((stop & 0x8000) ? 0 : 0x100);
    // The picture starts at lores position $5C of line 26, in hires pixels and interlaced rows.
    Box box{hstart * 2 - 0x5C * 2, (vstart - 26) * 2, hstop * 2 - 0x5C * 2 - 1, (vstop - 26) * 2 - 1};
    box.left = std::max(box.left, 0);
    box.top = borderAbove ? 0 : std::max(box.top, 0);
    box.right = std::min(box.right, static_cast<int>(picture.width) - 1);
    box.bottom = std::min(box.bottom, static_cast<int>(picture.height) - 1);
    return box.Empty() ? picture : Crop(picture, box);
}

void ArosPeerTest::BootLaunch(const fs::path& folder, const std::string& model, CorePicture& ours, std::string& serial)
{
    vsl::testing::HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Loaded());
    core.Variables()["puae_kickstart"] = "aros";
    core.Variables()["puae_model"] = model;
    ASSERT_TRUE(core.Start((folder / "launch.uae").string()));
    core.RunFrames(2900);
    const CorePicture before = core.Picture();
    core.RunFrames(100);
    ours = DisplayWindow(core);
    ours.SavePng((folder / "ours.png").string());
    serial = core.DrainSerial();
    ASSERT_EQ(before.pixels, core.Picture().pixels) << "our picture did not settle; kept in " << folder;
}

// A disk booted on both: ours runs a minute of emulated time (AROS settles well before), fs-uae
// until it shows the same picture (at most 90 seconds). `slowKilobytes` sets the slow RAM of both.
std::string ArosPeerTest::CompareDiskBoot(const std::string& name, const std::string& disk, int slowKilobytes,
                                          bool borderAbove)
{
    return CompareBoot(name, disk, {"--floppy_drive_0=" + disk}, slowKilobytes, borderAbove);
}

// The same with our core given `content` (a disk or a configuration file) and fs-uae `peerMedia`.
std::string ArosPeerTest::CompareBoot(const std::string& name, const std::string& content,
                                      const std::vector<std::string>& peerMedia, int slowKilobytes, bool borderAbove)
{
    vsl::testing::HeadlessCore core(kCorePath);
    EXPECT_TRUE(core.Loaded());
    core.Variables()["puae_kickstart"] = "aros";
    core.Variables()["puae_model"] = "A500";
    core.Variables()["puae_slow_memory"] = std::to_string(slowKilobytes);
    for (const auto& [key, value] : coreModel_) core.Variables()[key] = value;
    if (!core.Start(content)) {
        ADD_FAILURE() << "our core did not start";
        return {};
    }
    // Settled: the same picture 100 frames later; a desktop keeps redrawing for a while after it
    // appears (the free memory in its title changes as the file systems start), so up to two minutes.
    core.RunFrames(2900);
    CorePicture before = core.Picture();
    core.RunFrames(100);
    for (int frame = 3000; frame < 6000 && before.pixels != core.Picture().pixels; frame += 100) {
        before = core.Picture();
        core.RunFrames(100);
    }
    const CorePicture ours = DisplayWindow(core, borderAbove);
    const fs::path folder = outputDir_ / name;
    fs::create_directories(folder);
    ours.SavePng((folder / "ours.png").string());
    const std::string serial = core.DrainSerial();
    if (before.pixels != core.Picture().pixels) {
        before.SavePng((folder / "ours-before.png").string());
        ADD_FAILURE() << "our picture did not settle; kept in " << folder;
        return serial;
    }

    CorePicture theirs;
    std::vector<std::string> options = {"--kickstart_file=" + kEmulationDir + "/aros-amiga-m68k-rom.bin",
                                        "--kickstart_ext_file=" + kEmulationDir + "/aros-amiga-m68k-ext.bin",
                                        "--slow_memory=" + std::to_string(slowKilobytes)};
    options.insert(options.end(), peerMedia.begin(), peerMedia.end());
    const int spareTopRows = borderAbove ? kRowsAbovePeerView : 0;
    const bool settled = RunPeer(folder, options, 90, ShowsOurs(ours, spareTopRows), theirs);
    theirs.SavePng((folder / "fs-uae.png").string());
    EXPECT_TRUE(settled) << "fs-uae did not settle on our picture within 90 seconds";
    Compare(folder, ours, theirs, true, kRequiredTextAgreement, spareTopRows);
    if (!HasFailure() && !std::getenv("VSL_KEEP_PICTURES")) fs::remove_all(folder);
    return serial;
}

// A floppy formatted by our library and given the standard boot block: AROS boots it and, with no
// startup-sequence, opens its shell on the grey desktop.
TEST_F(ArosPeerTest, OurBootableDiskBootsAsOnFsUae)
{
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeBootableImage({}, error);
    ASSERT_FALSE(image.empty()) << error;
    const fs::path disk = outputDir_ / "our-bootable.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(disk.string(), image));
    CompareDiskBoot("our-bootable", disk.string(), 512);
}

// A real disk whose startup-sequence runs the Workbench: with the Amiga 500's 512 KiB of slow RAM
// AROS cannot start it ("Cannot start tool (error 103)") and the shell stays; with 1.5 MiB AROS
// reaches its desktop with the disk's "MED" icon. Both emulators show the same in each case.
TEST_F(ArosPeerTest, RealDiskStartupSequenceRunsAsOnFsUae)
{
    const std::string disk = std::string(VSL_TESTDATA_DIR) + "/adf/g1a30c.adf";
    ASSERT_TRUE(fs::exists(disk));
    // AROS logs each task it starts on the serial port; the Workbench is one only when it started.
    const std::string workbench = "for 'Workbench'";
    {
        SCOPED_TRACE("512 KiB slow RAM");
        EXPECT_EQ(CompareDiskBoot("g1a30c-512", disk, 512).find(workbench), std::string::npos);
    }
    {
        SCOPED_TRACE("1.5 MiB slow RAM");
        EXPECT_NE(CompareDiskBoot("g1a30c-1536", disk, 1536).find(workbench), std::string::npos);
    }
}

// A disk whose boot block checksum is wrong is not booted: both stay at the insert-disk screen.
TEST_F(ArosPeerTest, DiskWithABadBootBlockIsNotBootedOnEither)
{
    CompareDiskBoot("blank", std::string(VSL_TESTDATA_DIR) + "/adf/blank.adf", 512);
}

// A real hard disk on DH0 beside the real floppy: an A590's disk image with a Rigid Disk Block and six
// partitions, one of each classic file system. With 1.5 MiB of slow RAM both boot the floppy to the
// desktop, which shows the six volumes beside the floppy's icon. AROS takes a partition without a
// file system's segment list as a whole disk and mounts every partition again for each of them;
// started six times over, the file systems once used up the memory and the machine reset in a loop.
// AROS's log on the serial port names each file-system process it starts: one per partition.
TEST_F(ArosPeerTest, PartitionedHardDiskBesideTheFloppyReachesTheDesktopAsOnFsUae)
{
    const fs::path folder = outputDir_ / "a590";
    fs::create_directories(folder);
    // Each gets its own copy of the image: a file system may write to its partition as it mounts it.
    const fs::path image = folder / "ours.hdf", theirs = folder / "theirs.hdf";
    const std::string packed = std::string(VSL_TESTDATA_DIR) + "/adf/a590_WD93028XA_6parts.hdd.gz";
    ASSERT_EQ(std::system(("gzip -dc '" + packed + "' > '" + image.string() + "'").c_str()), 0);
    fs::copy_file(image, theirs);
    const std::string floppy = std::string(VSL_TESTDATA_DIR) + "/adf/g1a30c.adf";
    std::ofstream(folder / "launch.uae") << "floppy0=" << floppy << "\nhardfile2=rw,DH0:\"" << image.string()
                                         << "\",0,0,0,512,0,,uae0\n";
    const std::string serial = CompareBoot("a590", (folder / "launch.uae").string(),
                                           {"--floppy_drive_0=" + floppy, "--hard_drive_0=" + theirs.string()}, 1536);
    for (const char* partition : {"OFS", "OFS INTL", "OFS DirCache", "FFS", "FFS INTL", "FFS DirCache"}) {
        const std::string once = std::string("for '") + partition + "'";
        const std::string again = std::string("for '") + partition + ".1'";
        EXPECT_NE(serial.find(once), std::string::npos) << partition << " was not mounted\n" << serial;
        EXPECT_EQ(serial.find(again), std::string::npos) << partition << " was mounted twice\n" << serial;
    }
    EXPECT_NE(serial.find("for 'Workbench'"), std::string::npos) << "the desktop did not start\n" << serial;
}

// A disk of ours whose startup-sequence runs our test program (ProgramDiskTest.cpp says what it
// does): AROS boots it on both, and the program's picture on the Workbench screen must look the same.
// The screen is found on both from the program's yellow rectangle (80 pixels in and 40 lines down),
// since fs-uae leaves the border out of its window and ours shows it, in the screen's colour 0.
Box ScreenOf(const CorePicture& picture)
{
    Box yellow{static_cast<int>(picture.width), static_cast<int>(picture.height), -1, -1};
    for (unsigned y = 0; y < picture.height; ++y) {
        for (unsigned x = 0; x < picture.width; ++x) {
            if (picture.At(x, y) != 0xFFFF00) continue;
            yellow.left = std::min(yellow.left, static_cast<int>(x));
            yellow.right = std::max(yellow.right, static_cast<int>(x));
            yellow.top = std::min(yellow.top, static_cast<int>(y));
            yellow.bottom = std::max(yellow.bottom, static_cast<int>(y));
        }
    }
    if (yellow.Width() != 480 || yellow.Height() != 352 || yellow.left < 80 || yellow.top < 80) return {};
    const Box screen{yellow.left - 80, yellow.top - 80, yellow.left - 80 + 639, yellow.top - 80 + 511};
    if (screen.right >= static_cast<int>(picture.width) || screen.bottom >= static_cast<int>(picture.height)) return {};
    return screen;
}

TEST_F(ArosPeerTest, ProgramDiskPictureMatchesFsUae)
{
    if (const std::string missing = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"vsltest"}); !missing.empty())
        GTEST_SKIP() << missing;
    const std::vector<uint8_t> bytes = vsl::testing::ReadFile(std::string(VSL_DISK_PROGRAMS) + "/vsltest");
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeBootableImage(
        {{"S/startup-sequence", vsl::testing::Bytes("Stack 20000\nDF0:vsltest\n")}, {"vsltest", bytes}}, error);
    ASSERT_FALSE(image.empty()) << error;
    const fs::path folder = outputDir_ / "program-disk";
    fs::create_directories(folder);
    // Each gets its own copy: the program writes a file to the disk.
    ASSERT_TRUE(vsl::testing::WriteImage((folder / "ours.adf").string(), image));
    ASSERT_TRUE(vsl::testing::WriteImage((folder / "theirs.adf").string(), image));

    vsl::testing::HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Loaded());
    ASSERT_TRUE(core.Start((folder / "ours.adf").string()));
    std::string serial;
    for (int frame = 0; frame < 3000 && serial.find("Vislanto test: file written") == std::string::npos; ++frame) {
        core.RunFrames(1);
        serial += core.DrainSerial();
    }
    core.RunFrames(10);
    const CorePicture ours = core.Picture();
    ours.SavePng((folder / "ours.png").string());
    const Box ourScreen = ScreenOf(ours);
    ASSERT_FALSE(ourScreen.Empty()) << "our core did not show the program's picture; see " << folder;

    CorePicture theirs;
    const bool settled = RunPeer(
        folder,
        {"--kickstart_file=" + kEmulationDir + "/aros-amiga-m68k-rom.bin",
         "--kickstart_ext_file=" + kEmulationDir + "/aros-amiga-m68k-ext.bin",
         "--floppy_drive_0=" + (folder / "theirs.adf").string()},
        100,
        [](const CorePicture& before, const CorePicture& now) {
            return before.pixels == now.pixels && !ScreenOf(now).Empty();
        },
        theirs);
    theirs.SavePng((folder / "fs-uae.png").string());
    ASSERT_TRUE(settled) << "fs-uae did not show the program's picture within 100 seconds";
    const CorePicture a = Crop(ours, ourScreen), b = Crop(theirs, ScreenOf(theirs));
    CorePicture marks;
    const double agreement = Agreement(a, b, marks);
    marks.SavePng((folder / "differences.png").string());
    EXPECT_GE(agreement, kRequiredAgreement) << "pictures kept in " << folder;
    std::printf("program disk: agreement with fs-uae %.4f\n", agreement);
    if (!HasFailure() && !std::getenv("VSL_KEEP_PICTURES")) fs::remove_all(folder);
}

// A host folder as a bootable DH0 with no floppy, on both: its startup-sequence runs drivetest
// (disk_programs/drivetest.c), which lists DH0 and writes DH0:Made. Ours gets the folder the way the
// command line's --dh0-dir gives it (the drive's mount, then its line of the configuration), fs-uae
// its copy of the folder with its own hard-drive options. Both settle on the same screen and leave
// the same file in their folders.
TEST_F(ArosPeerTest, HostFolderBootsAsOnFsUae)
{
    if (const std::string missing = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"drivetest"});
        !missing.empty())
        GTEST_SKIP() << missing;
    const fs::path program = fs::path(VSL_DISK_PROGRAMS) / "drivetest";
    const fs::path folder = outputDir_ / "host-folder";
    for (const char* side : {"ours", "theirs"}) {
        fs::create_directories(folder / side / "S");
        std::ofstream(folder / side / "S" / "startup-sequence") << "DH0:drivetest\n";
        fs::copy_file(program, folder / side / "drivetest");
    }
    vsl::core::StartupActions actions;
    actions.dh0Dir = (folder / "ours").string();
    std::array<vsl::core::HostDirectoryMount, 2> mounts;
    ASSERT_TRUE(vsl::core::CommandLine::ApplyDriveFolders(actions, mounts));
    std::string error;
    const std::optional<std::string> line = vsl::core::UaeConfigBuilder::SerializeMount(mounts[0], error);
    ASSERT_TRUE(line) << error;
    std::ofstream(folder / "launch.uae") << *line;

    CorePicture ours;
    std::string serial;
    ASSERT_NO_FATAL_FAILURE(BootLaunch(folder, "A500", ours, serial));
    const auto made = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    ASSERT_EQ(made(folder / "ours" / "Made").size(), 3000u);

    CorePicture theirs;
    const bool settled = RunPeer(folder,
                                 {"--kickstart_file=" + kEmulationDir + "/aros-amiga-m68k-rom.bin",
                                  "--kickstart_ext_file=" + kEmulationDir + "/aros-amiga-m68k-ext.bin",
                                  "--hard_drive_0=" + (folder / "theirs").string(), "--hard_drive_0_label=DH0"},
                                 90, ShowsOurs(ours), theirs);
    theirs.SavePng((folder / "fs-uae.png").string());
    EXPECT_TRUE(settled) << "fs-uae did not settle on our picture within 90 seconds";
    Compare(folder, ours, theirs, true, kRequiredTextAgreement);
    EXPECT_EQ(made(folder / "theirs" / "Made"), made(folder / "ours" / "Made")) << "the file differs from fs-uae's";
    if (!HasFailure() && !std::getenv("VSL_KEEP_PICTURES")) fs::remove_all(folder);
}

// The 68000 against the chips' DMA: buscount (programs/buscount.s) booted as the Kickstart counts how
// often a loop in chip RAM goes round per frame with no DMA, four and six lores planes, a blit with
// BLTPRI clear and set, and four planes with a blit; both print the counts on the serial port (fs-uae
// logs its serial port into a file). Each count agrees within 3 %; of the last case only the first
// frame is compared, since its blits run over into the next frames and the differences add up.
std::map<std::string, std::vector<long>> BusCounts(const std::string& serial)
{
    std::map<std::string, std::vector<long>> counts;
    std::istringstream lines(serial);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        if (name.size() != 2 || name[0] != 'C') continue;
        std::string hex;
        while (fields >> hex) counts[name].push_back(std::strtol(hex.c_str(), nullptr, 16));
    }
    return counts;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ArosPeerTest::SerialOfChipProgram(const std::string& name, std::string& ours, std::string& theirs,
                                       fs::path& folder)
{
    const std::string rom = std::string(VSL_CHIP_PROGRAMS) + "/" + name + ".rom";
    vsl::testing::HeadlessCore core(kCorePath);
    core.Variables()["puae_kickstart"] = rom;
    for (const auto& [key, value] : coreModel_) core.Variables()[key] = value;
    ASSERT_TRUE(core.Start());
    for (int frame = 0; frame < 300 && ours.find("END") == std::string::npos; ++frame) {
        core.RunFrames(1);
        ours += core.DrainSerial();
    }
    ASSERT_NE(ours.find("END"), std::string::npos) << "our core printed: " << ours;

    folder = outputDir_ / name;
    fs::create_directories(folder);
    // fs-uae opens its serial port as a device: the file must be there.
    const fs::path serial = folder / "serial.txt";
    std::ofstream(serial).close();
    const bool ended = WatchPeer(
        folder, {"--kickstart_file=" + rom, "--serial_port=" + serial.string()}, 40, std::chrono::milliseconds(200),
        [&](int64_t, const std::vector<std::string>&) { return ReadText(serial).find("END") != std::string::npos; });
    theirs = ReadText(serial);
    ASSERT_TRUE(ended) << "fs-uae printed: " << theirs;
}

TEST_F(ArosPeerTest, BusCountsMatchFsUae)
{
    std::string ours, theirs;
    fs::path folder;
    ASSERT_NO_FATAL_FAILURE(SerialOfChipProgram("buscount", ours, theirs, folder));
    const auto ourCounts = BusCounts(ours), theirCounts = BusCounts(theirs);
    ASSERT_EQ(ourCounts.size(), 6u) << ours;
    ASSERT_EQ(theirCounts.size(), 6u) << theirs;
    for (const auto& [name, counts] : ourCounts) {
        SCOPED_TRACE(name);
        const std::vector<long>& peer = theirCounts.at(name);
        ASSERT_EQ(counts.size(), 3u);
        ASSERT_EQ(peer.size(), 3u);
        const size_t compared = name == "C5" ? 1 : 3;
        for (size_t i = 0; i < compared; ++i) {
            EXPECT_NEAR(static_cast<double>(counts[i]), static_cast<double>(peer[i]), 0.03 * peer[i]);
        }
        std::printf("%s: ours %ld %ld %ld, fs-uae %ld %ld %ld\n", name.c_str(), counts[0], counts[1], counts[2],
                    peer[0], peer[1], peer[2]);
    }
    if (!HasFailure() && !std::getenv("VSL_KEEP_PICTURES")) fs::remove_all(folder);
}

// Blits and copper lists timed by the guest with VHPOSR (programs/bustiming.s, booted as the Kickstart
// on both): a blit alone, a copper list alone, both at once (the copper before the blitter) and the
// copper under six lores planes. Each case's colour clocks agree with fs-uae's within 3 % and a few
// clocks (the poll that sees each case's end goes round every fourteen).
std::map<char, long> BusTimes(const std::string& serial)
{
    std::map<char, long> times;
    std::istringstream lines(serial);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 4 || line[0] != 'T' || line[2] != ' ') continue;
        times[line[1]] = std::strtol(line.c_str() + 3, nullptr, 16);
    }
    return times;
}

TEST_F(ArosPeerTest, BusTimingMatchesFsUae)
{
    std::string ours, theirs;
    fs::path folder;
    ASSERT_NO_FATAL_FAILURE(SerialOfChipProgram("bustiming", ours, theirs, folder));
    const auto ourTimes = BusTimes(ours), theirTimes = BusTimes(theirs);
    ASSERT_EQ(ourTimes.size(), 8u) << ours;
    ASSERT_EQ(theirTimes.size(), 8u) << theirs;
    for (const auto& [name, time] : ourTimes) {
        const long peer = theirTimes.at(name);
        EXPECT_NEAR(static_cast<double>(time), static_cast<double>(peer), 0.03 * peer + 14) << "case T" << name;
        std::printf("T%c: ours %ld, fs-uae %ld\n", name, time, peer);
    }
    if (!HasFailure() && !std::getenv("VSL_KEEP_PICTURES")) fs::remove_all(folder);
}

// A running blit held by DMACON (programs/blitpause.s, booted as the Kickstart on both): with the
// blitter's DMA or all DMA off for 20 lines, BLTBUSY and the blitter's request as the guest samples
// them, and the colour clocks until the blit ends once the DMA is on again, agree with fs-uae's.
TEST_F(ArosPeerTest, HeldBlitMatchesFsUae)
{
    std::string ours, theirs;
    fs::path folder;
    ASSERT_NO_FATAL_FAILURE(SerialOfChipProgram("blitpause", ours, theirs, folder));
    const auto cases = [](const std::string& serial) {
        std::map<char, std::pair<std::string, long>> found;
        std::istringstream lines(serial);
        for (std::string line; std::getline(lines, line);) {
            if (line.size() < 14 || line[0] != 'P' || line[2] != ' ' || line[5] != ' ') continue;
            found[line[1]] = {line.substr(3, 2), std::strtol(line.c_str() + 6, nullptr, 16)};
        }
        return found;
    };
    const auto ourCases = cases(ours), theirCases = cases(theirs);
    ASSERT_EQ(ourCases.size(), 3u) << ours;
    ASSERT_EQ(theirCases.size(), 3u) << theirs;
    for (const auto& [name, result] : ourCases) {
        const auto& peer = theirCases.at(name);
        EXPECT_EQ(result.first, peer.first) << "case P" << name;
        EXPECT_NEAR(static_cast<double>(result.second), static_cast<double>(peer.second), 0.03 * peer.second + 14)
            << "case P" << name;
        std::printf("P%c: ours %s %ld, fs-uae %s %ld\n", name, result.first.c_str(), result.second, peer.first.c_str(),
                    peer.second);
    }
    if (!HasFailure() && !std::getenv("VSL_KEEP_PICTURES")) fs::remove_all(folder);
}

// AROS with no disk on both, in one boot of each: the insert-disk screen they settle on looks the
// same (the pointer sprite at the same place relative to the display, within one pixel), and, timed
// in emulated frames, the frame at which the screen
// settles (the last change of the picture) and the length of the fade-in before it (from the dark
// picture that follows the grey start-up screen to the settled one) agree within 5 %. Our frames are
// counted; fs-uae's come from its clock: it runs at 50 frames a second, from the moment AROS's
// banner reaches its serial port, which is frame 41 on ours (the ROM's first steps, before any DMA
// to speak of). Screenshots as fast as import takes them (a tenth of a second to a second on a busy
// machine); each of fs-uae's moments lies between two of them, and ours must be within 5 % of some
// point of that span.
// On fs-uae each moment is known to lie between two looks: `early` is the look before, the value the
// look that saw it. Ours are frames, and both are the same.
struct Moment {
    double early = -1, late = -1;
};
struct Timeline {
    Moment banner;     // when the serial port first had bytes
    Moment fadeStart;  // the last change from a bright picture to a dark one
    Moment settled;    // the last change of the picture
};

// Whether `value` lies within `tolerance` (a share) of some point of [low, high].
bool WithinOf(double value, double low, double high, double tolerance)
{
    const double nearest = std::clamp(value, low, high);
    return std::abs(value - nearest) <= tolerance * nearest;
}

// Whether a picture is dark: almost nothing but the pointer is lit.
bool Dark(const std::vector<uint32_t>& pixels)
{
    size_t lit = 0;
    for (uint32_t p : pixels) lit += std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}) > 40;
    return lit < 2000;
}

TEST_F(ArosPeerTest, InsertDiskScreenMatchesSettlesAndFadesInAsOnFsUae)
{
    vsl::testing::HeadlessCore core(kCorePath);
    core.Variables()["puae_kickstart"] = "aros";
    core.Variables()["puae_model"] = "A500";
    ASSERT_TRUE(core.Start());
    Timeline ours;
    std::vector<uint32_t> last;
    bool seenBright = false;
    for (int count = 1; count <= 1800; ++count) {
        const double frame = count;
        core.RunFrames(1);
        if (ours.banner.late < 0 && !core.DrainSerial().empty()) ours.banner = {frame, frame};
        const std::vector<uint32_t>& pixels = core.Picture().pixels;
        if (pixels == last) continue;
        last = pixels;
        ours.settled = {frame, frame};
        const bool dark = Dark(pixels);
        if (dark && seenBright) ours.fadeStart = {frame, frame};
        seenBright = !dark;
    }
    ASSERT_GE(ours.fadeStart.late, 0);
    ASSERT_LT(ours.settled.late, 1650) << "our picture still changed after 1650 frames";
    const CorePicture ourPicture = core.Picture();

    const fs::path folder = outputDir_ / "aros-timing";
    fs::create_directories(folder);
    const fs::path serial = folder / "serial.txt", shot = folder / "screen.rgb";
    std::ofstream(serial).close();
    Timeline theirs;
    double previous = 0, lastChange = 0;
    seenBright = false;
    last.clear();
    WatchPeer(
        folder,
        {"--kickstart_file=" + kEmulationDir + "/aros-amiga-m68k-rom.bin",
         "--kickstart_ext_file=" + kEmulationDir + "/aros-amiga-m68k-ext.bin", "--serial_port=" + serial.string()},
        60, std::chrono::milliseconds(50), [&](int64_t milliseconds, const std::vector<std::string>& environment) {
            // Whatever this look sees first happened since the look before.
            const Moment now{previous, milliseconds / 1000.0};
            previous = now.late;
            if (theirs.banner.late < 0 && fs::file_size(serial) > 0) theirs.banner = now;
            if (RunProgram({"import", "-window", "root", "-depth", "8", "rgb:" + shot.string()}, environment) != 0)
                return false;
            const std::string bytes = ReadText(shot);
            std::vector<uint32_t> pixels(bytes.size() / 3);
            for (size_t i = 0; i < pixels.size(); ++i) {
                pixels[i] = static_cast<uint32_t>(static_cast<uint8_t>(bytes[3 * i]) << 16 |
                                                  static_cast<uint8_t>(bytes[3 * i + 1]) << 8 |
                                                  static_cast<uint8_t>(bytes[3 * i + 2]));
            }
            if (pixels.empty() || theirs.banner.late < 0) return false;
            if (pixels != last) {
                last = std::move(pixels);
                theirs.settled = now;
                lastChange = previous;
                const bool dark = Dark(last);
                if (dark && seenBright) theirs.fadeStart = now;
                seenBright = !dark;
            }
            // Settled: no change for longer than the pause AROS makes in the middle of its fade.
            return theirs.fadeStart.late >= 0 && previous - lastChange > 9;
        });
    ASSERT_GE(theirs.banner.late, 0) << "fs-uae printed nothing on its serial port";
    ASSERT_GE(theirs.fadeStart.late, 0) << "fs-uae never showed the dark picture before the fade";
    // fs-uae's frame numbers: the earliest and the latest the looks allow.
    const double settledLow = ours.banner.late + (theirs.settled.early - theirs.banner.late) * 50;
    const double settledHigh = ours.banner.late + (theirs.settled.late - theirs.banner.early) * 50;
    const double fadeLow = (theirs.settled.early - theirs.fadeStart.late) * 50;
    const double fadeHigh = (theirs.settled.late - theirs.fadeStart.early) * 50;
    const double ourFade = ours.settled.late - ours.fadeStart.late;
    std::printf("insert-disk screen settles at frame %.0f (fs-uae %.0f-%.0f), fade-in %.0f frames (fs-uae %.0f-%.0f)\n",
                ours.settled.late, settledLow, settledHigh, ourFade, fadeLow, fadeHigh);
    EXPECT_TRUE(WithinOf(ours.settled.late, settledLow, settledHigh, 0.05));
    EXPECT_TRUE(WithinOf(ourFade, fadeLow, fadeHigh, 0.05));

    // The settled screens: fs-uae's last look shows the whole screen of the X server.
    CorePicture theirPicture;
    theirPicture.width = kScreenWidth;
    theirPicture.height = kScreenHeight;
    theirPicture.pixels = last;
    ASSERT_EQ(theirPicture.pixels.size(), size_t{kScreenWidth} * kScreenHeight) << "fs-uae's last look";
    ourPicture.SavePng((folder / "ours.png").string());
    theirPicture.SavePng((folder / "fs-uae.png").string());
    Compare(folder, ourPicture, theirPicture, true);
    const Box ourBox = ContentBox(ourPicture), theirBox = ContentBox(theirPicture);
    const Box ourPointer = PointerBox(ourPicture), theirPointer = PointerBox(theirPicture);
    ASSERT_FALSE(ourPointer.Empty());
    ASSERT_FALSE(theirPointer.Empty()) << "pictures kept in " << folder;
    EXPECT_NEAR(ourPointer.left - ourBox.left, theirPointer.left - theirBox.left, 1);
    EXPECT_NEAR(ourPointer.top - ourBox.top, theirPointer.top - theirBox.top, 1);
    if (!HasFailure() && !std::getenv("VSL_KEEP_PICTURES")) fs::remove_all(folder);
}

// The chips as a program reads them (programs/chipid.s, booted as the Kickstart on both): VPOSR's
// Agnus id, DENISEID, the chip RAM's size by its mirrors and the blitter's larger sizes. The Amiga
// 500 shows fs-uae's original chips: id 0, no DENISEID, 512 KiB, no BLTSIZV/BLTSIZH.
std::string UpToEnd(const std::string& serial)
{
    const size_t end = serial.find("END");
    return end == std::string::npos ? serial : serial.substr(0, end + 3);
}

TEST_F(ArosPeerTest, OriginalChipsReadAsOnFsUae)
{
    std::string ours, theirs;
    fs::path folder;
    ASSERT_NO_FATAL_FAILURE(SerialOfChipProgram("chipid", ours, theirs, folder));
    EXPECT_EQ(UpToEnd(ours), UpToEnd(theirs));
    EXPECT_NE(ours.find("A 00\nD FFFF\n"), std::string::npos) << ours;
    if (!HasFailure() && !std::getenv("VSL_KEEP_PICTURES")) fs::remove_all(folder);
}

// A second run of these tests beside this one (another test run on the same build, or a developer's)
// leaves this test's folder alone, as a comparison under way needs it: its screenshots go there, and
// one that cannot be written leaves fs-uae's last picture read standing for what it shows.
TEST_F(ArosPeerTest, ASecondRunBesideLeavesThisTestsFolderAlone)
{
    const fs::path mine = outputDir_ / "fs-uae-0.png";
    std::ofstream(mine) << "a screenshot under way";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(RunProgram({self.string(), "--gtest_filter=ArosPeerTest.OriginalChipsReadAsOnFsUae"}, environment), 0);
    EXPECT_TRUE(fs::exists(mine));
}

// The models with the enhanced chips, each against fs-uae's same machine: its model, chip RAM and
// fast RAM. fs-uae has no A2000 of its own; the A2000 with the enhanced chips and 1 MiB of chip RAM
// is the A500+'s machine in a bigger case, so fs-uae's A500+ stands in for it.
struct EcsModel {
    const char* name;  // ours ("puae_model")
    const char* peer;  // fs-uae's amiga_model
    int chipKilobytes;
    int fastKilobytes;
};

// A case is named by its model, in the test's name and in what the test prints.
void PrintTo(const EcsModel& model, std::ostream* out)
{
    *out << model.name;
}

constexpr EcsModel kEcsModels[] = {
    {"A500PLUS", "A500+", 1024, 0},
    {"A600", "A600", 2048, 8192},
    {"A2000", "A500+", 1024, 0},
};

class EcsPeerTest : public ArosPeerTest, public ::testing::WithParamInterface<EcsModel> {
protected:
    void SetUp() override
    {
        ArosPeerTest::SetUp();
        const EcsModel& model = GetParam();
        coreModel_ = {{"puae_model", model.name},
                      {"puae_chip_memory", std::to_string(model.chipKilobytes)},
                      {"puae_slow_memory", "0"},
                      {"puae_fast_memory", std::to_string(model.fastKilobytes)}};
        peerModel_ = {std::string("--amiga_model=") + model.peer,
                      "--chip_memory=" + std::to_string(model.chipKilobytes), "--slow_memory=0",
                      "--fast_memory=" + std::to_string(model.fastKilobytes)};
    }

    // AROS with no disk shows the insert-disk screen, boots a floppy of ours (our file-system
    // library's, with the standard boot block) to its shell and (withWorkbench) a real disk to its
    // Workbench: the same pictures as on fs-uae.
    void CompareArosScreens(bool withWorkbench = true)
    {
        const std::string name = GetParam().name;
        {
            SCOPED_TRACE("no disk");
            CompareBoot(name + "-insert-disk", "", {}, 0);
        }
        {
            SCOPED_TRACE("our bootable disk");
            std::string error;
            const std::vector<uint8_t> image = vsl::testing::MakeBootableImage({}, error);
            ASSERT_FALSE(image.empty()) << error;
            const fs::path disk = outputDir_ / (name + "-bootable.adf");
            ASSERT_TRUE(vsl::testing::WriteImage(disk.string(), image));
            CompareDiskBoot(name + "-our-bootable", disk.string(), 0);
        }
        if (withWorkbench) {
            SCOPED_TRACE("a real disk's Workbench");
            const std::string disk = std::string(VSL_TESTDATA_DIR) + "/adf/g1a30c.adf";
            ASSERT_TRUE(fs::exists(disk));
            CompareDiskBoot(name + "-g1a30c", disk, 0);
        }
    }
};

// The enhanced chips as the program reads them: the same lines as on fs-uae, and not the A500's.
TEST_P(EcsPeerTest, ChipsReadAsOnFsUae)
{
    std::string ours, theirs;
    fs::path folder;
    ASSERT_NO_FATAL_FAILURE(SerialOfChipProgram("chipid", ours, theirs, folder));
    EXPECT_EQ(UpToEnd(ours), UpToEnd(theirs));
    EXPECT_NE(ours.find("A 20\nD FFFC\n"), std::string::npos) << ours;
    if (!HasFailure() && !std::getenv("VSL_KEEP_PICTURES")) fs::remove_all(folder);
}

// AROS with no disk shows the insert-disk screen, boots a floppy of ours (our file-system library's,
// with the standard boot block) to its shell on the grey desktop, and runs the Workbench of a real
// disk's startup-sequence, whose title names the chip and fast memory free: the same on fs-uae.
TEST_P(EcsPeerTest, ArosScreensMatchFsUae)
{
    CompareArosScreens();
}

INSTANTIATE_TEST_SUITE_P(Models, EcsPeerTest, ::testing::ValuesIn(kEcsModels),
                         [](const ::testing::TestParamInfo<EcsModel>& model) { return std::string(model.param.name); });

// The A1200 models (AGA chips, a 68EC020), each against fs-uae's A1200 with the same memory. fs-uae's
// A1200 has no fast RAM of its own (its board-less autoconfig space shows that, "Z none"), as the A1200
// OG; the A1200 with the 8 MiB of the machine presets is fs-uae's A1200 given them.
constexpr EcsModel kAgaModels[] = {
    {"A1200OG", "A1200", 2048, 0},
    {"A1200", "A1200", 2048, 8192},
};

class AgaPeerTest : public EcsPeerTest {};

// Alice and Gayle as programs/alice.s reads them: the same lines as on fs-uae's A1200 (Alice's id
// $23, 2 MiB of chip RAM, Gayle's id $D1, the fast RAM's board when the model has one).
TEST_P(AgaPeerTest, ChipsReadAsOnFsUae)
{
    std::string ours, theirs;
    fs::path folder;
    ASSERT_NO_FATAL_FAILURE(SerialOfChipProgram("alice", ours, theirs, folder));
    EXPECT_EQ(UpToEnd(ours), UpToEnd(theirs));
    EXPECT_NE(ours.find("A 23\nM 1111 2222 3333 4444\nG D1\n"), std::string::npos) << ours;
    EXPECT_NE(ours.find(GetParam().fastKilobytes ? "Z E0\n" : "Z none\n"), std::string::npos) << ours;
    if (!HasFailure() && !std::getenv("VSL_KEEP_PICTURES")) fs::remove_all(folder);
}

// AROS with no disk shows the insert-disk screen, boots a floppy of ours (our file-system library's,
// with the standard boot block) to its shell and runs the Workbench of a real disk's
// startup-sequence, whose title names the chip and fast memory free: the same on fs-uae's A1200.
TEST_P(AgaPeerTest, ArosScreensMatchFsUae)
{
    CompareArosScreens();
}

// Alice's wider bitplane fetches (programs/fetch64.s, booted as the Kickstart on both): 16-, 32- and
// 64-bit fetches of four lores and hires planes with various DDFSTRT, DDFSTOP, first addresses and
// moduli show the same words in the same places as on fs-uae's A1200. The colours are of the
// original range, so the picture does not depend on Lisa's palette.
TEST_P(AgaPeerTest, WideFetchPictureMatchesFsUae)
{
    CompareChipProgram("fetch64");
}

// Fetches from a DDFSTRT off the fetch units (programs/fetch64.s with STARTS, booted as the
// Kickstart on both): three lines of each, with DDFSTRT's bits 1 and 2 set or between two units,
// 16-, 32- and 64-bit, lores and hires. Alice waits for the next unit and counts the units from
// DDFSTRT itself: where each line's words start and how many it fetches, every pixel as on fs-uae's
// A1200.
TEST_P(AgaPeerTest, FetchFromAnOffUnitStartMatchesFsUae)
{
    CompareChipProgram("fetchstart", 1.0);
}

// One AGA screen of all of it (programs/agamix.s, booted as the Kickstart on both): eight lores
// planes fetched 64 bits at a time, all 256 registers loaded by the copper with a gradient of
// 24-bit colours whose low nibbles change from each register to the next, a COLOR00 gradient of a
// 24-bit step a line, and HAM8 below, the copper switching BPLCON0, the plane pointers and the
// moduli (planes one after the other above, interleaved below) on the line between. Every pixel
// agrees with fs-uae's A1200.
TEST_P(AgaPeerTest, CombinedAgaPictureMatchesFsUae)
{
    CompareChipProgram("agamix", 1.0, true);
}

// The same screen with the copper writing BPLCON4 in mid-line (programs/agamix.s with MIDLINE): a
// BPLAM and the sprites' banks at the start of each of 32 lines and others after WAIT $91, under two
// sprites across that column, and on half of the lines BPLCON3's bank 7 with and without LOCT
// reaching register 255 after WAIT $B1. Each line changes its colours where Lisa takes the write,
// every pixel as on fs-uae's A1200.
TEST_P(AgaPeerTest, MidLineBplcon4AndBankWritesMatchFsUae)
{
    CompareChipProgram("agamidline", 1.0, true);
}

// Copper MOVEs beside Alice's bitplane fetch (programs/agacopper.s): a MOVE of COLOR00 after a WAIT
// two colour clocks later on each line, beside eight lores planes fetched 64, 32 and 16 bits at a
// time, six with the 16-bit fetch and eight hires ones with the 64-bit fetch, lands in the same
// column as on fs-uae's A1200, every pixel.
TEST_P(AgaPeerTest, CopperMovesBesideTheFetchLandAsOnFsUae)
{
    CompareChipProgram("agacopper", 1.0, true);
}

// Runs of eight copper MOVEs in a row after WAITs two colour clocks apart beside Alice's fetch,
// while the CPU loops in chip RAM (programs/agacopper.s with RUNS): eight lores planes fetched 64
// bits at a time to DDFSTOP $D0 and to $B8, four and six planes with the 64-bit fetch, eight with
// the 32-bit one (agacopperruns); eight with FMODE 1, eight and four hires planes with the 64-bit
// fetch (agacopperrunsalt, with ALT too). The CPU's bus cycles that run ahead of a waiting copper
// leave it its slots: every MOVE lands in the same column as on fs-uae's A1200 (where the CPU moves
// none of them).
TEST_P(AgaPeerTest, CopperRunsBesideTheFetchWithTheCpuInChipRamLandAsOnFsUae)
{
    for (const char* name : {"agacopperruns", "agacopperrunsalt"}) {
        SCOPED_TRACE(name);
        CompareChipProgram(name, 1.0, true);
    }
}

// Copper writes under eight lores planes fetched 64 bits at a time with DDFSTRT $38, DDFSTOP $D0
// and moduli of -8, the CPU looping in chip RAM (programs/agacolumns.s): the new COLOR00 after
// WAIT $61 from lores pixel 71 of the window, COLOR00 back after WAIT $B1 from 227, BPLCON4's
// second value after WAIT $91 from 164, as on fs-uae's A1200. Without the border blanked fs-uae
// shows less of the border than ours, so the columns are counted from the first plane pixel in each.
TEST_P(AgaPeerTest, CopperWritesUnderTheSixtyFourBitFetchLandInFsUaesColumns)
{
    const std::string rom = std::string(VSL_CHIP_PROGRAMS) + "/agacolumns.rom";
    CorePicture ours;
    ASSERT_NO_FATAL_FAILURE(RunOurChipProgram(rom, true, ours));
    const fs::path folder = outputDir_ / "agacolumns";
    fs::create_directories(folder);
    ours.SavePng((folder / "ours.png").string());
    const std::optional<std::array<int, 3>> ourColumns = CopperColumns(ours);
    ASSERT_TRUE(ourColumns) << "our picture shows no marker, red band or BPLCON4 lines: " << folder;
    CorePicture theirs;
    const bool settled = RunPeer(
        folder, {"--kickstart_file=" + rom}, 40,
        [](const CorePicture& before, const CorePicture& now) {
            return before.pixels == now.pixels && CopperColumns(now).has_value();
        },
        theirs);
    theirs.SavePng((folder / "fs-uae.png").string());
    ASSERT_TRUE(settled) << "fs-uae did not show the program's picture within 40 seconds";
    const std::array<int, 3> theirColumns = *CopperColumns(theirs);
    std::printf("columns: ours %d %d %d, fs-uae %d %d %d\n", (*ourColumns)[0], (*ourColumns)[1], (*ourColumns)[2],
                theirColumns[0], theirColumns[1], theirColumns[2]);
    EXPECT_EQ(*ourColumns, theirColumns) << "pictures kept in " << folder;
    EXPECT_EQ(*ourColumns, (std::array<int, 3>{71, 227, 164}));
}

INSTANTIATE_TEST_SUITE_P(Models, AgaPeerTest, ::testing::ValuesIn(kAgaModels),
                         [](const ::testing::TestParamInfo<EcsModel>& model) { return std::string(model.param.name); });

// The A4000s (AGA with a 68030 and its 68882, or a 68040; 2 MiB of chip RAM and 8 MiB of fast RAM
// on the motherboard at $07800000), each against fs-uae's own A4000 and A4000/040, whose memory is
// the same (its log: "RAMSEY memory (low)" of 8 MiB at $07800000, cpu_model 68030 with fpu_model
// 68882, or 68040 with 68040, mmu_model 0): no memory sizes are given to fs-uae, where a fast memory
// size would add a board beside the motherboard's.
constexpr EcsModel kA4000Models[] = {
    {"A4030", "A4000", 2048, 8192},
    {"A4040", "A4000/040", 2048, 8192},
};

class A4000PeerTest : public EcsPeerTest {
protected:
    void SetUp() override
    {
        EcsPeerTest::SetUp();
        peerModel_ = {std::string("--amiga_model=") + GetParam().peer};
    }
};

// AROS with no disk shows the insert-disk screen and boots a floppy of ours (our file-system
// library's, with the standard boot block) to its shell: the same pictures as on fs-uae's A4000s.
// The real disk of the other models' test stops at its boot block's title screen on an A4000, on both
// (AROS has moved the 68030's and 68040's vector base out of chip RAM, so the level 3 handler the boot
// block puts at $6C never runs and never hands the machine back): the title at the foot of a display
// window that starts at line $FF, over the copper's COLOR00 gradient of sixteen blues in the border
// above it. Both show the same gradient and title, line for line.
TEST_P(A4000PeerTest, ArosScreensMatchFsUae)
{
    CompareArosScreens(false);
    SCOPED_TRACE("a real disk's title");
    const std::string disk = std::string(VSL_TESTDATA_DIR) + "/adf/g1a30c.adf";
    ASSERT_TRUE(fs::exists(disk));
    CompareDiskBoot(std::string(GetParam().name) + "-g1a30c", disk, 0, true);
}

INSTANTIATE_TEST_SUITE_P(Models, A4000PeerTest, ::testing::ValuesIn(kA4000Models),
                         [](const ::testing::TestParamInfo<EcsModel>& model) { return std::string(model.param.name); });

// The FPU's exceptions at the chip's own point (programs/fpuframes.s booted as the Kickstart), checked
// against the MC68881/MC68882 user's manual's layout and the MC68040 user's manual's: the lines of
// FpuFramesLines.h, where the four parts are told. fs-uae's A4000 and A4000/040 are no judge of the
// exceptions themselves: they run the program but take no FPU exception at all (nor with its
// uae_fpu_strict or uae_fpu_softfloat), so the manuals are the reference for those lines. What fs-uae
// prints after each part (the integer instructions that ran, the vertical blanks waited for), ours
// prints as it does; the FSAVE frame part 4 prints before its FRESTORE is fs-uae's own and left out.
class FpuFramesPeerTest : public A4000PeerTest {};

TEST_P(FpuFramesPeerTest, FpuExceptionFramesMatchTheManualsAndFsUae)
{
    std::string ours, theirs;
    fs::path folder;
    ASSERT_NO_FATAL_FAILURE(SerialOfChipProgram("fpuframes", ours, theirs, folder));
    const bool with68882 = std::string(GetParam().name) == "A4030";
    EXPECT_EQ(UpToEnd(ours), vsl::testing::FpuFramesManualLines(with68882));
    // The lines of the given letters, in order.
    const auto only = [](const std::string& serial, const std::string& letters) {
        std::string lines;
        std::istringstream rows(UpToEnd(serial));
        for (std::string row; std::getline(rows, row);)
            if (row == "END" || (row.size() > 2 && row[1] == ' ' && letters.find(row[0]) != std::string::npos))
                lines += row + "\n";
        return lines;
    };
    // What both print after each part (R, Q, T, W, V), and of an exception's stacked frame (P, F, E)
    // nothing on fs-uae.
    EXPECT_EQ(only(theirs, "RQTWVPFE"), "R 0002\nQ 0002\nT 0002\nW 0004\nV 0002\nEND\n")
        << "fs-uae's " << GetParam().peer << " took an FPU exception";
    EXPECT_EQ(only(ours, "RQTWV"), only(theirs, "RQTWV"));
    std::printf("ours:\n%s\nfs-uae's:\n%s\n", UpToEnd(ours).c_str(), UpToEnd(theirs).c_str());
    if (!HasFailure() && !std::getenv("VSL_KEEP_PICTURES")) fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Models, FpuFramesPeerTest, ::testing::ValuesIn(kA4000Models),
                         [](const ::testing::TestParamInfo<EcsModel>& model) { return std::string(model.param.name); });

// A hard disk with a Rigid Disk Block and two partitions (TestDisks.h) on the IDE port, with no
// floppy: ours gets the mount as a user sets it (a hardfile on the IDE controller's unit 0, its line
// of the configuration made by the launch's builder) on the A4030 and on the A1200 OG (Gayle's
// port), fs-uae the same image's copy with hard_drive_0_controller = ide on its A4000 and A1200.
// AROS's ata.device finds the drive on both and boots DH0, whose startup-sequence runs drivetest
// (disk_programs/drivetest.c): both settle on the same screen and write the same blocks of DH0:Made
// onto their images.
TEST_F(ArosPeerTest, IdeHardDiskBootsAsOnFsUae)
{
    struct Case {
        const char* ours;
        const char* peer;
    };
    for (const Case& c : {Case{"A4030", "A4000"}, Case{"A1200OG", "A1200"}}) {
        SCOPED_TRACE(c.ours);
        if (const std::string missing = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"drivetest"});
            !missing.empty())
            GTEST_SKIP() << missing;
        const fs::path folder = outputDir_ / (std::string(c.ours) + "-ide");
        fs::create_directories(folder);
        const fs::path mine = folder / "ours.hdf", theirImage = folder / "theirs.hdf";
        std::string error;
        ASSERT_TRUE(vsl::testing::MakePartitionedDisk(
            mine, vsl::testing::ReadFile(fs::path(VSL_DISK_PROGRAMS) / "drivetest"), "DH0:drivetest\n", error))
            << error;
        fs::copy_file(mine, theirImage, fs::copy_options::overwrite_existing);
        vsl::core::HostDirectoryMount mount;
        mount.enabled = true;
        mount.backingType = vsl::core::HostMountBacking::Hardfile;
        mount.hardfilePath = mine;
        mount.readOnly = false;
        mount.bootPriority = 0;
        mount.controller = vsl::core::HardDriveController::Ide;
        mount.geometryMode = vsl::core::HardfileGeometryMode::Rdb;
        const std::optional<std::string> line = vsl::core::UaeConfigBuilder::SerializeMount(mount, error);
        ASSERT_TRUE(line) << error;
        std::ofstream(folder / "launch.uae") << *line;

        CorePicture ours;
        std::string serial;
        ASSERT_NO_FATAL_FAILURE(BootLaunch(folder, c.ours, ours, serial));
        EXPECT_NE(serial.find("ata_Identify"), std::string::npos) << "ata.device found no drive on ours\n" << serial;
        const auto made = [](const fs::path& image) {
            vsl::core::AdfHandler reader;
            const uint32_t file =
                reader.Mount(image.string()) && reader.SelectPartition(0) ? reader.FindFile(0, "Made") : 0;
            return file ? reader.ReadFileContent(file) : std::string();
        };
        ASSERT_EQ(made(mine).size(), 3000u);

        peerModel_ = {std::string("--amiga_model=") + c.peer};
        // The blocks where the images differ. fs-uae's AROS writes the file's data blocks but, on its IDE
        // drive, leaves the file's header and the root as they were before the file's end (its image
        // then still lists Made with no data): of the blocks that differ, each must be a header or
        // the root on ours (type 2, T_HEADER), so that every data and bitmap block is the same.
        const auto differing = [&mine, &theirImage]() {
            const std::vector<uint8_t> a = vsl::testing::ReadFile(mine), b = vsl::testing::ReadFile(theirImage);
            std::vector<size_t> blocks;
            for (size_t at = 0; a.size() == b.size() && at + 512 <= a.size(); at += 512)
                if (!std::equal(a.begin() + at, a.begin() + at + 512, b.begin() + at)) blocks.push_back(at / 512);
            return std::make_pair(blocks, a);
        };
        const auto onlyHeadersDiffer = [&differing]() {
            const auto [blocks, image] = differing();
            for (size_t block : blocks)
                if (image[block * 512 + 3] != 2 || image[block * 512] || image[block * 512 + 1] ||
                    image[block * 512 + 2])
                    return false;
            return blocks.size() <= 2;
        };
        CorePicture theirs;
        const bool settled = RunPeer(
            folder,
            {"--kickstart_file=" + kEmulationDir + "/aros-amiga-m68k-rom.bin",
             "--kickstart_ext_file=" + kEmulationDir + "/aros-amiga-m68k-ext.bin",
             "--hard_drive_0=" + theirImage.string(), "--hard_drive_0_controller=ide"},
            90,
            [&](const CorePicture& a, const CorePicture& b) { return ShowsOurs(ours)(a, b) && onlyHeadersDiffer(); },
            theirs);
        theirs.SavePng((folder / "fs-uae.png").string());
        EXPECT_TRUE(settled) << "fs-uae did not settle on our picture with the file's data written within 90 seconds";
        Compare(folder, ours, theirs, true, kRequiredTextAgreement);
        EXPECT_TRUE(onlyHeadersDiffer()) << differing().first.size() << " blocks differ from fs-uae's image";
        if (made(theirImage).size() == 3000) {
            EXPECT_EQ(made(theirImage), made(mine)) << "the file differs from fs-uae's";
        }
        if (!HasFailure() && !std::getenv("VSL_KEEP_PICTURES")) fs::remove_all(folder);
    }
}

// Lisa's display (programs/aga.s booted as the Kickstart): our A1200 OG against fs-uae's A1200.
// Eight planes showing all 256 registers with the 24-bit colours the copper loads through BPLCON3's
// bank and LOCT bits, a copper gradient of COLOR00, HAM8, extra half-brite, BPLCON4's BPLAM and the
// blanked border look the same; the program prints LISAID and a colour read back with RDRAM, which
// must read as on fs-uae.
class LisaPeerTest : public ArosPeerTest {
protected:
    void SetUp() override
    {
        ArosPeerTest::SetUp();
        coreModel_ = {{"puae_model", "A1200OG"}};
        peerModel_ = {"--amiga_model=A1200"};
    }

    // The program `serial` prints the same lines up to "END" on both, among them `expected`; then the
    // pictures of `pictures` agree on at least `required` of their pixels.
    void CompareSerialAndPictures(const std::string& serial, const std::string& expected,
                                  std::initializer_list<const char*> pictures, double required)
    {
        std::string ours, theirs;
        fs::path folder;
        ASSERT_NO_FATAL_FAILURE(SerialOfChipProgram(serial, ours, theirs, folder));
        EXPECT_EQ(UpToEnd(ours), UpToEnd(theirs));
        EXPECT_NE(ours.find(expected), std::string::npos) << ours;
        for (const char* name : pictures) {
            SCOPED_TRACE(name);
            CompareChipProgram(name, required, true);
        }
    }
};

TEST_F(LisaPeerTest, ProgramPictureAndRegistersMatchFsUaeA1200)
{
    // The picture, with 16-pixel sprites and with 64-pixel ones (agawide: FMODE's sprite width, and
    // KILLEHB and two playfields with PF2OF in place of half-brite and the single playfield).
    CompareSerialAndPictures("aga", "I 00F8\n", {"aga", "agawide"}, kRequiredAgreement);
}

// Lisa's border, sprite resolution, scroll and super-hires bits (programs/agabits.s): super-hires
// words of two planes shown at the picture's width (the first of each two pixels) and scrolled by
// BPLCON1's quarter-pixel bits, lores words under every group of BPLCON1's eight-bit scroll values
// (the high bits beyond the fetch's reach ignored: with the 16-bit fetch, and with the 64-bit one
// of agabits64, which they reach), sprites in lores, hires and super-hires pixels by SPRES and in
// super-hires lines, SPRxCTL's 70 ns and 35 ns positions, sprites beside the window with BRDSPRT
// (not with BRDRBLNK, nor without it on a line without planes) and BRDNTRAN changing nothing seen:
// the same picture as fs-uae's A1200, every pixel. CLXDAT's sprite 0 bits
// over eight planes under each pair of CLXCON and CLXCON2 (planes 7 and 8, cleared by a write of
// CLXCON) print the same lines as there, and differ from case to case as the planes say.
TEST_F(LisaPeerTest, BorderSpriteScrollAndSuperHiresBitsMatchFsUaeA1200)
{
    CompareSerialAndPictures("agabits", "A 0022\nB 0020\nC 0022\nD 0022\nE 0000\nF 0022\nG 0020\nEND",
                             {"agabits", "agabits64"}, 1.0);
}

// The 68020's long multiplies and divides (programs/flags020.s over the CPU tests' Flags020.c, booted
// as the Kickstart): our A1200 OG's 68EC020 against fs-uae's A1200, and against the same table built
// as a Linux program and run under qemu-m68k -cpu m68020. Each case prints its registers and its
// condition codes from a CCR cleared and from one all set: MULS.L and MULU.L with 32-bit products
// that fit and that overflow (the low half negative, positive or zero, the true product of either
// sign), with 64-bit products, DIVS.L and DIVU.L dividing and overflowing. Each row has one judge:
// - fs-uae, for every row but those below; after a division overflow it keeps Z and sets N and V
//   (the manual leaves N and Z undefined there; qemu's differ, so it judges none of those rows).
// - qemu, for the 32-bit products: fs-uae 3.1 takes their N and Z from all 64 bits of the product,
//   which its own upstream (WinUAE) found wrong for the 68020 and changed to the 32 bits written to
//   the register, as qemu has them and as the manual's "the long-word result is the low-order 32 bits
//   of the quad-word result" reads.
// - qemu's registers, X, V and C, for three 64-bit DIVS.L overflows where fs-uae leaves V clear
//   although it leaves the registers as an overflow does: the manual says V is set and C cleared.
class Cpu020PeerTest : public ArosPeerTest {
protected:
    void SetUp() override
    {
        ArosPeerTest::SetUp();
        coreModel_ = {{"puae_model", "A1200OG"}};
        peerModel_ = {"--amiga_model=A1200"};
    }
};

// The table's rows: each case's name and operands, and what follows its " > " (its registers and
// CCRs).
std::map<std::string, std::string> FlagRows(const std::string& serial)
{
    std::map<std::string, std::string> rows;
    std::istringstream lines(serial);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t arrow = line.find(" > ");
        if (arrow != std::string::npos) rows[line.substr(0, arrow)] = line.substr(arrow + 3);
    }
    return rows;
}

// The CCR "xx yy" at the end of a row's result, each masked.
std::string MaskedCcrs(const std::string& result, unsigned mask)
{
    const size_t at = result.find(" ccr ");
    if (at == std::string::npos) return result;
    const unsigned first = std::stoul(result.substr(at + 5, 2), nullptr, 16);
    const unsigned second = std::stoul(result.substr(at + 8, 2), nullptr, 16);
    char text[16];
    std::snprintf(text, sizeof text, " ccr %02x %02x", first & mask, second & mask);
    return result.substr(0, at) + text;
}

TEST_F(Cpu020PeerTest, LongMultiplyAndDivideFlagsMatchFsUaeA1200AndQemu)
{
#if !defined(VSL_FLAGS020_LINUX) || !defined(VSL_QEMU_M68K)
    GTEST_SKIP() << "the m68k C library or qemu-m68k is not installed";
#else
    const std::string qemuText =
        vsl::testing::CommandOutput(std::string(VSL_QEMU_M68K) + " -cpu m68020 " + VSL_FLAGS020_LINUX + " flags");
    ASSERT_NE(qemuText.find("end\n"), std::string::npos) << "qemu-m68k printed: " << qemuText;
    std::string ours, theirs;
    fs::path folder;
    ASSERT_NO_FATAL_FAILURE(SerialOfChipProgram("flags020", ours, theirs, folder));
    const auto ourRows = FlagRows(UpToEnd(ours)), theirRows = FlagRows(UpToEnd(theirs)), qemuRows = FlagRows(qemuText);
    // Every case printed its line (a 68000 would have stopped at the first); qemu runs all but one.
    ASSERT_EQ(ourRows.size(), 48u) << ours;
    ASSERT_EQ(theirRows.size(), 48u) << theirs;
    ASSERT_EQ(qemuRows.size(), 47u) << qemuText;
    const std::set<std::string> fsUaeMissesV = {"divs.l 64 00000001 00000000 00000001",
                                                "divs.l 64 ffffffff 00000000 00000001",
                                                "divs.l 64 7fffffff 00000000 ffffffff"};
    for (const auto& [row, result] : ourRows) {
        SCOPED_TRACE(row);
        const bool product32 = row.rfind("mul", 0) == 0 && row.compare(7, 3, "64 ") != 0;
        if (product32) {
            ASSERT_EQ(qemuRows.count(row), 1u);
            EXPECT_EQ(result, qemuRows.at(row)) << "judged by qemu; fs-uae gives " << theirRows.at(row);
        } else if (fsUaeMissesV.count(row)) {
            ASSERT_EQ(qemuRows.count(row), 1u);
            EXPECT_EQ(MaskedCcrs(result, 0x13), MaskedCcrs(qemuRows.at(row), 0x13)) << "X, V and C judged by qemu";
            EXPECT_EQ(MaskedCcrs(result, 0), MaskedCcrs(theirRows.at(row), 0)) << "the registers, as fs-uae keeps them";
        } else {
            ASSERT_EQ(theirRows.count(row), 1u);
            EXPECT_EQ(result, theirRows.at(row)) << "judged by fs-uae";
        }
    }
    std::printf("ours:\n%s\nfs-uae's:\n%s\nqemu's:\n%s", UpToEnd(ours).c_str(), UpToEnd(theirs).c_str(),
                qemuText.c_str());
    if (!HasFailure() && !std::getenv("VSL_KEEP_PICTURES")) fs::remove_all(folder);
#endif
}

}  // namespace
