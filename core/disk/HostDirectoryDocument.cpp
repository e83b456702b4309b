/*
 * Serves one host folder as a document: it turns entry ids into paths confined to that folder,
 * reads and changes host files through the root descriptor `m_root`, and keeps a sorted listing as
 * a shared, immutable snapshot. A changing method checks that writing is allowed, resolves the id,
 * opens the parent folder, notes the touched path, acts by name below that descriptor and asks for
 * a refresh. A refresh scans on a worker, and its result takes effect only when
 * ApplyPendingRefresh is called and passes it to Install. ApplyOwnChanges patches the listing from
 * the noted paths without walking the whole folder.
 */
#include "core/disk/HostDirectoryDocument.h"

#include "app/services/Logger.h"
#include "core/disk/HostFolderTree.h"
#include "core/disk/HostListingDiff.h"
#include "core/settings/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <set>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace vsl::core {

namespace fs = std::filesystem;
using platform::UniqueFd;

namespace {

constexpr const char* kNotConfined = "document entry is not a confined relative path";
constexpr const char* kOutside = "document entry resolves outside the host directory";
constexpr const char* kBadName = "entry name is empty or contains a path separator";
constexpr const char* kParentNotFolder = "destination parent is not a directory";
constexpr const char* kParentOutside = "destination resolves outside the host directory";
constexpr const char* kNotRegular = "document entry is not a regular file";
constexpr const char* kWriteProtected = "the host file is write-protected (it has no write permission)";
constexpr const char* kUnavailable = "host directory is unavailable";

// On this host a path is a string of bytes; its generic form is its text.
std::string PathUtf8(const fs::path& p)
{
    return p.generic_string();
}

// Only the 26 ASCII letters change. Bytes from 0x80 up stay as they are, so UTF-8 sequences
// survive and accented letters that differ in case still count as different.
std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Host names are bytes; text shown to the user must be UTF-8, so bytes that do not form UTF-8 become
// U+FFFD. Overlong forms and surrogates count as invalid.
std::string DisplayText(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        uint32_t min = 0;
        uint32_t cp = 0;
        // ASCII bytes are copied straight through, so an ordinary name never enters the multi-byte
        // check below.
        if (b0 < 0x80) {
            out.push_back(static_cast<char>(b0));
            ++i;
            continue;
        }
        // The lead byte gives the sequence length and the first bits of the code point; `min` is
        // the smallest code point that needs that length. For C3 A9, cp starts as 3 and becomes (3
        // << 6) | 0x29 = 0xE9, which is above 0x80 and so accepted.
        if ((b0 & 0xE0) == 0xC0) {
            length = 2;
            min = 0x80;
            cp = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            length = 3;
            min = 0x800;
            cp = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            length = 4;
            min = 0x10000;
            cp = b0 & 0x07;
        }
        // `length` is still 0 for a stray continuation byte or an impossible lead byte. The bounds
        // test comes first, so a sequence cut off by the end of the name is refused before a byte
        // past the end is read.
        bool ok = length != 0 && i + length <= bytes.size();
        for (size_t k = 1; ok && k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // A value below `min` was written in more bytes than it needs: C0 80 decodes to 0, below
        // 0x80, and is refused.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            out.append(bytes, i, length);
            i += length;
        } else {
            // Only one byte is consumed for each replacement, so decoding picks up again at the
            // next valid lead byte. A name ending in the cut-off pair E2 82 therefore shows two
            // U+FFFD.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// Every element of `root` equals the leading elements of `candidate`, byte for byte: this host tells
// "Data" and "data" apart, so a folder whose name differs only in case is another folder.
bool StartsWithRoot(const fs::path& root, const fs::path& candidate)
{
    auto c = candidate.begin();
    for (const fs::path& element : root) {
        if (element.empty()) continue;  // a trailing separator
        // Whole elements are compared, not characters, so "/data/ab" does not count as lying
        // inside "/data/a". A candidate shorter than the root fails here as well.
        if (c == candidate.end() || c->native() != element.native()) return false;
        ++c;
    }
    // For an empty root the loop checks nothing; without this test any path would count as being
    // inside it.
    return !root.empty();
}

// Callers report these two codes as an entry leading outside the folder and give other codes a
// different message. `errno` has to be read before another call can overwrite it.
bool IsOutsideErrno(int code)
{
    return code == EXDEV || code == ELOOP;
}

// Bounds the recursion of WalkFolder, in which each level keeps a stack frame and an open
// directory descriptor. The root is depth 0.
constexpr int kMaxWalkDepth = 1024;

// Lists one folder (taking ownership of `fd`) and descends into its sub-folders, depth first, opening
// each one through its parent's descriptor without following links. Entries that vanish while the
// walk runs, and folders it may not read, are passed over: another program working in the folder must
// not make the whole listing fail.
template <typename Visit>
void WalkFolder(int fd, const fs::path& canonicalRoot, const fs::path& relative, int depth, Visit& visit,
                std::string& walkError, std::vector<std::string>& skipped)
{
    // On success the stream owns `fd` and closedir below closes it. On failure ownership stays
    // here, so the descriptor is closed by hand, after `errno` has been turned into text.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        walkError = HostRootAccess::ErrorText(errno);
        close(fd);
        return;
    }
    // `walkError` is shared by all levels of the recursion, so an error deep in the tree also ends
    // the loops of the folders above it. Entries visited up to then stay with the visitor.
    while (walkError.empty()) {
        // readdir returns null both at the end of the folder and on an error. Clearing `errno`
        // before the call is what tells the two apart.
        errno = 0;
        const dirent* item = readdir(dir);
        if (!item) {
            if (errno != 0) walkError = HostRootAccess::ErrorText(errno);
            break;
        }
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        const fs::path childRelative = relative / name;
        const fs::path full = canonicalRoot / childRelative;
        // Skipped before the stat and before descending, so a folder bearing a sidecar name hides
        // its contents too.
        if (HostDirectoryDocument::IsMetadataSidecar(full)) continue;
        struct stat st {};
        // The entry itself is examined, not what a link leads to. A link to a folder is thus
        // reported as a link and never descended into, which keeps a link to a parent folder from
        // making the walk endless.
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            walkError = HostRootAccess::ErrorText(errno);
            break;
        }
        // A visitor that returns false also prunes the branch: nothing below a refused folder is
        // looked at.
        if (!visit(childRelative, full, st) || !S_ISDIR(st.st_mode)) continue;
        // A branch deeper than that is shown down to there and not walked further; the rest of the
        // folder stays usable.
        if (depth + 1 >= kMaxWalkDepth) {
            // With the limit at 1024, a folder whose relative path has 1024 elements is itself
            // listed, but its contents are replaced by this note.
            skipped.push_back("'" + DisplayText(childRelative.native()) + "' lies more than " +
                              std::to_string(kMaxWalkDepth - 1) + " folders deep; what is inside it is not listed.");
            continue;
        }
        // The entry may have been swapped since the stat. O_DIRECTORY and O_NOFOLLOW refuse a file
        // or a link put in its place, and the errors this gives are among those passed over below.
        const int child = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == EACCES || errno == EPERM) continue;
            walkError = HostRootAccess::ErrorText(errno);
            break;
        }
        // The child descriptor now belongs to the nested call, which closes it on each of its
        // paths. This folder's own stream stays open meanwhile.
        WalkFolder(child, canonicalRoot, childRelative, depth + 1, visit, walkError, skipped);
    }
    closedir(dir);
}

