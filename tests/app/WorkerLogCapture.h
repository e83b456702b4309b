#pragma once
// The log lines an application wrote while a test ran. The application's workers (the disk
// identifiers hashing an image, the document readers) log from their own threads, so the lines are
// kept under a lock and read as a copy.

#include "app/services/Logger.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace vsl::test {

class WorkerLogCapture {
public:
    WorkerLogCapture() = default;
    WorkerLogCapture(const WorkerLogCapture&) = delete;
    WorkerLogCapture& operator=(const WorkerLogCapture&) = delete;
    ~WorkerLogCapture() { Stop(); }

    // Routes the log here; call after the application is made, which routes it into its window.
    void Start()
    {
        vsl::core::Logger::SetCallback([this](vsl::core::LogLevel, const std::string& text) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(text);
        });
        m_started = true;
    }
    void Stop()
    {
        if (m_started) vsl::core::Logger::SetCallback({});
        m_started = false;
    }

    std::vector<std::string> Lines() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    void Clear()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }
    bool Has(const std::string& line) const { return Count(line) > 0; }
    size_t Count(const std::string& line) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return size_t(std::count(m_lines.begin(), m_lines.end(), line));
    }
    size_t CountContaining(const std::string& part) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return size_t(std::count_if(m_lines.begin(), m_lines.end(),
                                    [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
    size_t CountStartingWith(const std::string& prefix) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return size_t(std::count_if(m_lines.begin(), m_lines.end(),
                                    [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    bool m_started = false;
};

}  // namespace vsl::test
