#pragma once
// What a document lets its file list do. The owner of a file list overwrites the whole record: a
// disk image from its write protection, a host folder from the folder's own rules.

namespace vsl::core {

struct DocumentCapabilities {
    bool canRead = true;
    bool canImport = true;
    bool canCreateFolder = true;
    bool canRename = true;
    bool canDelete = true;
    // Protection bits, comments and dates of the Amiga file system mean something here.
    bool amigaMetadata = true;
    bool canExportEntries = true;
    bool canViewEntries = true;
    // Off while a running machine writes the same image.
    bool canEditOutsideMachine = true;
    bool canWrite = true;
};

}  // namespace vsl::core
