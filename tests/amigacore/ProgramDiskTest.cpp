// A program of ours on a disk of ours, run by AROS on our core headless: the disk is made by our own
// file-system library (standard boot block, S/startup-sequence naming the program), the program is C
// built by Debian's 68000 cross compiler and wrapped into a hunk file by elf2hunk
// (disk_programs/vsltest.c says what it does). Each boot (one per disk layout) checks what the
// frontend gets of it: the picture it draws through graphics.library, its lines on the serial port
// (one through the debug output's RawPutChar, one written to the port directly), the sound it plays
// through audio DMA (written to WAV and measured by sox), and the file it writes through dos.library,
// which our library reads from the image rebuilt from the core's disk-write events, the rest of the
// volume intact.
//
// When the file is on the disk is the guest's to say, not a count of quiet frames: the program's line
// comes right after Close(), while AROS's file system still holds the blocks in its cache and writes
// them out on a one-second timer that every packet restarts, a track at a time; the gap between the
// line and the first written track moves with the timer's phase (anything from none to over two
// seconds). Once those buffers are written the file system switches the drive's motor off
// (trackdisk.device writes its track buffer before it stops the motor), and nothing else does: so
// the test runs until the motor, on at or after the line, has stopped.
//
// Bounded: AROS boots the disk and the program finishes in about 20 emulated seconds; the test gives
// it at most 60 (3000 frames).

#include "core/disk/AdfHandler.h"
#include "tests/amigacore/HeadlessCore.h"
#include "tests/amigacore/RunFolder.h"
#include "tests/amigacore/SoxMeasure.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vsl::testing::CorePicture;
using vsl::testing::HeadlessCore;

const std::string kEmulationDir = std::string(VSL_BINARY_DIR) + "/bin/emulation";
const std::string kCorePath = kEmulationDir + "/puae_libretro.so";
const std::string kPrograms = VSL_DISK_PROGRAMS;
constexpr size_t kImageBytes = 901120;
// Screens and libraries opened from a program need more than the shell's default stack.
const std::string kStartup = "Stack 20000\nDF0:vsltest\n";

using vsl::testing::ReadFile;

