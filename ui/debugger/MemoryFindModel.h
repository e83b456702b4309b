#pragma once
// The Memory window's Find, Find Next and Find Previous, without ImGui: the pattern the user typed
// (text, or hex bytes), the case switch, and one step through the machine's memory from the window's
// cursor with the program's memory searcher. A hit at the cursor is stepped over by Find Next, so
// repeated Find Next walks every occurrence; the search wraps round the whole memory once. The
// status line says what the last step found.
//
// UI thread only; the searcher's regions must be current (the program keeps them on the machine).

#include "core/debug/MemorySearcher.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::ui {

class MemoryFindModel {
public:
    enum class Kind { Text, Hex };
    struct Hit {
        uint32_t address = 0;
        uint64_t length = 0;
    };

    std::string text;  // as typed
    Kind kind = Kind::Text;
    bool caseSensitive = false;  // text only; hex always matches exactly

    // The bytes searched for; empty when the text gives none.
    std::vector<uint8_t> Pattern() const;
    // One step from the cursor's address (none: from the lowest address); the hit, or none with the
    // reason in the status.
    std::optional<Hit> Step(core::MemorySearcher& searcher, bool backward, std::optional<uint32_t> cursor);
    const std::string& Status() const { return m_status; }
    bool StatusIsError() const { return m_statusIsError; }

private:
    std::optional<Hit> m_last;
    std::string m_status;
    bool m_statusIsError = false;
};

}  // namespace vsl::ui
