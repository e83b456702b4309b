#pragma once
// The GDB remote server: a TCP listener on 127.0.0.1, one client at a time, and a network thread that
// frames, checks and acknowledges packets. What a packet means is GdbPacketHandler's business; the
// machine is reached through GdbTargetOps.
//
// The machine belongs to the UI thread. The network thread answers packets that only read (registers,
// memory, queries) by itself, holding the machine while it stands between two frames, paused or
// running; a step, the start of a reverse move, or the insertion or removal of a breakpoint while the
// machine is paused it answers itself too, holding the paused machine the same way
// (GdbTargetOps::changeWhilePaused), so that a step waits neither for the UI thread's frame nor for its
// picture's presentation. Every other packet waits in a queue that the UI thread answers in Pump (once
// a frame, between frames, and between frames as packets arrive).
// A continue owes GDB a stop reply from the moment the UI thread sets the machine running; NotifyStopped
// (the debugger's stop), NotifyFailed (a move that cannot arrive) or the interrupt byte sends it, once;
// an interrupt the target answers itself (GdbTargetOps::interruptAnsweredLater) waits for NotifyStopped.
//
// States: stopped -(Start)-> listening -(client)-> connected -(client gone)-> listening -(Stop)-> stopped.
// A client that goes, by a detach or a dropped connection, leaves nothing it set: the breakpoints and
// watchpoints it left inserted are removed before the next client is served.
//
// Threads: the UI thread calls Start, Stop, SetTargetOps, LastError, Pump, NotifyStopped, NotifyFailed
// and NotifyOutput. The pending queue, the outbound queue and the error text each have a mutex; the
// handler has one too, held only while a packet is handled. No two are held at once.

#include "servers/GdbPacketFramer.h"
#include "servers/GdbPacketHandler.h"
#include "servers/GdbTargetOps.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <poll.h>

namespace vsl::core {

// A packet waiting for the UI thread, shared with the network thread that waits for its answer.
struct PendingPacket {
    std::string payload;
    std::promise<GdbPacketHandler::Response> answer;
    // Set for work of the server's own (no packet): run in place of handling the payload.
    std::function<void()> action;
};

class GdbServer {
public:
    static constexpr int kDefaultPort = 2346;
    // Bytes held for one unfinished packet before the connection is ended: the announced packet size
    // with room for framing and escapes.
    static constexpr size_t kMaxInboundBytes = 0x10000;
    // How long GDB stays quiet after a step the network thread answered before the UI thread is woken
    // to show the new state.
    static constexpr std::chrono::milliseconds kQuietBeforeShown{20};
    // How long the network thread goes on looking for GDB's next packet without sleeping once it has
    // answered one: GDB's packets come in bursts (a step, then its reads of the registers and memory).
    static constexpr std::chrono::microseconds kWatchAfterAnswer{300};

    GdbServer();
    ~GdbServer();
    GdbServer(const GdbServer&) = delete;
    GdbServer& operator=(const GdbServer&) = delete;

    // Once, before Start.
    void SetTargetOps(GdbTargetOps ops);
    // True when listening (also when it already was); false with LastError filled.
    bool Start(int port);
    void Stop();
    std::string LastError() const;
    bool IsRunning() const { return m_running.load(); }
    bool IsClientConnected() const { return m_clientConnected.load(); }
    // The port actually bound (the one asked for, or the system's choice for port 0); 0 when stopped.
    int BoundPort() const { return m_boundPort.load(); }
    // Bytes the network thread has read from clients, every connection counted; a read is counted
    // before the packets it completes are answered.
    uint64_t BytesReceived() const { return m_bytesReceived.load(); }

    // UI thread, once a frame: answers the queued packets (waiting up to `budget` for more while the
    // machine runs).
    void Pump(std::chrono::microseconds budget);
    // UI thread: waits until a packet is queued for Pump or `until` has come; true when one waits.
    bool WaitForPending(std::chrono::steady_clock::time_point until);
    // UI thread: the machine stopped at a break; GDB hears of it once when a continue is outstanding,
    // with the stopped machine's registers (GdbTargetOps::readRegisters) in the reply.
    void NotifyStopped(GdbPacketHandler::StopReason reason, uint32_t address);
    // UI thread: what the outstanding continue or reverse move waited for did not happen (the machine
    // stopped without arriving); GDB hears it once as an error reply carrying `why`, which it shows.
    void NotifyFailed(std::string_view why);
    // UI thread: console output for GDB as one "O" packet.
    void NotifyOutput(std::string_view text);

