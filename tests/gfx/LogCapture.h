#pragma once
// Collects the log lines written while it lives.

#include "app/services/Logger.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace vsl::test {

class LogCapture {
public:
    LogCapture()
    {
        core::Logger::SetCallback([this](core::LogLevel level, const std::string& text) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back({level, text});
        });
    }
    ~LogCapture() { core::Logger::SetCallback(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // True when a line of that level starts with `prefix`.
    bool Has(core::LogLevel level, const std::string& prefix) const
    {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [&](const Line& line) { return line.level == level && line.text.starts_with(prefix); });
    }

    // Every line so far, each followed by a line end.
    std::string Text() const
    {
        std::lock_guard lock(m_mutex);
        std::string text;
        for (const Line& line : m_lines) text += line.text + "\n";
        return text;
    }

private:
    struct Line {
        core::LogLevel level;
        std::string text;
    };
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};

}  // namespace vsl::test
