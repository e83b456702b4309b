#pragma once
// A folder of the host computer opened like a disk image: its listing, the mapping from entry ids to
// host paths, and the file operations, each confined to the folder. Every host access goes through a
// descriptor of the root (HostRootAccess), so neither a crafted id nor a link swapped in behind the
// program's back can reach anything outside it. Names compare exactly, as the host compares them.
//
// Threading: every member runs on the UI thread, except on a copy made by DetachForJob, which
// belongs to the one thread of the job it was made for. ScanDirectory, IsMetadataSidecar and
// IsSafeRelativePath are static and may run anywhere; the periodic refresh runs ScanDirectory on a
// worker thread and hands the listing back through a future, tested without waiting once a frame.
// The worker also relates the new listing to the installed one (numbers, changes, data types read
// from the files' first bytes through the identifier), so the UI thread only moves it into place.
// The installed listing is shared, never changed, with the worker that compares against it.
//
// Refresh states:
//   idle      --RequestRefresh-->        scanning
//   scanning  --worker ends-->           finished   (further requests only raise the counter)
//   finished  --ApplyPendingRefresh-->   idle, or scanning again when requests came in meanwhile
// A listing older than the installed one (RefreshNow overtook it) is dropped. The destructor waits
// for a running scan.

#include "core/disk/DocumentCapabilities.h"
#include "core/disk/DocumentEntryId.h"
#include "core/disk/HostDirectoryScan.h"
#include "core/disk/HostRootAccess.h"
#include "core/launch/HostDirectoryMount.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vsl::core {

class HostDirectoryDocument {
public:
    // The largest file ReadFile takes unless told otherwise: the largest file an Amiga volume holds.
    static constexpr uint64_t kMaxReadBytes = UINT32_MAX;

    HostDirectoryDocument() = default;
    ~HostDirectoryDocument();
    HostDirectoryDocument(const HostDirectoryDocument&) = delete;
    HostDirectoryDocument& operator=(const HostDirectoryDocument&) = delete;

    // No listing holds more entries than this; a folder with more lists this many and says so.
    static constexpr size_t kMaxEntries = 500000;
    // How many bytes of a file the identifier is given.
    static constexpr size_t kDataTypePrefix = 4096;

    // Names the data type and its group of a file from its first bytes; runs on the scanning worker.
    using DataTypeIdentifier = std::function<std::pair<std::string, std::string>(std::span<const uint8_t>)>;
    // Puts a whole tree the worker made in the order the list shows; runs on the scanning worker.
    using TreeOrder = std::function<void(FileNode& root)>;

    // Lists the folder `rootFd` (taken over) when one is given, else the folder at `root`.
    static HostDirectoryScan ScanDirectory(const std::filesystem::path& root, uint64_t generation, int rootFd = -1);
    // The emulator keeps Amiga attributes of host files in these; they are never listed.
    static bool IsMetadataSidecar(const std::filesystem::path& p);
    // Relative, and no ".." element anywhere (even one that would stay inside).
    static bool IsSafeRelativePath(const std::filesystem::path& p);

    // Opens the folder and lists it at once.
    bool Open(const std::filesystem::path& folder, bool readOnly, std::string& error,
              std::optional<HostMountDevice> device = std::nullopt, std::string volumeLabel = {});
    // Opens the folder like Open and lists it on a worker: returns without walking it, with the
    // listing before (empty for a folder not shown yet) installed until the scan is applied.
    bool OpenInBackground(const std::filesystem::path& folder, bool readOnly, std::string& error,
                          std::optional<HostMountDevice> device = std::nullopt, std::string volumeLabel = {});
    // True once a listing of the opened folder is installed.
    bool IsListed() const { return m_listed; }
    // Takes the whole tree (and the ids of its numbers) the worker made for the installed listing;
    // false when it made none or it was taken.
    bool TakeBuiltTree(FileNode& tree, std::unordered_map<uint32_t, DocumentEntryId>& numbers);
    // Scans from now on read each new or changed file's first bytes and name its data type.
    void SetDataTypeIdentifier(DataTypeIdentifier identifier);
    bool HasDataTypeIdentifier() const { return m_identifier != nullptr; }
    // Whole trees made from now on are put in this order before they are handed over.
    void SetTreeOrder(TreeOrder order);
    // Runs on the worker as each background scan starts; lets a test hold a scan.
    void SetOnScanStart(std::function<void()> callback)
    {
        m_onScanStart = callback ? std::make_shared<const std::function<void()>>(std::move(callback)) : nullptr;
    }
    // Stands in for a folder that is missing, so a session can still show it.
    void SetPlaceholder(const std::filesystem::path& folder, std::optional<HostMountDevice> device,
                        std::string volumeLabel, bool readOnly);
    // Points the document at a new place, keeping its read-only flag, device and label.
    bool Locate(const std::filesystem::path& folder, std::string& error);

