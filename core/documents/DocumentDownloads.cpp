/*
 * Each download is an entry in m_active that Poll moves forward: fetched by its task, converted to
 * ADF bytes on a worker, then mounted and reported as an Outcome. A download either fills a
 * placeholder document that already exists or, with document id 0, brings a new document inside
 * its outcome. Cancelling only sets marks; Poll is what removes entries, so it has to be called
 * regularly. The worker touches nothing but the shared Conversion, while documents and
 * placeholders are changed by the caller of Poll.
 */
#include "core/documents/DocumentDownloads.h"

#include "app/services/Logger.h"
#include "app/services/LowerText.h"
#include "core/documents/DocumentService.h"
#include "core/documents/ImageImport.h"
#include "core/identify/MD5.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

DocumentDownloads::DocumentDownloads(DocumentService& documents, TaskQueue& tasks)
    : m_documents(documents), m_tasks(tasks)
{
    // A closed document must stop its download, and this notice is how that is learned.
    m_observer = m_documents.AddObserver([this](const DocumentNotice& notice) {
        if (notice.kind == DocumentNotice::Kind::Removed) Forget(notice.id);
    });
}

// The observer captured this object, so it must not outlive it.
DocumentDownloads::~DocumentDownloads()
{
    m_documents.RemoveObserver(m_observer);
}

// Returns the id of the new placeholder document, or 0 with error set. The download is started
// first, so a refused request leaves no document behind.
uint32_t DocumentDownloads::StartIntoDocument(const DownloadRequest& request, const DemosceneSource& source,
                                              std::string& error)
{
    std::shared_ptr<DownloadTask> task = m_manager.Start(request, error);
    if (!task) {
        Logger::Log(LogLevel::Error, "Download: refused '{}': {}", request.url, error);
        return 0;
    }
    std::unique_ptr<DiskDocument> made = m_documents.Make();
    made->path = request.fileName;
    made->demosceneSource = source;
    // downloadState is 1 while the download is under way, 2 after MarkFailed, and 0 once the image
    // is mounted.
    made->downloadState = 1;
    // Kept aside because made is given away to the service below.
    const uint32_t id = made->id;
    // Known before the service announces it, so that whoever shows it sees a placeholder at once.
    Placeholder& placeholder = m_placeholders[id];
    placeholder.request = request;
    placeholder.source = source;
    placeholder.task = task;
    // The placeholder took its share of the task above; this line moves the local one away. The
    // entry starts without a conversion, and its last field links it to the document.
    m_active.push_back({m_nextNumber++, request, source, std::move(task), nullptr, 0, id});
    m_documents.Add(std::move(made));
    Logger::Log(LogLevel::Info, "Download: started '{}' from {}", request.fileName, request.url);
    return id;
}

// Starts again from the request kept in the placeholder and uses the same document, so whoever
// shows it keeps its id. A download still running or already mounted is turned down.
bool DocumentDownloads::Retry(uint32_t documentId, std::string& error)
{
    const auto found = m_placeholders.find(documentId);
    DiskDocument* document = m_documents.Find(documentId);
    if (found == m_placeholders.end() || !found->second.failed || document == nullptr) {
        error = "This document is not a download that failed.";
        return false;
    }
    Placeholder& placeholder = found->second;
    std::shared_ptr<DownloadTask> task = m_manager.Start(placeholder.request, error);
    // A refused start changes nothing: the placeholder stays failed and can be tried again.
    if (!task) return false;
    placeholder.task = task;
    placeholder.failed = false;
    placeholder.converting = false;
    placeholder.error.clear();
    document->downloadState = 1;
    // The new attempt gets a number of its own, so a Cancel meant for the earlier one does not
    // reach it.
    m_active.push_back(
        {m_nextNumber++, placeholder.request, placeholder.source, std::move(task), nullptr, 0, documentId});
    Logger::Log(LogLevel::Info, "Download: started '{}' from {}", placeholder.request.fileName,
                placeholder.request.url);
    return true;
}

// Null for a document that never was a placeholder, and again once its image is mounted. The
// pointer must not be kept, as FinishInto and Forget erase the record.
const DocumentDownloads::Placeholder* DocumentDownloads::PlaceholderOf(uint32_t documentId) const
{
    const auto found = m_placeholders.find(documentId);
    return found != m_placeholders.end() ? &found->second : nullptr;
}

