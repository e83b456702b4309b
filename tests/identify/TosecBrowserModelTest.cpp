/*
 * Writes a small JSON catalogue into a scratch directory, loads it, and checks what the browser
 * model shows for given filters, sorts and selections. Most checks go through one helper that sets
 * a filter, refreshes the model from the catalogue and reads the rows back as label texts. Each
 * test gets its own fixture object, but the steps inside a test share one model, so filter, sort
 * order and selection carry over from step to step. The last test needs no catalogue, because it
 * calls the static text helpers directly.
 */
#include "core/identify/TosecBrowserModel.h"
#include "core/identify/TosecManager.h"
#include "tests/disk_import/TestImages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace vsl::core {
namespace {

using Labels = std::vector<std::string>;

// A catalogue of our own with the cases the filters and the sort tell apart: every kind of year
// text, media lists that do and do not name their disk count, each kind of scene group (one
// crack group on an entry that is not cracked), and one value of each option list apiece.
class TosecBrowser : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so every test starts from a freshly written and loaded
    // catalogue and a new model.
    void SetUp() override
    {
        // The directory has to exist first, since an ofstream creates the file but not its parent
        // directories.
        std::filesystem::create_directories(dir.Path() / "tosec");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the catalogue reads the file. The raw string needs its own delimiter j: the names
        // contain a closing bracket followed by a quote, as in "Zool (1992)(Gremlin)", which would
        // end a plain raw string early.
        std::ofstream(dir.Path() / "tosec" / "tosec.json") << R"j([
          {"name": "Zool (1992)(Gremlin)", "Title": "Zool", "Year": "1992", "Publisher": "Gremlin", "Verified": true,
           "Category": "Games", "Language": "en", "Region": "EU", "System": "OCS", "Video": "PAL",
           "Cracked": true, "CrackGroup": "Skid Row", "Trained": true, "TrainerGroup": "Quartex",
           "roms": [{"name": "Zool (1992)(Gremlin)(Disk 1 of 2).adf", "md5": "AA01"}],
           "Media": ["Disk 1 of 2"], "Download URL": "https://files.example/zool.zip?x=1.adf"},
          {"name": "Alien Breed (1991)(Team17)", "Title": "Alien Breed", "Year": "1991", "Publisher": "Team17",
           "Category": "Games", "Language": "de", "CrackGroup": "Skid Row", "ReleaseGroup": "Team17 Crew",
           "Media": ["Disk A", "Disk B"], "roms": [{"name": "Alien Breed (1991)(Team17).adf", "md5": "aa02"}]},
          {"name": "Bad One (1990)(Gremlin)", "Title": "Bad One", "Year": "1990", "Publisher": "Gremlin",
           "Language": "en", "BadDump": true, "roms": [{"name": "Bad One (1990)(Gremlin)[b].adf", "md5": "aa03"}]},
          {"name": "Infected (19xx)(Nobody)", "Title": "Infected", "Year": "19xx", "VirusInfected": true,
           "roms": [{"name": "Infected[v].adf", "md5": "aa04"}]},
          {"name": "", "roms": [{"name": "untitled.adf", "md5": "aa05", "size": "1"}], "Media": ["Disk 1 of 6"]},
          {"name": "Mega Demo (198x)(Fairlight)", "Title": "Mega Demo", "Year": "198x", "Demo": "demo",
           "Category": "Demos", "Language": "en", "Video": "NTSC", "ReleaseGroup": "Fairlight",
           "Hacked": true, "HackGroup": "Crackers", "roms": [{"name": "Mega Demo.adf", "md5": "aa06"}]},
          {"name": "aardvark", "Title": "aardvark", "Year": "????", "Overdump": true, "Modified": true,
           "ModGroup": "Mods Inc", "Media": ["Side 1", "Side 2", "Side 3", "Side 4"],
           "roms": [{"name": "aardvark.adf", "md5": "aa07"}]},
          {"name": "Year Range", "Title": "Year Range", "Year": "1987-03", "AlternateDump": true,
           "Media": ["Disk x of y", "Disk 1 of 3"], "roms": [{"name": "Year Range.adf", "md5": "aa08"}]},
          {"name": "Short", "Title": "Short", "Year": "93", "Language": "en", "Region": "US", "System": "AGA",
           "Video": "NTSC", "Trained": true, "TrainerGroup": "Fairlight", "Media": ["A", "B", "C", "D"],
           "roms": [{"name": "Short.adf", "md5": "aa09"}]}
        ])j";
        // The count below and every later Refresh read the catalogue after Shutdown, so its
        // entries must outlast that call.
        catalogue.InitializeFrom(dir.Path());
        catalogue.Shutdown();
        // A fatal failure in SetUp makes the framework skip the test body, so a catalogue that did
        // not load is reported here with its status and not as a long run of wrong labels.
        ASSERT_EQ(catalogue.GetEntryCount(), 9u) << catalogue.LoadStatus();
    }

    // SetFilter must come before Refresh, and Rows is read only after both. The rows are pointers
    // to entries, so the labels are built as separate strings that stay comparable when the model
    // changes later. Some callers ignore the result and use the call only to put the model into a
    // known state.
    Labels Shown(const TosecBrowserFilter& filter)
    {
        model.SetFilter(filter);
        model.Refresh(catalogue);
        Labels labels;
        for (const TosecEntry* entry : model.Rows()) labels.push_back(TosecBrowserModel::RowLabel(*entry));
        return labels;
    }

    // Members are destroyed in reverse order: the model goes first, then the catalogue it was
    // refreshed from, then the directory.
    test::ScratchDir dir;
    TosecManager catalogue;
    TosecBrowserModel model;
};

