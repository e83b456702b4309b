// The named-state store over a private folder: names, the ".vlst" format read back byte by byte,
// memory winning over the folder, the scan's refusals, ordering, loading and removing, and a failed
// write that keeps the previous file.

#include "core/debug/EmulatorStateStore.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vsl::core::EmulatorStateStore;

namespace {

// Each test gets its own temporary root. The states folder below it is not created here; WriteRaw
// or the store makes it when first needed.
class EmulatorStateStoreTest : public ::testing::Test {
protected:
    // Restores write permission even when an assertion ends a test while the folder is read-only,
    // since its files could not be deleted otherwise.
    void TearDown() override { ::chmod(folder.c_str(), 0755); }
    // A file that cannot be opened reads as an empty string.
    std::string ReadAll(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A ".vlst" file made here, byte by byte.
    void WriteRaw(const std::string& name, uint32_t version, const std::string& header, const std::string& data,
                  int64_t declaredLength = -1)
    {
        fs::create_directories(folder);
        std::string file = "VLST";
        // A negative declared length means the header's true size. Any other value is written as
        // it is, so the length field can disagree with the bytes that follow.
        const uint32_t length = declaredLength < 0 ? uint32_t(header.size()) : uint32_t(declaredLength);
        // Version and length follow the magic as little-endian 32-bit values, which puts the
        // header at byte 12.
        for (const uint32_t value : {version, length})
            for (int i = 0; i < 4; ++i) file.push_back(char(uint8_t(value >> (8 * i))));
        std::ofstream(folder / name, std::ios::binary) << file << header << data;
    }

    // The order of these members matters: root comes from temp and folder from root, and members
    // are initialised in the order they are declared.
    vsl::test::TempFolder temp;
    const fs::path& root = temp.Path();
    const fs::path folder = root / "states";
};

}  // namespace

TEST_F(EmulatorStateStoreTest, NamesAreLettersDigitsAndThreeMarksUpTo64)
{
    // The limit is probed on both sides, at 64 and 65. The accented letter fails because its bytes
    // are outside ASCII, and two dots pass because the dot is one of the allowed marks.
    const std::pair<std::string, bool> cases[] = {
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"", false},
        {"a.b-c_9", true},
        {"a b", false},
        {"a/b", false},
        {"caf\xC3\xA9", false},
        {"..", true},
    };
    for (const auto& [name, valid] : cases) EXPECT_EQ(EmulatorStateStore::IsValidName(name), valid) << name;
}

