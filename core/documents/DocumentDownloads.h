#pragma once
// Disk images fetched from the network into documents: each download runs on the task queue
// (DownloadManager); a finished body is converted to ADF bytes there too (a DMS, IPF or archive
// takes long), and once a frame Poll turns the converted ones into documents (mounted, not yet
// added to the service) and reports the failed and cancelled ones. A download that fails, is
// cancelled or brings no disk image leaves no document behind.
//
// A downloaded document has no file of its own: its name is the file name of the address, and Save
// asks for a new file.
//
// Threading: UI thread only; the transfers and conversions run on the task queue's workers. A
// conversion's result is written by its worker before `done` is set, and read by Poll after.

#include "core/disk/DiskDocument.h"
#include "core/documents/DownloadManager.h"
#include "core/documents/ImageImport.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class DocumentService;

class DocumentDownloads {
public:
    DocumentDownloads(DocumentService& documents, TaskQueue& tasks);

    // A finished body on its way to a disk image.
    struct Conversion {
        std::atomic<bool> done{false};
        std::atomic<bool> cancelled{false};
        std::vector<uint8_t> original;
        std::optional<std::vector<uint8_t>> adf;
        bool isExecutable = false;
        ImageDecodeInfo decode;
    };
    struct Active {
        uint64_t number = 0;
        DownloadRequest request;
        DemosceneSource source;
        std::shared_ptr<DownloadTask> task;
        // Set once the transfer finished: the bytes are being converted (the window says so).
        std::shared_ptr<Conversion> conversion;
        TaskQueue::TaskId conversionTask = 0;
    };
    // Starts fetching the address; false with a sentence in error when it is not taken.
    bool Start(const std::string& url, std::string& error);
    bool Start(const DownloadRequest& request, std::string& error);
    // As above, for a download whose document tells the site it came from.
    bool Start(const DownloadRequest& request, const DemosceneSource& source, std::string& error);
    const std::vector<Active>& Downloads() const { return m_active; }
    // Asks a running download to stop; Poll reports it as cancelled.
    void Cancel(uint64_t number);

    struct Outcome {
        enum class Kind { Opened, Failed, Cancelled };
        Kind kind = Kind::Failed;
        std::string fileName;
        std::string message;  // Failed, Cancelled: the sentence to show; Opened: a warning to show, or empty
        std::unique_ptr<DiskDocument> document;  // Opened: mounted, not yet added
    };
    // The downloads that ended since the last call, in the order they were started.
    std::vector<Outcome> Poll();

    // Empty unless the request names the catalogue's MD5 and neither the bytes received nor the
    // image made of them has it; else the sentence saying so.
    static std::string CatalogueMismatch(const DownloadRequest& request, const DiskDocument& document);

private:
    // The outcome of a converted download.
    Outcome Finish(const Active& active);

    DocumentService& m_documents;
    TaskQueue& m_tasks;
    DownloadManager m_manager;
    std::vector<Active> m_active;
    uint64_t m_nextNumber = 1;
};

}  // namespace vsl::core
