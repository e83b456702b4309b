// Theme, syntax and block colours from the definition files, and the colour text parser.

#include "ui/shell/ColorManager.h"
#include "app/services/Logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using vsl::ui::ColorManager;

namespace {

TEST(ParseHexColorTest, PacksRedLowAndAlphaHigh)
{
    struct Case {
        const char* text;
        std::uint32_t packed;
    };
    // Red goes into the lowest byte and alpha into the highest: "#FF8000" has red FF, green 80 and
    // blue 00, and six digits imply alpha FF, giving 0xFF0080FF. With eight digits the last pair
    // is the alpha. Any other text gives opaque white. "# 12345", "#+1+2+3" and "#0x1234" have the
    // right length but contain blanks, signs or a prefix that C number parsing would accept, so
    // each character must be checked as a hex digit.
    const Case cases[] = {
        {"#FF8000", 0xFF0080FF},  {"#FF800080", 0x800080FF}, {"#0000007F", 0x7F000000}, {"#abcdef", 0xFFEFCDAB},
        {"#ABCDEF", 0xFFEFCDAB},  {"#abc", 0xFFFFFFFF},      {"FF8000", 0xFFFFFFFF},    {"", 0xFFFFFFFF},
        {"#FF80001", 0xFFFFFFFF}, {"#GG0000", 0xFFFFFFFF},   {"# 12345", 0xFFFFFFFF},   {"#+1+2+3", 0xFFFFFFFF},
        {"#0x1234", 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorManager::ParseHexColor(c.text), c.packed) << c.text;
    }
}

// Gives each test a folder tree with both places where definition files are looked up, and
// collects the log messages. A test must write its files before building the ColorManager, because
// the constructor reads them.
class ColorFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test processes running at the same time out of
        // each other's folders.
        m_root = fs::temp_directory_path() / ("vsl_colors_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(Program() / "definitions");
        fs::create_directories(m_root / "definitions");
        vsl::core::Logger::SetCallback([this](vsl::core::LogLevel, const std::string& text) {
            // The lock keeps m_log whole should a message arrive from another thread; Log() takes
            // the same lock and returns a copy.
            std::lock_guard lock(m_mutex);
            m_log.push_back(text);
        });
    }
    void TearDown() override
    {
        // The callback holds a pointer to this fixture, so it has to go before the fixture is
        // destroyed.
        vsl::core::Logger::SetCallback(nullptr);
        fs::remove_all(m_root);
    }
    // The program's folder; "../../definitions" from it is m_root/definitions.
    fs::path Program() const { return m_root / "a" / "b"; }
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before a ColorManager reads it. Writing to the same path again replaces the old content.
    void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    std::vector<std::string> Log()
    {
        std::lock_guard lock(m_mutex);
        return m_log;
    }

    fs::path m_root;
    std::mutex m_mutex;
    std::vector<std::string> m_log;
};

TEST_F(ColorFilesTest, NoFilesGiveTheFallbacks)
{
    ColorManager colors(Program());
    // An unknown theme colour is white and an unknown block colour a dark grey. Missing files are
    // normal and must not be logged.
    EXPECT_EQ(colors.GetColor("Yellow"), 0xFFFFFFFFu);
    EXPECT_EQ(colors.GetBlockColor("T_DATA"), 0xFF323232u);
    EXPECT_TRUE(colors.GetBlockColors().empty());
    EXPECT_FALSE(colors.HasColor("Yellow"));
    EXPECT_TRUE(Log().empty());
}

