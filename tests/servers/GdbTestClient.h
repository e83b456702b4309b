#pragma once
// A client's socket for tests of the local servers (GDB's packets, or raw HTTP): sends bytes and
// packets, and waits with a deadline for what the server answers, keeping what it saw for the
// failure message.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vsl::testing {

using namespace std::chrono_literals;

class Client {
public:
    explicit Client(int port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        m_connected = ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { Close(); }
    void Close()
    {
        if (m_socket >= 0) ::close(m_socket);
        m_socket = -1;
    }
    bool Connected() const { return m_connected; }
    // Each send leaves at once as a segment of its own instead of waiting to be joined with the next.
    bool SendAtOnce()
    {
        const int one = 1;
        return ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
    }
    bool Send(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t sent = ::send(m_socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            done += size_t(sent);
        }
        return true;
    }
    // Sends piece after piece, as long as the server reads them, until it answers something or ends
    // the connection, or limit bytes went out; the bytes sent.
    size_t SendUntilAnswered(const std::string& piece, size_t limit, std::chrono::milliseconds deadline = 60s)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        size_t sent = 0, at = 0;
        while (sent < limit && m_buffer.empty() && !m_closed && std::chrono::steady_clock::now() < end) {
            pollfd ready{m_socket, POLLIN | POLLOUT, 0};
            if (::poll(&ready, 1, 20) <= 0) continue;
            if (ready.revents & (POLLIN | POLLHUP | POLLERR)) {
                ReadSome(0);
                continue;
            }
            const ssize_t out = ::send(m_socket, piece.data() + at, piece.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (out < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (out <= 0) break;
            sent += size_t(out);
            at = (at + size_t(out)) % piece.size();
        }
        return sent;
    }
    bool Closed() const { return m_closed; }
    static std::string Packet(const std::string& payload)
    {
        unsigned sum = 0;
        for (unsigned char c : payload) sum += c;
        char checksum[4];
        std::snprintf(checksum, sizeof checksum, "%02x", sum % 256);
        return "$" + payload + "#" + checksum;
    }
    // Reads until `wanted` is in the buffer (then drops everything up to its end); false at the deadline or
    // when the server closed the connection.
    bool WaitFor(const std::string& wanted, std::chrono::milliseconds deadline = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            const size_t at = m_buffer.find(wanted);
            if (at != std::string::npos) {
                m_buffer.erase(0, at + wanted.size());
                return true;
            }
            if (m_closed || std::chrono::steady_clock::now() >= end) return false;
            ReadSome(20);
        }
    }
    // Reads until a whole packet "$payload#xx" has arrived, gives its payload and drops it with what came
    // before it; false at the deadline or when the server closed the connection.
    bool WaitForPacket(std::string& payload, std::chrono::milliseconds deadline = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            const size_t start = m_buffer.find('$');
            const size_t hash = start == std::string::npos ? start : m_buffer.find('#', start);
            if (hash != std::string::npos && m_buffer.size() >= hash + 3) {
                payload = m_buffer.substr(start + 1, hash - start - 1);
                m_buffer.erase(0, hash + 3);
                return true;
            }
            if (m_closed || std::chrono::steady_clock::now() >= end) return false;
            ReadSome(20);
        }
    }
    // Waits until `wanted.size()` bytes have arrived; true when they are exactly `wanted` (then dropped).
    bool WaitForExactly(const std::string& wanted, std::chrono::milliseconds deadline = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (m_buffer.size() < wanted.size() && !m_closed && std::chrono::steady_clock::now() < end) ReadSome(20);
        if (m_buffer.compare(0, wanted.size(), wanted) != 0) return false;
        m_buffer.erase(0, wanted.size());
        return true;
    }
    // True when the server ends the connection within the deadline.
    bool WaitForClose(std::chrono::milliseconds deadline = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!m_closed && std::chrono::steady_clock::now() < end) ReadSome(20);
        return m_closed;
    }
    // Whatever arrives within the time (for "nothing is sent" checks).
    std::string Drain(std::chrono::milliseconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end && !m_closed) ReadSome(20);
        std::string out;
        out.swap(m_buffer);
        return out;
    }
    const std::string& Seen() const { return m_buffer; }

private:
    void ReadSome(int milliseconds)
    {
        pollfd ready{m_socket, POLLIN, 0};
        if (::poll(&ready, 1, milliseconds) <= 0) return;
        char area[65536];
        const ssize_t got = ::recv(m_socket, area, sizeof area, 0);
        if (got <= 0) {
            m_closed = true;
            return;
        }
        m_buffer.append(area, size_t(got));
    }
    int m_socket = -1;
    bool m_connected = false;
    bool m_closed = false;
    std::string m_buffer;
};

// The process's resident size from /proc, for bounds on what a flood of input leaves behind.
inline size_t ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
    return 0;
}

}  // namespace vsl::testing
