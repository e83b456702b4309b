#include "emulator/SerialPortHost.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace vsl {

namespace {

// The numeric address and port of a socket address.
std::string AddressText(const sockaddr* address)
{
    char host[INET6_ADDRSTRLEN] = {};
    int port = 0;
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
        port = ntohs(v4->sin_port);
    } else if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
        port = ntohs(v6->sin6_port);
    }
    return fmt::format("{}:{}", host, port);
}

void CloseDescriptor(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

SerialPortHost::~SerialPortHost()
{
    Close();
}

void SerialPortHost::Close()
{
    DropPeer();
    CloseDescriptor(m_listen);
    CloseDescriptor(m_device);
    m_listeningPort = 0;
    m_connecting = false;
}

void SerialPortHost::DropPeer()
{
    CloseDescriptor(m_peer);
    m_peerText.clear();
}

bool SerialPortHost::Open(const core::SerialPortTarget& target, std::string& error)
{
    Close();
    m_target = target;
    m_error.clear();
    m_bytesOut = m_bytesIn = m_bytesDropped = 0;
    const auto fail = [&](const std::string& sentence) {
        m_error = sentence;
        error = sentence;
        Close();
        return false;
    };
    if (target.mode == core::SerialPortTarget::Off) return true;
    if (target.mode == core::SerialPortTarget::Device) {
        m_device = ::open(target.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_device < 0) {
            return fail(
                fmt::format("The serial device {} could not be opened: {}.", target.device, std::strerror(errno)));
        }
        termios settings{};
        if (::tcgetattr(m_device, &settings) == 0) {
            ::cfmakeraw(&settings);
            ::cfsetspeed(&settings, B9600);
            ::tcsetattr(m_device, TCSANOW, &settings);
        }
        return true;
    }
    if (target.port < 0 || target.port > 65535) return fail(fmt::format("The port {} is not a TCP port.", target.port));
    if (target.mode == core::SerialPortTarget::TcpConnect) {
        m_nextDial = {};
        Dial();
        return true;
    }
    // A server: on this computer only, unless the target names another address.
    const std::string host = target.host.empty() ? std::string("127.0.0.1") : target.host;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(target.port);
    if (const int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); status != 0) {
        return fail(fmt::format("The address {} is not known: {}.", host, ::gai_strerror(status)));
    }
    std::string why = "no address";
    for (addrinfo* at = found; at != nullptr && m_listen < 0; at = at->ai_next) {
        const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) continue;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, at->ai_addr, at->ai_addrlen) == 0 && ::listen(fd, 1) == 0) {
            m_listen = fd;
            sockaddr_storage bound{};
            socklen_t length = sizeof bound;
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
                m_listeningPort = bound.ss_family == AF_INET6
                                      ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                      : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
            }
        } else {
            why = std::strerror(errno);
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (m_listen < 0) return fail(fmt::format("Listening on {}:{} failed: {}.", host, target.port, why));
    return true;
}

void SerialPortHost::Dial()
{
    DropPeer();
    m_connecting = false;
    m_nextDial = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    const std::string host = m_target.host.empty() ? std::string("127.0.0.1") : m_target.host;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(m_target.port);
    if (const int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); status != 0) {
        m_error = fmt::format("the address {} is not known: {}", host, ::gai_strerror(status));
        return;
    }
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
    if (fd >= 0) {
        const int result = ::connect(fd, found->ai_addr, found->ai_addrlen);
        if (result == 0 || errno == EINPROGRESS) {
            m_peer = fd;
            m_connecting = true;
        } else {
            m_error = std::strerror(errno);
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
}

void SerialPortHost::Poll()
{
    if (m_listen >= 0) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int client =
            ::accept4(m_listen, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client >= 0) {
            if (m_peer >= 0) {
                ::close(client);  // one client at a time
            } else {
                m_peer = client;
                m_peerText = AddressText(reinterpret_cast<sockaddr*>(&address));
            }
        }
    }
    if (m_target.mode == core::SerialPortTarget::TcpConnect) {
        if (m_peer < 0) {
            if (std::chrono::steady_clock::now() >= m_nextDial) Dial();
            return;
        }
        if (m_connecting) {
            pollfd ready{m_peer, POLLOUT, 0};
            if (::poll(&ready, 1, 0) <= 0) return;
            int problem = 0;
            socklen_t size = sizeof problem;
            ::getsockopt(m_peer, SOL_SOCKET, SO_ERROR, &problem, &size);
            if (problem != 0) {
                m_error = std::strerror(problem);
                DropPeer();
                return;
            }
            m_connecting = false;
            m_error.clear();
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            if (::getpeername(m_peer, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
                m_peerText = AddressText(reinterpret_cast<sockaddr*>(&address));
            }
        }
    }
    const int input = m_peer >= 0 && !m_connecting ? m_peer : m_device;
    if (input < 0) return;
    uint8_t buffer[4096];
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t n = ::read(input, buffer, sizeof buffer);
        if (n > 0) {
            m_bytesIn += static_cast<uint32_t>(n);
            continue;
        }
        if (n == 0 && input == m_peer) DropPeer();  // the client left
        break;
    }
}

void SerialPortHost::Write(const uint8_t* bytes, size_t count)
{
    if (count == 0) return;
    const int output = m_peer >= 0 && !m_connecting ? m_peer : m_device;
    size_t sent = 0;
    while (output >= 0 && sent < count) {
        const ssize_t n = output == m_peer ? ::send(output, bytes + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT)
                                           : ::write(output, bytes + sent, count - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && output == m_peer && errno != EAGAIN && errno != EWOULDBLOCK) DropPeer();
        break;
    }
    m_bytesOut += static_cast<uint32_t>(sent);
    m_bytesDropped += static_cast<uint32_t>(count - sent);
}

core::HostPortsStatus SerialPortHost::Status() const
{
    core::HostPortsStatus status;
    status.serialMode = m_target.mode;
    status.serialOpen = m_listen >= 0 || m_device >= 0 || (m_peer >= 0 && !m_connecting);
    status.serialConnected = m_peer >= 0 && !m_connecting;
    status.serialBytesOut = m_bytesOut;
    status.serialBytesIn = m_bytesIn;
    status.serialBytesDropped = m_bytesDropped;
    status.serialBaud = m_device >= 0 ? 9600 : 0;
    core::SerialPortTarget shown = m_target;
    if (m_listeningPort != 0) shown.port = m_listeningPort;
    status.serialTarget = shown.ToCoreName();
    status.serialPeer = m_peerText;
    status.serialError = m_error;
    return status;
}

}  // namespace vsl