// One listed entry made from what fstatat said of it; false for a path that cannot be an id.
bool MakeEntry(const fs::path& canonicalRoot, const fs::path& relative, const struct stat& st,
               HostDirectoryEntry& entry)
{
    // The text of a refused id is not reported; the entry is simply left out by the callers, which
    // treat false as "do not list, do not descend".
    std::string idError;
    const auto id = DocumentEntryId::RelativePath(relative, idError);
    const auto parentId = DocumentEntryId::RelativePath(relative.parent_path(), idError);
    if (!id || !parentId) return false;
    entry.id = *id;
    entry.parentId = *parentId;
    // The shown name may contain U+FFFD and so differ from the host's bytes. Anything that must
    // find the file again has to use `id` or `relativePath`.
    entry.name = DisplayText(relative.filename().native());
    entry.relativePath = relative;
    entry.isSymlink = S_ISLNK(st.st_mode);
    entry.isDirectory = S_ISDIR(st.st_mode);
    if (entry.isSymlink) {
        std::error_code linkEc;
        // Resolves the link to see where it leads. If that fails, `symlinkInsideRoot` is false.
        const fs::path target = fs::weakly_canonical(canonicalRoot / relative, linkEc);
        entry.symlinkInsideRoot = !linkEc && StartsWithRoot(canonicalRoot, target);
    } else if (S_ISREG(st.st_mode)) {
        entry.size = static_cast<uint64_t>(st.st_size);
    }
    // Nanoseconds since the epoch: 2 s and 5 ns become 2000000005. The fingerprint and the
    // comparison of folder times in ApplyOwnChanges use this number.
    entry.lastWriteTime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// The id's path relative to the root as text ("" for the root), by its letters alone.
std::string LexicalText(const DocumentEntryId& id)
{
    // Works on the text without touching the disk, so it also serves for entries that are about to
    // be created or are already gone. "a/./b" becomes "a/b", and "." becomes "".
    const fs::path normal = fs::path(id.Text()).lexically_normal();
    return normal == "." ? std::string() : normal.generic_string();
}

// Joins in the form that listed ids have, with no leading slash at the top: "" and "x" give "x",
// "a/b" and "x" give "a/b/x". ApplyOwnChanges compares these texts with ids byte for byte.
std::string Child(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

// "a/b/c" gives "c", and a text without a slash is returned whole. The result is a view into the
// argument and must not outlive it.
std::string_view LastElement(std::string_view idText)
{
    const size_t slash = idText.rfind('/');
    return slash == std::string_view::npos ? idText : idText.substr(slash + 1);
}

// Applies the mapping of LowerAscii to one character, so names can be compared without building
// folded copies. The listing order and the searches in ApplyOwnChanges both depend on it and must
// go on folding alike.
char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The order of a listing: each folder's entries together, folders first, then the host names with
// ASCII case ignored.
bool ListedBefore(const HostDirectoryEntry& a, const HostDirectoryEntry& b)
{
    // Folder texts are compared byte for byte, with no case folding, which puts the entries of one
    // folder in one unbroken run. ApplyOwnChanges finds that run by binary search and fails if
    // this key or the ones below change alone.
    if (a.parentId.Text() != b.parentId.Text()) return a.parentId.Text() < b.parentId.Text();
    // `isDirectory` is false for a link, so a link to a folder is placed among the files.
    if (a.isDirectory != b.isDirectory) return a.isDirectory;
    const std::string_view x = LastElement(a.id.Text());
    const std::string_view y = LastElement(b.id.Text());
    // Names equal but for case compare as equal here, so sorting may leave such neighbours in
    // either order.
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char l, char r) {
        return static_cast<unsigned char>(FoldAscii(l)) < static_cast<unsigned char>(FoldAscii(r));
    });
}

// Names the data type of a plain file from its first bytes, read without blocking: a pipe in the
// folder must not hold the caller.
bool ReadDataType(const HostRootAccess& files, const HostDirectoryDocument::DataTypeIdentifier& identifier,
                  const HostDirectoryEntry& entry, std::string& name, std::string& group)
{
    UniqueFd fd = files.Open(entry.relativePath.native(), O_RDONLY | O_NONBLOCK);
    struct stat st {};
    // The type is taken from the open descriptor, not from the listing, because the entry may have
    // been replaced since it was listed.
    if (!fd || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    uint8_t prefix[HostDirectoryDocument::kDataTypePrefix];
    size_t have = 0;
    // One read may return fewer bytes than asked for, so reading goes on until the prefix is full
    // or the file ends. A short or empty file is no error: the identifier gets the `have` bytes
    // there are.
    while (have < sizeof(prefix)) {
        const ssize_t n = ::read(fd.Get(), prefix + have, sizeof(prefix) - have);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        have += static_cast<size_t>(n);
    }
    std::tie(name, group) = identifier(std::span<const uint8_t>(prefix, have));
    return true;
}

}  // namespace

// Destroying the document blocks until a running scan has finished; the scan's result is then
// dropped without being installed.
HostDirectoryDocument::~HostDirectoryDocument()
{
    if (m_pendingScan.valid()) m_pendingScan.wait();
}

// Judges the path by its elements alone. "a/../b" is refused although it would stay inside, "a..b"
// passes because whole elements are compared, and an empty path passes and means the root. Links
// are dealt with by IsWithinRoot.
bool HostDirectoryDocument::IsSafeRelativePath(const fs::path& p)
{
    if (p.has_root_name() || p.has_root_directory()) return false;
    for (const fs::path& element : p)
        if (element == "..") return false;
    return true;
}

// Looks at the last element only, with ASCII case ignored, so "Game.UAEM" is recognised. Scans and
// ApplyOwnChanges both leave such names out of the listing.
bool HostDirectoryDocument::IsMetadataSidecar(const fs::path& p)
{
    const std::string name = LowerAscii(PathUtf8(p.filename()));
    if (name == "__uae___" || name == ".uaefsdb" || name == "_uaefsdb.___") return true;
    return name.size() >= 5 && name.compare(name.size() - 5, 5, ".uaem") == 0;
}

