#pragma once
// Fetches files over HTTP or HTTPS (libcurl), one DownloadTask each, which the UI thread polls for its
// state, progress and result. The transfers run side by side on one thread of the manager's own,
// through one curl multi handle: a transfer that trickles for minutes holds no worker of the task
// queue, so the opens, conversions and hashes queued there never wait behind it, and any number of
// transfers are under way at once. Only http:// and https:// addresses are
// taken, redirects included (at most 50); a body larger than kMaxBytes is refused. A connection must
// be made within 15 s and the whole transfer end within ten minutes. Only a final answer of 200 with
// at least one body byte is a finished download: an empty 200 says "Server returned an empty file",
// any other code "HTTP <code>" (its body, if any, stays in the task), a transport failure
// "Download error: <why>". A page link of the scene archive (https://files.scene.org/view/...) is
// fetched from its direct-download twin (.../get/...).
//
// Threading: Start and Shutdown on the UI thread. A task's state and progress are atomics, its error
// text and bytes are guarded by its mutex; the transfer thread writes them, the UI thread reads them.
// Cancel may be called from any thread; the transfer thread sees it within a tenth of a second.
//
// States of a task:
//   Waiting  --a worker takes it-->  Running
//   Running  --200, body complete--> Finished (bytes ready for TakeBytes)
//   Running  --anything else-->      Failed (error says why; status repeats it)
//   Waiting/Running --Cancel-->      Cancelled (status keeps the last progress line, error is empty)

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vsl::platform {
class CurlLibrary;
}

namespace vsl::core {

struct DownloadRequest {
    std::string url;
    std::string fileName;   // names the document and picks the decoding by its extension
    std::string fileType;   // "executable" wraps the bytes into a bootable disk; usually empty
    std::string userAgent;  // sent with the request
    // A catalogue entry's download: the MD5 the catalogue lists for the image. Empty: nothing to check.
    std::string expectedMd5;
};

class DownloadTask {
public:
    enum class State : int { Waiting = 0, Running = 1, Finished = 2, Failed = 3, Cancelled = 4 };

    explicit DownloadTask(DownloadRequest request) : m_request(std::move(request)) {}

    const DownloadRequest& Request() const { return m_request; }
    State GetState() const { return static_cast<State>(m_state.load(std::memory_order_acquire)); }
    uint64_t Received() const { return m_received.load(std::memory_order_relaxed); }
    // The size the server announced; 0 while unknown.
    uint64_t Total() const { return m_total.load(std::memory_order_relaxed); }
    std::string Error() const;
    // What the transfer is doing, for the user: "Connecting...", "1.5 MB received", "880.0 KB downloaded".
    std::string Status() const;
    // The smoothed transfer rate; 0 until a quarter of a second of the body was measured.
    double BytesPerSecond() const { return m_bytesPerSecond.load(std::memory_order_relaxed); }
    // "?" below 0, then B, KB (one decimal) and MB (one decimal), in steps of 1024.
    static std::string FormatBytes(int64_t bytes);
    // The body of a finished download, moved out (the task keeps none).
    std::vector<uint8_t> TakeBytes();

    void Cancel() { m_cancel.store(true, std::memory_order_release); }
    // The worker's: a measured rate (smoothed into the kept one, 0.6 old to 0.4 new) and the bytes
    // received so far, which become the status line.
    void NoteProgress(double rate, size_t received);
    bool CancelRequested() const { return m_cancel.load(std::memory_order_acquire); }

private:
    friend class DownloadManager;
    void Finish(State state, std::string error, std::vector<uint8_t> bytes);

    DownloadRequest m_request;
    std::atomic<int> m_state{0};
    std::atomic<uint64_t> m_received{0};
    std::atomic<uint64_t> m_total{0};
    std::atomic<bool> m_cancel{false};
    std::atomic<double> m_bytesPerSecond{0.0};
    mutable std::mutex m_mutex;
    std::string m_status = "Connecting...";
    std::string m_error;
    std::vector<uint8_t> m_bytes;
};

class DownloadManager {
public:
    static constexpr uint64_t kMaxBytes = 134217728;

    DownloadManager();
    // Shutdown.
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // Ends every transfer as cancelled and waits for the transfer thread; a later Start is refused.
    // Safe twice.
    void Shutdown();

    // The task, or null with a sentence in error (an address that is not http or https, or a manager
    // shut down). The task's request holds the address actually fetched (a scene-archive page link
    // rewritten).
    std::shared_ptr<DownloadTask> Start(const DownloadRequest& request, std::string& error);

    // The scene archive's file page "https://files.scene.org/view/<path>" as its direct download
    // "https://files.scene.org/get/<path>"; every other address (another case, plain http) as it is.
    static std::string DirectDownloadUrl(const std::string& url);

    // Whether the address begins with "http://" or "https://" (any ASCII case) and has a host.
    static bool IsAllowedUrl(const std::string& url);
    // The last path element of the address without query or fragment; "download" when it has none.
    static std::string FileNameOfUrl(const std::string& url);

    // Tests: called on the transfer thread with each task before its transfer begins, so that a test
    // can hold a task back (and cancel it) before it reaches the network.
    void SetGateForTest(std::function<void(const DownloadTask&)> gate) { m_gate = std::move(gate); }

private:
    struct Transfer;

    // The transfer thread: takes new tasks into the multi handle, drives it, ends what finished or
    // was cancelled, and sleeps in curl's poll until a socket or Start wakes it.
    void Loop();
    // A task's transfer set up and added to the multi handle; null (the task ended) when it was
    // cancelled first or curl could not start it.
    std::unique_ptr<Transfer> Begin(const std::shared_ptr<DownloadTask>& task);
    // A transfer whose curl handle is done (curl's result code, the final answer's HTTP status): its
    // answer judged into the task's final state.
    void Complete(Transfer& transfer, int result, long status) const;

    std::mutex m_mutex;
    std::vector<std::shared_ptr<DownloadTask>> m_incoming;  // started, not yet taken by the thread
    bool m_stopping = false;
    void* m_multi = nullptr;  // CURLM, made with the thread
    // libcurl, loaded by the first Start (the program loads it only when something is downloaded).
    const platform::CurlLibrary* m_curl = nullptr;
    std::thread m_thread;
    std::function<void(const DownloadTask&)> m_gate;
};

}  // namespace vsl::core