// The serial output cut into lines as the frontend's line assembler cuts it.
std::vector<std::string> SerialLines(const std::string& serial)
{
    std::vector<std::string> lines;
    std::string line;
    bool carriageReturn = false;
    for (char c : serial) {
        if (c == '\r' || (c == '\n' && !carriageReturn)) {
            lines.push_back(line);
            line.clear();
        } else if (c != '\n') {
            line.push_back(c);
        }
        carriageReturn = c == '\r';
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// The box around every pixel of the colour.
Box BoxOf(const CorePicture& picture, uint32_t colour)
{
    Box box;
    for (unsigned y = 0; y < picture.height; ++y) {
        for (unsigned x = 0; x < picture.width; ++x) {
            if (picture.At(x, y) != colour) continue;
            box.left = std::min(box.left, static_cast<int>(x));
            box.right = std::max(box.right, static_cast<int>(x));
            box.top = std::min(box.top, static_cast<int>(y));
            box.bottom = std::max(box.bottom, static_cast<int>(y));
        }
    }
    return box;
}

// The bytes of a file laid on the disk before the program (none: no such file). Each size moves the
// program's and the new file's blocks, so the program runs on another timing and the file system's
// flush timer meets the program's Close() at another phase.
class ProgramDiskTest : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override
    {
        if (const std::string missing = vsl::testing::ArosProgramsMissing(kPrograms, {"vsltest"}); !missing.empty())
            GTEST_SKIP() << missing;
        folder_ = vsl::testing::RunFolder::Start(vsl::testing::RunFolder::ProcessBase("vsl_program_disk"));
    }
    void TearDown() override { vsl::testing::RunFolder::EndInProcessBase(folder_, HasFailure()); }

    fs::path folder_;
};

TEST_P(ProgramDiskTest, ProgramDrawsPrintsPlaysAndWritesAFile)
{
    const std::vector<uint8_t> program = ReadFile(kPrograms + "/vsltest");
    ASSERT_FALSE(program.empty());
    std::vector<vsl::testing::DiskFile> files = {{"S/startup-sequence", vsl::testing::Bytes(kStartup)}};
    std::vector<uint8_t> before(GetParam());
    for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i * 13 + 5);
    if (!before.empty()) files.push_back({"Before", before});
    files.push_back({"vsltest", program});
    std::string error;
    const std::vector<uint8_t> original = vsl::testing::MakeBootableImage(files, error);
    ASSERT_EQ(original.size(), kImageBytes) << error;
    const std::string disk = (folder_ / "program.adf").string();
    ASSERT_TRUE(vsl::testing::WriteImage(disk, original));

    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Loaded());
    ASSERT_TRUE(core.Start(disk));

    // The frontend's side: serial lines, sound and written tracks collected frame by frame, until the
    // program has said it wrote its file and then the drive's motor (LED 1) has been seen on and off.
    std::vector<uint8_t> image = original;
    std::string serial;
    int closedAt = -1, lastWrite = -1, writesAfterClose = 0;
    bool motorOnSinceClose = false, flushed = false;
    for (int frame = 0; frame < 3000 && !flushed; ++frame) {
        core.RunFrames(1);
        serial += core.DrainSerial();
        const int count = core.TakeDiskWrites(image);
        ASSERT_GE(count, 0) << "a disk-write event the frontend cannot take";
        if (count > 0) lastWrite = frame;
        if (closedAt < 0 && serial.find("Vislanto test: file written") != std::string::npos) closedAt = frame;
        if (closedAt < 0) continue;
        if (frame > closedAt) writesAfterClose += count;
        const auto motor = core.Leds().find(1);
        const bool spinning = motor != core.Leds().end() && motor->second != 0;
        motorOnSinceClose = motorOnSinceClose || spinning;
        flushed = motorOnSinceClose && !spinning;
    }
    std::printf(
        "file written at frame %d, %d tracks written after it, the last at frame %d, the motor off by frame %d\n",
        closedAt, writesAfterClose, lastWrite, core.Frames());
    ASSERT_TRUE(flushed) << "after " << core.Frames() << " frames: "
                         << (closedAt < 0
                                 ? "the program never said it wrote its file"
                                 : "the drive's motor did not stop after the program's line (frame " +
                                       std::to_string(closedAt) + ", motor " + (motorOnSinceClose ? "on" : "never on") +
                                       " since, last write at frame " + std::to_string(lastWrite) + ")")
                         << "; serial:\n"
                         << serial;
    // With its buffers written the guest has nothing left for the disk: three more seconds (past the file
    // system's timer) write no track.
    for (int frame = 0; frame < 150; ++frame) {
        core.RunFrames(1);
        ASSERT_EQ(core.TakeDiskWrites(image), 0)
            << "a track written " << frame + 1 << " frames after the motor stopped";
    }

    // The serial lines, as the frontend cuts them (a carriage return, a line feed or the pair ends a
    // line): the debug output's and the program's own.
    const std::vector<std::string> lines = SerialLines(serial);
    for (const char* line : {"Vislanto test: drew 3 rectangles", "Vislanto test: picture drawn",
                             "Vislanto test: tone played", "Vislanto test: file written"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << " missing from\n" << serial;
    }

    // The picture: the Workbench screen (640 x 256 hires pixels, each line shown twice) blue, a yellow
    // rectangle 480 x 176 pixels at (80,40), a green one 240 x 56 at (200,100). The border shows
    // colour 0 too, so the screen's place is found from the yellow rectangle.
    const CorePicture& picture = core.Picture();
    picture.SavePng((folder_ / "program.png").string());
    const Box yellow = BoxOf(picture, 0xFFFF00), green = BoxOf(picture, 0x00FF00);
    EXPECT_EQ(yellow.Width(), 480) << "picture in " << folder_;
    EXPECT_EQ(yellow.Height(), 352);
    EXPECT_EQ(green.left - yellow.left, 120);
    EXPECT_EQ(green.top - yellow.top, 120);
    EXPECT_EQ(green.Width(), 240);
    EXPECT_EQ(green.Height(), 112);
    // Everything else of the screen is blue but for the mouse pointer.
    const Box screen{yellow.left - 80, yellow.top - 80, yellow.left - 80 + 639, yellow.top - 80 + 511};
    ASSERT_GE(screen.left, 0);
    ASSERT_GE(screen.top, 0);
    ASSERT_LT(screen.right, static_cast<int>(picture.width));
    ASSERT_LT(screen.bottom, static_cast<int>(picture.height));
    int other = 0;
    for (int y = screen.top; y <= screen.bottom; ++y) {
        for (int x = screen.left; x <= screen.right; ++x) {
            const bool inYellow = x >= yellow.left && x <= yellow.right && y >= yellow.top && y <= yellow.bottom;
            const bool inGreen = x >= green.left && x <= green.right && y >= green.top && y <= green.bottom;
            const uint32_t expected = inGreen ? 0x00FF00 : inYellow ? 0xFFFF00 : 0x0000FF;
            if (picture.At(static_cast<unsigned>(x), static_cast<unsigned>(y)) != expected) ++other;
        }
    }
    EXPECT_LT(other, 400) << "pixels of other colours; picture in " << folder_;

    // The sound: 873 blocks of a 16-sample square wave at period 254.
    const std::string wav = (folder_ / "program.wav").string();
    ASSERT_TRUE(vsl::testing::WriteWav(wav, core.Audio()));
    const std::string trimmed = "silence 1 1 1% reverse silence 1 1 1% reverse";
    const std::string left = vsl::testing::SoxStat(wav, 1, trimmed);
    EXPECT_NEAR(vsl::testing::SoxField(left, "Length (seconds)"), 873.0 * 16 * 254 / 3546895, 0.005) << left;
    // AROS leaves the power LED on, so the LED filter rounds the edges: they overshoot by about 9 %.
    EXPECT_NEAR(vsl::testing::SoxField(left, "Maximum amplitude"), 6400.0 / 32768 * 1.09, 0.01) << left;
    EXPECT_NEAR(vsl::testing::SoxPeakFrequency(wav, 1, trimmed), 3546895.0 / 254 / 16, 11);
    EXPECT_LT(vsl::testing::SoxField(vsl::testing::SoxStat(wav, 2), "Maximum amplitude"), 0.001);

    // The file, read by our library from the image the frontend rebuilt.
    vsl::core::AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image));
    const uint32_t made = handler.FindFile(0, "Made");
    ASSERT_NE(made, 0u) << "the file is not in the image the frontend received";
    ASSERT_TRUE(handler.ExportFile(made, (folder_ / "Made").string()));
    const std::vector<uint8_t> bytes = ReadFile((folder_ / "Made").string());
    ASSERT_EQ(bytes.size(), 3000u);
    for (size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 7 + 3)) << "byte " << i;
    }
    // The rest of the volume is intact: the program and the startup-sequence as they were stored.
    ASSERT_TRUE(handler.ExportFile(handler.FindFile(0, "vsltest"), (folder_ / "vsltest").string()));
    EXPECT_EQ(ReadFile((folder_ / "vsltest").string()), program);
    ASSERT_TRUE(handler.ExportFile(handler.FindFile(handler.FindFile(0, "S"), "startup-sequence"),
                                   (folder_ / "startup-sequence").string()));
    EXPECT_EQ(ReadFile((folder_ / "startup-sequence").string()), vsl::testing::Bytes(kStartup));
    if (!before.empty()) {
        ASSERT_TRUE(handler.ExportFile(handler.FindFile(0, "Before"), (folder_ / "Before").string()));
        EXPECT_EQ(ReadFile((folder_ / "Before").string()), before);
    }
    // Debian's unadf agrees: it lists the three files and extracts the new one with the same bytes.
    const std::string received = (folder_ / "received.adf").string();
    ASSERT_TRUE(vsl::testing::WriteImage(received, image));
    const std::string listing = vsl::testing::CommandOutput("unadf -r -l '" + received + "'");
    for (const char* name : {"Made", "vsltest", "S/startup-sequence"}) {
        EXPECT_NE(listing.find(name), std::string::npos) << name << " missing from\n" << listing;
    }
    const fs::path extracted = folder_ / "unadf";
    fs::create_directories(extracted);
    vsl::testing::CommandOutput("unadf '" + received + "' Made -d '" + extracted.string() + "'");
    EXPECT_EQ(ReadFile((extracted / "Made").string()), bytes);
}

// Without a file before the program, and with two whose sizes put the program's Close() where the
// file system writes its blocks more than two seconds after the program's line.
INSTANTIATE_TEST_SUITE_P(DiskLayouts, ProgramDiskTest, ::testing::Values(size_t{0}, size_t{600}, size_t{3000}));

}  // namespace
