// The real program under its own Xvfb, started as a user starts it on an unlocked OFS-INTL floppy
// ("DOS\2") with --run: AROS's shell writes guest.txt onto it, and once the write lands the Documents
// panel's problem line says that the emulated Amiga wrote the file with no OFS data-block headers and
// what AROS does to such disks; also with the program's window made smaller. Debian's fs-uae, with
// the same AROS ROM pair and the same disk, writes the same block: the text from its first byte, no
// OFS header, which unadf reads as zeros. The fault is the ROM's file system, not our drive.

#include "tests/amigacore/TestDisks.h"
#include "tests/app/FsUaePeer.h"
#include "tests/app/WalkFixture.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace guest_write_note_walk {
namespace {

// AROS reads the startup-sequence of this disk as FFS data too: the 24 bytes of its block's OFS
// header first (the empty first line takes them), then the text less its last 24 bytes (the closing
// comment gives them).
const std::string kStartup = "\necho guest >DF0:guest.txt\n; the end, which AROS does not read\n";
const std::string kNote = "The emulated Amiga wrote guest.txt with no OFS data-block headers, as on an FFS disk";

class GuestWriteNoteWalkTest : public vsl::test::WalkFixture {
protected:
    GuestWriteNoteWalkTest() : WalkFixture("vsl_guest_write_note", {"profile", "dump", "peer"}) {}

    std::string Missing() const override
    {
        if (!fs::exists(Program().parent_path() / "emulation" / "aros-amiga-m68k-rom.bin"))
            return "no AROS ROM in the build (scripts/setup.sh installs fs-uae)";
        if (!vsl::test::HaveProgram("fs-uae") || !vsl::test::HaveProgram("unadf")) return "fs-uae and unadf are needed";
        return {};
    }
};

TEST_F(GuestWriteNoteWalkTest, TheDocumentsPanelSaysWhatArosWroteOnAnOfsIntlFloppyAsFsUaeShowsIt)
{
    std::string error;
    const std::vector<uint8_t> disk = vsl::testing::WithDosFlags(
        vsl::testing::MakeBootableImage({{"S/startup-sequence", vsl::testing::Bytes(kStartup)}}, error), 2, error);
    ASSERT_FALSE(disk.empty()) << error;
    const fs::path ours = m_dir / "intl.adf";
    const fs::path theirs = m_dir / "peer" / "intl.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(ours.string(), disk));
    ASSERT_TRUE(vsl::testing::WriteImage(theirs.string(), disk));

    // Ours: the image opened unlocked and the machine started on it.
    LaunchWithDump(R"(,"openImagesWriteProtected":false,"showEmulator":true)",
                   {Program().string(), "--profile", (m_dir / "profile").string(), "--mute", ours.string(), "--run"});
    const auto notice = [&] { return Dump("FileListView_1.notice.txt"); };
    ASSERT_TRUE(WaitFor([&] { return notice().find(kNote) != std::string::npos; }, 300s))
        << "the problem line: " << notice() << "\n"
        << ReadText(m_dir / "stdout.txt");
    EXPECT_EQ(notice().rfind("This disk has problems: 1 file is damaged. " + kNote, 0), 0u) << notice();
    EXPECT_NE(notice().find("AROS's file system writes OFS-INTL (DOS\\2) disks this way"), std::string::npos)
        << notice();
    EXPECT_NE(ReadText(m_dir / "stdout.txt").find(kNote), std::string::npos) << "the log does not say it";
    Input("mousemove 20 1100");
    ASSERT_TRUE(WaitFor([&] { return Screenshot("guest_write_note.png"); }));
    // Smaller: the line still says it, once the screen beyond the window's new right edge is bare.
    Input("search --name VISLanto windowsize %1 1000 760");
    const std::string beyond =
        "40x600+" + std::to_string(vsl::test::kWindowX + 1020) + "+" + std::to_string(vsl::test::kWindowY + 100);
    ASSERT_TRUE(WaitFor([&] {
        return Screenshot("guest_write_note_small.png") &&
               PixelsWhere(Screenshots() / "guest_write_note_small.png", beyond,
                           [](const vsl::test::PixelColour& c) { return c.r + c.g + c.b > 0.05; }) == 0;
    }));
    EXPECT_NE(notice().find(kNote), std::string::npos) << notice();
    EXPECT_EQ(ReadText(ours), std::string(disk.begin(), disk.end())) << "nothing reaches the file before Save";

    // fs-uae: the same ROMs, the same disk, written in place, until its guest.txt has its block.
    const auto written = [&] {
        const std::string bytes = ReadText(theirs);
        return !vsl::testing::FirstDataBlockOf(std::vector<uint8_t>(bytes.begin(), bytes.end()), "guest.txt").empty();
    };
    vsl::test::FsUaePeer peer(
        m_dir / "peer", {"--amiga_model=A500", "--floppy_drive_0=" + theirs.string(), "--writable_floppy_images=1"});
    peer.Run([&](const std::string&) { return written(); }, error);
    ASSERT_TRUE(written()) << error;
    const std::string bytes = ReadText(theirs);
    const std::vector<uint8_t> block =
        vsl::testing::FirstDataBlockOf(std::vector<uint8_t>(bytes.begin(), bytes.end()), "guest.txt");
    std::vector<uint8_t> expected = vsl::testing::Bytes("guest\n");
    expected.resize(512, 0);
    EXPECT_EQ(block, expected) << "fs-uae's AROS wrote an OFS data block";
    EXPECT_EQ(vsl::test::RunProgram({"unadf", "-p", theirs.string(), "guest.txt"}), std::string(6, '\0'));
}

}  // namespace
}  // namespace guest_write_note_walk
