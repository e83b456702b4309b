#pragma once
// What the TOSEC browser lists: the catalogue's entries that pass the user's filters, sorted by a
// column, with one selected; the choices the filter panel offers (categories, languages, regions,
// systems, video modes, scene groups), and the file name a download of an entry gets. Computed
// without drawing, so the window only shows it.
//
// Threading: UI thread. The rows point into the catalogue's entries, which never move once loaded.

#include "core/identify/IdentifyResult.h"
#include "core/identify/TosecEntry.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vsl::core {

class TosecManager;

struct TosecBrowserFilter {
    std::string search{};     // found in the title, ROM name, publisher or release group (any letter case)
    std::string publisher{};  // found in the publisher
    std::string yearMin{};    // inclusive bounds as typed; no number: 0 and 9999
    std::string yearMax{};
    int categoryIndex = 0;  // rows of the option lists; 0 (or out of range): any
    int languageIndex = 0;
    int regionIndex = 0;
    int systemIndex = 0;
    int videoIndex = 0;
    int diskCountIndex = 0;  // 0 any, 1..4 exactly that many disks, 5 five or more
    bool verifiedOnly = false;
    bool demoOnly = false;
    bool hasDownloadOnly = false;
    bool needCracked = false;  // the four "need" boxes: an entry must have all that are ticked
    bool needTrained = false;
    bool needHacked = false;
    bool needModified = false;
    bool hideBadDumps = true;
    bool hideVirusInfected = true;
    bool hideOverdumps = false;
    bool hideAlternateDumps = false;
    int groupTypeIndex = 0;                  // 0 every kind of group, 1 crack, 2 trainer, 3 hack, 4 mod
    std::set<std::string> selectedGroups{};  // an entry with any of them passes; empty: no group test

    bool operator==(const TosecBrowserFilter&) const = default;
};

// The filter panel's choices, built once from the whole catalogue. The five option lists start
// with their "All ..." row; the group lists have none. Sorted byte-wise, each name once.
struct TosecBrowserOptions {
    std::vector<std::string> categories, languages, regions, systems, videos;
    std::vector<std::string> allGroups, crackGroups, trainerGroups, hackGroups, modGroups;
};

class TosecBrowserModel {
public:
    enum Column { Title = 0, Year = 1, Publisher = 2, Category = 3, Language = 4, Region = 5 };
    static constexpr const char* kDiskCountItems[6] = {"Any", "1 disk", "2 disks", "3 disks", "4 disks", "5+ disks"};
    static constexpr const char* kGroupTypeItems[5] = {"All Groups", "Crack [cr]", "Trainer [t]", "Hack [h]",
                                                       "Mod [m]"};

    // Builds the options once the catalogue is loaded, then rebuilds the rows when the filter or
    // the catalogue changed (nothing while it loads). Every rebuild drops the selection.
    void Refresh(const TosecManager& catalogue);
    void SetFilter(const TosecBrowserFilter& filter);
    const TosecBrowserFilter& Filter() const { return m_filter; }
    // The filter a change of group kind leaves: the kind changed and no group ticked (the same
    // kind again changes nothing).
    static TosecBrowserFilter WithGroupType(TosecBrowserFilter filter, int groupTypeIndex);
    void Sort(int column, bool ascending);

    const TosecBrowserOptions& Options() const { return m_options; }
    bool OptionsBuilt() const { return m_optionsBuilt; }
    // The groups the list box offers for the chosen kind: only those the other filters still
    // reach (all when none is reached), narrowed to names holding `search` (any letter case).
    std::vector<std::string> GroupChoices(const std::string& search) const;
    const std::set<std::string>& PresentGroups() const { return m_presentGroups; }

    const std::vector<const TosecEntry*>& Rows() const { return m_rows; }
    size_t TotalEntries() const { return m_total; }
    void Select(int index);
    int SelectedIndex() const { return m_selectedIndex; }
    const TosecEntry* Selected() const { return m_selected; }
    // Shows the entry with this MD5 (letter case ignored): every filter off, bad and infected
    // dumps included, then it is selected once the rows are rebuilt.
    void SelectEntry(const std::string& md5);

    // The title (else the ROM name) and " (n/m)" when the media name disk n of m > 1.
    static std::string RowLabel(const TosecEntry& entry);
    // How many disks the media list describes: the number after the first readable " of ", else
    // the number of media texts (1 for none).
    static int ParseTotalDisks(const std::vector<std::string>& media);
    // The standard string-to-int reading: leading blanks, a sign, digits; none outside 32 bits.
    static std::optional<int> IntegerValue(const std::string& text);
    // What earlier identifications left in the answer cache for the entry: by its title group,
    // else by its SHA-1. False (result untouched) when neither is there.
    static bool CachedAnswer(const TosecEntry& entry, IdentifyResult& result);
    // Each of \ / : * ? " < > | replaced by "_".
    static std::string SanitizeFilename(const std::string& name);
    // The download's file name: the sanitised ROM name, with the extension of the download
    // address's last path segment (query left out) when it has one.
    static std::string DownloadFileName(const TosecEntry& entry);

private:
    struct SearchKeys {
        std::string combined;  // title, ROM name, publisher, release group: lower case, a line each
        std::string publisher;
    };
    void BuildOptions(const std::vector<const TosecEntry*>& entries);
    bool Passes(const TosecEntry& entry, const SearchKeys& keys) const;
    bool InGroups(const TosecEntry& entry) const;
    void SortRows();

    TosecBrowserFilter m_filter;
    TosecBrowserOptions m_options;
    bool m_optionsBuilt = false;
    bool m_dirty = true;
    uint64_t m_builtFrom = 0;  // the catalogue generation the rows were built from
    size_t m_total = 0;
    std::vector<SearchKeys> m_searchCache;
    std::set<std::string> m_presentGroups;
    std::vector<const TosecEntry*> m_rows;
    int m_sortColumn = Title;
    bool m_ascending = true;
    int m_selectedIndex = -1;
    const TosecEntry* m_selected = nullptr;
    std::string m_pendingMd5;
};

}  // namespace vsl::core
