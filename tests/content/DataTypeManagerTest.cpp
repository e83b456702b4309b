/*
 * Checks how file types are recognised from leading bytes by descriptors read from JSON files. The
 * fixture gives each test two empty folders and collects the log lines, so a test writes
 * descriptor files first and then constructs the manager, which loads them at once and reports bad
 * ones through the logger. Further tests cover the lenient hex reader behind the "bytes" fields,
 * and the shipped descriptors together with the plain-text rule that applies when none of them
 * matches.
 */
#include "core/disk/content/DataTypeManager.h"

#include "app/services/Logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;

class DataTypeManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep tests that run at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() / ("vsl_datatypes_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut off may have left a folder under the same name, and stray descriptors
        // in it would change the counts.
        fs::remove_all(root);
        fs::create_directories(root / "first");
        fs::create_directories(root / "second");
        // The callback writes into this fixture's logs, so it must be set before a manager is
        // constructed and taken away before the fixture is destroyed.
        Logger::SetCallback([this](LogLevel level, const std::string& text) { logs.push_back({level, text}); });
    }
    void TearDown() override
    {
        Logger::SetCallback(nullptr);
        fs::remove_all(root);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // manager reads it.
    void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    bool Logged(LogLevel level, const std::string& part) const
    {
        for (const auto& [l, text] : logs) {
            if (l == level && text.find(part) != std::string::npos) return true;
        }
        return false;
    }

    fs::path root;
    std::vector<std::pair<LogLevel, std::string>> logs;
};

TEST_F(DataTypeManagerTest, IdentifiesByRulesInNameOrderAndSkipsBadDescriptors)
{
    // The letter prefixes fix the load order. This file and the next have the same rule, in
    // different letter case, so which one answers shows the order.
    Write(root / "first/a_exe.json",
          R"({"name":"Amiga Executable","group":"Executable","rules":[{"offset":0,"bytes":"000003f3"}]})");
    Write(root / "first/b_exe_too.json", R"({"name":"Second","group":"X","rules":[{"bytes":"000003F3"}]})");
    Write(
        root / "first/c_ilbm.json",
        R"({"name":"IFF ILBM","group":"Picture","rules":[{"offset":0,"bytes":"464F524D"},{"offset":8,"bytes":"494C424D"}]})");
    Write(root / "first/d_noname.json", R"({"group":"G","rules":[{"bytes":"00"}]})");
    // A rule with no bytes would match anything, so it does not count, and a descriptor left
    // without rules is dropped.
    Write(root / "first/e_norules.json", R"({"name":"Empty","rules":[{"offset":3,"bytes":""}]})");
    Write(root / "first/f_comment.json", "{\"name\":\"C\", // no\n\"rules\":[{\"bytes\":\"00\"}]}");
    Write(root / "first/g_trailing.json", R"({"name":"T","rules":[{"bytes":"00"}]} x)");
    Write(root / "first/h_badtype.json", R"({"name":5,"rules":[{"bytes":"00"}]})");
    Write(root / "first/i_negative.json", R"({"name":"N","rules":[{"offset":-1,"bytes":"00"}]})");
    // The suffix is matched by case: this valid descriptor is not loaded, which the count of 3 and
    // the unmatched 0xFF below both show.
    Write(root / "first/j_capitals.JSON", R"({"name":"Caps","rules":[{"bytes":"FF"}]})");
    // A folder whose name ends in .json must be passed over, not opened as a descriptor.
    fs::create_directories(root / "first/sub.json");

    DataTypeManager manager({root / "first", root / "second"});
    ASSERT_EQ(manager.Descriptors().size(), 3u);
    EXPECT_TRUE(Logged(LogLevel::Info, "Loaded 3 data type descriptors from"));
    // Readable JSON that lacks a name or usable rules gives a warning; broken syntax, a wrong type
    // or a negative offset gives an error that names the file. None of them stops the other files
    // from loading.
    EXPECT_TRUE(Logged(LogLevel::Warning, "missing 'name' field"));
    EXPECT_TRUE(Logged(LogLevel::Warning, "has no valid rules"));
    EXPECT_TRUE(Logged(LogLevel::Error, "f_comment.json"));
    EXPECT_TRUE(Logged(LogLevel::Error, "g_trailing.json"));
    EXPECT_TRUE(Logged(LogLevel::Error, "h_badtype.json"));
    EXPECT_TRUE(Logged(LogLevel::Error, "i_negative.json"));

    const std::vector<uint8_t> exe = {0, 0, 3, 0xF3, 0, 0};
    auto result = manager.Identify(exe);
    EXPECT_EQ(result.name, "Amiga Executable");  // the first of two matches
    EXPECT_EQ(result.group, "Executable");
    EXPECT_TRUE(manager.Identify(std::vector<uint8_t>{0, 0, 3}).name.empty());

    std::vector<uint8_t> ilbm = {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'I', 'L', 'B', 'M'};
    EXPECT_EQ(manager.Identify(ilbm).group, "Picture");
    ilbm.pop_back();  // the second run now reaches past the end
    EXPECT_TRUE(manager.Identify(ilbm).name.empty());
    EXPECT_TRUE(manager.Identify(std::vector<uint8_t>{0xFF}).name.empty());
}

