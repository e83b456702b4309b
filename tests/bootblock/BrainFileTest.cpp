/*
 * Drives BrainFile through its whole cycle: text is written to a private folder, loaded into
 * entries, matched against pairs of 512-byte blocks, extended in memory and saved again. Most
 * database tests build a Db, which owns the folder, the path and the loaded object, so no test
 * sees another's file. Expected log lines are checked beside return values, because a refusal must
 * also leave a message. The static helpers for CRC, pattern, class and machine are tested first,
 * since identification builds on them. The last test covers cutting UTF-8 text at a byte limit.
 */
#include "core/bootblock/BrainFile.h"
#include "core/bootblock/Crc32.h"
#include "core/bootblock/Utf8Text.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <csignal>
#include <fstream>

namespace vsl::core {
namespace {

using test::LogCapture;
using test::TempDir;

// Builds a block that is zero apart from its first bytes. The head must fit in the size, because
// std::copy does not check the end of the vector.
std::vector<uint8_t> Block(std::initializer_list<uint8_t> head, size_t size = 512)
{
    std::vector<uint8_t> b(size, 0);
    std::copy(head.begin(), head.end(), b.begin());
    return b;
}

// Binary mode keeps the bytes as given, and the stream closes on return, so the text is on disk
// before a caller loads it.
void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Reads the raw bytes without line-end translation, which the exact comparison of saved files
// depends on. A file that cannot be opened gives an empty string.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A database file loaded from text, in a private folder.
struct Db {
    // Declared first because the initialiser of the path below calls dir.Path(); it is also
    // destroyed last, after the BrainFile that was loaded from it.
    TempDir dir;
    std::filesystem::path path = dir.Path() / "brainfile.json";
    BrainFile brain;
    explicit Db(const std::string& text)
    {
        WriteText(path, text);
        // EXPECT rather than ASSERT, since ASSERT returns from the function and cannot be used in
        // a constructor. A failed load is recorded and the test goes on.
        EXPECT_TRUE(brain.LoadDatabase(path.string()));
    }
};

// Checks three table entries directly, then compares a sum over two blocks with zlib's over the
// same 1024 bytes joined, which shows that the second block continues the first one's sum rather
// than starting anew.
TEST(BrainFileCrc, TableAndSumsAgreeWithZlib)
{
    EXPECT_EQ(crc32Table[0], 0u);
    EXPECT_EQ(crc32Table[1], 0x77073096u);
    EXPECT_EQ(crc32Table[255], 0x2D02EF8Du);
    const std::vector<uint8_t> b0 = Block({'D', 'O', 'S', 1, 0x12, 0x34}, 512);
    std::vector<uint8_t> b1(512);
    // The cast wraps at 256, so the bytes vary without being sorted: index 36 gives 252 and index
    // 37 gives 259 - 256 = 3.
    for (size_t i = 0; i < b1.size(); ++i) b1[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> both = b0;
    both.insert(both.end(), b1.begin(), b1.end());
    // The leading :: selects zlib's function from the global namespace.
    const uLong z = ::crc32(0, both.data(), static_cast<uInt>(both.size()));
    char expected[9];
    // Eight upper-case digits with leading zeros are the form CalculateCRC32 returns; the ninth
    // char of the buffer holds the terminator.
    std::snprintf(expected, sizeof expected, "%08lX", z);
    EXPECT_EQ(BrainFile::CalculateCRC32(b0, b1), expected);
    EXPECT_EQ(BrainFile::CalculateCRC32({}, {}), "00000000");
    // A short block contributes the bytes it has.
    EXPECT_EQ(BrainFile::CalculateCRC32({'1', '2', '3'}, {'4', '5', '6', '7', '8', '9'}), "CBF43926");
}

// A pattern is a list of offset,value pairs that must all hold. Offsets count through both blocks
// as one run of 1024 bytes, so offset 512 is the first byte of the second block.
TEST(BrainFilePattern, Cases)
{
    const auto b0 = Block({'D', 'O', 'S', 0});
    auto b1 = Block({});
    // Makes the last byte of block 1 equal to 68, so that "1023,68" has something to find: 1023 -
    // 512 = 511.
    b1[511] = 0x44;
    struct Case {
        // In "0,68,1,79,2,83" the pairs are offset 0 = 68, offset 1 = 79 and offset 2 = 83, the
        // letters D, O and S; changing the last number to 84 breaks one pair and so the whole
        // match.
        const char* pattern;
        bool match;
    } cases[] = {
        {"", false},
        {"0,68,1,79,2,83", true},
        {"0,68,1,79,2,83,3", true},  // trailing offset ignored
        {"0,68,1,79,2,84", false},
        {"7", true},        // one number without a comma
        {"0,324", true},    // 324 compares as 68
        {"1023,68", true},  // last byte of block 1
        {"1100,0", false},  // beyond block 1
        {"-1,0", false},
        {" 0, +68", true},     // blanks and a sign, as stoi reads them
        {"0,68x,1,79", true},  // the rest of a part is ignored
        {"0,68,", true},
        {"0,,1,79", false},  // an empty part never matches
        {"a,68", false},
        {"99999999999,1", false},  // outside the 32-bit range
    };
    for (const Case& c : cases) EXPECT_EQ(BrainFile::MatchRecognitionPattern(c.pattern, b0, b1), c.match) << c.pattern;
    // Short blocks: an offset beyond what a block holds fails.
    EXPECT_FALSE(BrainFile::MatchRecognitionPattern("600,0", b0, {}));
}

// Codes are compared exactly: "V" is not "v", and an unlisted code falls back to "Unknown" and to
// the grey 0xFFAAAAAA instead of failing.
TEST(BrainFileClasses, NamesColoursAndMachines)
{
    EXPECT_EQ(BrainFile::GetClassName("v"), "Virus");
    EXPECT_EQ(BrainFile::GetClassName("ga"), "Game");
    EXPECT_EQ(BrainFile::GetClassName("bom"), "Boot Message");
    EXPECT_EQ(BrainFile::GetClassName("V"), "Unknown");
    EXPECT_EQ(BrainFile::GetClassName(""), "Unknown");
    EXPECT_EQ(BrainFile::GetClassName("dp"), "Unknown");
    EXPECT_EQ(BrainFile::GetClassColor("v"), 0xFF5050FFu);
    EXPECT_EQ(BrainFile::GetClassColor("s"), 0xFF80FF80u);
    EXPECT_EQ(BrainFile::GetClassColor("l"), 0xFFFF80FFu);
    EXPECT_EQ(BrainFile::GetClassColor("i"), 0xFF50FFFFu);
    EXPECT_EQ(BrainFile::GetClassColor("zz"), 0xFFAAAAAAu);
    // The version may follow "KS" in either case, with or without a blank, and may have text after
    // it, as in "1.2+". A bare "KS", a lone "K" prefix and the version 4.0 all end at "Any".
    const std::pair<const char*, const char*> machines[] = {
        {"KS1.3", "A500"}, {"ks 2.04", "A600"}, {" 3.1", "A1200"}, {"KS", "Any"},
        {"K3", "Any"},     {"4.0", "Any"},      {"", "Any"},       {"1.2+", "A500"},
    };
    for (const auto& [ks, machine] : machines) EXPECT_EQ(BrainFile::GetMachineType(ks), machine) << ks;
}

// Covers how values of unexpected JSON types become text. Members with unknown keys, here "Other"
// and "Extra", do not disturb the load.
TEST(BrainFileLoad, ReadsTheKeyRules)
{
    Db db(R"({"Other": 1, "Bootblocks": [
        {"Name": "A", "Class": "v", "CRC": 305419896, "Bootable": true, "KS": 13, "Notes": 1.5, "Extra": "x"},
        {"Name": "B", "CRC": "0abc1234", "Bootable": "true", "Recog": "0,68"},
        {"Name": "C", "CRC": -1, "Bootable": "True", "File": "bootblocks/C.bin"},
        {"Name": "D", "CRC": 4294967296.75, "KS": false, "Class": null},
        42
    ]})");
    // A reference into the database, so the checks below see the stored text itself and not a
    // lookup result.
    const auto& e = db.brain.Entries();
    // Stops the test on a wrong count, because the checks below index up to 4.
    ASSERT_EQ(e.size(), 5u);
    // A numeric CRC is turned into eight hex digits: 305419896 is 0x12345678. A CRC given as a
    // string keeps its spelling, as the lower-case "0abc1234" below shows.
    EXPECT_EQ(e[0].crc, "12345678");
    EXPECT_TRUE(e[0].bootable);
    EXPECT_EQ(e[0].kickstart, "13");
    // Fractions take the six-decimal form of std::to_string, so 1.5 becomes "1.500000".
    EXPECT_EQ(e[0].notes, "1.500000");
    EXPECT_EQ(e[1].crc, "0abc1234");
    EXPECT_FALSE(e[1].bootable);  // lower-case "true" is not a yes
    EXPECT_EQ(e[1].recog, "0,68");
    // -1 is taken modulo 2^32, which gives 4294967295 or FFFFFFFF.
    EXPECT_EQ(e[2].crc, "FFFFFFFF");
    EXPECT_TRUE(e[2].bootable);
    // 4294967296.75 lies above the largest 32-bit value, 4294967295, and is stored as the single
    // digit "0".
    EXPECT_EQ(e[3].crc, "0");
    // A JSON boolean in a text field becomes "True" or "False", while null becomes empty text.
    EXPECT_EQ(e[3].kickstart, "False");
    EXPECT_EQ(e[3].classCode, "");
    EXPECT_EQ(e[4].name, "");  // not an object: an empty entry
    EXPECT_TRUE(db.brain.IsLoaded());
    EXPECT_EQ(db.brain.DatabasePath(), db.path.string());
}

// A load replaces entries and path together or not at all. The cases are text after the document,
// a comment, a "Bootblocks" that is not an array, a root that is not an object, and a string that
// is not valid UTF-8.
TEST(BrainFileLoad, RefusalsChangeNothing)
{
    Db db(R"({"Bootblocks": [{"Name": "Keep", "CRC": "1"}]})");
    const struct {
        const char* text;
        const char* log;
    } bad[] = {
        {"{\"Bootblocks\": [] } x", "BrainFile: JSON parse error"},
        {"{\"Bootblocks\": [] // comment\n}", "BrainFile: JSON parse error"},
        {"{\"Bootblocks\": {}}", "BrainFile: Invalid format - missing Bootblocks array"},
        {"[1, 2]", "BrainFile: Invalid format - missing Bootblocks array"},
        {"{\"Name\": \"\xff\"}", "BrainFile: JSON parse error"},
    };
    // The bad files live in a second folder, so their path differs from the loaded one and an
    // unwanted change of DatabasePath() would show.
    TempDir other;
    for (const auto& b : bad) {
        const auto path = other.Path() / "bad.json";
        WriteText(path, b.text);
        LogCapture log;
        EXPECT_FALSE(db.brain.LoadDatabase(path.string())) << b.text;
        EXPECT_TRUE(log.Contains(b.log)) << b.text;
        // Must hold before index 0 is read on the next line.
        ASSERT_EQ(db.brain.Entries().size(), 1u);
        EXPECT_EQ(db.brain.Entries()[0].name, "Keep");
        EXPECT_EQ(db.brain.DatabasePath(), db.path.string());
    }
    LogCapture log;
    EXPECT_FALSE(db.brain.LoadDatabase((other.Path() / "missing.json").string()));
    EXPECT_TRUE(log.Contains("BrainFile: Failed to open"));
}

// One database sets several candidates against each other, so the name returned tells which rule
// won: a CRC match beats a pattern that stands earlier in the file, and between equal CRCs the
// earlier entry wins.
TEST(BrainFileIdentify, CrcFirstThenPatternInFileOrder)
{
    const auto b0 = Block({'D', 'O', 'S', 0});
    const auto b1 = Block({});
    const std::string crc = BrainFile::CalculateCRC32(b0, b1);
    std::string lower = crc;
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    // The same value without its leading zeros, used further down to spell a CRC with fewer than
    // eight digits.
    const std::string noZeros = crc.substr(crc.find_first_not_of('0'));
    // The raw string is broken at the two CRC values so the computed sum can be inserted. "First"
    // gets it in lower case behind 0x and "Second" in the plain form; both name the same number.
    Db db(R"({"Bootblocks": [
        {"Name": "Wrong CRC with pattern", "CRC": "1234ABCD", "Recog": "0,68"},
        {"Name": "Never", "CRC": "00000000"},
        {"Name": "Never2", "CRC": "0"},
        {"Name": "First", "Class": "v", "CRC": "0x)" +
          lower + R"(", "Bootable": "True", "KS": "1.3", "Notes": "n", "File": "bootblocks/f.bin"},
        {"Name": "Second", "CRC": ")" +
          crc + R"("},
        {"Name": "Pattern", "Recog": "0,68,1,79,2,83"}
    ]})");
    LogCapture log;
    const BootBlockInfo info = db.brain.IdentifyBootBlock(b0, b1);
    EXPECT_TRUE(info.identified);
    // The first entry's pattern "0,68" fits this block too, since it starts with D, yet it is not
    // returned, because the CRC of a later entry matches.
    EXPECT_EQ(info.name, "First");
    EXPECT_TRUE(info.isVirus);
    EXPECT_EQ(info.className, "Virus");
    EXPECT_EQ(info.crc32, crc);
    EXPECT_EQ(info.kickstart, "1.3");
    EXPECT_EQ(info.file, "bootblocks/f.bin");
    EXPECT_TRUE(info.bootable);
    EXPECT_TRUE(log.Contains("BrainFile: Bootblock CRC32 = " + crc));
    EXPECT_TRUE(log.Contains("BrainFile: Identified bootblock as 'First'"));

    // Without leading zeros, as a JSON number, or by pattern when the CRC is unknown.
    Db numbers("{\"Bootblocks\": [{\"Name\": \"Num\", \"CRC\": " + std::to_string(std::stoul(crc, nullptr, 16)) +
               "}, {\"Name\": \"Short\", \"CRC\": \"" + noZeros + "\"}]}");
    // Both entries stand for the same CRC value, so the earlier one is returned. Its decimal
    // number was turned into hex text when it was loaded.
    EXPECT_EQ(numbers.brain.IdentifyBootBlock(b0, b1).name, "Num");
    const auto other = Block({'D', 'O', 'S', 3});
    const BootBlockInfo byPattern = db.brain.IdentifyBootBlock(other, b1);
    // The fourth byte changed from 0 to 3, so the stored CRCs no longer fit. The first entry's
    // pattern would match here as well, but an entry carrying a CRC that does not fit is passed
    // over in favour of the one with only a pattern.
    EXPECT_EQ(byPattern.name, "Pattern");
    // The entry has no "Class" key, so its code is empty and maps to "Unknown".
    EXPECT_EQ(byPattern.className, "Unknown");

    // Starts with K, which is 75, so no pattern that wants 68 at offset 0 can hold.
    const auto kick = Block({'K', 'I', 'C', 'K'});
    LogCapture log2;
    const BootBlockInfo none = db.brain.IdentifyBootBlock(kick, b1);
    EXPECT_FALSE(none.identified);
    // The sum is reported even when nothing matches, so a caller can still show it or add an entry
    // with it.
    EXPECT_EQ(none.crc32, BrainFile::CalculateCRC32(kick, b1));
    EXPECT_TRUE(log2.Contains("BrainFile: Bootblock not identified in database"));
}

