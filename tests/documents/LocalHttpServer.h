#pragma once
// A small HTTP server for download tests, on 127.0.0.1 at a port the system picks, serving one
// connection at a time on a thread of its own. Each path answers its own way:
//   /disk.adf      200, the image in 64 KiB pieces with short pauses (progress shows on the way)
//   /unsized.adf   200 with no length announced, the image as /disk.adf sends it, then the close
//   /paced.adf     200, the image in 64 KiB pieces 80 ms apart (a transfer long enough to measure)
//   /flaky.adf     503 the first time (flakyRequests counts the asks), then as /disk.adf
//   /dropped.adf   200 announcing the whole image, then the connection closed after 100,000 bytes
//   /slow.adf      200, 4 KiB, then nothing until the client goes away (slowClientCame is set
//                  once the answer began, slowClientLeft when the client went);
//                  likewise any path under /slow/ (a web service that stops answering)
//   /noise.bin     200, 300 bytes that are no disk image
//   /redirect.adf  302 to a file: address
//   /moved.adf     302 to /disk.adf
//   /hops/N        302 to /hops/N-1 while N > 0; /hops/0 answers as /noise.bin (N redirects in all)
//   /empty.adf     200 with an empty body
//   /nocontent.adf 204, no body
//   /partial.adf   206 with the image as its body
//   /unchanged.adf 304, no body
//   anything else  404
// While holdBeforeLastPiece is set, the paths that send the image in pieces stop before the last
// until it is cleared: a test sees the transfer part way however slowly its own thread runs.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vsl::test {

class LocalHttpServer {
public:
    explicit LocalHttpServer(std::vector<uint8_t> image);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    std::string Url(const std::string& path) const;
    std::atomic<bool> slowClientCame{false};
    std::atomic<bool> slowClientLeft{false};
    std::atomic<int> flakyRequests{0};
    std::atomic<bool> holdBeforeLastPiece{false};
    // The User-Agent header of the last request that sent one.
    std::string LastUserAgent() const;

private:
    void Serve();
    // Before the piece sent from offset `at`: the last waits while holdBeforeLastPiece is set.
    void HoldBeforeLastPiece(size_t at);

    std::vector<uint8_t> m_image;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::string m_lastUserAgent;
    std::thread m_thread;
};

}  // namespace vsl::test
