#include "core/documents/DocumentService.h"

#include "app/services/Logger.h"
#include "app/services/TaskQueue.h"
#include "core/disk/import/GzipCodec.h"
#include "core/disk/import/ZipUtils.h"
#include "core/launch/HardfileInspector.h"

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vsl::core {

namespace fs = std::filesystem;

DocumentService::DocumentService(TaskQueue* tasks) : m_tasks(tasks)
{}

DocumentService::~DocumentService() = default;

int DocumentService::AddObserver(Observer observer)
{
    const int number = m_nextObserver++;
    m_observers.push_back({number, std::move(observer)});
    return number;
}

void DocumentService::RemoveObserver(int number)
{
    m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                                     [number](const Registered& r) { return r.number == number; }),
                      m_observers.end());
}

void DocumentService::Announce(const DocumentNotice& notice)
{
    // An observer may add or remove observers (a window closing with its document removes its own):
    // the ones present now hear this notice unless they are removed before their turn.
    std::vector<int> numbers;
    numbers.reserve(m_observers.size());
    for (const Registered& registered : m_observers) numbers.push_back(registered.number);
    for (const int number : numbers) {
        const auto found = std::find_if(m_observers.begin(), m_observers.end(),
                                        [number](const Registered& r) { return r.number == number; });
        if (found == m_observers.end() || !found->observer) continue;
        // A copy: the observer may remove itself while it runs.
        const Observer observer = found->observer;
        observer(notice);
    }
}

DiskDocument* DocumentService::Find(uint32_t id) const
{
    for (const auto& document : m_documents) {
        if (document->id == id) return document.get();
    }
    return nullptr;
}

bool DocumentService::Contains(const DiskDocument* document) const
{
    return std::any_of(m_documents.begin(), m_documents.end(),
                       [document](const auto& owned) { return owned.get() == document; });
}

std::unique_ptr<DiskDocument> DocumentService::Make()
{
    auto document = std::make_unique<DiskDocument>();
    document->id = m_nextId++;
    return document;
}

DiskDocument* DocumentService::Add(std::unique_ptr<DiskDocument> document)
{
    if (!document) return nullptr;
    if (document->id == 0) document->id = m_nextId++;
    // A document that brings its id (a restored session's) keeps later ids from meeting it.
    if (document->id >= m_nextId) m_nextId = document->id + 1;
    DiskDocument* added = document.get();
    m_documents.push_back(std::move(document));
    Announce({DocumentNotice::Kind::Added, added->id, DocumentNotice::Cause::Edited});
    return added;
}

// ---------------------------------------------------------------------------------------------
// Opening

namespace {

// CD images and WHDLoad archives belong to a machine, never to a document.
bool IsDiscImageExtension(const std::string& ext)
{
    return ext == ".cue" || ext == ".ccd" || ext == ".mds" || ext == ".nrg" || ext == ".chd" || ext == ".iso" ||
           ext == ".7z";
}

bool IsWhdloadExtension(const std::string& ext)
{
    return ext == ".lha" || ext == ".lzh" || ext == ".lzx" || ext == ".slave";
}

bool IsHardDiskExtension(const std::string& ext)
{
    return ext == ".hdf" || ext == ".hdz";
}

// What a worker made of a file: a mounted document not yet in the list, or the sentence why not.
struct MountedFile {
    std::unique_ptr<DiskDocument> document;
    std::string error;
};

// What a tool hears when an open would throw away unsaved work: it can ask again with force.
std::string UnsavedForTool(const DiskDocument& target)
{
    return fmt::format("'{}' has unsaved changes the load would throw away (pass force to replace it)",
                       target.DisplayName());
}

}  // namespace

