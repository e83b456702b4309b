/*
 * Names a kit folder by its content, tells cheaply whether it may have changed, and makes the
 * folders kit work writes in. ZevrokKitHash and ZevrokKitStamp walk the same tree and both return
 * an empty string on failure, so two empty results do not mean two equal kits. The hash reads
 * every file it lists, while the stamp looks at file system entries alone.
 */
#include "zevrok/ZevrokKitHash.h"

#include "zevrok/ZevrokKitInfo.h"
#include "zevrok/ZevrokSha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::string ZevrokKitHash(const std::string& kitDir, const std::vector<std::string>& leaveOut)
{
    const fs::path root = fs::path(kitDir);
    std::error_code ec;
    // symlink_status does not follow a link, so a kit folder that is itself a link gives no
    // identity.
    if (!fs::is_directory(fs::symlink_status(root, ec))) return {};
    std::vector<std::pair<std::string, fs::path>> files;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) return {};
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return {};
        std::error_code typeError;
        // This status follows links: a link to a file is hashed by its target's content under the
        // link's own path, while a linked folder is neither a regular file nor walked into.
        const fs::file_status status = it->status(typeError);
        if (typeError) continue;  // a link whose target is gone
        if (!fs::is_regular_file(status)) continue;
        const std::string relative = it->path().lexically_relative(root).generic_string();
        if (std::find(leaveOut.begin(), leaveOut.end(), relative) != leaveOut.end()) continue;
        files.emplace_back(relative, it->path());
    }
    // A failed increment also moves the iterator to the end, so its error can surface here instead
    // of inside the loop.
    if (ec || files.empty()) return {};
    // The walk's order is unspecified; without the sort the same files could give different
    // digests.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ZevrokSha256 digest;
    for (const auto& [relative, file] : files) {
        digest.Update(relative.data(), relative.size());
        const char zero = 0;
        // A path cannot hold a zero byte, so this marks where the name ends: "ab" with content "c"
        // differs from "a" with content "bc".
        digest.Update(&zero, 1);
        const std::string content = ZevrokReadText(file.string());
        digest.Update(content.data(), content.size());
    }
    return digest.FinalHex();
}

std::string ZevrokKitStamp(const std::string& kitDir)
{
    const fs::path root = fs::path(kitDir);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(root, ec))) return {};
    std::vector<std::string> entries;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) return {};
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return {};
        // A link counts by its own times and by its target's, since the identity follows links.
        struct stat own {
        }, target{};
        if (::lstat(it->path().c_str(), &own) != 0) return {};
        const bool followed = ::stat(it->path().c_str(), &target) == 0;
        std::string entry = it->path().lexically_relative(root).generic_string();
        // A broken link repeats its own numbers, so an entry is its path and 16 numbers either
        // way.
        for (const struct stat* info : {&own, followed ? &target : &own}) {
            for (const long long value :
                 {(long long)info->st_mode, (long long)info->st_size, (long long)info->st_ino, (long long)info->st_dev,
                  (long long)info->st_mtim.tv_sec, (long long)info->st_mtim.tv_nsec, (long long)info->st_ctim.tv_sec,
                  (long long)info->st_ctim.tv_nsec})
                entry += ' ' + std::to_string(value);
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end());
    std::string stamp;
    for (const std::string& entry : entries) stamp += entry + '\n';
    return stamp;
}

std::string ZevrokScratchDir(const std::string& documentPath)
{
    if (!documentPath.empty()) return (fs::path(documentPath).parent_path() / "zevrok_temp").string();
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec || !fs::is_directory(temp, ec)) temp.clear();
    // A fixed shared name in the temporary folder could be taken by another user first.
    return (temp / ("vislanto-zevrok-" + std::to_string(::getuid()))).string();
}

bool ZevrokMakePrivateFolder(const std::string& path, std::string* error)
{
    const fs::path folder = fs::path(path);
    std::error_code ec;
    if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
    // A name that already exists is accepted for now; the open below decides what it is.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = "could not make " + path + ": " + std::strerror(errno);
        return false;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    // The checks run on the open descriptor, so they all judge one folder even if the name changes
    // meanwhile. Their order matters: the mode is set only once the owner is known to match.
    const bool ours = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
                      ::fchmod(fd, 0700) == 0;
    if (fd >= 0) ::close(fd);
    if (!ours && error) *error = path + " is not a folder of this user";
    return ours;
}

}  // namespace vsl::core