TEST_F(TosecBrowser, EveryFilterPicksItsRows)
{
    // Members a filter does not name keep their defaults, and by default bad and infected dumps
    // are hidden. A case that expects "Bad One" or "Infected" therefore has to switch that box off
    // itself.
    struct Case {
        const char* what;
        TosecBrowserFilter filter;
        Labels labels;
    };
    // Shown in title order: byte-wise, so the untitled entry (named by its ROM) comes first and
    // the lower-case title last.
    const Labels everything = {"untitled.adf (1/6)", "Alien Breed", "Bad One", "Infected", "Mega Demo", "Short",
                               "Year Range (1/3)",   "Zool (1/2)",  "aardvark"};
    const Case cases[] = {
        {"defaults hide bad and infected dumps",
         {},
         {"untitled.adf (1/6)", "Alien Breed", "Mega Demo", "Short", "Year Range (1/3)", "Zool (1/2)", "aardvark"}},
        {"nothing hidden", {.hideBadDumps = false, .hideVirusInfected = false}, everything},
        {"search in capitals finds the title", {.search = "ZOOL"}, {"Zool (1/2)"}},
        {"search finds the publisher", {.search = "gremlin", .hideBadDumps = false}, {"Bad One", "Zool (1/2)"}},
        {"search finds the release group", {.search = "team17 crew"}, {"Alien Breed"}},
        {"search does not look at scene groups", {.search = "skid"}, {}},
        {"search does not run from one field into the next", {.search = "breed alien"}, {}},
        {"publisher", {.publisher = "GREM", .hideBadDumps = false}, {"Bad One", "Zool (1/2)"}},
        {"publisher keeps its trailing space", {.publisher = "Gremlin ", .hideBadDumps = false}, {}},
        {"lower year only: 19xx, 198x and 1987-03 read as 19, 198 and 1987",
         {.yearMin = "1990", .hideBadDumps = false, .hideVirusInfected = false},
         {"untitled.adf (1/6)", "Alien Breed", "Bad One", "Short", "Zool (1/2)", "aardvark"}},
        {"upper year only",
         {.yearMax = "1990", .hideBadDumps = false, .hideVirusInfected = false},
         {"untitled.adf (1/6)", "Bad One", "Infected", "Mega Demo", "Short", "Year Range (1/3)", "aardvark"}},
        {"letters as years act as 0 and 9999",
         {.yearMin = "abc", .yearMax = "xyz", .hideBadDumps = false, .hideVirusInfected = false},
         everything},
        {"category", {.categoryIndex = 1}, {"Mega Demo"}},
        {"language", {.languageIndex = 2}, {"Mega Demo", "Short", "Zool (1/2)"}},
        {"region", {.regionIndex = 2}, {"Short"}},
        {"system", {.systemIndex = 2}, {"Zool (1/2)"}},
        {"video", {.videoIndex = 1}, {"Mega Demo", "Short"}},
        {"an index outside its list is no filter",
         {.categoryIndex = 7, .languageIndex = -1},
         {"untitled.adf (1/6)", "Alien Breed", "Mega Demo", "Short", "Year Range (1/3)", "Zool (1/2)", "aardvark"}},
        {"one disk (no media counts as one)", {.diskCountIndex = 1}, {"Mega Demo"}},
        {"two disks: numbered or two media texts", {.diskCountIndex = 2}, {"Alien Breed", "Zool (1/2)"}},
        {"three disks: an unreadable count is passed over", {.diskCountIndex = 3}, {"Year Range (1/3)"}},
        {"four media texts without a count", {.diskCountIndex = 4}, {"Short", "aardvark"}},
        {"five or more", {.diskCountIndex = 5}, {"untitled.adf (1/6)"}},
        {"verified only", {.verifiedOnly = true}, {"Zool (1/2)"}},
        {"demo only", {.demoOnly = true}, {"Mega Demo"}},
        {"with a download", {.hasDownloadOnly = true}, {"Zool (1/2)"}},
        {"cracked: the flag, not the group", {.needCracked = true}, {"Zool (1/2)"}},
        {"trained", {.needTrained = true}, {"Short", "Zool (1/2)"}},
        {"cracked and trained: all ticked boxes", {.needCracked = true, .needTrained = true}, {"Zool (1/2)"}},
        {"hacked", {.needHacked = true}, {"Mega Demo"}},
        {"modified", {.needModified = true}, {"aardvark"}},
        {"every hide box",
         {.hideOverdumps = true, .hideAlternateDumps = true},
         {"untitled.adf (1/6)", "Alien Breed", "Mega Demo", "Short", "Zool (1/2)"}},
        {"any kind of group: a crack group without the flag counts",
         {.selectedGroups = {"Skid Row"}},
         {"Alien Breed", "Zool (1/2)"}},
        {"any kind of group: a release group counts", {.selectedGroups = {"Fairlight"}}, {"Mega Demo", "Short"}},
        {"ticked groups are any-of", {.selectedGroups = {"Fairlight", "Mods Inc"}}, {"Mega Demo", "Short", "aardvark"}},
        {"trainer groups only", {.groupTypeIndex = 2, .selectedGroups = {"Fairlight"}}, {"Short"}},
        {"crack groups only", {.groupTypeIndex = 1, .selectedGroups = {"Fairlight"}}, {}},
        {"no match", {.search = "nothing like it"}, {}},
    };
    // All cases run on the same model, so each filter has to replace the one before it completely;
    // a leftover setting would show up as missing rows in a later case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Shown(c.filter), c.labels);
        // The total counts the catalogue and not the rows, so it stays at nine even when a filter
        // matches nothing.
        EXPECT_EQ(model.TotalEntries(), 9u);
    }
}

