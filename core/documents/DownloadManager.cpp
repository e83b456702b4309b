#include "core/documents/DownloadManager.h"

#include "app/services/Logger.h"

#include "platform/CurlLibrary.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <string_view>

namespace vsl::core {

namespace {

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The rate and the status line change at most four times a second, however small the pieces.
constexpr std::chrono::milliseconds kRateInterval{250};

constexpr long kConnectTimeoutMs = 15000;
constexpr long kTransferTimeoutMs = 600000;
constexpr long kMaxRedirects = 50;
// How long the transfer thread sleeps in curl's poll at most: a cancel is seen within this.
constexpr int kPollMs = 100;

constexpr std::string_view kSceneArchivePage = "https://files.scene.org/view/";
constexpr std::string_view kSceneArchiveGet = "https://files.scene.org/get/";

}  // namespace

std::string DownloadTask::Error() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

std::string DownloadTask::Status() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

std::string DownloadTask::FormatBytes(int64_t bytes)
{
    const double value = static_cast<double>(bytes);
    if (value < 0.0) return "?";
    if (value < 1024.0) return fmt::format("{} B", bytes);
    if (value < 1048576.0) return fmt::format("{:.1f} KB", value / 1024.0);
    return fmt::format("{:.1f} MB", value / 1048576.0);
}

void DownloadTask::NoteProgress(double rate, size_t received)
{
    const double previous = m_bytesPerSecond.load(std::memory_order_relaxed);
    m_bytesPerSecond.store(previous > 0.0 ? 0.6 * previous + 0.4 * rate : rate, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = FormatBytes(static_cast<int64_t>(received)) + " received";
}

std::vector<uint8_t> DownloadTask::TakeBytes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<uint8_t> taken;
    taken.swap(m_bytes);
    return taken;
}

void DownloadTask::Finish(State state, std::string error, std::vector<uint8_t> bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (state == State::Finished) m_status = FormatBytes(static_cast<int64_t>(bytes.size())) + " downloaded";
        if (state == State::Failed) m_status = error;
        // A cancelled transfer keeps its last progress line and tells no error.
        if (state != State::Cancelled) m_error = std::move(error);
        m_bytes = std::move(bytes);
    }
    m_state.store(static_cast<int>(state), std::memory_order_release);
}

struct DownloadManager::Transfer {
    std::shared_ptr<DownloadTask> task;
    CURL* curl = nullptr;
    std::vector<uint8_t> bytes;
    bool tooLarge = false;
    char error[CURL_ERROR_SIZE] = {};
    // The last measurement of the rate: when, and how many bytes had come by then.
    std::chrono::steady_clock::time_point measuredAt = std::chrono::steady_clock::now();
    size_t measuredBytes = 0;
};

DownloadManager::DownloadManager() = default;

DownloadManager::~DownloadManager()
{
    Shutdown();
}

void DownloadManager::Shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping && !m_thread.joinable()) return;
        m_stopping = true;
        if (m_multi != nullptr) m_curl->multi_wakeup(m_multi);
    }
    if (m_thread.joinable()) m_thread.join();
    // Tasks started while no thread ran (none after the first Start) end here.
    std::vector<std::shared_ptr<DownloadTask>> left;
    {
        std::lock_guard lock(m_mutex);
        left.swap(m_incoming);
    }
    for (const auto& task : left) task->Finish(DownloadTask::State::Cancelled, {}, {});
}

bool DownloadManager::IsAllowedUrl(const std::string& url)
{
    const std::string lower = Lower(url.substr(0, 8));
    size_t hostStart = 0;
    if (lower.rfind("http://", 0) == 0)
        hostStart = 7;
    else if (lower.rfind("https://", 0) == 0)
        hostStart = 8;
    else
        return false;
    if (url.size() <= hostStart || url[hostStart] == '/') return false;
    // No blanks or control characters anywhere in an address we pass on.
    return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

std::string DownloadManager::FileNameOfUrl(const std::string& url)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = path.find("://");
    if (scheme != std::string::npos) path = path.substr(scheme + 3);
    const size_t firstSlash = path.find('/');
    if (firstSlash == std::string::npos) return "download";
    const std::string name = path.substr(path.find_last_of('/') + 1);
    return name.empty() ? "download" : name;
}

