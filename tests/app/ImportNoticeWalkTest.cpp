// The real program under its own Xvfb, started as a user starts it on a SuperCard Pro image three of
// whose tracks hold no flux: the disk opens and the Documents panel's problem line says how many
// tracks could not be read; also with the program's window made smaller.

#include "tests/app/WalkFixture.h"
#include "tests/disk_import/TestImages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace import_notice_walk {
namespace {

const std::string kNotice = "3 of the image's 160 tracks could not be read and read as zeros.";

class ImportNoticeWalkTest : public vsl::test::WalkFixture {
protected:
    ImportNoticeWalkTest() : WalkFixture("vsl_import_notice_walk", {"profile", "dump"}) {}
};

TEST_F(ImportNoticeWalkTest, TheDocumentsPanelSaysHowManyTracksOfAFluxImageCouldNotBeRead)
{
    vsl::test::ScpOptions options;
    options.absentTracks = {4, 9, 100};
    const fs::path image = m_dir / "partial.scp";
    vsl::test::WriteFile(image, vsl::test::MakeScp(vsl::test::DiskCells(vsl::test::LoadTestAdf()), options));

    LaunchWithDump("", {Program().string(), "--profile", (m_dir / "profile").string(), image.string()});
    const auto notice = [&] { return Dump("FileListView_1.import.txt"); };
    ASSERT_TRUE(WaitFor([&] { return notice() == kNotice + "\n"; }, 120s)) << notice() << "\n"
                                                                           << ReadText(m_dir / "stdout.txt");
    EXPECT_NE(ReadText(m_dir / "stdout.txt").find("'partial.scp': " + kNotice), std::string::npos)
        << "the log does not say it";
    Input("mousemove 20 1100");
    // The picture shows the line: the warning's colour in the Documents panel.
    const auto warned = [](const std::string& name) {
        const std::string panel =
            "350x600+" + std::to_string(vsl::test::kWindowX) + "+" + std::to_string(vsl::test::kWindowY + 100);
        return PixelsWhere(Screenshots() / name, panel, [](const vsl::test::PixelColour& c) {
                   return c.r > 0.8 && c.g > 0.4 && c.g < 0.8 && c.b < 0.4;
               }) > 50;
    };
    ASSERT_TRUE(WaitFor([&] {
        NudgePointer();
        return Screenshot("import_notice.png") && warned("import_notice.png");
    }));
    Input("search --name VISLanto windowsize %1 1000 760");
    const std::string beyond =
        "40x600+" + std::to_string(vsl::test::kWindowX + 1020) + "+" + std::to_string(vsl::test::kWindowY + 100);
    ASSERT_TRUE(WaitFor([&] {
        return Screenshot("import_notice_small.png") &&
               PixelsWhere(Screenshots() / "import_notice_small.png", beyond,
                           [](const vsl::test::PixelColour& c) { return c.r + c.g + c.b > 0.05; }) == 0 &&
               warned("import_notice_small.png");
    }));
    EXPECT_EQ(notice(), kNotice + "\n");
}

}  // namespace
}  // namespace import_notice_walk
