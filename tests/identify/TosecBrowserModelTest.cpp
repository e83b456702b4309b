#include "core/identify/TosecBrowserModel.h"
#include "core/identify/TosecManager.h"
#include "tests/disk_import/TestImages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace vsl::core {
namespace {

// A catalogue of our own with the cases the filters and the sort tell apart.
class TosecBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.Path() / "tosec");
        std::ofstream(dir.Path() / "tosec" / "tosec.json") << R"j([
          {"name": "Zool (1992)(Gremlin)", "Title": "Zool", "Year": "1992", "Publisher": "Gremlin", "Verified": true,
           "Category": "Games", "roms": [{"name": "Zool (1992)(Gremlin)(Disk 1 of 2).adf", "md5": "AA01"}],
           "Media": ["Disk 1 of 2"], "Download URL": "https://files.example/zool.zip?x=1.adf"},
          {"name": "Alien Breed (1991)(Team17)", "Title": "Alien Breed", "Year": "1991", "Publisher": "Team17",
           "Category": "Games", "roms": [{"name": "Alien Breed (1991)(Team17).adf", "md5": "aa02"}],
           "CrackGroup": "Skid Row"},
          {"name": "Bad One (1990)(Gremlin)", "Title": "Bad One", "Year": "1990", "Publisher": "Gremlin",
           "BadDump": true, "roms": [{"name": "Bad One (1990)(Gremlin)[b].adf", "md5": "aa03"}]},
          {"name": "Infected (19xx)(Nobody)", "Title": "Infected", "VirusInfected": true,
           "roms": [{"name": "Infected[v].adf", "md5": "aa04"}]},
          {"name": "", "roms": [{"name": "untitled.adf", "md5": "aa05", "size": "1"}], "Year": "1989"}
        ])j";
        catalogue.InitializeFrom(dir.Path());
        catalogue.Shutdown();
        ASSERT_EQ(catalogue.GetEntryCount(), 5u) << catalogue.LoadStatus();
    }

    std::vector<std::string> Labels()
    {
        std::vector<std::string> labels;
        for (const TosecEntry* entry : model.Rows()) labels.push_back(TosecBrowserModel::RowLabel(*entry));
        return labels;
    }

    test::ScratchDir dir;
    TosecManager catalogue;
    TosecBrowserModel model;
};

TEST_F(TosecBrowser, FiltersAndSortPickTheRows)
{
    using Labels_ = std::vector<std::string>;
    struct Case {
        const char* what;
        TosecBrowserFilter filter;
        Labels_ labels;
    };
    TosecBrowserFilter all;
    all.hideBadDumps = false;
    all.hideVirusInfected = false;
    const Case cases[] = {
        {"defaults hide bad and infected dumps", {}, {"Alien Breed", "untitled.adf", "Zool (1/2)"}},
        {"nothing hidden", all, {"Alien Breed", "Bad One", "Infected", "untitled.adf", "Zool (1/2)"}},
        {"words in any case, groups included", {"skid ALIEN", "", "", "", false, false, true, true}, {"Alien Breed"}},
        {"publisher", {"", "grem", "", "", false, false, false, true}, {"Bad One", "Zool (1/2)"}},
        {"years", {"", "", "1990", "1991", false, false, false, false}, {"Alien Breed", "Bad One"}},
        {"verified only", {"", "", "", "", true, false, true, true}, {"Zool (1/2)"}},
        {"with a download", {"", "", "", "", false, true, true, true}, {"Zool (1/2)"}},
        {"no match", {"nothing like it", "", "", "", false, false, true, true}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.SetFilter(c.filter);
        model.Refresh(catalogue);
        EXPECT_EQ(Labels(), c.labels);
    }

    model.SetFilter(all);
    model.Refresh(catalogue);
    model.Select(1);
    ASSERT_EQ(TosecBrowserModel::RowLabel(*model.Selected()), "Bad One");
    model.Sort(TosecBrowserModel::Year, false);
    EXPECT_EQ(Labels(), (Labels_{"Zool (1/2)", "Alien Breed", "Bad One", "untitled.adf", "Infected"}));
    EXPECT_EQ(model.SelectedIndex(), 2) << "the selection follows its entry";
    model.Sort(TosecBrowserModel::Publisher, true);
    EXPECT_EQ(Labels(), (Labels_{"Infected", "untitled.adf", "Bad One", "Zool (1/2)", "Alien Breed"}));
    model.SetFilter(TosecBrowserFilter());
    model.Refresh(catalogue);
    EXPECT_EQ(model.Selected(), nullptr) << "a filtered-out entry is no longer selected";
    EXPECT_EQ(model.SelectedIndex(), -1);

    // Asked for an entry by MD5 (any case): every filter goes off, even for a bad dump.
    model.SelectEntry("AA03");
    model.Refresh(catalogue);
    ASSERT_NE(model.Selected(), nullptr);
    EXPECT_EQ(model.Selected()->title, "Bad One");
    EXPECT_EQ(model.Rows().size(), 5u);
    EXPECT_EQ(model.Rows()[static_cast<size_t>(model.SelectedIndex())], model.Selected());
}

TEST(TosecBrowserNames, DiskSuffixesAndDownloadNames)
{
    const std::pair<std::vector<std::string>, const char*> media[] = {
        {{"Disk 2 of 3"}, "T (2/3)"},
        {{"Disk 1 of 1"}, "T"},
        {{"Disk A of B", "Disk 3 of 4"}, "T (3/4)"},
        {{"Side B"}, "T"},
        {{"2 of 2"}, "T (2/2)"},
        {{}, "T"},
    };
    for (const auto& [list, label] : media) {
        TosecEntry entry;
        entry.title = "T";
        entry.media = list;
        EXPECT_EQ(TosecBrowserModel::RowLabel(entry), label);
    }
    EXPECT_EQ(TosecBrowserModel::SanitizeFilename("a\\b/c:d*e?f\"g<h>i|j\x01\xc3\xa4"),
              "a_b_c_d_e_f_g_h_i_j\x01\xc3\xa4");
    struct Download {
        const char* rom;
        const char* url;
        const char* name;
    };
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