std::string DownloadManager::DirectDownloadUrl(const std::string& url)
{
    if (!url.starts_with(kSceneArchivePage)) return url;
    return std::string(kSceneArchiveGet) + url.substr(kSceneArchivePage.size());
}

std::shared_ptr<DownloadTask> DownloadManager::Start(const DownloadRequest& request, std::string& error)
{
    if (!IsAllowedUrl(request.url)) {
        error = "Only http:// and https:// addresses can be downloaded.";
        return nullptr;
    }
    DownloadRequest fetched = request;
    fetched.url = DirectDownloadUrl(request.url);
    auto task = std::make_shared<DownloadTask>(std::move(fetched));
    std::lock_guard lock(m_mutex);
    if (m_stopping) {
        error = "The program is closing; nothing more is downloaded.";
        return nullptr;
    }
    if (m_multi == nullptr) {
        std::string loadError;
        m_curl = platform::CurlLibrary::Shared(loadError);
        if (m_curl == nullptr) {
            error = "Download error: the transfer could not be started. " + loadError;
            return nullptr;
        }
        m_multi = m_curl->multi_init();
        if (m_multi == nullptr) {
            error = "Download error: the transfer could not be started";
            return nullptr;
        }
        m_thread = std::thread([this] { Loop(); });
    }
    m_incoming.push_back(task);
    m_curl->multi_wakeup(m_multi);
    return task;
}

void DownloadManager::Loop()
{
    CURLM* multi = m_multi;
    std::vector<std::unique_ptr<Transfer>> running;
    const auto end = [this, multi](std::unique_ptr<Transfer>& transfer) {
        m_curl->multi_remove_handle(multi, transfer->curl);
        m_curl->easy_cleanup(transfer->curl);
        transfer->curl = nullptr;
    };
    for (;;) {
        std::vector<std::shared_ptr<DownloadTask>> incoming;
        bool stopping = false;
        {
            std::lock_guard lock(m_mutex);
            incoming.swap(m_incoming);
            stopping = m_stopping;
        }
        if (stopping) {
            for (const auto& task : incoming) task->Finish(DownloadTask::State::Cancelled, {}, {});
            for (auto& transfer : running) {
                end(transfer);
                transfer->task->Finish(DownloadTask::State::Cancelled, {}, std::move(transfer->bytes));
            }
            break;
        }
        for (const auto& task : incoming) {
            try {
                if (std::unique_ptr<Transfer> transfer = Begin(task)) running.push_back(std::move(transfer));
            } catch (const std::exception& e) {
                task->Finish(DownloadTask::State::Failed, e.what(), {});
            }
        }
        int active = 0;
        m_curl->multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* message = m_curl->multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            const auto found = std::find_if(running.begin(), running.end(), [&](const auto& transfer) {
                return transfer->curl == message->easy_handle;
            });
            if (found == running.end()) continue;
            const CURLcode result = message->data.result;
            std::unique_ptr<Transfer> transfer = std::move(*found);
            running.erase(found);
            long status = 0;
            m_curl->easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
            end(transfer);
            Complete(*transfer, static_cast<int>(result), status);
        }
        // A transfer cancelled while its server says nothing ends now, not at its next byte.
        for (auto it = running.begin(); it != running.end();) {
            if (!(*it)->task->CancelRequested()) {
                ++it;
                continue;
            }
            end(*it);
            (*it)->task->m_received.store((*it)->bytes.size(), std::memory_order_relaxed);
            (*it)->task->Finish(DownloadTask::State::Cancelled, {}, std::move((*it)->bytes));
            it = running.erase(it);
        }
        m_curl->multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
    std::lock_guard lock(m_mutex);
    m_curl->multi_cleanup(multi);
    m_multi = nullptr;
}

