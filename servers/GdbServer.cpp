#include "servers/GdbServer.h"

#include "app/services/Logger.h"

#include <cerrno>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vsl::core {

namespace {

constexpr int kPollMilliseconds = 50;
constexpr int kMaxYields = 64;

void CloseSocket(std::atomic<int>& socket)
{
    const int old = socket.exchange(-1);
    if (old >= 0) ::close(old);
}

// The question of which actions vCont takes, which GDB asks before its first step or continue: its
// answer reads nothing of the machine, so no thread that holds the machine needs to give it.
bool NeedsNoMachine(std::string_view payload)
{
    return payload == "vCont?";
}

// Packets that change the machine or set it running always go to the UI thread.
bool ChangesMachine(std::string_view payload)
{
    static constexpr std::string_view kLetters = "?CDGMPSXZbcsz";
    if (kLetters.find(payload[0]) != std::string_view::npos) return true;
    return payload.size() > 4 && (payload.substr(0, 5) == "qRcmd" || payload.substr(0, 5) == "vCont") &&
           !NeedsNoMachine(payload);
}

// Packets that step the paused machine, start a reverse move or set and clear GDB's breakpoints (which
// GDB does around every step and continue), and leave the machine paused: answered on the network
// thread while the machine stands paused between two frames.
bool StepsPaused(std::string_view payload)
{
    if (payload[0] == 's' || payload[0] == 'S' || payload[0] == 'Z' || payload[0] == 'z') return true;
    if (payload == "bs" || payload == "bc") return true;
    return payload.size() > 6 && payload.substr(0, 6) == "vCont;" &&
           (payload[6] == 's' || payload[6] == 'S' || payload[6] == 'r');
}

}  // namespace

// The network thread's wake-up: a packet queued for GDB is sent at once, not when the wait for the
// client's bytes next times out.
GdbServer::GdbServer() : m_outboundQueued(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{}

GdbServer::~GdbServer()
{
    Stop();
    if (m_outboundQueued >= 0) ::close(m_outboundQueued);
}

void GdbServer::SetTargetOps(GdbTargetOps ops)
{
    m_ops = std::move(ops);
}

std::string GdbServer::LastError() const
{
    std::lock_guard lock(m_errorMutex);
    return m_lastError;
}

void GdbServer::SetError(std::string text)
{
    std::lock_guard lock(m_errorMutex);
    m_lastError = std::move(text);
}

bool GdbServer::Start(int port)
{
    if (m_running.load()) return true;
    if (m_thread.joinable()) m_thread.join();
    m_port = port;
    m_stopRequested = false;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        SetError("could not create socket");
        return false;
    }
    // Only a socket in TIME_WAIT may share the port; a live listener of another program still refuses it.
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (port < 0 || port > 65535) {
        ::close(listener);
        SetError("port " + std::to_string(port) + " is not a TCP port (0 to 65535)");
        return false;
    }
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(listener);
        SetError("port " + std::to_string(port) + " is already in use");
        return false;
    }
    // Connections queue in the kernel while one client is served; a short queue drops the SYNs of a
    // burst, and each dropped one costs its client a second's retransmission.
    if (::listen(listener, SOMAXCONN) != 0) {
        ::close(listener);
        SetError("listen failed on port " + std::to_string(port));
        return false;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
    m_boundPort = ntohs(bound.sin_port);
    m_listenSocket = listener;
    m_running = true;
    SetError("");
    m_thread = std::thread([this] { ServerLoop(); });
    Logger::Log(LogLevel::Info, "GdbServer: listening on 127.0.0.1:{}", m_boundPort.load());
    return true;
}

void GdbServer::Stop()
{
    if (!m_running.load() && !m_thread.joinable()) return;
    m_stopRequested = true;
    m_running = false;
    // A network thread waiting for an answer is released at once rather than after its time-out.
    auto failQueued = [this] {
        std::lock_guard lock(m_pendingMutex);
        for (auto& packet : m_pendingPackets) packet->answer.set_value(GdbPacketHandler::Response{"E01"});
        m_pendingPackets.clear();
    };
    failQueued();
    if (m_thread.joinable()) m_thread.join();
    failQueued();
    CloseSocket(m_clientSocket);
    CloseSocket(m_listenSocket);
    m_clientConnected = false;
    m_boundPort = 0;
}

// --- Network thread --------------------------------------------------------------------------------

