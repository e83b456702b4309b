#pragma once
// The local HTTP API: build scripts and pages of the demoscene production databases ask the
// running workbench to open a disk image from a URL (POST "/api/load") or to boot a freshly built
// Amiga executable (POST "/api/run"), and read the state of that run (GET "/api/status").
//
// The server never touches the machine or the documents: an accepted request is parked in one of
// two slots, and once a frame the UI thread pops them. It listens on 127.0.0.1 only, refuses Host
// headers that do not name the loopback, caps request bodies of every framing and the nesting of
// their JSON, and wants the program's token in the
// "X-Vislanto-Token" header for the two requests that change anything. Until the program can
// download into a document, or boot a program it is given, those requests are refused with a
// sentence saying so (SetLoadAvailable / SetRunAvailable).
//
// Threading: Start, Stop and the destructor on the UI thread; routes on the library's workers;
// the mutex guards the slots, the run state and the request counter.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vsl::core {

class LoopbackHttpServer;

struct VislantoLoadEvent {
    int32_t releaseId = 0;
    std::string releaseName;
    std::string groupName;
    std::string source;  // "demozoo", "pouet", "janeway" or empty
    std::string fileUrl;
    std::string fileName;
    std::string fileType = "diskImage";
};

struct VislantoRunRequest {
    uint64_t requestId = 0;
    std::string program;
    bool focus = true;
    bool stopOnEntry = false;
};

struct VislantoRunState {
    bool sectionMap = false;
    bool programLoaded = false;
    uint32_t segments = 0;
    bool paused = false;
    bool running = false;
    uint64_t requestId = 0;
    std::vector<uint32_t> droppedBreakpoints;
};

class VislantoHttpServer {
public:
    static constexpr int kDefaultPort = 7474;

    explicit VislantoHttpServer(int port);
    ~VislantoHttpServer();
    VislantoHttpServer(const VislantoHttpServer&) = delete;
    VislantoHttpServer& operator=(const VislantoHttpServer&) = delete;

    // All set before Start. An empty token refuses every load and run request.
    void SetToken(const std::string& token) { m_token = token; }
    void SetLoadAvailable(bool available) { m_loadAvailable = available; }
    void SetRunAvailable(bool available) { m_runAvailable = available; }
    // Checks a program sent to run before the request is accepted (it is a hunk executable, the ELF
    // beside it pairs with its hunks); false with the sentence that refuses it. Runs on a worker.
    void SetRunCheck(std::function<bool(const std::string& program, std::string& error)> check)
    {
        m_runCheck = std::move(check);
    }
    // Called on a worker right after a load or run request is parked, so that a sleeping UI loop
    // draws the frame that takes it up at once.
    void SetWakeUp(std::function<void()> wakeUp) { m_wakeUp = std::move(wakeUp); }

    // Binds 127.0.0.1 (port 0 picks one) and serves on a thread of its own. False when the port
    // cannot be bound (taken by another program, another instance of this one among them): that is
    // logged, and the program carries on without the API.
    bool Start();
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }
    int BoundPort() const { return m_port; }

    std::optional<VislantoLoadEvent> PopPendingLoad();
    std::optional<VislantoRunRequest> PopPendingRun();
    void PublishRunState(const VislantoRunState& state);
    // UI thread: the accepted run request `requestId` could not be carried out; GET "/api/status"
    // says why ("runError") while it is the latest request.
    void ReportRunFailure(uint64_t requestId, const std::string& sentence);

    // The last path segment of url without its query ("a/b/c.adf?x=1" -> "c.adf").
    static std::string FileNameOfUrl(const std::string& url);

private:
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::thread m_thread;
    int m_port;
    std::string m_token;
    bool m_loadAvailable = false;
    bool m_runAvailable = false;
    std::function<bool(const std::string&, std::string&)> m_runCheck;
    std::function<void()> m_wakeUp;
    std::mutex m_mutex;
    std::optional<VislantoLoadEvent> m_pendingLoad;
    std::optional<VislantoRunRequest> m_pendingRun;
    VislantoRunState m_runState;
    uint64_t m_lastRunRequestId = 0;
    uint64_t m_failedRunRequestId = 0;
    std::string m_runFailure;
};

}  // namespace vsl::core
