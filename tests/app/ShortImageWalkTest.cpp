// The real program under its own Xvfb with a floppy image cut short by head -c on its command line:
// the Documents panel shows no hard disk's partition selector, but a line saying how long the image
// is (the bytes stat counts) and which blocks of a floppy it lacks, also once the program's window
// is made smaller and then as large as the screen. What the list holds is read from the rows the program writes
// for checking (VSL_FILE_LIST_DUMP); screenshots are kept and were looked at.

#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A namespace of its own: the walks of this test binary are compiled as one unit.
namespace short_image_walk {
namespace {

class ShortImageWalkTest : public vsl::test::WalkFixture {
protected:
    ShortImageWalkTest() : WalkFixture("vsl_short_image_walk", {"dump", "profile"}) {}
};

TEST_F(ShortImageWalkTest, AFloppyImageCutShortSaysHowShortItIs)
{
    const fs::path image = m_dir / "short.adf";
    const std::string cut = "head -c 449536 '" + (fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf").string() +
                            "' > '" + image.string() + "'";
    ASSERT_EQ(std::system(cut.c_str()), 0);
    struct stat info {};
    ASSERT_EQ(::stat(image.c_str(), &info), 0);
    const std::string bytes = std::to_string(info.st_size);
    const std::string blocks = std::to_string(info.st_size / 512);

    LaunchWithDump("", {Program().string(), image.string(), "--profile", (m_dir / "profile").string()});
    ASSERT_TRUE(WaitFor([&] { return Dump("active.txt") == "1\n"; }, 120s)) << "no frames";
    const auto shortLine = [&] { return Line("FileListView_1.short.txt", "short"); };
    ASSERT_TRUE(WaitFor([&] { return shortLine().size() == 2; })) << Dump("FileListView_1.short.txt");
    const std::string notice = shortLine()[1];
    EXPECT_NE(notice.find("cut short: it holds " + bytes + " bytes (" + blocks +
                          " blocks, 0-877) of the 901120 bytes "
                          "(1760 blocks)"),
              std::string::npos)
        << notice;
    EXPECT_NE(notice.find("blocks " + blocks + " to 1759 are missing, the root block 880 among them"),
              std::string::npos)
        << notice;
    EXPECT_EQ(Line("FileListView_1.short.txt", "partitions"), (std::vector<std::string>{"partitions", "0"}));
    // Pixels of a screenshot's rectangle that are not the bare root window's black.
    const auto lit = [&](const char* png, const char* rectangle) {
        return PixelsWhere(Screenshots() / png, rectangle,
                           [](const vsl::test::PixelColour& c) { return c.r + c.g + c.b > 0; });
    };
    ASSERT_TRUE(
        WaitFor([&] { return Screenshot("short_image.png") && lit("short_image.png", "200x200+100+300") > 0; }));

    // Smaller, then as large as the screen allows: the interface is drawn out to each new edge (the
    // bare root window just beyond), the line with it.
    struct Size {
        const char* size;
        const char* png;
        const char* inside;   // a corner just inside the new size
        const char* outside;  // beyond it ("" when the screen ends there)
    };
    for (const Size& s : {Size{"900 700", "short_image_small.png", "20x20+925+725", "40x40+960+760"},
                          Size{"1550 1150", "short_image_large.png", "20x20+1575+1175", ""}}) {
        Input(std::string("search --name VISLanto windowsize %1 ") + s.size);
        EXPECT_TRUE(WaitFor([&] {
            return Screenshot(s.png) && lit(s.png, s.inside) > 0 && (s.outside[0] == 0 || lit(s.png, s.outside) == 0);
        })) << s.size;
        EXPECT_EQ(shortLine().size(), 2u);
    }
}

}  // namespace
}  // namespace short_image_walk
