/*
 * Checks the texts and rows in which identification results and catalogue entries are shown, by
 * comparing them with literal strings. Most rows are flattened through Describe, which puts a tab
 * between the parts of a row and a newline after it, so one comparison pins both order and
 * content; ValueOf picks a single value where the rest does not matter. The tests build an
 * IdentifyResult or a TosecEntry in memory and change it step by step, so a later expectation
 * often rests on fields set further up in the same test. The disk paths are plain strings, and no
 * file is created for them.
 */
#include "core/identify/IdentifyPresentation.h"
#include "core/identify/TosecEntryPresentation.h"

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
    // A marker instead of an empty text, because a row can exist with an empty value: "[t]
    // Trained" is "" below when its label stands alone, and that must not look like a missing row.
    return "<none>";
}

TEST(IdentifyPresentation, SignatureUrlEncodingOrdinalsAndQueries)
{
    // The signature joins the MD5, two flag digits, the name and five numbers with bars. A blank
    // result still has all its separators. Below, setting identified turns the first digit to 1,
    // and box art of three bytes shows as a 3 in second place of the numbers.
    EXPECT_EQ(IdentifyPresentation::ResultSignature(IdentifyResult()), "|00||0,0,0,0,0");
    IdentifyResult found;
    found.md5 = "ab";
    found.identified = true;
    found.name = "Game";
    found.boxArtImage = {1, 2, 3};
    EXPECT_EQ(IdentifyPresentation::ResultSignature(found), "ab|10|Game|0,3,0,0,0");

    // A space becomes a plus, while letters, digits and the signs - . _ ~ stay as they are. Other
    // bytes become a percent sign and two upper-case hex digits. The work is done byte by byte, so
    // the one letter stored in UTF-8 as c3 a4 gives %C3%A4.
    const std::pair<const char*, const char*> encoded[] = {
        {"Jump-Man v1.2_x~", "Jump-Man+v1.2_x~"},
        {"Game (1990)", "Game+%281990%29"},
        {"K\xc3\xa4se", "K%C3%A4se"},
        {"a/b&c=d", "a%2Fb%26c%3Dd"},
    };
    for (const auto& [text, url] : encoded) EXPECT_EQ(IdentifyPresentation::UrlEncode(text), url) << text;

    // The last digit alone does not decide the ending: 21 gives "21st", but 11, 13 and 112 take
    // "th". A text that is no number comes back unchanged.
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
    // With a catalogue match its title is the query, whatever the path says. Without one the file
    // name up to the first bracket is used, trimmed, so "Game (1990)(Maker).adf" gives "Game". A
    // name that begins with the bracket has nothing before it and is taken whole. A backslash
    // separates folders too, and a path that ends in a slash leaves an empty query.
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
    // The second argument tells whether the catalogue has finished loading. While it is false the
    // status says so, even though there is no MD5 to look up yet.
    EXPECT_EQ(IdentifyPresentation::Describe(IdentifyPresentation::TosecRows(empty, false)),
              "MD5 Hash\tNot computed\nStatus\tLoading Database...\n");
    EXPECT_EQ(ValueOf(IdentifyPresentation::TosecRows(empty, true), "Status"), "Not identified");
    IdentifyResult unknown;
    unknown.md5 = "00ff";
    // An MD5 turns "Not identified" into "Unknown": the disk was hashed, but no entry matched it.
    EXPECT_EQ(ValueOf(IdentifyPresentation::TosecRows(unknown, true), "Status"), "Unknown / Not in Database");
    // With no catalogue nothing is "not in" it: the rows say why and stop.
    EXPECT_EQ(IdentifyPresentation::Describe(IdentifyPresentation::TosecRows(unknown, true, "Put it there.")),
              "MD5 Hash\t00ff\nStatus\tNo catalogue loaded\nCatalogue\tPut it there.\n");

    IdentifyResult r;
    r.md5 = "00ff";
    r.tosecFound = true;
    // This name is compared with hashedFileName for the "Filename Match" row. The tags inside it
    // agree with the crack and trainer fields set below, but there is no [h] tag for the hack.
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
    // The three scene rows word their group differently: cracked gives the bare name, trained
    // joins count and group to "+3 by Crew", and hacked puts "by" in front.
    EXPECT_EQ(ValueOf(rows, "[cr] Cracked"), "Crew");
    EXPECT_EQ(ValueOf(rows, "[t] Trained"), "+3 by Crew");
    EXPECT_EQ(ValueOf(rows, "[h] Hacked"), "by Hax");
    EXPECT_EQ(ValueOf(rows, "Filename Match"), "Renamed");
    const std::string described = IdentifyPresentation::Describe(rows);
    // Two tabs follow the label because the row's value is empty and the badges come after it.
    // Each badge is a part of its own, with a tab before it.
    EXPECT_NE(described.find("Dump Status\t\t[!] Verified\t[v] Virus\n"), std::string::npos) << described;
    EXPECT_NE(described.find("Filename Match\tRenamed\t(game.adf)\n"), std::string::npos) << described;
    for (const IdentifyRow& row : rows) {
        if (row.field == "TOSEC Download") {
            EXPECT_EQ(row.link, r.tosecDownloadUrl);
        }
    }

    // Equal names turn "Renamed" into "Match". With the count at 0 and no group, the trained row
    // keeps its label and loses its text, since tosecTrained itself is still true.
    r.hashedFileName = r.tosecRomName;
    r.tosecTrainerCount = 0;
    r.tosecTrainerGroup.clear();
    const std::vector<IdentifyRow> exact = IdentifyPresentation::TosecRows(r, true);
    EXPECT_EQ(ValueOf(exact, "Filename Match"), "Match");
    EXPECT_EQ(ValueOf(exact, "[t] Trained"), "") << "the label alone";
    // An empty file name does not equal the catalogue's name, so the row says "Renamed". The
    // newline straight after it shows that no empty pair of brackets is added.
    r.hashedFileName.clear();
    EXPECT_NE(
        IdentifyPresentation::Describe(IdentifyPresentation::TosecRows(r, true)).find("Filename Match\tRenamed\n"),
        std::string::npos);
}

