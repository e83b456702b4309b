// Loading block definitions: the two candidate folders (below the working folder or a given one),
// strict parsing, the cache of failures.

#include "core/disk/DefinitionManager.h"
#include "core/disk/BlockDefinition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;
using vsl::core::BlockDefinition;
using vsl::core::DefinitionManager;

namespace {

// Runs each test in a private folder two levels below a scratch root, so "../../" is the root.
class DefinitionFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test programs running at the same time out of each
        // other's folders.
        m_root = fs::temp_directory_path() / ("vsl_defs_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left, since a stale
        // definition would change which candidate is found.
        fs::remove_all(m_root);
        m_work = m_root / "build" / "bin";
        fs::create_directories(m_work / "definitions");
        fs::create_directories(m_root / "definitions");
        // The working folder is shared by the whole process, so it is saved before the change for
        // TearDown to restore.
        m_previous = fs::current_path();
        fs::current_path(m_work);
    }
    void TearDown() override
    {
        // Leaves the scratch tree before deleting it, otherwise the process would be left in a
        // folder that no longer exists.
        fs::current_path(m_previous);
        fs::remove_all(m_root);
    }
    // Replaces any earlier content, and the parent folder must already exist. The stream closes on
    // return, so the text is on disk before a test loads it.
    static void Write(const fs::path& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    fs::path m_root, m_work, m_previous;
};

TEST_F(DefinitionFolderTest, WorkingFolderWinsAndTheUpperFolderServesWhatIsMissing)
{
    // The name a.json exists in both folders to show precedence, and b.json only in the upper one
    // to show the fallback.
    Write(m_work / "definitions/a.json", R"({"name":"here"})");
    Write(m_root / "definitions/a.json", R"({"name":"above"})");
    Write(m_root / "definitions/b.json", R"({"name":"only above"})");
    DefinitionManager manager;
    EXPECT_EQ(manager.GetDefinition("definitions/a.json")["name"], "here");
    EXPECT_EQ(manager.GetDefinition("definitions/b.json")["name"], "only above");
}

// A manager made with a folder (a test's, pointing at the repository) reads below that folder and two
// folders above it, never from the working folder.
TEST_F(DefinitionFolderTest, AGivenFolderTakesThePlaceOfTheWorkingFolder)
{
    // Two levels below "elsewhere", so the upper candidate of this folder is
    // "elsewhere/definitions" and not the scratch root's own folder, where a decoy d.json is
    // written.
    const fs::path given = m_root / "elsewhere" / "build" / "tests";
    fs::create_directories(given / "definitions");
    fs::create_directories(m_root / "elsewhere" / "definitions");
    Write(m_work / "definitions/a.json", R"({"name":"working folder"})");
    Write(given / "definitions/a.json", R"({"name":"given"})");
    Write(m_root / "elsewhere/definitions/b.json", R"({"name":"above the given"})");
    // Cut off inside the object, so parsing fails and the search must go on to the upper folder
    // although this file exists.
    Write(given / "definitions/c.json", R"({"name": // broken)");
    Write(m_root / "elsewhere/definitions/c.json", R"({"name":"above the broken"})");
    Write(m_work / "definitions/d.json", R"({"name":"working folder only"})");
    Write(m_root / "definitions/d.json", R"({"name":"above the working folder only"})");
    DefinitionManager manager(given);
    EXPECT_EQ(manager.GetDefinition("definitions/a.json")["name"], "given");
    EXPECT_EQ(manager.GetDefinition("definitions/b.json")["name"], "above the given");
    EXPECT_EQ(manager.GetDefinition("definitions/c.json")["name"], "above the broken");
    // Both copies of d.json can be reached only from the working folder, so null shows that it was
    // not consulted.
    EXPECT_TRUE(manager.GetDefinition("definitions/d.json").is_null());
    EXPECT_EQ(DefinitionManager::Load("definitions/b.json", given)["name"], "above the given");
    EXPECT_EQ(DefinitionManager().GetDefinition("definitions/a.json")["name"], "working folder");
}

TEST_F(DefinitionFolderTest, CommentsAndTrailingTextFailOverToTheNextCandidate)
{
    // A comment after the value, a comment before it, a second value after the first, and a
    // cut-off object. Each must count as a failed parse, even where a complete object could be
    // read from the text.
    struct Case {
        const char* text;
    } cases[] = {{"{\"name\":\"x\"} // note"}, {"/* c */ {\"name\":\"x\"}"}, {"{\"name\":\"x\"} {}"}, {"{\"name\":"}};
    for (const auto& c : cases) {
        Write(m_work / "definitions/c.json", c.text);
        Write(m_root / "definitions/c.json", R"({"name":"fallback"})");
        EXPECT_EQ(DefinitionManager::Load("definitions/c.json")["name"], "fallback") << c.text;
        // With the fallback gone only the rejected file remains, so the result is null. Load is
        // asked for the same name twice with different outcomes, so it must read the disk on each
        // call.
        fs::remove(m_root / "definitions/c.json");
        EXPECT_TRUE(DefinitionManager::Load("definitions/c.json").is_null()) << c.text;
    }
}

TEST_F(DefinitionFolderTest, AFailedNameIsRememberedUntilRestartAndAnEmptyNameIsNotCached)
{
    DefinitionManager manager;
    EXPECT_TRUE(manager.GetDefinition("").is_null());
    EXPECT_EQ(manager.CachedCount(), 0u);
    EXPECT_TRUE(manager.GetDefinition("definitions/late.json").is_null());
    // The file appears only after the first request failed. The second request must still give
    // null, and both share one cache entry.
    Write(m_work / "definitions/late.json", R"({"name":"late"})");
    EXPECT_TRUE(manager.GetDefinition("definitions/late.json").is_null());
    EXPECT_EQ(manager.CachedCount(), 1u);
    // A new manager starts with an empty cache and finds the file, so the remembered failure
    // belongs to one instance.
    EXPECT_EQ(DefinitionManager().GetDefinition("definitions/late.json")["name"], "late");
}

TEST_F(DefinitionFolderTest, ACachedDefinitionIsAnIndependentCopy)
{
    Write(m_work / "definitions/d.json", R"({"name":"d"})");
    DefinitionManager manager;
    json first = manager.GetDefinition("definitions/d.json");
    // Changes only the test's own json value. If the edit reached the cache, every later request
    // for this name would see it.
    first["name"] = "changed";
    EXPECT_EQ(manager.GetDefinition("definitions/d.json")["name"], "d");
}

TEST(BlockDefinitionTest, FieldSizesFollowTypeAndCount)
{
    // The size is the element size times the count, as in 72 longs = 288 bytes. A count of 0 or
    // one that is not a number acts as 1, and 2.9 is cut to 2. Type names are case-sensitive, and
    // unknown or absent ones take one byte. A struct adds up its fields without padding and then
    // multiplies: 3 * (4 + 1 + 1) = 18. Its fields may be an array or an object; without them it
    // is 0, as is a definition that is not an object.
    struct Case {
        const char* field;
        uint32_t size;
    } cases[] = {
        {R"({"type":"ulong"})", 4},
        {R"({"type":"long","size":72})", 288},
        {R"({"type":"short","size":0})", 2},
        {R"({"type":"ushort","size":1})", 2},
        {R"({"name":"only a name"})", 1},
        {R"({"type":"Ulong"})", 1},
        {R"({"type":"char","size":30})", 30},
        {R"({"type":"uchar","size":2.9})", 2},
        {R"({"type":"uchar","size":true})", 1},
        {R"({"type":"struct"})", 0},
        {R"({"type":"struct","fields":null})", 0},
        {R"({"type":"struct","size":3,"fields":[{"type":"ulong"},{"type":"uchar"},{"type":"uchar"}]})", 18},
        {R"({"type":"struct","size":2,"fields":[{"type":"short"},{"type":"uchar"}]})", 6},
        {R"({"type":"struct","fields":{"b":{"type":"long"},"a":{"type":"short"}}})", 6},
        {R"({"type":7,"size":"x"})", 1},
        {R"([1,2])", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(BlockDefinition::FieldSize(json::parse(c.field)), c.size) << c.field;
}

TEST(BlockDefinitionTest, TheFirstFieldCarryingAChecksumOffsetDecides)
{
    // The entry 5 and the field without an offset are passed over, 20.7 is cut to 20, and the
    // later 0 is not reached.
    EXPECT_EQ(BlockDefinition::ChecksumOffset(
                  json::parse(R"({"fields":[5,{"type":"ulong"},{"checksumOffset":20.7},{"checksumOffset":0}]})")),
              20);
    // No offset is an empty optional rather than 0, because 0 is itself a valid offset.
    EXPECT_FALSE(BlockDefinition::ChecksumOffset(json::parse(R"({"fields":[{"type":"ulong"}]})")));
    EXPECT_FALSE(BlockDefinition::ChecksumOffset(json::parse(R"([{"checksumOffset":0}])")));
    EXPECT_TRUE(BlockDefinition::IsEmpty(json()));
    EXPECT_TRUE(BlockDefinition::IsEmpty(json::object()));
    EXPECT_TRUE(BlockDefinition::IsEmpty(json::array()));
    EXPECT_FALSE(BlockDefinition::IsEmpty(json::parse(R"({"a":1})")));
}

}  // namespace
