/*
 * Checks how the catalogue reads its JSON file, indexes roms by hash and reports how a load ended.
 * Each test writes its input below a scratch folder of its own, starts a load and calls Shutdown
 * before looking at the results, because the load may still be running when InitializeFrom
 * returns. One test puts well-formed and odd records through lookups and counts, one covers the
 * folder search and repeated starts, and one runs a table of inputs that yield no entries. Log
 * lines are compared along with state, so changing a message's wording breaks these tests.
 */
#include "core/identify/TosecManager.h"
#include "tests/disk_import/TestImages.h"
#include "tests/gfx/LevelLogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace vsl::core {
namespace {

// A folder holding "tosec/tosec.json" with the given text; the catalogue loads from it.
void WriteCatalogue(const std::filesystem::path& base, const std::string& text)
{
    // An ofstream creates a file but no folders, so they have to exist first.
    std::filesystem::create_directories(base / "tosec");
    // The unnamed stream is closed at the end of this statement, so the whole text is on disk
    // before a load starts.
    std::ofstream(base / "tosec" / "tosec.json", std::ios::binary) << text;
}

// Runs one load to its end: Shutdown joins the loading work, and only then is the state read.
// IsLoaded means that the attempt has finished, not that entries were found, so missing and broken
// catalogues pass here too.
void Load(TosecManager& catalogue, const std::filesystem::path& base)
{
    catalogue.InitializeFrom(base);
    catalogue.Shutdown();
    ASSERT_TRUE(catalogue.IsLoaded());
}

// The delimiter j is needed because names such as "Game One (1990)(Maker)" contain a parenthesis
// followed by a quote, which would end a plain raw string. The md5 made of ones stands in two
// games on purpose, for the duplicate check.
const char* const kGames = R"j([
  {"name": "Game One (1990)(Maker)", "Title": "", "description": "first", "Category": "Games",
   "Year": "1990", "Publisher": "Maker", "Verified": true, "Cracked": "yes", "TrainerCount": 3,
   "Media": ["Disk 1", 5, "Disk 2"], "TitleGroupId": "g1", "Download URL": "http://127.0.0.1/one.zip",
   "roms": [
     {"name": "Game One (Disk 1 of 2).adf", "size": "901120", "crc": "AABBCCDD",
      "md5": "  0123456789ABCDEF0123456789ABCDEF\t", "sha1": "00112233445566778899AABBCCDDEEFF00112233"},
     {"name": "Game One (Disk 2 of 2).adf", "size": 901120, "md5": "11111111111111111111111111111111", "sha1": ""},
     {"name": "No md5.adf", "sha1": "ffffffffffffffffffffffffffffffffffffffff"},
     {"name": "Empty md5.adf", "md5": ""}
   ]},
  {"name": "Raw name", "Title": "Shown Title", "TrainerCount": 3.0, "Media": "Disk",
   "roms": [{"name": "later.adf", "md5": "11111111111111111111111111111111"}]},
  {"name": "No roms"},
  {"name": "Roms not an array", "roms": {"md5": "22222222222222222222222222222222"}},
  "not an object",
  {"name": "Counts", "TrainerCount": "3", "roms": [{"name": "c1", "md5": "33333333333333333333333333333333"}]},
  {"name": "Bool count", "TrainerCount": true, "roms": [{"name": "c2", "md5": "44444444444444444444444444444444"}]}
])j";