void GdbServer::ServerLoop()
{
    while (m_running.load() && !m_stopRequested.load()) {
        const int listener = m_listenSocket.load();
        if (listener < 0) return;
        pollfd waiting{listener, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, kPollMilliseconds);
        if (ready <= 0) continue;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (m_stopRequested.load()) return;
            if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
            continue;
        }
        ServeClient(client);
    }
}

void GdbServer::ServeClient(int client)
{
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval timeout{0, kPollMilliseconds * 1000};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    m_clientSocket = client;
    m_clientConnected = true;
    m_stopReplyOwed = false;
    {
        std::lock_guard lock(m_handlerMutex);
        m_handler.Reset();
    }
    Logger::Log(LogLevel::Info, "GdbServer: client connected");

    GdbPacketFramer framer(kMaxInboundBytes);
    char area[4096];
    bool open = true;
    std::chrono::steady_clock::time_point answeredUntil{};
    while (open && m_running.load() && !m_stopRequested.load()) {
        for (;;) {
            std::string payload;
            {
                std::lock_guard lock(m_outboundMutex);
                if (m_outboundPackets.empty()) break;
                payload = std::move(m_outboundPackets.front());
                m_outboundPackets.pop_front();
            }
            if (!SendPacket(client, payload)) {
                open = false;
                break;
            }
        }
        if (!open) break;
        pollfd ready[2] = {{client, POLLIN, 0}, {m_outboundQueued, POLLIN, 0}};
        const nfds_t watched = m_outboundQueued >= 0 ? 2 : 1;
        const int wait = m_shownOwed ? int(kQuietBeforeShown.count()) : kPollMilliseconds;
        int events = WatchBriefly(ready, watched, answeredUntil);
        if (events == 0) events = ::poll(ready, watched, wait);
        if (events < 0 && errno != EINTR) break;
        if (events == 0 && m_shownOwed) {
            m_shownOwed = false;
            if (m_onChangedHere) m_onChangedHere();
        }
        if (events > 0 && (ready[1].revents & POLLIN) != 0) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t taken = ::read(m_outboundQueued, &count, sizeof count);
        }
        if (events <= 0 || ready[0].revents == 0) continue;
        const ssize_t received = ::recv(client, area, sizeof area, 0);
        if (received == 0) break;
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            break;
        }
        m_bytesReceived += uint64_t(received);
        framer.Append(std::string_view(area, size_t(received)));
        open = ScanInbound(client, framer);
        // GDB's next packet usually follows an answer within some tens of microseconds.
        answeredUntil = std::chrono::steady_clock::now() + kWatchAfterAnswer;
    }

    CloseSocket(m_clientSocket);
    m_stopReplyOwed = false;
    RemoveClientPoints();
    m_clientConnected = false;
    if (m_shownOwed && m_onChangedHere) m_onChangedHere();
    m_shownOwed = false;
    {
        std::lock_guard lock(m_outboundMutex);
        m_outboundPackets.clear();
    }
    {
        std::lock_guard lock(m_handlerMutex);
        m_handler.Reset();
    }
    Logger::Log(LogLevel::Info, "GdbServer: client disconnected");
}

void GdbServer::RemoveClientPoints()
{
    {
        std::lock_guard lock(m_handlerMutex);
        if (!m_handler.HoldsClientPoints()) return;
    }
    const auto remove = [this] {
        std::lock_guard lock(m_handlerMutex);
        m_handler.RemoveClientPoints(m_ops);
    };
    const bool removed =
        (m_ops.isPaused && m_ops.isPaused() && m_ops.changeWhilePaused && m_ops.changeWhilePaused(remove)) ||
        WaitForUiThread({}, true, remove).reply.empty();
    if (removed) Logger::Log(LogLevel::Info, "GdbServer: removed the breakpoints and watchpoints the client left");
}

int GdbServer::WatchBriefly(pollfd* ready, nfds_t count, std::chrono::steady_clock::time_point until)
{
    // The thread stays on its core and looks without sleeping: a wake-up from a sleep costs a busy
    // host's scheduler (and a virtual machine's idle core) more than GDB takes to send its next packet.
    while (std::chrono::steady_clock::now() < until) {
        const int events = ::poll(ready, count, 0);
        if (events != 0) return events;
        // GDB may be waiting for this very core (woken onto it by the answer it reads): it goes first.
        ::sched_yield();
    }
    return 0;
}

