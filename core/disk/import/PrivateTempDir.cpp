#include "core/disk/import/PrivateTempDir.h"

#include "platform/ProcessStat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace vsl::core {

namespace {

std::mutex g_mutex;
std::optional<std::filesystem::path> g_folder;
std::atomic<unsigned long> g_counter{0};

void RemoveFolderAtExit()
{
    std::error_code ec;
    if (g_folder) {
        std::filesystem::remove_all(*g_folder, ec);
    }
}

constexpr const char* kFolderPrefix = "vsl-import-";

std::filesystem::path TemporaryBase()
{
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : base;
}

// The start time of a process (clock ticks since boot, field 22 of /proc/<pid>/stat), or nothing
// when there is no such process. With the id it names one run: ids are used again, start times not.
std::optional<unsigned long long> StartTimeOf(long pid)
{
    const std::optional<platform::ProcessStat> stat = platform::ProcessStat::Read(static_cast<pid_t>(pid));
    if (!stat) return std::nullopt;
    return stat->Number(22);
}

// The run a folder name stands for: "<pid>-<start time>-<six characters>" after the prefix.
bool ParseFolderName(const std::string& name, long& pid, unsigned long long& start)
{
    const size_t prefix = std::strlen(kFolderPrefix);
    if (name.compare(0, prefix, kFolderPrefix) != 0) return false;
    const char* text = name.c_str() + prefix;
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    char* end = nullptr;
    pid = std::strtol(text, &end, 10);
    if (*end != '-' || pid <= 0) return false;
    text = end + 1;
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    start = std::strtoull(text, &end, 10);
    return *end == '-' && std::strlen(end + 1) == 6;
}

}  // namespace

std::optional<std::filesystem::path> PrivateTempDir::Folder(std::string& error)
{
    std::lock_guard lock(g_mutex);
    if (g_folder) {
        return g_folder;
    }
    const std::filesystem::path base = TemporaryBase();
    const std::optional<unsigned long long> started = StartTimeOf(::getpid());
    std::string pattern = (base / (std::string(kFolderPrefix) + std::to_string(::getpid()) + "-" +
                                   std::to_string(started.value_or(0)) + "-XXXXXX"))
                              .string();
    // mkdtemp creates the folder with mode 0700 under a name nobody else can predict.
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "Could not create a private temporary folder in " + base.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    g_folder = std::filesystem::path(pattern);
    static const bool registered = (std::atexit(RemoveFolderAtExit), true);
    (void)registered;
    return g_folder;
}

int PrivateTempDir::RemoveFoldersOfEndedRuns(const std::filesystem::path& base)
{
    const std::filesystem::path folder = base.empty() ? TemporaryBase() : base;
    std::error_code ec;
    std::vector<std::filesystem::path> ended;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        long pid = 0;
        unsigned long long start = 0;
        if (!ParseFolderName(name, pid, start)) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
        const std::optional<unsigned long long> running = StartTimeOf(pid);
        if (running && *running == start) continue;
        ended.push_back(it->path());
    }
    int removed = 0;
    for (const std::filesystem::path& path : ended) {
        std::error_code removeError;
        if (std::filesystem::remove_all(path, removeError) > 0 && !removeError) ++removed;
    }
    return removed;
}

std::optional<std::filesystem::path> PrivateTempDir::UniquePath(const std::string& stem, const std::string& extension,
                                                                std::string& error)
{
    auto folder = Folder(error);
    if (!folder) {
        return std::nullopt;
    }
    const unsigned long n = ++g_counter;
    return *folder / (stem + "-" + std::to_string(n) + extension);
}

bool PrivateTempDir::WriteExclusive(const std::filesystem::path& path, const void* data, size_t size,
                                    std::string& error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "Could not create temporary file " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    const auto* p = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = "Could not write temporary file " + path.string() + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        error = "Could not write temporary file " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace vsl::core
