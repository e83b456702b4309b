#include "core/settings/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

namespace vsl::core {
namespace {

std::string ErrnoText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// A copy aside is bounded: a settings or workspace file is a few hundred kilobytes at most.
constexpr size_t kMaxBadCopyBytes = size_t{64} << 20;

}  // namespace

FileReadResult ReadWholeFile(const std::filesystem::path& path, size_t maxBytes)
{
    FileReadResult result;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status) || status.type() == std::filesystem::file_type::unknown ||
        std::filesystem::is_directory(status)) {
        result.status = FileReadStatus::Missing;
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.status = FileReadStatus::Unreadable;
        return result;
    }
    std::vector<char> chunk(64 * 1024);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<size_t>(in.gcount());
        if (result.bytes.size() + got > maxBytes) {
            result.bytes.clear();
            result.status = FileReadStatus::TooLarge;
            return result;
        }
        result.bytes.append(chunk.data(), got);
    }
    if (in.bad()) {
        result.bytes.clear();
        result.status = FileReadStatus::Unreadable;
        return result;
    }
    result.status = FileReadStatus::Ok;
    return result;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode, std::string& error)
{
    std::string pattern = path.string() + ".tmpXXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) {
        error = "cannot create a temporary file beside " + path.string() + ": " + ErrnoText(errno);
        return false;
    }
    auto fail = [&](const std::string& what) {
        const int saved = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        error = what + " " + path.string() + ": " + ErrnoText(saved);
        return false;
    };
    if (::fchmod(fd, mode) != 0) {
        return fail("cannot set the mode of the temporary file for");
    }
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("cannot write");
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (::fsync(fd) != 0) {
        return fail("cannot flush");
    }
    if (::close(fd) != 0) {
        const int saved = errno;
        ::unlink(pattern.c_str());
        error = "cannot close the temporary file for " + path.string() + ": " + ErrnoText(saved);
        return false;
    }
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(pattern.c_str());
        error = "cannot replace " + path.string() + ": " + ErrnoText(saved);
        return false;
    }
    // Make the rename itself durable; a failure here leaves a complete file either way.
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void KeepBadCopy(const std::filesystem::path& path)
{
    const FileReadResult original = ReadWholeFile(path, kMaxBadCopyBytes);
    std::filesystem::path copy = path;
    copy += ".bad";
    std::string ignored;
    if (original.status == FileReadStatus::Ok) {
        WriteFileAtomically(copy, original.bytes, 0600, ignored);
        return;
    }
    if (original.status == FileReadStatus::TooLarge) {
        std::error_code ec;
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec) {
            std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::replace, ec);
        }
    }
}

}  // namespace vsl::core