TEST(BrainFileIdentify, WithoutADatabase)
{
    BrainFile brain;
    LogCapture log;
    const BootBlockInfo info = brain.IdentifyBootBlock({}, {});
    EXPECT_EQ(info.crc32, "00000000");
    EXPECT_FALSE(info.identified);
    EXPECT_TRUE(log.Contains("BrainFile: Database not loaded or empty"));
    // A failed load still lets entries be added in memory, but nothing can be saved.
    BootBlockInfo add;
    add.name = "X";
    add.crc32 = "00000001";
    EXPECT_TRUE(brain.AddEntry(add));
    EXPECT_TRUE(log.Contains("BrainFile: Added new entry 'X'"));
    // Two empty blocks sum to 00000000 while the added entry holds 00000001, so the now non-empty
    // list still gives no match.
    EXPECT_FALSE(brain.IdentifyBootBlock({}, {}).identified);
    std::string error;
    // An empty path means the path of the last successful load. Nothing was loaded here, so there
    // is no target and the error text is filled in.
    EXPECT_FALSE(brain.SaveDatabase("", error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(log.Contains("BrainFile: No path specified for saving"));
}

// The lookup compares the name with the stem of "File", meaning without folder and extension,
// across the list before it accepts a display name. "Foo" therefore finds the second entry by its
// file although the first one is called Foo.
TEST(BrainFileFind, FileNameBeforeDisplayName)
{
    Db db(R"({"Bootblocks": [
        {"Name": "Foo", "Class": "s", "CRC": "11"},
        {"Name": "Other", "Class": "v", "CRC": "22", "File": "bootblocks/Foo.BIN"},
        {"Name": "Win", "CRC": "33", "File": "x\\Bar.bin"},
        {"Name": "NoExt", "File": "Baz"}
    ]})");
    const BootBlockInfo foo = db.brain.FindByName("Foo");
    EXPECT_EQ(foo.name, "Other");
    EXPECT_EQ(foo.crc32, "22");
    EXPECT_TRUE(foo.isVirus);
    EXPECT_TRUE(foo.identified);
    // In JSON the doubled backslash is one character, so the stored path is x\Bar.bin, and the
    // backslash counts as a folder separator.
    EXPECT_EQ(db.brain.FindByName("Bar").name, "Win");
    EXPECT_EQ(db.brain.FindByName("Baz").name, "NoExt");
    EXPECT_EQ(db.brain.FindByName("foo").name, "");  // letter case counts
    EXPECT_FALSE(db.brain.FindByName("Nope").identified);
}