TEST(IdentifyPresentation, FileNamesLinksAndOnlineSections)
{
    // An empty path drops the "Filename" row, while a name that follows no convention keeps it.
    // Both end with the same verdict.
    EXPECT_EQ(IdentifyPresentation::Describe(IdentifyPresentation::FilenameRows("")),
              "Analysis\tNon-standard naming\n");
    EXPECT_EQ(IdentifyPresentation::Describe(IdentifyPresentation::FilenameRows("/x/readme.adf")),
              "Filename\treadme.adf\nAnalysis\tNon-standard naming\n");
    // The text before the first bracket is the title, and the next two bracketed parts are year
    // and publisher. What is left, "(Disk 1)" and "[cr]", goes to the tags row, which has no value
    // of its own and so shows two tabs after its label.
    EXPECT_EQ(
        IdentifyPresentation::Describe(IdentifyPresentation::FilenameRows("/x/Game (1990)(Maker)(Disk 1)[cr].adf")),
        "Filename\tGame (1990)(Maker)(Disk 1)[cr].adf\nDetected Title\tGame\nDetected Year\t1990\n"
        "Detected Publisher\tMaker\nFlags / Tags\t\t(Disk 1)\t[cr]\n");

    IdentifyResult r;
    // A blank result gives no rows in any of the three online sections, even when a site address
    // is passed in.
    EXPECT_TRUE(IdentifyPresentation::LinkRows(r, {}).empty());
    EXPECT_TRUE(IdentifyPresentation::GameRows(r).empty());
    EXPECT_TRUE(IdentifyPresentation::ProductionRows(r, "https://demos").empty());
    r.gameId = "42";
    r.name = "Rock & Roll";
    // The hosts are given in the order in which their links appear. The first link is built from
    // the game's id, the other two from its name, which has to be encoded: "Rock & Roll" becomes
    // "Rock+%26+Roll". The links do not wait for identified, which is still false here.
    IdentifyLinkHosts hosts{"https://db", "https://hol", "https://lemon"};
    EXPECT_EQ(IdentifyPresentation::Describe(IdentifyPresentation::LinkRows(r, hosts)),
              "ScreenScraper\thttps://db/gameinfos.php?gameid=42\n"
              "Hall of Light\thttps://hol/games/list/?gamename=Rock+%26+Roll\n"
              "Lemon Amiga\thttps://lemon/games/list.php?list_title=Rock+%26+Roll\n");
    r.identified = true;
    r.rating = "17";
    EXPECT_EQ(ValueOf(IdentifyPresentation::GameRows(r), "Rating"), "(17/20)");
    // A star is worth four points, so 17 fills four stars and leaves one point, a quarter of the
    // fifth. The fractions are quarters, which a float holds exactly, so they can be compared for
    // equality. Rows other than "Rating" must have no stars at all.
    const std::vector<float> fourAndAQuarter = {1, 1, 1, 1, 0.25f}, none;
    for (const IdentifyRow& row : IdentifyPresentation::GameRows(r))
        EXPECT_EQ(row.stars, row.field == "Rating" ? fourAndAQuarter : none) << row.field;

    r.pouetFound = true;
    r.pouetName = "Mega Demo";
    r.pouetGroups = "Red";
    r.pouetPartyName = "The Party";
    r.pouetPartyYear = "1991";
    r.pouetPartyPlace = "2";
    const std::vector<IdentifyRow> production = IdentifyPresentation::ProductionRows(r, "https://demos");
    EXPECT_EQ(ValueOf(production, "Prod Name"), "Mega Demo");
    // Name and year are joined by a comma, and the place "2" is shown as an ordinal.
    EXPECT_EQ(ValueOf(production, "Party"), "The Party, 1991");
    EXPECT_EQ(ValueOf(production, "Place"), "2nd");
    EXPECT_EQ(ValueOf(production, "Competition"), "<none>") << "no competition given";
    EXPECT_EQ(IdentifyPresentation::Describe(production).find("Votes"), std::string::npos)
        << "no average, no vote line";
    r.pouetVoteAvg = "0.75";
    EXPECT_NE(IdentifyPresentation::Describe(IdentifyPresentation::ProductionRows(r, "https://demos"))
                  .find("Votes\t\tup 0\tpig 0\tdown 0\tAvg: 0.75\n"),
              std::string::npos)
        << "empty counts show 0, each after its vote icon";
    r.pouetVoteUp = "12";
    // The pig count stays empty, so a given count and a default 0 are seen side by side in one
    // line.
    r.pouetVoteDown = "3";
    EXPECT_NE(IdentifyPresentation::Describe(IdentifyPresentation::ProductionRows(r, "https://demos"))
                  .find("Votes\t\tup 12\tpig 0\tdown 3\tAvg: 0.75\n"),
              std::string::npos);
    EXPECT_EQ(ValueOf(production, "Group(s)"), "Red");
    // A competition or a place without a party is not shown.
    r.pouetPartyCompo = "Amiga Demo";
    r.pouetPartyName.clear();
    EXPECT_EQ(ValueOf(IdentifyPresentation::ProductionRows(r, "https://demos"), "Competition"), "<none>");
    // The group's link is put together from the site address and this id. The production's own
    // link is pouetDownloadUrl as it stands, shown under the word "Link".
    r.pouetGroupId = "9";
    r.pouetDownloadUrl = "https://demos/prod.php?which=5";
    // These record that both rows were met. Without them the loop would pass just as well if
    // either row were missing.
    bool grouped = false, linked = false;
    for (const IdentifyRow& row : IdentifyPresentation::ProductionRows(r, "https://demos")) {
        if (row.field == "Group(s)") {
            grouped = true;
            EXPECT_EQ(row.link, "https://demos/groups.php?which=9");
        }
        if (row.field == "Pouet Link") {
            linked = true;
            EXPECT_EQ(row.value, "Link");
            EXPECT_EQ(row.link, r.pouetDownloadUrl);
        }
    }
    EXPECT_TRUE(grouped && linked);

    // The game database's rows in their order, the companies with their logos, no description row.
    r.name = "Rock";
    r.developer = "Dev";
    r.publisher = "Pub";
    r.genre = "Shooter";
    r.synopsis = "A long text";
    std::vector<std::string> fields;
    for (const IdentifyRow& row : IdentifyPresentation::GameRows(r)) {
        fields.push_back(row.field);
        EXPECT_EQ(row.logo, row.field == "Developer" ? "developer" : row.field == "Publisher" ? "publisher" : "");
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"Title", "Developer", "Publisher", "Genre", "Rating"}));
}

