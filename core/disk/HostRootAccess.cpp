#include "core/disk/HostRootAccess.h"

#include "core/settings/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace vsl::core {

using platform::UniqueFd;

namespace {

// Deeper trees than this are refused rather than walked: the walks recurse.
constexpr int kMaxDepth = 256;
constexpr size_t kCopyChunk = 1 << 16;

std::atomic<bool> g_noOpenat2{false};

std::vector<std::string> Elements(const std::string& relative)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= relative.size()) {
        const size_t slash = relative.find('/', start);
        const size_t end = slash == std::string::npos ? relative.size() : slash;
        std::string element = relative.substr(start, end - start);
        if (!element.empty() && element != ".") out.push_back(std::move(element));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

// Opens element by element without following any link; used where the kernel cannot confine a walk.
int OpenNoLinks(int rootFd, const std::vector<std::string>& elements, int flags, unsigned mode)
{
    if (elements.empty()) return openat(rootFd, ".", flags, mode);
    UniqueFd dir(fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    if (!dir) return -1;
    for (size_t i = 0; i + 1 < elements.size(); ++i) {
        UniqueFd next(openat(dir.Get(), elements[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return -1;
        dir = std::move(next);
    }
    return openat(dir.Get(), elements.back().c_str(), flags | O_NOFOLLOW, mode);
}

// Copies the open regular file `sourceFd` to the new file `name` in `parentFd`, in bounded pieces.
bool CopyFileInto(int sourceFd, int parentFd, const std::string& name, unsigned mode, std::string& error)
{
    SafeWriteOptions options;
    options.mode = static_cast<int>(mode);
    options.forceMode = true;
    options.replace = false;
    const FileFiller fill = [sourceFd](int out, std::string& fillError) {
        std::vector<unsigned char> buffer(kCopyChunk);
        for (;;) {
            const ssize_t n = read(sourceFd, buffer.data(), buffer.size());
            if (n == 0) return true;
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || !FillWith(buffer.data(), static_cast<size_t>(n))(out, fillError)) return false;
        }
    };
    std::string sentence;
    const SafeWriteStatus status = WriteFileAt(parentFd, name, fill, options, sentence);
    if (status == SafeWriteStatus::Written) return true;
    error = status == SafeWriteStatus::Exists ? HostRootAccess::ErrorText(EEXIST) : sentence;
    return false;
}

bool CopyTree(int sourceFd, int parentFd, const std::string& name, int depth, std::string& error)
{
    struct stat st {};
    if (fstat(sourceFd, &st) != 0) {
        error = HostRootAccess::ErrorText(errno);
        return false;
    }
    if (S_ISREG(st.st_mode)) return CopyFileInto(sourceFd, parentFd, name, st.st_mode & 0777, error);
    if (!S_ISDIR(st.st_mode)) return true;  // devices, pipes and sockets have no bytes to copy
    if (depth >= kMaxDepth) {
        error = HostRootAccess::ErrorText(ELOOP);
        return false;
    }
    if (mkdirat(parentFd, name.c_str(), (st.st_mode & 0777) | 0700) != 0) {
        error = HostRootAccess::ErrorText(errno);
        return false;
    }
    UniqueFd target(openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    UniqueFd listing(fcntl(sourceFd, F_DUPFD_CLOEXEC, 0));
    if (!target || !listing) {
        error = HostRootAccess::ErrorText(errno);
        return false;
    }
    DIR* dir = fdopendir(listing.Get());
    if (!dir) {
        error = HostRootAccess::ErrorText(errno);
        return false;
    }
    listing.Release();
    bool ok = true;
    while (ok) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            if (errno != 0) {
                error = HostRootAccess::ErrorText(errno);
                ok = false;
            }
            break;
        }
        const std::string child = entry->d_name;
        if (child == "." || child == "..") continue;
        struct stat own {};
        if (fstatat(dirfd(dir), child.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A link inside the source is copied as what it names when that is a file; links to folders
        // are left out so a loop of links cannot make the copy endless.
        int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
        if (S_ISLNK(own.st_mode)) {
            struct stat followed {};
            if (fstatat(dirfd(dir), child.c_str(), &followed, 0) != 0 || !S_ISREG(followed.st_mode)) continue;
        } else {
            flags |= O_NOFOLLOW;
        }
        UniqueFd childFd(openat(dirfd(dir), child.c_str(), flags));
        if (!childFd) {
            error = HostRootAccess::ErrorText(errno);
            ok = false;
            break;
        }
        ok = CopyTree(childFd.Get(), target.Get(), child, depth + 1, error);
    }
    closedir(dir);
    return ok;
}

bool RemoveAt(int parentFd, const std::string& name, int depth, std::string& error)
{
    struct stat st {};
    if (fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = HostRootAccess::ErrorText(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (unlinkat(parentFd, name.c_str(), 0) == 0) return true;
        error = HostRootAccess::ErrorText(errno);
        return false;
    }
    if (depth >= kMaxDepth) {
        error = HostRootAccess::ErrorText(ELOOP);
        return false;
    }
    UniqueFd folder(openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        error = HostRootAccess::ErrorText(errno);
        return false;
    }
    DIR* dir = fdopendir(folder.Get());
    if (!dir) {
        error = HostRootAccess::ErrorText(errno);
        return false;
    }
    folder.Release();
    std::vector<std::string> children;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) break;
        const std::string child = entry->d_name;
        if (child != "." && child != "..") children.push_back(child);
    }
    bool ok = true;
    for (const std::string& child : children) {
        if (!RemoveAt(dirfd(dir), child, depth + 1, error)) {
            ok = false;
            break;
        }
    }
    closedir(dir);
    if (!ok) return false;
    if (unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0) return true;
    error = HostRootAccess::ErrorText(errno);
    return false;
}

}  // namespace

bool HostRootAccess::OpenRoot(const std::filesystem::path& canonicalRoot)
{
    UniqueFd fd(open(canonicalRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return false;
    m_root = std::move(fd);
    return true;
}

UniqueFd HostRootAccess::Open(const std::string& relative, int flags, unsigned mode) const
{
    if (!m_root) {
        errno = EBADF;
        return UniqueFd();
    }
    flags |= O_CLOEXEC;
    const std::vector<std::string> elements = Elements(relative);
    if (!g_noOpenat2.load(std::memory_order_relaxed)) {
        std::string joined;
        for (const std::string& element : elements) joined += (joined.empty() ? "" : "/") + element;
        if (joined.empty()) joined.push_back('.');
        open_how how{};
        how.flags = static_cast<uint64_t>(flags);
        how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        for (int attempt = 0; attempt < 8; ++attempt) {
            const long fd = syscall(SYS_openat2, m_root.Get(), joined.c_str(), &how, sizeof(how));
            if (fd >= 0) return UniqueFd(static_cast<int>(fd));
            if (errno != EAGAIN && errno != EINTR) break;
        }
        if (errno != ENOSYS) return UniqueFd();
        g_noOpenat2.store(true, std::memory_order_relaxed);
    }
    return UniqueFd(OpenNoLinks(m_root.Get(), elements, flags, mode));
}

UniqueFd HostRootAccess::OpenParent(const std::string& relative, std::string& name) const
{
    std::vector<std::string> elements = Elements(relative);
    if (elements.empty()) {
        errno = EINVAL;
        return UniqueFd();
    }
    name = elements.back();
    elements.pop_back();
    std::string parent;
    for (const std::string& element : elements) parent += (parent.empty() ? "" : "/") + element;
    return Open(parent, O_RDONLY | O_DIRECTORY);
}

bool HostRootAccess::RemoveTree(int parentFd, const std::string& name, std::string& error)
{
    return RemoveAt(parentFd, name, 0, error);
}

bool HostRootAccess::CopyInto(const std::filesystem::path& source, int parentFd, const std::string& name,
                              std::string& error)
{
    UniqueFd sourceFd(open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!sourceFd) {
        error = ErrorText(errno);
        return false;
    }
    return CopyOpenInto(sourceFd.Get(), parentFd, name, error);
}

bool HostRootAccess::CopyOpenInto(int sourceFd, int parentFd, const std::string& name, std::string& error)
{
    struct stat existing {};
    if (fstatat(parentFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        error = ErrorText(EEXIST);
        return false;
    }
    return CopyTree(sourceFd, parentFd, name, 0, error);
}

bool HostRootAccess::WriteReplacing(int parentFd, const std::string& name, const void* bytes, size_t size,
                                    unsigned mode, bool replace, std::string& error)
{
    SafeWriteOptions options;
    options.mode = static_cast<int>(mode);
    options.forceMode = true;
    options.replace = replace;
    options.refuseWriteProtected = true;
    std::string sentence;
    const SafeWriteStatus status = WriteFileAt(parentFd, name, FillWith(bytes, size), options, sentence);
    if (status == SafeWriteStatus::Written) return true;
    error = status == SafeWriteStatus::Exists ? ErrorText(EEXIST) : sentence;
    return false;
}

std::string HostRootAccess::ErrorText(int code)
{
    return std::error_code(code, std::generic_category()).message();
}

}  // namespace vsl::core
