#include "app/services/Logger.h"

#include <fmt/core.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace vsl::core {
namespace {

std::mutex s_callbackMutex;
// Observers are called by one thread at a time, so an observer that keeps lines in a plain list
// needs no lock of its own; recursive, so an observer may itself log.
std::recursive_mutex s_observerMutex;
std::atomic<bool> s_enabled{true};
Logger::Callback s_callback;

constexpr const char* kDim = "\033[2m";
constexpr const char* kReset = "\033[0m";

constexpr const char* kCatPalette[8] = {
    "\033[38;5;67m",  "\033[38;5;71m", "\033[38;5;131m", "\033[38;5;136m",
    "\033[38;5;140m", "\033[38;5;72m", "\033[38;5;179m", "\033[38;5;110m",
};

struct LevelStyle {
    FILE* stream;
    const char* tag;
    const char* colour;
};

LevelStyle StyleFor(LogLevel level)
{
    switch (level) {
    case LogLevel::Info: return {stdout, "[INFO] ", "\033[36m"};
    case LogLevel::Warning: return {stdout, "[WARN] ", "\033[33m"};
    case LogLevel::Error: return {stderr, "[ERROR]", "\033[1;31m"};
    default: return {stdout, "[DEBUG]", "\033[90m"};
    }
}

}  // namespace

size_t Logger::CategoryLength(std::string_view text)
{
    if (text.size() <= 1) return 0;
    size_t n = text.find(": ");
    if (n == std::string_view::npos || n < 1 || n > 40) return 0;
    for (size_t i = 0; i < n; ++i) {
        // ASCII only, whatever locale the process has switched to.
        const char c = text[i];
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '_' && c != ' ') return 0;
    }
    return n;
}

unsigned Logger::CategoryColourIndex(std::string_view category)
{
    uint32_t h = 0;
    for (char c : category) h = h * 31u + static_cast<unsigned char>(c);
    return h & 7u;
}

std::string Logger::FormatLine(LogLevel level, std::string_view text, bool colour, int hours, int minutes, int seconds)
{
    const LevelStyle style = StyleFor(level);
    const char* dim = colour ? kDim : "";
    const char* reset = colour ? kReset : "";
    const char* tagColour = colour ? style.colour : "";
    size_t n = colour ? CategoryLength(text) : 0;
    if (n == 0) {
        return fmt::format("{}[{:02d}:{:02d}:{:02d}]{} {}{}{} {}\n", dim, hours, minutes, seconds, reset, tagColour,
                           style.tag, reset, text);
    }
    std::string_view category = text.substr(0, n);
    return fmt::format("{}[{:02d}:{:02d}:{:02d}]{} {}{}{} {}{}{}: {}\n", dim, hours, minutes, seconds, reset, tagColour,
                       style.tag, reset, kCatPalette[CategoryColourIndex(category)], category, reset,
                       text.substr(n + 2));
}

void Logger::SetEnabled(bool enabled)
{
    s_enabled.store(enabled, std::memory_order_relaxed);
}

bool Logger::IsEnabled()
{
    return s_enabled.load(std::memory_order_relaxed);
}

std::tm Logger::LocalTime(std::time_t now)
{
    thread_local std::time_t t_second = -1;
    thread_local std::tm t_local{};
    if (now != t_second) {
        localtime_r(&now, &t_local);
        t_second = now;
    }
    return t_local;
}

void Logger::LogInternal(LogLevel level, std::string_view text)
{
    if (!s_enabled.load(std::memory_order_relaxed)) return;
    const std::tm local = LocalTime(std::time(nullptr));
    const LevelStyle style = StyleFor(level);
    const bool colour = isatty(fileno(style.stream)) != 0;
    const std::string line = FormatLine(level, text, colour, local.tm_hour, local.tm_min, local.tm_sec);
    std::fwrite(line.data(), 1, line.size(), style.stream);
    std::fflush(style.stream);

    Callback observer;
    {
        std::lock_guard<std::mutex> lock(s_callbackMutex);
        observer = s_callback;
    }
    if (!observer) return;
    std::lock_guard<std::recursive_mutex> serial(s_observerMutex);
    observer(level, std::string(text));
}

void Logger::SetCallback(Callback callback)
{
    std::lock_guard<std::mutex> lock(s_callbackMutex);
    Callback previous = std::move(s_callback);
    s_callback = std::move(callback);
    previous = nullptr;
}

}  // namespace vsl::core
