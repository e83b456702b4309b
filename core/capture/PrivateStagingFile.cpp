/*
 * Keeps a recording in a private temporary file until it is complete, then copies it to the user's
 * target in one go. Open checks the target and creates the temporary, the recorder writes through
 * the stdio stream, and Commit reads that stream back from the start into WriteFileSafely. Every
 * way out ends in Discard, which closes and unlinks the temporary.
 */
#include "core/capture/PrivateStagingFile.h"

#include "core/disk/import/PrivateTempDir.h"
#include "core/settings/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace vsl::core {
namespace {

std::string StagingFolderOf(const std::string& target)
{
    // A bare name such as "take.avi" has no parent path, so the current folder stands in for it.
    std::string folder = std::filesystem::path(target).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

}  // namespace

PrivateStagingFile::~PrivateStagingFile()
{
    Discard();
}

PrivateStagingFile::OpenResult PrivateStagingFile::Open(const std::string& target, const std::string& stem,
                                                        const std::string& extension, std::string& why)
{
    Discard();
    why.clear();
    // Refused now rather than after the whole recording: a folder that does not take a file, and a
    // name held by a folder, pipe or device.
    const std::string folder = StagingFolderOf(target);
    struct stat existing {};
    // A failed stat does not count as held, so a name that does not exist yet passes this test.
    const bool held = ::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode);
    // Creating an entry in a folder takes both write and search permission on it.
    if (target.empty() || held || ::access(folder.c_str(), W_OK | X_OK) != 0) {
        why = target.empty() ? "no file name" : held ? "the name is not a file" : std::strerror(errno);
        return OpenResult::TargetRefused;
    }
    std::optional<std::filesystem::path> temporary;
    int fd = -1;
    // A name is only ever taken by this process, unless a child it forked used it first.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = PrivateTempDir::UniquePath(stem, extension, why);
        if (!temporary) return OpenResult::NoTemporary;
        fd = ::open(temporary->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already taken is worth another try; any other error would come back the
        // same.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0 || (m_file = ::fdopen(fd, "w+b")) == nullptr) {
        why = std::strerror(errno);
        // Once fdopen succeeds the stream owns the descriptor, so it is closed by hand only here.
        if (fd >= 0) ::close(fd);
        ::unlink(temporary->c_str());
        return OpenResult::NoTemporary;
    }
    m_temporaryPath = temporary->string();
    m_target = target;
    return OpenResult::Opened;
}

bool PrivateStagingFile::TargetHasRoomFor(uint64_t bytes) const
{
    struct statvfs space {};
    if (::statvfs(StagingFolderOf(m_target).c_str(), &space) != 0) return true;  // the copy at the end will tell
    // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 leave room for 4,096,000
    // bytes.
    return bytes <= uint64_t{space.f_bavail} * uint64_t{space.f_frsize};
}

bool PrivateStagingFile::Commit(std::string& error)
{
    if (m_file == nullptr) {
        error = "Nothing was recorded for '" + m_target + "'.";
        return false;
    }
    // The flush pushes out what stdio still buffers, and ferror also catches a write that failed
    // earlier in the recording.
    bool written = std::fflush(m_file) == 0 && std::ferror(m_file) == 0;
    if (!written) {
        error = "Could not write the recording of '" + m_target + "': " + std::strerror(errno) + ".";
    } else {
        // The recorder may leave the position anywhere, and a stream needs repositioning between
        // writing and reading.
        std::rewind(m_file);
        const FileFiller copy = [this](int fd, std::string&) {
            std::vector<char> buffer(size_t{1} << 20);
            size_t got = 0;
            while ((got = std::fread(buffer.data(), 1, buffer.size(), m_file)) > 0) {
                std::string ignored;
                if (!FillWith(buffer.data(), got)(fd, ignored)) return false;
            }
            // fread returns 0 at the end of the file and on a read error alike; only this tells a
            // whole copy from a cut one.
            return std::ferror(m_file) == 0;
        };
        written = WriteFileSafely(m_target, copy, SafeWriteOptions{}, error) == SafeWriteStatus::Written;
    }
    // Runs after a failed copy too, so another attempt needs a new Open and a new recording.
    Discard();
    if (written) error.clear();
    return written;
}

void PrivateStagingFile::Discard()
{
    if (m_file != nullptr) std::fclose(m_file);
    m_file = nullptr;
    if (!m_temporaryPath.empty()) ::unlink(m_temporaryPath.c_str());
    // With the path and the stream both cleared, a second Discard does nothing.
    m_temporaryPath.clear();
}

}  // namespace vsl::core
