#include "core/identify/IdentifyPresentation.h"

#include "core/identify/TosecBrowserModel.h"
#include "core/identify/TosecManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vsl::core {

namespace {

constexpr IdentifyColour kGreen{0.4f, 1.0f, 0.4f, 1.0f};
constexpr IdentifyColour kAmber{1.0f, 0.8f, 0.4f, 1.0f};

void AddText(std::vector<IdentifyRow>& rows, const char* field, const std::string& value)
{
    IdentifyPresentation::AddTextRow(rows, field, value);
}

std::string JoinParts(std::initializer_list<std::string> parts)
{
    std::string text;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!text.empty()) text += ' ';
        text += part;
    }
    return text;
}

std::string By(const std::string& group)
{
    return group.empty() ? std::string() : "by " + group;
}

}  // namespace

std::string IdentifyPresentation::ResultSignature(const IdentifyResult& r)
{
    return fmt::format("{}|{}{}|{}|{},{},{},{},{}", r.md5, r.identified ? 1 : 0, r.pouetFound ? 1 : 0, r.name,
                       r.screenshotImage.size(), r.boxArtImage.size(), r.wheelImage.size(), r.developerLogoImage.size(),
                       r.publisherLogoImage.size());
}

int IdentifyPresentation::RatingScore(const std::string& rating)
{
    return TosecBrowserModel::IntegerValue(rating).value_or(0);
}

std::array<float, 5> IdentifyPresentation::StarFills(const std::string& rating)
{
    const int score = RatingScore(rating);
    std::array<float, 5> fills{};
    for (size_t i = 0; i < fills.size(); ++i)
        fills[i] = std::clamp(static_cast<float>(score) * 0.25f - static_cast<float>(i), 0.0f, 1.0f);
    return fills;
}

