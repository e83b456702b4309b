#include "core/disk/import/PrivateTempDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

}  // namespace

std::optional<std::filesystem::path> PrivateTempDir::Folder(std::string& error)
{
    std::lock_guard lock(g_mutex);
    if (g_folder) {
        return g_folder;
    }
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) {
        base = "/tmp";
    }
    std::string pattern = (base / "vsl-import-XXXXXX").string();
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
