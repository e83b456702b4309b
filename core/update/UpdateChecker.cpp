/*
 * Asks the release feed for the latest version on a worker thread and publishes one Result. Start
 * claims m_running, sets the result to Checking and launches Run; Run fills a local outcome,
 * stores it under the mutex and releases m_running as its last step. GetResult may be polled
 * meanwhile and returns a copy. The flag keeps two checks from overlapping, while the mutex guards
 * the result alone.
 */
#include "core/update/UpdateChecker.h"

#include "app/services/JsonText.h"
#include "app/services/Logger.h"

#include "platform/CurlLibrary.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace vsl::core {

namespace {

// Reads the leading numbers of a tag: "v1.2.3-beta" gives {1, 2, 3}, "1.2rc3" gives {1, 2} and
// "beta" gives nothing. The empty result is how ParseLatestRelease recognises a tag that is no
// version.
std::vector<uint32_t> VersionParts(std::string_view text)
{
    std::vector<uint32_t> parts;
    if (text.empty()) return parts;
    if (text.front() == 'v' || text.front() == 'V') {
        if (text.size() == 1) return parts;
        text.remove_prefix(1);
    }
    // Without a suffix find_first_of returns npos and substr keeps the whole text. Cutting the
    // suffix makes "1.2.0-beta" compare equal to "1.2.0".
    text = text.substr(0, text.find_first_of("+-"));
    if (text.empty()) return parts;
    uint32_t current = 0;
    bool digits = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // A number past 32 bits stays at the largest one instead of wrapping round to a small one.
            const uint32_t digit = static_cast<uint32_t>(c - '0');
            // The test runs before the multiplication: 429496729 followed by 5 still fits as
            // 4294967295, followed by 6 it is held at the maximum, and further digits leave it
            // there.
            current = current > (UINT32_MAX - digit) / 10 ? UINT32_MAX : current * 10 + digit;
            digits = true;
        } else if (c == '.') {
            parts.push_back(current);
            current = 0;
            digits = false;
        } else {
            break;
        }
    }
    // Closes the last number, which no dot follows. "1." gives {1, 0}; text with neither a digit
    // nor a dot before the stop adds nothing.
    if (digits || !parts.empty()) parts.push_back(current);
    return parts;
}

// libcurl's write callback. Returning fewer bytes than were offered makes libcurl abort the
// transfer, so passing the limit of 4,194,304 bytes ends the check as a failed request rather than
// with a shortened body.
size_t Collect(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<std::string*>(user);
    // A release description is small; a feed that answers megabytes is cut off.
    if (body->size() + size * count > 4 * 1024 * 1024) return 0;
    body->append(data, size * count);
    return size * count;
}

}  // namespace

UpdateChecker::~UpdateChecker()
{
    // Run uses the mutex and the result, so it must end before they are destroyed, and destroying
    // a joinable std::thread would terminate the program. The wait can last as long as a request
    // in progress.
    if (m_worker.joinable()) m_worker.join();
}

void UpdateChecker::Start(std::string currentVersion, std::string feedUrl, std::string fallbackPage)
{
    if (m_running.exchange(true)) return;
    // A finished worker stays joinable, and assigning over a joinable std::thread calls
    // std::terminate. The wait is short, since m_running was cleared at the very end of Run.
    if (m_worker.joinable()) m_worker.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_result = Result{};
        // Set before the thread exists; done afterwards, it could overwrite the result of a worker
        // that fails at once.
        m_result.state = Checking;
    }
    m_worker =
        std::thread(&UpdateChecker::Run, this, std::move(currentVersion), std::move(feedUrl), std::move(fallbackPage));
}

UpdateChecker::Result UpdateChecker::GetResult() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result;
}

