#include "app/McpTokenSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vsl::core {

namespace {

// A token is 32 hex digits; anything much longer is not a token file.
constexpr size_t kMaxTokenFileBytes = 4096;

std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

bool McpTokenSource::ReadTokenFile(const std::string& path, std::string& token, std::string& error)
{
    // Opened once and checked on the open file, so what is checked is what is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "the MCP token file " + path + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    std::string bytes;
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok || !S_ISREG(info.st_mode)) {
        error = "the MCP token file " + path + " is not a regular file";
    } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ok = false;
        error = "the MCP token file " + path + " can be read by other users; make it private (chmod 600)";
    } else if (info.st_size > static_cast<off_t>(kMaxTokenFileBytes)) {
        ok = false;
        error = "the MCP token file " + path + " is larger than a token";
    } else {
        char buffer[kMaxTokenFileBytes];
        for (ssize_t n = 0; (n = ::read(fd, buffer, sizeof buffer)) != 0 && bytes.size() <= kMaxTokenFileBytes;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ok = false;
                error = "the MCP token file " + path + " cannot be read: " + std::strerror(errno);
                break;
            }
            bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (!ok || !error.empty()) return false;
    token = Trimmed(bytes.substr(0, bytes.find('\n')));
    if (token.empty()) {
        error = "the MCP token file " + path + " holds no token";
        return false;
    }
    return true;
}

McpTokenSource::Choice McpTokenSource::Choose(const LaunchOptions& options, const char* environment,
                                              const std::string& saved)
{
    Choice choice;
    choice.given = true;
    if (options.mcpToken) {
        choice.token = *options.mcpToken;
        choice.from = "--mcp-token";
    } else if (!options.mcpTokenFile.empty()) {
        choice.from = "--mcp-token-file";
        if (!ReadTokenFile(options.mcpTokenFile, choice.token, choice.error)) choice.token.clear();
    } else if (environment != nullptr) {
        choice.token = Trimmed(environment);
        choice.from = kEnvironmentName;
    } else {
        choice.given = false;
        choice.token = saved;
        choice.from = "settings";
    }
    return choice;
}

}  // namespace vsl::core
