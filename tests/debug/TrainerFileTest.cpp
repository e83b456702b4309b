// Trainer files and cheat imports without a machine: what a trainer file reads back as, the texts of
// every refusal, the keys a saved trainer holds, where a disk's trainer is found, and which locks a
// ".cht" file turns into.

#include "core/debug/TrainerFile.h"
#include "core/debug/TrainerDiscovery.h"

#include "tests/settings/TempFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

using namespace vsl::core;
namespace fs = std::filesystem;

// Writes the text and answers the path.
std::string WriteTrainerFile(const fs::path& path, const std::string& text)
{
    vsl::test::WriteText(path, text);
    // Load, Save and ImportCht are given their paths as strings in these tests, so the helper
    // turns the path into one here.
    return path.string();
}

// An entry the loader accepts. It goes into fmt::format as an argument, so its braces stay single,
// while the literal braces of the surrounding format strings have to be doubled.
const char* kGoodEntry = R"({"mode":"set","anchor":{"kind":"absolute","addr":"0x00001234"},"size":1,"value":5})";

// The rows separate two kinds of bad header value. One of the wrong JSON type, such as format 7 or
// version "2", counts as absent and the file still loads as version 1. A number that is not whole
// or does not fit the range refuses the whole file, with a message naming the key, the range and
// the value. Version 2 is refused as too new, but -3 loads and is kept as it is.
TEST(TrainerFile, TrainerFilesLoadOrSayWhyNot)
{
    vsl::test::TempFolder dir;
    const struct {
        std::string text;
        std::string error;  // the whole error, or the start of it for JSON failures
        // -1 stands for a refused file, where no document comes back; 0 is a file that loads with
        // an empty list.
        int entries;
        // Compared only when a document came back, so the 0 in the refused rows is a filler.
        int version;
    } cases[] = {
        {fmt::format(R"({{"entries":[{}]}})", kGoodEntry), "", 1, 1},
        {R"({"format":7,"entries":[]})", "", 0, 1},
        {R"({"format":"other","entries":[]})", "unexpected format 'other' (expected 'vislanto-trainer')", -1, 0},
        {R"({"version":2,"entries":[]})", "trainer file is version 2, this build understands version 1", -1, 0},
        {R"({"version":"2","entries":[]})", "", 0, 1},
        {R"({"version":1.9,"entries":[]})", "version must be a whole number from -2147483648 to 2147483647, not 1.9",
         -1, 0},
        {R"({"version":4294967297,"entries":[]})",
         "version must be a whole number from -2147483648 to 2147483647, not 4294967297", -1, 0},
        {R"({"version":1234567890123456789012345678901234567890,"entries":[]})",
         "version must be a whole number from -2147483648 to 2147483647, not 1.2345678901234568e+39", -1, 0},
        {R"({"identity":{"authoredOn":{"chipRam":524288,"fastRam":0}},"entries":[]})", "", 0, 1},
        {R"({"identity":{"authoredOn":{"chipRam":-1}},"entries":[]})",
         "chipRam must be a whole number from 0 to 4294967295, not -1", -1, 0},
        {R"({"identity":{"authoredOn":{"fastRam":4294967296}},"entries":[]})",
         "fastRam must be a whole number from 0 to 4294967295, not 4294967296", -1, 0},
        {R"({"identity":{"authoredOn":{"chipRam":524288.5}},"entries":[]})",
         "chipRam must be a whole number from 0 to 4294967295, not 524288.5", -1, 0},
        {R"({"version":-3,"entries":[]})", "", 0, -3},
        {R"([1,2])", "trainer file is not a JSON object", -1, 0},
        {R"({"title":"x"})", "trainer file has no entries array", -1, 0},
        {R"({"entries":{}})", "trainer file has no entries array", -1, 0},
        {R"({"entries":[] } x)", "PATH is not valid JSON (", -1, 0},
    };
    // Each row overwrites the same t.json, so a row sees nothing of the one before it.
    for (const auto& c : cases) {
        const std::string path = WriteTrainerFile(dir / "t.json", c.text);
        std::string error;
        const std::optional<TrainerDoc> doc = TrainerFile::Load(path, error);
        std::string wanted = c.error;
        // The path is known only at run time, so a row writes PATH for it. Only the start of the
        // message is then compared, because the rest of a JSON failure is the parser's own
        // wording.
        if (wanted.rfind("PATH", 0) == 0) wanted.replace(0, 4, path);
        EXPECT_EQ(error.substr(0, wanted.size()), wanted) << c.text;
        // This has to be an ASSERT with the continue after it: the checks below dereference the
        // document, which a refused row does not have.
        ASSERT_EQ(doc.has_value(), c.entries >= 0) << c.text;
        if (!doc) continue;
        EXPECT_EQ(int(doc->entries.size()), c.entries) << c.text;
        EXPECT_EQ(doc->version, c.version) << c.text;
    }
    std::string error;
    EXPECT_FALSE(TrainerFile::Load((dir / "missing.json").string(), error));
    EXPECT_EQ(error, fmt::format("cannot open {}", (dir / "missing.json").string()));

    // Refused entries are left out and named, joined by "; "; the digest is kept in lower case.
    const std::string path = WriteTrainerFile(
        dir / "mixed.json", fmt::format(R"({{"identity":{{"md5":"ABCDEF"}},"entries":[{},{{"mode":"hold"}},
            {{"anchor":{{"kind":"nowhere"}}}}]}})",
                                        kGoodEntry));
    // One of the three entries is good, so a document comes back and error is filled as well. A
    // caller therefore can't take a non-empty error for a failed load; the returned optional
    // decides that. The digest was given as a plain string here and still reads back as a list of
    // one.
    const std::optional<TrainerDoc> doc = TrainerFile::Load(path, error);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->entries.size(), 1u);
    EXPECT_NE(error.find("; "), std::string::npos) << error;
    EXPECT_EQ(doc->md5, std::vector<std::string>{"abcdef"});
    // The digest asked for is matched without regard to case, and an empty digest, as from a disk
    // not yet identified, matches nothing.
    EXPECT_TRUE(TrainerFile::MatchesMd5(*doc, "AbCdEf"));
    EXPECT_FALSE(TrainerFile::MatchesMd5(*doc, ""));
}