// Spellings are parsed to a number before they are compared, so case, a 0x prefix and a missing
// leading zero make no difference. The log repeats the spelling that was offered and names the
// entry already holding it.
TEST(BrainFileAdd, SameCrcValueIsRefusedWhateverItsSpelling)
{
    Db db(R"({"Bootblocks": [{"Name": "Stored", "CRC": "0ABC1234"}]})");
    for (const char* spelling : {"0ABC1234", "0abc1234", "ABC1234", "0xabc1234"}) {
        BootBlockInfo info;
        info.name = "Dup";
        info.crc32 = spelling;
        LogCapture log;
        EXPECT_FALSE(db.brain.AddEntry(info)) << spelling;
        EXPECT_TRUE(log.Contains(std::string("BrainFile: Entry with CRC ") + spelling + " already exists (Stored)"));
    }
    EXPECT_EQ(db.brain.Entries().size(), 1u);
    BootBlockInfo info;
    info.name = "New";
    info.classCode = "i";
    info.notes = "n";
    info.kickstart = "2.0";
    info.bootable = true;
    info.crc32 = "00000042";
    info.file = "bootblocks/New.bin";
    // Only the class code is stored; the readable name is derived from it by GetClassName, so this
    // text goes nowhere.
    info.className = "ignored";
    EXPECT_TRUE(db.brain.AddEntry(info));
    const auto& e = db.brain.Entries().back();
    EXPECT_EQ(e.name, "New");
    EXPECT_EQ(e.classCode, "i");
    EXPECT_EQ(e.crc, "00000042");
    EXPECT_EQ(e.file, "bootblocks/New.bin");
    EXPECT_TRUE(e.recog.empty());
    EXPECT_TRUE(e.bootable);
}