TEST_F(EmulatorStateStoreTest, PersistedStateIsTheDocumentedFileAndReadsBack)
{
    EmulatorStateStore store(folder);
    std::string error;
    ASSERT_TRUE(store.Save("x", {1, 2, 3}, 77, "core 1", "game.adf", true, error)) << error;
    const std::string file = ReadAll(folder / "x.vlst");
    // Guards the fixed offsets used below, up to the length field that ends at byte 12.
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(file.substr(0, 4), "VLST");
    // The explicit count is needed because the expected bytes contain zeros, at which a plain
    // literal would end.
    EXPECT_EQ(file.substr(4, 4), std::string("\x01\0\0\0", 4));
    // The two low bytes are enough, as this header is far shorter than 65536 bytes.
    const uint32_t length = uint8_t(file[8]) | uint8_t(file[9]) << 8;
    const std::string header = file.substr(12, length);
    // The whole header must match: keys in alphabetical order and no spaces between them. Only the
    // creation time is matched as a pattern, because it changes from run to run.
    EXPECT_TRUE(std::regex_match(header, std::regex(R"(\{"bytes":3,"coreVersion":"core 1","created":")"
                                                    R"([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2})"
                                                    R"(","document":"game.adf","frame":77,"name":"x"\})")))
        << header;
    // The state's bytes begin directly after the header, with no separator or padding.
    EXPECT_EQ(file.substr(12 + length), std::string("\x01\x02\x03", 3));
    struct stat info {};
    ASSERT_EQ(::stat((folder / "x.vlst").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    EmulatorStateStore::Entry entry;
    ASSERT_TRUE(store.ReadFile("x", entry));
    EXPECT_EQ(entry.info.frame, 77u);
    EXPECT_EQ(entry.info.document, "game.adf");
    EXPECT_EQ(entry.info.coreVersion, "core 1");
    EXPECT_EQ(entry.data, (std::vector<uint8_t>{1, 2, 3}));

    // Saved again without persist: the file goes, the listing says so.
    ASSERT_TRUE(store.Save("x", {9}, 78, "core 1", "", false, error));
    EXPECT_FALSE(fs::exists(folder / "x.vlst"));
    const auto states = store.List();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_FALSE(states[0].persisted);
    EXPECT_EQ(states[0].bytes, 1u);
}

TEST_F(EmulatorStateStoreTest, TheScanSkipsMalformedFilesAndMemoryWins)
{
    // The header claims 10 bytes but 12 follow, so the check below can tell which of the two the
    // scan reports.
    WriteRaw("good.vlst", 1, R"({"bytes":10,"frame":5,"coreVersion":"c","created":"2024-05-01 10:00:01"})",
             "123456789012");
    WriteRaw("v2.vlst", 2, "{}", "x");
    // One more than 65536 as the declared header length, with only two header bytes present.
    WriteRaw("long.vlst", 1, "{}", "x", 65537);
    // Declares 40 header bytes where the file has 8.
    WriteRaw("short.vlst", 1, "{\"frame\"", "", 40);
    // Valid JSON, but an array instead of an object.
    WriteRaw("array.vlst", 1, "[1,2]", "x");
    // An object with a wrongly typed value is not refused; the file stays in the listing.
    WriteRaw("typed.vlst", 1, R"({"frame":"seven","created":"2024-05-01 10:00:03"})", "ab");
    WriteRaw("c.vlst.bak", 1, "{}", "x");
    // A folder with the right ending must not be taken for a state, and the file inside it shows
    // that the scan does not descend.
    fs::create_directories(folder / "d.vlst");
    WriteRaw("mem.vlst", 1, "{}", "from disk");
    std::ofstream(folder / "d.vlst" / "inner.vlst") << "VLST";

    EmulatorStateStore store(folder);
    std::string error;
    ASSERT_TRUE(store.Save("mem", {7}, 1, "", "", false, error));  // before any scan: the file stays
    EXPECT_TRUE(fs::exists(folder / "mem.vlst"));
    std::vector<std::string> names;
    for (const auto& info : store.List()) names.push_back(info.name);
    // Sorted by name, so that this check does not depend on the order List returns.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"good", "mem", "typed"}));
    const auto good = store.Info("good");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->bytes, 12u) << "the bytes that follow, not the header's count";
    EXPECT_EQ(good->frame, 5u);
    EXPECT_TRUE(good->persisted);
    EXPECT_EQ(store.Info("typed")->frame, 0u) << "a mistyped key reads as its default";

    EmulatorStateStore::StateInfo info;
    const auto bytes = store.Load("good", info);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "123456789012");
    const auto mem = store.Load("mem", info);
    ASSERT_TRUE(mem);
    EXPECT_EQ(*mem, std::vector<uint8_t>{7}) << "memory hides the file of the same name";

    // A file deleted after the scan: still listed, not loadable; a loaded one keeps its bytes.
    fs::remove(folder / "typed.vlst");
    fs::remove(folder / "good.vlst");
    // This state was only scanned and never loaded, so its bytes existed nowhere but in the
    // deleted file. The good one was loaded above and is served from memory.
    EXPECT_FALSE(store.Load("typed", info));
    EXPECT_TRUE(store.Info("typed"));
    EXPECT_TRUE(store.Load("good", info));
    // Removing works for an entry whose file has already gone; the second call fails because the
    // entry itself is gone.
    EXPECT_TRUE(store.Remove("typed"));
    EXPECT_FALSE(store.Remove("typed"));
    // The state in memory was never persisted, yet removing it also deletes the older file of the
    // same name, which a new scan would otherwise list again.
    EXPECT_TRUE(store.Remove("mem"));
    EXPECT_FALSE(fs::exists(folder / "mem.vlst"));
    EXPECT_FALSE(store.Load("nothing", info));
}

