#include "emulator/KprintfStream.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

std::chrono::steady_clock::time_point KprintfStream::Now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

std::string KprintfStream::SummaryText(uint64_t held)
{
    return fmt::format("\u2026 {} more KPrintF line{} this second", held, held == 1 ? "" : "s");
}

std::string KprintfStream::DueSummary(std::chrono::steady_clock::time_point now)
{
    if (m_held == 0 || now - m_heldSince < std::chrono::seconds(1)) return {};
    const std::string text = SummaryText(m_held);
    m_held = 0;
    return text;
}

KprintfStream::LogShare KprintfStream::Add(const std::string& line)
{
    m_kept.push_back(line);
    if (m_kept.size() > kKeptLines) m_kept.pop_front();
    ++m_total;

    const auto now = Now();
    if (m_started) {
        const double seconds = std::chrono::duration<double>(now - m_lastRefill).count();
        if (seconds > 0.0) m_allowance = std::min(kBurstLines, m_allowance + seconds * kLinesPerSecond);
    }
    m_started = true;
    m_lastRefill = now;

    LogShare share;
    share.summary = DueSummary(now);
    if (m_allowance >= 1.0) {
        m_allowance -= 1.0;
        share.line = true;
    } else {
        if (m_held == 0) m_heldSince = now;
        ++m_held;
        ++m_summarised;
    }
    m_newestHeld = !share.line;
    return share;
}

KprintfStream::Tail KprintfStream::TakeSummary()
{
    Tail tail;
    if (m_held == 0 || Now() - m_heldSince < std::chrono::seconds(1)) return tail;
    if (m_newestHeld && !m_kept.empty()) {
        tail.lastLine = m_kept.back();
        --m_held;
        --m_summarised;
        m_newestHeld = false;
    }
    if (m_held > 0) tail.summary = SummaryText(m_held);
    m_held = 0;
    return tail;
}

std::vector<std::string> KprintfStream::Newest(size_t count) const
{
    const size_t n = std::min(count, m_kept.size());
    return std::vector<std::string>(m_kept.end() - static_cast<std::ptrdiff_t>(n), m_kept.end());
}

void KprintfStream::Clear()
{
    m_kept.clear();
    m_held = 0;
    m_newestHeld = false;
    m_allowance = kBurstLines;
    m_started = false;
}

}  // namespace vsl::core
