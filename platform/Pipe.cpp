#include "platform/Pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <fstream>
#include <mutex>

namespace vsl::platform {
namespace {

std::size_t SystemMaxPipeSize()
{
    std::ifstream in("/proc/sys/fs/pipe-max-size");
    unsigned long long value = 0;
    if (in >> value && value > 0 && value <= INT_MAX) return static_cast<std::size_t>(value);
    return 0;
}

}  // namespace

std::optional<Pipe> Pipe::Create(std::size_t capacity)
{
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    Pipe pipe;
    pipe.read.Reset(fds[0]);
    pipe.write.Reset(fds[1]);
    if (capacity > 0) {
        const int wanted = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
        // Unprivileged processes are held to pipe-max-size; a smaller buffer only makes writers
        // wait for the reader sooner, so it is not an error.
        if (::fcntl(fds[1], F_SETPIPE_SZ, wanted) < 0) {
            const std::size_t max = SystemMaxPipeSize();
            if (max > 0 && max < static_cast<std::size_t>(wanted)) ::fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(max));
        }
    }
    return pipe;
}

std::size_t Pipe::Capacity(int fd)
{
    const int size = ::fcntl(fd, F_GETPIPE_SZ);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

void Pipe::IgnoreBrokenPipeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace vsl::platform