// Uses no members, so it can run on a worker while the document is in use. It takes ownership of
// `rootFd` on every path; with a negative value it opens the folder by its path. Failures come
// back in `scan.error`, not as exceptions.
HostDirectoryScan HostDirectoryDocument::ScanDirectory(const fs::path& root, uint64_t generation, int rootFd)
{
    // Takes the descriptor before anything can return, so the early exits below close it too.
    UniqueFd ownRoot(rootFd);
    HostDirectoryScan scan;
    scan.generation = generation;
    try {
        std::error_code ec;
        // The path is checked even when a descriptor was given: an open descriptor keeps working
        // after its folder was renamed or removed, and that would otherwise go unnoticed.
        const fs::path canonicalRoot = fs::canonical(root, ec);
        if (ec || !fs::is_directory(canonicalRoot, ec)) {
            scan.error = "host directory disappeared during refresh";
            return scan;
        }
        struct statvfs space {};
        // The space figures are extra information; if this call fails, the listing still succeeds.
        // 1000 blocks of 4096 bytes give 4096000 bytes.
        if (statvfs(canonicalRoot.c_str(), &space) == 0) {
            scan.capacityBytes = static_cast<uint64_t>(space.f_blocks) * space.f_frsize;
            scan.availableBytes = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
        }

        // Collects the positions of entries by folder and case-folded name, so "Data" and "data"
        // in one folder land under the same key.
        std::unordered_map<std::string, std::vector<size_t>> byFoldedName;
        std::string walkError;
        const std::string tooMany = "The folder holds more than " + std::to_string(kMaxEntries) +
                                    " entries; only the first " + std::to_string(kMaxEntries) + " found are listed.";
        const auto visit = [&](const fs::path& relative, const fs::path&, const struct stat& st) {
            // From here on the visitor refuses everything, so no folder is entered any more and no
            // depth note can follow this one. Looking at the last note is therefore enough to add
            // it only once.
            if (scan.entries.size() >= kMaxEntries) {
                if (scan.skipped.empty() || scan.skipped.back() != tooMany) scan.skipped.push_back(tooMany);
                return false;
            }
            HostDirectoryEntry entry;
            if (!MakeEntry(canonicalRoot, relative, st, entry)) return false;
            // The host's bytes are used rather than the shown name, in which different invalid
            // bytes would look the same.
            const std::string rawName = relative.filename().native();
            scan.fingerprint.Add(entry.id.Text(), entry.size, static_cast<uint64_t>(entry.lastWriteTime));
            // The size before push_back is the index the entry is about to get, so this line must
            // stay ahead of it.
            byFoldedName[entry.parentId.Text() + "\n" + LowerAscii(rawName)].push_back(scan.entries.size());
            scan.entries.push_back(std::move(entry));
            return true;
        };
        // The folder as opened (when given) rather than whatever its name leads to now.
        if (!ownRoot) ownRoot.Reset(open(canonicalRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // WalkFolder closes what it is given, so the descriptor is released to it; kept here as
        // well, it would be closed twice.
        if (!ownRoot)
            walkError = HostRootAccess::ErrorText(errno);
        else
            WalkFolder(ownRoot.Release(), canonicalRoot, fs::path(), 0, visit, walkError, scan.skipped);
        if (!walkError.empty()) scan.error = "host directory refresh failed: " + walkError;

        // Has to run before the sort below, because the collected indices are positions in walk
        // order. Three names under one key mark all three entries.
        for (const auto& [key, indices] : byFoldedName)
            if (indices.size() > 1)
                for (const size_t index : indices) scan.entries[index].caseCollision = true;

        // Sorting positions instead of entries moves each large entry just once, when the sorted
        // list is filled.
        std::vector<size_t> order(scan.entries.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](size_t ia, size_t ib) { return ListedBefore(scan.entries[ia], scan.entries[ib]); });
        std::vector<HostDirectoryEntry> sorted;
        sorted.reserve(order.size());
        for (const size_t i : order) sorted.push_back(std::move(scan.entries[i]));
        scan.entries = std::move(sorted);
    } catch (const std::exception& e) {
        // Running out of memory, among other things, ends up here. The caller sees an error text,
        // and `entries` may hold only part of the folder.
        scan.error = std::string("host directory refresh failed: ") + e.what();
    }
    return scan;
}

// Opens the root and sets the document's identity without listing anything. Members change only
// after the checks have passed, so a failed call leaves the folder that was open before in place.
// Reopening the same available folder keeps its listing.
bool HostDirectoryDocument::OpenRootOnly(const fs::path& folder, bool readOnly, std::string& error,
                                         std::optional<HostMountDevice> device, std::string volumeLabel)
{
    std::error_code ec;
    const fs::path canonicalPath = fs::canonical(folder, ec);
    HostRootAccess root;
    if (ec || !fs::is_directory(canonicalPath, ec) || !root.OpenRoot(canonicalPath)) {
        error = "host directory is missing or is not a directory";
        return false;
    }
    if (canonicalPath != m_canonicalPath || !m_available) {
        // Another folder: nothing of the listing shown so far belongs to it. Numbers go on rising,
        // so a number once given never names another entry of this document.
        auto empty = std::make_shared<HostDirectoryScan>();
        // The new serial keeps a comparison made against the previous listing from being accepted:
        // Install sees that the serials differ and compares again.
        empty->serial = ++m_serials;
        empty->nextNumber = m_current->nextNumber;
        empty->generation = m_current->generation;
        m_current = std::move(empty);
        // Until the next Install there is no listing to patch, and ApplyOwnChanges asks for a full
        // scan instead.
        m_listed = false;
        ++m_listingVersion;
    }
    m_originalPath = folder;
    m_canonicalPath = canonicalPath;
    m_root = std::move(root);
    m_device = device;
    m_volumeLabel = std::move(volumeLabel);
    m_readOnly = readOnly;
    m_available = true;
    return true;
}

// Lists the folder before returning, so the caller waits for the whole walk. If the root opens but
// the listing fails, the result is false and the document is left marked unavailable.
bool HostDirectoryDocument::Open(const fs::path& folder, bool readOnly, std::string& error,
                                 std::optional<HostMountDevice> device, std::string volumeLabel)
{
    if (!OpenRootOnly(folder, readOnly, error, device, std::move(volumeLabel))) return false;
    return RefreshNow(error);
}

// True means only that the root could be opened. Entries appear once ApplyPendingRefresh installs
// the scan started here, and an error during that scan shows up there too.
bool HostDirectoryDocument::OpenInBackground(const fs::path& folder, bool readOnly, std::string& error,
                                             std::optional<HostMountDevice> device, std::string volumeLabel)
{
    if (!OpenRootOnly(folder, readOnly, error, device, std::move(volumeLabel))) return false;
    RequestRefresh();
    error.clear();
    return true;
}

// The function is held by a shared pointer to const, so a running scan keeps the one it started
// with and a new one applies from the next scan on. An empty function becomes a null pointer,
// which is all the worker has to test.
void HostDirectoryDocument::SetTreeOrder(TreeOrder order)
{
    m_treeOrder = order ? std::make_shared<const TreeOrder>(std::move(order)) : nullptr;
}

// Shared with workers in the same way as the tree order. It is not applied to the listing already
// installed.
void HostDirectoryDocument::SetDataTypeIdentifier(DataTypeIdentifier identifier)
{
    m_identifier = identifier ? std::make_shared<const DataTypeIdentifier>(std::move(identifier)) : nullptr;
}

// Stands in for a folder that cannot be found: device, label and write mode are remembered so that
// Locate can reuse them. With the root closed and the canonical path empty, ids no longer resolve.
void HostDirectoryDocument::SetPlaceholder(const fs::path& folder, std::optional<HostMountDevice> device,
                                           std::string volumeLabel, bool readOnly)
{
    m_originalPath = folder;
    m_device = device;
    m_volumeLabel = std::move(volumeLabel);
    m_readOnly = readOnly;
    m_canonicalPath.clear();
    m_root.Close();
    m_available = false;
    HostDirectoryScan scan;
    scan.error = "host directory is missing";
    // Installs an empty listing that carries the error, so entries of a folder shown earlier
    // disappear and the reason can be displayed.
    Install(std::move(scan));
}

// Points the document at another folder and lists it at once, keeping its device, label and write
// mode.
bool HostDirectoryDocument::Locate(const fs::path& folder, std::string& error)
{
    return Open(folder, m_readOnly, error, m_device, m_volumeLabel);
}

DocumentCapabilities HostDirectoryDocument::GetCapabilities() const
{
    // The flags follow the current state, so the answer changes when the folder becomes
    // unavailable; callers should not keep it.
    const bool writable = m_available && !m_readOnly;
    DocumentCapabilities caps;
    caps.canRead = m_available;
    caps.canImport = writable;
    caps.canCreateFolder = writable;
    caps.canRename = writable;
    caps.canDelete = writable;
    caps.amigaMetadata = false;
    caps.canExportEntries = false;
    caps.canViewEntries = false;
    caps.canEditOutsideMachine = false;
    caps.canWrite = writable;
    return caps;
}

// Links are resolved before the comparison, so a link that leads out of the folder is seen as
// outside. Missing trailing elements are accepted, which lets a name that does not exist yet be
// checked. Without an open folder the answer is false.
bool HostDirectoryDocument::IsWithinRoot(const fs::path& p) const
{
    if (m_canonicalPath.empty()) return false;
    std::error_code ec;
    const fs::path candidate = fs::weakly_canonical(p, ec);
    if (ec) return false;
    return StartsWithRoot(m_canonicalPath, candidate);
}

// Gives the absolute path for an id or an error text. It checks the text first and then where the
// links lead; both "" and "." give the root. `error` is cleared on success, and ResolveForCreate
// depends on that.
std::optional<fs::path> HostDirectoryDocument::Resolve(const DocumentEntryId& id, std::string& error) const
{
    const fs::path relative(id.Text());
    // A zero byte would end the name early in a system call: "a", zero, "b" would be checked as
    // one name and opened as "a".
    if (!m_available || id.Text().find('\0') != std::string::npos || !IsSafeRelativePath(relative)) {
        error = kNotConfined;
        return std::nullopt;
    }
    const fs::path normal = relative.lexically_normal();
    const fs::path candidate = normal.empty() || normal == "." ? m_canonicalPath : m_canonicalPath / normal;
    if (!IsWithinRoot(candidate)) {
        error = kOutside;
        return std::nullopt;
    }
    error.clear();
    return candidate;
}

// Checks that `name` can be made in the given folder; it creates nothing and does not mind if the
// name exists. Most callers use only the verdict and then act through a descriptor of the folder.
std::optional<fs::path> HostDirectoryDocument::ResolveForCreate(const DocumentEntryId& folderId,
                                                                const std::string& name, std::string& error) const
{
    // The explicit length 3 puts the zero byte into the set of forbidden characters; without it
    // the string would end before that byte. A backslash is refused although this host allows it
    // in names.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
        error = kBadName;
        return std::nullopt;
    }
    const auto folder = Resolve(folderId, error);
    if (!folder) return std::nullopt;
    std::error_code ec;
    if (!fs::is_directory(*folder, ec)) {
        if (error.empty()) error = kParentNotFolder;
        return std::nullopt;
    }
    const fs::path candidate = *folder / name;
    // The folder is tested, not the new entry: an existing link of that name may lead elsewhere,
    // and the callers deal with that themselves.
    if (!IsWithinRoot(candidate.parent_path())) {
        error = kParentOutside;
        return std::nullopt;
    }
    return candidate;
}

// The first step of each changing method, so a refused call has touched nothing. Only the
// read-only case is logged.
bool HostDirectoryDocument::RequireWritable(std::string& error) const
{
    if (!m_available) {
        error = kUnavailable;
        return false;
    }
    if (m_readOnly) {
        error = "host directory document is read-only";
        Logger::Log(LogLevel::Warning, "Blocked write to read-only host directory '{}'", m_canonicalPath.string());
        return false;
    }
    return true;
}

// Runs the full check of Resolve but returns the text relative to the root, with links unresolved,
// because opens through `m_root` start at the root descriptor. The root gives "", which is not a
// failure.
std::optional<std::string> HostDirectoryDocument::RelativeText(const DocumentEntryId& id, std::string& error) const
{
    if (!Resolve(id, error)) return std::nullopt;
    const fs::path normal = fs::path(id.Text()).lexically_normal();
    return normal == "." ? std::string() : normal.generic_string();
}

