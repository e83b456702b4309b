#include "platform/UniqueFd.h"

#include <unistd.h>

namespace vsl::platform {

void UniqueFd::Reset(int fd)
{
    const int old = std::exchange(m_fd, fd);
    // close() is not retried on EINTR: on Linux the descriptor is released either way, and a retry
    // could close a descriptor another thread has just been given.
    if (old >= 0 && old != fd) ::close(old);
}

}  // namespace vsl::platform
