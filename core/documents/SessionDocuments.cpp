#include "core/documents/SessionDocuments.h"

#include "app/services/Logger.h"
#include "core/documents/DocumentService.h"
#include "core/documents/ImageImport.h"
#include "core/documents/SessionSerializer.h"
#include "core/launch/HostMountService.h"

#include <system_error>

namespace vsl::core {

namespace fs = std::filesystem;

namespace {

bool IsHardDiskImage(const DiskDocument& document)
{
    if (document.kind != DocumentKind::DiskImage) return false;
    if (document.adf.IsPartitionedDevice() || !document.hdzPath.empty()) return true;
    // A hard-disk image without partitions is opened again from its file too; its bytes can be far
    // larger than anything a session stores.
    const std::string ext = ImageImport::LowerExtension(document.path);
    return ext == ".hdf" || ext == ".hdz";
}

bool IsRegularFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(fs::path(path), ec) && !ec;
}

}  // namespace

std::string SessionDocuments::SourceKind(const DiskDocument& document)
{
    if (IsHardDiskImage(document)) return "hardfile";
    if (!document.ipfPath.empty() || !document.extAdfPath.empty() || !document.scpPath.empty() ||
        !document.sourceImageBytes.empty())
        return "ipf";
    if (!document.dmsPath.empty()) return "dms";
    if (!document.zipPath.empty()) return "zip";
    if (!document.adzPath.empty()) return "adz";
    if (!document.executablePath.empty()) return "executable";
    return "adf";
}

VislDocument SessionDocuments::Capture(const DiskDocument& document)
{
    VislDocument saved;
    saved.id = document.id;
    saved.name = document.DisplayName();
    saved.originalPath = document.path;
    saved.zipEntryName = document.zipEntryName;
    saved.sourceKind = SourceKind(document);
    // A document with changes comes back with them marked as unsaved, so closing it still asks.
    saved.forceUnsaved = document.HasUnsavedChanges();
    saved.isIpf = !document.sourceImageBytes.empty();
    saved.lastHexViewBlock = document.lastHexViewBlock;
    saved.kind =
        document.kind == DocumentKind::HostDirectory ? VislDocumentKind::HostDirectory : VislDocumentKind::DiskImage;
    if (document.kind == DocumentKind::HostDirectory) {
        saved.writeProtected = document.hostDirectory ? document.hostDirectory->IsReadOnly() : true;
    } else {
        saved.writeProtected = document.adf.IsWriteProtected();
    }
    if (saved.sourceKind == "hardfile") {
        saved.partition = document.adf.GetSelectedPartition();
    } else if (document.kind == DocumentKind::DiskImage || !document.hostDirectory) {
        if (document.adf.IsMounted()) saved.diskBytes = document.adf.GetImageContent();
        if (saved.isIpf) saved.ipfBytes = document.sourceImageBytes;
    }
    if (document.kind == DocumentKind::HostDirectory && document.hostDirectory) {
        const HostDirectoryDocument& folder = *document.hostDirectory;
        const fs::path& root = folder.IsAvailable() ? folder.CanonicalPath() : folder.OriginalPath();
        saved.canonicalPath = MountPathUtf8(root);
        saved.assignedDevice = folder.Device();
        saved.volumeLabel = folder.VolumeLabel();
        saved.readOnly = folder.IsReadOnly();
        if (folder.IsAvailable() && folder.IsListed()) {
            saved.fingerprint = folder.Current().fingerprint;
        } else if (folder.IsAvailable()) {
            // Still being listed in the background: the folder as it is now.
            HostDirectoryDocument now;
            std::string error;
            if (now.Open(folder.CanonicalPath(), true, error)) saved.fingerprint = now.Current().fingerprint;
        } else if (document.sessionFingerprint) {
            // A folder still missing has no contents to record: it keeps what its own session recorded,
            // so that the folder found again later is compared with what the user last saw of it.
            saved.fingerprint = *document.sessionFingerprint;
        }
    }
    return saved;
}