    DocumentCapabilities GetCapabilities() const;
    bool IsWithinRoot(const std::filesystem::path& p) const;
    std::optional<std::filesystem::path> Resolve(const DocumentEntryId& id, std::string& error) const;
    std::optional<std::filesystem::path> ResolveForCreate(const DocumentEntryId& folderId, const std::string& name,
                                                          std::string& error) const;
    bool RequireWritable(std::string& error) const;

    // The whole file; a file larger than maxBytes (by its size, before anything is read) is refused.
    bool ReadFile(const DocumentEntryId& id, std::vector<uint8_t>& bytes, std::string& error,
                  uint64_t maxBytes = kMaxReadBytes) const;
    bool ReadFilePrefix(const DocumentEntryId& id, uint64_t maxBytes, std::vector<uint8_t>& bytes,
                        std::string& error) const;
    bool WriteFile(const DocumentEntryId& id, const std::vector<uint8_t>& bytes, std::string& error);
    // Writes the file `name` in a folder. Any entry of that name, also one made after the last scan,
    // is left alone and the call fails, unless the caller asks to replace: then a writable plain
    // file of that name is replaced. A pipe, folder or write-protected file is never replaced.
    bool CreateHostFile(const DocumentEntryId& folderId, const std::string& name, const std::vector<uint8_t>& bytes,
                        std::string& error, bool replace = false);
    bool Import(const DocumentEntryId& folderId, const std::filesystem::path& source, std::string& error);
    // Sets the modification time of the entry name in a folder (seconds since the epoch, UTC): where
    // a host file keeps the date of the Amiga entry it was copied from.
    bool SetModificationTime(const DocumentEntryId& folderId, const std::string& name, std::time_t time,
                             std::string& error);
    // Copies the plain file `id` of `source` (another host folder document, or this one) to the new
    // file `name` in a folder, in bounded pieces; an entry of that name is never replaced.
    bool CopyFileFrom(const HostDirectoryDocument& source, const DocumentEntryId& id, const DocumentEntryId& folderId,
                      const std::string& name, std::string& error);
    bool CreateDirectory(const DocumentEntryId& folderId, const std::string& name, std::string& error);
    bool Rename(const DocumentEntryId& id, const std::string& newName, std::string& error);
    bool Move(const DocumentEntryId& id, const DocumentEntryId& folderId, std::string& error);
    bool Remove(const DocumentEntryId& id, std::string& error);

    // Scans on the calling thread and installs the listing.
    bool RefreshNow(std::string& error);
    // Brings the installed listing up to date with what this document's own operations did since the
    // last call, looking only at the entries they named (each looked up again through the folder's
    // descriptor, a folder walked with its contents), and asks a background scan to confirm the rest.
    // Costs what those entries cost, not what the folder holds. A folder not listed yet is only
    // scanned again.
    bool ApplyOwnChanges(std::string& error);
    // Starts a background scan, or folds the request into the running one. Never blocks on a scan.
    uint64_t RequestRefresh();
    // Takes a finished background scan (installed, or dropped as stale); false when none is ready.
    bool ApplyPendingRefresh();
    bool IsScanRunning() const { return m_pendingScan.valid(); }

    // A copy of this document for a job that writes or reads the folder on another thread: the same
    // folder (through a descriptor of its own), flags, device, label and host-access hook, without
    // the listing and without scans. Its operations note what they touch; TakeTouched gives that to
    // the document on the UI thread (AdoptTouched), whose ApplyOwnChanges then looks at it. Null when
    // the folder is not open.
    std::unique_ptr<HostDirectoryDocument> DetachForJob() const;
    std::vector<std::string> TakeTouched();
    void AdoptTouched(std::vector<std::string> touched);