// An empty outcome.error means "no failure so far" from step to step; whichever step fills it
// turns the state into Failed at the end.
void UpdateChecker::Run(std::string currentVersion, std::string feedUrl, std::string fallbackPage)
{
    Result outcome;
    std::string body;
    long status = 0;
    std::string loadError;
    const platform::CurlLibrary* lib = nullptr;
    if (feedUrl.empty()) {
        outcome.error = "no release feed address is set (updateFeedUrl in the settings)";
    } else if (lib = platform::CurlLibrary::Shared(loadError); lib == nullptr) {
        outcome.error = loadError;
    } else if (CURL* curl = lib->easy_init()) {
        // Zeroed so that the test of message[0] below is meaningful when libcurl writes no text of
        // its own.
        char message[CURL_ERROR_SIZE] = {};
        curl_slist* headers = lib->slist_append(nullptr, "Accept: application/vnd.github+json");
        const std::string agent = fmt::format("User-Agent: Vislanto/{}", kVislantoVersion);
        // slist_append copies the string, but the list itself is not copied by easy_setopt, so it
        // is freed only after the transfer.
        headers = lib->slist_append(headers, agent.c_str());
        lib->easy_setopt(curl, CURLOPT_URL, feedUrl.c_str());
        lib->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // Only web addresses, also after a redirect, and certificates checked.
        lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Narrower than the first request: a redirect may lead from http to https but not back.
        lib->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        lib->easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        // Limits the whole transfer to 15 seconds, and with it the time the destructor can spend
        // waiting for a request.
        lib->easy_setopt(curl, CURLOPT_TIMEOUT_MS, 15000L);
        // Keeps libcurl from using signals for timeouts, which do not suit a process with several
        // threads.
        lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        lib->easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
        lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
        lib->easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        const CURLcode code = lib->easy_perform(curl);
        if (code != CURLE_OK) {
            outcome.error = message[0] ? message : lib->easy_strerror(code);
        } else {
            lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        }
        lib->slist_free_all(headers);
        lib->easy_cleanup(curl);
    } else {
        outcome.error = "the HTTP client could not start";
    }
    if (outcome.error.empty()) {
        LatestRelease release;
        if (status != 200) {
            outcome.error = fmt::format("GitHub answered HTTP {}", status);
        } else if (ParseLatestRelease(body, release, outcome.error, fallbackPage)) {
            outcome.latestVersion = release.version;
            outcome.releaseUrl = release.releaseUrl;
            // Only 1 counts as an update: a feed at 0.9.2 against a build at 0.9.3 compares as -1
            // and reads as up to date.
            outcome.state = CompareVersions(release.version, currentVersion) == 1 ? UpdateAvailable : UpToDate;
        }
    }
    if (!outcome.error.empty()) {
        outcome.state = Failed;
        Logger::Log(LogLevel::Warning, "Update check failed: {}", outcome.error);
    } else {
        Logger::Log(LogLevel::Info, "Update check: latest release {}, this build {}", outcome.latestVersion,
                    currentVersion);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_result = std::move(outcome);
    }
    // Cleared after the result is stored. The other way round, a new Start could set Checking and
    // then have it replaced by this older outcome.
    m_running = false;
}

// Sets error and leaves release untouched on failure. On success the version has lost its leading
// v and releaseUrl is the feed's page or fallbackPage, which may be empty.
bool UpdateChecker::ParseLatestRelease(const std::string& body, LatestRelease& release, std::string& error,
                                       const std::string& fallbackPage)
{
    const nlohmann::json root = ParseJsonOrDiscarded(body);
    if (!root.is_object()) {
        error = "GitHub's answer was not JSON";
        return false;
    }
    // A missing key, a null and a value of another type all read as an empty string, so
    // get<std::string> is not called on something that would make it throw.
    const auto text = [&root](const char* key) {
        const auto found = root.find(key);
        return found != root.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    std::string tag = text("tag_name");
    if (tag.empty() || VersionParts(tag).empty()) {
        error = "the latest release has no version tag";
        return false;
    }
    if (tag.front() == 'v' || tag.front() == 'V') tag.erase(0, 1);
    release.version = tag;
    release.releaseUrl = text("html_url");
    if (release.releaseUrl.empty()) release.releaseUrl = fallbackPage;
    return true;
}

// Compares numerically, part by part, with missing parts counted as 0: "0.9.10" is newer than
// "0.9.3" because 10 > 3, and "1.2" equals "1.2.0". Text without a number compares as version 0.
int UpdateChecker::CompareVersions(std::string_view a, std::string_view b)
{
    const std::vector<uint32_t> left = VersionParts(a);
    const std::vector<uint32_t> right = VersionParts(b);
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const uint32_t x = i < left.size() ? left[i] : 0;
        const uint32_t y = i < right.size() ? right[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace vsl::core