// Compares the saved file byte for byte, because the layout is part of the contract. Keys are
// sorted by byte value, so "CRC" comes before "Class" (R is below l), empty fields are left out,
// and "Bootable" is written as text even when false.
TEST(BrainFileSave, WritesSortedKeysWithFourSpaceIndentAndRoundTrips)
{
    Db db(
        R"({"Bootblocks": [{"Name": "A\"b\u0001", "Class": "v", "CRC": 305419896, "Bootable": true, "Recog": "0,68"}]})");
    BootBlockInfo info;
    info.name = "Ünïcödé";
    info.classCode = "s";
    info.crc32 = "00000042";
    ASSERT_TRUE(db.brain.AddEntry(info));
    LogCapture log;
    // The empty path writes back over the file that Db loaded.
    ASSERT_TRUE(db.brain.SaveDatabase(""));
    EXPECT_TRUE(log.Contains("BrainFile: Saved 2 entries to " + db.path.string()));
    const std::string text = ReadText(db.path);
    EXPECT_EQ(text, "{\n"
                    "    \"Bootblocks\": [\n"
                    "        {\n"
                    "            \"Bootable\": \"True\",\n"
                    "            \"CRC\": \"12345678\",\n"
                    "            \"Class\": \"v\",\n"
                    "            \"Name\": \"A\\\"b\\u0001\",\n"
                    "            \"Recog\": \"0,68\"\n"
                    "        },\n"
                    "        {\n"
                    "            \"Bootable\": \"False\",\n"
                    "            \"CRC\": \"00000042\",\n"
                    "            \"Class\": \"s\",\n"
                    "            \"Name\": \"Ünïcödé\"\n"
                    "        }\n"
                    "    ]\n"
                    "}");
    BrainFile again;
    ASSERT_TRUE(again.LoadDatabase(db.path.string()));
    ASSERT_EQ(again.Entries().size(), 2u);
    EXPECT_EQ(again.Entries()[0].name, "A\"b\x01");
    EXPECT_EQ(again.Entries()[1].name, "Ünïcödé");

    // An object that never loaded anything can still save when a path is given, and its empty list
    // is written as [] on one line.
    BrainFile empty;
    const auto emptyPath = db.dir.Path() / "empty.json";
    ASSERT_TRUE(empty.SaveDatabase(emptyPath.string()));
    EXPECT_EQ(ReadText(emptyPath), "{\n    \"Bootblocks\": []\n}");
}

