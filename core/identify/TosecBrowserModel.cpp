#include "core/identify/TosecBrowserModel.h"

#include "core/identify/TosecManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace vsl::core {

namespace {

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Contains(const std::string& haystack, const std::string& lowerNeedle)
{
    return Lower(haystack).find(lowerNeedle) != std::string::npos;
}

const std::string& ColumnText(const TosecEntry& entry, int column)
{
    switch (column) {
    case TosecBrowserModel::Year: return entry.year;
    case TosecBrowserModel::Publisher: return entry.publisher;
    case TosecBrowserModel::Category: return entry.category;
    case TosecBrowserModel::Language: return entry.language;
    case TosecBrowserModel::Region: return entry.region;
    default: return entry.title.empty() ? entry.romName : entry.title;
    }
}

}  // namespace

void TosecBrowserModel::SetFilter(const TosecBrowserFilter& filter)
{
    if (filter == m_filter) return;
    m_filter = filter;
    m_dirty = true;
}

void TosecBrowserModel::SelectEntry(const std::string& md5)
{
    TosecBrowserFilter open;
    open.hideBadDumps = false;
    open.hideVirusInfected = false;
    m_filter = open;
    m_pendingMd5 = Lower(md5);
    m_dirty = true;
}

bool TosecBrowserModel::Passes(const TosecEntry& e) const
{
    if (m_filter.verifiedOnly && !e.verified) return false;
    if (m_filter.hasDownloadOnly && e.downloadUrl.empty()) return false;
    if (m_filter.hideBadDumps && e.badDump) return false;
    if (m_filter.hideVirusInfected && e.virusInfected) return false;
    if (!m_filter.publisher.empty() && !Contains(e.publisher, Lower(m_filter.publisher))) return false;
    if (!m_filter.yearMin.empty() || !m_filter.yearMax.empty()) {
        const int year = std::atoi(e.year.c_str());
        if (year <= 0) return false;
        if (!m_filter.yearMin.empty() && year < std::atoi(m_filter.yearMin.c_str())) return false;
        if (!m_filter.yearMax.empty() && year > std::atoi(m_filter.yearMax.c_str())) return false;
    }
    std::istringstream words(Lower(m_filter.search));
    std::string word;
    while (words >> word) {
        bool found = false;
        for (const std::string* field : {&e.title, &e.romName, &e.publisher, &e.releaseGroup, &e.crackGroup,
                                         &e.trainerGroup, &e.hackGroup, &e.modGroup})
            found = found || Contains(*field, word);
        if (!found) return false;
    }
    return true;
}

void TosecBrowserModel::Refresh(const TosecManager& catalogue)
{
    if (!catalogue.IsLoaded()) return;
    if (!m_dirty && m_builtFrom == catalogue.GetEntryCount()) return;
    const std::vector<const TosecEntry*> entries = catalogue.GetAllEntries();
    m_dirty = false;
    m_builtFrom = catalogue.GetEntryCount();
    m_rows.clear();
    for (const TosecEntry* entry : entries)
        if (Passes(*entry)) m_rows.push_back(entry);
    if (!m_pendingMd5.empty()) {
        m_selected = nullptr;
        for (const TosecEntry* entry : m_rows)
            if (Lower(entry->md5) == m_pendingMd5) {
                m_selected = entry;
                break;
            }
        m_pendingMd5.clear();
    }
    SortRows();
}

void TosecBrowserModel::Sort(int column, bool ascending)
{
    m_sortColumn = column;
    m_ascending = ascending;
    SortRows();
}

void TosecBrowserModel::SortRows()
{
    std::stable_sort(m_rows.begin(), m_rows.end(), [this](const TosecEntry* a, const TosecEntry* b) {
        const std::string left = Lower(ColumnText(*a, m_sortColumn));
        const std::string right = Lower(ColumnText(*b, m_sortColumn));
        if (left == right) return Lower(RowLabel(*a)) < Lower(RowLabel(*b));
        return m_ascending ? left < right : left > right;
    });
    const auto at = std::find(m_rows.begin(), m_rows.end(), m_selected);
    m_selectedIndex = at == m_rows.end() ? -1 : static_cast<int>(at - m_rows.begin());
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
        const std::string count = space == std::string::npos ? before : before.substr(space + 1);
        char* end = nullptr;
        const long n = std::strtol(count.c_str(), &end, 10);
        if (end == count.c_str()) continue;
        const std::string after = media.substr(of + 4);
        const long m = std::strtol(after.c_str(), &end, 10);
        if (end == after.c_str()) continue;
        if (m > 1) return label + fmt::format(" ({}/{})", n, m);
    }
    return label;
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
