// The application's documents: opening files as documents through the document service, finalising,
// switching and refreshing them, saving and closing them, and their file lists.

#include "app/Application.h"

#include "app/services/Logger.h"
#include "core/documents/HostFolderSummary.h"
#include "core/documents/ImageImport.h"
#include "core/documents/KeptDocuments.h"
#include "core/launch/HostMountService.h"
#include "core/settings/PrivateFeaturesFlag.h"
#include "core/settings/ProfilePath.h"
#include "ui/bootblock/BootBlockWiring.h"
#include "ui/disk/DiskFindView.h"
#include "ui/disk/FileListView.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/FileDialog.h"
#include "ui/menu/UrlOpener.h"
#include "zevrok/ZevrokPack.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace vsl::core {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Opening

bool Application::LoadAdf(const std::string& path)
{
    // Waiting makes the returned bool the outcome of the open itself rather than word that reading
    // has begun.
    return OpenDocumentFile(path, {.wait = true}, true);
}

void Application::OpenImage(const std::string& path)
{
    // No waiting here: the call may return while the file is still being read, and a refusal
    // reaches the user as an error box.
    OpenDocumentFile(path, {}, true);
}

// The open for callers that are not a person at the window: it waits, raises no dialogs and puts
// the reason for a failure into *failure when that is not null. An already opened descriptor can
// be passed along and is shared with the open options.
bool Application::LoadDocumentExternal(const std::string& path, bool force, bool reloadIfOpen,
                                       std::shared_ptr<const platform::UniqueFd> opened, std::string* failure)
{
    DocumentService::OpenOptions options = ExternalOpen(force, reloadIfOpen);
    options.opened = std::move(opened);
    return OpenDocumentFile(path, options, false, failure);
}

DocumentService::OpenOptions Application::ExternalOpen(bool force, bool reloadIfOpen) const
{
    // A tool's load takes the place of the active disk; a person's joins the others. A folder the
    // user opened stays open (the tool's next load may name another file of it), and so does a
    // download still under way or waiting for Retry: the load would throw the transfer away.
    const bool replaces = m_activeDocument != nullptr && m_activeDocument->kind == DocumentKind::DiskImage &&
                          m_activeDocument->downloadState == 0;
    // Id 0 in replaces means that the new document joins the others. With disk image 4 active and
    // no download pending, replaces is 4 and that document is queued for closing once the new one
    // is in; with a host folder active it is 0.
    return {
        .force = force, .reloadIfOpen = reloadIfOpen, .replaces = replaces ? m_activeDocument->id : 0u, .wait = true};
}

// The callback does the work through TakeOpenOutcome, and the return value joins two cases.
// Without wait, true means only that reading has begun; with wait, it is what TakeOpenOutcome made
// of the settled open.
bool Application::OpenDocumentFile(const std::string& path, const DocumentService::OpenOptions& options,
                                   bool interactive, std::string* failure)
{
    bool handled = false;
    // Only a waited-for open can still hand its failure to the caller.
    std::string* waitedFailure = options.wait ? failure : nullptr;
    const DocumentService::OpenOutcome outcome = m_documentService.Open(
        path, options,
        [this, interactive, &handled, options, waitedFailure](const DocumentService::OpenOutcome& settled) {
            const bool ok = TakeOpenOutcome(settled, options, interactive, waitedFailure);
            // handled lives on this call's stack and is captured by reference, so it may be
            // written only when the open is waited for. A callback that runs later would write to
            // a variable that is gone, which is also why options is captured by copy.
            if (options.wait) handled = ok;
        });
    return outcome.kind == DocumentService::OpenOutcome::Kind::Reading || handled;
}

// Same route, but the result goes to the settled callback, so the caller learns the outcome and
// the failure sentence even when the open finishes after this call has returned. An empty callback
// is allowed.
void Application::OpenDocumentFile(const std::string& path, const DocumentService::OpenOptions& options,
                                   bool interactive, OpenSettled settled)
{
    m_documentService.Open(path, options,
                           [this, interactive, options, settled](const DocumentService::OpenOutcome& outcome) {
                               std::string failure;
                               const bool ok = TakeOpenOutcome(outcome, options, interactive, &failure);
                               if (settled) settled(ok, failure, outcome.notice);
                           });
}