DocumentService::OpenOutcome DocumentService::DecideOpen(const std::string& path, const OpenOptions& options) const
{
    OpenOutcome outcome;
    outcome.path = path;
    if (path.empty()) {
        outcome.message = "No file was named to open.";
        return outcome;
    }
    std::error_code ec;
    // A file opened and checked already is a plain file, whatever the name is now.
    if (!options.opened && fs::is_directory(fs::path(path), ec)) {
        outcome.kind = OpenOutcome::Kind::Folder;
        return outcome;
    }
    const std::string ext = ImageImport::LowerExtension(path);
    if (ext == ".visl") {
        outcome.kind = OpenOutcome::Kind::Session;
        return outcome;
    }
    if (IsDiscImageExtension(ext)) {
        outcome.kind = OpenOutcome::Kind::Disc;
        return outcome;
    }
    if (IsWhdloadExtension(ext)) {
        outcome.kind = OpenOutcome::Kind::Whdload;
        return outcome;
    }

    const DiskDocument* found = nullptr;
    for (const auto& document : m_documents) {
        if (document->path == path) {
            found = document.get();
            break;
        }
    }
    if (found != nullptr && !options.reloadIfOpen) {
        Logger::Log(LogLevel::Info, "Document already open: {}", path);
        outcome.kind = OpenOutcome::Kind::AlreadyOpen;
        outcome.id = found->id;
        return outcome;
    }
    const DiskDocument* target = found != nullptr ? found : Find(options.replaces);
    if (target != nullptr && target->kind == DocumentKind::DiskImage && target->HasUnsavedChanges() && !options.force) {
        Logger::Log(LogLevel::Info, "Load refused: active document '{}' has unsaved changes (pass force to replace)",
                    target->path);
        const std::string name = target->path.empty() ? std::string() : ImageImport::FileNameOf(target->path);
        outcome.kind = OpenOutcome::Kind::Unsaved;
        outcome.id = target->id;
        outcome.message = name.empty()
                              ? "Load failed: the current document has unsaved changes that were not saved."
                              : fmt::format("Load failed: '{}' has unsaved changes that were not saved.", name);
        outcome.toolMessage = UnsavedForTool(*target);
        return outcome;
    }
    outcome.kind = OpenOutcome::Kind::Reading;
    outcome.replaced = target != nullptr ? target->id : 0;
    return outcome;
}

DocumentService::OpenOutcome DocumentService::Open(const std::string& path, const OpenOptions& options, OpenDone done)
{
    OpenOutcome decided = DecideOpen(path, options);
    if (decided.kind != OpenOutcome::Kind::Reading) {
        if (done) done(decided);
        return decided;
    }
    Logger::Log(LogLevel::Info, "Loading {}...", path);
    // The id is spent now: an open that fails still uses one.
    auto made = std::make_shared<std::unique_ptr<DiskDocument>>(Make());
    const std::string ext = ImageImport::LowerExtension(path);
    const bool hardDisk = IsHardDiskExtension(ext);
    const bool compressed = ext == ".hdz";
    const std::shared_ptr<const platform::UniqueFd> opened = options.opened;
    auto work = [path, made, hardDisk, compressed, opened](CancelToken& token) {
        MountedFile result;
        result.document = std::move(*made);
        const int fd = opened ? opened->Get() : -1;
        const bool mounted =
            hardDisk ? MountHardDiskImage(*result.document, path, compressed, result.error, fd)
                     : MountPrepared(*result.document, ImageImport::Prepare(path, &token, fd), result.error);
        if (!mounted) result.document.reset();
        return result;
    };
    auto settled = std::make_shared<OpenOutcome>(decided);
    const uint32_t replaces = decided.replaced;
    const bool force = options.force;
    auto finish = [this, settled, replaces, force, done](MountedFile result) {
        OpenOutcome& outcome = *settled;
        outcome.replaced = 0;
        if (!result.document) {
            outcome.kind = OpenOutcome::Kind::Refused;
            outcome.message = result.error;
        } else if (const DiskDocument* target = Find(replaces);
                   target != nullptr && target->HasUnsavedChanges() && !force) {
            // Edited while the file was read: the new document would throw those edits away.
            outcome.kind = OpenOutcome::Kind::Unsaved;
            outcome.id = target->id;
            outcome.message = fmt::format("Load failed: '{}' was changed while '{}' was read.", target->DisplayName(),
                                          ImageImport::FileNameOf(outcome.path));
            outcome.toolMessage = UnsavedForTool(*target);
        } else {
            if (OpensWriteProtected(*result.document)) result.document->adf.SetWriteProtected(true);
            outcome.kind = OpenOutcome::Kind::Opened;
            outcome.notice = result.document->importNotice;
            outcome.id = Add(std::move(result.document))->id;
            outcome.replaced = target != nullptr ? target->id : 0;
        }
        if (done) done(outcome);
    };
    if (m_tasks == nullptr) {
        finish(work(*std::make_shared<CancelToken>()));
        return *settled;
    }
    const TaskQueue::TaskId task = m_tasks->Post<MountedFile>("open " + path, std::move(work), std::move(finish));
    if (!options.wait) return decided;
    if (task == 0 || !m_tasks->Await(task)) {
        settled->kind = OpenOutcome::Kind::Refused;
        settled->message = fmt::format("The open of '{}' was cancelled.", ImageImport::FileNameOf(path));
    }
    return *settled;
}

