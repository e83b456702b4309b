#pragma once
// One open document: a disk image mounted in its own AdfHandler (or a host folder), with the record
// of where its bytes came from (one path per kind of source) and the state other parts of the
// program keep for it alone. The document service owns every document; a document's address stays
// valid while it is in the service's list. A document owns no window: whoever shows it finds it by
// its id.
//
// A plain record: members are set by the document service's open, save and close operations and
// by the application's wiring.
//
// UI thread only.

#include "core/bootblock/BootBlockInfo.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/DemosceneSource.h"
#include "core/disk/DirectoryFingerprint.h"
#include "core/disk/DocumentEntryId.h"
#include "core/disk/FileOperationService.h"
#include "core/disk/HostDirectoryDocument.h"
#include "core/disk/import/IpfTrackInfo.h"
#include "core/settings/AtomicFile.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vsl::core {

enum class DocumentKind : int32_t { DiskImage = 0, HostDirectory = 1 };

class DiskDocument {
public:
    DiskDocument();
    ~DiskDocument();
    DiskDocument(const DiskDocument&) = delete;
    DiskDocument& operator=(const DiskDocument&) = delete;

    // Unsaved work: modified blocks, or a disk made in memory that was never written to a file.
    // A host folder writes its changes at once and never has any.
    bool HasUnsavedChanges() const;
    // The last component of path; "Untitled" without a path (empty when the path ends in a separator).
    std::string DisplayName() const;
    // Whether this document's image came from a source Save cannot write back (a converted image,
    // a compressed hard-disk image, a download, an executable).
    bool HasConvertedSource() const;
    // What a floppy drive takes of this document: an IPF or SCP source goes in with its own bytes
    // ("ipf", "scp"), so the machine sees its protection tracks; everything else, an extended ADF
    // included, as the plain image the document itself opened, in ADF form ("adf").
    struct DriveImage {
        const std::vector<uint8_t>* bytes = nullptr;
        const char* format = "adf";
    };
    DriveImage ImageForDrive() const;

    uint32_t id = 0;
    uint32_t dockId = 0;  // the panel a window showing it joins; 0 = floating
    AdfHandler adf;
    DocumentKind kind = DocumentKind::DiskImage;
    // What the boot-block database made of blocks 0 and 1 when they were last identified.
    BootBlockInfo bootBlock;

    // Where the bytes came from. path is the file opened (for a ZIP source, the archive).
    std::string path;
    std::string zipPath;
    std::string zipEntryName;
    std::string dmsPath;
    std::string ipfPath;
    std::string extAdfPath;
    std::string scpPath;
    std::string hdzPath;
    // A compressed floppy (".adz"): a save packs the image again into this file, which must still be
    // the one read (adzIdentity) unless the user says to write over another program's change.
    std::string adzPath;
    FileIdentity adzIdentity;
    // The host lets us read the compressed file but not write it: the document opens write-protected.
    bool adzWriteProtected = false;

    // The hard-disk-image lock while a running machine writes the same file.
    bool savedWriteProtect = false;
    bool emulatorLockApplied = false;
    int64_t seenLaunchKey = -1;
    bool seenRunning = false;
    std::string seenPath;
    int32_t hardDrive = 0;  // 0 DH0, 1 DH1
    bool inEmulator = false;
    bool emulatorReadWrite = false;
    std::string runtimeStatus;
    std::string lockMessage;
    // The machine had the file read-write after this copy was read: saving over it would undo
    // the guest's writes, so Save asks for a new file instead.
    bool guestMayHaveWritten = false;

    // What of the source could not be read although the image opened (DMS tracks failing their
    // checksum, unreadable flux tracks), as shown with the document; empty when all of it read.
    std::string importNotice;
    // Track-level sources (IPF, extended ADF, SCP): per-track results and the untouched bytes.
    std::vector<IpfTrackInfo> trackInfo;
    std::vector<uint8_t> sourceImageBytes;
    // A document with no file to save back to (a download, an image from memory).
    std::string sourceUrl;
    std::vector<uint8_t> originalBytes;
    // A catalogue entry's download whose bytes are not the file the catalogue lists: the sentence
    // saying so, shown with the document for as long as it is open. Empty for every other document.
    std::string catalogueMismatch;
    // The site a download came from (the catalogue, or a demoscene release page); kind empty for
    // every other document.
    DemosceneSource demosceneSource;
    std::string executablePath;
    // A document that opened before its download arrived: 1 while the download runs, 2 once it
    // failed (the document waits for Retry or Close), 0 for every other document and once the
    // downloaded image is mounted. Nothing is mounted in its handler before then.
    int32_t downloadState = 0;
    // A host folder restored from a session: its fingerprint as that session recorded it (the one
    // last saved, once a session is saved again). None for every other document.
    std::optional<DirectoryFingerprint> sessionFingerprint;
    // A host folder whose contents differ from sessionFingerprint: set by the restore and when a
    // missing folder is found again (Retry, Locate); cleared when a session is saved again.
    bool changedSinceSession = false;
    bool forceUnsaved = false;
    uint32_t lastHexViewBlock = 0;

    // A host folder: the folder itself, the entry behind each node number of the tree its file list
    // shows (an entry keeps its number while it stays), and when the periodic refresh asks for the
    // next scan.
    std::unique_ptr<HostDirectoryDocument> hostDirectory;
    std::unordered_map<uint32_t, DocumentEntryId> hostEntryPaths;
    std::chrono::steady_clock::time_point nextHostRefresh{};
    uint64_t hostListingShown = 0;  // the serial of the listing the file list shows

    // The file and block operations of a mounted disk image (none for a host folder); made when the
    // document is finalised, and declared after the handler it works on.
    std::unique_ptr<FileOperationService> fileOps;
};

}  // namespace vsl::core
