// The application's host-folder documents: opening a folder (or reopening the document that shows
// it), building the tree its file list shows, the periodic refresh and the file list's actions.

#include "app/Application.h"
#include "app/HostFolderActions.h"
#include "app/HostFolderTransfer.h"
#include "app/services/Logger.h"
#include "core/disk/HostFolderTree.h"
#include "ui/disk/FileListFormat.h"
#include "ui/disk/FileListView.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>
#include <utility>

namespace vsl::core {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kHostRefreshInterval{1};

// Whole trees made by a host folder's scanning worker come sorted in the order its list shows.
void OrderTreesLike(HostDirectoryDocument& folder, const std::vector<ui::FileListSortKey>& keys)
{
    folder.SetTreeOrder([keys](FileNode& root) { ui::SortFileNodes(root.children, keys); });
}

// What a host folder's scans name the data types of its files with: a copy of the descriptors,
// since the scans read the files on a worker.
HostDirectoryDocument::DataTypeIdentifier DataTypesOf(const DataTypeManager& types)
{
    auto shared = std::make_shared<const DataTypeManager>(types);
    return [shared](std::span<const uint8_t> bytes) {
        DataTypeResult result = shared->Identify(bytes);
        return std::make_pair(std::move(result.name), std::move(result.group));
    };
}

}  // namespace

bool Application::OpenHostDirectoryDocument(const std::string& path, bool readOnly,
                                            std::optional<HostMountDevice> device, const std::string& volumeLabel)
{
    std::error_code ec;
    const fs::path canonical = fs::canonical(fs::path(path), ec);
    if (ec) {
        Logger::Log(LogLevel::Error, "Unable to open host directory '{}': {}", path, ec.message());
        return false;
    }

    for (const auto& owned : m_documentService.Documents()) {
        DiskDocument* document = owned.get();
        if (document->kind != DocumentKind::HostDirectory || !document->hostDirectory ||
            document->hostDirectory->CanonicalPath() != canonical) {
            continue;
        }
        std::string error;
        if (!document->hostDirectory->OpenInBackground(canonical, readOnly, error, device, volumeLabel)) {
            Logger::Log(LogLevel::Error, "Unable to update host directory document '{}': {}", path, error);
            return false;
        }
        m_documentService.NotifyChanged(document->id, DocumentNotice::Cause::Settings);
        document->hostListingShown = 0;  // the root's name may change with the label: built anew
        UpdateHostDirectoryDocument(document);
        SwitchActiveDocument(document);
        if (FileListOf(document->id)) FileListOf(document->id)->RequestFocus();
        return true;
    }

    std::string error;
    std::unique_ptr<DiskDocument> document = m_documentService.MakeHostFolder(
        path, readOnly, device, volumeLabel, error, [this](HostDirectoryDocument& folder) {
            folder.SetDataTypeIdentifier(DataTypesOf(m_dataTypes));
            OrderTreesLike(folder, ui::FileListView::InitialOrder());
        });
    if (!document) {
        Logger::Log(LogLevel::Error, "Unable to open host directory '{}': {}", path, error);
        return false;
    }
    // The id is taken only now (by the service): a folder that failed to open leaves no trace, not
    // even a used id.
    document->nextHostRefresh = m_now() + kHostRefreshInterval;
    DiskDocument* added = AddDocument(std::move(document));
    if (ui::FileListView* list = FileListOf(added->id))
        list->SetFilename(canonical.filename().empty() ? canonical.string() : canonical.filename().string());
    if (!path.empty()) m_userPreferences.AddRecentDirectory(path);
    Logger::Log(LogLevel::Info, "Opened host directory document '{}' ({})", path,
                readOnly ? "read-only" : "read-write");
    return true;
}

void Application::UpdateHostDirectoryDocument(DiskDocument* document)
{
    if (document == nullptr || document->kind != DocumentKind::HostDirectory || !document->hostDirectory ||
        !FileListOf(document->id)) {
        return;
    }
    HostDirectoryDocument& folder = *document->hostDirectory;
    if (!folder.HasDataTypeIdentifier()) folder.SetDataTypeIdentifier(DataTypesOf(m_dataTypes));
    OrderTreesLike(folder, FileListOf(document->id)->OrderForNewTrees());
    // The list changes in place when it shows the listing the installed one was compared with, or
    // takes the whole tree (made by the scanning worker for a first listing). Data types come with
    // the listing, read on that worker.
    HostFolderTree::Update update =
        HostFolderTree::Follow(folder, document->hostListingShown, document->hostEntryPaths);
    if (update.kind == HostFolderTree::Update::Kind::Changes)
        FileListOf(document->id)->ApplyChanges(update.changes);
    else if (update.kind == HostFolderTree::Update::Kind::Whole)
        FileListOf(document->id)->ReplaceRootKeepingSelection(std::move(update.root));
    m_documentService.NotifyChanged(document->id, DocumentNotice::Cause::Settings);
    document->hostListingShown = folder.Current().serial;
}