TEST(TrainerFile, SavedTrainersHoldOnlyTheirKeysAndReadBackEqual)
{
    vsl::test::TempFolder dir;
    TrainerDoc doc;
    LockEntry entry;
    // A block lock covers a range, so it is len that matters here, and the round trip below checks
    // it together with the anchor.
    entry.mode = LockMode::Block;
    entry.anchor.addr = 0x4000;
    entry.len = 16;
    doc.entries.push_back(entry);
    std::string error;
    ASSERT_TRUE(TrainerFile::Save((dir / "only.json").string(), doc, error)) << error;
    const std::string text = vsl::test::ReadText(dir / "only.json");
    const nlohmann::json json = nlohmann::json::parse(text);
    std::vector<std::string> keys;
    // nlohmann::json keeps object keys sorted, so the expected list is in alphabetical order. The
    // empty title, author, notes and identity must leave no key behind.
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"entries", "format", "version"}));
    // Fourteen characters are the opening brace, the newline, two spaces of indent, the nine of
    // "entries" in its quotes, and the colon. This fixes the layout of the file as well as its
    // content.
    EXPECT_EQ(text.substr(0, 14), "{\n  \"entries\":");
    EXPECT_NE(text.back(), '\n');

    doc.title = "Game";
    doc.author = "me";
    doc.notes = "two lives";
    // Given in upper case so that the read-back shows the digest in lower case.
    doc.md5 = {"ABC"};
    doc.tosecTitleGroupId = "42";
    doc.kickstart = "1.3";
    // A version of 0 does not survive the round trip: the file reads back as version 1.
    doc.version = 0;
    ASSERT_TRUE(TrainerFile::Save((dir / "all.json").string(), doc, error)) << error;
    // With a kickstart set, authoredOn is written whole, including the two RAM sizes that are
    // still 0.
    EXPECT_EQ(nlohmann::json::parse(vsl::test::ReadText(dir / "all.json"))["identity"]["authoredOn"],
              nlohmann::json({{"chipRam", 0}, {"fastRam", 0}, {"kickstart", "1.3"}}));
    const std::optional<TrainerDoc> back = TrainerFile::Load((dir / "all.json").string(), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->version, 1);
    EXPECT_EQ(back->title, "Game");
    EXPECT_EQ(back->author, "me");
    EXPECT_EQ(back->notes, "two lives");
    EXPECT_EQ(back->md5, std::vector<std::string>{"abc"});
    EXPECT_EQ(back->tosecTitleGroupId, "42");
    EXPECT_EQ(back->kickstart, "1.3");
    ASSERT_EQ(back->entries.size(), 1u);
    EXPECT_EQ(back->entries[0].anchor, entry.anchor);
    EXPECT_EQ(back->entries[0].len, 16u);

    // A save that cannot happen leaves the file that was there whole.
    const std::string before = vsl::test::ReadText(dir / "all.json");
    // The bytes FF and FE never occur in UTF-8, so this title cannot become JSON text. The save
    // has to fail before it touches the target, or the comparison with the earlier text would find
    // the file cut short.
    doc.title = std::string("\xFF\xFE", 2);
    EXPECT_FALSE(TrainerFile::Save((dir / "all.json").string(), doc, error));
    EXPECT_EQ(vsl::test::ReadText(dir / "all.json"), before);
    doc.title = "fine";
    // The folder does not exist, and Save reports that it cannot write there instead of creating
    // it.
    EXPECT_FALSE(TrainerFile::Save((dir / "nowhere" / "x.json").string(), doc, error));
    EXPECT_EQ(error, fmt::format("cannot write {}", (dir / "nowhere" / "x.json").string()));
}