bool GdbServer::ScanInbound(int client, GdbPacketFramer& framer)
{
    while (std::optional<GdbPacketFramer::Event> event = framer.Next()) {
        switch (event->kind) {
        case GdbPacketFramer::Event::Interrupt:
            if (m_ops.interrupt) m_ops.interrupt();
            if (m_ops.interruptAnsweredLater && m_ops.interruptAnsweredLater()) break;
            if (m_stopReplyOwed.exchange(false))
                QueueOutbound(GdbPacketHandler::FormatStopReply(GdbPacketHandler::Interrupted, 0));
            break;
        case GdbPacketFramer::Event::Foreign:
            Logger::Log(LogLevel::Warning,
                        "GdbServer: a client that does not speak the GDB protocol (an HTTP request?); "
                        "closing the connection");
            return false;
        case GdbPacketFramer::Event::Overflow:
            Logger::Log(LogLevel::Warning, "GdbServer: a packet of more than {} bytes; closing the connection",
                        kMaxInboundBytes);
            return false;
        case GdbPacketFramer::Event::Packet:
        case GdbPacketFramer::Event::BadPacket: {
            const bool valid = event->kind == GdbPacketFramer::Event::Packet;
            bool noAck = false;
            {
                std::lock_guard lock(m_handlerMutex);
                noAck = m_handler.NoAckMode();
            }
            if (!noAck && !SendAll(client, valid ? "+" : "-")) return false;
            if (valid && !AnswerPacket(client, event->payload)) return false;
            break;
        }
        }
    }
    return true;
}

bool GdbServer::AnswerPacket(int client, const std::string& payload)
{
    GdbPacketHandler::Response response;
    const bool changesMachine = !payload.empty() && ChangesMachine(payload);
    const auto handleHere = [&] {
        std::lock_guard lock(m_handlerMutex);
        response = m_handler.Handle(payload, m_ops);
    };
    // A step's answer owes its stop reply (a reverse move's) before the machine is handed back.
    const auto changeHere = [&] {
        handleHere();
        if (response.resumed) m_stopReplyOwed = true;
    };
    bool answeredHere = true;
    if (NeedsNoMachine(payload)) {
        // Answered at once, whatever holds the machine (a frame being drawn, a paused machine's first).
        handleHere();
    } else if (!changesMachine && m_ops.readBetweenFrames && m_ops.readBetweenFrames(handleHere)) {
        // Read whole while the machine stood between two frames, paused or running.
    } else if (!changesMachine && m_ops.isPaused && m_ops.isPaused()) {
        handleHere();
    } else if (!payload.empty() && StepsPaused(payload) && m_ops.changeWhilePaused &&
               m_ops.changeWhilePaused(changeHere)) {
        // Stepped while the paused machine stood between two frames.
        m_shownOwed = true;
    } else {
        // The UI thread answers, and then draws what it did.
        m_shownOwed = false;
        response = WaitForUiThread(payload, changesMachine);
        answeredHere = false;
    }
    if (answeredHere) m_answeredHereAt = std::chrono::steady_clock::now().time_since_epoch().count();
    // A continue's stop reply is owed from the moment the UI thread set the machine running (AnswerQueued),
    // not from when this thread took the answer: by then the machine may have stopped and the reply gone.
    if (response.sendReply && !response.output.empty() &&
        !SendPacket(client, "O" + GdbPacketHandler::ToHex(reinterpret_cast<const uint8_t*>(response.output.data()),
                                                          response.output.size())))
        return false;
    if (response.sendReply && !SendPacket(client, response.reply)) return false;
    return !response.closeConnection;
}

GdbPacketHandler::Response GdbServer::WaitForUiThread(const std::string& payload, bool changesMachine,
                                                      std::function<void()> action)
{
    auto packet = std::make_shared<PendingPacket>();
    packet->payload = payload;
    packet->action = std::move(action);
    std::future<GdbPacketHandler::Response> answer = packet->answer.get_future();
    {
        std::lock_guard lock(m_pendingMutex);
        m_pendingPackets.push_back(packet);
    }
    m_pendingQueued.notify_all();
    if (m_onPacketQueued) m_onPacketQueued();
    const auto deadline = std::chrono::steady_clock::now() + m_answerTimeout;
    while (answer.wait_until(
               std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(kPollMilliseconds))) !=
           std::future_status::ready) {
        if (std::chrono::steady_clock::now() >= deadline || m_stopRequested.load()) {
            if (changesMachine)
                Logger::Log(LogLevel::Warning, "GdbServer: timed out waiting for main thread on '{}'",
                            payload.substr(0, 32));
            return GdbPacketHandler::Response{"E01"};
        }
    }
    return answer.get();
}