bool DocumentService::MountPrepared(DiskDocument& document, PreparedImage prepared, std::string& error)
{
    const std::string& path = prepared.path;
    if (prepared.readFailed) {
        error = !prepared.readError.empty() ? prepared.readError
                                            : fmt::format("Could not read '{}'.", ImageImport::FileNameOf(path));
        return false;
    }
    if (!prepared.bytes && !prepared.decode.failure.empty()) {
        error = prepared.decode.failure;
        return false;
    }
    if (!prepared.bytes) {
        Logger::Log(LogLevel::Error, "Not a recognized Amiga file format: {}", path);
        error = "Not a recognized Amiga file format (expected HUNK executable or ADF/extended-ADF/DMS/IPF/SCP/ZIP "
                "disk image).";
        return false;
    }
    // Less than one block is no disk, whatever the device layer would make of it.
    if (prepared.bytes->size() < 512 || !document.adf.Mount(std::move(*prepared.bytes))) {
        Logger::Log(LogLevel::Error, "Failed to mount ADF: {}", path);
        error = fmt::format("Could not open '{}': it holds no disk image this program can read.",
                            ImageImport::FileNameOf(path));
        return false;
    }

    ImageDecodeInfo& decode = prepared.decode;
    document.path = path;
    document.importNotice = decode.notice;
    // A plain image is saved in place; the file as read tells a later save whether another program
    // changed it meanwhile.
    if (decode.format == ImageFormat::PlainAdf && decode.zipEntryName.empty())
        document.adf.AttachHostFile(path, prepared.host);
    if (!decode.zipEntryName.empty()) {
        document.zipPath = path;
        document.zipEntryName = decode.zipEntryName;
    }
    switch (decode.format) {
    case ImageFormat::Dms:
        document.dmsPath = path;
        Logger::Log(LogLevel::Info, "Loaded disk from DMS: {}", path);
        break;
    case ImageFormat::Zip:
        Logger::Log(LogLevel::Info, "Loaded disk from ZIP: {} [{}]", path, decode.zipEntryName);
        break;
    case ImageFormat::Executable: document.executablePath = path; break;
    case ImageFormat::Ipf:
        document.ipfPath = path;
        Logger::Log(LogLevel::Info, "Loaded disk from IPF: {}", path);
        break;
    case ImageFormat::ExtendedAdf:
        document.extAdfPath = path;
        Logger::Log(LogLevel::Info, "Loaded disk from extended ADF (UAE-1ADF): {}", path);
        break;
    case ImageFormat::Scp:
        document.scpPath = path;
        Logger::Log(LogLevel::Info, "Loaded disk from SuperCard Pro flux image: {}", path);
        break;
    case ImageFormat::Gzip:
        document.adzPath = path;
        document.adzIdentity = prepared.host.identity;
        document.adzWriteProtected = prepared.host.writeProtected;
        if (prepared.host.writeProtected) document.adf.SetWriteProtected(true);
        Logger::Log(LogLevel::Info, "Loaded disk from compressed ADF: {}", path);
        break;
    case ImageFormat::PlainAdf: break;
    }
    if (decode.format == ImageFormat::Ipf || decode.format == ImageFormat::ExtendedAdf ||
        decode.format == ImageFormat::Scp) {
        document.trackInfo = std::move(decode.tracks);
        document.sourceImageBytes = std::move(decode.sourceBytes);
    }
    return true;
}

