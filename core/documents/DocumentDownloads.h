#pragma once
// Disk images fetched from the network into documents: each download runs on the download manager's
// own transfer thread, never on a worker of the task queue; a finished body is converted to ADF bytes there too (a DMS, IPF or archive
// takes long), and once a frame Poll turns the converted ones into documents (mounted, not yet
// added to the service) and reports the failed and cancelled ones. A download that fails, is
// cancelled or brings no disk image leaves no document behind.
//
// A downloaded document has no file of its own: its name is the file name of the address, and Save
// asks for a new file.
//
// StartIntoDocument opens the document at once, as a placeholder (downloadState 1, nothing mounted)
// that the service lists like any other; the downloaded image is mounted into that very document
// (same id, same place in the list), and a failure leaves it waiting (downloadState 2) for Retry,
// which fetches the same request again, or for its close. Closing a placeholder cancels its download.
//
// Threading: UI thread only; the transfers run on the download manager's thread, the conversions on
// the task queue's workers. A
// conversion's result is written by its worker before `done` is set, and read by Poll after.

#include "app/services/TaskQueue.h"
#include "core/disk/DiskDocument.h"
#include "core/documents/DownloadManager.h"
#include "core/documents/ImageImport.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class DocumentService;

class DocumentDownloads {
public:
    DocumentDownloads(DocumentService& documents, TaskQueue& tasks);
    ~DocumentDownloads();
    DocumentDownloads(const DocumentDownloads&) = delete;
    DocumentDownloads& operator=(const DocumentDownloads&) = delete;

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
        uint32_t documentId = 0;  // the placeholder the image goes into; 0: a new document
    };
    // What a placeholder document is waiting for: its request, the transfer under way (or the last
    // one), and why it failed.
    struct Placeholder {
        DownloadRequest request;
        DemosceneSource source;
        std::shared_ptr<DownloadTask> task;
        bool converting = false;
        bool failed = false;
        std::string error;  // failed: the downloader's sentence, or why the bytes did not mount
    };
    // Starts fetching the address; false with a sentence in error when it is not taken.
    bool Start(const std::string& url, std::string& error);
    bool Start(const DownloadRequest& request, std::string& error);
    // As above, for a download whose document tells the site it came from.
    bool Start(const DownloadRequest& request, const DemosceneSource& source, std::string& error);
    // Opens a placeholder document for the download (added to the service) and starts fetching
    // into it; its id, or 0 with a sentence in error (nothing is opened then).
    uint32_t StartIntoDocument(const DownloadRequest& request, const DemosceneSource& source, std::string& error);
    // Fetches a failed placeholder's request again; false with a sentence in error when the document
    // is no failed placeholder or the address is refused (it stays failed then).
    bool Retry(uint32_t documentId, std::string& error);
    // Image bytes from the TOSEC catalogue that are already in memory, opened at once as a
    // document named `name` (converted and mounted, not yet added to the service); null when the
    // bytes hold no disk image this program can read. The log says which.
    std::unique_ptr<DiskDocument> OpenCatalogueBytes(std::vector<uint8_t> bytes, const std::string& name);
    // The placeholder a document is; null for every other document.
    const Placeholder* PlaceholderOf(uint32_t documentId) const;
    const std::vector<Active>& Downloads() const { return m_active; }
    // Asks a running download to stop; Poll reports it as cancelled.
    void Cancel(uint64_t number);
    // Ends every transfer (the program closes); Poll reports them as cancelled.
    void Shutdown() { m_manager.Shutdown(); }

    struct Outcome {
        enum class Kind { Opened, Failed, Cancelled };
        Kind kind = Kind::Failed;
        std::string fileName;
        std::string message;  // Failed, Cancelled: the sentence to show; Opened: a warning to show, or empty
        std::unique_ptr<DiskDocument> document;  // Opened: mounted, not yet added (null for a placeholder)
        uint32_t documentId = 0;                 // the placeholder this is about; 0: none
    };
    // The downloads that ended since the last call, in the order they were started.
    std::vector<Outcome> Poll();

    // Empty unless the request names the catalogue's MD5 and neither the bytes received nor the
    // image made of them has it; else the sentence saying so.
    static std::string CatalogueMismatch(const DownloadRequest& request, const DiskDocument& document);

private:
    // The outcome of a converted download.
    Outcome Finish(const Active& active);
    // A converted download mounted into its placeholder, or the placeholder marked failed.
    Outcome FinishInto(const Active& active, DiskDocument& document);
    // The placeholder's transfer ended without an image: it waits for Retry or its close.
    void MarkFailed(uint32_t documentId, const std::string& error);
    // The record of a mounted download: its sources, its site, and whether it is the catalogued file.
    static void FillDownloadedDocument(DiskDocument& document, const Active& active, Conversion& conversion);
    // A closed placeholder's transfer is cancelled and forgotten.
    void Forget(uint32_t documentId);

    DocumentService& m_documents;
    TaskQueue& m_tasks;
    DownloadManager m_manager;
    std::vector<Active> m_active;
    std::map<uint32_t, Placeholder> m_placeholders;
    uint64_t m_nextNumber = 1;
    int m_observer = 0;
};

}  // namespace vsl::core