// Expects text from RelativeText, where the root is ""; a raw id text of "." would not be
// recognised.
bool HostDirectoryDocument::IsRoot(const std::string& relative) const
{
    return relative.empty();
}

// The optional hook runs on the calling thread, once an id has been resolved and before the first
// open through the root descriptor. Scans do not run it.
void HostDirectoryDocument::BeforeHostAccess() const
{
    if (m_onBeforeHostAccess) m_onBeforeHostAccess();
}

// All or nothing with regard to size: a file longer than `maxBytes` is an error, not a shortened
// result.
bool HostDirectoryDocument::ReadFile(const DocumentEntryId& id, std::vector<uint8_t>& bytes, std::string& error,
                                     uint64_t maxBytes) const
{
    return ReadHostBytes(id, maxBytes, false, bytes, error);
}

// Differs from ReadFile in that a longer file is cut at `maxBytes` and still counts as read.
bool HostDirectoryDocument::ReadFilePrefix(const DocumentEntryId& id, uint64_t maxBytes, std::vector<uint8_t>& bytes,
                                           std::string& error) const
{
    return ReadHostBytes(id, maxBytes, true, bytes, error);
}

bool HostDirectoryDocument::ReadHostBytes(const DocumentEntryId& id, uint64_t maxBytes, bool prefix,
                                          std::vector<uint8_t>& bytes, std::string& error) const
{
    const auto relative = RelativeText(id, error);
    if (!relative) return false;
    BeforeHostAccess();
    // Non-blocking so that a pipe put in place of a file cannot stall the interface.
    UniqueFd fd = m_root.Open(*relative, O_RDONLY | O_NONBLOCK);
    if (!fd) {
        // Saved first, since several tests need it and making the message could change `errno`.
        const int code = errno;
        error = IsOutsideErrno(code)                  ? kOutside
                : (code == ENOENT || code == ENOTDIR) ? kNotRegular
                                                      : "unable to open host file";
        return false;
    }
    struct stat st {};
    // A folder can be opened for reading as well, so the type is tested on the descriptor. This
    // also turns away the pipe that the non-blocking open let through.
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = kNotRegular;
        return false;
    }
    // The caller's buffer is untouched by the failures above this line. A failure further down may
    // leave it empty or partly filled.
    bytes.clear();
    // The size decides before any memory is taken; a sparse file may claim far more than exists.
    if (!prefix && static_cast<uint64_t>(st.st_size) > maxBytes) {
        error = "the host file holds " + std::to_string(st.st_size) + " bytes, more than the " +
                std::to_string(maxBytes) + " bytes that fit";
        return false;
    }
    // For a prefix of 512 bytes from a 100-byte file this is 100, so only what the file claims to
    // hold is reserved.
    const uint64_t expected = std::min<uint64_t>(maxBytes, static_cast<uint64_t>(st.st_size));
    try {
        bytes.reserve(static_cast<size_t>(expected));
    } catch (const std::exception&) {
        error = "there is not enough memory to read the host file's " + std::to_string(expected) + " bytes";
        return false;
    }
    uint8_t chunk[65536];
    // The loop ends at the end of the file or at `maxBytes`, not at the size seen earlier, because
    // the file may grow or shrink while it is read.
    while (bytes.size() < maxBytes) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof(chunk), maxBytes - bytes.size()));
        const ssize_t n = read(fd.Get(), chunk, want);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "host file read failed: " + HostRootAccess::ErrorText(errno);
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    error.clear();
    return true;
}

// Replaces the contents of an entry that already exists; CreateHostFile is the one that makes new
// entries. A regular file is replaced through WriteReplacing, while a link is written through so
// that it remains a link.
bool HostDirectoryDocument::WriteFile(const DocumentEntryId& id, const std::vector<uint8_t>& bytes, std::string& error)
{
    if (!RequireWritable(error)) return false;
    const auto relative = RelativeText(id, error);
    if (!relative) return false;
    if (IsRoot(*relative)) {
        error = kNotRegular;
        return false;
    }
    BeforeHostAccess();
    std::string name;
    // Splits the path into an open descriptor of the parent folder and the last name. The calls
    // below work on that pair, so renaming a folder higher up cannot send them to another place.
    UniqueFd parent = m_root.OpenParent(*relative, name);
    if (!parent) {
        error = IsOutsideErrno(errno) ? kOutside : kNotRegular;
        return false;
    }
    // Noted before the change and kept even if a later step fails. A path noted in vain only costs
    // ApplyOwnChanges one more look.
    NoteTouched(*relative);
    struct stat own {};
    if (fstatat(parent.Get(), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
        error = kNotRegular;
        return false;
    }
    if (S_ISLNK(own.st_mode)) {
        // Replacing the link by a file would cut it; write through it in place, which the descriptor
        // walk allows only while the link stays inside the folder.
        UniqueFd fd = m_root.Open(*relative, O_WRONLY | O_NONBLOCK);
        struct stat st {};
        if (!fd) {
            error = IsOutsideErrno(errno) ? kOutside : "unable to open host file for writing";
            return false;
        }
        // The earlier stat described the link; what it leads to may be a folder or a pipe and is
        // tested here.
        if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            error = kNotRegular;
            return false;
        }
        // Has to come before ftruncate, so that a protected file is refused with its contents
        // intact.
        if (IsWriteProtectedOnHost(st, parent.Get(), name.c_str())) {
            error = kWriteProtected;
            return false;
        }
        size_t done = 0;
        bool ok = ftruncate(fd.Get(), 0) == 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = write(fd.Get(), bytes.data() + done, bytes.size() - done);
            // An interrupted call has written nothing and is repeated. A result of 0 counts as a
            // failure in the next line, so the loop cannot spin without progress.
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += static_cast<size_t>(n);
        }
        if (!ok) {
            error = "host file write failed";
            return false;
        }
    } else if (S_ISREG(own.st_mode)) {
        std::string hostError;
        if (IsWriteProtectedOnHost(own, parent.Get(), name.c_str())) {
            error = kWriteProtected;
            return false;
        }
        // Masking with 07777 drops the file type and keeps the permission bits: 0100644 becomes
        // 0644, so the new contents carry the old file's permissions.
        if (!HostRootAccess::WriteReplacing(parent.Get(), name, bytes.data(), bytes.size(), own.st_mode & 07777, true,
                                            hostError)) {
            error = "host file write failed";
            return false;
        }
    } else {
        error = kNotRegular;
        return false;
    }
    RequestRefresh();
    error.clear();
    return true;
}

// Opens an existing folder of the document as the place for a later call by name. An empty
// descriptor means failure, with `error` already set, so callers just return.
UniqueFd HostDirectoryDocument::OpenFolder(const DocumentEntryId& folderId, std::string& error) const
{
    const auto folder = RelativeText(folderId, error);
    if (!folder) return UniqueFd();
    BeforeHostAccess();
    UniqueFd parent = m_root.Open(*folder, O_RDONLY | O_DIRECTORY);
    if (!parent) error = IsOutsideErrno(errno) ? kParentOutside : kParentNotFolder;
    return parent;
}

