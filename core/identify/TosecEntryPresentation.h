#pragma once
// What the TOSEC browser shows of one catalogue entry, computed without drawing: the coloured
// group names and dump/scene tags of its table row, and the rows of the detail panel's
// "Identity", "Checksums", "Dump Status" and "Scene" tabs.
//
// Threading: plain functions over the entry given.

#include "core/identify/IdentifyPresentation.h"
#include "core/identify/TosecEntry.h"

#include <string>
#include <vector>

namespace vsl::core {

class TosecEntryPresentation {
public:
    TosecEntryPresentation() = delete;

    // Crack, trainer, hack, mod and release group, each when named (whatever the flags say).
    static std::vector<IdentifyBadge> GroupBadges(const TosecEntry& entry);
    // "[!]", "[demo]", "[cr]", "[t]", "[h]", "[m]", "[f]", "[a]", "[b]", "[o]", "[v]" when they hold.
    static std::vector<IdentifyBadge> FlagBadges(const TosecEntry& entry);

    // The non-empty texts of the entry, "Media" joined with ", ".
    static std::vector<IdentifyRow> IdentityRows(const TosecEntry& entry);
    // "Size", "CRC32", "MD5", "SHA1" as stored, when present.
    static std::vector<IdentifyRow> ChecksumRows(const TosecEntry& entry);
    // Always the six flags ("Yes" green, "No" grey), the virus name under an infected entry.
    static std::vector<IdentifyRow> DumpStatusRows(const TosecEntry& entry);
    // The four scene flags, each with its details under it when set.
    static std::vector<IdentifyRow> SceneRows(const TosecEntry& entry);
    // Every badge's text, separated by single spaces (for checking from outside).
    static std::string BadgeText(const std::vector<IdentifyBadge>& badges);
};

}  // namespace vsl::core
