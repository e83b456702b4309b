#include "core/launch/CdArchiveExtractor.h"

#include "core/launch/PathText.h"
#include "platform/SharedLibrary.h"

#include <archive.h>
#include <archive_entry.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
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

// Reads the next bytes of an entry into the buffer: how many, 0 at its end, negative on an error
// (with the sentence's tail in error).
using ReadChunk = std::function<int64_t(char* buffer, size_t size, std::string& error)>;

bool WriteEntry(const Entry& entry, int destination, const ReadChunk& read, std::string& error)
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
    std::vector<char> buffer(1 << 20);
    uint64_t written = 0;
    for (;;) {
        std::string why;
        const int64_t n = read(buffer.data(), buffer.size(), why);
        if (n < 0) {
            error = shown + " could not be read from the archive" + (why.empty() ? "." : ": " + why);
            return false;
        }
        if (n == 0) break;
        written += static_cast<uint64_t>(n);
        // The declared size is what was checked; an entry that unpacks to more is cut off here.
        if (written > entry.size) {
            error = shown + " unpacks to more than the archive declares; the archive is refused.";
            return false;
        }
        for (int64_t done = 0; done < n;) {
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

// The ZIP's entries, all checked; false with a sentence in error at the first that may not be
// unpacked.
bool ZipEntries(zip_t* archive, std::vector<Entry>& entries, std::string& error)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || static_cast<uint64_t>(count) > CdArchiveExtractor::kMaxEntries) {
        error = "the archive holds more files than a disc needs; it is refused.";
        return false;
    }
    uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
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
        if (zip_file_get_external_attributes(archive, i, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX &&
            ((attributes >> 16) & S_IFMT) == S_IFLNK) {
            error = "the archive holds a link (" + name + "); it is refused.";
            return false;
        }
        entry.folder = name.back() == '/' || name.back() == '\\';
        entry.size = stat.size;
        total += stat.size;
        if (total > CdArchiveExtractor::kMaxTotalBytes) {
            error = "the archive unpacks to more than 4 GiB; it is refused.";
            return false;
        }
        if (stat.size > CdArchiveExtractor::kRatioFloor && stat.size / CdArchiveExtractor::kMaxRatio > stat.comp_size) {
            error = "the archive unpacks to far more than its size (" + name + "); it is refused.";
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

using ZipArchive = std::unique_ptr<zip_t, void (*)(zip_t*)>;

ZipArchive OpenZip(const std::filesystem::path& path, std::string& error)
{
    int code = 0;
    ZipArchive archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code), zip_discard);
    if (!archive) error = "the archive could not be opened as a ZIP file.";
    return archive;
}

bool ExtractZip(const std::filesystem::path& path, int destination, std::string& error)
{
    const ZipArchive archive = OpenZip(path, error);
    std::vector<Entry> entries;
    if (!archive || !ZipEntries(archive.get(), entries, error)) return false;
    for (const Entry& entry : entries) {
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> in(
            entry.folder ? nullptr : zip_fopen_index(archive.get(), entry.index, 0), zip_fclose);
        if (!entry.folder && !in) {
            error = "an entry of the archive could not be read.";
            return false;
        }
        const ReadChunk read = [&in](char* buffer, size_t size, std::string& why) -> int64_t {
            const zip_int64_t n = zip_fread(in.get(), buffer, size);
            if (n < 0) why = zip_file_strerror(in.get());
            return n;
        };
        if (!WriteEntry(entry, destination, read, error)) return false;
    }
    return true;
}

// libarchive, loaded the first time a 7-Zip archive is opened rather than with the program (a disc
// comes packed so seldom that it and the compression libraries under it would be memory for nothing).
struct ArchiveCalls {
    decltype(&archive_read_new) read_new = nullptr;
    decltype(&archive_read_free) read_free = nullptr;
    decltype(&archive_read_support_format_7zip) support_7zip = nullptr;
    decltype(&archive_read_open_filename) open_filename = nullptr;
    decltype(&archive_read_next_header) next_header = nullptr;
    decltype(&archive_read_data) read_data = nullptr;
    decltype(&archive_error_string) error_string = nullptr;
    decltype(&archive_entry_pathname_utf8) pathname_utf8 = nullptr;
    decltype(&archive_entry_pathname) pathname = nullptr;
    decltype(&archive_entry_filetype) filetype = nullptr;
    decltype(&archive_entry_hardlink) hardlink = nullptr;
    decltype(&archive_entry_size_is_set) size_is_set = nullptr;
    decltype(&archive_entry_size) size = nullptr;
};

// The loaded calls, or null with the reason in `error` (every later call answers the same). Never
// unloaded: the process's end frees it.
const ArchiveCalls* Archive(std::string& error)
{
    struct Loaded {
        const ArchiveCalls* calls = nullptr;
        std::string error;
    };
    static const Loaded loaded = [] {
        Loaded result;
        auto* library = new vsl::platform::SharedLibrary;
        if (!library->Open("libarchive.so.13", result.error)) {
            delete library;
            return result;
        }
        auto* calls = new ArchiveCalls;
        std::string missing;
        bool all = library->Find("archive_read_new", calls->read_new, missing);
        all = library->Find("archive_read_free", calls->read_free, missing) && all;
        all = library->Find("archive_read_support_format_7zip", calls->support_7zip, missing) && all;
        all = library->Find("archive_read_open_filename", calls->open_filename, missing) && all;
        all = library->Find("archive_read_next_header", calls->next_header, missing) && all;
        all = library->Find("archive_read_data", calls->read_data, missing) && all;
        all = library->Find("archive_error_string", calls->error_string, missing) && all;
        all = library->Find("archive_entry_pathname_utf8", calls->pathname_utf8, missing) && all;
        all = library->Find("archive_entry_pathname", calls->pathname, missing) && all;
        all = library->Find("archive_entry_filetype", calls->filetype, missing) && all;
        all = library->Find("archive_entry_hardlink", calls->hardlink, missing) && all;
        all = library->Find("archive_entry_size_is_set", calls->size_is_set, missing) && all;
        all = library->Find("archive_entry_size", calls->size, missing) && all;
        if (!all) {
            result.error = "libarchive.so.13 lacks " + missing + ".";
            delete calls;
            delete library;
            return result;
        }
        result.calls = calls;
        return result;
    }();
    if (loaded.calls == nullptr) error = loaded.error;
    return loaded.calls;
}

std::string ArchiveError(const ArchiveCalls& calls, struct archive* archive)
{
    const char* text = calls.error_string(archive);
    return text != nullptr ? text : "it is damaged";
}

using SevenZip = std::unique_ptr<struct archive, int (*)(struct archive*)>;

SevenZip OpenSevenZip(const ArchiveCalls& calls, const std::filesystem::path& path, std::string& error)
{
    SevenZip archive(calls.read_new(), calls.read_free);
    if (!archive || calls.support_7zip(archive.get()) != ARCHIVE_OK ||
        calls.open_filename(archive.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
        error = "the archive could not be opened as a 7-Zip file.";
        return SevenZip(nullptr, calls.read_free);
    }
    return archive;
}

// Walks a 7-Zip archive's entries in order, checking each; with destination >= 0 each file is
// written as it comes. The whole archive is checked (a first walk without destination) before the
// first byte is written. A 7-Zip archive keeps no packed size for each file, so the guard against
// bombs weighs the whole archive's unpacked size against its own.
bool WalkSevenZip(const std::filesystem::path& path, int destination, std::vector<Entry>& entries, std::string& error)
{
    std::string unloaded;
    const ArchiveCalls* calls = Archive(unloaded);
    if (calls == nullptr) {
        error = "the archive could not be opened as a 7-Zip file: " + unloaded;
        return false;
    }
    const SevenZip archive = OpenSevenZip(*calls, path, error);
    if (!archive) return false;
    std::error_code ec;
    const uint64_t packed = std::filesystem::file_size(path, ec);
    uint64_t total = 0;
    std::string largest;
    uint64_t largestSize = 0;
    for (uint64_t count = 0;; ++count) {
        struct archive_entry* header = nullptr;
        const int status = calls->next_header(archive.get(), &header);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            // The format is known for sure only once the first header is read.
            error = count == 0 ? "the archive could not be opened as a 7-Zip file."
                               : "an entry of the archive cannot be read: " + ArchiveError(*calls, archive.get());
            return false;
        }
        if (count >= CdArchiveExtractor::kMaxEntries) {
            error = "the archive holds more files than a disc needs; it is refused.";
            return false;
        }
        const char* utf8 = calls->pathname_utf8(header);
        const char* raw = calls->pathname(header);
        const std::string name = utf8 != nullptr ? utf8 : raw != nullptr ? raw : "";
        Entry entry;
        entry.components = SafeComponents(name);
        if (entry.components.empty()) {
            error = "the archive names a file outside its folder (" + name + "); it is refused.";
            return false;
        }
        const auto type = calls->filetype(header);
        if (type == AE_IFLNK || calls->hardlink(header) != nullptr) {
            error = "the archive holds a link (" + name + "); it is refused.";
            return false;
        }
        if (type != AE_IFREG && type != AE_IFDIR) {
            error = "the archive holds something that is neither a file nor a folder (" + name + "); it is refused.";
            return false;
        }
        entry.folder = type == AE_IFDIR;
        entry.size = calls->size_is_set(header) ? static_cast<uint64_t>(calls->size(header)) : 0;
        total += entry.size;
        if (entry.size >= largestSize) {
            largest = name;
            largestSize = entry.size;
        }
        if (total > CdArchiveExtractor::kMaxTotalBytes) {
            error = "the archive unpacks to more than 4 GiB; it is refused.";
            return false;
        }
        if (total > CdArchiveExtractor::kRatioFloor && total / CdArchiveExtractor::kMaxRatio > packed) {
            error = "the archive unpacks to far more than its size (" + largest + "); it is refused.";
            return false;
        }
        if (destination >= 0) {
            if (count >= entries.size() || entries[count].components != entry.components) {
                error = "the archive changed while it was unpacked.";
                return false;
            }
            const ReadChunk read = [&archive, calls](char* buffer, size_t size, std::string& why) -> int64_t {
                const la_ssize_t n = calls->read_data(archive.get(), buffer, size);
                if (n < 0) why = ArchiveError(*calls, archive.get());
                return n;
            };
            if (!WriteEntry(entries[count], destination, read, error)) return false;
        } else {
            entries.push_back(std::move(entry));
        }
    }
    return true;
}

}  // namespace

