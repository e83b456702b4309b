#include "platform/SystemRandom.h"

#include <sys/random.h>

#include <cerrno>

namespace vsl::platform {

bool FillSystemRandom(void* data, std::size_t size)
{
    auto* out = static_cast<unsigned char*>(data);
    // getrandom hands out at most 32 MiB per call and may return less when a signal arrives, so
    // larger requests take several calls.
    while (size > 0) {
        const ssize_t got = ::getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return false;
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace vsl::platform
