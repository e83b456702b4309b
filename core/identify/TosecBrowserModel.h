#pragma once
// What the TOSEC browser lists: the catalogue's entries that pass the user's filters, sorted by a
// column, with one selected, and the file name a download of an entry gets. Computed without
// drawing, so the window only shows it.
//
// Threading: UI thread. The rows point into the catalogue's entries, which never move once loaded.

#include "core/identify/TosecEntry.h"

#include <string>
#include <vector>

namespace vsl::core {

class TosecManager;

struct TosecBrowserFilter {
    std::string search;     // words found in the title, ROM name, publisher or groups (any letter case)
    std::string publisher;  // found in the publisher
    std::string yearMin;    // inclusive bounds; entries without a year pass only when both are empty
    std::string yearMax;
    bool verifiedOnly = false;
    bool hasDownloadOnly = false;
    bool hideBadDumps = true;
    bool hideVirusInfected = true;

    bool operator==(const TosecBrowserFilter&) const = default;
};

class TosecBrowserModel {
public:
    enum Column { Title = 0, Year = 1, Publisher = 2, Category = 3, Language = 4, Region = 5 };

    // Rebuilds the rows when the filter or the catalogue changed (nothing while it loads).
    void Refresh(const TosecManager& catalogue);
    void SetFilter(const TosecBrowserFilter& filter);
    const TosecBrowserFilter& Filter() const { return m_filter; }
    void Sort(int column, bool ascending);

    const std::vector<const TosecEntry*>& Rows() const { return m_rows; }
    void Select(int index);
    int SelectedIndex() const { return m_selectedIndex; }
    const TosecEntry* Selected() const { return m_selected; }
    // Shows the entry with this MD5: every filter off (bad and infected dumps included), then it is
    // selected once the rows are rebuilt.
    void SelectEntry(const std::string& md5);

    // The title (else the ROM name) and " (n/m)" when the media name disk n of m > 1.
    static std::string RowLabel(const TosecEntry& entry);
    // Each of \ / : * ? " < > | replaced by "_".
    static std::string SanitizeFilename(const std::string& name);
    // The download's file name: the sanitised ROM name, with the extension of the download
    // address's last path segment (query left out) when it has one.
    static std::string DownloadFileName(const TosecEntry& entry);

private:
    bool Passes(const TosecEntry& entry) const;
    void SortRows();

    TosecBrowserFilter m_filter;
    bool m_dirty = true;
    size_t m_builtFrom = 0;
    std::vector<const TosecEntry*> m_rows;
    int m_sortColumn = Title;
    bool m_ascending = true;
    int m_selectedIndex = -1;
    const TosecEntry* m_selected = nullptr;
    std::string m_pendingMd5;
};

}  // namespace vsl::core