    // Called after an operation has checked its paths and before it touches the host; lets a test
    // change the folder in exactly that gap.
    void SetOnBeforeHostAccess(std::function<void()> callback) { m_onBeforeHostAccess = std::move(callback); }

    const std::filesystem::path& OriginalPath() const { return m_originalPath; }
    const std::filesystem::path& CanonicalPath() const { return m_canonicalPath; }
    const std::optional<HostMountDevice>& Device() const { return m_device; }
    const std::string& VolumeLabel() const { return m_volumeLabel; }
    bool IsReadOnly() const { return m_readOnly; }
    bool IsAvailable() const { return m_available; }
    uint64_t RequestCount() const { return m_requestCounter.load(); }
    const HostDirectoryScan& Current() const { return *m_current; }
    // Rises whenever an installed listing differs from the one before it, so a view rebuilds its
    // tree (and loses nothing of its selection) only when the folder really changed.
    uint64_t ListingVersion() const { return m_listingVersion; }

private:
    bool ReadHostBytes(const DocumentEntryId& id, uint64_t maxBytes, bool prefix, std::vector<uint8_t>& bytes,
                       std::string& error) const;
    // The id's host path relative to the root, or nothing when it is not confined.
    std::optional<std::string> RelativeText(const DocumentEntryId& id, std::string& error) const;
    bool IsRoot(const std::string& relative) const;
    void Install(HostDirectoryScan&& scan);
    void Retire(std::shared_ptr<const HostDirectoryScan> listing);
    bool OpenRootOnly(const std::filesystem::path& folder, bool readOnly, std::string& error,
                      std::optional<HostMountDevice> device, std::string volumeLabel);
    // Scans on the calling thread, relating the listing to `previous` and reading data types.
    static HostDirectoryScan ScanAndRelate(const std::filesystem::path& root, uint64_t generation, int rootFd,
                                           const HostDirectoryScan* previous,
                                           const std::shared_ptr<const DataTypeIdentifier>& identifier,
                                           const std::string& rootName, const std::shared_ptr<const TreeOrder>& order);
    // A new descriptor of the opened root for a scan; -1 when it cannot be had.
    int OpenRootForScan() const;
    void MarkUnavailable(const std::string& reason);
    void BeforeHostAccess() const;
    // Remembers that an operation made, changed or removed the entry at `relative` (or tried to).
    void NoteTouched(std::string relative) { m_touched.push_back(std::move(relative)); }
    // The folder an entry is made in, opened inside the root; empty with error set when it is not
    // a folder or lies outside.
    platform::UniqueFd OpenFolder(const DocumentEntryId& folderId, std::string& error) const;

    std::filesystem::path m_originalPath;
    std::filesystem::path m_canonicalPath;
    std::optional<HostMountDevice> m_device;
    std::string m_volumeLabel;
    bool m_readOnly = true;
    bool m_available = false;
    HostRootAccess m_root;
    std::atomic<uint64_t> m_requestCounter{0};
    std::future<HostDirectoryScan> m_pendingScan;
    std::shared_ptr<const HostDirectoryScan> m_current = std::make_shared<const HostDirectoryScan>();
    uint64_t m_serials = 0;
    bool m_listed = false;
    std::shared_ptr<const DataTypeIdentifier> m_identifier;
    std::shared_ptr<const TreeOrder> m_treeOrder;
    // The listing installed before the current one, and a listing overtaken before it was installed:
    // freed by the next scan's worker, not here, since freeing a listing of many thousand entries
    // takes a while.
    std::vector<std::shared_ptr<const HostDirectoryScan>> m_retired;
    std::unique_ptr<FileNode> m_builtTree;
    std::unique_ptr<std::unordered_map<uint32_t, DocumentEntryId>> m_builtNumbers;
    std::shared_ptr<const std::function<void()>> m_onScanStart;
    uint64_t m_listingVersion = 0;
    std::function<void()> m_onBeforeHostAccess;
    std::vector<std::string> m_touched;
    bool m_detached = false;  // a job's copy: never scans
};

}  // namespace vsl::core
