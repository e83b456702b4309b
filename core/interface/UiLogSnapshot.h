#pragma once
// What the assistant's tools read of the recent log: the matching entries, oldest first.

#include <string>
#include <vector>

namespace vsl::core {

struct UiLogSnapshot {
    struct Entry {
        std::string level;  // "Info", "Warning", "Error" or "Debug"
        std::string message;
    };

    // False only in a snapshot made without a log window (everything else is then empty).
    bool available = false;
    // How many entries matched the level filter.
    int total = 0;
    // True when fewer than total entries are returned.
    bool truncated = false;
    std::vector<Entry> entries;
};

}  // namespace vsl::core