bool GdbServer::AnsweredHereWithin(std::chrono::steady_clock::duration span) const
{
    const int64_t at = m_answeredHereAt.load();
    if (at == 0) return false;
    const std::chrono::steady_clock::time_point when{std::chrono::steady_clock::duration(at)};
    return std::chrono::steady_clock::now() - when < span;
}

bool GdbServer::StoppedWithin(std::chrono::steady_clock::duration span) const
{
    const int64_t at = m_stoppedAt.load();
    if (at == 0) return false;
    const std::chrono::steady_clock::time_point when{std::chrono::steady_clock::duration(at)};
    return std::chrono::steady_clock::now() - when < span;
}

void GdbServer::QueueOutbound(std::string payload)
{
    {
        std::lock_guard lock(m_outboundMutex);
        m_outboundPackets.push_back(std::move(payload));
    }
    if (m_outboundQueued >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_outboundQueued, &one, sizeof one);
    }
}

bool GdbServer::SendAll(int socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(size_t(sent));
    }
    return true;
}

bool GdbServer::SendPacket(int socket, std::string_view payload)
{
    return SendAll(socket, GdbPacketFramer::Frame(payload));
}

// --- UI thread -------------------------------------------------------------------------------------

std::shared_ptr<PendingPacket> GdbServer::TakePending()
{
    std::lock_guard lock(m_pendingMutex);
    if (m_pendingPackets.empty()) return nullptr;
    std::shared_ptr<PendingPacket> packet = std::move(m_pendingPackets.front());
    m_pendingPackets.pop_front();
    return packet;
}

bool GdbServer::AnswerQueued(PendingPacket& packet)
{
    if (m_beforeQueuedPacket) m_beforeQueuedPacket();
    if (packet.action) {
        packet.action();
        packet.answer.set_value({});
        return false;
    }
    GdbPacketHandler::Response response;
    {
        std::lock_guard lock(m_handlerMutex);
        response = m_handler.Handle(packet.payload, m_ops);
    }
    const bool resumed = response.resumed;
    if (resumed) m_stopReplyOwed = true;
    packet.answer.set_value(std::move(response));
    return resumed;
}

void GdbServer::Pump(std::chrono::microseconds budget)
{
    if (!m_running.load()) return;
    // Without a client nothing can arrive; a late packet of a client that left is still carried out.
    if (!m_clientConnected.load()) {
        std::lock_guard lock(m_pendingMutex);
        if (m_pendingPackets.empty()) return;
    }
    const bool machineRuns = m_ops.isRunning && m_ops.isRunning();
    if (!machineRuns) {
        while (std::shared_ptr<PendingPacket> packet = TakePending()) {
            if (AnswerQueued(*packet)) break;
        }
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + budget;
    int yields = 0;
    for (;;) {
        std::shared_ptr<PendingPacket> packet = TakePending();
        if (!packet) {
            if (std::chrono::steady_clock::now() >= deadline || yields >= kMaxYields) return;
            ++yields;
            std::this_thread::yield();
            continue;
        }
        if (AnswerQueued(*packet)) return;
    }
}

bool GdbServer::WaitForPending(std::chrono::steady_clock::time_point until)
{
    std::unique_lock lock(m_pendingMutex);
    return m_pendingQueued.wait_until(lock, until, [this] { return !m_pendingPackets.empty(); });
}

void GdbServer::NotifyStopped(GdbPacketHandler::StopReason reason, uint32_t address)
{
    if (!m_clientConnected.load() || !m_stopReplyOwed.exchange(false)) return;
    m_stoppedAt = std::chrono::steady_clock::now().time_since_epoch().count();
    // The registers go with the stop, as they stand now: GDB then need not ask for them.
    GdbRegs regs;
    const bool read = m_ops.readRegisters && m_ops.readRegisters(regs);
    QueueOutbound(GdbPacketHandler::FormatStopReply(reason, address, read ? &regs : nullptr));
}

void GdbServer::NotifyFailed(std::string_view why)
{
    if (!m_clientConnected.load() || !m_stopReplyOwed.exchange(false)) return;
    QueueOutbound(GdbPacketHandler::FormatErrorMessage(why));
}

void GdbServer::NotifyOutput(std::string_view text)
{
    if (text.empty() || !m_clientConnected.load()) return;
    QueueOutbound("O" + GdbPacketHandler::ToHex(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace vsl::core
