#pragma once
// The HTTP library's server with connection handling that a hostile local client cannot exhaust.
// The library still parses and routes each request; this class owns the socket's reads and writes
// and the loop over a connection's requests:
//  - every connection gets a thread of its own, up to kMaxConnections at once, so clients that
//    send slowly hold no worker a well-behaved call needs;
//  - a request's headers must arrive within kHeaderSeconds of its first byte (of the connection,
//    for its first request) and hold at most kMaxHeaderBytes; its body must arrive within
//    kBodySeconds of its headers; a kept-alive connection idle for the keep-alive time is closed;
//  - a request that broke a limit is answered 408, 431 or 503 and ends its connection, as does every
//    answer of 400 and above: the rest of an unread body is never taken for a next request;
//  - the answers a client asked for ahead wait at most kAnswerSeconds in all for it to take them
//    (each piece at most kReadWriteTimeoutSeconds); then the connection is reset, and what the
//    client did not take is dropped. A client that reads a byte a second, or that sends request
//    after request ahead and reads each answer slowly, frees its worker by then; the count starts
//    again whenever the client has taken every answer before it sends its next request;
//  - the request bodies of all connections together hold at most kMaxHeldBodyBytes: a body that
//    would go beyond is answered 503 (the cap per body alone would let every connection hold one);
//  - ReadBody counts a body as it arrives, whatever its framing (a length, chunks, or until the
//    client's end), and stops at a limit.
//
// Threading: one thread per connection. The state of a connection belongs to its thread, which is
// also the thread its route handlers run on; the static members reach it from there.

#include "servers/http/PageAllocator.h"

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace vsl::core {

class LoopbackHttpServer : public httplib::Server {
public:
    static constexpr size_t kMaxConnections = 64;
    static constexpr int kHeaderSeconds = 5;
    static constexpr int kBodySeconds = 30;
    static constexpr size_t kMaxHeaderBytes = 64 * 1024;
    static constexpr int kAnswerSeconds = 15;
    static constexpr size_t kMaxHeldBodyBytes = 32u * 1024u * 1024u;
    static constexpr const char* kBusySentence = "too many request bodies arriving at once; send again shortly";

    LoopbackHttpServer();

    // From a handler on a connection's thread: the headers are in, so the body's deadline starts.
    static void HeadersRead();
    // From a handler on a connection's thread: the connection ends once this request is answered.
    static void CloseAfterAnswer();
    // From a handler on a connection's thread: the client has closed the connection (or shut down its
    // sending side) or it broke; an answer could reach no one. False off a connection's thread.
    static bool PeerGone();
    // The socket of the connection this thread serves; -1 off a connection's thread.
    static int CurrentSocket();
    // Any thread: the client of this connected socket has closed it or shut down its sending side.
    static bool SocketGone(int socket);

    enum class BodyRead { Complete, TooLarge, Busy, Failed };
    // Reads the request's body into body through the library's content reader. TooLarge as soon as
    // more than limit bytes have arrived (nothing more is read); Busy when the bodies of all
    // connections together reached kMaxHeldBodyBytes; Failed when the client stopped sending, broke
    // the framing or missed the body's deadline.
    static BodyRead ReadBody(const httplib::ContentReader& reader, RequestBody& body, size_t limit);

    // Binds 127.0.0.1:port (0: a free port the system picks) with a listen queue as long as the
    // system allows (the library's holds five: a burst of connections beyond it waits a second
    // each for its SYN to be sent again); the bound port, or -1.
    int BindLoopback(int port);

    // Serves one accepted connection on the calling thread until it ends, then closes the socket. The
    // pool's threads call it for every connection; a harness may call it for a socket of its own
    // once the server is bound.
    void ServeConnection(int socket);

private:
    bool process_and_close_socket(socket_t sock) override;

    // What every connection's current request has read of its body; a request gives its share back
    // when it has been answered.
    std::atomic<size_t> m_heldBodyBytes{0};
};

}  // namespace vsl::core
