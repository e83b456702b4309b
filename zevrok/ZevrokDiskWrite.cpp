#include "zevrok/ZevrokDiskWrite.h"

#include "core/settings/AtomicFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;

// Far above any floppy or the tracker's demo disks; a larger "image" is not one.
constexpr size_t kDiskLimit = 64u << 20;

}  // namespace

bool ZevrokReplaceDisk(const std::string& path, const std::vector<uint8_t>& image, std::string& error)
{
    const fs::path target = fs::path(path);
    const fs::path backup = fs::path(path + ".bak");
    struct stat info {};
    const bool exists = ::lstat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        error = path + " is not a plain file, so it is not replaced";
        return false;
    }
    if (exists) {
        struct stat backupInfo {};
        if (::lstat(backup.c_str(), &backupInfo) == 0) {
            if (!S_ISREG(backupInfo.st_mode)) {
                error = "could not keep the old disk as .bak: " + backup.string() + " is not a plain file";
                return false;
            }
        } else {
            const FileReadResult old = ReadWholeFile(target, kDiskLimit);
            if (old.status != FileReadStatus::Ok) {
                error = "could not keep the old disk as .bak: it could not be read";
                return false;
            }
            std::string why;
            if (!WriteFileAtomically(backup, old.bytes, info.st_mode & 07777, why)) {
                error = "could not keep the old disk as .bak: " + why;
                return false;
            }
        }
    }
    std::string why;
    if (!WriteFileAtomically(target, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()),
                             exists ? mode_t(info.st_mode & 07777) : mode_t(0644), why)) {
        error = "could not replace " + path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace vsl::core
