#include "platform/ProfileLock.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace vsl::platform {

bool ProfileLock::Acquire(const std::filesystem::path& folder, int& holderPid, std::string& error)
{
    holderPid = 0;
    const std::filesystem::path path = folder / kFileName;
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            error = "cannot lock " + path.string() + ": " + std::strerror(errno);
            return false;
        }
        std::array<char, 32> text{};
        const ssize_t got = ::pread(fd.Get(), text.data(), text.size() - 1, 0);
        if (got > 0) holderPid = std::atoi(text.data());
        return false;
    }
    // The owner's id, for the next instance's message; the lock itself is what counts.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd.Get(), 0) != 0 || ::pwrite(fd.Get(), pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
        // Held all the same; the next instance's message just cannot name this process.
    }
    m_fd = std::move(fd);
    return true;
}

}  // namespace vsl::platform