bool DocumentService::MountHardDiskImage(DiskDocument& document, const std::string& path, bool compressed,
                                         std::string& error, int openedFd)
{
    constexpr uint64_t kLimit = ImageImport::kMaxDocumentFileBytes;
    std::vector<uint8_t> bytes;
    HostFileInfo host;
    if (compressed) {
        std::string detail;
        const int result = HardfileInspector::Gunzip(path, kLimit, bytes, detail, openedFd);
        if (result == HardfileInspector::kGunzipTooLarge) {
            error = "This hardfile decompresses to more than 1 GB, too large to open as a document. It can still be "
                    "mounted on DH0/DH1.";
            return false;
        }
        if (result == HardfileInspector::kGunzipDamaged) {
            error = fmt::format("The compressed hardfile is damaged: {}", detail);
            return false;
        }
        if (result == HardfileInspector::kGunzipCannotOpen) {
            error = fmt::format("Cannot open the compressed hardfile '{}'.", path);
            return false;
        }
    } else {
        std::error_code ec;
        uintmax_t size = 0;
        if (openedFd < 0) {
            size = fs::file_size(fs::path(path), ec);
        } else if (struct stat opened{}; ::fstat(openedFd, &opened) == 0) {
            size = static_cast<uintmax_t>(opened.st_size);
        } else {
            ec = std::error_code(errno, std::generic_category());
        }
        if (ec) {
            Logger::Log(LogLevel::Error, "Failed to open file: {}", path);
            error = fmt::format("Could not read '{}'.", ImageImport::FileNameOf(path));
            return false;
        }
        if (size > kLimit) {
            error = fmt::format("'{}' is {:.0f} MB, too large to open as a document (the limit is 1024 MB). It can "
                                "still be mounted on DH0/DH1 in the Hard Drives window.",
                                ImageImport::FileNameOf(path), static_cast<double>(size) / 1048576.0);
            return false;
        }
        std::string why;
        if (!ImageImport::ReadDocumentFile(path, bytes, &host, &why, openedFd)) {
            error = !why.empty() ? why : fmt::format("Could not read '{}'.", ImageImport::FileNameOf(path));
            return false;
        }
    }
    if (bytes.size() < 512) {
        error = "The hardfile is smaller than one block.";
        return false;
    }
    if (!document.adf.Mount(std::move(bytes))) {
        Logger::Log(LogLevel::Error, "Failed to mount hardfile: {}", path);
        error = fmt::format("Could not open '{}': it holds no hard-disk image this program can read.",
                            ImageImport::FileNameOf(path));
        return false;
    }
    document.path = path;
    if (compressed)
        document.hdzPath = path;
    else
        document.adf.AttachHostFile(path, host);
    Logger::Log(LogLevel::Info, "Loaded hardfile {} ({} partition(s))", path, document.adf.GetPartitions().size());
    return true;
}

std::unique_ptr<DiskDocument>
DocumentService::MakeHostFolder(const std::string& path, bool readOnly, std::optional<HostMountDevice> device,
                                const std::string& volumeLabel, std::string& error,
                                const std::function<void(HostDirectoryDocument&)>& beforeBackgroundScan)
{
    std::error_code ec;
    const fs::path canonical = fs::canonical(fs::path(path), ec);
    if (ec) {
        error = ec.message();
        return nullptr;
    }
    auto document = std::make_unique<DiskDocument>();
    document->kind = DocumentKind::HostDirectory;
    document->path = path;
    document->hostDirectory = std::make_unique<HostDirectoryDocument>();
    HostDirectoryDocument& folder = *document->hostDirectory;
    if (beforeBackgroundScan) {
        beforeBackgroundScan(folder);
        if (!folder.OpenInBackground(canonical, readOnly, error, std::move(device), volumeLabel)) return nullptr;
    } else if (!folder.Open(canonical, readOnly, error, std::move(device), volumeLabel)) {
        return nullptr;
    }
    return document;
}

DiskDocument* DocumentService::Open(const std::string& path, std::string& error)
{
    OpenOptions options;
    options.wait = true;
    const OpenOutcome outcome = Open(path, options);
    switch (outcome.kind) {
    case OpenOutcome::Kind::Opened: return Find(outcome.id);
    case OpenOutcome::Kind::Folder: {
        std::unique_ptr<DiskDocument> folder = MakeHostFolder(path, true, std::nullopt, std::string(), error);
        if (!folder) {
            error = fmt::format("Could not open the folder '{}': {}.", path, error);
            return nullptr;
        }
        return Add(std::move(folder));
    }
    case OpenOutcome::Kind::Session:
        error = fmt::format("'{}' is a saved session, not a disk image or a folder.", ImageImport::FileNameOf(path));
        return nullptr;
    case OpenOutcome::Kind::Disc:
        error = fmt::format("'{}' is a CD image: it goes into the CD drive, not into a document.",
                            ImageImport::FileNameOf(path));
        return nullptr;
    case OpenOutcome::Kind::Whdload:
        error = fmt::format("'{}' is a WHDLoad title: it launches on the emulated machine, not as a document.",
                            ImageImport::FileNameOf(path));
        return nullptr;
    case OpenOutcome::Kind::AlreadyOpen:
    case OpenOutcome::Kind::Reading:
    case OpenOutcome::Kind::Unsaved:
    case OpenOutcome::Kind::Refused: break;
    }
    error = outcome.message;
    return nullptr;
}