// Sets the failure in both places that show it, the placeholder and the document. The placeholder
// with its request stays, which is what Retry needs; cancelled downloads come here too.
void DocumentDownloads::MarkFailed(uint32_t documentId, const std::string& error)
{
    const auto found = m_placeholders.find(documentId);
    if (found != m_placeholders.end()) {
        found->second.failed = true;
        found->second.converting = false;
        found->second.error = error;
    }
    if (DiskDocument* document = m_documents.Find(documentId)) document->downloadState = 2;
}

void DocumentDownloads::Forget(uint32_t documentId)
{
    // The record goes before the cancelling: an entry that names a document but has no placeholder
    // is how Poll knows to drop it without an outcome. Other documents, having no record, end
    // here.
    if (m_placeholders.erase(documentId) == 0) return;
    for (const Active& active : m_active) {
        // Cancel leaves m_active at its size, so calling it from inside this loop is fine.
        if (active.documentId == documentId) Cancel(active.number);
    }
}

bool DocumentDownloads::Start(const std::string& url, std::string& error)
{
    DownloadRequest request;
    request.url = url;
    request.fileName = DownloadManager::FileNameOfUrl(url);
    request.userAgent = "Vislanto/1.0";
    return Start(request, error);
}

bool DocumentDownloads::Start(const DownloadRequest& request, std::string& error)
{
    return Start(request, DemosceneSource{}, error);
}

bool DocumentDownloads::Start(const DownloadRequest& request, const DemosceneSource& source, std::string& error)
{
    std::shared_ptr<DownloadTask> task = m_manager.Start(request, error);
    if (!task) {
        Logger::Log(LogLevel::Error, "Download: refused '{}': {}", request.url, error);
        return false;
    }
    // Document id 0 means that no placeholder waits for this download, so Poll goes through Finish
    // and hands the new document to its caller.
    m_active.push_back({m_nextNumber++, request, source, std::move(task), nullptr, 0, 0});
    Logger::Log(LogLevel::Info, "Download: started '{}' from {}", request.fileName, request.url);
    return true;
}

// Only asks for the end; the entry stays until the next Poll reports it. An unknown number does
// nothing.
void DocumentDownloads::Cancel(uint64_t number)
{
    for (const Active& active : m_active) {
        if (active.number != number) continue;
        active.task->Cancel();
        if (active.conversion) {
            // The download itself is over by now, so this mark is what makes Poll report a
            // cancellation, without waiting for the worker to stop.
            active.conversion->cancelled = true;
            m_tasks.Cancel(active.conversionTask);
        }
    }
}

// Empty when the image matches or the request brings no MD5 to compare. It reads originalBytes and
// the mounted image, so both must be in the document before the call.
std::string DocumentDownloads::CatalogueMismatch(const DownloadRequest& request, const DiskDocument& document)
{
    if (request.expectedMd5.empty()) return {};
    // The comparisons below are exact, so the case of the catalogue's text must not matter.
    const std::string expected = LowerText(request.expectedMd5);
    // The catalogue lists images; a server may send one as it is or packed (a ZIP, a DMS): either
    // the bytes received or the image made of them must be the listed one.
    const std::string received = MD5::Compute(document.originalBytes);
    if (received == expected) return {};
    // The image is hashed only when the received bytes did not match, which is the usual way for a
    // packed file.
    const std::string image = MD5::Compute(document.adf.GetImageContent());
    if (image == expected) return {};
    return fmt::format("'{}' is not the file the TOSEC catalogue lists: the catalogue's MD5 is {}, the downloaded "
                       "image's is {}. It is open, but it is not the catalogued disk.",
                       request.fileName, expected, image);
}

// Call it after the image is mounted. It moves the tracks and the source bytes out of the
// conversion, so it works once for each download.
void DocumentDownloads::FillDownloadedDocument(DiskDocument& document, const Active& active, Conversion& conversion)
{
    const DownloadRequest& request = active.request;
    ImageDecodeInfo& decode = conversion.decode;
    document.path = request.fileName;
    document.sourceUrl = request.url;
    document.demosceneSource = active.source;
    document.downloadState = 0;
    if (conversion.isExecutable) document.executablePath = request.fileName;
    if (!decode.zipEntryName.empty()) document.zipEntryName = decode.zipEntryName;
    if (decode.format == ImageFormat::Ipf) document.ipfPath = request.fileName;
    if (decode.format == ImageFormat::ExtendedAdf) document.extAdfPath = request.fileName;
    if (decode.format == ImageFormat::Scp) document.scpPath = request.fileName;
    // For these three formats the decoded tracks and the source bytes are kept beside the ADF; for
    // the others they are left behind with the conversion.
    if (decode.format == ImageFormat::Ipf || decode.format == ImageFormat::ExtendedAdf ||
        decode.format == ImageFormat::Scp) {
        document.trackInfo = std::move(decode.tracks);
        document.sourceImageBytes = std::move(decode.sourceBytes);
    }
    Logger::Log(LogLevel::Info, "Download: mounted '{}' as in-memory document", request.fileName);
    // A mismatch is kept as a warning and does not undo the mount.
    document.catalogueMismatch = CatalogueMismatch(request, document);
    if (!document.catalogueMismatch.empty()) Logger::Log(LogLevel::Warning, "Download: {}", document.catalogueMismatch);
}

