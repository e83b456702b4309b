// A program of ours on a disk of ours, run by AROS on our core headless: the disk is made by our own
// file-system library (standard boot block, S/startup-sequence naming the program), the program is C
// built by Debian's 68000 cross compiler and wrapped into a hunk file by elf2hunk
// (disk_programs/vsltest.c says what it does). One boot checks what the frontend gets of it: the
// picture it draws through graphics.library, its lines on the serial port (one through the debug
// output's RawPutChar, one written to the port directly), the sound it plays through audio DMA
// (written to WAV and measured by sox), and the file it writes through dos.library, which our library
// reads from the image rebuilt from the core's disk-write events, the rest of the volume intact.
//
// Bounded: AROS boots the disk and the program finishes in about 20 emulated seconds; the test gives
// it at most 60 (3000 frames).

#include "core/disk/AdfHandler.h"
#include "tests/amigacore/HeadlessCore.h"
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

class ProgramDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = vsl::testing::ArosProgramsMissing(kPrograms, {"vsltest"}); !missing.empty())
            GTEST_SKIP() << missing;
        folder_ = fs::temp_directory_path() / ("vsl_program_disk_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        if (std::getenv("VSL_KEEP_PICTURES") || folder_.empty()) return;
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
};

TEST_F(ProgramDiskTest, ProgramDrawsPrintsPlaysAndWritesAFile)
{
    const std::vector<uint8_t> program = ReadFile(kPrograms + "/vsltest");
    ASSERT_FALSE(program.empty());
    std::string error;
    const std::vector<uint8_t> original = vsl::testing::MakeBootableImage(
        {{"S/startup-sequence", vsl::testing::Bytes(kStartup)}, {"vsltest", program}}, error);
    ASSERT_EQ(original.size(), kImageBytes) << error;
    const std::string disk = (folder_ / "program.adf").string();
    ASSERT_TRUE(vsl::testing::WriteImage(disk, original));

    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Loaded());
    ASSERT_TRUE(core.Start(disk));

    // The frontend's side: serial lines, sound and written tracks collected frame by frame, until the
    // program has said it wrote its file and the drive has been quiet for two seconds.
    std::vector<uint8_t> image = original;
    std::string serial;
    int quietFrames = 0;
    for (int frame = 0; frame < 3000 && quietFrames < 100; ++frame) {
        core.RunFrames(1);
        serial += core.DrainSerial();
        const int count = core.TakeDiskWrites(image);
        ASSERT_GE(count, 0) << "a disk-write event the frontend cannot take";
        const bool finished = serial.find("Vislanto test: file written") != std::string::npos;
        quietFrames = finished && count == 0 ? quietFrames + 1 : 0;
    }
    std::printf("finished after %d frames\n", core.Frames());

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

}  // namespace
