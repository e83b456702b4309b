#pragma once
// The open documents of the program, with no window needed: opening files as documents (disk
// images, hard-disk images, host folders), adding documents made elsewhere, closing, saving, the
// dirty state, and the machine's writes to a disk applied to the document itself. Whoever shows a
// document observes it: every addition, change and removal is announced to the observers, who look
// the document up by its id.
//
// Documents are owned here, in opening order; a document's address stays valid until its removal
// is announced. Ids start at 1 and are never given twice.
//
// Threading: UI thread only. Open reads and converts on a worker of the task queue and hands the
// result back on the UI thread when the queue is drained (or at once when the caller waits).

#include "core/disk/DiskDocument.h"
#include "core/documents/DocumentNotice.h"
#include "core/documents/HardDriveMounts.h"
#include "core/documents/ImageImport.h"
#include "core/launch/HostDirectoryMount.h"
#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class TaskQueue;

class DocumentService {
public:
    explicit DocumentService(TaskQueue* tasks = nullptr);
    ~DocumentService();
    DocumentService(const DocumentService&) = delete;
    DocumentService& operator=(const DocumentService&) = delete;

    using Observer = std::function<void(const DocumentNotice&)>;
    // Observers are called in the order they were added, after the change. Returns a number for
    // RemoveObserver.
    int AddObserver(Observer observer);
    void RemoveObserver(int number);

    const std::vector<std::unique_ptr<DiskDocument>>& Documents() const { return m_documents; }
    DiskDocument* Find(uint32_t id) const;
    bool Contains(const DiskDocument* document) const;
    uint32_t NextId() const { return m_nextId; }

    // A new, empty document that already spends its id (an open that fails still uses one).
    std::unique_ptr<DiskDocument> Make();
    // Takes a document into the list (numbering it when it has no id yet) and announces it.
    DiskDocument* Add(std::unique_ptr<DiskDocument> document);

    // What a caller of Open knows and wants.
    struct OpenOptions {
        bool force = false;        // the document this open replaces may lose unsaved changes
        bool reloadIfOpen = true;  // a file open already is read again (else that document answers)
        uint32_t replaces = 0;     // the document the new one takes the place of (0: it joins the others)
        bool wait = false;         // the caller answers with the result: Open returns once it is known
        // The file, opened and checked already (a tool's name in its folder): its bytes are read
        // from this descriptor, never from path again, which only names the document. Null: path.
        std::shared_ptr<const platform::UniqueFd> opened = nullptr;
    };
    struct OpenOutcome {
        enum class Kind {
            Opened,       // id is the new document, in the list and announced
            Reading,      // the file is read and converted on a worker; done hears how it ended
            AlreadyOpen,  // id shows that file already; nothing was read
            Folder,       // a folder: it opens as a host folder (MakeHostFolder)
            Session,      // a saved session: it opens as one, not as a document
            Disc,         // a CD image or an archive of one: it goes to the CD drive, not into a document
            Whdload,      // a WHDLoad title: the machine launches it; nothing was read
            Unsaved,      // id has unsaved changes the open would throw away; nothing was done
            Refused,      // nothing was done; message is the sentence to show
        };
        Kind kind = Kind::Refused;
        std::string path;
        uint32_t id = 0;
        uint32_t replaced = 0;    // Opened: the document the caller closes now (0: none)
        std::string message;      // Refused and Unsaved: the sentence to show
        std::string toolMessage;  // Unsaved: the sentence for a tool, which may pass force instead
        std::string notice;       // Opened: what of the source could not be read (empty: all of it)
    };
    using OpenDone = std::function<void(const OpenOutcome&)>;
    // The one road by which a file becomes a document: decides what the file is, refuses with a
    // sentence what cannot be opened, reads and converts the file on a worker of the task queue
    // and mounts it into a new document on the UI thread. done hears the final outcome exactly once
    // (not when the queue is shut down first); with options.wait, before Open returns, which then
    // returns that outcome.
    OpenOutcome Open(const std::string& path, const OpenOptions& options, OpenDone done = {});

    // Mounts a prepared floppy-sized image and records where its bytes came from; false with a
    // sentence in error (the technical line is logged). Any thread, for a document not yet added.
    static bool MountPrepared(DiskDocument& document, PreparedImage prepared, std::string& error);
    // Reads a hard-disk image (".hdz": gzip-compressed, never saved in place) into document. Any
    // thread, for a document not yet added.
    static bool MountHardDiskImage(DiskDocument& document, const std::string& path, bool compressed, std::string& error,
                                   int openedFd = -1);
    // A host folder as a document (not yet added); null with a sentence in error. Without
    // `beforeBackgroundScan` the folder is listed at once; with it, the callback readies the folder
    // (data types, tree order) and the folder is listed on a worker, so a folder of many thousand
    // entries opens at once and its list fills in when the scan is done.
    std::unique_ptr<DiskDocument>
    MakeHostFolder(const std::string& path, bool readOnly, std::optional<HostMountDevice> device,
                   const std::string& volumeLabel, std::string& error,
                   const std::function<void(HostDirectoryDocument&)>& beforeBackgroundScan = {});
    // Open for callers without windows, waiting for the result: a folder (read-only), a hard-disk
    // image or a disk image becomes a new document; null with a sentence in error.
    DiskDocument* Open(const std::string& path, std::string& error);
    // A document over bytes made in memory, unsaved until written to a file.
    DiskDocument* CreateInMemory(std::vector<uint8_t> bytes, std::string& error);