// Turns the outcome of an open into action. Of the kinds handled here, only Opened leaves the
// switch and reaches the steps for a new document below; the others return from their own case.
// True does not always mean a new document: it also covers a read under way, a document already
// open and a question put to the user about unsaved changes.
bool Application::TakeOpenOutcome(const DocumentService::OpenOutcome& outcome,
                                  const DocumentService::OpenOptions& options, bool interactive, std::string* failure)
{
    using Kind = DocumentService::OpenOutcome::Kind;
    // Stores the sentence for a caller that asked for one and returns false, so that it can stand
    // at the end of an || chain or directly in a return.
    const auto failed = [failure](std::string sentence) {
        if (failure != nullptr) *failure = std::move(sentence);
        return false;
    };
    switch (outcome.kind) {
    case Kind::Reading: return true;
    case Kind::Folder:
        return OpenHostDirectoryDocument(outcome.path, true, std::nullopt, std::string()) ||
               failed(fmt::format("The folder '{}' could not be opened.", outcome.path));
    case Kind::Session:
        return OpenSessionFromPath(outcome.path, options.opened) ||
               failed(fmt::format("'{}' could not be read as a session.", ImageImport::FileNameOf(outcome.path)));
    case Kind::Disc: {
        std::string error;
        if (InsertDisc(outcome.path, error)) return true;
        const std::string sentence = "Could not insert the disc: " + error;
        if (interactive) ShowError(sentence);
        return failed(sentence);
    }
    case Kind::Whdload: {
        // The reason every other road gives first, so the file's own state never hides it.
        std::string error = m_emulatorView ? m_emulatorView->WhdloadUnavailableReason() : std::string();
        if (error.empty() && m_emulatorView && m_emulatorView->LaunchWhdload(outcome.path, error)) return true;
        // error is still empty here when there is no emulator view, and also when the launch
        // failed without giving a reason.
        if (error.empty()) error = "there is no emulated machine to launch it on";
        Logger::Log(LogLevel::Error, "WHDLoad: {}", error);
        const std::string sentence = "Could not launch WHDLoad: " + error;
        if (interactive) ShowError(sentence);
        return failed(sentence);
    }
    case Kind::AlreadyOpen: SwitchActiveDocumentById(outcome.id); return true;
    case Kind::Refused:
        if (interactive) ShowError(outcome.message);
        return failed(outcome.message);
    case Kind::Unsaved: {
        // A caller without a person at the window cannot be asked, so it gets the wording meant
        // for tools and nothing is opened.
        if (!interactive) return failed(outcome.toolMessage);
        const DiskDocument* target = FindDocumentById(outcome.id);
        const std::string name =
            target == nullptr || target->path.empty() ? std::string() : ImageImport::FileNameOf(target->path);
        // The dialog answers after this function has returned, so its callbacks take copies of the
        // id, path and message instead of references into outcome.
        const uint32_t targetId = outcome.id;
        const std::string path = outcome.path;
        const std::string refusal = outcome.message;
        // Not saving opens the file in the document's place, as the first open would have.
        const bool wait = options.wait;
        m_unsavedChangesDialog.Enqueue(
            name, [this, targetId] { return SaveDocument(targetId); },
            [this, path, targetId, wait] {
                // force is set because the question has just been answered, and replaces names the
                // document whose changes are given up. Without force the same question could come
                // up again.
                OpenDocumentFile(path, {.force = true, .replaces = targetId, .wait = wait}, true);
            },
            [this, refusal] { ShowError(refusal); });
        return true;
    }
    case Kind::Opened: break;
    }
    DiskDocument* added = FindDocumentById(outcome.id);
    // The document is looked up by id because it may have gone between the service's open and this
    // point; everything below dereferences it.
    if (added == nullptr)
        return failed(fmt::format("'{}' was closed as it opened.", ImageImport::FileNameOf(outcome.path)));
    m_userPreferences.AddRecentFile(outcome.path);
    // Wired before the old document is dealt with: the new one becomes active first, so the later
    // close of the replaced one does not have to pick another document to show.
    WireAddedDocument(added);
    // A floppy's production document and program debug information lie beside its file.
    const std::string ext = ImageImport::LowerExtension(outcome.path);
    if (ext != ".hdf" && ext != ".hdz") {
        if (PrivateFeaturesFlag()) m_zevrokDocument.Open(outcome.path);
        LoadOpenedDebugInfo(outcome.path, *added);
    }
    if (outcome.replaced != 0) {
        DiskDocument* replaced = FindDocumentById(outcome.replaced);
        // The same file read again is a disk swap: the fresh copy takes the old one's drives at once,
        // with the machine running on, so a warm reset boots what was just built.
        if (replaced != nullptr && replaced->path == outcome.path) SwapReloadedIntoDrives(replaced->id, added->id);
        // replaced may be null when the old document is already gone; the queue ignores null.
        QueueCloseDocument(replaced);
    }
    return true;
}

// Both ways to fail, no emulator view and a refused disc, leave their reason in error and share
// the log line at the end. On success the emulator window is opened as well, so that the user sees
// the machine that took the disc.
bool Application::InsertDisc(const std::string& path, std::string& error)
{
    if (!m_emulatorView) {
        error = "there is no emulator window to take it";
    } else if (m_emulatorView->InsertCd(path, error)) {
        *m_emulatorView->OpenFlag() = true;
        return true;
    }
    Logger::Log(LogLevel::Error, "CD: {}", error);
    return false;
}

bool Application::LoadStartupDocument(const std::string& path)
{
    std::string failure;
    // Opened as not interactive, so that TakeOpenOutcome raises no box of its own; the failure
    // sentence is collected and shown later instead.
    if (OpenDocumentFile(path, {.wait = true}, false, &failure)) return true;
    // Raised once the window can show it: the first start's questions would take its place.
    if (!failure.empty()) m_errorBox.ShowWhenFree(failure);
    return false;
}

// Takes ownership and passes it to the document service; the pointer returned is a borrowed one
// that lasts until the document is closed. A null document gives null.
DiskDocument* Application::AddDocument(std::unique_ptr<DiskDocument> document)
{
    if (!document) return nullptr;
    DiskDocument* added = m_documentService.Add(std::move(document));
    WireAddedDocument(added);
    return added;
}

// Brings a document that the service already holds into the window; added must not be null. The
// callbacks and the write protection are set before the switch makes it active, and the disk views
// are refreshed after the switch, because UpdateDocumentViews reloads the maps and the block
// editor only for the active document.
void Application::WireAddedDocument(DiskDocument* added)
{
    if (added->kind == DocumentKind::DiskImage) {
        FinalizeMountedDocument(added);
        ApplyDocumentWriteProtection(added);
    } else {
        SetupHostDirectoryCallbacks(added);
        UpdateHostDirectoryDocument(added);
    }
    SwitchActiveDocument(added);
    if (added->kind == DocumentKind::DiskImage) UpdateDocumentViews(added, false);
}

