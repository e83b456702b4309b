#pragma once
// Logs GLFW's errors without flooding the log: an error identical to the one before is only
// counted, and the count is logged as one summary line once the burst is over (about a second after
// the last repeat) or at exit.
//
// Threading: GLFW reports errors on the UI thread only; the object takes no lock.

#include <chrono>
#include <string>

namespace vsl::core {

class GlfwErrorLog {
public:
    using Clock = std::chrono::steady_clock;

    // One error from GLFW's error callback, seen at time now.
    void Report(int code, const char* description, Clock::time_point now);

    // Logs the summary of repeats when more than a second has passed since the last error.
    void FlushIfQuiet(Clock::time_point now);

    // Logs the summary of repeats, if any, and forgets the last error so that it counts as new.
    void Flush();

    int Repeats() const { return m_repeats; }

private:
    std::string m_lastMessage;
    Clock::time_point m_lastAt{};
    int m_repeats = 0;
};

}  // namespace vsl::core
