#pragma once
// Disk images fetched from the network into documents: each download runs on the task queue
// (DownloadManager); once a frame Poll turns the finished ones into documents (converted to ADF bytes
// and mounted, not yet added to the service) and reports the failed and cancelled ones. A download
// that fails, is cancelled or brings no disk image leaves no document behind.
//
// A downloaded document has no file of its own: its name is the file name of the address, and Save
// asks for a new file.
//
// Threading: UI thread only; the transfers run on the task queue's workers.

#include "core/disk/DiskDocument.h"
#include "core/documents/DownloadManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vsl::core {

class DocumentService;

class DocumentDownloads {
public:
    DocumentDownloads(DocumentService& documents, TaskQueue& tasks);

    struct Active {
        uint64_t number = 0;
        DownloadRequest request;
        std::shared_ptr<DownloadTask> task;
    };
    // Starts fetching the address; false with a sentence in error when it is not taken.
    bool Start(const std::string& url, std::string& error);
    bool Start(const DownloadRequest& request, std::string& error);
    const std::vector<Active>& Downloads() const { return m_active; }
    // Asks a running download to stop; Poll reports it as cancelled.
    void Cancel(uint64_t number);

    struct Outcome {
        enum class Kind { Opened, Failed, Cancelled };
        Kind kind = Kind::Failed;
        std::string fileName;
        std::string message;                     // Failed, Cancelled: the sentence to show
        std::unique_ptr<DiskDocument> document;  // Opened: mounted, not yet added
    };
    // The downloads that ended since the last call, in the order they were started.
    std::vector<Outcome> Poll();

private:
    DocumentService& m_documents;
    DownloadManager m_manager;
    std::vector<Active> m_active;
    uint64_t m_nextNumber = 1;
};

}  // namespace vsl::core
