#include "servers/http/LoopbackHttpServer.h"

#include "servers/http/HttpGuard.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vsl::core {

namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut into slices so that a stopping server is noticed soon.
constexpr std::chrono::milliseconds kSlice{100};
// After the last answer, what the client is still sending is read and dropped (while it keeps
// coming, for this long at most, up to this many bytes) before the socket closes, so that the
// client reads the answer rather than a reset.
constexpr std::chrono::milliseconds kLingerTime{500};
constexpr std::chrono::milliseconds kLingerQuiet{20};
constexpr size_t kLingerBytes = 256 * 1024;
// An answer waits whole before it is sent up to this size; a longer one leaves in pieces this large.
constexpr size_t kUnsentLimit = 256 * 1024;

// A pool that starts a thread only when every one it has is busy, up to its limit; later tasks wait.
class GrowingThreadPool final : public httplib::TaskQueue {
public:
    explicit GrowingThreadPool(size_t limit) : m_limit(limit) {}
    ~GrowingThreadPool() override { shutdown(); }

    void enqueue(std::function<void()> task) override
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        if (m_tasks.size() > m_idle && m_threads.size() < m_limit) m_threads.emplace_back([this] { Work(); });
        m_wake.notify_one();
    }

    // The tasks still queued run before the threads end (a stopped server's connections close).
    void shutdown() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_shutdown = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            if (thread.joinable()) thread.join();
    }

private:
    void Work()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                ++m_idle;
                m_wake.wait(lock, [this] { return m_shutdown || !m_tasks.empty(); });
                --m_idle;
                if (m_tasks.empty()) return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    const size_t m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_shutdown = false;
};

// What a connection's thread knows about its current request.
struct Connection {
    enum class Fault { None, TooSlow, HeadersTooLarge, Busy };

    int socket = -1;
    const std::atomic<socket_t>* listener = nullptr;
    std::atomic<size_t>* heldBodyBytes = nullptr;
    Clock::time_point deadline;
    bool headersRead = false;
    size_t headerBytes = 0;
    size_t bodyBytes = 0;
    size_t bytesWritten = 0;
    // How long the connection's answers have waited for the client to take them, all together.
    Clock::duration sendWaited{};
    // An answer's pieces (the library writes its headers and its body apart) wait here and leave in
    // one send when the answer is complete: two sends would make the client's delayed
    // acknowledgement hold the second for tens of milliseconds.
    std::string unsent;
    bool sendFailed = false;
    bool closeAfterAnswer = false;
    Fault fault = Fault::None;
    std::vector<char> buffer = std::vector<char>(4096);
    size_t bufferAt = 0, bufferEnd = 0;
    // The two ends' addresses, asked of the system once.
    bool peerKnown = false, localKnown = false;
    std::string peerIp, localIp;
    int peerPort = 0, localPort = 0;

    void BeginRequest(Clock::time_point due)
    {
        deadline = due;
        headersRead = false;
        headerBytes = 0;
        bytesWritten = 0;
    }
    // Takes count more body bytes from what all connections may hold; false when they do not fit.
    bool HoldBody(size_t count)
    {
        if (heldBodyBytes->fetch_add(count) + count > LoopbackHttpServer::kMaxHeldBodyBytes) {
            heldBodyBytes->fetch_sub(count);
            return false;
        }
        bodyBytes += count;
        return true;
    }
    void ReleaseBody()
    {
        heldBodyBytes->fetch_sub(bodyBytes);
        bodyBytes = 0;
    }
    bool Stopping() const { return listener->load() == INVALID_SOCKET; }
};

thread_local Connection* t_connection = nullptr;

// Waits until the socket is ready for events, the deadline passes or (when reading) the server
// stops; an answer is still written while the server stops.
bool WaitFor(const Connection& connection, short events, Clock::time_point deadline)
{
    for (;;) {
        if ((events & POLLIN) && connection.Stopping()) return false;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto wait = std::min<Clock::duration>(deadline - now, kSlice);
        pollfd ready{connection.socket, events, 0};
        const int result =
            ::poll(&ready, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) + 1);
        if (result > 0) return true;
        if (result < 0 && errno != EINTR) return false;
    }
}

std::string AddressText(const sockaddr_storage& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    return text;
}

int PortOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

// The library's view of the socket: reads stop at the request's deadline and, while the headers are
// being read, at their size limit.
class ConnectionStream final : public httplib::Stream {
public:
    explicit ConnectionStream(Connection& connection) : m_connection(connection) {}

    bool is_readable() const override
    {
        if (m_connection.bufferAt < m_connection.bufferEnd) return true;
        pollfd ready{m_connection.socket, POLLIN, 0};
        return ::poll(&ready, 1, 0) > 0;
    }
    bool is_writable() const override
    {
        return WaitFor(m_connection, POLLOUT, Clock::now() + std::chrono::seconds(kReadWriteTimeoutSeconds));
    }

