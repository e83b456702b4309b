// What a disk image's file list does with the user's actions: rename, folders, delete, scrub,
// protection bits, restore, moves within the image, and copies and moves between documents (drop
// and paste); plus the main menu's questions and triggers on the active document's list.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "ui/disk/BlockEditorWiring.h"
#include "ui/disk/FileListFormat.h"
#include "ui/disk/FileListView.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

namespace vsl::core {

namespace {

// Binds a file list's callbacks to changes on the volume inside its document. A callback keeps the
// document's id, looks the document up when it fires, makes the change through the document's adf
// or fileOps, then logs the outcome, shows failures in the error box and refreshes the views.
// Restoring is different: it only queues the id in m_refreshViewsOf, and DrawActiveFileListDialogs
// empties that queue before it draws. Write protection is tested in one shared helper that also
// tells the user. The menu's triggers and questions go to the active document's list and do
// nothing, or answer false, when there is none.
std::string NameOfPath(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    // A path ending in a separator, such as "disks/", has an empty filename part, so the whole
    // path is returned and the message still names something.
    return name.empty() ? path : name;
}

}  // namespace

void Application::SetupFileListActions(DiskDocument* document)
{
    // The list must already exist for this document, since the callbacks are stored in it. A
    // document that is not a disk image gets none of them, nor the transfer callbacks set at the
    // end.
    if (document == nullptr || !FileListOf(document->id) || document->kind != DocumentKind::DiskImage) return;
    ui::FileListView& list = *FileListOf(document->id);
    const uint32_t id = document->id;
    // Every callback finds its document again by id: a callback may run after the document closed.
    auto withDocument = [this, id](auto&& action) {
        // A document closed in the meantime makes the action a silent no-op. The lambda holds the
        // id by value and is copied into the callbacks, so it outlives this function.
        if (DiskDocument* doc = FindDocumentById(id)) action(*doc);
    };

    list.SetOnRenameFile(
        [withDocument, this](uint32_t parent, uint32_t key, const std::string& oldName, const std::string& newName) {
            // Capturing by reference is sound here because withDocument runs the action before it
            // returns.
            withDocument([&](DiskDocument& doc) {
                std::string error;
                if (RefuseIfWriteProtected(doc, "rename")) return;
                // The volume's names are ISO 8859-1; the error box and the log show UTF-8, as the
                // volume's sentences naming them already are.
                const std::string shownOld = ui::DisplayText(oldName);
                const std::string shownNew = ui::DisplayText(newName);
                // The volume gets the names exactly as the list passed them, not the display
                // forms: an é is one byte in ISO 8859-1 but two in UTF-8, so a display form would
                // not match the stored name.
                if (!doc.adf.RenameFile(parent, key, oldName, newName, error)) {
                    Logger::Log(LogLevel::Error, "Failed to rename '{}' to '{}'", shownOld, shownNew);
                    ShowError(fmt::format("Could not rename '{}' to '{}'.\n{}", shownOld, shownNew, error));
                    return;
                }
                Logger::Log(LogLevel::Info, "Renamed '{}' to '{}'", shownOld, shownNew);
                UpdateDocumentViews(&doc, true);
            });
        });
    list.SetOnCreateDir([withDocument, this](uint32_t parent, const std::string& name) {
        withDocument([&](DiskDocument& doc) { CreateDirectoryIn(doc, parent, name); });
    });
    list.SetOnDeleteFiles([withDocument, this](const ui::EntryPairs& entries) {
        withDocument([&](DiskDocument& doc) { DeleteFilesIn(doc, entries); });
    });
    list.SetOnScrubFiles([withDocument, this](const ui::EntryPairs& entries) {
        withDocument([&](DiskDocument& doc) { ScrubFilesIn(doc, entries); });
    });
    list.SetOnSetPermissions([withDocument, this](const std::vector<uint32_t>& keys, int bits) {
        withDocument([&](DiskDocument& doc) {
            size_t done = 0;
            size_t failed = 0;
            std::string firstReason;
            // One failing entry does not stop the rest, so a batch can end partly applied. The
            // successes are refreshed and the failures reported separately below.
            for (uint32_t key : keys) {
                std::string reason;
                if (doc.adf.SetPermissions(key, bits, &reason)) {
                    ++done;
                } else {
                    Logger::Log(LogLevel::Error, "Failed to set permissions for sector {}", key);
                    // The post-increment makes this true for the first failure only, so its reason
                    // is the one the box shows.
                    if (failed++ == 0) firstReason = reason;
                }
            }
            if (done > 0) {
                if (keys.size() == 1)
                    Logger::Log(LogLevel::Info, "Permissions set for sector {}", keys.front());
                else
                    Logger::Log(LogLevel::Info, "Permissions set for {} items", done);
                UpdateDocumentViews(&doc, true);
            }
            if (failed > 0) {
                Logger::Log(LogLevel::Error, "Failed to set permissions for {} items", failed);
                // Protection is looked at only after a failure. If it is on, the helper has
                // already shown its own box with the unlock hint, and the entry's reason is not
                // shown over it. Otherwise three failures give the first reason followed by "...
                // and 2 more."
                if (!RefuseIfWriteProtected(doc, "set permissions"))
                    ShowError(failed == 1 ? firstReason : fmt::format("{}\n... and {} more.", firstReason, failed - 1));
            }
        });
    });
    // The list needs a success flag back, which withDocument cannot return, so the document is
    // looked up here directly.
    list.SetOnRestoreFile([this, id](uint32_t key) {
        DiskDocument* doc = FindDocumentById(id);
        if (doc == nullptr) return false;
        std::string reason;
        if (!doc->adf.RestoreDeletedFile(key, &reason)) {
            Logger::Log(LogLevel::Error, "Failed to restore deleted file from sector {}", key);
            if (!RefuseIfWriteProtected(*doc, "restore")) ShowError(reason);
            return false;
        }
        Logger::Log(LogLevel::Info, "Restored deleted file from sector {}", key);
        // The list is in the middle of its restore loop: the views follow on the next frame.
        m_refreshViewsOf.push_back(id);
        return true;
    });
    list.SetOnMoveFiles([withDocument, this](const ui::MoveList& moves) {
        withDocument([&](DiskDocument& doc) { MoveFilesIn(doc, moves); });
    });
    list.SetOnImportFile([withDocument, this](uint32_t folder) {
        withDocument([&](DiskDocument& doc) {
            // The protection test comes first, so a locked image is reported before any import
            // begins.
            if (!RefuseIfWriteProtected(doc, "import") && doc.fileOps) doc.fileOps->ImportFiles(folder);
        });
    });
    list.SetOnExportFiles([withDocument](const std::vector<FileNode>& nodes) {
        withDocument([&](DiskDocument& doc) {
            if (doc.fileOps) doc.fileOps->ExportFiles(nodes);
        });
    });
    // The id is passed on without a lookup because RunFileOfDocument does its own and returns when
    // the document is gone.
    list.SetOnRunFile([this, id](uint32_t key, const std::string& name) { RunFileOfDocument(id, key, name); });
    list.SetOnSaveFile([withDocument](uint32_t key, const std::string& name) {
        withDocument([&](DiskDocument& doc) {
            if (doc.fileOps) doc.fileOps->SaveFile(key, name);
        });
    });
    SetupCrossDocumentTransfer(document);
}

void Application::SetupCrossDocumentTransfer(DiskDocument* document)
{
    if (document == nullptr || !FileListOf(document->id)) return;
    const uint32_t id = document->id;
    // The document whose list receives the drop is the destination. The source is passed on as an
    // id, with the keys that belong to it.
    FileListOf(document->id)
        ->SetOnCrossDocumentDrop(
            [this, id](uint32_t source, const std::vector<uint32_t>& keys, uint32_t folder, bool copy) {
                if (DiskDocument* destination = FindDocumentById(id))
                    TransferEntries(source, keys, destination, folder, copy);
            });
    FileListOf(document->id)
        ->SetOnPasteFiles([this, id](uint32_t source, const std::vector<uint32_t>& keys, uint32_t folder) {
            if (DiskDocument* destination = FindDocumentById(id))
                TransferEntries(source, keys, destination, folder, true);
        });
}

// Returns true when the image is locked, and by then the warning is logged and the box shown, so
// callers just stop. It is not a silent query. The operation text lands in "Blocked {} on", so it
// has to read as a verb, as "rename" does.
bool Application::RefuseIfWriteProtected(DiskDocument& document, const char* operation)
{
    if (!document.adf.IsWriteProtected()) return false;
    Logger::Log(LogLevel::Warning, "Blocked {} on write-protected image '{}'", operation, document.path);
    ShowError(fmt::format("Blocked {} on write-protected image '{}'.\nUnlock the image (the lock beside its files) "
                          "to change it.",
                          operation, NameOfPath(document.path)));
    return true;
}

void Application::MoveFilesIn(DiskDocument& document, const ui::MoveList& moves)
{
    if (moves.empty()) return;
    if (RefuseIfWriteProtected(document, "move")) return;
    size_t moved = 0;
    std::vector<std::string> failed;
    for (const auto& [from, name, to] : moves) {
        std::string reason;
        // Moves are independent: those done before or after a failing one stay done.
        if (document.adf.MoveFile(from, name, to, "", &reason))
            ++moved;
        else
            failed.push_back(reason);
    }
    if (moved > 0) {
        Logger::Log(LogLevel::Info, "Moved {} items", moved);
        // One refresh covers the whole batch, and it precedes the error report so that a partial
        // move shows in the views.
        UpdateDocumentViews(&document, false);
    }
    if (failed.empty()) return;
    std::string text = fmt::format("Failed to move {} item(s):\n\n", failed.size());
    for (size_t i = 0; i < failed.size() && i < 5; ++i) text += "  " + failed[i] + "\n";
    // The box lists at most five reasons. With eight failures the heading says 8, five lines
    // follow, and the last reads "... and 3 more."
    if (failed.size() > 5) text += fmt::format("\n... and {} more.", failed.size() - 5);
    Logger::Log(LogLevel::Error, "Move failed for {} item(s)", failed.size());
    ShowError(text);
}

// ---------------------------------------------------------------------------------------------
// Main-menu forwarders

ui::FileListView* Application::ActiveFileList() const
{
    // Null when no document is active or the active one has no list, so callers test the result
    // before using it.
    return m_activeDocument != nullptr && FileListOf(m_activeDocument->id) ? FileListOf(m_activeDocument->id) : nullptr;
}

void Application::TriggerNewFolder()
{
    if (ui::FileListView* list = ActiveFileList()) list->TriggerNewFolder();
}
void Application::TriggerDelete()
{
    if (ui::FileListView* list = ActiveFileList()) list->TriggerDelete();
}
void Application::TriggerScrub()
{
    if (ui::FileListView* list = ActiveFileList()) list->TriggerScrub();
}
void Application::TriggerRename()
{
    if (ui::FileListView* list = ActiveFileList()) list->TriggerRename();
}
void Application::TriggerPermissions()
{
    if (ui::FileListView* list = ActiveFileList()) list->TriggerPermissions();
}
void Application::TriggerRestore()
{
    if (ui::FileListView* list = ActiveFileList()) list->TriggerRestore();
}
void Application::TriggerExport()
{
    if (ui::FileListView* list = ActiveFileList()) list->TriggerExport();
}
bool Application::CanCreateNewFolder() const
{
    const ui::FileListView* list = ActiveFileList();
    return list != nullptr && list->CanCreateNewFolder();
}
bool Application::CanDelete() const
{
    const ui::FileListView* list = ActiveFileList();
    return list != nullptr && list->CanDelete();
}
bool Application::CanScrub() const
{
    const ui::FileListView* list = ActiveFileList();
    return list != nullptr && list->CanScrub();
}
bool Application::CanRename() const
{
    const ui::FileListView* list = ActiveFileList();
    return list != nullptr && list->CanRename();
}
bool Application::CanSetPermissions() const
{
    const ui::FileListView* list = ActiveFileList();
    return list != nullptr && list->CanSetPermissions();
}
bool Application::CanRestore() const
{
    const ui::FileListView* list = ActiveFileList();
    return list != nullptr && list->CanRestore();
}
bool Application::CanExport() const
{
    const ui::FileListView* list = ActiveFileList();
    return list != nullptr && list->CanExport();
}

void Application::DrawActiveFileListDialogs()
{
    // Requests are served for any open document, not just the active one, and before the dialogs
    // are drawn from the active list.
    RefreshRequestedDocuments();
    if (ui::FileListView* list = ActiveFileList()) list->DrawDialogs();
}

void Application::RefreshRequestedDocuments()
{
    std::vector<uint32_t> pending;
    // Swapping empties the member before the loop, so an id queued during a refresh waits for the
    // next call instead of disturbing this iteration. An id queued twice is refreshed twice.
    pending.swap(m_refreshViewsOf);
    for (uint32_t id : pending) {
        // The document may have closed since its id was queued; such an id is dropped.
        if (DiskDocument* document = FindDocumentById(id)) UpdateDocumentViews(document, false);
    }
}

}  // namespace vsl::core