TEST_F(TosecBrowser, OptionListsAndTheGroupListBox)
{
    // Called for its effect: the option lists exist once the model has been refreshed.
    Shown({});
    ASSERT_TRUE(model.OptionsBuilt());
    const TosecBrowserOptions& o = model.Options();
    // Slot 0 holds the "All" text, so real values start at 1, in sorted order. The group lists
    // further down have no such line, because groups are ticked by name and not by index.
    EXPECT_EQ(o.categories, (Labels{"All Categories", "Demos", "Games"}));
    EXPECT_EQ(o.languages, (Labels{"All Languages", "de", "en"}));
    EXPECT_EQ(o.regions, (Labels{"All Regions", "EU", "US"}));
    EXPECT_EQ(o.systems, (Labels{"All Systems", "AGA", "OCS"}));
    EXPECT_EQ(o.videos, (Labels{"All Video Modes", "NTSC", "PAL"}));
    EXPECT_EQ(o.crackGroups, (Labels{"Skid Row"})) << "Alien Breed's group is not listed: it is not cracked";
    EXPECT_EQ(o.trainerGroups, (Labels{"Fairlight", "Quartex"}));
    EXPECT_EQ(o.hackGroups, (Labels{"Crackers"}));
    EXPECT_EQ(o.modGroups, (Labels{"Mods Inc"}));
    EXPECT_EQ(o.allGroups, (Labels{"Crackers", "Fairlight", "Mods Inc", "Quartex", "Skid Row", "Team17 Crew"}))
        << "each name once, release groups included";

    // The list box offers the groups the other filters still reach, narrowed by its own search
    // (which never changes the rows).
    EXPECT_EQ(Shown({.search = "zool"}), (Labels{"Zool (1/2)"}));
    // With the search on "zool" one entry is reached, and it brings both its crack group and its
    // trainer group, as no kind is chosen.
    EXPECT_EQ(model.GroupChoices(""), (Labels{"Quartex", "Skid Row"}));
    EXPECT_EQ(model.GroupChoices("SKID"), (Labels{"Skid Row"}));
    EXPECT_EQ(model.Rows().size(), 1u);
    // A trainer-kind list: only the trainer groups of the reached entries.
    EXPECT_EQ(Shown({.groupTypeIndex = 2}).size(), 7u);
    // Choosing a kind without ticking a group removes no rows: seven are the nine entries less the
    // bad and the infected dump. "Fairlight" is here through "Short", which names it as trainer
    // group; "Mega Demo" has it only as release group.
    EXPECT_EQ(model.GroupChoices(""), (Labels{"Fairlight", "Quartex"}));
    // Nothing reached: every group of the kind is offered.
    EXPECT_EQ(Shown({.search = "nothing like it"}), Labels{});
    EXPECT_TRUE(model.PresentGroups().empty());
    EXPECT_EQ(model.GroupChoices(""), o.allGroups);

    // Another kind empties the ticked groups; the same kind keeps them.
    const TosecBrowserFilter ticked{.groupTypeIndex = 1, .selectedGroups = {"Skid Row"}};
    // WithGroupType returns a new filter and leaves its argument alone, so the same ticked filter
    // serves both calls. A tick carried over to another kind could name a group that kind does not
    // have and so empty the rows, as the "crack groups only" case shows.
    EXPECT_EQ(TosecBrowserModel::WithGroupType(ticked, 1), ticked);
    const TosecBrowserFilter other = TosecBrowserModel::WithGroupType(ticked, 3);
    EXPECT_EQ(other.groupTypeIndex, 3);
    EXPECT_TRUE(other.selectedGroups.empty());
}