DiskDocument* DocumentService::CreateInMemory(std::vector<uint8_t> bytes, std::string& error)
{
    std::unique_ptr<DiskDocument> document = Make();
    if (bytes.size() < 512 || !document->adf.Mount(std::move(bytes))) {
        error = "The new disk could not be mounted.";
        return nullptr;
    }
    document->forceUnsaved = true;
    return Add(std::move(document));
}

// ---------------------------------------------------------------------------------------------
// Closing, dirty state, saving

bool DocumentService::Close(uint32_t id)
{
    auto it = std::find_if(m_documents.begin(), m_documents.end(), [id](const auto& d) { return d->id == id; });
    if (it == m_documents.end()) return false;
    // The document leaves the list before it is destroyed, so no observer finds it half gone.
    std::unique_ptr<DiskDocument> closing = std::move(*it);
    m_documents.erase(it);
    closing->adf.Unmount();
    Announce({DocumentNotice::Kind::Removed, id, DocumentNotice::Cause::Edited});
    return true;
}

bool DocumentService::IsDirty(uint32_t id) const
{
    const DiskDocument* document = Find(id);
    return document != nullptr && document->HasUnsavedChanges();
}

bool DocumentService::SetWriteProtected(uint32_t id, bool writeProtected)
{
    DiskDocument* document = Find(id);
    if (document == nullptr || document->kind != DocumentKind::DiskImage) return false;
    document->adf.SetWriteProtected(writeProtected);
    Logger::Log(LogLevel::Info, "Image '{}' is now {}", document->path.empty() ? "Untitled" : document->path,
                writeProtected ? "write-protected" : "writable");
    NotifyChanged(id, DocumentNotice::Cause::Settings);
    return true;
}

DocumentService::CloseNeed DocumentService::DecideClose(uint32_t id, bool force) const
{
    const DiskDocument* document = Find(id);
    if (document == nullptr) return CloseNeed::Unknown;
    return !force && IsDirty(id) ? CloseNeed::AskFirst : CloseNeed::CloseNow;
}

std::vector<uint32_t> DocumentService::UnsavedDocuments() const
{
    std::vector<uint32_t> unsaved;
    for (const auto& document : m_documents) {
        if (document->HasUnsavedChanges()) unsaved.push_back(document->id);
    }
    return unsaved;
}

bool DocumentService::OpensWriteProtected(const DiskDocument& document) const
{
    if (m_openWriteProtected && m_openWriteProtected()) return true;
    // A compressed hard-disk image cannot be written back (Save asks for a new file).
    return !document.hdzPath.empty() || document.adf.IsHostFileWriteProtected() || document.adzWriteProtected;
}

std::string DocumentService::NotDownloadedYet(const DiskDocument& document)
{
    return fmt::format("'{}' has not been downloaded yet: there is no disk to save.", document.DisplayName());
}