std::unique_ptr<DownloadManager::Transfer> DownloadManager::Begin(const std::shared_ptr<DownloadTask>& task)
{
    if (m_gate) m_gate(*task);
    if (task->CancelRequested()) {
        task->Finish(DownloadTask::State::Cancelled, {}, {});
        return nullptr;
    }
    const DownloadRequest& request = task->Request();
    auto transfer = std::make_unique<Transfer>();
    transfer->task = task;
    transfer->curl = m_curl->easy_init();
    CURL* curl = transfer->curl;
    if (curl == nullptr) {
        task->Finish(DownloadTask::State::Failed, "Download error: the transfer could not be started", {});
        return nullptr;
    }
    task->m_state.store(static_cast<int>(DownloadTask::State::Running), std::memory_order_release);
    m_curl->easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Only the web's two protocols, also after a redirect: no file://, no other schemes.
    m_curl->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    m_curl->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    m_curl->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    m_curl->easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    m_curl->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    m_curl->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    m_curl->easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);
    m_curl->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBytes));
    m_curl->easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer->error);
    if (!request.userAgent.empty()) m_curl->easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
    m_curl->easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) -> size_t {
            auto* t = static_cast<Transfer*>(user);
            const size_t length = size * count;
            if (t->bytes.size() + length > kMaxBytes) {
                t->tooLarge = true;
                return 0;  // ends the transfer
            }
            t->bytes.insert(t->bytes.end(), data, data + length);
            const auto now = std::chrono::steady_clock::now();
            const std::chrono::duration<double> elapsed = now - t->measuredAt;
            if (elapsed < kRateInterval) return length;
            const double rate = static_cast<double>(t->bytes.size() - t->measuredBytes) / elapsed.count();
            t->task->NoteProgress(rate, t->bytes.size());
            t->measuredAt = now;
            t->measuredBytes = t->bytes.size();
            return length;
        });
    m_curl->easy_setopt(curl, CURLOPT_WRITEDATA, transfer.get());
    m_curl->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    m_curl->easy_setopt(
        curl, CURLOPT_XFERINFOFUNCTION,
        +[](void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) -> int {
            auto* t = static_cast<Transfer*>(user);
            // An announced length is kept; a later call without one does not forget it.
            if (total > 0) t->task->m_total.store(static_cast<uint64_t>(total), std::memory_order_relaxed);
            t->task->m_received.store(now > 0 ? static_cast<uint64_t>(now) : 0, std::memory_order_relaxed);
            return t->task->CancelRequested() ? 1 : 0;
        });
    m_curl->easy_setopt(curl, CURLOPT_XFERINFODATA, transfer.get());
    if (m_curl->multi_add_handle(m_multi, curl) != CURLM_OK) {
        m_curl->easy_cleanup(curl);
        task->Finish(DownloadTask::State::Failed, "Download error: the transfer could not be started", {});
        return nullptr;
    }
    return transfer;
}

void DownloadManager::Complete(Transfer& transfer, int code, long status) const
{
    DownloadTask& task = *transfer.task;
    const auto result = static_cast<CURLcode>(code);
    task.m_received.store(transfer.bytes.size(), std::memory_order_relaxed);
    const std::string& name = task.Request().fileName;
    if (task.CancelRequested()) {
        task.Finish(DownloadTask::State::Cancelled, {}, std::move(transfer.bytes));
    } else if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        task.Finish(DownloadTask::State::Failed,
                    fmt::format("'{}' is larger than {} MB; it was not downloaded.", name, kMaxBytes >> 20), {});
    } else if (result != CURLE_OK) {
        const std::string why = transfer.error[0] != '\0' ? transfer.error : m_curl->easy_strerror(result);
        task.Finish(DownloadTask::State::Failed, fmt::format("Download error: {}", why), std::move(transfer.bytes));
    } else if (status != 200) {
        // Judged on the final answer, after the redirects; an error page's body stays with the task.
        task.Finish(DownloadTask::State::Failed, fmt::format("HTTP {}", status), std::move(transfer.bytes));
    } else if (transfer.bytes.empty()) {
        task.Finish(DownloadTask::State::Failed, "Server returned an empty file", {});
    } else {
        task.Finish(DownloadTask::State::Finished, {}, std::move(transfer.bytes));
    }
}

}  // namespace vsl::core
