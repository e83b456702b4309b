#pragma once
// What DocumentTransfer needs of the program: finding documents, showing an error, and bringing a
// changed document's views up to date. The application fills the record once, before the first
// transfer.

#include "core/disk/FileNode.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vsl::core {

class DiskDocument;

struct DocumentTransferOps {
    // The open document with that id; null when it was closed. Must be set.
    std::function<DiskDocument*(uint32_t documentId)> findDocument;
    // Shows a refusal to the user (the error box). Empty: the refusal is only logged.
    std::function<void(const std::string& message)> showError;
    // A disk-image document changed: re-read its tree and blocks into its views (keepBlock as for
    // the file operations). Empty: nothing is refreshed.
    std::function<void(DiskDocument* document, bool keepBlock)> refreshDocument;
    // A host-folder document changed: rescan it and rebuild its tree. Empty: nothing is refreshed.
    std::function<void(DiskDocument* document)> refreshHostDocument;
    // The tree a host-folder document's file list shows. Empty: host folders cannot be a source.
    std::function<FileNode(DiskDocument* document)> getHostFileTree;
};

}  // namespace vsl::core