TEST_F(TosecBrowser, SortSelectionAndSelectEntry)
{
    // Switches off the two boxes that are on by default, which lists the whole catalogue. It is
    // also the filter SelectEntry has to leave behind further down.
    const TosecBrowserFilter all{.hideBadDumps = false, .hideVirusInfected = false};
    Shown(all);
    // Select takes a row number in the current order. By title, row 0 is the untitled entry, 1 is
    // "Alien Breed" and 2 is "Bad One".
    model.Select(2);
    ASSERT_EQ(TosecBrowserModel::RowLabel(*model.Selected()), "Bad One");
    // "Year" sorts as text: empty first, 1987-03 before 198x before 1990, "????" after the digits.
    model.Sort(TosecBrowserModel::Year, true);
    // Reads the rows as they stand. Shown would set a filter and refresh again, which could
    // disturb the sort and the selection being checked.
    const auto labels = [&] {
        Labels shown;
        for (const TosecEntry* entry : model.Rows()) shown.push_back(TosecBrowserModel::RowLabel(*entry));
        return shown;
    };
    // Compared character by character, "1987-03" precedes "198x" because '7' sorts before 'x', and
    // "1992" precedes "19xx" for the same reason. "93" follows them all, as its first digit is
    // larger.
    EXPECT_EQ(labels(), (Labels{"untitled.adf (1/6)", "Year Range (1/3)", "Mega Demo", "Bad One", "Alien Breed",
                                "Zool (1/2)", "Infected", "Short", "aardvark"}));
    // "Bad One" moved from row 2 to row 3, so the index has to be worked out again after a sort
    // while the selected entry stays the same.
    EXPECT_EQ(model.SelectedIndex(), 3) << "the selection follows its entry";
    EXPECT_EQ(model.Rows()[3], model.Selected());
    // Descending order puts "Team17" above "Gremlin". Only the top row is compared, so nothing is
    // said about the order of entries with equal publishers.
    model.Sort(TosecBrowserModel::Publisher, false);
    EXPECT_EQ(labels()[0], "Alien Breed");
    EXPECT_EQ(model.Rows()[static_cast<size_t>(model.SelectedIndex())], model.Selected());
    model.Sort(TosecBrowserModel::Title, true);
    EXPECT_EQ(labels().back(), "aardvark") << "capitals sort before small letters";

    // Any change of the filter drops the selection, even when its entry is still listed.
    Shown({.hideVirusInfected = false, .hideOverdumps = true});
    EXPECT_EQ(model.Selected(), nullptr);
    // Having no selection shows in two ways that must agree: a null entry and the index -1. Code
    // that indexes Rows has to rule out -1 before casting to size_t.
    EXPECT_EQ(model.SelectedIndex(), -1);

    // Asked for an entry by MD5 (any case): every filter goes off, even for a bad dump.
    Shown({.search = "zool", .groupTypeIndex = 1, .selectedGroups = {"Skid Row"}});
    // The catalogue holds this MD5 as "aa03". The filter is reset at once, while the selection is
    // read only after the next Refresh.
    model.SelectEntry("AA03");
    // Comparing the whole filter also covers the search text, the group kind and the ticked groups
    // set just above.
    EXPECT_EQ(model.Filter(), all);
    model.Refresh(catalogue);
    ASSERT_NE(model.Selected(), nullptr);
    EXPECT_EQ(model.Selected()->title, "Bad One");
    EXPECT_EQ(model.Rows().size(), 9u);
    EXPECT_EQ(model.Rows()[static_cast<size_t>(model.SelectedIndex())], model.Selected());
    // An MD5 no entry has: the whole catalogue, nothing selected.
    model.SelectEntry("ffff");
    // The earlier selection of "Bad One" must go too, and not linger when the new MD5 is not
    // found.
    model.Refresh(catalogue);
    EXPECT_EQ(model.Rows().size(), 9u);
    EXPECT_EQ(model.Selected(), nullptr);
}

