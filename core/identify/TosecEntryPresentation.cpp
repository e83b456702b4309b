#include "core/identify/TosecEntryPresentation.h"

#include <tuple>
#include <utility>

namespace vsl::core {

namespace {

constexpr IdentifyColour kYes{0.4f, 1.0f, 0.4f, 1.0f};
constexpr IdentifyColour kNo{0.5f, 0.5f, 0.5f, 1.0f};

void AddFlag(std::vector<IdentifyRow>& rows, const char* field, bool set)
{
    rows.push_back(IdentifyRow{field, set ? "Yes" : "No", {}, set ? kYes : kNo, {}, {}});
}

}  // namespace

std::vector<IdentifyBadge> TosecEntryPresentation::GroupBadges(const TosecEntry& e)
{
    std::vector<IdentifyBadge> badges;
    const std::pair<const std::string*, IdentifyColour> groups[] = {
        {&e.crackGroup, {1.0f, 0.6f, 0.2f, 1.0f}},   {&e.trainerGroup, {0.8f, 0.5f, 1.0f, 1.0f}},
        {&e.hackGroup, {1.0f, 0.4f, 0.6f, 1.0f}},    {&e.modGroup, {0.9f, 0.7f, 0.3f, 1.0f}},
        {&e.releaseGroup, {0.6f, 0.9f, 1.0f, 1.0f}},
    };
    for (const auto& [name, colour] : groups)
        if (!name->empty()) badges.push_back({*name, colour});
    return badges;
}

std::vector<IdentifyBadge> TosecEntryPresentation::FlagBadges(const TosecEntry& e)
{
    const std::tuple<bool, const char*, IdentifyColour> tags[] = {
        {e.verified, "[!]", {0.4f, 1.0f, 0.4f, 1.0f}},      {!e.demo.empty(), "[demo]", {0.6f, 0.9f, 1.0f, 1.0f}},
        {e.cracked, "[cr]", {1.0f, 0.6f, 0.2f, 1.0f}},      {e.trained, "[t]", {0.8f, 0.5f, 1.0f, 1.0f}},
        {e.hacked, "[h]", {1.0f, 0.4f, 0.6f, 1.0f}},        {e.modified, "[m]", {0.9f, 0.7f, 0.3f, 1.0f}},
        {e.fixed, "[f]", {0.5f, 0.8f, 1.0f, 1.0f}},         {e.alternateDump, "[a]", {0.8f, 0.8f, 0.4f, 1.0f}},
        {e.badDump, "[b]", {1.0f, 0.3f, 0.3f, 1.0f}},       {e.overdump, "[o]", {0.8f, 0.55f, 0.3f, 1.0f}},
        {e.virusInfected, "[v]", {1.0f, 0.1f, 0.1f, 1.0f}},
    };
    std::vector<IdentifyBadge> badges;
    for (const auto& [set, text, colour] : tags)
        if (set) badges.push_back({text, colour});
    return badges;
}

std::vector<IdentifyRow> TosecEntryPresentation::IdentityRows(const TosecEntry& e)
{
    std::vector<IdentifyRow> rows;
    IdentifyPresentation::AddTextRow(rows, "ROM Filename", e.romName);
    IdentifyPresentation::AddTextRow(rows, "Title", e.title);
    IdentifyPresentation::AddTextRow(rows, "Version", e.version);
    IdentifyPresentation::AddTextRow(rows, "Demo", e.demo);
    IdentifyPresentation::AddTextRow(rows, "Year", e.year);
    IdentifyPresentation::AddTextRow(rows, "Publisher", e.publisher);
    IdentifyPresentation::AddTextRow(rows, "Release Group", e.releaseGroup);
    IdentifyPresentation::AddTextRow(rows, "Category", e.category);
    IdentifyPresentation::AddTextRow(rows, "Language", e.language);
    IdentifyPresentation::AddTextRow(rows, "System", e.system);
    IdentifyPresentation::AddTextRow(rows, "Video", e.video);
    IdentifyPresentation::AddTextRow(rows, "Region", e.region);
    std::string media;
    for (const std::string& text : e.media) media += (media.empty() ? "" : ", ") + text;
    IdentifyPresentation::AddTextRow(rows, "Media", media);
    return rows;
}

std::vector<IdentifyRow> TosecEntryPresentation::ChecksumRows(const TosecEntry& e)
{
    std::vector<IdentifyRow> rows;
    IdentifyPresentation::AddTextRow(rows, "Size", e.size);
    IdentifyPresentation::AddTextRow(rows, "CRC32", e.crc);
    IdentifyPresentation::AddTextRow(rows, "MD5", e.md5);
    IdentifyPresentation::AddTextRow(rows, "SHA1", e.sha1);
    return rows;
}

std::vector<IdentifyRow> TosecEntryPresentation::DumpStatusRows(const TosecEntry& e)
{
    std::vector<IdentifyRow> rows;
    AddFlag(rows, "Verified [!]", e.verified);
    AddFlag(rows, "Alternate Dump [a]", e.alternateDump);
    AddFlag(rows, "Bad Dump [b]", e.badDump);
    AddFlag(rows, "Overdump [o]", e.overdump);
    AddFlag(rows, "Virus Infected [v]", e.virusInfected);
    if (e.virusInfected) IdentifyPresentation::AddTextRow(rows, "  Virus Name", e.virusName);
    AddFlag(rows, "Fixed [f]", e.fixed);
    return rows;
}

std::vector<IdentifyRow> TosecEntryPresentation::SceneRows(const TosecEntry& e)
{
    std::vector<IdentifyRow> rows;
    AddFlag(rows, "Cracked [cr]", e.cracked);
    if (e.cracked) IdentifyPresentation::AddTextRow(rows, "  Crack Group", e.crackGroup);
    AddFlag(rows, "Trained [t]", e.trained);
    if (e.trained) {
        if (e.trainerCount > 0)
            IdentifyPresentation::AddTextRow(rows, "  Trainer Count", std::to_string(e.trainerCount) + " trainers");
        IdentifyPresentation::AddTextRow(rows, "  Trainer Language", e.trainerLanguage);
        IdentifyPresentation::AddTextRow(rows, "  Trainer Group", e.trainerGroup);
    }
    AddFlag(rows, "Hacked [h]", e.hacked);
    if (e.hacked) {
        IdentifyPresentation::AddTextRow(rows, "  Hack Type", e.hackType);
        IdentifyPresentation::AddTextRow(rows, "  Hack Group", e.hackGroup);
    }
    AddFlag(rows, "Modified [m]", e.modified);
    if (e.modified) {
        IdentifyPresentation::AddTextRow(rows, "  Mod Type", e.modType);
        IdentifyPresentation::AddTextRow(rows, "  Mod Group", e.modGroup);
    }
    return rows;
}

std::string TosecEntryPresentation::BadgeText(const std::vector<IdentifyBadge>& badges)
{
    std::string text;
    for (const IdentifyBadge& badge : badges) text += (text.empty() ? "" : " ") + badge.text;
    return text;
}

}  // namespace vsl::core