// The folder is filled step by step with stronger matches: first a title group, then a digest
// inside a file, then a file named after the digest. Each new file must win over those already
// there.
TEST(TrainerFile, TheTrainerOfADiskIsFoundByItsDigestFirst)
{
    vsl::test::TempFolder dir;
    // Starts at a value the first call must not leave, so the None below proves that the call sets
    // it even when the folder is missing.
    TrainerMatch match = TrainerMatch::ExactMd5;
    EXPECT_EQ(TrainerFile::FindForMedia((dir / "none").string(), "abc", "1", match), "");
    EXPECT_EQ(match, TrainerMatch::None);
    WriteTrainerFile(dir / "group.json", R"({"identity":{"tosecTitleGroupId":"7"},"entries":[]})");
    EXPECT_EQ(TrainerFile::FindForMedia(dir.Path().string(), "", "7", match), (dir / "group.json").string());
    EXPECT_EQ(match, TrainerMatch::TitleGroup);
    // An empty title group matches nothing, and group.json holds no digest, so nothing is found.
    EXPECT_EQ(TrainerFile::FindForMedia(dir.Path().string(), "abc", "", match), "");
    WriteTrainerFile(dir / "inside.json", R"({"identity":{"md5":["abc"],"tosecTitleGroupId":"7"},"entries":[]})");
    // Both files now carry group 7, but only inside.json has the digest, and the digest wins. The
    // query is in upper case and the file in lower case.
    EXPECT_EQ(TrainerFile::FindForMedia(dir.Path().string(), "ABC", "7", match), (dir / "inside.json").string());
    EXPECT_EQ(match, TrainerMatch::ExactMd5);
    WriteTrainerFile(dir / "abc.json", "not a trainer");
    // The content of abc.json is not JSON at all, yet it is chosen: the file name alone settles
    // this match, ahead of the digest inside inside.json. Whether it can be read only shows when
    // it is loaded.
    EXPECT_EQ(TrainerFile::FindForMedia(dir.Path().string(), "ABC", "7", match), (dir / "abc.json").string());
    EXPECT_EQ(match, TrainerMatch::ExactMd5);
    EXPECT_STREQ(ToString(TrainerMatch::TitleGroup), "title group");
    // A value outside the named ones still gets a printable text.
    EXPECT_STREQ(ToString(TrainerMatch(9)), "none");
}