    // Removes the document (its image unmounted) and announces it; false for an unknown id.
    bool Close(uint32_t id);
    // What a close of the document takes: unknown ids close nothing; unsaved changes of a disk image
    // are asked about first (a tool's close is refused instead) unless force throws them away.
    enum class CloseNeed { Unknown, CloseNow, AskFirst };
    CloseNeed DecideClose(uint32_t id, bool force = false) const;
    // The documents whose unsaved changes closing them (or the program) would throw away, in list order.
    std::vector<uint32_t> UnsavedDocuments() const;

    // Unsaved work of a disk image; a host folder writes its changes at once and never has any.
    bool IsDirty(uint32_t id) const;

    // The user's write protection of a disk image, logged and announced; false (nothing changed,
    // nothing announced) for an unknown id or a document that is no disk image.
    bool SetWriteProtected(uint32_t id, bool writeProtected);

    // The user's wish that every image opens write-protected, asked whenever a document is readied
    // (unset: images open writable unless their file says otherwise).
    void SetOpenWriteProtectedPreference(std::function<bool()> preference)
    {
        m_openWriteProtected = std::move(preference);
    }
    // Whether a disk image starts write-protected: by the user's wish, because it is a compressed
    // hard-disk image (never saved in place), or because the host lets us read its file but not write it.
    bool OpensWriteProtected(const DiskDocument& document) const;

    enum class SaveOutcome {
        Saved,          // written to the file (or the archive entry) it came from
        NeedsNewFile,   // the source cannot be written back: message says why; ask for a path
        Failed,         // nothing written; message is the sentence to show
        ChangedOnDisk,  // nothing written: another program changed the file since it was read; ask
                        // whether to write over it (SaveOverwritingChanges) or to a new file
    };
    // Writes a disk image back to where it came from.
    SaveOutcome Save(uint32_t id, std::string& message);
    // Writes a disk image over its own file although another program changed it since it was read;
    // false with a sentence in error.
    bool SaveOverwritingChanges(uint32_t id, std::string& error);
    // Writes a disk image to path, which becomes its file; false with a sentence in error.
    bool SaveAs(uint32_t id, const std::string& path, std::string& error);

    // The machine wrote whole 512-byte blocks starting at firstBlock into a disk of this document:
    // they go into the document's image and the change is announced. False (nothing written) for
    // an unknown, unmounted or write-protected document; a block beyond the image is refused alone.
    bool WriteBlocks(uint32_t id, uint32_t firstBlock, const uint8_t* bytes, size_t length);

    // What a partition choice showed.
    enum class PartitionShown {
        Ignored,     // an unknown id, or a document that is no partitioned image: nothing changed
        Partition,   // the partition asked for (or, for -1, the whole image)
        WholeImage,  // the partition's filesystem cannot be read: the whole image shows as raw blocks
    };
    // Shows one partition of a partitioned hard-disk image (-1: the whole image) from its first block
    // and announces the change. WholeImage comes with the sentence to show in message.
    PartitionShown SelectPartition(uint32_t id, int index, std::string& message);

    // What the lock of a hard-disk image did as the machine's drives were followed.
    enum class HardDriveLock {
        Unchanged,
        ReasonChanged,  // the drive the image is in, or how, changed: its lock sentence is new
        Locked,         // the machine has it read-write: write-protected until it lets go
        Released,       // the machine let go: its own protection is back, the guest may have written it
    };
    // Follows the machine's drives for one open hard-disk image once a frame: which drive has it,
    // read-only or read-write (then the document is locked with a sentence in lockMessage), and the
    // drive's activity, which goes into info.
    HardDriveLock FollowHardDrives(DiskDocument& document, const HardDriveMounts& mounts, DiskInfo& info);

    // Announces a change made directly to a document's image.
    void NotifyChanged(uint32_t id, DocumentNotice::Cause cause = DocumentNotice::Cause::Edited);

private:
    void Announce(const DocumentNotice& notice);
    // Why a download's document that has no image yet cannot be saved.
    static std::string NotDownloadedYet(const DiskDocument& document);
    // What an open of path would do, before anything is read: Reading when the file is to be read.
    OpenOutcome DecideOpen(const std::string& path, const OpenOptions& options) const;
    // Packs the document's image into a gzip file at path, written as every file is; with
    // expectRead, only over the file the document was read from. The write's status, with a sentence
    // in error when it is not Written; on success the document's compressed source is that file.
    static SafeWriteStatus WriteCompressed(DiskDocument& document, const std::string& path, bool expectRead,
                                           std::string& error);

    TaskQueue* m_tasks = nullptr;
    std::vector<std::unique_ptr<DiskDocument>> m_documents;
    uint32_t m_nextId = 1;
    struct Registered {
        int number = 0;
        Observer observer;
    };
    std::vector<Registered> m_observers;
    int m_nextObserver = 1;
    std::function<bool()> m_openWriteProtected;
};

}  // namespace vsl::core