    ssize_t read(char* out, size_t size) override
    {
        Connection& c = m_connection;
        // What was written before more of the request is read is an interim answer the client
        // waits for before it sends its body.
        if (!c.unsent.empty() && !Flush()) return -1;
        if (c.bufferAt == c.bufferEnd) {
            // What has arrived is taken at once, before its deadline and while the server runs; only
            // when nothing has does the read wait (the request that woke the connection's thread is
            // there already).
            for (bool wait = Clock::now() >= c.deadline || c.Stopping();; wait = true) {
                if (wait && !WaitFor(c, POLLIN, c.deadline)) {
                    if (!c.Stopping()) c.fault = Connection::Fault::TooSlow;
                    return -1;
                }
                const ssize_t got = ::recv(c.socket, c.buffer.data(), c.buffer.size(), MSG_DONTWAIT);
                if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
                if (got <= 0) return got;
                c.bufferAt = 0;
                c.bufferEnd = size_t(got);
                break;
            }
        }
        size_t count = std::min(size, c.bufferEnd - c.bufferAt);
        if (!c.headersRead) {
            if (c.headerBytes + count > LoopbackHttpServer::kMaxHeaderBytes) {
                c.fault = Connection::Fault::HeadersTooLarge;
                return -1;
            }
            c.headerBytes += count;
        } else if (!c.HoldBody(count)) {
            c.fault = Connection::Fault::Busy;
            return -1;
        }
        std::memcpy(out, c.buffer.data() + c.bufferAt, count);
        c.bufferAt += count;
        return ssize_t(count);
    }

    ssize_t write(const char* data, size_t size) override
    {
        Connection& c = m_connection;
        if (c.sendFailed) return -1;
        c.unsent.append(data, size);
        c.bytesWritten += size;
        // A long answer leaves in pieces of this size as it is made, so it is never held whole.
        if (c.unsent.size() >= kUnsentLimit && !Flush()) return -1;
        return ssize_t(size);
    }

    // Sends what waits; false (and nothing more is sent) when the client stops taking it, or when
    // the connection's answers have waited their time.
    bool Flush()
    {
        Connection& c = m_connection;
        size_t at = 0;
        const auto start = Clock::now();
        const Clock::duration left = std::chrono::seconds(LoopbackHttpServer::kAnswerSeconds) - c.sendWaited;
        const auto deadline = start + std::min<Clock::duration>(std::chrono::seconds(kReadWriteTimeoutSeconds), left);
        // The system takes an answer at once while the connection's buffer has room: only when it
        // has none (or the answers' time is up) does the send wait.
        bool wait = deadline <= start;
        while (!c.sendFailed && at < c.unsent.size()) {
            if (wait) {
                const auto before = Clock::now();
                const bool ready = WaitFor(c, POLLOUT, deadline);
                c.sendWaited += Clock::now() - before;
                if (!ready) {
                    c.sendFailed = true;
                    break;
                }
            }
            wait = true;
            // Never waits inside the system: all the waiting is in WaitFor, where it is counted.
            const ssize_t sent =
                ::send(c.socket, c.unsent.data() + at, c.unsent.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (sent <= 0) {
                c.sendFailed = true;
                break;
            }
            at += size_t(sent);
        }
        c.unsent.clear();
        return !c.sendFailed;
    }

    // The library asks for both addresses on every request; they stay what they were when the
    // connection came, so the system is asked once a connection.
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        Connection& c = m_connection;
        if (!c.peerKnown) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            if (::getpeername(c.socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
            c.peerIp = AddressText(address);
            c.peerPort = PortOf(address);
            c.peerKnown = true;
        }
        ip = c.peerIp;
        port = c.peerPort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        Connection& c = m_connection;
        if (!c.localKnown) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            if (::getsockname(c.socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
            c.localIp = AddressText(address);
            c.localPort = PortOf(address);
            c.localKnown = true;
        }
        ip = c.localIp;
        port = c.localPort;
    }
    socket_t socket() const override { return m_connection.socket; }

private:
    Connection& m_connection;
};

// The answer to a request that broke a limit before the library could answer it.
std::string FaultAnswer(int status, const char* reason, const std::string& body)
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + kJsonContentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

struct FaultText {
    int status;
    const char* reason;
    const char* sentence;
};

FaultText TextOf(Connection::Fault fault)
{
    if (fault == Connection::Fault::HeadersTooLarge)
        return {431, "Request Header Fields Too Large", "request headers too large"};
    if (fault == Connection::Fault::Busy) return {503, "Service Unavailable", LoopbackHttpServer::kBusySentence};
    return {408, "Request Timeout", "request not received in time"};
}

// Ends the sending side, drops what the client still sends for a moment, then closes.
void LingerAndClose(int socket)
{
    ::shutdown(socket, SHUT_WR);
    const auto until = Clock::now() + kLingerTime;
    size_t dropped = 0;
    char area[4096];
    while (dropped < kLingerBytes) {
        const auto now = Clock::now();
        if (now >= until) break;
        pollfd ready{socket, POLLIN, 0};
        const auto wait = std::min<Clock::duration>(until - now, kLingerQuiet);
        if (::poll(&ready, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) + 1) <= 0) break;
        const ssize_t got = ::recv(socket, area, sizeof area, 0);
        if (got <= 0) break;
        dropped += size_t(got);
    }
    ::close(socket);
}

// Closes with a reset: what the client did not take of the answer is dropped at once, not sent on
// by the system after the connection's thread has left it.
void ResetAndClose(int socket)
{
    const linger now{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(socket);
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    new_task_queue = [] { return new GrowingThreadPool(kMaxConnections); };
    // Every refusal ends its connection; one caused by a broken limit says which.
    set_error_handler(HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
        Connection* connection = t_connection;
        if (!connection) return HandlerResponse::Unhandled;
        connection->closeAfterAnswer = true;
        response.set_header("Connection", "close");
        if (connection->fault == Connection::Fault::None) return HandlerResponse::Unhandled;
        const FaultText text = TextOf(connection->fault);
        response.status = text.status;
        response.set_content(nlohmann::json{{"error", text.sentence}}.dump(), kJsonContentType);
        return HandlerResponse::Handled;
    }));
}

