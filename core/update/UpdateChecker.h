#pragma once
// The release check: asks the release feed (an address in the settings, answering as GitHub's
// latest-release interface does) for the latest published release on a worker thread, and compares
// its version tag with this build's.
//
// Start, GetResult and the destructor on the UI thread; the request on the checker's own thread.
// The result is guarded by the checker's mutex.

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vsl::core {

inline constexpr const char* kVislantoVersion = "0.9.3";

class UpdateChecker {
public:
    enum State : int32_t { Idle = 0, Checking = 1, UpToDate = 2, UpdateAvailable = 3, Failed = 4 };

    struct Result {
        State state = Idle;
        std::string latestVersion;
        std::string releaseUrl;
        std::string error;
    };

    struct LatestRelease {
        std::string version;
        std::string releaseUrl;
    };

    UpdateChecker() = default;
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Starts a check of feedUrl unless one runs. An empty address fails at once with a sentence.
    // fallbackPage is the release page used when the answer names none.
    void Start(std::string currentVersion, std::string feedUrl, std::string fallbackPage = {});
    Result GetResult() const;

    static bool ParseLatestRelease(const std::string& body, LatestRelease& release, std::string& error,
                                   const std::string& fallbackPage = {});
    // -1 when a is older than b, 1 when newer, 0 when equal; numbers compared one by one.
    static int CompareVersions(std::string_view a, std::string_view b);

private:
    void Run(std::string currentVersion, std::string feedUrl, std::string fallbackPage);

    mutable std::mutex m_mutex;
    Result m_result;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
};

}  // namespace vsl::core
