#include "core/launch/CdArchiveExtractor.h"

#include <zip.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vsl::core {

namespace {

struct Entry {
    zip_uint64_t index = 0;
    std::vector<std::string> components;
    bool folder = false;
    uint64_t size = 0;
};

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The name's components, or empty when the name may not be written: absolute, a drive letter, a
// ".." or "." component, or nothing at all. Backslashes count as separators too.
std::vector<std::string> SafeComponents(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\') return {};
    if (name.size() >= 2 && name[1] == ':') return {};
    std::vector<std::string> parts;
    std::string part;
    for (const char c : name + "/") {
        if (c == '/' || c == '\\') {
            if (part == ".." || part == ".") return {};
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else if (c == '\0') {
            return {};
        } else {
            part.push_back(c);
        }
    }
    return parts;
}

// Opens (making it when missing) the folder below `parent` named by the components, without
// following links; -1 on failure.
int OpenFolder(int parent, const std::vector<std::string>& components, size_t count)
{
    int fd = ::dup(parent);
    for (size_t i = 0; i < count && fd >= 0; ++i) {
        const char* name = components[i].c_str();
        if (::mkdirat(fd, name, 0755) != 0 && errno != EEXIST) {
            ::close(fd);
            return -1;
        }
        const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

bool WriteEntry(zip_t* archive, const Entry& entry, int destination, std::string& error)
{
    const std::string shown = [&] {
        std::string name;
        for (const std::string& part : entry.components) name += (name.empty() ? "" : "/") + part;
        return name;
    }();
    const Fd folder(OpenFolder(destination, entry.components,
                               entry.folder ? entry.components.size() : entry.components.size() - 1));
    if (folder.get() < 0) {
        error = "the folder of " + shown + " could not be made in the disc cache: " + std::strerror(errno);
        return false;
    }
    if (entry.folder) return true;
    const Fd out(::openat(folder.get(), entry.components.back().c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.get() < 0) {
        error = shown + " could not be created in the disc cache: " + std::strerror(errno);
        return false;
    }
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> in(zip_fopen_index(archive, entry.index, 0), zip_fclose);
    if (!in) {
        error = shown + " could not be read from the archive.";
        return false;
    }
    std::vector<char> buffer(1 << 20);
    uint64_t written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            error = shown + " could not be read from the archive: " + zip_file_strerror(in.get());
            return false;
        }
        if (n == 0) break;
        written += static_cast<uint64_t>(n);
        // The declared size is what was checked; an entry that unpacks to more is cut off here.
        if (written > entry.size) {
            error = shown + " unpacks to more than the archive declares; the archive is refused.";
            return false;
        }
        for (zip_int64_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                error = shown + " could not be written to the disc cache: " + std::strerror(errno);
                return false;
            }
            done += w;
        }
    }
    return true;
}

}  // namespace

bool CdArchiveExtractor::Extract(const std::filesystem::path& archivePath, const std::filesystem::path& destination,
                                 std::string& error)
{
    std::string extension = archivePath.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".7z") {
        error = "7-Zip archives cannot be unpacked here; unpack the disc image or give a .zip of it.";
        return false;
    }
    int code = 0;
    std::unique_ptr<zip_t, void (*)(zip_t*)> archive(zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code),
                                                     zip_discard);
    if (!archive) {
        error = "the archive could not be opened as a ZIP file.";
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || static_cast<uint64_t>(count) > kMaxEntries) {
        error = "the archive holds more files than a disc needs; it is refused.";
        return false;
    }
    std::vector<Entry> entries;
    uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
            !(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE)) {
            error = "an entry of the archive cannot be read.";
            return false;
        }
        const std::string name = stat.name;
        Entry entry;
        entry.index = i;
        entry.components = SafeComponents(name);
        if (entry.components.empty()) {
            error = "the archive names a file outside its folder (" + name + "); it is refused.";
            return false;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive.get(), i, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK) {
            error = "the archive holds a link (" + name + "); it is refused.";
            return false;
        }
        entry.folder = name.back() == '/' || name.back() == '\\';
        entry.size = stat.size;
        total += stat.size;
        if (total > kMaxTotalBytes) {
            error = "the archive unpacks to more than 4 GiB; it is refused.";
            return false;
        }
        if (stat.size > kRatioFloor && stat.size / kMaxRatio > stat.comp_size) {
            error = "the archive unpacks to far more than its size (" + name + "); it is refused.";
            return false;
        }
        entries.push_back(std::move(entry));
    }
    const Fd folder(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        error = "the disc cache folder could not be opened: " + std::string(std::strerror(errno));
        return false;
    }
    for (const Entry& entry : entries) {
        if (!WriteEntry(archive.get(), entry, folder.get(), error)) return false;
    }
    return true;
}

}  // namespace vsl::core
