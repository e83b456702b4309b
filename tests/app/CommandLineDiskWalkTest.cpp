// The real program under its own Xvfb, started as a person starts it from a shell with a disk for
// DF0 and --run: an extended ADF (made by the tests' own writer from a bootable disk of ours) opens as
// a document and goes into DF0, and AROS boots it. What judges the boot is the guest itself: its
// startup-sequence writes a file onto DF0, which comes back into the document the list shows
// (VSL_FILE_LIST_DUMP). The window system knows the program's window by the product's name and
// version, before and after the boot. Screenshots are kept.

#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/app/WalkFixture.h"
#include "tests/disk_import/TestImages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A namespace of its own: the walks of this test binary are compiled as one unit.
namespace command_line_disk_walk {
namespace {

constexpr const char* kWindowName = "VISLanto 0.9.3";

class CommandLineDiskWalkTest : public vsl::test::WalkFixture {
protected:
    CommandLineDiskWalkTest() : WalkFixture("vsl_command_line_disk", {"dump", "profile"}) {}

    std::string Missing() const override { return vsl::testing::ArosProgramsMissing(); }

    // The names the window system gives the program's windows (WM_NAME, as xdotool reads it), one a
    // line; empty before the window is mapped.
    std::string WindowNames() const
    {
        const fs::path names = m_dir / "names.txt";
        const std::string command = "xdotool search --pid " + std::to_string(m_program.Pid()) +
                                    " 2>/dev/null | while read w; do xdotool getwindowname $w; done > '" +
                                    names.string() + "'";
        if (std::system(command.c_str()) != 0) return {};
        return ReadText(names);
    }
};

// Random bytes named as a CHD on the command line: the window's error box says why the disc is refused
// (not only the log), and the program runs on with nothing in its CD drive.
TEST_F(CommandLineDiskWalkTest, ADiscThatIsNoDiscNamedOnTheCommandLineIsRefusedInTheWindow)
{
    std::string random(4096, '\0');
    for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 7);
    const fs::path fake = m_dir / "fake.chd";
    vsl::test::WriteFile(fake, std::vector<uint8_t>(random.begin(), random.end()));
    LaunchWithDump(R"(,"showEmulator":true)",
                   {Program().string(), "--profile", (m_dir / "profile").string(), fake.string(), "--mute"});
    const std::string refusal = "Could not insert the disc: the disc image fake.chd is not a CHD image";
    const fs::path shown = m_dir / "dump" / "error.txt";
    ASSERT_TRUE(WaitFor([&] { return ReadText(shown).find(refusal) != std::string::npos; }, 60s))
        << "the error box did not show the refusal:\n"
        << ReadText(shown) << ReadText(m_dir / "stdout.txt");
    // The box drawn on the screen: its sentence, light on dark, in the window's middle.
    const fs::path picture = Screenshots() / "command_line_refused_disc.png";
    EXPECT_TRUE(PollUntil(
        [&] {
            return Screenshot(picture.filename().string()) &&
                   PixelsWhere(picture, "1000x400+300+400", [](const vsl::test::PixelColour& c) {
                       return c.r > 0.8 && c.g > 0.8 && c.b > 0.8;
                   }) > 300;
        },
        60s))
        << "the error box is not on the screen";
    // The walk gave the program a port of its own, not the user's 7474 that every other walk would
    // try too: curl finds its HTTP API there, and it logged no failure to listen.
    ASSERT_NE(m_httpPort, 0);
    const std::string status = "curl -s --max-time 10 http://127.0.0.1:" + std::to_string(m_httpPort) + "/api/status";
    EXPECT_TRUE(WaitFor(
        [&] { return vsl::testing::CommandOutput(status).find("\"application\":\"Vislanto\"") != std::string::npos; },
        60s))
        << vsl::testing::CommandOutput(status);
    EXPECT_EQ(ReadText(m_dir / "stdout.txt").find("failed to bind"), std::string::npos)
        << ReadText(m_dir / "stdout.txt");
    EXPECT_TRUE(m_program.IsAlive());
}

TEST_F(CommandLineDiskWalkTest, AnExtendedAdfNamedForDf0BootsInTheWindowNamedAfterTheProgram)
{
    std::string error;
    const std::vector<uint8_t> plain = vsl::testing::MakeBootableImage(
        {{"S/startup-sequence", vsl::testing::Bytes("Echo >DF0:Booted \"from the extended ADF\"\n")}}, error);
    ASSERT_FALSE(plain.empty()) << error;
    // Every track as plain sectors, the form the extended ADF writers use for an AmigaDOS disk.
    std::vector<vsl::test::ExtTrack> tracks;
    for (size_t t = 0; t < plain.size() / vsl::test::kTrackBytes; ++t) {
        tracks.push_back({false, std::vector<uint8_t>(plain.begin() + t * vsl::test::kTrackBytes,
                                                      plain.begin() + (t + 1) * vsl::test::kTrackBytes)});
    }
    const fs::path disk = m_dir / "boot.adf";
    vsl::test::WriteFile(disk, vsl::test::MakeExtAdf(tracks));
    ASSERT_NE(fs::file_size(disk), plain.size());

    LaunchWithDump(
        R"(,"openImagesWriteProtected":false,"showEmulator":true)",
        {Program().string(), "--profile", (m_dir / "profile").string(), "-ADF=" + disk.string(), "--run", "--mute"});
    ASSERT_TRUE(WaitFor([&] { return WindowNames() == std::string(kWindowName) + "\n"; }, 60s)) << WindowNames();
    const fs::path rows = m_dir / "dump" / "FileListView_1.txt";
    ASSERT_TRUE(WaitFor([&] { return ReadText(rows).find("\tS/startup-sequence\t") != std::string::npos; }, 60s))
        << "the disk did not open as a document:\n"
        << ReadText(m_dir / "stdout.txt");
    // AROS boots the disk in DF0 and runs its startup-sequence, which writes a file onto it; a drive
    // that refuses the disk says so in the log at once.
    const auto refused = [&] { return ReadText(m_dir / "stdout.txt").find("DF0 did not take") != std::string::npos; };
    const auto booted = [&] { return ReadText(rows).find("\tBooted\t") != std::string::npos; };
    WaitFor([&] { return booted() || refused(); }, std::chrono::minutes(4));
    Screenshot("command_line_extended_adf.png");
    EXPECT_FALSE(refused()) << ReadText(m_dir / "stdout.txt");
    ASSERT_TRUE(booted()) << "AROS did not run the disk's startup-sequence from DF0:\n"
                          << ReadText(rows) << ReadText(m_dir / "stdout.txt");
    EXPECT_EQ(WindowNames(), std::string(kWindowName) + "\n");
}

}  // namespace
}  // namespace command_line_disk_walk