TEST(TosecCatalogue, LoadsGamesAndIndexesTheirRoms)
{
    test::ScratchDir dir;
    WriteCatalogue(dir.Path(), kGames);
    test::LevelLogCapture log;
    TosecManager catalogue;
    EXPECT_FALSE(catalogue.IsLoaded());
    EXPECT_EQ(catalogue.FindByMD5("11111111111111111111111111111111"), nullptr) << "before the load";
    Load(catalogue, dir.Path());
    EXPECT_TRUE(log.Has(LogLevel::Info, "TosecManager: Loading tosec.json from " + dir.Path().string()));
    // The two numbers count different things. Each of the seven array elements is a game, even the
    // bare string and the games without usable roms. Mapped roms are those with a non-empty md5:
    // two of Game One, then later.adf, c1 and c2, with the repeated md5 counted both times.
    EXPECT_TRUE(log.Has(LogLevel::Info, "TosecManager: Finished loading. Games: 7, ROMs mapped: 5"));
    EXPECT_EQ(catalogue.Outcome(), TosecManager::LoadOutcome::Loaded);

    // Keys are trimmed and lower-cased; the stored text keeps its case.
    for (const char* query : {"0123456789abcdef0123456789abcdef", "0123456789ABCDEF0123456789abcdef",
                              " \r\n0123456789abcdef0123456789abcdef\t"}) {
        const TosecEntry* one = catalogue.FindByMD5(query);
        ASSERT_NE(one, nullptr) << query;
        EXPECT_EQ(one->md5, "0123456789ABCDEF0123456789ABCDEF");
        EXPECT_EQ(one->title, "Game One (1990)(Maker)") << "empty Title falls back to name";
        EXPECT_EQ(one->romName, "Game One (Disk 1 of 2).adf");
        EXPECT_EQ(one->size, "901120");
        EXPECT_EQ(one->crc, "AABBCCDD");
        EXPECT_EQ(one->description, "first");
        EXPECT_EQ(one->downloadUrl, "http://127.0.0.1/one.zip");
        EXPECT_TRUE(one->verified);
        EXPECT_FALSE(one->cracked) << "a string is no boolean";
        EXPECT_EQ(one->trainerCount, 3);
        // The number 5 between the two strings is dropped without losing its neighbours.
        EXPECT_EQ(one->media, (std::vector<std::string>{"Disk 1", "Disk 2"}));
        EXPECT_EQ(one->titleGroupId, "g1");
    }
    EXPECT_TRUE(log.Has(LogLevel::Info, "TosecManager: Match found for MD5 '0123456789abcdef0123456789abcdef'"));
    // Compares pointers: both indexes must lead to the same entry object. The file has this sha1
    // in upper case, so its key is lower-cased as well.
    EXPECT_EQ(catalogue.FindBySHA1("00112233445566778899aabbccddeeff00112233"),
              catalogue.FindByMD5("0123456789abcdef0123456789abcdef"));
    // The md5 decides whether a rom is taken in at all; without one, even a valid sha1 is not
    // indexed.
    EXPECT_EQ(catalogue.FindBySHA1("ffffffffffffffffffffffffffffffffffffffff"), nullptr) << "rom without md5";
    EXPECT_EQ(catalogue.FindBySHA1(""), nullptr) << "an empty sha1 is not indexed";
    // Blanks trim to an empty key, which matches nothing although one rom in the file has an empty
    // md5.
    EXPECT_EQ(catalogue.FindByMD5("   "), nullptr);

    // The later rom owns a shared MD5; the key counts once.
    const TosecEntry* later = catalogue.FindByMD5("11111111111111111111111111111111");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->romName, "later.adf");
    EXPECT_EQ(later->title, "Shown Title");
    EXPECT_EQ(later->trainerCount, 0) << "3.0 is no integer";
    // Media given as a single string instead of an array yields no media.
    EXPECT_TRUE(later->media.empty());
    EXPECT_EQ(catalogue.FindByMD5("22222222222222222222222222222222"), nullptr);
    // The count is the string "3" here and the boolean true in the next check; neither is
    // converted, so both stay 0.
    EXPECT_EQ(catalogue.FindByMD5("33333333333333333333333333333333")->trainerCount, 0);
    EXPECT_EQ(catalogue.FindByMD5("44444444444444444444444444444444")->trainerCount, 0);
    // Five roms were mapped, but two share an md5, which leaves four distinct keys.
    EXPECT_EQ(catalogue.GetEntryCount(), 4u);
    EXPECT_EQ(catalogue.GetAllEntries().size(), 4u);
    EXPECT_EQ(catalogue.LoadStatus(), "TOSEC catalogue: 7 games, 4 disk images.");
}

