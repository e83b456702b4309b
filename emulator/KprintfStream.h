#pragma once
// What becomes of the guest's KPrintF lines beyond the breakpoints: every line is kept whole among the
// newest kKeptLines for the console's KPRINTF view, while the log (the terminal and View > Log) takes
// them only as fast as somebody can follow: a burst of kBurstLines passes whole, then kLinesPerSecond,
// and the lines held back are counted and summarised once a second ("… 480 more KPrintF lines this
// second"). The pace is the host's clock: it decides only what the log shows, never what the machine
// does, and a turbo run floods the log no faster than a normal one.
//
// Threading: the UI thread, with the emulator's frame loop; no lock.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

class KprintfStream {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr size_t kKeptLines = 5000;
    // A per-frame trace (50 or 60 lines a second) stays whole in the log; more is summarised.
    static constexpr double kLinesPerSecond = 60.0;
    static constexpr double kBurstLines = 600.0;

    // What the log is to show of one line: the summary of the lines held back before it, when one is
    // due, and whether the line itself goes in.
    struct LogShare {
        std::string summary;
        bool line = false;
    };

    // One completed line.
    LogShare Add(const std::string& line);
    // What the log is to show once the lines held back have had their second and no line came to
    // carry their summary: the guest's output stopped. The newest line, when it was held back, is
    // shown itself after the summary of those before it (the last line of a flood is often the one
    // that says how it ended).
    struct Tail {
        std::string summary;   // empty when no other line was held back
        std::string lastLine;  // empty when the newest line was shown, or held lines are not due
    };
    // Empty until the held lines' second has passed: the frame loop asks each frame, so a flood that
    // stops is still summarised.
    Tail TakeSummary();

    // The newest lines (at most count, oldest first) and how many lines came since the start.
    std::vector<std::string> Newest(size_t count) const;
    uint64_t Total() const { return m_total; }
    // Lines the log summarised instead of showing, since the start.
    uint64_t Summarised() const { return m_summarised; }

    void Clear();
    // Test seam: the clock the log's pace is kept by.
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    static std::string SummaryText(uint64_t held);

private:
    std::chrono::steady_clock::time_point Now() const;
    std::string DueSummary(std::chrono::steady_clock::time_point now);

    std::deque<std::string> m_kept;
    uint64_t m_total = 0;
    uint64_t m_summarised = 0;
    double m_allowance = kBurstLines;
    bool m_started = false;
    std::chrono::steady_clock::time_point m_lastRefill{};
    uint64_t m_held = 0;        // lines held back since m_heldSince
    bool m_newestHeld = false;  // the newest line (m_kept's last) is among them
    std::chrono::steady_clock::time_point m_heldSince{};
    Clock m_clock;
};

}  // namespace vsl::core