// Each star stands for 4 of the 20 points; the rating's leading whole number counts.
TEST(IdentifyPresentation, RatingStarsFillFourPointsEach)
{
    using Fills = std::array<float, 5>;
    // Worked through: 7 fills one star and leaves 3 of 4 points, hence 0.75. 15.5 counts as 15,
    // which is three stars and 0.75. A rating above 20 is capped at five full stars, but
    // 99999999999, too large for a 32-bit int, gives none, as do negative numbers, words and the
    // empty text. A leading space is skipped.
    const std::pair<const char*, Fills> cases[] = {
        {"20", {1, 1, 1, 1, 1}},       {"10", {1, 1, 0.5f, 0, 0}}, {"7", {1, 0.75f, 0, 0, 0}},
        {"15.5", {1, 1, 1, 0.75f, 0}}, {"25", {1, 1, 1, 1, 1}},    {"abc", {0, 0, 0, 0, 0}},
        {"-4", {0, 0, 0, 0, 0}},       {"", {0, 0, 0, 0, 0}},      {"99999999999", {0, 0, 0, 0, 0}},
        {" 4", {1, 0, 0, 0, 0}},
    };
    for (const auto& [rating, fills] : cases) EXPECT_EQ(IdentifyPresentation::StarFills(rating), fills) << rating;
}

