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
    : m_documents(documents), m_tasks(tasks), m_manager(tasks)
{}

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
    m_active.push_back({m_nextNumber++, request, source, std::move(task)});
    Logger::Log(LogLevel::Info, "Download: started '{}' from {}", request.fileName, request.url);
    return true;
}

void DocumentDownloads::Cancel(uint64_t number)
{
    for (const Active& active : m_active) {
        if (active.number != number) continue;
        active.task->Cancel();
        if (active.conversion) {
            active.conversion->cancelled = true;
            m_tasks.Cancel(active.conversionTask);
        }
    }
}

std::string DocumentDownloads::CatalogueMismatch(const DownloadRequest& request, const DiskDocument& document)
{
    if (request.expectedMd5.empty()) return {};
    const std::string expected = LowerText(request.expectedMd5);
    // The catalogue lists images; a server may send one as it is or packed (a ZIP, a DMS): either
    // the bytes received or the image made of them must be the listed one.
    const std::string received = MD5::Compute(document.originalBytes);
    if (received == expected) return {};
    const std::string image = MD5::Compute(document.adf.GetImageContent());
    if (image == expected) return {};
    return fmt::format("'{}' is not the file the TOSEC catalogue lists: the catalogue's MD5 is {}, the downloaded "
                       "image's is {}. It is open, but it is not the catalogued disk.",
                       request.fileName, expected, image);
}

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
        if (state == DownloadTask::State::Finished && !it->conversion) {
            // Unpacking and decoding take long for some formats: off the interface thread.
            auto conversion = std::make_shared<Conversion>();
            conversion->original = task.TakeBytes();
            it->conversion = conversion;
            it->conversionTask = m_tasks.Post("Download: convert " + request.fileName,
                                              [conversion, request](CancelToken& token) -> TaskQueue::UiHalf {
                                                  conversion->adf = ImageImport::ConvertToAdfBytes(
                                                      conversion->original, request.fileName, request.fileType,
                                                      conversion->isExecutable, &conversion->decode, 0, &token);
                                                  conversion->done.store(true, std::memory_order_release);
                                                  return {};
                                              });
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
        if (state == DownloadTask::State::Cancelled || (it->conversion && it->conversion->cancelled)) {
            outcome.kind = Outcome::Kind::Cancelled;
            outcome.message = state == DownloadTask::State::Cancelled
                                  ? task.Error()
                                  : fmt::format("The download of '{}' was cancelled.", request.fileName);
            Logger::Log(LogLevel::Info, "Download: cancelled '{}'", request.fileName);
        } else if (state == DownloadTask::State::Failed) {
            outcome.message = task.Error();
            Logger::Log(LogLevel::Error, "Download: failed for '{}' \u2014 {}", request.fileName, outcome.message);
        } else {
            outcome = Finish(*it);
        }
        outcomes.push_back(std::move(outcome));
        it = m_active.erase(it);
    }
    return outcomes;
}

DocumentDownloads::Outcome DocumentDownloads::Finish(const Active& active)
{
    const DownloadRequest& request = active.request;
    Conversion& conversion = *active.conversion;
    Outcome outcome;
    outcome.fileName = request.fileName;
    std::unique_ptr<DiskDocument> document = m_documents.Make();
    document->originalBytes = std::move(conversion.original);
    ImageDecodeInfo& decode = conversion.decode;
    if (conversion.adf && conversion.adf->size() >= 512 && document->adf.Mount(std::move(*conversion.adf))) {
        document->path = request.fileName;
        document->sourceUrl = request.url;
        document->demosceneSource = active.source;
        if (conversion.isExecutable) document->executablePath = request.fileName;
        if (!decode.zipEntryName.empty()) document->zipEntryName = decode.zipEntryName;
        if (decode.format == ImageFormat::Ipf) document->ipfPath = request.fileName;
        if (decode.format == ImageFormat::ExtendedAdf) document->extAdfPath = request.fileName;
        if (decode.format == ImageFormat::Scp) document->scpPath = request.fileName;
        if (decode.format == ImageFormat::Ipf || decode.format == ImageFormat::ExtendedAdf ||
            decode.format == ImageFormat::Scp) {
            document->trackInfo = std::move(decode.tracks);
            document->sourceImageBytes = std::move(decode.sourceBytes);
        }
        outcome.kind = Outcome::Kind::Opened;
        Logger::Log(LogLevel::Info, "Download: mounted '{}' as in-memory document", request.fileName);
        document->catalogueMismatch = CatalogueMismatch(request, *document);
        if (!document->catalogueMismatch.empty()) {
            outcome.message = document->catalogueMismatch;
            Logger::Log(LogLevel::Warning, "Download: {}", outcome.message);
        }
        outcome.document = std::move(document);
    } else {
        outcome.message =
            fmt::format("'{}' was downloaded, but it holds no disk image this program can read.", request.fileName);
        Logger::Log(LogLevel::Error, "Download: could not mount '{}'", request.fileName);
    }
    return outcome;
}

}  // namespace vsl::core