// Holds writes to at most `bytes` per file while alive (works for root too, unlike permissions).
class FileSizeLimit {
public:
    // Order matters: the old limit is read first so it can be put back, and the signal is ignored
    // before the limit drops.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write fail with an error that the code under test can report.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered. With the hard limit untouched, a process without
        // privileges may raise the soft one again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts the limit back before the signal handler, so no write can meet the low limit with the
    // default action in force.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// Saving must be all or nothing: if the new text cannot be written in full, the previous file
// stays as it was and the caller gets both a false result and an error text.
TEST(BrainFileSave, AFailedWriteIsReportedAndLeavesTheOldFile)
{
    Db db(R"({"Bootblocks": [{"Name": "Old", "CRC": "1"}]})");
    const std::string before = ReadText(db.path);
    BootBlockInfo info;
    // The name alone is 400 bytes, twice the limit of 200 set below, so the write is certain to go
    // over it.
    info.name = std::string(400, 'n');
    info.crc32 = "2";
    ASSERT_TRUE(db.brain.AddEntry(info));
    LogCapture log;
    std::string error;
    {
        // The inner scope ends the limit before the later save, which has to succeed.
        FileSizeLimit limit(200);
        EXPECT_FALSE(db.brain.SaveDatabase("", error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(log.Contains("BrainFile: Failed to open " + db.path.string() + " for writing"));
    EXPECT_FALSE(log.Contains("BrainFile: Saved"));
    EXPECT_EQ(ReadText(db.path), before);
    EXPECT_EQ(db.brain.Entries().size(), 2u);  // kept in memory for a later save
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(db.dir.Path())) ++files;
    EXPECT_EQ(files, 1u);  // no temporary file left beside it
    EXPECT_TRUE(db.brain.SaveDatabase(""));
    EXPECT_NE(ReadText(db.path), before);
}

// Two targets that cannot be written: a path whose parent folders do not exist, and a path already
// taken by a folder, which must not be replaced.
TEST(BrainFileSave, AFailedWriteIntoAMissingFolderIsReported)
{
    Db db(R"({"Bootblocks": []})");
    LogCapture log;
    std::string error;
    EXPECT_FALSE(db.brain.SaveDatabase((db.dir.Path() / "no" / "such" / "brainfile.json").string(), error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(log.Contains("BrainFile: Saved"));
    // A folder in the way of the file.
    std::filesystem::create_directory(db.dir.Path() / "folder.json");
    EXPECT_FALSE(db.brain.SaveDatabase((db.dir.Path() / "folder.json").string(), error));
    EXPECT_TRUE(std::filesystem::is_directory(db.dir.Path() / "folder.json"));
}

// The limit counts bytes, and a sequence that would cross it is dropped whole. Two euro signs take
// six bytes, so a limit of 5 keeps only the first three.
TEST(Utf8Cut, NeverSplitsACharacter)
{
    EXPECT_EQ(CutUtf8("abc", 5), "abc");
    EXPECT_EQ(CutUtf8("abc", 2), "ab");
    EXPECT_EQ(CutUtf8("a\xC3\xA9", 2), "a");                            // é needs two bytes
    EXPECT_EQ(CutUtf8("\xE2\x82\xAC\xE2\x82\xAC", 5), "\xE2\x82\xAC");  // €€
    EXPECT_EQ(CutUtf8("\xF0\x9F\x98\x80x", 3), "");
    EXPECT_EQ(CutUtf8("\xFF\xFE", 1), "\xFF");  // stray bytes count alone
    // Room for three bytes and the terminator: "ab" plus a two-byte letter needs four and loses
    // the letter, while "a" plus the same letter needs three and fits.
    char buffer[4];
    CopyUtf8ToBuffer("ab\xC3\xA9", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "ab");
    CopyUtf8ToBuffer("a\xC3\xA9", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "a\xC3\xA9");
}

}  // namespace
}  // namespace vsl::core