// Called again and again, it never waits. An entry takes several calls: while the task waits or
// runs it is passed over, once finished it gets a conversion, and when that is done or cancelled
// it is reported and erased. Erasing returns the next position, so it is advanced by hand only
// where an entry stays.
std::vector<DocumentDownloads::Outcome> DocumentDownloads::Poll()
{
    std::vector<Outcome> outcomes;
    for (auto it = m_active.begin(); it != m_active.end();) {
        DownloadTask& task = *it->task;
        const DownloadTask::State state = task.GetState();
        if (state == DownloadTask::State::Waiting || state == DownloadTask::State::Running) {
            ++it;
            continue;
        }
        const DownloadRequest& request = it->request;
        // The missing conversion marks the first visit after the download finished, so the bytes
        // are taken and the job is posted once.
        if (state == DownloadTask::State::Finished && !it->conversion) {
            // Unpacking and decoding take long for some formats: off the interface thread.
            auto conversion = std::make_shared<Conversion>();
            conversion->original = task.TakeBytes();
            it->conversion = conversion;
            if (const auto placeholder = m_placeholders.find(it->documentId); placeholder != m_placeholders.end())
                placeholder->second.converting = true;
            // The job holds the conversion by shared pointer and the request by value, because the
            // entry may be erased while the job still runs.
            it->conversionTask = m_tasks.Post("Download: convert " + request.fileName,
                                              [conversion, request](CancelToken& token) -> TaskQueue::UiHalf {
                                                  conversion->adf = ImageImport::ConvertToAdfBytes(
                                                      conversion->original, request.fileName, request.fileType,
                                                      conversion->isExecutable, &conversion->decode, 0, &token);
                                                  // Release here pairs with the acquire load in Poll:
                                                  // once done is seen as true, the image, the decode
                                                  // info and the executable flag written before it can
                                                  // be read without a lock.
                                                  conversion->done.store(true, std::memory_order_release);
                                                  return {};
                                              });
            // When no job was queued nobody else would set done and the entry would stay for ever.
            // Set here with no image in the conversion, it ends as a failed mount at the next
            // Poll.
            if (it->conversionTask == 0) conversion->done.store(true, std::memory_order_release);
            ++it;
            continue;
        }
        // A cancelled conversion ends now; its job, if it still runs, holds its own share of the bytes.
        if (it->conversion && !it->conversion->cancelled && !it->conversion->done.load(std::memory_order_acquire)) {
            ++it;
            continue;
        }
        Outcome outcome;
        outcome.fileName = request.fileName;
        // Null in two cases that the next test tells apart: the download never had a placeholder,
        // or its document has been closed.
        DiskDocument* placeholder = it->documentId != 0 && m_placeholders.count(it->documentId) != 0
                                        ? m_documents.Find(it->documentId)
                                        : nullptr;
        if (it->documentId != 0 && placeholder == nullptr) {
            // Its document was closed, which cancelled it: nothing is left to tell.
            Logger::Log(LogLevel::Info, "Download: cancelled '{}'", request.fileName);
            it = m_active.erase(it);
            continue;
        }
        // Both marks are needed: a cancel during the download shows in the task's state, one
        // during the conversion only in the conversion, since the task stays finished.
        if (state == DownloadTask::State::Cancelled || (it->conversion && it->conversion->cancelled)) {
            outcome.kind = Outcome::Kind::Cancelled;
            outcome.message = fmt::format("The download of '{}' was cancelled.", request.fileName);
            Logger::Log(LogLevel::Info, "Download: cancelled '{}'", request.fileName);
            if (placeholder != nullptr) MarkFailed(it->documentId, outcome.message);
        } else if (state == DownloadTask::State::Failed) {
            // The kind is not set for failures; they keep the default of Outcome, here as well as
            // in FinishInto and Finish.
            outcome.message = task.Error();
            Logger::Log(LogLevel::Error, "Download: failed for '{}' \u2014 {}", request.fileName, outcome.message);
            if (placeholder != nullptr) MarkFailed(it->documentId, outcome.message);
        } else {
            // The task has finished and its conversion is done, so both functions may rely on
            // active.conversion. They return a whole new outcome, which is why the document id is
            // filled in afterwards.
            outcome = placeholder != nullptr ? FinishInto(*it, *placeholder) : Finish(*it);
        }
        outcome.documentId = it->documentId;
        outcomes.push_back(std::move(outcome));
        it = m_active.erase(it);
    }
    return outcomes;
}

