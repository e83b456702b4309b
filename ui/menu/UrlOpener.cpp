#include "ui/menu/UrlOpener.h"

#include "app/services/Logger.h"
#include "app/services/Subprocess.h"

#include <cctype>
#include <utility>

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

int RunChild(const std::vector<std::string>& args)
{
    core::Subprocess process;
    return process.Run(args,
                       [](const std::string& line) { core::Logger::Log(core::LogLevel::Debug, "Open URL: {}", line); });
}

}  // namespace

UrlOpener::UrlOpener(Runner runner) : m_runner(runner ? std::move(runner) : Runner(RunChild))
{}

UrlOpener::~UrlOpener()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable()) m_worker.join();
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
    return {"setsid", "-f", "xdg-open", url};
}

bool UrlOpener::Open(const std::string& url)
{
    if (!IsOpenableUrl(url) && !IsOpenablePage(url)) {
        core::Logger::Log(core::LogLevel::Warning,
                          "Open URL: refused an address that is neither http nor https nor an HTML page");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(url);
        if (!m_worker.joinable()) m_worker = std::thread([this] { Work(); });
    }
    m_wake.notify_one();
    return true;
}

void UrlOpener::Work()
{
    for (;;) {
        std::string url;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty()) return;
            url = std::move(m_queue.front());
            m_queue.pop_front();
        }
        const int status = m_runner(CommandFor(url));
        if (status != 0)
            core::Logger::Log(core::LogLevel::Warning, "Open URL: xdg-open failed for {} ({})", url, status);
    }
}

UrlOpener& UrlOpener::Global()
{
    static UrlOpener opener;
    return opener;
}

}  // namespace vsl::ui
