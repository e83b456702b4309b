#pragma once
// The documents' share of a session, without any window: one open document captured as a
// VislDocument, and a VislDocument made into a document again (its bytes mounted, or its hard-disk
// image or host folder opened anew), ready for the document service.
//
// What a restored document may do is decided here, not taken from the archive on trust: an image
// from a ZIP archive saves into its entry, an image from a preservation format never saves over
// that file, a document without a real file goes to Save As, and a host folder opens writable only
// when the user's own settings mount that folder writable.
//
// UI thread only (host folders are listed at once).

#include "core/disk/DiskDocument.h"
#include "core/documents/VislSession.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vsl::core {

class DocumentService;

class SessionDocuments {
public:
    // The document as a session stores it; its window state stays null (the caller adds it).
    static VislDocument Capture(const DiskDocument& document);

    // Whether a host folder from a session may be opened writable (the user's own writable mounts).
    using FolderMayWrite = std::function<bool(const std::filesystem::path& folder)>;

    struct Restored {
        std::unique_ptr<DiskDocument> document;  // null: the document could not be made (logged)
        bool folderChanged = false;              // the host folder changed since the session was saved
        bool madeReadOnly = false;               // a writable folder came back read-only
    };
    // Recreates one document, not yet added to the service; its id is the session's id.
    static Restored Recreate(DocumentService& service, const VislDocument& saved, const FolderMayWrite& mayWrite);

    // The "sourceKind" of a document.
    static std::string SourceKind(const DiskDocument& document);
};

}  // namespace vsl::core