// Turns the placeholder into a normal document in place. On failure the document stays open,
// marked as failed and ready for Retry.
DocumentDownloads::Outcome DocumentDownloads::FinishInto(const Active& active, DiskDocument& document)
{
    const DownloadRequest& request = active.request;
    Conversion& conversion = *active.conversion;
    Outcome outcome;
    outcome.fileName = request.fileName;
    // Kept whether or not it mounts: identification reads the bytes as received.
    document.originalBytes = std::move(conversion.original);
    // The tests run from left to right, so Mount is tried only with an image of at least 512
    // bytes, and its bytes are moved away only then.
    if (!conversion.adf || conversion.adf->size() < 512 || !document.adf.Mount(std::move(*conversion.adf))) {
        outcome.message = "Failed to mount the downloaded disk image";
        Logger::Log(LogLevel::Error, "Download: could not mount '{}'", request.fileName);
        MarkFailed(document.id, outcome.message);
        return outcome;
    }
    FillDownloadedDocument(document, active, conversion);
    // Without its record the document no longer counts as a download: PlaceholderOf gives null and
    // Retry refuses it.
    m_placeholders.erase(document.id);
    outcome.kind = Outcome::Kind::Opened;
    // Opened may therefore come with a message: the catalogue warning, or empty when there is
    // none.
    outcome.message = document.catalogueMismatch;
    return outcome;
}

// Converts at once on the calling thread, with no task and no outcome. The document is handed to
// the caller and is not added to the service here; null means that conversion or mounting failed,
// and the reason is in the log.
std::unique_ptr<DiskDocument> DocumentDownloads::OpenCatalogueBytes(std::vector<uint8_t> bytes, const std::string& name)
{
    Logger::Log(LogLevel::Info, "TOSEC: loading {} ({} bytes) as in-memory document", name, bytes.size());
    bool isExecutable = false;
    std::optional<std::vector<uint8_t>> adf =
        ImageImport::ConvertToAdfBytes(std::move(bytes), name, "", isExecutable, nullptr, 0);
    if (!adf) {
        Logger::Log(LogLevel::Error, "TOSEC: failed to prepare ADF for '{}'", name);
        return nullptr;
    }
    std::unique_ptr<DiskDocument> document = m_documents.Make();
    // An early return drops the document made above, which nobody else has seen yet.
    if (adf->size() < 512 || !document->adf.Mount(std::move(*adf))) {
        Logger::Log(LogLevel::Error, "TOSEC: failed to mount ADF for '{}'", name);
        return nullptr;
    }
    document->path = name;
    document->sourceUrl = name;
    if (isExecutable) document->executablePath = name;
    document->demosceneSource = DemosceneSource{0, name, "", "tosec"};
    return document;
}

// The counterpart of FinishInto for a download without a placeholder. The new document travels in
// the outcome, and adding it to the service is left to whoever takes it; when nothing mounts, it
// is destroyed on return together with the received bytes.
DocumentDownloads::Outcome DocumentDownloads::Finish(const Active& active)
{
    const DownloadRequest& request = active.request;
    Conversion& conversion = *active.conversion;
    Outcome outcome;
    outcome.fileName = request.fileName;
    std::unique_ptr<DiskDocument> document = m_documents.Make();
    document->originalBytes = std::move(conversion.original);
    if (conversion.adf && conversion.adf->size() >= 512 && document->adf.Mount(std::move(*conversion.adf))) {
        FillDownloadedDocument(*document, active, conversion);
        outcome.kind = Outcome::Kind::Opened;
        outcome.message = document->catalogueMismatch;
        outcome.document = std::move(document);
    } else {
        outcome.message =
            fmt::format("'{}' was downloaded, but it holds no disk image this program can read.", request.fileName);
        Logger::Log(LogLevel::Error, "Download: could not mount '{}'", request.fileName);
    }
    return outcome;
}

}  // namespace vsl::core