    // Called on the network thread each time a packet starts waiting for the UI thread, so that a UI
    // loop sleeping until its next event can wake for it. Set once, before Start.
    void SetOnPacketQueued(std::function<void()> wake) { m_onPacketQueued = std::move(wake); }
    // Called on the network thread once no packet has come for kQuietBeforeShown after packets it
    // answered itself stepped the machine (GdbTargetOps::changeWhilePaused), so that the UI thread
    // draws the state they left: a run of steps is not slowed by frames drawn between them. Set once,
    // before Start.
    void SetOnChangedHere(std::function<void()> wake) { m_onChangedHere = std::move(wake); }
    // Called on the UI thread before it answers a packet that waited for it (one that may change the
    // machine). Set once, before Start.
    void SetBeforeQueuedPacket(std::function<void()> hook) { m_beforeQueuedPacket = std::move(hook); }

    // Any thread: the network thread answered a packet itself (a read, or a step of the paused
    // machine) within the last `span`: GDB is in the middle of a conversation with the machine.
    bool AnsweredHereWithin(std::chrono::steady_clock::duration span) const;
    // Any thread: a stop reply for a continue went to GDB within the last `span` (NotifyStopped): GDB
    // reads the stopped machine next, and then usually steps it.
    bool StoppedWithin(std::chrono::steady_clock::duration span) const;

    // How long the network thread waits for the UI thread before answering "E01" (tests shorten it).
    void SetAnswerTimeout(std::chrono::milliseconds timeout) { m_answerTimeout = timeout; }

private:
    void ServerLoop();
    void ServeClient(int client);
    // Polls `ready` without sleeping until `until`; the events seen (0: none came).
    static int WatchBriefly(pollfd* ready, nfds_t count, std::chrono::steady_clock::time_point until);
    // Scans the inbound buffer; false when the connection must end.
    bool ScanInbound(int client, GdbPacketFramer& framer);
    bool AnswerPacket(int client, const std::string& payload);
    GdbPacketHandler::Response WaitForUiThread(const std::string& payload, bool changesMachine,
                                               std::function<void()> action = {});
    // Network thread, when a client has gone: takes out the breakpoints and watchpoints it left
    // inserted, holding the paused machine or on the UI thread.
    void RemoveClientPoints();
    // True when the packet set the machine running.
    bool AnswerQueued(PendingPacket& packet);
    std::shared_ptr<PendingPacket> TakePending();
    void QueueOutbound(std::string payload);
    void SetError(std::string text);
    static bool SendAll(int socket, std::string_view bytes);
    static bool SendPacket(int socket, std::string_view payload);

    GdbTargetOps m_ops;
    std::function<void()> m_beforeQueuedPacket;
    std::function<void()> m_onPacketQueued;
    std::function<void()> m_onChangedHere;
    // Network thread: the machine was stepped here since the UI thread last showed it.
    bool m_shownOwed = false;
    // When the network thread last answered a packet itself (the steady clock's count; 0: never).
    std::atomic<int64_t> m_answeredHereAt{0};
    // When a continue's stop reply was last queued for GDB (the steady clock's count; 0: never).
    std::atomic<int64_t> m_stoppedAt{0};
    std::mutex m_handlerMutex;
    GdbPacketHandler m_handler;
    std::mutex m_pendingMutex;
    std::condition_variable m_pendingQueued;
    std::deque<std::shared_ptr<PendingPacket>> m_pendingPackets;
    std::mutex m_outboundMutex;
    std::deque<std::string> m_outboundPackets;
    // Readable while packets wait in the outbound queue (an eventfd; -1 when none could be made).
    const int m_outboundQueued;
    std::atomic<int> m_listenSocket{-1};
    std::atomic<int> m_clientSocket{-1};

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_clientConnected{false};
    std::atomic<bool> m_stopRequested{false};
    // Set by the UI thread as it answers a packet that set the machine running; taken by the one reply.
    std::atomic<bool> m_stopReplyOwed{false};
    std::atomic<int> m_boundPort{0};
    std::atomic<uint64_t> m_bytesReceived{0};
    int m_port = kDefaultPort;
    std::chrono::milliseconds m_answerTimeout{10000};
    mutable std::mutex m_errorMutex;
    std::string m_lastError;
};

}  // namespace vsl::core
