#pragma once
// Collects the log lines written while it lives.

#include "app/services/Logger.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace vsl::test {

class LevelLogCapture {
public:
    LevelLogCapture()
    {
        core::Logger::SetCallback([this](core::LogLevel level, const std::string& text) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back({level, text});
        });
    }
    ~LevelLogCapture() { core::Logger::SetCallback(nullptr); }
    LevelLogCapture(const LevelLogCapture&) = delete;
    LevelLogCapture& operator=(const LevelLogCapture&) = delete;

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
