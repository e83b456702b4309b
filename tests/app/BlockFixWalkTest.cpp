// The real program under its own Xvfb, started as a user starts it on a floppy whose boot-block
// checksum is wrong, opened write-protected, with the Block window showing block 0: a real click on
// Fix changes nothing and the window says that the disk must be unlocked first; also with the
// program's window made smaller. The file on the host keeps its bytes.

#include "tests/amigacore/TestDisks.h"
#include "tests/app/WalkFixture.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace block_fix_walk {
namespace {

const std::string kRefusal =
    "The block was not changed: the disk is write-protected. Unlock it first (the lock beside its files), then try "
    "again.";

class BlockFixWalkTest : public vsl::test::WalkFixture {
protected:
    BlockFixWalkTest() : WalkFixture("vsl_block_fix_walk", {"profile", "dump"}) {}
};

TEST_F(BlockFixWalkTest, FixOnALockedDiskSaysInTheWindowToUnlockItFirst)
{
    std::string error;
    std::vector<uint8_t> disk =
        vsl::testing::MakeBootableImage({{"S/startup-sequence", vsl::testing::Bytes("echo locked\n")}}, error);
    ASSERT_FALSE(disk.empty()) << error;
    disk[7] ^= 1;  // the boot block's checksum, off by one
    const fs::path image = m_dir / "locked.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(image.string(), disk));

    LaunchWithDump(R"(,"openImagesWriteProtected":true,"showBlock":true)",
                   {Program().string(), "--profile", (m_dir / "profile").string(), image.string()});
    const auto fix = [&] { return Line("block_editor.txt", "fix"); };
    ASSERT_TRUE(WaitFor(
        [&] {
            return fix().size() == 3 && Line("block_editor.txt", "block") == std::vector<std::string>{"block", "0"};
        },
        120s))
        << Dump("block_editor.txt") << "\n"
        << Dump("windows.txt") << "\n"
        << ReadText(m_dir / "stdout.txt");
    const std::vector<std::string> at = fix();
    ASSERT_TRUE(ClickInWindow(m_dir / "dump", "Block", vsl::test::kWindowX + std::stoi(at[1]),
                              vsl::test::kWindowY + std::stoi(at[2])))
        << Dump("windows.txt");
    const auto refusal = [&] {
        const std::vector<std::string> line = Line("block_editor.txt", "refusal");
        return line.size() == 2 ? line[1] : std::string();
    };
    ASSERT_TRUE(WaitFor([&] { return refusal() == kRefusal; })) << Dump("block_editor.txt");
    Input("mousemove 20 1100");
    ASSERT_TRUE(WaitFor([&] { return Screenshot("block_fix_locked.png"); }));

    // Smaller: the window still says it once the screen beyond the window's new right edge is bare.
    Input("search --name VISLanto windowsize %1 1000 760");
    const std::string beyond =
        "40x600+" + std::to_string(vsl::test::kWindowX + 1020) + "+" + std::to_string(vsl::test::kWindowY + 100);
    ASSERT_TRUE(WaitFor([&] {
        return Screenshot("block_fix_locked_small.png") &&
               PixelsWhere(Screenshots() / "block_fix_locked_small.png", beyond,
                           [](const vsl::test::PixelColour& c) { return c.r + c.g + c.b > 0.05; }) == 0;
    }));
    EXPECT_EQ(refusal(), kRefusal);
    EXPECT_EQ(ReadText(image), std::string(disk.begin(), disk.end())) << "the locked disk's file changed";
}

}  // namespace
}  // namespace block_fix_walk