TEST_F(DataTypeManagerTest, FallsBackToTheSecondFolderAndWarnsWhenNoneHasDescriptors)
{
    Write(root / "first/bad.json", "not json");
    // The second folder counts only because the first yields no usable descriptor. Offset 2048
    // needs at least 2049 bytes of input.
    Write(root / "second/good.json", R"({"name":"Good","rules":[{"offset":2048,"bytes":"AA"}]})");
    DataTypeManager manager({root / "first", root / "second"});
    ASSERT_EQ(manager.Descriptors().size(), 1u);
    std::vector<uint8_t> prefix(2048, 0xAA);
    EXPECT_TRUE(manager.Identify(prefix).name.empty());  // a prefix of 2048 bytes never reaches it
    prefix.push_back(0xAA);
    EXPECT_EQ(manager.Identify(prefix).name, "Good");

    // Drops the lines of the manager above, so the warning looked for can only come from the one
    // with no folder.
    logs.clear();
    DataTypeManager none({root / "missing"});
    EXPECT_TRUE(none.Descriptors().empty());
    EXPECT_TRUE(Logged(LogLevel::Warning, "No data type descriptors found in datatypes/ directory"));
}

TEST(DataTypeHex, PairsAreReadAsFarAsTheirDigitsGo)
{
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    // Text is cut into pairs from the left and spaces are not skipped: "44 4F 53" splits into
    // "44", " 4", "F " and "53", giving 44 04 0F 53. A pair without a leading digit gives no byte,
    // and an odd last digit is dropped.
    const std::vector<Case> cases = {
        {"444F53", {0x44, 0x4F, 0x53}},
        {"444f53", {0x44, 0x4F, 0x53}},
        {"4G41", {0x04, 0x41}},
        {"ZZ41", {0x41}},
        {"414", {0x41}},
        {"44 4F 53", {0x44, 0x04, 0x0F, 0x53}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataTypeManager::ParseHexString(c.text), c.bytes) << c.text;
    }
}

// The descriptors shipped with the program load and name the files our tests make.
TEST(DataTypeShipped, ShippedDescriptorsRecogniseCommonFiles)
{
    DataTypeManager manager({fs::path(VSL_SOURCE_DIR) / "datatypes"});
    ASSERT_GE(manager.Descriptors().size(), 20u);
    // Zeros up to the mark at offset 1080 make this the shortest input that holds all four of its
    // bytes.
    std::vector<uint8_t> module(1084, 0);
    module[1080] = 'M';
    module[1081] = '.';
    module[1082] = 'K';
    module[1083] = '.';
    EXPECT_EQ(manager.Identify(module).group, "Music");
    EXPECT_EQ(manager.Identify(std::vector<uint8_t>{0, 0, 3, 0xF3}).group, "Executable");
    EXPECT_EQ(manager.Identify(std::vector<uint8_t>{0xE3, 0x10, 0, 1}).group, "Icon");
    const std::vector<uint8_t> ilbm = {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'I', 'L', 'B', 'M'};
    EXPECT_EQ(manager.Identify(ilbm).name, "IFF ILBM Picture");
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_EQ(manager.Identify(png).group, "Picture");

    // Text no descriptor names is plain text; a NUL or a control byte makes it binary.
    struct Case {
        std::string bytes;
        std::string name;
    };
    // Literals are split after \x9b because a hex escape would swallow the digits that follow. The
    // text with a NUL states its length, 9, since a plain C string would end at the NUL. The last
    // case shows that a matching descriptor wins over the plain-text rule.
    const std::vector<Case> texts = {
        {"Echo \"Hello\"\nDir DF0:\n", DataTypeManager::kPlainTextName},
        {"caf\xe9 au lait\r\n\ttab\x0c", DataTypeManager::kPlainTextName},
        {"\x9b"
         "1mbold\x9b"
         "0m and \x1b[3mitalic\n",
         DataTypeManager::kPlainTextName},
        {std::string("text\0more", 9), ""},
        {"bell\x07", ""},
        {"\x85 next line", ""},
        {"\xe4\xf6\xfc\xdf", ""},  // Latin-1 letters alone are no text
        {"", ""},
        {"@database guide\n", "AmigaGuide Document"},
    };
    for (const Case& c : texts) {
        const DataTypeResult result = manager.Identify(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        EXPECT_EQ(result.name, c.name) << c.bytes;
        if (c.name == DataTypeManager::kPlainTextName) {
            EXPECT_EQ(result.group, "Text");
        }
    }
}

}  // namespace
}  // namespace vsl::core