TEST_F(EmulatorStateStoreTest, ListIsNewestFirst)
{
    // The times run 1, 3, 2 against the names a, b, c, so neither name order nor its reverse gives
    // the expected result.
    WriteRaw("a.vlst", 1, R"({"created":"2024-05-01 10:00:01"})", "");
    WriteRaw("b.vlst", 1, R"({"created":"2024-05-01 10:00:03"})", "");
    WriteRaw("c.vlst", 1, R"({"created":"2024-05-01 10:00:02"})", "");
    EmulatorStateStore store(folder);
    std::vector<std::string> order;
    for (const auto& info : store.List()) order.push_back(info.name);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a"}));
}

TEST_F(EmulatorStateStoreTest, AFailedWriteKeepsThePreviousFileAndTheStateInMemory)
{
    EmulatorStateStore store(folder);
    std::string error;
    ASSERT_TRUE(store.Save("x", {1, 2, 3}, 1, "c", "", true, error)) << error;
    const std::string before = ReadAll(folder / "x.vlst");
    if (::geteuid() != 0) {  // the superuser writes into a read-only folder
        // Without write permission no file can be created in the folder, but x.vlst itself could
        // still be opened and overwritten. The failure shows that a save needs a new file beside
        // the old one.
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        EXPECT_FALSE(store.Save("x", {4, 5}, 2, "c", "", true, error));
        // Searching backwards from position 0 tests for a prefix; what follows it in the message
        // is left open.
        EXPECT_EQ(error.rfind("write failed for " + (folder / "x.vlst").string(), 0), 0u) << error;
        EXPECT_EQ(ReadAll(folder / "x.vlst"), before) << "the old state file is intact";
        EmulatorStateStore::StateInfo info;
        // Memory now has the new bytes while the disk keeps the old ones, and the persisted flag
        // is false because the two differ.
        const auto bytes = store.Load("x", info);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, (std::vector<uint8_t>{4, 5}));
        EXPECT_FALSE(info.persisted);
        ::chmod(folder.c_str(), 0755);
    }
    // A folder in the file's place: the write fails, the folder and its content stay, the state is in memory.
    fs::create_directories(folder / "y.vlst");
    // With a file inside, the folder cannot be removed as an empty one could, and a rename cannot
    // put a file in its place. This case also works for the superuser, who skips the one above.
    std::ofstream(folder / "y.vlst" / "keep") << "keep";
    EXPECT_FALSE(store.Save("y", {4, 5}, 2, "c", "", true, error));
    EXPECT_EQ(error.rfind("write failed for " + (folder / "y.vlst").string(), 0), 0u) << error;
    EXPECT_EQ(ReadAll(folder / "y.vlst" / "keep"), "keep");
    EXPECT_EQ(ReadAll(folder / "x.vlst"), before);
    EmulatorStateStore::StateInfo info;
    const auto bytes = store.Load("y", info);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, (std::vector<uint8_t>{4, 5}));
    EXPECT_FALSE(info.persisted);
    size_t leftovers = 0;
    // Counts the names that start with a dot, adding each comparison as 0 or 1.
    for (const auto& entry : fs::directory_iterator(folder)) leftovers += entry.path().filename().string()[0] == '.';
    EXPECT_EQ(leftovers, 0u) << "no temporary file is left behind";

    // A folder that cannot be made.
    std::ofstream(root / "file") << "x";
    // The parent is a regular file, so creating the folder fails whatever the user's permissions
    // are.
    EmulatorStateStore blocked(root / "file" / "states");
    EXPECT_FALSE(blocked.Save("z", {1}, 1, "", "", true, error));
    EXPECT_EQ(error.rfind("cannot create state directory: ", 0), 0u) << error;
    // The state is still kept in memory after the failure, so Info finds an entry to read.
    EXPECT_FALSE(blocked.Info("z")->persisted);
}