TEST(TosecBrowserNames, DiskCountsSuffixesNumbersAndDownloadNames)
{
    // The suffix comes from the first text with readable numbers, with or without the word "Disk".
    // A total of 1 gives no suffix, and neither does a list without numbers.
    const std::pair<std::vector<std::string>, const char*> labels[] = {
        {{"Disk 2 of 3"}, "T (2/3)"},
        {{"Disk 1 of 1"}, "T"},
        {{"Disk A of B", "Disk 3 of 4"}, "T (3/4)"},
        {{"Side B"}, "T"},
        {{"2 of 2"}, "T (2/2)"},
        {{}, "T"},
    };
    for (const auto& [list, label] : labels) {
        TosecEntry entry;
        entry.title = "T";
        entry.media = list;
        EXPECT_EQ(TosecBrowserModel::RowLabel(entry), label);
    }
    // A readable "of" number wins; without one the number of media texts counts, and an empty list
    // gives 1. The number is passed on as written, so "Disk 1 of 0" gives 0, and in "Disk 1 of 6
    // of 9" the first total is taken.
    const std::pair<std::vector<std::string>, int> disks[] = {
        {{"Disk 1 of 3"}, 3},
        {{"Disk 1 of 1"}, 1},
        {{"Disk A", "Disk B"}, 2},
        {{}, 1},
        {{"Disk x of y", "Disk 1 of 2"}, 2},
        {{"Disk 1 of 0"}, 0},
        {{"Disk 1 of 6 of 9"}, 6},
    };
    for (const auto& [list, count] : disks) EXPECT_EQ(TosecBrowserModel::ParseTotalDisks(list), count);
    // Leading space and a sign are accepted, and reading stops at the first character that is not
    // a digit, so " 42x" gives 42. Text without digits gives no value, and so does a number too
    // large for an int, rather than a wrapped or clamped one.
    const std::pair<const char*, std::optional<int>> numbers[] = {
        {" 42x", 42}, {"-7", -7}, {"+3", 3}, {"abc", std::nullopt}, {"", std::nullopt}, {"99999999999", std::nullopt},
    };
    for (const auto& [text, value] : numbers) EXPECT_EQ(TosecBrowserModel::IntegerValue(text), value) << text;

    // Nine characters each become one underscore, so the length does not change. The control byte,
    // the two UTF-8 bytes, the space and the brackets pass through. In the literal, the space
    // after \xa4 also ends the hex escape.
    EXPECT_EQ(TosecBrowserModel::SanitizeFilename("a\\b/c:d*e?f\"g<h>i|j\x01\xc3\xa4 [x]"),
              "a_b_c_d_e_f_g_h_i_j\x01\xc3\xa4 [x]");
    struct Download {
        const char* rom;
        const char* url;
        const char* name;
    };
    // The name comes from the ROM and the extension from the last part of the URL path. The query
    // does not count: "get.php?file=x.zip" gives ".php". When the last part is empty or has no
    // dot, the ROM's own extension stays, and the dot in the host name must not be taken for one.
    // Characters in the ROM name that SanitizeFilename replaces become underscores here too.
    const Download downloads[] = {
        {"Game (1990).adf", "https://f.example/files/game.zip", "Game (1990).zip"},
        {"Game (1990).adf", "https://f.example/get.php?file=x.zip", "Game (1990).php"},
        {"Game (1990).adf", "https://f.example/files/", "Game (1990).adf"},
        {"Game (1990).adf", "https://f.example/files/download", "Game (1990).adf"},
        {"A/B: C?.adf", "https://f.example/a.dms", "A_B_ C_.dms"},
    };
    for (const Download& d : downloads) {
        TosecEntry entry;
        entry.romName = d.rom;
        entry.downloadUrl = d.url;
        EXPECT_EQ(TosecBrowserModel::DownloadFileName(entry), d.name) << d.url;
    }
}

}  // namespace
}  // namespace vsl::core
