#pragma once
// The log window's memory: the most recent messages of the process, the rows that pass the level
// filters, and the snapshot tools ask for. No drawing here, so all of it is testable on its own.
//
// Threading: AddEntry may be called from any thread (it runs inside the logger and must never log).
// Everything else is for the UI thread. One mutex guards the entries, the generation and the rows;
// the window holds it through WithVisibleRows while it draws.

#include "app/services/Logger.h"
#include "core/interface/UiLogSnapshot.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vsl::ui {

class LogBuffer {
public:
    static constexpr std::size_t kMaxEntries = 10000;

    struct LogEntry {
        core::LogLevel level = core::LogLevel::Info;
        std::string message;
    };

    // Filter mask bits; an entry whose level is none of the four always passes.
    static constexpr int kInfoBit = 1 << 0;
    static constexpr int kWarnBit = 1 << 1;
    static constexpr int kErrorBit = 1 << 2;
    static constexpr int kDebugBit = 1 << 3;
    static constexpr int kAllLevels = kInfoBit | kWarnBit | kErrorBit | kDebugBit;

    void AddEntry(core::LogLevel level, const std::string& message);
    void Clear();

    // Runs body with the entries and the indices of the rows that pass the mask, under the lock.
    // The row list is rebuilt only when the entries or the mask changed since the last call.
    void WithVisibleRows(int filterMask,
                         const std::function<void(const std::deque<LogEntry>&, const std::vector<int>&)>& body);

    // The newest `count` entries (all when count <= 0) whose level name equals `level` exactly (all
    // when empty), oldest first.
    core::UiLogSnapshot Snapshot(int count, const std::string& level) const;

    std::size_t Size() const;
    std::uint64_t Generation() const;
    // How many times the visible rows were rebuilt; lets tests see that unchanged input reuses them.
    std::uint64_t RebuildCount() const;

    static const char* LevelName(core::LogLevel level);
    static int LevelBit(core::LogLevel level);

private:
    mutable std::mutex m_mutex;
    std::deque<LogEntry> m_entries;
    std::uint64_t m_generation = 0;
    std::vector<int> m_visibleRows;
    std::int64_t m_rowsGeneration = -1;
    int m_rowsMask = -1;
    std::uint64_t m_rebuilds = 0;
};

}  // namespace vsl::ui
