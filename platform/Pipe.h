#pragma once
// An anonymous pipe whose both ends are close-on-exec, so that no child started by any thread
// inherits them unless it is given one explicitly as a standard stream.

#include "platform/UniqueFd.h"

#include <cstddef>
#include <optional>

namespace vsl::platform {

class Pipe {
public:
    UniqueFd read;
    UniqueFd write;

    // Creates the pipe; when capacity is non-zero, asks for a buffer of that many bytes and, when
    // the system limit is lower, settles for the largest buffer allowed. Empty on failure (errno
    // tells why).
    static std::optional<Pipe> Create(std::size_t capacity = 0);

    // Buffer size of the pipe in bytes, or 0 when it cannot be read.
    static std::size_t Capacity(int fd);

    // Makes writes to a pipe whose reader has gone fail with EPIPE instead of ending the process.
    // Process-wide and idempotent; children started through ChildProcess get the default back.
    static void IgnoreBrokenPipeSignal();
};

}  // namespace vsl::platform