// Once a disk is identified its trainer comes into an empty lock store, switched off and with fresh ids;
// a store that holds locks keeps them (and its file) and only hears that a trainer exists; a trainer
// that cannot be read changes nothing; each document is looked up once, when its digest is known.
TEST(TrainerFile, AnIdentifiedDiskBringsItsTrainerOnlyIntoAnEmptyStore)
{
    vsl::test::TempFolder dir;
    const fs::path trainers = dir / "trainers";
    fs::create_directories(trainers);
    WriteTrainerFile(
        trainers / "0123abcd.json",
        fmt::format(R"({{"title":"Game","entries":[{},{}]}})",
                    R"({"id":"X9","enabled":true,"mode":"block","anchor":{"kind":"absolute","addr":"0x00002000"}})",
                    kGoodEntry));
    WriteTrainerFile(trainers / "group.json", R"({"identity":{"tosecTitleGroupId":"77"},"entries":[]})");
    // Load refuses this file because its entries value is not an array. No case below asks for the
    // digest feed, so it is there only to be passed over.
    WriteTrainerFile(trainers / "broken.json", R"({"identity":{"md5":"feed"},"entries":5})");
    // Found by its name, so the look-up succeeds and the failure comes on loading, which is the
    // case the feed0000 row needs.
    WriteTrainerFile(trainers / "feed0000.json", "{ not json");
    const fs::path lockFile = dir / "memory_locks.json";
    // The lock store's own file is a bare array of entries, without the object that wraps a
    // trainer's. This lock has no enabled key and is read as switched off, which the loop over the
    // entries below relies on.
    const std::string ownLocks = R"([{"id":"L001","mode":"block","anchor":{"kind":"absolute","addr":"0x00000100"}}])";

    const struct {
        const char* md5;
        const char* titleGroup;
        bool ownLocksFirst;  // the store already holds a lock of the user's
        const char* line;    // the log sentence after the folder's path
        size_t entries;      // locks in the store afterwards
    } cases[] = {
        {"0123ABCD", "", false, "0123abcd.json (exact md5 match) - 2 entries, all disabled.", 2},
        {"0123abcd", "", true,
         "0123abcd.json matches this disk (exact md5), but memory locks are already set - open it from the Trainer "
         "window to replace them.",
         1},
        {"99", "77", false, "group.json (title group match) - 0 entries, all disabled.", 0},
        {"feed0000", "", false, "", 0},  // refused: see below
        {"55", "", false, "", 0},        // no trainer for this disk
    };
    for (const auto& c : cases) {
        // Each case starts without a lock file, or the locks saved by the case before would still
        // be there.
        fs::remove(lockFile);
        MemoryLocks locks(lockFile.string());
        if (c.ownLocksFirst) {
            vsl::test::WriteText(lockFile, ownLocks);
            std::string error;
            ASSERT_TRUE(locks.Load(error)) << error;
        }
        // An absent file is recorded as empty text, and the later comparison reads it the same
        // way, so a look-up that loads nothing may not leave new text in the file either.
        const std::string before = fs::exists(lockFile) ? vsl::test::ReadText(lockFile) : "";
        // A new discovery for each case, since it remembers the documents it has looked up and
        // every case uses document 1.
        TrainerDiscovery discovery(trainers.string());
        // Not identified yet: nothing looked up, and the document is looked up once its digest is known.
        EXPECT_FALSE(discovery.DiskIdentified(1, "", c.titleGroup, locks).found) << c.md5;
        const TrainerDiscovery::Report report = discovery.DiskIdentified(1, c.md5, c.titleGroup, locks);
        // Must come before the test for an empty line: this row's line is empty too, but it
        // expects a found trainer that failed to load, not silence.
        if (std::string(c.md5) == "feed0000") {
            EXPECT_TRUE(report.failed);
            EXPECT_EQ(report.line.rfind(fmt::format("Trainer: found {} for this disk but could not load it: ",
                                                    (trainers / "feed0000.json").string()),
                                        0),
                      0u)
                << report.line;
        } else if (std::string(c.line).empty()) {
            EXPECT_FALSE(report.found) << c.md5;
            EXPECT_EQ(report.line, "");
        } else {
            const bool loaded = !c.ownLocksFirst;
            EXPECT_EQ(report.loaded, loaded) << c.md5;
            // The row's sentence starts with the file name, so joining it to the folder gives the
            // full path followed by the rest of the sentence. Only a trainer that was taken gets
            // the word "loaded" in front.
            EXPECT_EQ(report.line, fmt::format("Trainer: {}{}", loaded ? "loaded " : "", (trainers / c.line).string()))
                << c.md5;
        }
        ASSERT_EQ(locks.Entries().size(), c.entries) << c.md5;
        if (!report.loaded) {
            EXPECT_EQ(fs::exists(lockFile) ? vsl::test::ReadText(lockFile) : "", before) << c.md5;
            if (c.ownLocksFirst) {
                EXPECT_EQ(locks.Entries()[0].id, "L001");
            }
        }
        for (const LockEntry& entry : locks.Entries()) {
            EXPECT_EQ(entry.enabled, false) << c.md5;
            if (report.loaded) {
                EXPECT_NE(entry.id, "X9") << "ids in a trainer are not kept";
            }
        }
        if (report.loaded) {
            // A second store reads the file afresh, so this checks what reached the disk and not
            // what the first store has in memory. It holds for the group trainer with no entries
            // as well.
            MemoryLocks reread(lockFile.string());
            std::string error;
            ASSERT_TRUE(reread.Load(error)) << error;
            EXPECT_EQ(reread.Entries().size(), c.entries) << "the store saved what it took";
        }
        // The same document again: no second look-up, even into a store emptied since.
        locks.Clear();
        EXPECT_FALSE(discovery.DiskIdentified(1, c.md5, c.titleGroup, locks).found) << c.md5;
        EXPECT_TRUE(locks.Entries().empty());
    }
}