// The browser's row cells and detail tabs of one catalogue entry.
TEST(TosecEntryPresentation, TableCellsAndDetailTabs)
{
    TosecEntry e;
    // The tags in this name disagree with the fields below on purpose: it says cracked by X and
    // two trainers by Y, while the fields say not cracked and one trainer by "Trainer". The
    // expected texts follow the fields, so reading the name instead would be noticed.
    e.romName = "Game (1990)(Maker)(Disk 1 of 3)[cr X][t +2 Y].adf";
    e.title = "Game";
    e.year = "1990";
    e.media = {"Disk 1 of 3", "Disk 2 of 3", "Disk 3 of 3"};
    e.size = "901120";
    e.md5 = "ABCDEF";
    e.verified = true;
    e.badDump = true;
    e.cracked = false;
    e.crackGroup = "Cracker";  // named without the flag: shown in the groups, not in "Scene"
    e.trained = true;
    e.trainerCount = 1;
    e.trainerGroup = "Trainer";
    e.releaseGroup = "Release";
    e.virusInfected = true;
    e.virusName = "Lamer";
    e.demo = "demo";
    // The groups come in a fixed order: cracker, trainer, release. None of them needs its flag,
    // which is why "Cracker" is listed although cracked is false.
    EXPECT_EQ(TosecEntryPresentation::BadgeText(TosecEntryPresentation::GroupBadges(e)), "Cracker Trainer Release");
    // The order of the badges is fixed as well and is not the order in which the fields were set.
    // There is no [cr] because that badge goes by the flag and not by the group name.
    EXPECT_EQ(TosecEntryPresentation::BadgeText(TosecEntryPresentation::FlagBadges(e)), "[!] [demo] [t] [b] [v]");
    // Fields without a text, such as the publisher, give no row here.
    EXPECT_EQ(IdentifyPresentation::Describe(TosecEntryPresentation::IdentityRows(e)),
              "ROM Filename\tGame (1990)(Maker)(Disk 1 of 3)[cr X][t +2 Y].adf\nTitle\tGame\nDemo\tdemo\nYear\t1990\n"
              "Release Group\tRelease\nMedia\tDisk 1 of 3, Disk 2 of 3, Disk 3 of 3\n");
    EXPECT_EQ(IdentifyPresentation::Describe(TosecEntryPresentation::ChecksumRows(e)), "Size\t901120\nMD5\tABCDEF\n");
    // Unlike the identity rows, the flags are listed with Yes or No even when they are not set.
    // The virus name is an extra row, indented below the flag it belongs to.
    const std::vector<IdentifyRow> dump = TosecEntryPresentation::DumpStatusRows(e);
    EXPECT_EQ(IdentifyPresentation::Describe(dump),
              "Verified [!]\tYes\nAlternate Dump [a]\tNo\nBad Dump [b]\tYes\nOverdump [o]\tNo\n"
              "Virus Infected [v]\tYes\n  Virus Name\tLamer\nFixed [f]\tNo\n");
    // Index 0 is "Verified [!]" and index 2 is "Bad Dump [b]". Only the green part of the two
    // colours is compared.
    EXPECT_EQ(dump[0].valueColour.g, dump[2].valueColour.g) << "a bad dump's Yes is as green as a verified one";
    EXPECT_EQ(IdentifyPresentation::Describe(TosecEntryPresentation::SceneRows(e)),
              "Cracked [cr]\tNo\nTrained [t]\tYes\n  Trainer Count\t1 trainers\n  Trainer Group\tTrainer\n"
              "Hacked [h]\tNo\nModified [m]\tNo\n");
    e.trained = false;
    e.trainerCount = 0;
    e.virusInfected = false;
    EXPECT_EQ(IdentifyPresentation::Describe(TosecEntryPresentation::SceneRows(e)),
              "Cracked [cr]\tNo\nTrained [t]\tNo\nHacked [h]\tNo\nModified [m]\tNo\n")
        << "no trainer rows without the flag, though a group is named";
    // There were seven rows with the virus name and there are six without it. virusName is still
    // "Lamer", so the flag decides whether the row appears.
    EXPECT_EQ(TosecEntryPresentation::DumpStatusRows(e).size(), 6u);
}

}  // namespace
}  // namespace vsl::core
