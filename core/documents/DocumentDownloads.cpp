#include "core/documents/DocumentDownloads.h"

#include "app/services/Logger.h"
#include "core/documents/DocumentService.h"
#include "core/documents/ImageImport.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

DocumentDownloads::DocumentDownloads(DocumentService& documents, TaskQueue& tasks)
    : m_documents(documents), m_manager(tasks)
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
    std::shared_ptr<DownloadTask> task = m_manager.Start(request, error);
    if (!task) {
        Logger::Log(LogLevel::Error, "Download: refused '{}': {}", request.url, error);
        return false;
    }
    m_active.push_back({m_nextNumber++, request, std::move(task)});
    Logger::Log(LogLevel::Info, "Download: started '{}' from {}", request.fileName, request.url);
    return true;
}

void DocumentDownloads::Cancel(uint64_t number)
{
    for (const Active& active : m_active) {
        if (active.number == number) active.task->Cancel();
    }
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
        Outcome outcome;
        outcome.fileName = request.fileName;
        if (state == DownloadTask::State::Cancelled) {
            outcome.kind = Outcome::Kind::Cancelled;
            outcome.message = task.Error();
            Logger::Log(LogLevel::Info, "Download: cancelled '{}'", request.fileName);
        } else if (state == DownloadTask::State::Failed) {
            outcome.message = task.Error();
            Logger::Log(LogLevel::Error, "Download: failed for '{}' \u2014 {}", request.fileName, outcome.message);
        } else {
            std::vector<uint8_t> bytes = task.TakeBytes();
            std::unique_ptr<DiskDocument> document = m_documents.Make();
            document->originalBytes = bytes;
            bool isExecutable = false;
            ImageDecodeInfo decode;
            std::optional<std::vector<uint8_t>> adf = ImageImport::ConvertToAdfBytes(
                std::move(bytes), request.fileName, request.fileType, isExecutable, &decode, 0);
            if (adf && adf->size() >= 512 && document->adf.Mount(std::move(*adf))) {
                document->path = request.fileName;
                document->sourceUrl = request.url;
                if (isExecutable) document->executablePath = request.fileName;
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
                outcome.document = std::move(document);
                Logger::Log(LogLevel::Info, "Download: mounted '{}' as in-memory document", request.fileName);
            } else {
                outcome.message = fmt::format("'{}' was downloaded, but it holds no disk image this program can read.",
                                              request.fileName);
                Logger::Log(LogLevel::Error, "Download: could not mount '{}'", request.fileName);
            }
        }
        outcomes.push_back(std::move(outcome));
        it = m_active.erase(it);
    }
    return outcomes;
}

}  // namespace vsl::core