DocumentService::SaveOutcome DocumentService::Save(uint32_t id, std::string& message)
{
    DiskDocument* document = Find(id);
    if (document == nullptr) {
        message = "There is no such document.";
        return SaveOutcome::Failed;
    }
    if (document->kind == DocumentKind::HostDirectory) {
        Logger::Log(LogLevel::Info, "Save is not applicable to host-directory documents; changes are immediate");
        message = "A host folder is written as it changes; there is nothing to save.";
        return SaveOutcome::Failed;
    }
    if (document->downloadState != 0) {
        message = NotDownloadedYet(*document);
        return SaveOutcome::Failed;
    }
    if (document->inEmulator && document->emulatorReadWrite) {
        Logger::Log(LogLevel::Warning, "Save refused: the emulator has '{}' read-write", document->path);
        message = document->lockMessage;
        return SaveOutcome::Failed;
    }
    const char* redirect = nullptr;
    if (!document->hdzPath.empty())
        redirect = "Vislanto: document came from a .hdz - redirecting to Save As";
    else if (!document->dmsPath.empty())
        redirect = "DMS files are read-only. Redirecting to Save As ADF...";
    else if (!document->ipfPath.empty() || !document->extAdfPath.empty() || !document->scpPath.empty())
        redirect = "Preservation images are read-only. Redirecting to Save As ADF...";
    else if (!document->sourceUrl.empty())
        redirect = "Vislanto: file loaded from URL, save not possible \u2014 redirecting to Save As";
    else if (!document->executablePath.empty())
        redirect = "Executable-backed document: redirecting to Save As ADF...";
    else if (document->guestMayHaveWritten)
        redirect = "The emulated machine may have written '{}' since it was opened here - redirecting to Save As";
    if (redirect != nullptr) {
        message = fmt::format(fmt::runtime(redirect), document->path);
        Logger::Log(LogLevel::Info, "{}", message);
        return SaveOutcome::NeedsNewFile;
    }

    if (!document->adzPath.empty()) {
        std::string error;
        switch (WriteCompressed(*document, document->adzPath, true, error)) {
        case SafeWriteStatus::Written: break;
        case SafeWriteStatus::Changed:
            message = fmt::format("'{}' was changed by another program since it was opened here.",
                                  ImageImport::FileNameOf(document->adzPath));
            return SaveOutcome::ChangedOnDisk;
        default: message = error; return SaveOutcome::Failed;
        }
        document->adf.ClearModifiedState();
        document->forceUnsaved = false;
        NotifyChanged(id, DocumentNotice::Cause::Saved);
        return SaveOutcome::Saved;
    }
    if (!document->zipPath.empty() && !document->zipEntryName.empty()) {
        std::string detail;
        const ZipEntryWrite result =
            WriteZipEntry(document->zipPath, document->zipEntryName, document->adf.GetFileContent(), detail);
        switch (result) {
        case ZipEntryWrite::OpenFailed:
            Logger::Log(LogLevel::Error, "Failed to open ZIP archive for saving: {} ({})", document->zipPath, detail);
            message = "Failed to open ZIP archive for saving.";
            return SaveOutcome::Failed;
        case ZipEntryWrite::SourceFailed:
            Logger::Log(LogLevel::Error, "Failed to create ZIP source buffer");
            message = "Failed to prepare the disk image for the ZIP archive.";
            return SaveOutcome::Failed;
        case ZipEntryWrite::AddFailed:
            Logger::Log(LogLevel::Error, "Failed to add file to ZIP: {}", detail);
            message = fmt::format("Failed to add the disk image to the ZIP archive: {}", detail);
            return SaveOutcome::Failed;
        case ZipEntryWrite::ReplaceFailed:
            Logger::Log(LogLevel::Error, "Failed to replace file in ZIP: {}", detail);
            message = fmt::format("Failed to replace the disk image in the ZIP archive: {}", detail);
            return SaveOutcome::Failed;
        case ZipEntryWrite::CloseFailed:
            Logger::Log(LogLevel::Error, "Failed to close/write ZIP archive");
            message = "Failed to write the ZIP archive.";
            return SaveOutcome::Failed;
        case ZipEntryWrite::Refused:
            Logger::Log(LogLevel::Error, "ZIP archive not saved: {}", detail);
            message = detail;
            return SaveOutcome::Failed;
        case ZipEntryWrite::Written: break;
        }
        Logger::Log(LogLevel::Info, "Updated {} in {}", document->zipEntryName, document->zipPath);
        document->adf.ClearModifiedState();
        document->forceUnsaved = false;
        NotifyChanged(id, DocumentNotice::Cause::Saved);
        return SaveOutcome::Saved;
    }

    // A name that is not a file this document was read from (a floppy read, a name from memory) is
    // never written relative to the working folder, which is the program's own folder.
    const bool realFile =
        !document->path.empty() && fs::path(document->path).is_absolute() && document->zipPath.empty();
    if (!realFile) {
        message = "Document has no backing file \u2014 redirecting to Save As";
        Logger::Log(LogLevel::Info, "{}", message);
        return SaveOutcome::NeedsNewFile;
    }
    if (!document->adf.SaveAs(document->path)) {
        Logger::Log(LogLevel::Error, "Failed to save ADF");
        if (document->adf.LastSaveStatus() == SafeWriteStatus::Changed) {
            message = fmt::format("'{}' was changed by another program since it was opened here.",
                                  ImageImport::FileNameOf(document->path));
            return SaveOutcome::ChangedOnDisk;
        }
        message = document->adf.LastSaveError();
        return SaveOutcome::Failed;
    }
    Logger::Log(LogLevel::Info, "ADF saved successfully");
    document->adf.ClearModifiedState();
    document->forceUnsaved = false;
    NotifyChanged(id, DocumentNotice::Cause::Saved);
    return SaveOutcome::Saved;
}

