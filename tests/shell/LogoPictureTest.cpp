// The logo the build rasterised beside the program must be the very pixels the SVG renderer draws at
// start-up without it; a raster of another height, a broken one or a missing one is not taken (the SVG
// is drawn instead), and an SVG that cannot be read is refused with its reason.

#include "ui/shell/LogoPicture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vsl::ui::LogoPicture;

namespace {

const fs::path kProgramLogo = fs::path(VSL_PROGRAM_DIR) / "assets" / "logo" / "vislanto_wide_thin.svg";

class LogoPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::path(VSL_BINARY_DIR) / "tests" / "logo-picture" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_svg = m_folder / "logo.svg";
        fs::copy_file(kProgramLogo, m_svg);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
    fs::path m_svg;
};

TEST_F(LogoPictureTest, TheBuildsRasterIsWhatTheSvgRendererDraws)
{
    const std::string raster = LogoPicture::RasterPath(kProgramLogo.string(), 128);
    ASSERT_TRUE(fs::exists(raster)) << raster << ": the build rasterises the logo beside the program";
    std::vector<unsigned char> drawn, read;
    int drawnWidth = 0, readWidth = 0;
    std::string error;
    ASSERT_TRUE(LogoPicture::Rasterise(kProgramLogo.string(), 128, drawn, drawnWidth, error)) << error;
    ASSERT_TRUE(LogoPicture::Load(kProgramLogo.string(), 128, read, readWidth, error)) << error;
    EXPECT_EQ(readWidth, drawnWidth);
    ASSERT_EQ(read.size(), size_t(drawnWidth) * 128 * 4);
    EXPECT_TRUE(read == drawn) << "the stored raster differs from the drawn one";
    size_t opaque = 0;
    for (size_t i = 3; i < drawn.size(); i += 4) opaque += drawn[i] == 255;
    EXPECT_GT(opaque, 1000u) << "the logo draws something";
}

TEST_F(LogoPictureTest, ARasterOfAnotherHeightOrBrokenOrMissingIsNotTaken)
{
    std::vector<unsigned char> drawn;
    int drawnWidth = 0;
    std::string error;
    ASSERT_TRUE(LogoPicture::Rasterise(m_svg.string(), 64, drawn, drawnWidth, error)) << error;
    const std::string raster = LogoPicture::RasterPath(m_svg.string(), 64);
    EXPECT_EQ(raster, (m_folder / "logo.64.png").string());
    const std::string program128 = LogoPicture::RasterPath(kProgramLogo.string(), 128);
    const struct {
        const char* what;
        bool write;
        std::string from;  // a file copied as the 64-pixel raster; empty: these bytes
        std::string bytes;
    } cases[] = {
        {"no raster", false, "", ""},
        {"a raster 128 pixels high", true, program128, ""},
        {"a file that is no picture", true, "", "not a PNG at all"},
        {"an empty file", true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(raster);
        if (c.write && !c.from.empty()) fs::copy_file(c.from, raster);
        if (c.write && c.from.empty()) std::ofstream(raster, std::ios::binary) << c.bytes;
        std::vector<unsigned char> read;
        int width = 0;
        ASSERT_TRUE(LogoPicture::Load(m_svg.string(), 64, read, width, error)) << error;
        EXPECT_EQ(width, drawnWidth);
        EXPECT_TRUE(read == drawn) << "not the SVG drawn 64 pixels high";
    }
}

TEST_F(LogoPictureTest, AnSvgThatCannotBeReadIsRefusedWithItsReason)
{
    std::ofstream(m_svg, std::ios::trunc) << "<svg this is not";
    for (const fs::path& path : {m_svg, m_folder / "missing.svg"}) {
        SCOPED_TRACE(path.string());
        std::vector<unsigned char> rgba{1, 2, 3};
        int width = 7;
        std::string error;
        EXPECT_FALSE(LogoPicture::Load(path.string(), 32, rgba, width, error));
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    }
}

}  // namespace