void Application::RefreshHostDirectories()
{
    const auto now = m_now();
    for (const auto& owned : m_documentService.Documents()) {
        DiskDocument* document = owned.get();
        if (document->kind != DocumentKind::HostDirectory || !document->hostDirectory) continue;
        HostDirectoryDocument& folder = *document->hostDirectory;
        if (folder.IsAvailable() && now >= document->nextHostRefresh) {
            folder.RequestRefresh();
            document->nextHostRefresh = now + kHostRefreshInterval;
        }
        folder.ApplyPendingRefresh();
        // The list follows whenever another listing was installed, also by a request that found a
        // finished scan and installed it itself; a listing with nothing new changes nothing.
        if (folder.Current().serial != document->hostListingShown) UpdateHostDirectoryDocument(document);
        if (ui::FileListView* list = FileListOf(document->id)) {
            list->SetProgressLine(m_hostJobs.ProgressLine(document->id));
            // A folder that went away (or a session's that is not there) says so above its last
            // listing, with "Locate...".
            UpdateDocumentBanner(*document, *list);
        }
    }
}

void Application::ChooseHostDirectoryToMount(int drive)
{
    m_openFileChooser.ChooseFolder([this, drive](const std::string& path) { MountHostDirectory(drive, path); });
}

void Application::MountHostDirectory(int drive, const std::string& path)
{
    if (drive != 0 && drive != 1) return;
    if (path.empty()) {
        ChooseHostDirectoryToMount(drive);
        return;
    }
    const HostMountDevice device = drive == 0 ? HostMountDevice::DH0 : HostMountDevice::DH1;
    if (!OpenHostDirectoryDocument(path, false, device, std::string())) {
        ShowError("Could not open the folder '" + path + "' as a document.");
    }
}

void Application::SetupHostDirectoryCallbacks(DiskDocument* document)
{
    if (document == nullptr || !FileListOf(document->id)) return;
    ui::FileListView& list = *FileListOf(document->id);
    const uint32_t id = document->id;
    list.SetOnLocate([this](uint32_t documentId) { LocateHostFolder(documentId); });
    list.SetOnDownloadRetry([this](uint32_t documentId) { RetryHostFolder(documentId); });
    // Each action finds the document again by id: the list may outlive a callback's frame. While a
    // copy into or out of the folder runs, its actions are refused.
    const auto withDocument = [this, id](const std::function<void(DiskDocument&)>& action) {
        DiskDocument* found = FindDocumentById(id);
        if (found == nullptr || !found->hostDirectory) return;
        const std::string busy = m_hostJobs.Refusal(id, HostFolderTree::RootName(*found->hostDirectory));
        if (!busy.empty()) {
            ShowError(busy);
            return;
        }
        action(*found);
    };
    list.SetOnImportFile([this, withDocument](uint32_t folder) {
        withDocument([&](DiskDocument& target) {
            if (target.hostEntryPaths.count(folder) == 0) return;
            // The folder may have become busy while the chooser was open.
            m_openFileChooser.Choose([this, folder, withDocument](const std::string& path) {
                withDocument([&](DiskDocument& chosenFor) {
                    HostFolderActions::Import(chosenFor, folder, {path}, HostRebuild(), &m_hostJobs,
                                              [this](uint32_t documentId) { return FindDocumentById(documentId); });
                });
            });
        });
    });
    list.SetOnCreateDir([this, withDocument](uint32_t folder, const std::string& name) {
        withDocument([&](DiskDocument& target) {
            const std::string refused = HostFolderActions::CreateFolder(target, folder, name, HostRebuild());
            if (!refused.empty()) ShowError(refused);
        });
    });
    list.SetOnRenameFile(
        [this, withDocument](uint32_t, uint32_t number, const std::string&, const std::string& newName) {
            withDocument([&](DiskDocument& target) {
                const std::string refused = HostFolderActions::Rename(target, number, newName, HostRebuild());
                if (!refused.empty()) ShowError(refused);
            });
        });
    list.SetOnDeleteFiles([this, withDocument](const ui::EntryPairs& entries) {
        withDocument([&](DiskDocument& target) { HostFolderActions::Delete(target, entries, HostRebuild()); });
    });
    // A host folder has nothing unsaved: the close is queued at once.
    list.SetOnClose([this, id](uint32_t) { QueueCloseDocument(FindDocumentById(id)); });
    SetupCrossDocumentTransfer(document);
    list.SetOnMoveFiles([this, withDocument](const ui::MoveList& moves) {
        withDocument([&](DiskDocument& target) { HostFolderActions::Move(target, moves, HostRebuild()); });
    });
}

std::function<void(DiskDocument&)> Application::HostRebuild()
{
    return [this](DiskDocument& document) { UpdateHostDirectoryDocument(&document); };
}

int Application::TransferWithHostFolder(uint32_t sourceId, const std::vector<uint32_t>& numbers,
                                        DiskDocument* destination, uint32_t destinationFolder, bool copy)
{
    DiskDocument* source = FindDocumentById(sourceId);
    if (source == nullptr || destination == nullptr) return 0;
    HostFolderTransfer::Hooks hooks;
    hooks.showError = [this](const std::string& message) { ShowError(message); };
    hooks.imageChanged = [this](DiskDocument* document) { UpdateDocumentViews(document, false); };
    hooks.hostChanged = [this](DiskDocument* document) { UpdateHostDirectoryDocument(document); };
    hooks.hostTree = [this](DiskDocument* document) -> const FileNode* {
        const ui::FileListView* list = document != nullptr ? FileListOf(document->id) : nullptr;
        return list != nullptr ? &list->Root() : nullptr;
    };
    hooks.jobs = &m_hostJobs;
    hooks.findDocument = [this](uint32_t id) { return FindDocumentById(id); };
    return HostFolderTransfer::Transfer(*source, numbers, *destination, destinationFolder, copy, hooks);
}

}  // namespace vsl::core
