#include "ui/shell/LogBuffer.h"

namespace vsl::ui {

void LogBuffer::AddEntry(core::LogLevel level, const std::string& message)
{
    std::lock_guard lock(m_mutex);
    if (m_entries.size() >= kMaxEntries) m_entries.pop_front();
    m_entries.push_back({level, message});
    ++m_generation;
}

void LogBuffer::Clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    ++m_generation;
}

void LogBuffer::WithVisibleRows(int filterMask,
                                const std::function<void(const std::deque<LogEntry>&, const std::vector<int>&)>& body)
{
    std::lock_guard lock(m_mutex);
    if (m_rowsGeneration != static_cast<std::int64_t>(m_generation) || m_rowsMask != filterMask) {
        m_visibleRows.clear();
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            const int bit = LevelBit(m_entries[i].level);
            if (bit == 0 || (filterMask & bit) != 0) m_visibleRows.push_back(static_cast<int>(i));
        }
        m_rowsGeneration = static_cast<std::int64_t>(m_generation);
        m_rowsMask = filterMask;
        ++m_rebuilds;
    }
    body(m_entries, m_visibleRows);
}

core::UiLogSnapshot LogBuffer::Snapshot(int count, const std::string& level) const
{
    std::lock_guard lock(m_mutex);
    std::vector<const LogEntry*> matching;
    for (const LogEntry& entry : m_entries) {
        if (level.empty() || level == LevelName(entry.level)) matching.push_back(&entry);
    }

    core::UiLogSnapshot snapshot;
    snapshot.available = true;
    snapshot.total = static_cast<int>(matching.size());
    std::size_t first = 0;
    if (count > 0 && count < snapshot.total) {
        first = matching.size() - static_cast<std::size_t>(count);
        snapshot.truncated = true;
    }
    snapshot.entries.reserve(matching.size() - first);
    for (std::size_t i = first; i < matching.size(); ++i) {
        snapshot.entries.push_back({LevelName(matching[i]->level), matching[i]->message});
    }
    return snapshot;
}

std::size_t LogBuffer::Size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::uint64_t LogBuffer::Generation() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

std::uint64_t LogBuffer::RebuildCount() const
{
    std::lock_guard lock(m_mutex);
    return m_rebuilds;
}

const char* LogBuffer::LevelName(core::LogLevel level)
{
    switch (level) {
    case core::LogLevel::Info: return "Info";
    case core::LogLevel::Warning: return "Warning";
    case core::LogLevel::Error: return "Error";
    case core::LogLevel::Debug: return "Debug";
    }
    return "Info";
}

int LogBuffer::LevelBit(core::LogLevel level)
{
    switch (level) {
    case core::LogLevel::Info: return kInfoBit;
    case core::LogLevel::Warning: return kWarnBit;
    case core::LogLevel::Error: return kErrorBit;
    case core::LogLevel::Debug: return kDebugBit;
    }
    return 0;
}

}  // namespace vsl::ui