std::string IdentifyPresentation::UrlEncode(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::string IdentifyPresentation::FileNamePart(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string IdentifyPresentation::ProductionQuery(const IdentifyResult& result, const std::string& documentPath)
{
    const std::string name = FileNamePart(documentPath);
    std::string query = result.tosecFound ? result.tosecTitle : TosecManager::ParseFilename(name).title;
    return query.empty() ? name : query;
}

std::vector<IdentifyRow> IdentifyPresentation::TosecRows(const IdentifyResult& r, bool catalogueLoaded,
                                                         const std::string& catalogueProblem)
{
    std::vector<IdentifyRow> rows;
    rows.push_back({"MD5 Hash", r.md5.empty() ? "Not computed" : r.md5, {}, {}, {}, {}});
    if (!catalogueLoaded) {
        rows.push_back({"Status", "Loading Database...", {}, {0.6f, 0.6f, 1.0f, 1.0f}, {}, {}});
    } else if (!catalogueProblem.empty()) {
        // "Not in the database" would be a claim about the disk; with no catalogue it is about nothing.
        rows.push_back({"Status", "No catalogue loaded", {}, kAmber, {}, {}});
        rows.push_back({"Catalogue", catalogueProblem, {}, {}, {}, {}});
        return rows;
    } else if (r.md5.empty())
        rows.push_back({"Status", "Not identified", {}, {}, {}, {}});
    else if (r.tosecFound)
        rows.push_back({"Status", "Known Dump", {}, kGreen, {}, {}});
    else
        rows.push_back({"Status", "Unknown / Not in Database", {}, kAmber, {}, {}});
    if (!r.tosecFound) return rows;

    AddText(rows, "TOSEC Name", r.tosecRomName);
    AddText(rows, "Title", r.tosecTitle);
    AddText(rows, "Version", r.tosecVersion);
    AddText(rows, "Demo", r.tosecDemo);
    AddText(rows, "Year", r.tosecYear);
    AddText(rows, "Publisher", r.tosecPublisher);
    AddText(rows, "Release Group", r.tosecReleaseGroup);
    AddText(rows, "Category", r.tosecCategory);
    AddText(rows, "Language", r.tosecLanguage);
    AddText(rows, "System", r.tosecSystem);
    AddText(rows, "Video", r.tosecVideo);
    AddText(rows, "Region", r.tosecRegion);
    std::string media;
    for (const std::string& part : r.tosecMedia) media += (media.empty() ? "" : ", ") + part;
    AddText(rows, "Media", media);

    IdentifyRow dump{"Dump Status", "", {}, {}, {}, {}};
    if (r.tosecVerified) dump.badges.push_back({"[!] Verified", kGreen});
    if (r.tosecAlternateDump) dump.badges.push_back({"[a] Alternate", {0.8f, 0.8f, 0.4f, 1.0f}});
    if (r.tosecBadDump) dump.badges.push_back({"[b] Bad Dump", {1.0f, 0.4f, 0.4f, 1.0f}});
    if (r.tosecOverdump) dump.badges.push_back({"[o] Overdump", {0.8f, 0.6f, 0.4f, 1.0f}});
    if (r.tosecVirusInfected)
        dump.badges.push_back({r.tosecVirusName.empty() ? "[v] Virus" : "[v] Virus (" + r.tosecVirusName + ")",
                               {1.0f, 0.2f, 0.2f, 1.0f}});
    if (r.tosecFixed) dump.badges.push_back({"[f] Fixed", {0.5f, 0.8f, 1.0f, 1.0f}});
    if (!dump.badges.empty()) rows.push_back(dump);

    if (r.tosecCracked) rows.push_back({"[cr] Cracked", r.tosecCrackGroup, {1.0f, 0.6f, 0.2f, 1.0f}, {}, {}, {}});
    if (r.tosecTrained) {
        const std::string count = r.tosecTrainerCount > 0 ? "+" + std::to_string(r.tosecTrainerCount) : "";
        const std::string language = r.tosecTrainerLanguage.empty() ? "" : "(" + r.tosecTrainerLanguage + ")";
        rows.push_back({"[t] Trained",
                        JoinParts({count, language, By(r.tosecTrainerGroup)}),
                        {0.8f, 0.5f, 1.0f, 1.0f},
                        {},
                        {},
                        {}});
    }
    if (r.tosecHacked)
        rows.push_back(
            {"[h] Hacked", JoinParts({r.tosecHackType, By(r.tosecHackGroup)}), {1.0f, 0.4f, 0.6f, 1.0f}, {}, {}, {}});
    if (r.tosecModified)
        rows.push_back(
            {"[m] Modified", JoinParts({r.tosecModType, By(r.tosecModGroup)}), {0.9f, 0.7f, 0.3f, 1.0f}, {}, {}, {}});
    if (!r.tosecDownloadUrl.empty()) rows.push_back({"TOSEC Download", "Link", {}, {}, {}, r.tosecDownloadUrl});
    if (r.hashedFileName == r.tosecRomName) {
        rows.push_back({"Filename Match", "Match", {}, kGreen, {}, {}});
    } else {
        IdentifyRow renamed{"Filename Match", "Renamed", {}, kAmber, {}, {}};
        if (!r.hashedFileName.empty())
            renamed.badges.push_back({"(" + r.hashedFileName + ")", {0.6f, 0.6f, 0.6f, 1.0f}});
        rows.push_back(renamed);
    }
    return rows;
}

std::vector<IdentifyRow> IdentifyPresentation::FilenameRows(const std::string& documentPath)
{
    std::vector<IdentifyRow> rows;
    const std::string name = FileNamePart(documentPath);
    const TosecFilenameInfo info = TosecManager::ParseFilename(name);
    AddText(rows, "Filename", name);
    if (!info.isTosecNamed) {
        rows.push_back({"Analysis", "Non-standard naming", {}, {}, {}, {}});
        return rows;
    }
    AddText(rows, "Detected Title", info.title);
    AddText(rows, "Detected Year", info.year);
    AddText(rows, "Detected Publisher", info.publisher);
    if (!info.tags.empty()) {
        IdentifyRow tags{"Flags / Tags", "", {}, {}, {}, {}};
        for (const std::string& tag : info.tags) tags.badges.push_back({tag, {}});
        rows.push_back(tags);
    }
    return rows;
}

std::vector<IdentifyRow> IdentifyPresentation::LinkRows(const IdentifyResult& r, const IdentifyLinkHosts& hosts)
{
    std::vector<IdentifyRow> rows;
    const auto add = [&rows](const char* site, const std::string& address) {
        rows.push_back({site, address, {}, {}, {}, address});
    };
    if (!r.gameId.empty()) add("ScreenScraper", hosts.gameDatabase + "/gameinfos.php?gameid=" + r.gameId);
    if (!r.name.empty()) {
        add("Hall of Light", hosts.hallOfLight + "/games/list/?gamename=" + UrlEncode(r.name));
        add("Lemon Amiga", hosts.lemonAmiga + "/games/list.php?list_title=" + UrlEncode(r.name));
    }
    return rows;
}

std::vector<IdentifyRow> IdentifyPresentation::GameRows(const IdentifyResult& r)
{
    std::vector<IdentifyRow> rows;
    if (!r.identified) return rows;
    AddText(rows, "Title", r.name);
    AddText(rows, "Developer", r.developer);
    if (!r.developer.empty()) rows.back().logo = "developer";
    AddText(rows, "Publisher", r.publisher);
    if (!r.publisher.empty()) rows.back().logo = "publisher";
    AddText(rows, "Genre", r.genre);
    AddText(rows, "Release Date", r.releaseDate);
    AddText(rows, "Players", r.players);
    AddText(rows, "System", r.system);
    AddText(rows, "Family", r.family);
    if (!r.rating.empty()) {
        AddText(rows, "Rating", "(" + r.rating + "/20)");
        const std::array<float, 5> stars = StarFills(r.rating);
        rows.back().stars.assign(stars.begin(), stars.end());
    }
    return rows;
}

std::vector<IdentifyRow> IdentifyPresentation::ProductionRows(const IdentifyResult& r, const std::string& siteUrl)
{
    std::vector<IdentifyRow> rows;
    if (!r.pouetFound) return rows;
    AddText(rows, "Prod Name", r.pouetName);
    if (!r.pouetGroupId.empty())
        rows.push_back({"Group(s)", r.pouetGroups, {}, {}, {}, siteUrl + "/groups.php?which=" + r.pouetGroupId});
    else
        AddText(rows, "Group(s)", r.pouetGroups);
    AddText(rows, "Type(s)", r.pouetTypes);
    AddText(rows, "Release Date", r.pouetDate);
    if (!r.pouetVoteAvg.empty()) {
        const auto count = [](const std::string& value) { return value.empty() ? std::string("0") : value; };
        IdentifyRow votes{"Votes", "", {}, {}, {}, {}};
        votes.badges = {{count(r.pouetVoteUp), {}, "up"},
                        {count(r.pouetVotePig), {}, "pig"},
                        {count(r.pouetVoteDown), {}, "down"},
                        {"Avg: " + r.pouetVoteAvg, {}, ""}};
        rows.push_back(std::move(votes));
    }
    if (!r.pouetPartyName.empty()) {
        AddText(rows, "Party", r.pouetPartyName + (r.pouetPartyYear.empty() ? "" : ", " + r.pouetPartyYear));
        AddText(rows, "Competition", r.pouetPartyCompo);
        AddText(rows, "Place", r.pouetPartyPlace.empty() ? std::string() : Ordinal(r.pouetPartyPlace));
    }
    if (!r.pouetDownloadUrl.empty()) rows.push_back({"Pouet Link", "Link", {}, {}, {}, r.pouetDownloadUrl});
    return rows;
}

std::string IdentifyPresentation::Ordinal(const std::string& number)
{
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return number;
    const unsigned long value = std::strtoul(number.c_str(), nullptr, 10);
    const unsigned long lastTwo = value % 100;
    const char* suffix = "th";
    if (lastTwo < 11 || lastTwo > 13) {
        if (value % 10 == 1) suffix = "st";
        if (value % 10 == 2) suffix = "nd";
        if (value % 10 == 3) suffix = "rd";
    }
    return number + suffix;
}

void IdentifyPresentation::AddTextRow(std::vector<IdentifyRow>& rows, const char* field, const std::string& value)
{
    if (!value.empty()) rows.push_back(IdentifyRow{field, value, {}, {}, {}, {}});
}

std::string IdentifyPresentation::Describe(const std::vector<IdentifyRow>& rows)
{
    std::string text;
    for (const IdentifyRow& row : rows) {
        text += row.field + "\t" + row.value;
        for (const IdentifyBadge& badge : row.badges)
            text += "\t" + (badge.icon.empty() ? "" : badge.icon + " ") + badge.text;
        text += "\n";
    }
    return text;
}

}  // namespace vsl::core
