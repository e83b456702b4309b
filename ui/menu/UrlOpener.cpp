#include "ui/menu/UrlOpener.h"

#include "app/services/Logger.h"
#include "platform/ChildProcess.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include <fcntl.h>

namespace vsl::ui {
namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// The browser's (and xdg-open's) output goes nowhere: a browser that outlives its launch would
// otherwise write into a pipe nobody reads any more.
int RunChild(const std::vector<std::string>& args, int launchChanceMs)
{
    const platform::UniqueFd nowhere(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!nowhere) return -1;
    platform::SpawnOptions options;
    options.stdinFd = nowhere.Get();
    options.stdoutFd = nowhere.Get();
    options.stderrFd = nowhere.Get();
    auto child = std::make_unique<platform::ChildProcess>();
    int error = 0;
    if (!child->Spawn(args, options, error)) {
        core::Logger::Log(core::LogLevel::Warning, "Open URL: could not start {} ({})", args.front(),
                          std::strerror(error));
        return -1;
    }
    if (child->WaitForExitFor(launchChanceMs)) return child->Reap();
    // The browser runs on; it is collected when it ends, so that it leaves no zombie behind. The
    // thread touches nothing but the child, so the program may end while it waits.
    std::thread([held = std::move(child)] { held->Reap(); }).detach();
    return UrlOpener::kStillRunning;
}

}  // namespace

UrlOpener::UrlOpener(Runner runner, int launchChanceMs)
    : m_runner(runner ? std::move(runner) : Runner([launchChanceMs](const std::vector<std::string>& args) {
          return RunChild(args, launchChanceMs);
      }))
{}

UrlOpener::~UrlOpener()
{
    std::list<std::thread> launches;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        launches.swap(m_launches);
    }
    for (std::thread& launch : launches) launch.join();
}

bool UrlOpener::IsOpenableUrl(const std::string& url)
{
    size_t schemeLength = 0;
    if (StartsWithNoCase(url, "https://")) {
        schemeLength = 8;
    } else if (StartsWithNoCase(url, "http://")) {
        schemeLength = 7;
    } else {
        return false;
    }
    if (url.size() <= schemeLength || url.size() > 2048) return false;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return false;
    }
    return true;
}

bool UrlOpener::IsOpenablePage(const std::string& url)
{
    static const std::string scheme = "file:///";
    static const std::string suffix = ".html";
    if (!StartsWithNoCase(url, scheme) || url.size() <= scheme.size() + suffix.size() || url.size() > 4096)
        return false;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f || c == '?' || c == '#') return false;
    }
    return url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string UrlOpener::PageAddress(const std::string& absolutePath)
{
    if (absolutePath.empty() || absolutePath[0] != '/') return std::string();
    static const char* kHex = "0123456789ABCDEF";
    std::string address = "file://";
    for (const char c : absolutePath) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            address += c;
        } else {
            address += '%';
            address += kHex[byte >> 4];
            address += kHex[byte & 0x0f];
        }
    }
    return address;
}

std::vector<std::string> UrlOpener::CommandFor(const std::string& url)
{
    return {"setsid", "-w", "xdg-open", url};
}

std::string UrlOpener::FailureReason(int status)
{
    switch (status) {
    case 0:
    case kStillRunning: return std::string();
    case -1: return "The program setsid, which starts xdg-open, could not be run.";
    case 1: return "xdg-open did not take the address.";
    case 2: return "xdg-open found no such page.";
    case 3: return "xdg-open found no browser to open it with.";
    case 4: return "The browser xdg-open chose did not start.";
    case 126: return "xdg-open could not be run.";
    case 127: return "xdg-open is not installed.";
    default: break;
    }
    if (status > 128 && status < 128 + 65) return "xdg-open was ended by signal " + std::to_string(status - 128) + ".";
    return "xdg-open ended with status " + std::to_string(status) + ".";
}

bool UrlOpener::Open(const std::string& url)
{
    if (!IsOpenableUrl(url) && !IsOpenablePage(url)) {
        core::Logger::Log(core::LogLevel::Warning,
                          "Open URL: refused an address that is neither http nor https nor an HTML page");
        return false;
    }
    Start(url);
    return true;
}

bool UrlOpener::OpenFolder(const std::string& absolutePath)
{
    std::error_code ec;
    const std::filesystem::path folder(absolutePath);
    if (!folder.is_absolute() || std::filesystem::is_symlink(folder, ec) ||
        !std::filesystem::is_directory(folder, ec)) {
        core::Logger::Log(core::LogLevel::Warning, "Open folder: {} is not a folder", absolutePath);
        return false;
    }
    Start(PageAddress(absolutePath) + "/");
    return true;
}

void UrlOpener::Start(const std::string& url)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    JoinFinishedLocked();
    ++m_unsettled;
    m_launches.emplace_back([this, url] { Launch(url); });
}

void UrlOpener::Launch(const std::string& url)
{
    const int status = m_runner(CommandFor(url));
    const std::string reason = FailureReason(status);
    if (reason.empty()) {
        core::Logger::Log(core::LogLevel::Info, "Open URL: opened {}", url);
    } else {
        core::Logger::Log(core::LogLevel::Warning, "Open URL: could not open {}: {}", url, reason);
    }
    std::function<void()> onFailure;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!reason.empty()) {
            m_failures.push_back({url, reason});
            onFailure = m_onFailure;
        }
    }
    if (onFailure) onFailure();
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_unsettled;
    m_finished.push_back(std::this_thread::get_id());
    m_settled.notify_all();
}

void UrlOpener::JoinFinishedLocked()
{
    for (auto it = m_launches.begin(); it != m_launches.end();) {
        if (std::find(m_finished.begin(), m_finished.end(), it->get_id()) == m_finished.end()) {
            ++it;
            continue;
        }
        // Done but for its return: this join waits no longer than that.
        it->join();
        it = m_launches.erase(it);
    }
    m_finished.clear();
}

void UrlOpener::SetOnFailure(std::function<void()> onFailure)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onFailure = std::move(onFailure);
}

std::optional<UrlOpener::Failure> UrlOpener::TakeFailure()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failures.empty()) return std::nullopt;
    Failure failure = std::move(m_failures.front());
    m_failures.erase(m_failures.begin());
    return failure;
}

void UrlOpener::WaitUntilSettled()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_settled.wait(lock, [this] { return m_unsettled == 0; });
}

UrlOpener& UrlOpener::Global()
{
    static UrlOpener opener;
    return opener;
}

}  // namespace vsl::ui
