// Downloads into documents against a real HTTP server of this test on 127.0.0.1: a disk image arrives
// in pieces (progress seen on the way) and becomes a document that unadf agrees with; a 404, a
// connection dropped halfway, a cancel, a body that is no disk image and a redirect to a file:
// address each end with a sentence and no document; only http and https addresses are taken.

#include "core/documents/DocumentDownloads.h"
#include "core/documents/DocumentService.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Outcome = vsl::core::DocumentDownloads::Outcome;

// One connection at a time; each path answers its own way.
class HttpServer {
public:
    explicit HttpServer(std::vector<uint8_t> image) : m_image(std::move(image))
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
    ~HttpServer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    std::atomic<bool> slowClientLeft{false};

private:
    static void Send(int fd, const void* data, size_t length)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        while (length > 0) {
            const ssize_t sent = ::send(fd, bytes, length, MSG_NOSIGNAL);
            if (sent <= 0) return;
            bytes += sent;
            length -= static_cast<size_t>(sent);
        }
    }
    static void Header(int fd, const std::string& status, size_t length, const std::string& extra = "")
    {
        const std::string text = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(length) +
                                 "\r\nConnection: close\r\n" + extra + "\r\n";
        Send(fd, text.data(), text.size());
    }
    void Serve()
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
            const std::string path = request.substr(4, request.find(' ', 4) - 4);
            if (path == "/disk.adf") {
                // In pieces with pauses, so the progress shows on the way.
                Header(fd, "200 OK", m_image.size());
                for (size_t at = 0; at < m_image.size(); at += 65536) {
                    Send(fd, m_image.data() + at, std::min<size_t>(65536, m_image.size() - at));
                    std::this_thread::sleep_for(std::chrono::milliseconds(15));
                }
            } else if (path == "/dropped.adf") {
                Header(fd, "200 OK", m_image.size());
                Send(fd, m_image.data(), 100000);
            } else if (path == "/slow.adf") {
                Header(fd, "200 OK", m_image.size());
                Send(fd, m_image.data(), 4096);
                // Holds the connection open until the client goes away.
                while (!m_stop && ::recv(fd, buffer, sizeof buffer, 0) > 0) {}
                slowClientLeft = true;
            } else if (path == "/noise.bin") {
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

    std::vector<uint8_t> m_image;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class DocumentDownloadsTest : public ::testing::Test {
protected:
    // Polls as the frame loop does until a download ends; what it last saw on failure.
    Outcome WaitForOutcome(const std::function<void()>& eachPoll = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (eachPoll) eachPoll();
            std::vector<Outcome> outcomes = m_downloads.Poll();
            if (!outcomes.empty()) return std::move(outcomes.front());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "no download ended within 60 s; active: " << m_downloads.Downloads().size();
        return {};
    }

    vsl::test::TempDir m_dir;
    vsl::test::LogCapture m_log;
    std::vector<uint8_t> m_image = vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf");
    HttpServer m_server{m_image};
    vsl::core::TaskQueue m_tasks;
    vsl::core::DocumentService m_service;
    vsl::core::DocumentDownloads m_downloads{m_service, m_tasks};
};

}  // namespace

TEST_F(DocumentDownloadsTest, ADiskImageArrivesWithProgressAndBecomesADocument)
{
    std::string error;
    ASSERT_TRUE(m_downloads.Start(m_server.Url("/disk.adf"), error)) << error;
    ASSERT_EQ(m_downloads.Downloads().size(), 1u);
    EXPECT_EQ(m_downloads.Downloads()[0].request.fileName, "disk.adf");
    uint64_t partWay = 0;
    Outcome outcome = WaitForOutcome([&] {
        for (const auto& active : m_downloads.Downloads()) {
            const uint64_t received = active.task->Received();
            if (received > 0 && received < m_image.size() && active.task->Total() == m_image.size()) partWay = received;
        }
    });
    ASSERT_EQ(outcome.kind, Outcome::Kind::Opened) << outcome.message;
    EXPECT_GT(partWay, 0u) << "no progress seen between the first and the last byte";
    ASSERT_NE(outcome.document, nullptr);
    EXPECT_EQ(outcome.document->adf.GetImageContent(), m_image);
    EXPECT_EQ(outcome.document->path, "disk.adf");
    EXPECT_EQ(outcome.document->sourceUrl, m_server.Url("/disk.adf"));
    EXPECT_TRUE(m_downloads.Downloads().empty());
    EXPECT_TRUE(m_log.Contains("Download: mounted 'disk.adf' as in-memory document"));

    // Added, it is a document of its own that Save sends to a new file; unadf reads that file.
    vsl::core::DiskDocument* added = m_service.Add(std::move(outcome.document));
    std::string message;
    EXPECT_EQ(m_service.Save(added->id, message), vsl::core::DocumentService::SaveOutcome::NeedsNewFile);
    EXPECT_FALSE(fs::exists("disk.adf"));
    const fs::path saved = m_dir.Path() / "saved.adf";
    ASSERT_TRUE(m_service.SaveAs(added->id, saved.string(), error)) << error;
    int status = 0;
    const std::string listing = vsl::test::RunProgram({"unadf", "-r", saved.string()}, &status);
    EXPECT_EQ(status, 0) << listing;
    EXPECT_EQ(vsl::test::ReadFileBytes(saved), m_image);
}

TEST_F(DocumentDownloadsTest, FailuresAndCancelsLeaveNoDocumentAndSaySo)
{
    struct Case {
        std::string path;
        Outcome::Kind kind;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"/missing.adf", Outcome::Kind::Failed, "The server answered 404"},
        {"/dropped.adf", Outcome::Kind::Failed, "The download of 'dropped.adf' failed"},
        {"/noise.bin", Outcome::Kind::Failed, "holds no disk image"},
        {"/redirect.adf", Outcome::Kind::Failed, "The download of 'redirect.adf' failed"},
        {"/slow.adf", Outcome::Kind::Cancelled, "was cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        ASSERT_TRUE(m_downloads.Start(m_server.Url(c.path), error)) << error;
        const uint64_t number = m_downloads.Downloads().back().number;
        Outcome outcome = WaitForOutcome([&] {
            if (c.path != "/slow.adf") return;
            for (const auto& active : m_downloads.Downloads()) {
                if (active.task->Received() > 0) m_downloads.Cancel(number);
            }
        });
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_NE(outcome.message.find(c.message), std::string::npos) << outcome.message;
        EXPECT_EQ(outcome.document, nullptr);
        EXPECT_TRUE(m_service.Documents().empty());
        EXPECT_TRUE(m_downloads.Downloads().empty());
    }
    // The slow server saw its client go away: the transfer really ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!m_server.slowClientLeft && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(m_server.slowClientLeft);

    // Addresses of other kinds are not taken at all.
    for (const std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/disk.adf", "disk.adf", "http://",
                                  "http:///etc/passwd", "gopher://x", "http://host/a b"}) {
        SCOPED_TRACE(url);
        std::string error;
        EXPECT_FALSE(m_downloads.Start(url, error));
        EXPECT_EQ(error, "Only http:// and https:// addresses can be downloaded.");
        EXPECT_TRUE(m_downloads.Downloads().empty());
    }
    EXPECT_TRUE(vsl::core::DownloadManager::IsAllowedUrl("HTTPS://example.org/x.adf"));
    EXPECT_EQ(vsl::core::DownloadManager::FileNameOfUrl("http://h/d/game.adf?x=1#y"), "game.adf");
    EXPECT_EQ(vsl::core::DownloadManager::FileNameOfUrl("http://h"), "download");
}