// An unsupported cheat is skipped and counted, while a malformed number refuses the whole file.
TEST(TrainerFile, CheatFilesBecomeSetLocksAndTheRestIsCounted)
{
    vsl::test::TempFolder dir;
    struct Lock {
        uint32_t address;
        uint32_t value;
        uint8_t size;
        std::string desc;
    };
    // Without a cheats key the numbering ends at the first gap, so cheat5 after cheat2 is not
    // read; with cheats = 3 a missing cheat1 is stepped over. A repeat count of 3 from address
    // 256, adding 2 to the address and 1 to the value, gives 0x100, 0x102 and 0x104 with 5, 6 and
    // 7. A leading 0 means octal, so 010 is 8. When a key comes twice the later value holds, and a
    // value of 300 is kept whole even at size 1.
    const struct {
        const char* text;
        std::string error;  // empty: imported
        int skipped;        // -1: not written
        std::vector<Lock> locks;
    } cases[] = {
        {"cheats = 2\ncheat0_address = 16\ncheat0_value = 5\ncheat0_desc = \"Lives\"\ncheat1_address = 1\n"
         "cheat1_cheat_type = 2\n",
         "",
         1,
         {{16, 5, 1, "Lives"}}},
        {"cheat0_address = 1\ncheat0_memory_search_size = 2\n",
         "all 1 cheat(s) use features with no Amiga equivalent",
         1,
         {}},
        {"cheat0_address = 1\ncheat1_address = 2\ncheat2_address = 3\ncheat5_address = 6\n",
         "",
         0,
         {{1, 0, 1, "cheat 0"}, {2, 0, 1, "cheat 1"}, {3, 0, 1, "cheat 2"}}},
        {"cheats = 3\ncheat0_address = 1\ncheat2_address = 3\ncheat2_desc =\n",
         "",
         0,
         {{1, 0, 1, "cheat 0"}, {3, 0, 1, "cheat 2"}}},
        {"cheats = -1\ncheat0_address = 1\n", "no usable cheats found", 0, {}},
        {"cheat0_address = 256\ncheat0_value = 5\ncheat0_desc = Gold\ncheat0_repeat_count = 3\n"
         "cheat0_repeat_add_to_address = 2\ncheat0_repeat_add_to_value = 1\n",
         "",
         0,
         {{0x100, 5, 1, "Gold [1/3]"}, {0x102, 6, 1, "Gold [2/3]"}, {0x104, 7, 1, "Gold [3/3]"}}},
        {"cheat0_address = 1\ncheat0_repeat_count = -4\ncheat0_desc = One\n", "", 0, {{1, 0, 1, "One"}}},
        {"cheat0_address = \"0x1F\"\ncheat1_address = 010\ncheat2_address = 0xFFFFFFFF\n",
         "",
         0,
         {{0x1F, 0, 1, "cheat 0"}, {8, 0, 1, "cheat 1"}, {0xFFFFFFFF, 0, 1, "cheat 2"}}},
        {"cheat0_address = 4294967295\ncheat0_value = -1\ncheat0_memory_search_size = 5\n",
         "",
         0,
         {{0xFFFFFFFF, 0xFFFFFFFF, 4, "cheat 0"}}},
        // A number that is not whole or not 32 bits is refused, where it used to import a cheat at its
        // first digits or at address 0.
        {"cheat0_address = 0x1234junk\n",
         "cheat0_address must be a whole number from -2147483648 to 4294967295, not \"0x1234junk\"",
         -1,
         {}},
        {"cheat0_address = 4294967296\n",
         "cheat0_address must be a whole number from -2147483648 to 4294967295, not \"4294967296\"",
         -1,
         {}},
        {"cheat0_address = 1234567890123456789012345678901234567890123\n",
         "cheat0_address must be a whole number from -2147483648 to 4294967295, not "
         "\"1234567890123456789012345678901234567890\"",
         -1,
         {}},
        {"cheat0_address = 1\ncheat0_value = 1e3\n",
         "cheat0_value must be a whole number from -2147483648 to 4294967295, not \"1e3\"",
         -1,
         {}},
        {"cheat0_address = 1\ncheat0_value = -2147483649\n",
         "cheat0_value must be a whole number from -2147483648 to 4294967295, not \"-2147483649\"",
         -1,
         {}},
        {"cheats = 12abc\ncheat0_address = 1\n",
         "cheats must be a whole number from -2147483648 to 4294967295, not \"12abc\"",
         -1,
         {}},
        {"cheat0_address = 1\ncheat0_repeat_count = \n",
         "cheat0_repeat_count must be a whole number from -2147483648 to 4294967295, not \"\"",
         -1,
         {}},
        {"cheat0_address = 1\ncheat0_cheat_type = 0x\n",
         "cheat0_cheat_type must be a whole number from -2147483648 to 4294967295, not \"0x\"",
         -1,
         {}},
        {"cheat0_address = 1\ncheat0_value = 1\ncheat0_value = 2\ncheat0_memory_search_size = 5\n",
         "",
         0,
         {{1, 2, 4, "cheat 0"}}},
        {"cheat0_address = 2\ncheat0_value = 300\n", "", 0, {{2, 300, 1, "cheat 0"}}},
        {"# only comments\n\n", "no key = value pairs found - is this a .cht file?", -1, {}},
        {"cheats = 2000000000\ncheat0_address = 1\ncheat0_repeat_count = 2000000000\n",
         "the file asks for more than 100000 locks",
         -1,
         {}},
    };
    for (const auto& c : cases) {
        const std::string path = WriteTrainerFile(dir / "Game.cht", c.text);
        std::string error;
        // ImportCht writes the count only once it has got through the cheats, so -1 surviving the
        // call shows that it gave up earlier. A file with no usable cheat is an error that still
        // reports its count.
        int skipped = -1;
        const std::optional<TrainerDoc> doc = TrainerFile::ImportCht(path, error, &skipped);
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(skipped, c.skipped) << c.text;
        // Unlike Load, an import never gives a document and an error together.
        ASSERT_EQ(doc.has_value(), c.error.empty()) << c.text;
        if (!doc) continue;
        // The title is the file's name without its extension, which is why every row is written as
        // Game.cht.
        EXPECT_EQ(doc->title, "Game");
        EXPECT_EQ(doc->notes, "Imported from Game.cht");
        // Has to stop the test on a mismatch, because the loop indexes both lists by the expected
        // count. The locks must also come in the order of the cheats and their repeats.
        ASSERT_EQ(doc->entries.size(), c.locks.size()) << c.text;
        for (size_t i = 0; i < c.locks.size(); ++i) {
            const LockEntry& entry = doc->entries[i];
            EXPECT_EQ(entry.mode, LockMode::Set);
            EXPECT_EQ(entry.anchor.kind, AnchorKind::Absolute);
            EXPECT_EQ(entry.anchor.addr, c.locks[i].address) << c.text;
            EXPECT_EQ(entry.value, c.locks[i].value) << c.text;
            EXPECT_EQ(entry.size, c.locks[i].size) << c.text;
            EXPECT_EQ(entry.desc, c.locks[i].desc) << c.text;
            // Imported locks arrive switched off, as those of a discovered trainer do.
            EXPECT_FALSE(entry.enabled);
        }
    }
    std::string error;
    // The skipped count is optional, so the call passes null for it here.
    EXPECT_FALSE(TrainerFile::ImportCht((dir / "none.cht").string(), error, nullptr));
    EXPECT_EQ(error, fmt::format("cannot open {}", (dir / "none.cht").string()));
}

}  // namespace