TEST_F(ColorFilesTest, SyntaxFileOverridesThemeAndBlocksHaveTheirOwnKey)
{
    // "Bad" holds a string, so it is stored and HasColor() finds it, but its text is no valid
    // colour and yields white. "Asm.Opcode" is in both files and the syntax file wins: "#405060"
    // becomes 0xFF605040.
    Write(Program() / "definitions/colors.json", R"({"colors": {"Asm.Opcode": "#102030", "Bad": "#abc"}, "other": 1})");
    Write(Program() / "definitions/colors_syntax.json", R"({"colors": {"Asm.Opcode": "#405060"}})");
    Write(Program() / "definitions/colors_blocks.json", R"({"colors_blocks": {"T_DATA": "#01020304"}})");
    ColorManager colors(Program());
    EXPECT_EQ(colors.GetColor("Asm.Opcode"), 0xFF605040u);
    EXPECT_TRUE(colors.HasColor("Bad"));
    EXPECT_EQ(colors.GetColor("Bad"), 0xFFFFFFFFu);
    EXPECT_FALSE(colors.HasColor("asm.opcode"));
    EXPECT_EQ(colors.GetBlockColor("T_DATA"), 0x04030201u);
    EXPECT_TRUE(colors.HasBlockColor("T_DATA"));
    EXPECT_FALSE(colors.HasColor("T_DATA"));
}

TEST_F(ColorFilesTest, BlockFileWithTheThemeKeyGivesNoBlockColoursAndNoMessage)
{
    Write(Program() / "definitions/colors_blocks.json", R"({"colors": {"T_DATA": "#010203"}})");
    Write(m_root / "definitions/colors_blocks.json", R"({"colors_blocks": {"T_DATA": "#010203"}})");
    ColorManager colors(Program());
    EXPECT_TRUE(colors.GetBlockColors().empty());  // parsed fine, so the second path is not read
    EXPECT_TRUE(Log().empty());
}

TEST_F(ColorFilesTest, ABadValueWarnsKeepsEarlierEntriesAndTriesTheSecondPath)
{
    const fs::path first = Program() / "definitions/colors.json";
    // Object keys are visited in sorted order: A is stored, the number in B ends the reading of
    // this file, and C is never reached. The second path then adds D to what is already there, so
    // A stays.
    Write(first, R"({"colors": {"A": "#010203", "B": 5, "C": "#040506"}})");
    Write(m_root / "definitions/colors.json", R"({"colors": {"D": "#070809"}})");
    ColorManager colors(Program());
    EXPECT_TRUE(colors.HasColor("A"));
    EXPECT_FALSE(colors.HasColor("C"));
    EXPECT_EQ(colors.GetColor("D"), 0xFF090807u);
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "ColorManager: failed to parse " + first.string() + " — defaults in effect");
}

TEST_F(ColorFilesTest, InvalidJsonAndNonObjectTablesAreParseFailures)
{
    Write(Program() / "definitions/colors.json", "{\"colors\": {\"A\": \"#010203\",}}");
    // The first file is broken JSON; this one is valid but has an array where a table is needed.
    // Both count as failures, and each logs one message.
    Write(Program() / "definitions/colors_blocks.json", R"({"colors_blocks": ["#010203"]})");
    ColorManager colors(Program());
    EXPECT_FALSE(colors.HasColor("A"));
    EXPECT_TRUE(colors.GetBlockColors().empty());
    EXPECT_EQ(Log().size(), 2u);
}

TEST_F(ColorFilesTest, ReloadReadsTheFilesAgain)
{
    const fs::path file = Program() / "definitions/colors.json";
    Write(file, R"({"colors": {"A": "#010203"}})");
    ColorManager colors(Program());
    Write(file, R"({"colors": {"B": "#010203"}})");
    colors.Reload();
    // A is gone because Reload() starts from empty tables and does not merge into the old ones.
    EXPECT_FALSE(colors.HasColor("A"));
    EXPECT_TRUE(colors.HasColor("B"));
}

// The files shipped with the program parse cleanly and hold every name the interface asks for.
TEST(ShippedColorsTest, DefineTheNamesTheViewsUse)
{
    std::vector<std::string> log;
    // The callback refers to the local log, so it is removed again as soon as the constructor has
    // read the files.
    vsl::core::Logger::SetCallback([&](vsl::core::LogLevel, const std::string& text) { log.push_back(text); });
    ColorManager colors(fs::path(VSL_SOURCE_DIR) / "ui" / "shell");  // ../../definitions is the repository's
    vsl::core::Logger::SetCallback(nullptr);
    EXPECT_TRUE(log.empty());
    for (const char* name :
         {"MintGreen", "Yellow", "Unused", "Asm.Opcode", "Asm.Label", "Src.Keyword", "Src.Missing"}) {
        EXPECT_TRUE(colors.HasColor(name)) << name;
    }
    for (const char* label : {"Free", "T_DATA", "T_HEADER", "T_LIST", "T_DIRC", "ST_ROOT", "ST_USERDIR", "ST_FILE",
                              "ST_LFILE", "ST_LDIR", "ST_LSOFT", "BootBlock", "BitmapBlock", "Bad", "Unknown",
                              "NDOS_Empty", "NDOS_Used", "Bitmap_Used", "Bitmap_Free"}) {
        EXPECT_TRUE(colors.HasBlockColor(label)) << label;
    }
    // This checks a real value, since a lookup that fell back would give white and not match
    // "#F2D98C".
    EXPECT_EQ(colors.GetColor("Asm.Opcode"), ColorManager::ParseHexColor("#F2D98C"));
}

}  // namespace
