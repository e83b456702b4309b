/*
 * Turns what the user typed into a byte pattern and runs one search step through the caller's
 * searcher, leaving the outcome in the status line. The last hit is kept between steps, so that a
 * forward step from it does not find the same place again.
 */
#include "ui/debugger/MemoryFindModel.h"

#include "core/disk/DiskSearcher.h"

#include <fmt/format.h>

namespace vsl::ui {

std::vector<uint8_t> MemoryFindModel::Pattern() const
{
    if (kind == Kind::Hex) return core::DiskSearcher::ParseHex(text);
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::optional<MemoryFindModel::Hit> MemoryFindModel::Step(core::MemorySearcher& searcher, bool backward,
                                                          std::optional<uint32_t> cursor)
{
    const std::vector<uint8_t> pattern = Pattern();
    // Assumed up front so that every early return below reports an error; a hit clears it.
    m_statusIsError = true;
    if (pattern.empty()) {
        m_status = kind == Kind::Hex ? "Type the hex bytes to find." : "Type the text to find.";
        return std::nullopt;
    }
    bool mapped = false;
    for (const core::MemorySearcher::Region& region : searcher.Regions()) mapped = mapped || region.data != nullptr;
    if (!mapped) {
        m_status = "No memory to search: the machine is not running.";
        m_last.reset();
        return std::nullopt;
    }
    // After a hit at $1000 with the cursor still there, the forward search starts at $1001, so
    // overlapping occurrences are found too.
    uint32_t start = cursor.value_or(0);
    // Standing on the last hit, Find Next moves past it; Find Previous searches strictly below anyway.
    if (!backward && cursor && m_last && m_last->address == *cursor) ++start;
    Hit hit;
    if (!searcher.FindNext(pattern, caseSensitive || kind == Kind::Hex, backward, start, hit.address, hit.length)) {
        m_status = fmt::format("Not found: {} byte{} searched for.", pattern.size(), pattern.size() == 1 ? "" : "s");
        m_last.reset();
        return std::nullopt;
    }
    m_last = hit;
    m_statusIsError = false;
    m_status = fmt::format("Found at ${:08X}", hit.address);
    return hit;
}

}  // namespace vsl::ui
