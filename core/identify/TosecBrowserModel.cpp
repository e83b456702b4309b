#include "core/identify/TosecBrowserModel.h"

#include "app/services/LowerText.h"
#include "core/identify/IdentifyCache.h"
#include "core/identify/TosecManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <tuple>

namespace vsl::core {

namespace {

const std::string& ColumnText(const TosecEntry& entry, int column)
{
    static const std::string none;
    switch (column) {
    case TosecBrowserModel::Title: return entry.title;
    case TosecBrowserModel::Year: return entry.year;
    case TosecBrowserModel::Publisher: return entry.publisher;
    case TosecBrowserModel::Category: return entry.category;
    case TosecBrowserModel::Language: return entry.language;
    case TosecBrowserModel::Region: return entry.region;
    default: return none;
    }
}

// The chosen row of an option list, or null for "all" (row 0 or outside the list).
const std::string* Wanted(const std::vector<std::string>& options, int index)
{
    return index > 0 && static_cast<size_t>(index) < options.size() ? &options[static_cast<size_t>(index)] : nullptr;
}

// The groups of an entry the chosen kind looks at (the flags are not consulted).
std::vector<const std::string*> GroupsOfKind(const TosecEntry& e, int kind)
{
    switch (kind) {
    case 1: return {&e.crackGroup};
    case 2: return {&e.trainerGroup};
    case 3: return {&e.hackGroup};
    case 4: return {&e.modGroup};
    default: return {&e.crackGroup, &e.trainerGroup, &e.hackGroup, &e.modGroup, &e.releaseGroup};
    }
}

std::vector<std::string> Listed(const char* all, const std::set<std::string>& names)
{
    std::vector<std::string> list;
    if (all != nullptr) list.emplace_back(all);
    list.insert(list.end(), names.begin(), names.end());
    return list;
}

}  // namespace

std::optional<int> TosecBrowserModel::IntegerValue(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

void TosecBrowserModel::SetFilter(const TosecBrowserFilter& filter)
{
    if (filter == m_filter) return;
    m_filter = filter;
    m_dirty = true;
}

TosecBrowserFilter TosecBrowserModel::WithGroupType(TosecBrowserFilter filter, int groupTypeIndex)
{
    if (groupTypeIndex == filter.groupTypeIndex) return filter;
    filter.groupTypeIndex = groupTypeIndex;
    filter.selectedGroups.clear();
    return filter;
}

void TosecBrowserModel::SelectEntry(const std::string& md5)
{
    TosecBrowserFilter open;
    open.hideBadDumps = false;
    open.hideVirusInfected = false;
    m_filter = open;
    m_pendingMd5 = LowerText(md5);
    m_dirty = true;
}

void TosecBrowserModel::BuildOptions(const std::vector<const TosecEntry*>& entries)
{
    std::set<std::string> categories, languages, regions, systems, videos, crack, trainer, hack, mod, all;
    for (const TosecEntry* e : entries) {
        for (auto [set, text] :
             {std::pair{&categories, &e->category}, std::pair{&languages, &e->language},
              std::pair{&regions, &e->region}, std::pair{&systems, &e->system}, std::pair{&videos, &e->video}})
            if (!text->empty()) set->insert(*text);
        if (e->cracked && !e->crackGroup.empty()) crack.insert(e->crackGroup);
        if (e->trained && !e->trainerGroup.empty()) trainer.insert(e->trainerGroup);
        if (e->hacked && !e->hackGroup.empty()) hack.insert(e->hackGroup);
        if (e->modified && !e->modGroup.empty()) mod.insert(e->modGroup);
        if (!e->releaseGroup.empty()) all.insert(e->releaseGroup);
    }
    for (const std::set<std::string>* kind : {&crack, &trainer, &hack, &mod}) all.insert(kind->begin(), kind->end());
    m_options.categories = Listed("All Categories", categories);
    m_options.languages = Listed("All Languages", languages);
    m_options.regions = Listed("All Regions", regions);
    m_options.systems = Listed("All Systems", systems);
    m_options.videos = Listed("All Video Modes", videos);
    m_options.crackGroups = Listed(nullptr, crack);
    m_options.trainerGroups = Listed(nullptr, trainer);
    m_options.hackGroups = Listed(nullptr, hack);
    m_options.modGroups = Listed(nullptr, mod);
    m_options.allGroups = Listed(nullptr, all);
    m_optionsBuilt = true;
    m_dirty = true;
}

bool TosecBrowserModel::Passes(const TosecEntry& e, const SearchKeys& keys) const
{
    const TosecBrowserFilter& f = m_filter;
    // Needles are not trimmed: a trailing space is part of what is looked for.
    if (!f.search.empty() && keys.combined.find(LowerText(f.search)) == std::string::npos) return false;
    if (const std::string* category = Wanted(m_options.categories, f.categoryIndex))
        if (e.category != *category) return false;
    if (!f.publisher.empty() && keys.publisher.find(LowerText(f.publisher)) == std::string::npos) return false;
    if (e.year.size() >= 4 && e.year != "????") {
        // "19xx" reads as 19 and "198x" as 198: outside any range of four-digit years.
        if (const std::optional<int> year = IntegerValue(e.year.substr(0, 4))) {
            const int lower = f.yearMin.empty() ? 0 : IntegerValue(f.yearMin).value_or(0);
            const int upper = f.yearMax.empty() ? 9999 : IntegerValue(f.yearMax).value_or(9999);
            if (*year < lower || *year > upper) return false;
        }
    }
    for (auto [options, index, text] : {std::tuple{&m_options.languages, f.languageIndex, &e.language},
                                        std::tuple{&m_options.regions, f.regionIndex, &e.region},
                                        std::tuple{&m_options.systems, f.systemIndex, &e.system},
                                        std::tuple{&m_options.videos, f.videoIndex, &e.video}})
        if (const std::string* wanted = Wanted(*options, index))
            if (*text != *wanted) return false;
    if (f.diskCountIndex > 0) {
        const int disks = ParseTotalDisks(e.media);
        if (f.diskCountIndex >= 5 ? disks <= 4 : disks != f.diskCountIndex) return false;
    }
    if ((f.verifiedOnly && !e.verified) || (f.demoOnly && e.demo.empty()) ||
        (f.hasDownloadOnly && e.downloadUrl.empty()))
        return false;
    if ((f.needCracked && !e.cracked) || (f.needTrained && !e.trained) || (f.needHacked && !e.hacked) ||
        (f.needModified && !e.modified))
        return false;
    return !((f.hideBadDumps && e.badDump) || (f.hideVirusInfected && e.virusInfected) ||
             (f.hideOverdumps && e.overdump) || (f.hideAlternateDumps && e.alternateDump));
}

bool TosecBrowserModel::InGroups(const TosecEntry& e) const
{
    if (m_filter.selectedGroups.empty()) return true;
    for (const std::string* group : GroupsOfKind(e, m_filter.groupTypeIndex))
        if (m_filter.selectedGroups.count(*group) != 0) return true;
    return false;
}

void TosecBrowserModel::Refresh(const TosecManager& catalogue)
{
    if (!catalogue.IsLoaded()) return;
    const uint64_t generation = catalogue.Generation();
    if (!m_dirty && m_optionsBuilt && m_builtFrom == generation) return;
    const std::vector<const TosecEntry*> entries = catalogue.GetAllEntries();
    // Another catalogue took the place of the one the lists were built from.
    if (!m_optionsBuilt || m_builtFrom != generation) {
        BuildOptions(entries);
        m_searchCache.clear();
    }
    m_dirty = false;
    m_builtFrom = generation;
    m_total = entries.size();
    m_selectedIndex = -1;
    m_selected = nullptr;
    if (m_searchCache.size() != entries.size()) {
        m_searchCache.clear();
        m_searchCache.reserve(entries.size());
        for (const TosecEntry* e : entries)
            m_searchCache.push_back(
                {LowerText(e->title + "\n" + e->romName + "\n" + e->publisher + "\n" + e->releaseGroup),
                 LowerText(e->publisher)});
    }
    m_presentGroups.clear();
    m_rows.clear();
    m_rows.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const TosecEntry& e = *entries[i];
        if (!Passes(e, m_searchCache[i])) continue;
        for (const std::string* group : GroupsOfKind(e, m_filter.groupTypeIndex))
            if (!group->empty()) m_presentGroups.insert(*group);
        if (InGroups(e)) m_rows.push_back(&e);
    }
    if (!m_pendingMd5.empty()) {
        for (const TosecEntry* entry : m_rows)
            if (LowerText(entry->md5) == m_pendingMd5) {
                m_selected = entry;
                break;
            }
        m_pendingMd5.clear();
    }
    SortRows();
}

std::vector<std::string> TosecBrowserModel::GroupChoices(const std::string& search) const
{
    const std::vector<std::string>* lists[] = {&m_options.allGroups, &m_options.crackGroups, &m_options.trainerGroups,
                                               &m_options.hackGroups, &m_options.modGroups};
    const int kind = m_filter.groupTypeIndex >= 1 && m_filter.groupTypeIndex <= 4 ? m_filter.groupTypeIndex : 0;
    const std::string needle = LowerText(search);
    std::vector<std::string> choices;
    for (const std::string& name : *lists[kind]) {
        if (!m_presentGroups.empty() && m_presentGroups.count(name) == 0) continue;
        if (!needle.empty() && LowerText(name).find(needle) == std::string::npos) continue;
        choices.push_back(name);
    }
    return choices;
}

void TosecBrowserModel::Sort(int column, bool ascending)
{
    m_sortColumn = column;
    m_ascending = ascending;
    SortRows();
}

void TosecBrowserModel::SortRows()
{
    // Byte order, letter case kept ("Z" before "a"); "Title" by the title alone, so entries named
    // only by their ROM name come first. Equal texts keep the catalogue's order.
    std::stable_sort(m_rows.begin(), m_rows.end(), [this](const TosecEntry* a, const TosecEntry* b) {
        const std::string& left = ColumnText(*a, m_sortColumn);
        const std::string& right = ColumnText(*b, m_sortColumn);
        return m_ascending ? left < right : right < left;
    });
    const auto at = std::find(m_rows.begin(), m_rows.end(), m_selected);
    m_selectedIndex = m_selected == nullptr || at == m_rows.end() ? -1 : static_cast<int>(at - m_rows.begin());
    if (m_selectedIndex < 0) m_selected = nullptr;
}

void TosecBrowserModel::Select(int index)
{
    if (index < 0 || index >= static_cast<int>(m_rows.size())) {
        m_selectedIndex = -1;
        m_selected = nullptr;
        return;
    }
    m_selectedIndex = index;
    m_selected = m_rows[static_cast<size_t>(index)];
}

std::string TosecBrowserModel::RowLabel(const TosecEntry& entry)
{
    std::string label = entry.title.empty() ? entry.romName : entry.title;
    for (const std::string& media : entry.media) {
        const size_t of = media.find(" of ");
        if (of == std::string::npos) continue;
        const std::string before = media.substr(0, of);
        const size_t space = before.rfind(' ');
        const std::optional<int> n = IntegerValue(space == std::string::npos ? before : before.substr(space + 1));
        const std::optional<int> m = IntegerValue(media.substr(of + 4));
        if (n && m && *m > 1) return label + fmt::format(" ({}/{})", *n, *m);
    }
    return label;
}

int TosecBrowserModel::ParseTotalDisks(const std::vector<std::string>& media)
{
    for (const std::string& text : media) {
        const size_t of = text.find(" of ");
        if (of == std::string::npos) continue;
        if (const std::optional<int> total = IntegerValue(text.substr(of + 4))) return *total;
    }
    return media.empty() ? 1 : static_cast<int>(media.size());
}

bool TosecBrowserModel::CachedAnswer(const TosecEntry& entry, IdentifyResult& result)
{
    IdentifyResult cached;
    if ((!entry.titleGroupId.empty() && IdentifyCache::Load(entry.titleGroupId, cached)) ||
        (!entry.sha1.empty() && IdentifyCache::Load(entry.sha1, cached))) {
        result = std::move(cached);
        return true;
    }
    return false;
}

std::string TosecBrowserModel::SanitizeFilename(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    return out;
}

std::string TosecBrowserModel::DownloadFileName(const TosecEntry& entry)
{
    const std::string path = entry.downloadUrl.substr(0, entry.downloadUrl.find('?'));
    const std::string segment = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const size_t dot = segment.rfind('.');
    std::string name = SanitizeFilename(entry.romName);
    if (dot == std::string::npos || dot + 1 == segment.size()) return name;
    const size_t own = name.rfind('.');
    if (own != std::string::npos) name.resize(own);
    return name + SanitizeFilename(segment.substr(dot));
}

}  // namespace vsl::core
