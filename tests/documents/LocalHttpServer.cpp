#include "tests/documents/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace vsl::test {

namespace {

void Send(int fd, const void* data, size_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const ssize_t sent = ::send(fd, bytes, length, MSG_NOSIGNAL);
        if (sent <= 0) return;
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
}

void Header(int fd, const std::string& status, size_t length, const std::string& extra = "")
{
    const std::string text = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(length) +
                             "\r\nConnection: close\r\n" + extra + "\r\n";
    Send(fd, text.data(), text.size());
}

}  // namespace

LocalHttpServer::LocalHttpServer(std::vector<uint8_t> image) : m_image(std::move(image))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listen, 8);
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer()
{
    m_stop = true;
    ::shutdown(m_listen, SHUT_RDWR);
    ::close(m_listen);
    m_thread.join();
}

std::string LocalHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string LocalHttpServer::LastUserAgent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastUserAgent;
}

void LocalHttpServer::HoldBeforeLastPiece(size_t at)
{
    if (at + 65536 < m_image.size()) return;
    while (holdBeforeLastPiece && !m_stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LocalHttpServer::Serve()
{
    while (!m_stop) {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) return;
        std::string request;
        char buffer[2048];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<size_t>(got));
        }
        const size_t pathEnd = request.size() > 4 ? request.find(' ', 4) : std::string::npos;
        const std::string path = pathEnd == std::string::npos ? std::string() : request.substr(4, pathEnd - 4);
        if (const size_t agent = request.find("\r\nUser-Agent: "); agent != std::string::npos) {
            const size_t from = agent + 14;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lastUserAgent = request.substr(from, request.find("\r\n", from) - from);
        }
        const bool flakyRefuses = path == "/flaky.adf" && flakyRequests++ == 0;
        if (flakyRefuses) {
            const std::string body = "busy";
            Header(fd, "503 Service Unavailable", body.size());
            Send(fd, body.data(), body.size());
        } else if (path == "/disk.adf" || path == "/flaky.adf") {
            Header(fd, "200 OK", m_image.size());
            for (size_t at = 0; at < m_image.size(); at += 65536) {
                HoldBeforeLastPiece(at);
                Send(fd, m_image.data() + at, std::min<size_t>(65536, m_image.size() - at));
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
        } else if (path == "/unsized.adf") {
            // No length announced: the body ends when the connection closes.
            const std::string header = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
            Send(fd, header.data(), header.size());
            for (size_t at = 0; at < m_image.size(); at += 65536) {
                HoldBeforeLastPiece(at);
                Send(fd, m_image.data() + at, std::min<size_t>(65536, m_image.size() - at));
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
        } else if (path == "/paced.adf") {
            Header(fd, "200 OK", m_image.size());
            for (size_t at = 0; at < m_image.size(); at += 65536) {
                HoldBeforeLastPiece(at);
                Send(fd, m_image.data() + at, std::min<size_t>(65536, m_image.size() - at));
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
            }
        } else if (path == "/dropped.adf") {
            Header(fd, "200 OK", m_image.size());
            Send(fd, m_image.data(), std::min<size_t>(100000, m_image.size()));
        } else if (path == "/slow.adf" || path.starts_with("/slow/")) {
            Header(fd, "200 OK", m_image.size());
            Send(fd, m_image.data(), 4096);
            slowClientCame = true;
            while (!m_stop && ::recv(fd, buffer, sizeof buffer, 0) > 0) {}
            slowClientLeft = true;
        } else if (path == "/moved.adf") {
            Header(fd, "302 Found", 0, "Location: /disk.adf\r\n");
        } else if (path.starts_with("/hops/") && path != "/hops/0") {
            const int left = std::atoi(path.c_str() + 6);
            Header(fd, "302 Found", 0, "Location: /hops/" + std::to_string(left - 1) + "\r\n");
        } else if (path == "/empty.adf") {
            Header(fd, "200 OK", 0);
        } else if (path == "/nocontent.adf") {
            const std::string header = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
            Send(fd, header.data(), header.size());
        } else if (path == "/partial.adf") {
            Header(fd, "206 Partial Content", m_image.size(),
                   "Content-Range: bytes 0-" + std::to_string(m_image.size() - 1) + "/" +
                       std::to_string(m_image.size()) + "\r\n");
            Send(fd, m_image.data(), m_image.size());
        } else if (path == "/unchanged.adf") {
            const std::string header = "HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n";
            Send(fd, header.data(), header.size());
        } else if (path == "/noise.bin" || path == "/hops/0") {
            const std::string noise(300, 'x');
            Header(fd, "200 OK", noise.size());
            Send(fd, noise.data(), noise.size());
        } else if (path == "/redirect.adf") {
            Header(fd, "302 Found", 0, "Location: file:///etc/passwd\r\n");
        } else {
            const std::string body = "not here";
            Header(fd, "404 Not Found", body.size());
            Send(fd, body.data(), body.size());
        }
        ::close(fd);
    }
}

}  // namespace vsl::test