SessionDocuments::Restored SessionDocuments::Recreate(DocumentService& service, const VislDocument& saved,
                                                      const FolderMayWrite& mayWrite)
{
    Restored restored;
    auto document = std::make_unique<DiskDocument>();
    // Ids are the session's; one already taken (two documents of one id) gets a fresh one.
    document->id = service.Find(saved.id) == nullptr ? saved.id : 0;

    if (saved.kind == VislDocumentKind::HostDirectory) {
        document->kind = DocumentKind::HostDirectory;
        document->path = !saved.originalPath.empty() ? saved.originalPath : saved.canonicalPath;
        const std::string folderText = !saved.canonicalPath.empty() ? saved.canonicalPath : saved.originalPath;
        const fs::path folder = MountPathFromUtf8(folderText);
        bool readOnly = saved.readOnly;
        std::error_code ec;
        const bool exists = !folderText.empty() && fs::is_directory(folder, ec) && !ec;
        if (exists && !readOnly && !(mayWrite && mayWrite(folder))) {
            readOnly = true;
            restored.madeReadOnly = true;
        }
        document->hostDirectory = std::make_unique<HostDirectoryDocument>();
        document->sessionFingerprint = saved.fingerprint;
        std::string error;
        if (exists && document->hostDirectory->Open(folder, readOnly, error, saved.assignedDevice, saved.volumeLabel)) {
            if (document->hostDirectory->Current().fingerprint != saved.fingerprint) {
                restored.folderChanged = true;
                Logger::Log(LogLevel::Warning, "Session restore: directory '{}' changed since snapshot", folderText);
            }
        } else {
            document->hostDirectory->SetPlaceholder(MountPathFromUtf8(document->path), saved.assignedDevice,
                                                    saved.volumeLabel, readOnly);
            Logger::Log(LogLevel::Warning, "Session restore: directory '{}' is missing; retained placeholder",
                        folderText);
        }
        restored.document = std::move(document);
        return restored;
    }

    if (saved.sourceKind == "hardfile") {
        if (!IsRegularFile(saved.originalPath)) {
            Logger::Log(LogLevel::Warning, "Session restore: hardfile '{}' is missing; document skipped",
                        saved.originalPath);
            return restored;
        }
        const bool compressed = ImageImport::LowerExtension(saved.originalPath) == ".hdz";
        std::string error;
        if (!service.MountHardDiskImage(*document, saved.originalPath, compressed, error)) {
            Logger::Log(LogLevel::Error, "Session restore: failed to mount document '{}': {}", saved.name, error);
            return restored;
        }
        if (saved.partition != document->adf.GetSelectedPartition()) document->adf.SelectPartition(saved.partition);
        document->adf.SetWriteProtected(saved.writeProtected || !document->hdzPath.empty() ||
                                        document->adf.IsHostFileWriteProtected());
        restored.document = std::move(document);
        return restored;
    }

    if (saved.diskBytes.size() < 512 || !document->adf.Mount(saved.diskBytes)) {
        Logger::Log(LogLevel::Error, "Session restore: failed to mount document '{}'", saved.name);
        return restored;
    }
    document->path = !saved.originalPath.empty() ? saved.originalPath : saved.name;
    document->zipEntryName = saved.zipEntryName;
    document->forceUnsaved = saved.forceUnsaved;
    document->lastHexViewBlock = saved.lastHexViewBlock;
    if (saved.sourceKind == "ipf") {
        // Never saved over the preservation file, whether or not its bytes came along.
        document->ipfPath = saved.originalPath.empty() ? saved.name : saved.originalPath;
        document->sourceImageBytes = saved.ipfBytes;
    } else if (saved.sourceKind == "dms") {
        document->dmsPath = saved.originalPath;
    } else if (saved.sourceKind == "adz" && !saved.originalPath.empty()) {
        // Saved compressed again, over the file as it is now.
        document->adzPath = saved.originalPath;
        if (const auto identity = IdentityOf(std::filesystem::path(saved.originalPath)))
            document->adzIdentity = *identity;
    } else if (saved.sourceKind == "executable") {
        document->executablePath = saved.originalPath;
    } else if (saved.sourceKind == "zip" && !saved.zipEntryName.empty() && !saved.originalPath.empty()) {
        // The image goes back into its entry of the archive, never as a bare image over the archive.
        document->zipPath = saved.originalPath;
    } else if (saved.sourceKind == "zip") {
        document->sourceUrl = document->path;
    }
    // Without a file of its own (a download, a new disk) the document can only be saved to a new file.
    if (saved.originalPath.empty()) document->sourceUrl = saved.name;
    document->adf.SetWriteProtected(saved.writeProtected);
    restored.document = std::move(document);
    return restored;
}

}  // namespace vsl::core