int LoopbackHttpServer::BindLoopback(int port)
{
    const int bound = port == 0 ? bind_to_any_port("127.0.0.1") : (bind_to_port("127.0.0.1", port) ? port : -1);
    // listen() again on a listening socket only sets its queue's length.
    if (bound > 0) ::listen(svr_sock_, SOMAXCONN);
    return bound;
}

void LoopbackHttpServer::HeadersRead()
{
    if (Connection* connection = t_connection; connection && !connection->headersRead) {
        connection->headersRead = true;
        connection->deadline = Clock::now() + std::chrono::seconds(kBodySeconds);
    }
}

void LoopbackHttpServer::CloseAfterAnswer()
{
    if (Connection* connection = t_connection) connection->closeAfterAnswer = true;
}

bool LoopbackHttpServer::PeerGone()
{
    const Connection* connection = t_connection;
    return connection != nullptr && SocketGone(connection->socket);
}

int LoopbackHttpServer::CurrentSocket()
{
    const Connection* connection = t_connection;
    return connection != nullptr ? connection->socket : -1;
}

bool LoopbackHttpServer::SocketGone(int socket)
{
    if (socket < 0) return false;
    pollfd ready{socket, POLLRDHUP, 0};
    if (::poll(&ready, 1, 0) <= 0) return false;
    return (ready.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

LoopbackHttpServer::BodyRead LoopbackHttpServer::ReadBody(const httplib::ContentReader& reader, RequestBody& body,
                                                          size_t limit)
{
    HeadersRead();
    bool tooLarge = false;
    const bool complete = reader([&](const char* data, size_t length) {
        if (length > limit - body.size()) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    if (tooLarge) return BodyRead::TooLarge;
    if (t_connection && t_connection->fault == Connection::Fault::Busy) return BodyRead::Busy;
    return complete ? BodyRead::Complete : BodyRead::Failed;
}

bool LoopbackHttpServer::process_and_close_socket(socket_t sock)
{
    ServeConnection(sock);
    return true;
}

void LoopbackHttpServer::ServeConnection(int sock)
{
    // Every answer leaves in one send as soon as it is complete (see Connection::unsent); nothing is
    // held back waiting for the client's acknowledgement of an earlier segment.
    const int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Connection connection;
    connection.socket = sock;
    connection.listener = &svr_sock_;
    connection.heldBodyBytes = &m_heldBodyBytes;
    ConnectionStream stream(connection);
    t_connection = &connection;
    connection.BeginRequest(Clock::now() + std::chrono::seconds(kHeaderSeconds));
    bool first = true;
    for (size_t left = keep_alive_max_count_; left > 0 && !connection.Stopping(); --left) {
        if (!first) {
            // A kept-alive connection waits for its next request; its headers are due from its first byte.
            const bool buffered = connection.bufferAt < connection.bufferEnd;
            // A client that had not sent its next request yet has taken every answer it asked for:
            // the time its answers waited starts again. Requests sent ahead keep adding to it.
            pollfd sent{sock, POLLIN, 0};
            if (!buffered && ::poll(&sent, 1, 0) == 0) connection.sendWaited = {};
            if (!buffered && !WaitFor(connection, POLLIN, Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_)))
                break;
            connection.BeginRequest(Clock::now() + std::chrono::seconds(kHeaderSeconds));
        }
        first = false;
        bool closed = false;
        const bool ok = process_request(stream, left == 1, closed, nullptr);
        stream.Flush();
        connection.ReleaseBody();
        if (connection.fault != Connection::Fault::None) {
            if (connection.bytesWritten == 0) {
                const FaultText text = TextOf(connection.fault);
                const std::string answer =
                    FaultAnswer(text.status, text.reason, nlohmann::json{{"error", text.sentence}}.dump());
                stream.write(answer.data(), answer.size());
                stream.Flush();
            }
            break;
        }
        if (!ok || closed || connection.closeAfterAnswer || connection.sendFailed) break;
    }
    t_connection = nullptr;
    connection.ReleaseBody();
    if (connection.sendFailed)
        ResetAndClose(sock);
    else
        LingerAndClose(sock);
}

}  // namespace vsl::core
