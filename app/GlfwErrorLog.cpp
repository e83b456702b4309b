/*
 * Folds a run of identical GLFW errors into one warning and a count: three equal reports in a row
 * log the text once, then "repeated 2 more times".
 */
#include "app/GlfwErrorLog.h"

#include "app/services/Logger.h"

namespace vsl::core {

void GlfwErrorLog::Report(int code, const char* description, Clock::time_point now)
{
    m_lastAt = now;
    std::string message = fmt::format("GLFW: Error {}: {}", code, description ? description : "");
    if (message == m_lastMessage) {
        ++m_repeats;
        return;
    }
    // The old summary goes out before the new message, and Flush may clear m_lastMessage, so the
    // assignment must follow it.
    Flush();
    m_lastMessage = message;
    Logger::LogMessage(LogLevel::Warning, message);
}

void GlfwErrorLog::FlushIfQuiet(Clock::time_point now)
{
    if (m_repeats > 0 && now - m_lastAt > std::chrono::seconds(1)) Flush();
}

void GlfwErrorLog::Flush()
{
    if (m_repeats == 0) return;
    Logger::Log(LogLevel::Warning, "GLFW: previous error repeated {} more time{}", m_repeats,
                m_repeats != 1 ? "s" : "");
    m_repeats = 0;
    m_lastMessage.clear();
}

}  // namespace vsl::core
