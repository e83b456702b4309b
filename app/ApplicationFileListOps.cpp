// The file operations behind a disk image's file list: folders, delete, scrub, and copies and
// moves of entries between documents (a paste, a drop from another document). The work is the
// document's FileOperationService's and the DocumentTransfer's; a write-protected image is refused
// here first, with a message the user sees.

#include "app/Application.h"
#include "app/HostFolderTransfer.h"

namespace vsl::core {

void Application::CreateDirectoryIn(DiskDocument& document, uint32_t parent, const std::string& name)
{
    if (RefuseIfWriteProtected(document, "create directory") || !document.fileOps) return;
    document.fileOps->CreateDirectory(parent, name);
}

void Application::DeleteFilesIn(DiskDocument& document, const ui::EntryPairs& entries)
{
    if (entries.empty() || RefuseIfWriteProtected(document, "delete") || !document.fileOps) return;
    document.fileOps->DeleteFiles(entries);
}

void Application::ScrubFilesIn(DiskDocument& document, const ui::EntryPairs& entries)
{
    if (entries.empty() || RefuseIfWriteProtected(document, "scrub") || !document.fileOps) return;
    document.fileOps->ScrubFiles(entries);
}

void Application::TransferEntries(uint32_t sourceId, const std::vector<uint32_t>& keys, DiskDocument* destination,
                                  uint32_t folder, bool copy)
{
    DiskDocument* source = FindDocumentById(sourceId);
    if (source == nullptr || destination == nullptr || keys.empty()) return;
    if (destination->kind == DocumentKind::DiskImage && RefuseIfWriteProtected(*destination, copy ? "copy" : "move"))
        return;
    if (!copy && source->kind == DocumentKind::DiskImage && RefuseIfWriteProtected(*source, "move")) return;
    // Host folders have their own road: names, refusals and refreshes of a folder differ.
    if (HostFolderTransfer::Handles(*source, *destination)) {
        TransferWithHostFolder(sourceId, keys, destination, folder, copy);
        return;
    }
    m_documentTransfer.TransferEntries(sourceId, keys, destination, folder, copy);
}

}  // namespace vsl::core