// Keeps the per-document state beside the service in step with it: a file list is made on Added
// and dropped on Removed, along with the entries kept under the same id. SetupDocumentCallbacks
// and RefreshFileList do nothing for a document without a list, so Added has to be handled before
// a document is wired.
void Application::OnDocumentNotice(const DocumentNotice& notice)
{
    switch (notice.kind) {
    case DocumentNotice::Kind::Added: {
        DiskDocument* document = m_documentService.Find(notice.id);
        // Every new file list joins the Documents panel, which always exists.
        if (document != nullptr) document->dockId = ui::PanelDocking::kDocumentsPanelId;
        auto list = std::make_unique<ui::FileListView>(notice.id, document != nullptr ? document->dockId : 0);
        list->Observe(m_documentService);
        // The identity is read while the pointer still owns the list; after the move into
        // m_fileLists it is null.
        const std::string identity = list->Identity();
        m_fileLists[notice.id] = std::move(list);
        if (document != nullptr) m_panelDocking.Join(identity, document->dockId);
        break;
    }
    case DocumentNotice::Kind::Changed: {
        DiskDocument* document = m_documentService.Find(notice.id);
        if (document == nullptr) break;
        if (notice.cause == DocumentNotice::Cause::MachineWrite) {
            m_machineWrittenDocuments.insert(notice.id);
            // This set is what makes UpdateDiskNotices look for damage that goes back to the
            // machine's own writes.
            m_guestWrittenDocuments.insert(notice.id);
            RefreshMachineWrittenViews();
        } else if (notice.cause == DocumentNotice::Cause::Saved) {
            RefreshChangeMapOf(document);
        }
        break;
    }
    case DocumentNotice::Kind::Removed: {
        auto it = m_fileLists.find(notice.id);
        if (it == m_fileLists.end()) break;
        // The panel is left before the erase: the identity belongs to the list, which the erase
        // destroys.
        m_panelDocking.Leave(it->second->Identity());
        m_fileLists.erase(it);
        m_machineWrittenDocuments.erase(notice.id);
        m_guestWrittenDocuments.erase(notice.id);
        m_identities.Forget(notice.id);
        m_dataTypeTags.Forget(notice.id);
        break;
    }
    }
}

