#include "app/StartupLog.h"

#include <deque>
#include <mutex>
#include <utility>

namespace vsl::core {

namespace {

constexpr std::size_t kMaxLines = 10000;

struct Kept {
    std::mutex mutex;
    std::deque<std::pair<LogLevel, std::string>> lines;
};

Kept& State()
{
    static Kept kept;
    return kept;
}

}  // namespace

void StartupLog::Install()
{
    Logger::SetCallback([](LogLevel level, const std::string& text) {
        Kept& kept = State();
        std::lock_guard lock(kept.mutex);
        if (kept.lines.size() >= kMaxLines) kept.lines.pop_front();
        kept.lines.emplace_back(level, text);
    });
}

void StartupLog::DrainInto(const std::function<void(LogLevel, const std::string&)>& sink)
{
    std::deque<std::pair<LogLevel, std::string>> lines;
    {
        Kept& kept = State();
        std::lock_guard lock(kept.mutex);
        lines.swap(kept.lines);
    }
    if (!sink) return;
    for (const auto& [level, text] : lines) sink(level, text);
}

}  // namespace vsl::core
