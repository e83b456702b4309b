#pragma once
// The one log sink of the process.
//
// Every message becomes one console line (time, level tag, message; coloured on a terminal) and is
// then handed to a single registered observer (the log window in the running program).
//
// Threading: any thread may log at any time. The observer is copied under a lock and called outside
// it, on the logging thread, so it must be callable from any thread and must not log itself.

#include <fmt/format.h>

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace vsl::core {

enum class LogLevel { Info = 0, Warning = 1, Error = 2, Debug = 3 };

class Logger {
public:
    using Callback = std::function<void(LogLevel, const std::string&)>;

    Logger() = delete;

    template <typename... Args>
    static void Log(LogLevel level, fmt::format_string<Args...> format, Args&&... args)
    {
        // Nothing is formatted while logging is off: harnesses and benchmarks log in their hot loops.
        if (!IsEnabled()) return;
        LogInternal(level, fmt::format(format, std::forward<Args>(args)...));
    }

    static void LogMessage(LogLevel level, std::string_view text) { LogInternal(level, text); }

    // Prints one line (text without a trailing newline) and notifies the observer.
    static void LogInternal(LogLevel level, std::string_view text);

    // Replaces the observer; an empty function removes it. The observer is called by one thread at a
    // time (whichever logged), never by two at once.
    static void SetCallback(Callback callback);

    // Turns every message off (console line and observer alike) or back on; for harnesses that run
    // the parsers millions of times, where the lines would only cost time.
    static void SetEnabled(bool enabled);
    static bool IsEnabled();

    static void Init() {}

    // Length of the category before the first ": " when it qualifies for colouring, else 0.
    static size_t CategoryLength(std::string_view text);
    // Palette index (0..7) of a category name.
    static unsigned CategoryColourIndex(std::string_view category);

    // The local time of `now`, as localtime_r gives it. The conversion is made once a second on each
    // thread: the C library's own takes a lock all threads share, and threads that log on every tool
    // call would queue on it.
    static std::tm LocalTime(std::time_t now);

    // Formats the console line; exposed so tests can check terminal and plain output alike.
    static std::string FormatLine(LogLevel level, std::string_view text, bool colour, int hours, int minutes,
                                  int seconds);
};

}  // namespace vsl::core