bool DocumentService::SaveOverwritingChanges(uint32_t id, std::string& error)
{
    DiskDocument* document = Find(id);
    if (document == nullptr || document->kind != DocumentKind::DiskImage || document->path.empty()) {
        error = "Only a disk image read from a file can be saved over it.";
        return false;
    }
    if (!document->adzPath.empty()) {
        if (WriteCompressed(*document, document->adzPath, false, error) != SafeWriteStatus::Written) return false;
        document->adf.ClearModifiedState();
        document->forceUnsaved = false;
        NotifyChanged(id, DocumentNotice::Cause::Saved);
        return true;
    }
    if (!document->adf.SaveOverwritingChanges(document->path)) {
        Logger::Log(LogLevel::Error, "Failed to save ADF over the changed file {}", document->path);
        error = document->adf.LastSaveError();
        return false;
    }
    Logger::Log(LogLevel::Info, "ADF saved successfully over the changed file {}", document->path);
    document->adf.ClearModifiedState();
    document->forceUnsaved = false;
    NotifyChanged(id, DocumentNotice::Cause::Saved);
    return true;
}

SafeWriteStatus DocumentService::WriteCompressed(DiskDocument& document, const std::string& path, bool expectRead,
                                                 std::string& error)
{
    std::vector<uint8_t> packed;
    if (!GzipCodec::Pack(document.adf.GetImageContent(), packed, error)) {
        error = fmt::format("'{}' could not be compressed: {}.", ImageImport::FileNameOf(path), error);
        return SafeWriteStatus::Failed;
    }
    SafeWriteOptions options;
    options.followLink = true;
    options.refuseWriteProtected = true;
    if (expectRead) options.expected = document.adzIdentity;
    FileIdentity written;
    const SafeWriteStatus status =
        WriteFileSafely(path, FillWith(packed.data(), packed.size()), options, error, &written);
    if (status != SafeWriteStatus::Written) {
        Logger::Log(LogLevel::Error, "Failed to save the compressed disk image {}: {}", path, error);
        if (error.empty()) error = fmt::format("'{}' could not be written.", ImageImport::FileNameOf(path));
        return status;
    }
    Logger::Log(LogLevel::Info, "Saved the compressed disk image {} ({} bytes)", path, packed.size());
    document.adzPath = path;
    document.adzIdentity = written;
    document.adzWriteProtected = false;
    return status;
}

bool DocumentService::SaveAs(uint32_t id, const std::string& path, std::string& error)
{
    DiskDocument* document = Find(id);
    if (document == nullptr || document->kind != DocumentKind::DiskImage) {
        error = "Only a disk image can be saved to a file.";
        return false;
    }
    if (document->downloadState != 0) {
        error = NotDownloadedYet(*document);
        return false;
    }
    // A name ending in ".adz" gets the image compressed, as such files hold it.
    if (ImageImport::LowerExtension(path) == ".adz") {
        if (WriteCompressed(*document, path, false, error) != SafeWriteStatus::Written) return false;
    } else if (!document->adf.SaveAs(path)) {
        Logger::Log(LogLevel::Error, "Failed to save ADF as: {}", path);
        error = fmt::format("Failed to save ADF file to:\n{}", path);
        return false;
    } else {
        document->adzPath.clear();
    }
    Logger::Log(LogLevel::Info, "ADF saved as: {}", path);
    document->adf.ClearModifiedState();
    document->path = path;
    document->zipPath.clear();
    document->zipEntryName.clear();
    document->dmsPath.clear();
    document->sourceUrl.clear();
    document->forceUnsaved = false;
    document->guestMayHaveWritten = false;
    NotifyChanged(id, DocumentNotice::Cause::Saved);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Partitions

DocumentService::PartitionShown DocumentService::SelectPartition(uint32_t id, int index, std::string& message)
{
    DiskDocument* document = Find(id);
    if (document == nullptr || document->kind != DocumentKind::DiskImage || !document->adf.IsPartitionedDevice())
        return PartitionShown::Ignored;
    PartitionShown shown = PartitionShown::Partition;
    if (!document->adf.SelectPartition(index) && index >= 0) {
        const auto partitions = document->adf.GetPartitions();
        const std::string name = static_cast<size_t>(index) < partitions.size()
                                     ? partitions[static_cast<size_t>(index)].name
                                     : std::to_string(index);
        message = fmt::format("Partition {} has no filesystem the disk manager can read. Showing the whole image as "
                              "raw blocks instead.",
                              name);
        shown = PartitionShown::WholeImage;
    }
    document->lastHexViewBlock = 0;
    NotifyChanged(id, DocumentNotice::Cause::Settings);
    return shown;
}

// ---------------------------------------------------------------------------------------------
// The machine's writes

bool DocumentService::WriteBlocks(uint32_t id, uint32_t firstBlock, const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr) return false;
    DiskDocument* document = Find(id);
    if (document == nullptr || document->kind != DocumentKind::DiskImage || !document->adf.IsMounted()) return false;
    if (document->adf.IsWriteProtected()) return false;
    std::vector<uint8_t> block(512);
    for (size_t k = 0; (k + 1) * 512 <= length; ++k) {
        std::copy(bytes + k * 512, bytes + (k + 1) * 512, block.begin());
        document->adf.WriteBlock(firstBlock + static_cast<uint32_t>(k), block);
    }
    NotifyChanged(id, DocumentNotice::Cause::MachineWrite);
    return true;
}