bool HostDirectoryDocument::CreateHostFile(const DocumentEntryId& folderId, const std::string& name,
                                           const std::vector<uint8_t>& bytes, std::string& error, bool replace)
{
    if (!RequireWritable(error)) return false;
    // The returned path is not used; the call is here for its checks of name and folder.
    if (!ResolveForCreate(folderId, name, error)) return false;
    UniqueFd parent = OpenFolder(folderId, error);
    if (!parent) return false;
    // A new file gets 0644. If a regular file already has this name, its permission bits are taken
    // over; a link or another kind of entry does not affect the mode.
    unsigned mode = 0644;
    struct stat existing {};
    if (fstatat(parent.Get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;
    NoteTouched(Child(LexicalText(folderId), name));
    std::string hostError;
    // Whether an existing entry may be overwritten is left to this call by way of `replace`; the
    // look-up above served only to find the mode.
    if (!HostRootAccess::WriteReplacing(parent.Get(), name, bytes.data(), bytes.size(), mode, replace, hostError)) {
        error = "unable to create host file: " + hostError;
        return false;
    }
    RequestRefresh();
    error.clear();
    return true;
}

// Copies a file or a whole folder from anywhere on the host into a folder of the document.
// `source` is an ordinary host path and is not confined to the root.
bool HostDirectoryDocument::Import(const DocumentEntryId& folderId, const fs::path& source, std::string& error)
{
    if (!RequireWritable(error)) return false;
    std::error_code ec;
    // Links are followed to find what to copy, but the new name comes from `source` as given: a
    // link "latest" to "v2" brings in the contents of "v2" under the name "latest".
    const fs::path canonicalSource = fs::canonical(source, ec);
    const fs::file_status status = ec ? fs::file_status() : fs::status(canonicalSource, ec);
    // Pipes, devices and sockets are refused here, before anything is created.
    if (ec || !(fs::is_regular_file(status) || fs::is_directory(status))) {
        error = "import source is missing or unsupported";
        return false;
    }
    // A path that ends in a separator has an empty last element, which ResolveForCreate then
    // refuses as a bad name.
    const std::string name = PathUtf8(source.filename());
    const auto destination = ResolveForCreate(folderId, name, error);
    if (!destination) return false;
    // A folder copied into itself would grow while it is being read.
    if (fs::is_directory(status) &&
        StartsWithRoot(canonicalSource, fs::weakly_canonical(destination->parent_path(), ec))) {
        error = "host import failed: " + HostRootAccess::ErrorText(EINVAL);
        return false;
    }
    UniqueFd parent = OpenFolder(folderId, error);
    if (!parent) return false;
    NoteTouched(Child(LexicalText(folderId), name));
    std::string hostError;
    const bool ok = HostRootAccess::CopyInto(canonicalSource, parent.Get(), name, hostError);
    // Asked for before the result is examined, because a folder copy that failed halfway may
    // already have created entries.
    RequestRefresh();
    if (!ok) {
        error = "host import failed: " + hostError;
        return false;
    }
    error.clear();
    return true;
}

// Copies one regular file between two documents, or within one, from descriptor to descriptor
// without loading it into memory. Only this document must be writable; `source` may be read-only.
bool HostDirectoryDocument::CopyFileFrom(const HostDirectoryDocument& source, const DocumentEntryId& id,
                                         const DocumentEntryId& folderId, const std::string& name, std::string& error)
{
    if (!RequireWritable(error)) return false;
    if (!ResolveForCreate(folderId, name, error)) return false;
    const auto relative = source.RelativeText(id, error);
    if (!relative) return false;
    // The hook of the source document runs here, and this document's own hook runs inside
    // OpenFolder.
    source.BeforeHostAccess();
    UniqueFd from = source.m_root.Open(*relative, O_RDONLY | O_NONBLOCK);
    struct stat st {};
    if (!from || fstat(from.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // `errno` says something about the path only if the open itself failed. A descriptor that
        // turned out not to be a regular file is reported as such.
        error = !from && IsOutsideErrno(errno) ? kOutside : kNotRegular;
        return false;
    }
    UniqueFd parent = OpenFolder(folderId, error);
    if (!parent) return false;
    // A sparse file may claim far more than it occupies; its copy would take all it claims.
    struct statvfs space {};
    // Compares the claimed size with the space open to ordinary users: 5000000 bytes do not fit
    // into 1000 free blocks of 4096 (4096000 bytes). If the space cannot be determined, the copy
    // is attempted anyway.
    if (fstatvfs(parent.Get(), &space) == 0 &&
        static_cast<uint64_t>(st.st_size) > uint64_t{space.f_bavail} * uint64_t{space.f_frsize}) {
        error = "not enough space on the host for the file's " + std::to_string(st.st_size) + " bytes";
        return false;
    }
    NoteTouched(Child(LexicalText(folderId), name));
    std::string hostError;
    const bool ok = HostRootAccess::CopyOpenInto(from.Get(), parent.Get(), name, hostError);
    RequestRefresh();
    if (!ok) {
        error = "unable to create host file: " + hostError;
        return false;
    }
    error.clear();
    return true;
}

// Makes a single folder; its parent must already exist. A name that is taken is an error, even if
// it belongs to a folder.
bool HostDirectoryDocument::CreateDirectory(const DocumentEntryId& folderId, const std::string& name,
                                            std::string& error)
{
    if (!RequireWritable(error)) return false;
    if (!ResolveForCreate(folderId, name, error)) return false;
    UniqueFd parent = OpenFolder(folderId, error);
    if (!parent) return false;
    NoteTouched(Child(LexicalText(folderId), name));
    // The mode 0777 is reduced by the umask of the process, as usual for new folders.
    if (mkdirat(parent.Get(), name.c_str(), 0777) != 0) {
        // Kept because the fstatat below may overwrite `errno`, and the code is still needed for
        // the message.
        const int code = errno;
        struct stat existing {};
        // mkdirat reports EEXIST for an entry of any kind. The fixed wording is used only if a
        // folder is there; a file or link of that name gets the system's text.
        const bool folderExists = code == EEXIST &&
                                  fstatat(parent.Get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
                                  S_ISDIR(existing.st_mode);
        error = std::string("unable to create host directory: ") +
                (folderExists ? "entry already exists" : HostRootAccess::ErrorText(code));
        return false;
    }
    RequestRefresh();
    error.clear();
    return true;
}

// Gives an entry a new name within its folder. A name that is already taken is refused and nothing
// is overwritten.
bool HostDirectoryDocument::Rename(const DocumentEntryId& id, const std::string& newName, std::string& error)
{
    if (!RequireWritable(error)) return false;
    const auto relative = RelativeText(id, error);
    if (!relative) return false;
    if (IsRoot(*relative)) {
        error = "the document root cannot be renamed";
        return false;
    }
    // "a/b/c" gives "a/b". An entry at the top gives "", which the next line turns into "." to
    // form the id of the root.
    const std::string parentText = fs::path(*relative).parent_path().generic_string();
    const DocumentEntryId folderId = DocumentEntryId::FromText(parentText.empty() ? "." : parentText);
    if (!ResolveForCreate(folderId, newName, error)) return false;
    BeforeHostAccess();
    std::string oldName;
    UniqueFd parent = m_root.OpenParent(*relative, oldName);
    if (!parent) {
        error = IsOutsideErrno(errno) ? kOutside : "host rename failed: " + HostRootAccess::ErrorText(errno);
        return false;
    }
    NoteTouched(*relative);
    // Both names are noted: looking at the old one shows that it is gone, and looking at the new
    // one finds the entry.
    NoteTouched(Child(parentText, newName));
    // An unchanged name counts as success without a call, since RENAME_NOREPLACE would find the
    // entry itself in the way. With that flag the kernel tests and renames in one step, so an
    // entry created in between is not overwritten.
    if (oldName != newName &&
        renameat2(parent.Get(), oldName.c_str(), parent.Get(), newName.c_str(), RENAME_NOREPLACE) != 0) {
        error = "host rename failed: " + HostRootAccess::ErrorText(errno);
        return false;
    }
    RequestRefresh();
    error.clear();
    return true;
}

// Moves an entry to another folder of this document under the same name. If the name is taken
// there, which includes a move to the folder it is already in, the call fails.
bool HostDirectoryDocument::Move(const DocumentEntryId& id, const DocumentEntryId& folderId, std::string& error)
{
    if (!RequireWritable(error)) return false;
    const auto relative = RelativeText(id, error);
    if (!relative) return false;
    if (IsRoot(*relative)) {
        error = "the document root cannot be moved";
        return false;
    }
    const std::string name = fs::path(*relative).filename().native();
    if (!ResolveForCreate(folderId, name, error)) return false;
    const auto folder = RelativeText(folderId, error);
    if (!folder) return false;
    BeforeHostAccess();
    std::string sourceName;
    UniqueFd sourceParent = m_root.OpenParent(*relative, sourceName);
    // Opened only if the source parent was, so that `errno` below belongs to the open that failed.
    UniqueFd destinationParent = sourceParent ? m_root.Open(*folder, O_RDONLY | O_DIRECTORY) : UniqueFd();
    if (!sourceParent || !destinationParent) {
        error = IsOutsideErrno(errno) ? kOutside : "host move failed: " + HostRootAccess::ErrorText(errno);
        return false;
    }
    struct stat own {};
    const bool isFolder =
        fstatat(sourceParent.Get(), sourceName.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(own.st_mode);
    // The slash makes this a test on whole elements: moving "a" into "a/b" is refused here, moving
    // "a" into "ab" is not.
    if (isFolder && (*folder == *relative || folder->rfind(*relative + "/", 0) == 0)) {
        error = "a directory cannot be moved into itself";
        return false;
    }
    NoteTouched(*relative);
    NoteTouched(Child(*folder, name));
    if (renameat2(sourceParent.Get(), sourceName.c_str(), destinationParent.Get(), name.c_str(), RENAME_NOREPLACE) !=
        0) {
        // The kernel also refuses a folder moved below itself through a link.
        error = errno == EINVAL && isFolder ? "a directory cannot be moved into itself"
                                            : "host move failed: " + HostRootAccess::ErrorText(errno);
        return false;
    }
    RequestRefresh();
    error.clear();
    return true;
}

// Deletes a file, or a folder with its contents, directly on the host. The name is resolved below
// the parent's descriptor, and the root itself is refused.
bool HostDirectoryDocument::Remove(const DocumentEntryId& id, std::string& error)
{
    if (!RequireWritable(error)) return false;
    const auto relative = RelativeText(id, error);
    if (!relative) return false;
    if (IsRoot(*relative)) {
        error = "the document root cannot be deleted";
        return false;
    }
    BeforeHostAccess();
    std::string name;
    UniqueFd parent = m_root.OpenParent(*relative, name);
    if (!parent) {
        error = IsOutsideErrno(errno) ? kOutside : "host delete failed: " + HostRootAccess::ErrorText(errno);
        return false;
    }
    NoteTouched(*relative);
    std::string hostError;
    const bool ok = HostRootAccess::RemoveTree(parent.Get(), name, hostError);
    // Done on failure too, since part of a folder may already have been deleted.
    RequestRefresh();
    if (!ok) {
        error = "host delete failed: " + hostError;
        return false;
    }
    error.clear();
    return true;
}

// Only sets the flag and logs the reason. Both callers install the failed scan straight
// afterwards, and from then on ids do not resolve and writes are refused until a folder is opened
// again.
void HostDirectoryDocument::MarkUnavailable(const std::string& reason)
{
    Logger::Log(LogLevel::Warning, "Host directory '{}' became unavailable: {}", m_canonicalPath.string(), reason);
    m_available = false;
}

// Ownership of the raw descriptor goes to the caller, which hands it to ScanAndRelate to be closed
// by the scan.
int HostDirectoryDocument::OpenRootForScan() const
{
    // A listing of its own: the walk must not share a read position with the root's descriptor.
    return m_root.Open("", O_RDONLY | O_DIRECTORY).Release();
}

// Makes a finished listing the current one. The previous listing is needed for the log, the
// comparison and the change test, so it is retired only after these. The object behind `m_current`
// is replaced, never edited, because a worker may still be reading it.
void HostDirectoryDocument::Install(HostDirectoryScan&& scan)
{
    // A note that the previous listing already had is not logged again; otherwise the same warning
    // would return with every refresh.
    for (const std::string& note : scan.skipped)
        if (std::find(m_current->skipped.begin(), m_current->skipped.end(), note) == m_current->skipped.end())
            Logger::Log(LogLevel::Warning, "Host folder '{}': {}", m_canonicalPath.string(), note);
    // A listing compared with one that is no longer installed (a refresh at once came between) is
    // compared again; the data types its worker read stay.
    if (scan.baseSerial != m_current->serial) {
        // The empty third argument passes no reader, so this comparison opens no files on the
        // calling thread.
        HostListingDiff::Relate(m_current.get(), scan, {});
        scan.tree.reset();  // made with the numbers of the first comparison
        scan.treeNumbers.reset();
    }
    // Assigned even when the scan brought no tree, so that TakeBuiltTree cannot return one made
    // for an earlier listing.
    m_builtTree = std::move(scan.tree);
    m_builtNumbers = std::move(scan.treeNumbers);
    // Worked out before `scan` is moved from. A refresh that found nothing new still gets a new
    // serial, but the version stays the same and viewers have no reason to redraw.
    const bool changed =
        !scan.changes.Empty() || scan.fingerprint != m_current->fingerprint || scan.error != m_current->error;
    scan.serial = ++m_serials;
    Retire(std::move(m_current));
    m_current = std::make_shared<const HostDirectoryScan>(std::move(scan));
    m_listed = true;
    if (changed) ++m_listingVersion;
}

// Keeps a replaced listing so that the next scan's worker can free it, as freeing a large one
// takes time. If two are already waiting, they are freed here and only the new one is kept.
void HostDirectoryDocument::Retire(std::shared_ptr<const HostDirectoryScan> listing)
{
    // Two at most wait for a worker; more would be freed here anyway.
    if (m_retired.size() >= 2) m_retired.clear();
    m_retired.push_back(std::move(listing));
}

// Hands over the tree that the worker built for the installed listing, and does so once: a second
// call returns false until another Install brings a tree. On false the arguments are left
// unchanged.
bool HostDirectoryDocument::TakeBuiltTree(FileNode& tree, std::unordered_map<uint32_t, DocumentEntryId>& numbers)
{
    if (!m_builtTree || !m_builtNumbers) return false;
    tree = std::move(*m_builtTree);
    numbers = std::move(*m_builtNumbers);
    m_builtTree.reset();
    m_builtNumbers.reset();
    return true;
}

// The work of one refresh, run on a worker by RequestRefresh and on the calling thread by
// RefreshNow. It uses only its arguments. It lists the folder, compares the result with `previous`
// to assign numbers and find changes, and builds the tree as well if the changes call for a whole
// new one.
HostDirectoryScan HostDirectoryDocument::ScanAndRelate(const fs::path& root, uint64_t generation, int rootFd,
                                                       const HostDirectoryScan* previous,
                                                       const std::shared_ptr<const DataTypeIdentifier>& identifier,
                                                       const std::string& rootName,
                                                       const std::shared_ptr<const TreeOrder>& order)
{
    // A descriptor of its own for reading the files: the walk closes the one it is given.
    HostRootAccess files;
    // Must come before ScanDirectory, which closes `rootFd`. If duplicating fails, `files` stays
    // closed and the listing is made without reading data types.
    if (identifier && rootFd >= 0) files.Adopt(UniqueFd(fcntl(rootFd, F_DUPFD_CLOEXEC, 0)));
    HostDirectoryScan scan = ScanDirectory(root, generation, rootFd);
    HostListingDiff::DataTypeReader reader;
    if (files.IsOpen()) {
        // Captures local variables by reference, so the reader may only be used within this call,
        // as Relate below does.
        reader = [&](const HostDirectoryEntry& entry, std::string& name, std::string& group) {
            return ReadDataType(files, *identifier, entry, name, group);
        };
    }
    try {
        HostListingDiff::Relate(previous, scan, reader);
    } catch (const std::exception& e) {
        // The entries may be only partly compared at this point. They are dropped, and the now
        // empty listing is compared once more, without a reader, so that the changes match what is
        // installed.
        scan.entries.clear();
        scan.error = std::string("host directory refresh failed: ") + e.what();
        HostListingDiff::Relate(previous, scan, {});
    }
    if (HostFolderTree::WholeTreeFor(scan.changes, scan.entries.size())) {
        auto numbers = std::make_unique<std::unordered_map<uint32_t, DocumentEntryId>>();
        // Built, numbered and ordered here so that the interface thread only has to take the
        // result over through TakeBuiltTree.
        scan.tree = std::make_unique<FileNode>(HostFolderTree::Build(scan, rootName, *numbers));
        scan.treeNumbers = std::move(numbers);
        if (order) (*order)(*scan.tree);
    }
    return scan;
}

// Lists the folder on the calling thread and installs the result before returning. A scan already
// running is neither waited for nor stopped.
bool HostDirectoryDocument::RefreshNow(std::string& error)
{
    if (!m_available) {
        error = kUnavailable;
        return false;
    }
    m_touched.clear();  // the whole folder is looked at
    // Higher than the number of any scan still running, so ApplyPendingRefresh recognises that
    // scan as overtaken and does not put its older view back.
    const uint64_t generation = ++m_requestCounter;
    HostDirectoryScan scan = ScanAndRelate(m_canonicalPath, generation, OpenRootForScan(), m_current.get(),
                                           m_identifier, HostFolderTree::RootName(*this), m_treeOrder);
    if (!scan.error.empty()) {
        // Copied out before the scan is moved into Install. The failed listing is installed as
        // well, so its error text stays available to whatever shows the document.
        error = scan.error;
        MarkUnavailable(scan.error);
        Install(std::move(scan));
        return false;
    }
    Install(std::move(scan));
    error.clear();
    return true;
}

// Brings the listing up to date after the document's own changes by looking only at the noted
// paths. Old entries at or below them are set aside, what is there now is read, and both are
// merged in listing order. Entries found again keep their numbers, and the differences are
// collected in the form that a full comparison delivers.
bool HostDirectoryDocument::ApplyOwnChanges(std::string& error)
{
    // Emptied at once, so a path is handled a single time whichever way this call ends.
    std::vector<std::string> touched;
    touched.swap(m_touched);
    error.clear();
    if (touched.empty()) return true;
    if (!m_available) {
        error = kUnavailable;
        return false;
    }
    if (!m_listed) {
        RequestRefresh();
        return true;
    }
    // Only the outermost of nested paths: the walk of a folder covers what lies inside it.
    const std::unordered_set<std::string_view> named(touched.begin(), touched.end());
    // Tests whether a folder above `path` is in the set: "a/b/c" looks up "a/b" and then "a", but
    // not the path itself.
    const auto inside = [](const std::unordered_set<std::string_view>& set, std::string_view path) {
        for (size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
             slash = path.rfind('/', slash - 1))
            if (set.count(path.substr(0, slash)) != 0) return true;
        return false;
    };
    // From "a", "a/b", "c" and "c" this keeps "a" and "c". An empty path, meaning the root, is
    // left out.
    std::vector<std::string> outer;
    for (const std::string& path : touched)
        if (!path.empty() && !inside(named, path) && std::find(outer.begin(), outer.end(), path) == outer.end())
            outer.push_back(path);
    const std::unordered_set<std::string_view> replaced(outer.begin(), outer.end());

    // What stays is kept as it stands; what lies at or below a named path is looked at again.
    const HostDirectoryScan& current = *m_current;
    // Built separately and installed only at the end. If the fallback to RefreshNow is taken,
    // `next` is discarded and the installed listing has not been altered.
    HostDirectoryScan next;
    next.generation = ++m_requestCounter;
    next.skipped = current.skipped;
    next.capacityBytes = current.capacityBytes;
    next.availableBytes = current.availableBytes;
    std::vector<bool> gone(current.entries.size(), false);
    // Old entries at or below the named paths. The visitor takes out those it finds again, so what
    // remains after the walks has been removed. Keys and pointers refer to the current listing,
    // which stays unchanged until Install.
    std::unordered_map<std::string_view, const HostDirectoryEntry*> before;
    std::unordered_map<std::string, uint32_t> folders;  // every listed folder's id text and number
    for (size_t i = 0; i < current.entries.size(); ++i) {
        const HostDirectoryEntry& entry = current.entries[i];
        const std::string_view id = entry.id.Text();
        if (replaced.count(id) != 0 || inside(replaced, id)) {
            before.emplace(id, &entry);
            gone[i] = true;
        } else if (entry.isDirectory && !entry.isSymlink) {
            // Gives new entries the number of their parent. Links are left out because nothing is
            // listed below them; the root is not in the map and has number 0.
            folders.emplace(entry.id.Text(), entry.number);
        }
    }

    std::vector<HostDirectoryEntry> fresh;
    std::unordered_set<uint32_t> added;
    // For entries found again, the old entry to compare with. Further down an entry of `next` may
    // be stored under its own number, which marks it as changed without a comparison.
    std::unordered_map<uint32_t, const HostDirectoryEntry*> matched;
    uint32_t nextNumber = current.nextNumber;
    const auto visit = [&](const fs::path& relative, const fs::path& full, const struct stat& st) {
        // WalkFolder filters these names itself, but the named paths are passed to the visitor
        // directly.
        if (IsMetadataSidecar(full)) return false;
        HostDirectoryEntry entry;
        if (!MakeEntry(m_canonicalPath, relative, st, entry)) return false;
        const auto parent = folders.find(entry.parentId.Text());
        if (!entry.parentId.Text().empty() && parent == folders.end()) return false;  // left to the next scan
        entry.parentNumber = entry.parentId.Text().empty() ? 0 : parent->second;
        const auto found = before.find(entry.id.Text());
        const HostDirectoryEntry* old = found == before.end() ? nullptr : found->second;
        // The same path keeps its number only while it is the same kind of entry. If a file gave
        // way to a folder of that name, the old number is reported as removed and the folder gets
        // a new one.
        if (old != nullptr && old->isDirectory == entry.isDirectory && old->isSymlink == entry.isSymlink) {
            before.erase(found);
            // Has to come before the next line, where `matched` is keyed by the number the entry
            // now has.
            HostListingDiff::CarryOver(*old, entry);
            matched.emplace(entry.number, old);
        } else {
            entry.number = nextNumber++;
            added.insert(entry.number);
        }
        // Runs only for entries whose type is not known yet. The flag is set even if reading
        // failed, so an unreadable file is recorded with empty names instead of staying marked as
        // unread.
        if (!entry.isDirectory && !entry.dataTypeRead && m_identifier) {
            if (!ReadDataType(m_root, *m_identifier, entry, entry.dataType, entry.dataTypeGroup)) {
                entry.dataType.clear();
                entry.dataTypeGroup.clear();
            }
            entry.dataTypeRead = true;
        }
        // A folder is visited before its contents, so its number is in place when its children
        // look for their parent.
        if (entry.isDirectory && !entry.isSymlink) folders.emplace(entry.id.Text(), entry.number);
        fresh.push_back(std::move(entry));
        return true;
    };
    for (const std::string& path : outer) {
        std::string name;
        UniqueFd parent = m_root.OpenParent(path, name);
        struct stat st {};
        // A path that no longer exists is the normal result of a delete or rename. Its old entries
        // stay in `before` and are reported as removed.
        if (!parent || fstatat(parent.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
        const fs::path relative(path);
        if (!visit(relative, m_canonicalPath / relative, st) || !S_ISDIR(st.st_mode)) continue;
        // Counts levels as the full walk does: "a/b/c" has two slashes and its contents are walked
        // at depth 3, so both ways of listing stop at the same limit.
        const int depth = static_cast<int>(std::count(path.begin(), path.end(), '/'));
        if (depth + 1 >= kMaxWalkDepth) continue;
        const int child = openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        std::string walkError;
        if (child >= 0) WalkFolder(child, m_canonicalPath, relative, depth + 1, visit, walkError, next.skipped);
        if (!walkError.empty()) return RefreshNow(error);  // the whole folder is listed again instead
    }
    for (const auto& [id, old] : before)
        if (old->number != 0) next.changes.removed.push_back(old->number);
    next.nextNumber = nextNumber;
    // The folders an entry was made in or taken from have a new time.
    std::unordered_set<std::string> holders;
    // For "a/b/c" the folder "a/b" is collected. A path at the top adds nothing, because the root
    // is not an entry of the listing.
    for (const std::string& path : outer) {
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos && replaced.count(path.substr(0, slash)) == 0 &&
            !inside(replaced, path.substr(0, slash)))
            holders.insert(path.substr(0, slash));
    }

    // The names whose neighbours equal but for case may have changed.
    std::set<std::pair<std::string, std::string>> names;  // folder, name
    // Names that came and, below, names that went: removing "Data" can end the collision that
    // marked "data".
    for (const HostDirectoryEntry& entry : fresh)
        names.emplace(entry.parentId.Text(), std::string(LastElement(entry.id.Text())));
    for (const auto& [id, old] : before) names.emplace(old->parentId.Text(), std::string(LastElement(old->id.Text())));

    // The entries that stay are copied once, the new ones merged in at their places in the order.
    std::sort(fresh.begin(), fresh.end(), ListedBefore);
    next.entries.reserve(current.entries.size() + fresh.size());
    // A merge of two lists sorted by ListedBefore, so one pass is enough and the kept entries need
    // no new sort.
    auto incoming = fresh.begin();
    for (size_t i = 0; i < current.entries.size(); ++i) {
        if (gone[i]) continue;
        for (; incoming != fresh.end() && ListedBefore(*incoming, current.entries[i]); ++incoming)
            next.entries.push_back(std::move(*incoming));
        // Copied, not moved, because the current listing is shared and a running worker may be
        // comparing with it.
        next.entries.push_back(current.entries[i]);
    }
    std::move(incoming, fresh.end(), std::back_inserter(next.entries));

    // Names equal but for case: only those of the entries looked at again can have changed. A folder's
    // entries stand together, folders first, each part in the order of its names with case ignored.
    const auto folded = [](std::string_view x, std::string_view y) {
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char l, char r) {
            return static_cast<unsigned char>(FoldAscii(l)) < static_cast<unsigned char>(FoldAscii(r));
        });
    };
    for (const auto& looked : names) {
        // Plain names rather than a structured binding: the lambdas below capture the folder.
        const std::string& folder = looked.first;
        const auto& name = looked.second;
        // Binary searches that rely on the order of ListedBefore: first the run of the folder,
        // then the point in it where folders end and other entries begin.
        const auto first = std::partition_point(next.entries.begin(), next.entries.end(),
                                                [&](const auto& entry) { return entry.parentId.Text() < folder; });
        const auto last = std::partition_point(first, next.entries.end(),
                                               [&](const auto& entry) { return entry.parentId.Text() == folder; });
        const auto split = std::partition_point(first, last, [](const auto& entry) { return entry.isDirectory; });
        std::vector<HostDirectoryEntry*> same;
        // Name order starts afresh at the split, so the two parts are searched separately. The
        // hits are counted together, because a folder "Data" and a file "data" collide as well.
        for (const auto& [from, to] : {std::make_pair(first, split), std::make_pair(split, last)}) {
            // equal_range calls the comparison with the name on either side, so the type of the
            // first argument decides which one is the entry.
            const auto range = std::equal_range(from, to, name, [&](const auto& x, const auto& y) {
                if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string>)
                    return folded(x, LastElement(y.id.Text()));
                else
                    return folded(LastElement(x.id.Text()), y);
            });
            // Pointers into `next.entries`, here and in `matched`, hold because nothing is added
            // to that list after the merge.
            for (auto it = range.first; it != range.second; ++it) same.push_back(&*it);
        }
        for (HostDirectoryEntry* entry : same) {
            const bool collides = same.size() > 1;
            // An entry that was not looked at again can still gain or lose its collision mark
            // because of a neighbour. It points to itself here so that the final pass reports it.
            if (collides != entry->caseCollision && added.count(entry->number) == 0 &&
                matched.count(entry->number) == 0)
                matched.emplace(entry->number, entry);  // shown differently from now on
            entry->caseCollision = collides;
        }
    }
    for (size_t i = 0; i < next.entries.size(); ++i) {
        HostDirectoryEntry& entry = next.entries[i];
        if (entry.isDirectory && !holders.empty() && holders.count(entry.id.Text()) != 0) {
            std::string name;
            UniqueFd parent = m_root.OpenParent(entry.id.Text(), name);
            struct stat st {};
            HostDirectoryEntry now;
            if (parent && fstatat(parent.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
                MakeEntry(m_canonicalPath, entry.relativePath, st, now) && now.lastWriteTime != entry.lastWriteTime) {
                // Only the time is taken from the fresh stat; number, data type and the rest of
                // the entry stay as they were.
                entry.lastWriteTime = now.lastWriteTime;
                if (added.count(entry.number) == 0) matched.emplace(entry.number, &entry);
            }
        }
        // Added after the time above may have been corrected, so the fingerprint describes what is
        // installed.
        next.fingerprint.Add(entry.id.Text(), entry.size, static_cast<uint64_t>(entry.lastWriteTime));
        if (added.count(entry.number) != 0) {
            next.changes.added.push_back(i);
        } else if (const auto old = matched.find(entry.number); old != matched.end()) {
            // A pointer to the entry itself means it is known to have changed. Otherwise it is
            // reported only if it looks different from its old version, so an untouched file that
            // was merely visited causes no update.
            if (old->second == &entry || !HostListingDiff::SameShown(*old->second, entry))
                next.changes.changed.push_back(i);
        }
    }
    // Numbers were given out in the order of the visits, so sorting by them puts a new folder
    // ahead of the new entries inside it.
    std::sort(next.changes.added.begin(), next.changes.added.end(),
              [&](size_t a, size_t b) { return next.entries[a].number < next.entries[b].number; });
    struct statvfs space {};
    if (statvfs(m_canonicalPath.c_str(), &space) == 0) {
        next.capacityBytes = static_cast<uint64_t>(space.f_blocks) * space.f_frsize;
        next.availableBytes = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
    }
    // Tells Install which listing the changes refer to, so they are accepted as they are. It must
    // be read before Install, which retires the listing that `current` refers to.
    next.baseSerial = current.serial;
    Install(std::move(next));
    // A scan started before this listing is dropped when it ends; the one asked for here compares
    // the folder with this listing and shows what others changed meanwhile.
    RequestRefresh();
    return true;
}

// Makes a document for the same folder that a job can use on its own: it has its own root
// descriptor and no listing, and `m_detached` stops it from starting scans. The paths it touches
// go back through TakeTouched and AdoptTouched. The result is null if the folder is unavailable or
// cannot be opened.
std::unique_ptr<HostDirectoryDocument> HostDirectoryDocument::DetachForJob() const
{
    if (!m_available || !m_root.IsOpen()) return nullptr;
    UniqueFd root = m_root.Open("", O_RDONLY | O_DIRECTORY);
    if (!root) return nullptr;
    auto copy = std::make_unique<HostDirectoryDocument>();
    copy->m_root.Adopt(std::move(root));
    copy->m_originalPath = m_originalPath;
    copy->m_canonicalPath = m_canonicalPath;
    copy->m_device = m_device;
    copy->m_volumeLabel = m_volumeLabel;
    copy->m_readOnly = m_readOnly;
    copy->m_available = true;
    // The hook is copied too and then runs on whichever thread uses the detached document.
    copy->m_onBeforeHostAccess = m_onBeforeHostAccess;
    copy->m_detached = true;
    return copy;
}

// Hands over the noted paths and leaves the list empty, so the same change is not passed on twice.
std::vector<std::string> HostDirectoryDocument::TakeTouched()
{
    std::vector<std::string> touched;
    touched.swap(m_touched);
    return touched;
}

// Appends to what is already noted. Duplicates do no harm, as ApplyOwnChanges filters them.
// Nothing is looked at until that method is called.
void HostDirectoryDocument::AdoptTouched(std::vector<std::string> touched)
{
    m_touched.insert(m_touched.end(), std::make_move_iterator(touched.begin()), std::make_move_iterator(touched.end()));
}

// Asks for a fresh listing without waiting. Only one scan runs at a time; requests made meanwhile
// just raise the counter, and ApplyPendingRefresh starts a single further scan for all of them.
// The returned number is reached once an installed listing has that generation or a later one.
uint64_t HostDirectoryDocument::RequestRefresh()
{
    const uint64_t generation = ++m_requestCounter;
    if (!m_available || m_detached) return generation;
    if (m_pendingScan.valid()) {
        // Applying the finished scan also starts the next one, since the counter raised above is
        // now ahead of it.
        if (m_pendingScan.wait_for(std::chrono::seconds(0)) == std::future_status::ready) ApplyPendingRefresh();
        return generation;
    }
    try {
        const int rootFd = OpenRootForScan();
        // The worker holds the installed listing it compares with; the UI thread never changes it.
        m_pendingScan = std::async(std::launch::async, [root = m_canonicalPath, generation, rootFd,
                                                        previous = m_current, identifier = m_identifier,
                                                        onStart = m_onScanStart, name = HostFolderTree::RootName(*this),
                                                        order = m_treeOrder, retired = std::move(m_retired)]() mutable {
            // Frees the replaced listings here on the worker, which is what Retire kept them for.
            retired.clear();
            if (onStart) (*onStart)();
            return ScanAndRelate(root, generation, rootFd, previous.get(), identifier, name, order);
        });
        m_retired.clear();
    } catch (const std::system_error& e) {
        // Reached if no thread could be started. The installed listing stays in use, and a later
        // request tries again.
        Logger::Log(LogLevel::Error, "Could not start a refresh of host directory '{}': {}", m_canonicalPath.string(),
                    e.what());
    }
    return generation;
}

// Takes over a finished scan and never waits for one, so it suits being polled. True means that a
// scan was used up, even if it failed or was overtaken.
bool HostDirectoryDocument::ApplyPendingRefresh()
{
    if (!m_pendingScan.valid() || m_pendingScan.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    HostDirectoryScan scan;
    try {
        scan = m_pendingScan.get();
    } catch (const std::exception& e) {
        // The result is lost, so the error is given the current generation; with a lower one it
        // would be treated as overtaken and not be shown.
        scan.generation = m_current->generation;
        scan.error = std::string("host directory refresh failed: ") + e.what();
    }
    // If scan 5 was running when ApplyOwnChanges installed listing 6, scan 5 is dropped, because
    // it may predate the change. An equal or higher number is installed.
    if (scan.generation >= m_current->generation) {
        if (!scan.error.empty() && m_available) MarkUnavailable(scan.error);
        Install(std::move(scan));
    } else {
        Retire(std::make_shared<const HostDirectoryScan>(std::move(scan)));  // overtaken
    }
    // With the counter at 8 and listing 5 installed, requests arrived during the scan, and one
    // more scan answers them all.
    if (m_current->generation < m_requestCounter.load()) RequestRefresh();
    return true;
}

// Sets the time of an entry by folder and name, for instance after its contents were written,
// since writing sets a new time itself.
bool HostDirectoryDocument::SetModificationTime(const DocumentEntryId& folderId, const std::string& name,
                                                std::time_t time, std::string& error)
{
    if (!RequireWritable(error)) return false;
    UniqueFd parent = OpenFolder(folderId, error);
    if (!parent) return false;
    NoteTouched(Child(LexicalText(folderId), name));
    // The first element is the access time, which UTIME_OMIT leaves alone; the second is the
    // modification time in whole seconds. For a link the time of the link itself is set.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time, 0}};
    if (utimensat(parent.Get(), name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        error = "unable to set the modification time: " + HostRootAccess::ErrorText(errno);
        return false;
    }
    RequestRefresh();
    error.clear();
    return true;
}

}  // namespace vsl::core