bool CdArchiveExtractor::Extract(const std::filesystem::path& archivePath, const std::filesystem::path& destination,
                                 std::string& error)
{
    const bool sevenZip = pathtext::LowerExtension(archivePath) == ".7z";
    std::vector<Entry> entries;
    // Checked whole before the cache folder is even opened.
    if (sevenZip && !WalkSevenZip(archivePath, -1, entries, error)) return false;
    const Fd folder(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        error = "the disc cache folder could not be opened: " + std::string(std::strerror(errno));
        return false;
    }
    return sevenZip ? WalkSevenZip(archivePath, folder.get(), entries, error)
                    : ExtractZip(archivePath, folder.get(), error);
}

bool CdArchiveExtractor::List(const std::filesystem::path& archivePath, std::vector<std::string>& files,
                              std::string& error)
{
    std::vector<Entry> entries;
    if (pathtext::LowerExtension(archivePath) == ".7z") {
        if (!WalkSevenZip(archivePath, -1, entries, error)) return false;
    } else {
        const ZipArchive archive = OpenZip(archivePath, error);
        if (!archive || !ZipEntries(archive.get(), entries, error)) return false;
    }
    files.clear();
    for (const Entry& entry : entries) {
        if (entry.folder) continue;
        std::string name;
        for (const std::string& part : entry.components) name += (name.empty() ? "" : "/") + part;
        files.push_back(name);
    }
    return true;
}

}  // namespace vsl::core