DocumentService::HardDriveLock DocumentService::FollowHardDrives(DiskDocument& document, const HardDriveMounts& mounts,
                                                                 DiskInfo& info)
{
    HardDriveLock result = HardDriveLock::Unchanged;
    if (mounts.generation != document.seenLaunchKey || mounts.running != document.seenRunning ||
        document.path != document.seenPath) {
        document.seenLaunchKey = mounts.generation;
        document.seenRunning = mounts.running;
        document.seenPath = document.path;
        document.inEmulator = false;
        document.emulatorReadWrite = false;
        document.runtimeStatus.clear();
        document.lockMessage.clear();
        if (mounts.running && !document.path.empty()) {
            for (int unit = 0; unit < 2; ++unit) {
                const HardDriveUnitState& state = mounts.units[unit];
                std::error_code ec;
                if (!state.present || !state.hardfile ||
                    !fs::equivalent(fs::path(state.hostPath), fs::path(document.path), ec) || ec) {
                    continue;
                }
                const std::string device = unit == 0 ? "DH0" : "DH1";
                document.inEmulator = true;
                document.hardDrive = unit;
                document.emulatorReadWrite = !state.readOnly;
                document.runtimeStatus =
                    fmt::format("{}: in the emulator, {}", device, state.readOnly ? "read-only" : "read-write");
                if (!state.readOnly) {
                    document.lockMessage = fmt::format(
                        "Locked while the emulator has this hardfile read-write on {}. Stop the machine or mount it "
                        "read-only to edit it here; reopen the document to see the guest's changes.",
                        device);
                }
                break;
            }
        }
        result = HardDriveLock::ReasonChanged;
    }
    if (document.inEmulator) {
        const HardDriveUnitState& state = mounts.units[document.hardDrive == 0 ? 0 : 1];
        info.readCount = state.reads;
        info.writeCount = state.writes;
        info.activity = state.activity;
        info.runtimeStatus = document.runtimeStatus;
    }
    if (document.inEmulator && document.emulatorReadWrite) {
        if (document.emulatorLockApplied) return result;
        document.savedWriteProtect = document.adf.IsWriteProtected();
        document.emulatorLockApplied = true;
        document.adf.SetWriteProtected(true);
        Logger::Log(LogLevel::Info, "'{}' is locked while the emulator has it read-write on {}", document.path,
                    document.hardDrive == 0 ? "DH0" : "DH1");
        return HardDriveLock::Locked;
    }
    if (!document.emulatorLockApplied) return result;
    document.adf.SetWriteProtected(document.savedWriteProtect);
    document.emulatorLockApplied = false;
    // The guest may have written the file: this copy is older than the file from now on.
    document.guestMayHaveWritten = true;
    return HardDriveLock::Released;
}

void DocumentService::NotifyChanged(uint32_t id, DocumentNotice::Cause cause)
{
    if (Find(id) == nullptr) return;
    Announce({DocumentNotice::Kind::Changed, id, cause});
}

}  // namespace vsl::core