// Null for an id without a list. The map keeps ownership, so the pointer is good only until the
// Removed notice for that document.
ui::FileListView* Application::FileListOf(uint32_t documentId) const
{
    const auto it = m_fileLists.find(documentId);
    return it != m_fileLists.end() ? it->second.get() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Partitions and the hard-disk lock

void Application::SelectDocumentPartition(DiskDocument* document, int index)
{
    if (document == nullptr) return;
    std::string message;
    const DocumentService::PartitionShown shown = m_documentService.SelectPartition(document->id, index, message);
    // Nothing was changed, so the hits, the boot block and the views stay as they are.
    if (shown == DocumentService::PartitionShown::Ignored) return;
    if (shown == DocumentService::PartitionShown::WholeImage) ShowError(message);
    // Hits found on the partition shown before name blocks of another one.
    if (m_diskFindView != nullptr) m_diskFindView->Clear();
    // Each partition has a boot block of its own: the windows name the one now shown, and an open
    // validator checks the partition now shown.
    if (m_bootBlockWiring) {
        if (m_bootBlockWiring->IdentifyDocument(document->adf, document->bootBlock)) {
            m_virusAlertDocument = document->id;
            m_showVirusAlert = true;
        }
        if (document == m_activeDocument) {
            m_bootBlockWiring->ActiveDocumentChanged();
            // Zero makes an open validator stale on purpose: DrawDiskTools finds that it differs
            // from the active id on the next frame and validates the new partition, although the
            // document is the same one.
            m_validatedDocument = 0;
        }
    }
    UpdateDocumentViews(document, false);
}

// Called once a frame for partitioned images. It compares the document with the hard drives the
// machine has mounted and lets the service adjust info and the lock. An unset hardDriveMounts
// counts as no drives mounted.
void Application::UpdateHardfileDocumentRuntime(DiskDocument* document, DiskInfo& info)
{
    if (document == nullptr) return;
    const HardDriveMounts mounts = hardDriveMounts ? hardDriveMounts() : HardDriveMounts{};
    switch (m_documentService.FollowHardDrives(*document, mounts, info)) {
    case DocumentService::HardDriveLock::Unchanged: break;
    // The protection itself stays as it was, so a notice is enough. When it is taken or released,
    // ApplyDocumentWriteProtection sends the same notice and also sets the block editor.
    case DocumentService::HardDriveLock::ReasonChanged:
        m_documentService.NotifyChanged(document->id, DocumentNotice::Cause::Settings);
        break;
    case DocumentService::HardDriveLock::Locked:
    case DocumentService::HardDriveLock::Released: ApplyDocumentWriteProtection(document); break;
    }
}

// ---------------------------------------------------------------------------------------------
// Finalising, switching, refreshing

void Application::FinalizeMountedDocument(DiskDocument* document)
{
    // The protection is settled first, because ApplyDocumentWriteProtection below reads it back
    // from the handler and passes it on.
    if (document == nullptr) return;
    if (m_diskFindView != nullptr) m_diskFindView->Clear();
    // A file the host lets us read but not write opens write-protected; Save refuses it with a sentence.
    document->adf.SetWriteProtected(m_documentService.OpensWriteProtected(*document));
    AttachFileOperations(document);
    SetupDocumentCallbacks(document);
    ApplyDocumentWriteProtection(document);
    // Every opened image is looked up in the TOSEC catalogue in the background, never on the network.
    if (document->kind == DocumentKind::DiskImage)
        m_identities.Identify(document->id, document->path, MakeIdentifySource(document));
    // Its boot block against the boot-block database; a known virus raises the alert.
    if (document->kind == DocumentKind::DiskImage && m_bootBlockWiring &&
        m_bootBlockWiring->IdentifyDocument(document->adf, document->bootBlock)) {
        m_virusAlertDocument = document->id;
        m_showVirusAlert = true;
    }
}

// Chooses the bytes to identify a document by. Null is returned when the path names a regular
// file, which can be read from there. Otherwise a shared copy of the bytes is made, which the
// background work can hold on to after the document has closed or changed.
std::shared_ptr<const std::vector<uint8_t>> Application::MakeIdentifySource(const DiskDocument* document) const
{
    std::error_code ec;
    if (!document->path.empty() && std::filesystem::is_regular_file(document->path, ec)) return nullptr;
    // A download's path is a bare name: it is identified by the bytes as received, not the ADF made of them.
    if (!document->originalBytes.empty()) return std::make_shared<const std::vector<uint8_t>>(document->originalBytes);
    return std::make_shared<const std::vector<uint8_t>>(document->adf.GetImageContent());
}

std::string Application::IdentificationSummary() const
{
    return m_identities.Summary(m_activeDocument != nullptr ? m_activeDocument->id : 0);
}

// Connects the document's file list to the application, and needs that list to exist. The
// callbacks that concern this document hold its id and look it up when called, because a pointer
// could outlive the document; a lookup that finds nothing gives null, which the functions called
// here accept.
void Application::SetupDocumentCallbacks(DiskDocument* document)
{
    if (document == nullptr || !FileListOf(document->id)) return;
    ui::FileListView& list = *FileListOf(document->id);
    const uint32_t id = document->id;
    list.SetOnClose([this, id](uint32_t) { RequestCloseDocument(id); });
    list.SetOnToggleWriteProtect([this](uint32_t documentId, bool on) { SetDocumentWriteProtected(documentId, on); });
    list.SetOnPartitionSelected(
        [this, id](uint32_t, int partition) { SelectDocumentPartition(FindDocumentById(id), partition); });
    m_documentViewers.Attach(*document, FileListOf(id), [this, id] {
        if (DiskDocument* saved = FindDocumentById(id)) UpdateDocumentViews(saved, true);
    });
    SetupFileListActions(document);
}

void Application::RequestCloseDocument(uint32_t id)
{
    DiskDocument* document = FindDocumentById(id);
    if (document == nullptr) return;
    // The document becomes the active one before the question appears, so the user sees the disk
    // that is being asked about.
    if (document != m_activeDocument) SwitchActiveDocument(document);
    AskOrQueueClose(id);
}

// Closes nothing itself: a document either goes into the close queue or waits for an answer in the
// dialog. The discard callback looks the id up again, and a document that has gone in the meantime
// gives null, which the queue ignores.
void Application::AskOrQueueClose(uint32_t id)
{
    switch (CloseNeedOf(id)) {
    case DocumentService::CloseNeed::Unknown: return;
    case DocumentService::CloseNeed::CloseNow: QueueCloseDocument(FindDocumentById(id)); return;
    case DocumentService::CloseNeed::AskFirst:
        m_unsavedChangesDialog.Enqueue(
            UnsavedName(id), [this, id] { return SaveUnsaved(id); },
            [this, id] { QueueCloseDocument(FindDocumentById(id)); }, nullptr);
        return;
    }
}

std::vector<std::string> Application::OpenDocumentPaths() const
{
    std::vector<std::string> paths;
    for (const auto& document : m_documentService.Documents()) paths.push_back(document->path);
    return paths;
}

// Puts the document at this index of the list into DF0 and powers the machine on. False with an
// empty refusal means that the index is out of range or that there is no emulator; the other
// refusals carry a sentence. The checks come before the switch and the mount, so a refused run
// leaves the active document and DF0 as they were.
bool Application::RunDocumentAt(size_t index, std::string& refusal)
{
    refusal.clear();
    const auto& documents = m_documentService.Documents();
    if (index >= documents.size() || !m_emulatorView) return false;
    const uint32_t id = documents[index]->id;
    // A document in another drive stays there: DF0 keeps its disk and no machine starts.
    if (const int holder = m_emulatorView->DriveHoldingDocument(id, 0); holder >= 0) {
        refusal = ui::EmulatorView::HeldElsewhereRefusal(holder);
        Logger::Log(LogLevel::Warning, "Emulator: DF0: {}", refusal);
        return false;
    }
    if (refusal = ProgramDocumentRefusal(id); !refusal.empty()) {
        Logger::Log(LogLevel::Error, "Emulator: run refused: {}", refusal);
        return false;
    }
    SwitchActiveDocument(documents[index].get());
    MountDocumentToDrive(0, id);
    m_emulatorView->PowerOn();
    return true;
}

AdfHandler* Application::ActiveAdfHandler()
{
    if (m_activeDocument == nullptr || m_activeDocument->kind != DocumentKind::DiskImage) return nullptr;
    return &m_activeDocument->adf;
}

// Null is allowed and leaves the window without an active document. The outgoing document is still
// written to here, so it must exist: CloseDocument switches away before the service closes it.
void Application::SwitchActiveDocument(DiskDocument* document)
{
    if (document == m_activeDocument) return;
    // The block in view is kept with the outgoing document, so that coming back to it shows the
    // same place. This has to happen before ShowDocument below moves the editor.
    if (m_activeDocument != nullptr) m_activeDocument->lastHexViewBlock = m_blockEditor.GetCurrentBlock();
    m_activeDocument = document;
    ShowActiveDocumentInMaps();
    ui::BlockEditorWiring::ShowDocument(m_blockEditor, ActiveAdfHandler(),
                                        document != nullptr ? document->lastHexViewBlock : 0);
    if (document != nullptr && FileListOf(document->id)) {
        const std::string identity = FileListOf(document->id)->Identity();
        const uint32_t panel = m_panelDocking.PanelOf(identity);
        if (panel != 0) m_panelDocking.Select(panel, identity);
    }
}

void Application::SwitchActiveDocumentById(uint32_t id)
{
    DiskDocument* document = FindDocumentById(id);
    if (document == nullptr) return;
    SwitchActiveDocument(document);
    // Switching alone does nothing when the document is already active; asking for focus brings
    // its list forward in that case too.
    if (FileListOf(document->id)) FileListOf(document->id)->RequestFocus();
}

// The maps and the block editor show the active document, so they are reloaded for that one only;
// the file list is renewed whichever document is active. With keepBlock false the editor is given
// the document's lastHexViewBlock.
void Application::UpdateDocumentViews(DiskDocument* document, bool keepBlock)
{
    if (document == nullptr) return;
    if (document == m_activeDocument) ShowActiveDocumentInMaps();
    if (document == m_activeDocument && ActiveAdfHandler() != nullptr && document->adf.IsMounted())
        ui::BlockEditorWiring::ReloadDocument(m_blockEditor, document->adf, keepBlock, document->lastHexViewBlock);
    RefreshFileList(document);
}

void Application::RefreshFileList(DiskDocument* document)
{
    if (document == nullptr || !FileListOf(document->id)) return;
    ui::FileListView& list = *FileListOf(document->id);
    if (!document->path.empty()) list.SetFilename(ImageImport::FileNameOf(document->path));
    // The tree is built anew from the volume on each refresh, so entries added here, such as the
    // folder of deleted files, do not pile up.
    FileNode tree = document->adf.GetFileTree();
    std::vector<FileNode> deleted = document->adf.GetDeletedFiles();
    if (!deleted.empty()) {
        FileNode folder;
        folder.name = ui::kDeletedFilesName;
        folder.isDirectory = true;
        folder.isDeleted = true;
        // The folder exists only in this tree, so it gets the reserved key where a real directory
        // has the number of its header block.
        folder.headerBlock = ui::kDeletedFilesKey;
        folder.parentBlock = 0;
        folder.children = std::move(deleted);
        tree.children.push_back(std::move(folder));
    }
    // Known files show their types at once; the others are named on a worker and come with a frame.
    m_dataTypeTags.Tag(document->id, document->adf, tree);
    list.SetRoot(std::move(tree));
}

void Application::RetagFileList(uint32_t documentId)
{
    DiskDocument* document = FindDocumentById(documentId);
    ui::FileListView* list = FileListOf(documentId);
    if (document == nullptr || list == nullptr || document->kind != DocumentKind::DiskImage) return;
    // Only the tags are renewed, on the tree that the list already holds; neither the volume's
    // directory nor its deleted files are read again, as RefreshFileList would do.
    list->RetagEntries([&](FileNode& root) { m_dataTypeTags.Tag(documentId, document->adf, root); });
}

void Application::ApplyDocumentWriteProtection(DiskDocument* document)
{
    // A host folder has no image whose protection could be shown here; its own read-only state is
    // read from hostDirectory in HostFolderInfo.
    if (document == nullptr || document->kind == DocumentKind::HostDirectory) return;
    const bool wp = document->adf.IsWriteProtected();
    if (document == m_activeDocument) m_blockEditor.SetReadOnly(wp);
    // Its file list reads the protection and what it allows from the document.
    m_documentService.NotifyChanged(document->id, DocumentNotice::Cause::Settings);
}

void Application::SetDocumentWriteProtected(uint32_t id, bool writeProtected)
{
    // When the service declines the change, neither the editor nor the drives are touched, so they
    // do not drift from the document.
    if (!m_documentService.SetWriteProtected(id, writeProtected)) return;
    if (m_activeDocument != nullptr && m_activeDocument->id == id) m_blockEditor.SetReadOnly(writeProtected);
    // One document in two drives stays protected alike in both.
    if (m_emulatorView) {
        for (int drive = 0; drive < 4; ++drive) {
            const ui::EmulatorView::DriveState& state = m_emulatorView->GetDriveState(drive);
            // A live drive keeps its own protection, whatever document it last held.
            if (m_emulatorView->GetEmulator().IsBridgeDrive(static_cast<unsigned>(drive))) continue;
            // A drive is told only when its flag differs. With one document in DF0 and DF2,
            // unlocking it in one place unlocks both, and a drive that already agrees is left
            // alone.
            if (state.hasDisk && state.documentId == id && state.writeProtected != writeProtected)
                m_emulatorView->SetDriveWriteProtect(drive, writeProtected);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Saving

bool Application::SaveDocument(uint32_t id)
{
    DiskDocument* document = FindDocumentById(id);
    if (document == nullptr) return true;  // closed meanwhile: nothing left to save
    std::string message;
    switch (m_documentService.Save(id, message)) {
    case DocumentService::SaveOutcome::Saved: return true;
    // The service has no file it can write this document to, so the user is asked for one;
    // cancelling the chooser comes back as false.
    case DocumentService::SaveOutcome::NeedsNewFile: return SaveDocumentAs(id);
    case DocumentService::SaveOutcome::Failed:
        // A host folder has nothing to save; that is no failure a person must be told about.
        if (document->kind == DocumentKind::DiskImage) ShowError(message);
        return false;
    case DocumentService::SaveOutcome::ChangedOnDisk: AskAboutChangedFile(id, document->path); return false;
    }
    return false;
}

bool Application::SaveAdf()
{
    return m_activeDocument != nullptr && SaveDocument(m_activeDocument->id);
}

void Application::AskAboutChangedFile(uint32_t id, const std::string& path)
{
    m_fileChangedDialog.Ask(path, [this, id, path](ui::FileChangedDialog::Choice choice) {
        DiskDocument* document = FindDocumentById(id);
        // The answer may come much later. If the document was closed or saved under another name
        // since, the question was about a file that is no longer its own, and the answer is
        // dropped.
        if (document == nullptr || document->path != path) return;
        switch (choice) {
        case ui::FileChangedDialog::Choice::Overwrite: {
            std::string error;
            if (!m_documentService.SaveOverwritingChanges(id, error)) ShowError(error);
            break;
        }
        case ui::FileChangedDialog::Choice::SaveAs: SaveDocumentAs(id); break;
        case ui::FileChangedDialog::Choice::Cancel: Logger::Log(LogLevel::Info, "Save cancelled: {}", path); break;
        }
    });
}

bool Application::SaveAdfAs()
{
    return m_activeDocument != nullptr && SaveDocumentAs(m_activeDocument->id);
}

bool Application::SaveDocumentAs(uint32_t id)
{
    const DiskDocument* document = FindDocumentById(id);
    if (document == nullptr) return false;
    if (document->kind == DocumentKind::HostDirectory) {
        Logger::Log(LogLevel::Info, "Save As is not applicable to host-directory documents; changes are immediate");
        return false;
    }
    const ui::FileDialogResult result = ui::FileDialog::Run(ui::FileDialog::Kind::SaveAdf, nullptr, document->path);
    // The native chooser takes the keyboard while it is open, so ImGui may miss the release of the
    // keys that opened it; clearing them keeps a shortcut such as Ctrl+S from seeming held down
    // afterwards.
    if (ImGui::GetCurrentContext() != nullptr) ImGui::GetIO().ClearInputKeys();
    switch (result.status) {
    case ui::FileDialogResult::Status::Chosen: break;
    case ui::FileDialogResult::Status::Cancelled: Logger::Log(LogLevel::Info, "Save As cancelled."); return false;
    case ui::FileDialogResult::Status::Failed:
    case ui::FileDialogResult::Status::Unavailable:
        Logger::Log(LogLevel::Error, "NFD Error: {}", result.error);
        return false;
    }
    // The chooser may have run a while: the document may be gone.
    if (FindDocumentById(id) == nullptr) return false;
    // Copied, because a successful SaveAs moves the document to the new path, and
    // TakeZevrokAfterSaveAs needs to know both.
    const std::string before = document->path;
    std::string error;
    if (!m_documentService.SaveAs(id, result.path, error)) {
        ShowError(error);
        return false;
    }
    TakeZevrokAfterSaveAs(before, result.path);
    return true;
}

// Writes unsaved work into the profile's folder without asking and returns the paths of the files
// written. A failure is logged and the loop goes on to the next document, so one that cannot be
// written does not cost the others. OfferKeptDocuments lists the same folder later.
std::vector<std::string> Application::KeepUnsavedDocuments()
{
    std::vector<std::string> kept;
    const std::vector<uint32_t> ids = UnsavedDocumentIds();
    if (ids.empty()) return kept;
    const std::filesystem::path folder = ProfilePath("unsaved");
    const KeptDocuments keptFolder(folder);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        Logger::Log(LogLevel::Error, "Unsaved documents: cannot make {}: {}", folder.string(), ec.message());
        return kept;
    }
    for (const uint32_t id : ids) {
        DiskDocument* document = FindDocumentById(id);
        if (document == nullptr) continue;
        // filename() drops a directory part in the display name, so that the copy lands inside the
        // folder.
        const std::filesystem::path name = std::filesystem::path(document->DisplayName()).filename();
        // The keys first: keeping the image moves the document to its copy, which the keys' file
        // follows no more.
        if (ZevrokUnsaved(id)) {
            const std::shared_ptr<ZevrokPack> pack = m_zevrokDocument.Pack();
            const std::filesystem::path keys = std::filesystem::path(pack->path).filename();
            // FreeName is asked for each file anew, so that two documents with the same name do
            // not share one target.
            const std::filesystem::path target = keptFolder.FreeName(keys.stem().string(), keys.extension().string());
            std::string error;
            if (pack->WriteTo(target.string(), &error)) {
                Logger::Log(LogLevel::Warning, "Unsaved documents: kept the unsaved keys of '{}' as {}", name.string(),
                            target.string());
                kept.push_back(target.string());
            } else {
                Logger::Log(LogLevel::Error, "Unsaved documents: could not keep the keys of '{}': {}", name.string(),
                            error);
            }
        }
        // A document may be in the list for its keys alone; with no changes to the image itself
        // there is nothing more to write.
        if (document->kind != DocumentKind::DiskImage || !document->HasUnsavedChanges()) continue;
        std::string extension = ImageImport::LowerExtension(name.string());
        // Names ending in .hdf or .adz keep their extension and others become .adf: Tools.adz
        // stays .adz, while a document named "Untitled" without an extension is written as an
        // .adf.
        if (extension != ".hdf" && extension != ".adz") extension = ".adf";
        const std::filesystem::path target = keptFolder.FreeName(name.stem().string(), extension);
        std::string error;
        if (m_documentService.SaveAs(id, target.string(), error)) {
            Logger::Log(LogLevel::Warning, "Unsaved documents: kept the unsaved '{}' as {}", name.string(),
                        target.string());
            kept.push_back(target.string());
        } else {
            Logger::Log(LogLevel::Error, "Unsaved documents: could not keep '{}': {}", name.string(), error);
        }
    }
    return kept;
}

// Offers each kept copy once. Names already offered are remembered in the preferences: names whose
// file has gone are struck off, copies already named there are left out, and the rest are shown
// and recorded. With a.adf and b.adf recorded and b.adf and c.adf in the folder, only c.adf is
// offered.
void Application::OfferKeptDocuments()
{
    const KeptDocuments kept(ProfilePath("unsaved"));
    std::vector<KeptCopy> copies = kept.List();
    std::vector<std::string>& offered = m_userPreferences.prefs.keptCopiesOffered;
    const size_t offeredBefore = offered.size();
    // Copies gone from the folder need no record.
    offered.erase(std::remove_if(offered.begin(), offered.end(),
                                 [&](const std::string& name) {
                                     return std::none_of(copies.begin(), copies.end(), [&](const KeptCopy& copy) {
                                         return copy.path.filename().string() == name;
                                     });
                                 }),
                  offered.end());
    copies.erase(std::remove_if(copies.begin(), copies.end(),
                                [&](const KeptCopy& copy) {
                                    return std::find(offered.begin(), offered.end(), copy.path.filename().string()) !=
                                           offered.end();
                                }),
                 copies.end());
    for (const KeptCopy& copy : copies) {
        Logger::Log(LogLevel::Warning, "Unsaved documents: '{}' was kept at {} as {}", copy.document, copy.keptAt,
                    copy.path.string());
        offered.push_back(copy.path.filename().string());
    }
    // The size alone does not show every change: in the example of a.adf and c.adf one name goes
    // and one comes, so the count stays 2, and the new copy is what causes the save.
    if (offered.size() != offeredBefore || !copies.empty()) m_userPreferences.Save();
    if (copies.empty()) return;

    m_keptDocumentsDialog.onOpen = [this](const std::string& path) {
        Logger::Log(LogLevel::Info, "Unsaved documents: opening the kept copy {}", path);
        OpenImage(path);
        // The copy stays in the folder until the user discards it: the next start offers it again.
        const std::string name = std::filesystem::path(path).filename().string();
        // The name is taken off the record, and the preferences are written only if it was there.
        if (std::erase(m_userPreferences.prefs.keptCopiesOffered, name) > 0) m_userPreferences.Save();
        HoldOnboardingForKeptCopy();
    };
    // kept is captured by value, as it is local to this call and the dialog uses it long after.
    // The record of offered names is not touched here: the next call strikes off the name once the
    // file is gone.
    m_keptDocumentsDialog.onDiscard = [kept](const std::filesystem::path& path, std::string& error) {
        if (!kept.Discard(path, error)) {
            Logger::Log(LogLevel::Error, "Unsaved documents: {}", error);
            return false;
        }
        Logger::Log(LogLevel::Info, "Unsaved documents: discarded the kept copy {}", path.string());
        return true;
    };
    m_keptDocumentsDialog.onShowFolder = [folder = kept.Folder().string()] {
        ui::UrlOpener::Global().OpenFolder(folder);
    };
    m_keptDocumentsDialog.Offer(std::move(copies), kept.Folder().string());
}

void Application::TakeZevrokAfterSaveAs(const std::string& before, const std::string& after)
{
    // Saving onto the same path leaves the keys' document where it belongs, so there is nothing to
    // follow.
    if (!PrivateFeaturesFlag() || before == after) return;
    const std::string ext = ImageImport::LowerExtension(after);
    if (ext == ".hdf" || ext == ".hdz") return;
    // Read before anything is opened or followed, since both may change which disk the keys'
    // document belongs to.
    const bool heldHere = m_zevrokDocument.DiskPath() == before;
    const std::shared_ptr<ZevrokPack>& held = m_zevrokDocument.Pack();
    // Keys not yet saved are never thrown away by a save of the disk: they go on with it, and a
    // document beside the new file is read on its next open.
    if (held && held->dirty) {
        if (heldHere) m_zevrokDocument.Follow(before, after);
        Logger::Log(LogLevel::Info,
                    "Zevrok: the unsaved keys of {} stay open; the disk's new folder is looked at "
                    "on its next open",
                    held->path);
        return;
    }
    // Saved beside a production document, the disk is that production's, as when it is opened there.
    if (heldHere || ZevrokPack::FindSibling(after)) m_zevrokDocument.Open(after);
}

// ---------------------------------------------------------------------------------------------
// Closing

void Application::QueueCloseDocument(DiskDocument* document)
{
    if (document == nullptr) return;
    if (std::find(m_pendingClose.begin(), m_pendingClose.end(), document) == m_pendingClose.end()) {
        m_pendingClose.push_back(document);
    }
}

// Takes a document out of everything that refers to it, and only then lets the service destroy it.
// The pointer is dead once Close returns, so a new step that needs the document belongs above that
// call.
void Application::CloseDocument(DiskDocument* document)
{
    if (document == nullptr || !m_documentService.Contains(document)) return;
    // Its viewers may hold its volume for saving: they go first.
    m_documentViewers.Detach(*document, FileListOf(document->id));
    // A folder the running machine has as a hard drive goes with the machine that uses it.
    if (document->kind == DocumentKind::HostDirectory && document->hostDirectory && m_emulatorView &&
        m_emulatorView->IsRunning()) {
        const std::filesystem::path folder = document->hostDirectory->CanonicalPath();
        if (m_emulatorView->GetEmulator().HostMounts().EffectiveDeviceForFolder(folder)) {
            Logger::Log(LogLevel::Info, "Closing host directory '{}' stops its active emulator session",
                        folder.string());
            m_emulatorView->Stop();
        }
    }
    // A drive must not go on writing into a document that no longer exists.
    EjectDocumentFromDrives(document->id);
    if (m_activeDocument == document) {
        const auto& documents = m_documentService.Documents();
        DiskDocument* next = nullptr;
        // The last document takes over, or the first when the last is the one closing. Of A, B and
        // C, closing B or A shows C, and closing C shows A. When it is the only document, next
        // stays null.
        if (documents.size() > 1)
            next = documents.back().get() != document ? documents.back().get() : documents.front().get();
        SwitchActiveDocument(next);
    }
    // A close queued twice by different roads must not reach a destroyed document.
    m_pendingClose.erase(std::remove(m_pendingClose.begin(), m_pendingClose.end(), document), m_pendingClose.end());
    // Its tracker document goes with it (unsaved keys were asked about or thrown away by force), and so
    // does a read for it, unless the same file stays open in another document, as when a load replaces
    // it by itself. The document or read of another disk, such as the one replacing it, stays.
    const bool zevrokStays =
        std::any_of(m_documentService.Documents().begin(), m_documentService.Documents().end(),
                    [&](const auto& other) { return other.get() != document && other->path == document->path; });
    // Done while the document still exists, because its path is needed. When a file is read again
    // in its own place, the new document has the same path and the keys stay open.
    if (!zevrokStays) m_zevrokDocument.CloseFor(document->path);
    m_documentService.Close(document->id);
    Logger::Log(LogLevel::Info, "ADF file closed");
}

void Application::CloseAdf()
{
    if (m_activeDocument == nullptr) return;
    // A close without a question happens at once (the menu's road); one with waits for the answer.
    if (CloseNeedOf(m_activeDocument->id) == DocumentService::CloseNeed::CloseNow)
        CloseDocument(m_activeDocument);
    else
        AskOrQueueClose(m_activeDocument->id);
}

void Application::CloseAllAdf()
{
    // AskOrQueueClose only queues or asks, so the list keeps its shape during the loop.
    for (const auto& owned : m_documentService.Documents()) AskOrQueueClose(owned->id);
}

void Application::ProcessPendingCloses()
{
    std::vector<DiskDocument*> queue;
    // The queue is swapped out first: CloseDocument erases from m_pendingClose, which would upset
    // a loop over that same vector. A close queued meanwhile waits for the next call.
    queue.swap(m_pendingClose);
    for (DiskDocument* document : queue) {
        // Only documents still in the list: an earlier entry's close may have taken a later one.
        if (m_documentService.Contains(document)) CloseDocument(document);
    }
}

// ---------------------------------------------------------------------------------------------
// Lookups

DiskDocument* Application::FindDocumentById(uint32_t id) const
{
    // Null when the id is not open. Callbacks keep ids and come back here, so this is where they
    // learn that a document has gone.
    return m_documentService.Find(id);
}

// Walks the file lists, since the identity is held by the list and not by the document. Null when
// no list has it.
DiskDocument* Application::FindDocumentByIdentity(const std::string& identity) const
{
    for (const auto& [id, list] : m_fileLists) {
        if (list->Identity() == identity) return FindDocumentById(id);
    }
    return nullptr;
}

std::vector<ui::DiskDocumentInfo> Application::GetDiskDocumentInfos() const
{
    std::vector<ui::DiskDocumentInfo> infos;
    for (const auto& document : m_documentService.Documents()) {
        ui::DiskDocumentInfo info;
        info.id = document->id;
        info.displayName = document->DisplayName();
        info.isActive = document.get() == m_activeDocument;
        info.loadedInEmulator = false;
        info.driveIndex = -1;
        // The first drive that holds it (the Floppy Drives window marks it there and keeps it out of
        // the others).
        for (int drive = 0; m_emulatorView && drive < 4 && info.driveIndex < 0; ++drive) {
            const ui::EmulatorView::DriveState& state = m_emulatorView->GetDriveState(drive);
            if (state.hasDisk && state.documentId == document->id) info.driveIndex = drive;
        }
        info.loadedInEmulator = m_emulatorView && m_emulatorView->IsDocumentLoaded(document->id);
        const ui::FileListView* list = FileListOf(document->id);
        // An image whose list carries a short-image notice is not reported as partitioned, even
        // when its handler says so.
        info.isPartitioned = document->kind == DocumentKind::DiskImage && document->adf.IsPartitionedDevice() &&
                             (list == nullptr || list->ShortImageNotice().empty());
        infos.push_back(std::move(info));
    }
    return infos;
}

std::string Application::GetActiveDocumentDisplayName() const
{
    if (m_activeDocument == nullptr) return {};
    return m_activeDocument->DisplayName();
}

// ---------------------------------------------------------------------------------------------
// Once a frame

DiskInfo Application::HostFolderInfo(const DiskDocument& document) const
{
    const HostDirectoryDocument& folder = *document.hostDirectory;
    std::optional<HostFolderSummary::Drive> drive;
    if (folder.Device() && m_emulatorView) {
        const HostMountDevice device = *folder.Device();
        const HostMountService& mounts = m_emulatorView->GetEmulator().HostMounts();
        const HostDirectoryMount& configured = mounts.configuredMounts[static_cast<size_t>(device)];
        std::error_code error;
        drive.emplace();
        drive->name = HostMountDeviceName(device);
        drive->state = static_cast<int32_t>(mounts.GetRuntimeState(device));
        // The device may have been given another folder since, so the figures below are shown only
        // when it is enabled, is backed by a directory and leads to this folder. With an
        // error_code, equivalent() returns false for a path that is gone instead of throwing.
        drive->sameFolder = configured.enabled && configured.backingType == HostMountBacking::Directory &&
                            std::filesystem::equivalent(configured.path, folder.CanonicalPath(), error);
        if (drive->sameFolder) {
            const HostMountActivityRecord& record = mounts.activity[static_cast<size_t>(device)];
            drive->reads = record.bytesRead;
            drive->writes = record.bytesWritten;
            drive->activity =
                static_cast<int32_t>(mounts.GetRecentActivityStatus(device, std::chrono::steady_clock::now()));
        }
    }
    const std::string label = folder.VolumeLabel();
    DiskInfo info =
        HostFolderSummary::Make(folder.CanonicalPath(), label, folder.IsReadOnly(), drive ? &*drive : nullptr);
    if (document.changedSinceSession) info.contentNotice = "Directory contents changed since this session was saved.";
    return info;
}

// Hands each file list its state for this frame. A docked list only stores it, as the panel draws
// the body; an undocked one draws itself here. Closing goes through RequestCloseDocument, which
// queues or asks, so the documents being walked stay in place.
void Application::RunFrameDrawDocuments()
{
    for (const auto& owned : m_documentService.Documents()) {
        DiskDocument* document = owned.get();
        ui::FileListView* shown = FileListOf(document->id);
        if (shown == nullptr) continue;
        ui::FileListView& list = *shown;
        DiskInfo info;
        if (document->kind == DocumentKind::HostDirectory) {
            // A folder document without its hostDirectory is still shown, with an empty DiskInfo.
            if (document->hostDirectory) info = HostFolderInfo(*document);
        } else {
            info = document->adf.GetDiskInfo();
            // Runs before the list gets info, as the hard-drive check can still change it.
            if (document->adf.IsPartitionedDevice()) UpdateHardfileDocumentRuntime(document, info);
        }
        const bool unsaved = document->HasUnsavedChanges();
        const std::string identity = list.Identity();
        if (m_panelDocking.IsDocked(identity)) {
            // The panel draws the body when its tab is selected; a tab's close button comes back here.
            list.SetFrameState(info, unsaved, m_toolbarScale);
            if (list.TakeFocusRequest()) m_panelDocking.Select(m_panelDocking.PanelOf(identity), identity);
            if (list.TakeCloseRequest()) RequestCloseDocument(document->id);
        } else {
            list.Draw(info, unsaved, m_toolbarScale);
        }
    }
}

}  // namespace vsl::core