TEST(TosecCatalogue, FoundInTheParentFolderAndLoadedOnce)
{
    test::ScratchDir dir;
    WriteCatalogue(dir.Path(),
                   R"([{"name": "P", "roms": [{"name": "p.adf", "md5": "55555555555555555555555555555555"}]}])");
    std::filesystem::create_directories(dir.Path() / "work");
    TosecManager catalogue;
    // "work" holds no catalogue itself, so the load has to go up one level to find it.
    catalogue.InitializeFrom(dir.Path() / "work");
    catalogue.InitializeFrom(dir.Path() / "elsewhere");  // a second start while the first runs or is unjoined
    catalogue.Shutdown();
    ASSERT_TRUE(catalogue.IsLoaded());
    EXPECT_NE(catalogue.FindByMD5("55555555555555555555555555555555"), nullptr);
    // A later start after the join finds the catalogue loaded and reads nothing again.
    std::filesystem::remove_all(dir.Path() / "tosec");
    catalogue.InitializeFrom(dir.Path() / "work");
    catalogue.Shutdown();
    // The file has been deleted by now, so this entry can only be the one kept from the first
    // load.
    EXPECT_EQ(catalogue.GetEntryCount(), 1u);
}

TEST(TosecCatalogue, MissingOrBrokenCataloguesEndLoadedAndEmpty)
{
    struct Case {
        const char* what;
        const char* text;  // null: no file at all; "<dir>": a folder in its place
        LogLevel level;
        const char* line;
        TosecManager::LoadOutcome outcome;
        // Only the beginning of the status, compared with starts_with, so a row need not spell out
        // the details that may follow.
        const char* status;
    };
    const Case cases[] = {
        {"missing", nullptr, LogLevel::Warning, "TosecManager: 'tosec/tosec.json' not found.",
         TosecManager::LoadOutcome::Missing, "No TOSEC catalogue: put one at 'tosec/tosec.json'"},
        {"object at top", R"({"name": "x", "roms": []})", LogLevel::Error, "TosecManager: tosec.json is not an array",
         TosecManager::LoadOutcome::NotArray, "The TOSEC catalogue is not an array"},
        {"syntax error", R"([{"name": "x", "roms": [})", LogLevel::Error,
         "TosecManager: Exception while loading JSON: ", TosecManager::LoadOutcome::Malformed,
         "The TOSEC catalogue is damaged and was not loaded: "},
        {"trailing text", R"([] [])", LogLevel::Error, "TosecManager: Exception while loading JSON: ",
         TosecManager::LoadOutcome::Malformed, "The TOSEC catalogue is damaged"},
        {"folder in its place", "<dir>", LogLevel::Error, "TosecManager: Could not open tosec.json",
         TosecManager::LoadOutcome::Unreadable, "The TOSEC catalogue could not be opened."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDir dir;
        // The search also looks in the parent folder. Loading from "sub" makes that parent this
        // test's own scratch folder, so a stray catalogue elsewhere cannot turn up in the
        // "missing" case.
        std::filesystem::create_directories(dir.Path() / "sub");
        // The null check comes first because a std::string must not be built from a null pointer.
        // A folder at the file's path exists but cannot be read, which must give Unreadable and
        // not Missing.
        if (c.text && std::string(c.text) == "<dir>")
            std::filesystem::create_directories(dir.Path() / "sub" / "tosec" / "tosec.json");
        else if (c.text)
            WriteCatalogue(dir.Path() / "sub", c.text);
        // Created before the load so that its messages are captured.
        test::LevelLogCapture log;
        TosecManager catalogue;
        Load(catalogue, dir.Path() / "sub");
        EXPECT_TRUE(log.Has(c.level, c.line));
        EXPECT_EQ(catalogue.GetEntryCount(), 0u);
        EXPECT_TRUE(catalogue.GetAllEntries().empty());
        EXPECT_EQ(catalogue.Outcome(), c.outcome);
        EXPECT_TRUE(catalogue.LoadStatus().starts_with(c.status)) << catalogue.LoadStatus();
    }
}

}  // namespace
}  // namespace vsl::core
