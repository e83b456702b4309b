#include "emulator/ParallelPortFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vsl {

ParallelPortFile::~ParallelPortFile()
{
    Close();
}

bool ParallelPortFile::Open(const std::string& path, std::string& error)
{
    Close();
    m_path = path;
    m_error.clear();
    m_written = 0;
    if (path.empty()) return true;
    // Not blocking: a pipe nobody reads is refused at once instead of holding the interface.
    m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (m_fd < 0) {
        m_error = "cannot open " + path + ": " + std::strerror(errno);
        error = m_error;
        return false;
    }
    return true;
}

void ParallelPortFile::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void ParallelPortFile::Write(const uint8_t* bytes, size_t count)
{
    if (m_fd < 0) return;
    while (count > 0) {
        const ssize_t done = ::write(m_fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            m_error = std::string("writing to ") + m_path + " failed: " + std::strerror(errno);
            return;
        }
        m_written += static_cast<uint32_t>(done);
        bytes += done;
        count -= static_cast<size_t>(done);
    }
}

}  // namespace vsl
