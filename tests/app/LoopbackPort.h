#pragma once
// A loopback port for a walk's server, which the program binds only once it has started: one nobody
// listens on now and nobody else can be handed before the program binds it.
//
// A port the kernel hands out for bind(0) lies in its range for outgoing connections: once the probe
// let go of it, any client's connect() on this machine (the suite's curl and gdb make thousands) may
// take it as its own end, and a listener cannot bind it then, nor for the minute the connection lies
// in TIME_WAIT. So the port is taken from the ports just below that range, which connect() never
// hands out, and held for this process by a name in the abstract socket namespace, so that two test
// processes running at once never take the same one.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

namespace vsl::test {

// The first port of the kernel's range for outgoing connections.
inline int FirstEphemeralPort()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0, high = 0;
    return range >> low >> high ? low : 32768;
}

// Takes `port` for this process: the socket returned holds it until it is closed or the process
// ends; -1 when another process holds it.
inline int ReserveLoopbackPort(int port)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A leading NUL puts the name in the abstract namespace: no file, gone with the process.
    const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "vislanto-test-port-%d", port);
    const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether a listener could bind `port` on 127.0.0.1 now (no socket of any kind holds it).
inline bool LoopbackPortIsFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The port the kernel hands out for bind(0), for a machine whose outgoing range leaves no room below
// it; 0 when none could be had.
inline int KernelsLoopbackPort()
{
    for (int tried = 0; tried < 100; ++tried) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                           ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        ::close(fd);
        if (!bound) return 0;
        const int port = ntohs(address.sin_port);
        if (ReserveLoopbackPort(port) >= 0) return port;
    }
    return 0;
}

// A free port, reserved for this process; 0 when none could be had.
inline int FreeLoopbackPort()
{
    static std::mutex mutex;
    static unsigned next = 0;
    std::lock_guard<std::mutex> lock(mutex);
    const int end = FirstEphemeralPort();
    const int first = std::max(1024, end - 10000);
    const int count = end - first;
    if (count < 1000) return KernelsLoopbackPort();
    // Each process starts at its own place, so that tests started together seldom try the same ports.
    if (next == 0) next = unsigned(::getpid()) * 2654435761u;
    for (int tried = 0; tried < count; ++tried) {
        const int port = first + int(next++ % unsigned(count));
        const int held = ReserveLoopbackPort(port);
        if (held < 0) continue;
        if (LoopbackPortIsFree(port)) return port;  // held for the process's life
        ::close(held);
    }
    return 0;
}

}  // namespace vsl::test
