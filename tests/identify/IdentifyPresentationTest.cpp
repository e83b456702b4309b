#include "core/identify/IdentifyPresentation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vsl::core {
namespace {

// The value of the first row with that field, or "<none>".
std::string ValueOf(const std::vector<IdentifyRow>& rows, const std::string& field)
{
    for (const IdentifyRow& row : rows)
        if (row.field == field) return row.value;
    return "<none>";
}

TEST(IdentifyPresentation, SignatureUrlEncodingOrdinalsAndQueries)
{
    EXPECT_EQ(IdentifyPresentation::ResultSignature(IdentifyResult()), "|00||0,0,0,0,0");
    IdentifyResult found;
    found.md5 = "ab";
    found.identified = true;
    found.name = "Game";
    found.boxArtImage = {1, 2, 3};
    EXPECT_EQ(IdentifyPresentation::ResultSignature(found), "ab|10|Game|0,3,0,0,0");

    const std::pair<const char*, const char*> encoded[] = {
        {"Jump-Man v1.2_x~", "Jump-Man+v1.2_x~"},
        {"Game (1990)", "Game+%281990%29"},
        {"K\xc3\xa4se", "K%C3%A4se"},
        {"a/b&c=d", "a%2Fb%26c%3Dd"},
    };
    for (const auto& [text, url] : encoded) EXPECT_EQ(IdentifyPresentation::UrlEncode(text), url) << text;

    const std::pair<const char*, const char*> ordinals[] = {{"1", "1st"},   {"2", "2nd"},     {"3", "3rd"},
                                                            {"4", "4th"},   {"11", "11th"},   {"13", "13th"},
                                                            {"21", "21st"}, {"112", "112th"}, {"x", "x"}};
    for (const auto& [number, text] : ordinals) EXPECT_EQ(IdentifyPresentation::Ordinal(number), text);

    struct Query {
        bool tosecFound;
        const char* title;
        const char* path;
        const char* query;
    };
    const Query queries[] = {
        {true, "Catalogue Title", "/d/Game (1990)(Maker).adf", "Catalogue Title"},
        {false, "", "/d/Game (1990)(Maker).adf", "Game"},
        {false, "", "C:\\d\\(1990).adf", "(1990).adf"},
        {false, "", "/d/", ""},
    };
    for (const Query& q : queries) {
        IdentifyResult result;
        result.tosecFound = q.tosecFound;
        result.tosecTitle = q.title;
        EXPECT_EQ(IdentifyPresentation::ProductionQuery(result, q.path), q.query) << q.path;
    }
}

TEST(IdentifyPresentation, TosecRowsFollowTheCatalogueAndTheFlags)
{
    IdentifyResult empty;
    EXPECT_EQ(IdentifyPresentation::Describe(IdentifyPresentation::TosecRows(empty, false)),
              "MD5 Hash\tNot computed\nStatus\tLoading Database...\n");
    EXPECT_EQ(ValueOf(IdentifyPresentation::TosecRows(empty, true), "Status"), "Not identified");
    IdentifyResult unknown;
    unknown.md5 = "00ff";
    EXPECT_EQ(ValueOf(IdentifyPresentation::TosecRows(unknown, true), "Status"), "Unknown / Not in Database");

    IdentifyResult r;
    r.md5 = "00ff";
    r.tosecFound = true;
    r.tosecRomName = "Game (1990)(Maker)[cr Crew][t +3 Crew].adf";
    r.tosecTitle = "Game";
    r.tosecMedia = {"Disk 1 of 2", "Side A"};
    r.tosecVerified = true;
    r.tosecVirusInfected = true;
    r.tosecCracked = true;
    r.tosecCrackGroup = "Crew";
    r.tosecTrained = true;
    r.tosecTrainerCount = 3;
    r.tosecTrainerGroup = "Crew";
    r.tosecHacked = true;
    r.tosecHackGroup = "Hax";
    r.tosecDownloadUrl = "https://files.example/game.zip";
    r.hashedFileName = "game.adf";
    const std::vector<IdentifyRow> rows = IdentifyPresentation::TosecRows(r, true);
    EXPECT_EQ(ValueOf(rows, "Status"), "Known Dump");
    EXPECT_EQ(ValueOf(rows, "Media"), "Disk 1 of 2, Side A");
    EXPECT_EQ(ValueOf(rows, "Version"), "<none>") << "empty texts give no row";
    EXPECT_EQ(ValueOf(rows, "[cr] Cracked"), "Crew");
    EXPECT_EQ(ValueOf(rows, "[t] Trained"), "+3 by Crew");
    EXPECT_EQ(ValueOf(rows, "[h] Hacked"), "by Hax");
    EXPECT_EQ(ValueOf(rows, "Filename Match"), "Renamed");
    const std::string described = IdentifyPresentation::Describe(rows);
    EXPECT_NE(described.find("Dump Status\t\t[!] Verified\t[v] Virus\n"), std::string::npos) << described;
    EXPECT_NE(described.find("Filename Match\tRenamed\t(game.adf)\n"), std::string::npos) << described;
    for (const IdentifyRow& row : rows) {
        if (row.field == "TOSEC Download") {
            EXPECT_EQ(row.link, r.tosecDownloadUrl);
        }
    }

    r.hashedFileName = r.tosecRomName;
    r.tosecTrainerCount = 0;
    r.tosecTrainerGroup.clear();
    const std::vector<IdentifyRow> exact = IdentifyPresentation::TosecRows(r, true);
    EXPECT_EQ(ValueOf(exact, "Filename Match"), "Match");
    EXPECT_EQ(ValueOf(exact, "[t] Trained"), "") << "the label alone";
    r.hashedFileName.clear();
    EXPECT_NE(
        IdentifyPresentation::Describe(IdentifyPresentation::TosecRows(r, true)).find("Filename Match\tRenamed\n"),
        std::string::npos);
}

TEST(IdentifyPresentation, FileNamesLinksAndOnlineSections)
{
    EXPECT_EQ(IdentifyPresentation::Describe(IdentifyPresentation::FilenameRows("")),
              "Analysis\tNon-standard naming\n");
    EXPECT_EQ(IdentifyPresentation::Describe(IdentifyPresentation::FilenameRows("/x/readme.adf")),
              "Filename\treadme.adf\nAnalysis\tNon-standard naming\n");
    EXPECT_EQ(
        IdentifyPresentation::Describe(IdentifyPresentation::FilenameRows("/x/Game (1990)(Maker)(Disk 1)[cr].adf")),
        "Filename\tGame (1990)(Maker)(Disk 1)[cr].adf\nDetected Title\tGame\nDetected Year\t1990\n"
        "Detected Publisher\tMaker\nFlags / Tags\t\t(Disk 1)\t[cr]\n");

    IdentifyResult r;
    EXPECT_TRUE(IdentifyPresentation::LinkRows(r, {}).empty());
    EXPECT_TRUE(IdentifyPresentation::GameRows(r).empty());
    EXPECT_TRUE(IdentifyPresentation::ProductionRows(r, "https://demos").empty());
    r.gameId = "42";
    r.name = "Rock & Roll";
    IdentifyLinkHosts hosts{"https://db", "https://hol", "https://lemon"};
    EXPECT_EQ(IdentifyPresentation::Describe(IdentifyPresentation::LinkRows(r, hosts)),
              "ScreenScraper\thttps://db/gameinfos.php?gameid=42\n"
              "Hall of Light\thttps://hol/games/list/?gamename=Rock+%26+Roll\n"
              "Lemon Amiga\thttps://lemon/games/list.php?list_title=Rock+%26+Roll\n");
    r.identified = true;
    r.rating = "17";
    EXPECT_EQ(ValueOf(IdentifyPresentation::GameRows(r), "Rating"), "(17/20)");

    r.pouetFound = true;
    r.pouetName = "Mega Demo";
    r.pouetGroups = "Red";
    r.pouetPartyName = "The Party";
    r.pouetPartyYear = "1991";
    r.pouetPartyPlace = "2";
    const std::vector<IdentifyRow> production = IdentifyPresentation::ProductionRows(r, "https://demos");
    EXPECT_EQ(ValueOf(production, "Party"), "The Party, 1991 - 2nd");
    EXPECT_EQ(ValueOf(production, "Votes"), "up 0 / pig 0 / down 0");
    EXPECT_EQ(ValueOf(production, "Group"), "Red");
    r.pouetGroupId = "9";
    for (const IdentifyRow& row : IdentifyPresentation::ProductionRows(r, "https://demos")) {
        if (row.field == "Group") {
            EXPECT_EQ(row.link, "https://demos/groups.php?which=9");
        }
    }
}

}  // namespace
}  // namespace vsl::core
