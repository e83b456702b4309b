// Downloads into documents: File > "Open URL..." asks for an address, the transfer runs on the task
// queue, the "Downloads" window shows its progress with a Cancel button, and once a frame the
// finished ones become documents; a failed one shows why in the error box.

#include "app/Application.h"
#include "ui/disk/FileListView.h"
#include "ui/menu/UrlOpener.h"
#include "ui/shell/RootWindow.h"

#include "app/services/Logger.h"
#include "servers/http/VislantoHttpServer.h"

#include <fmt/format.h>
#include <imgui.h>

#include <string>

namespace vsl::core {

bool Application::StartDownload(const std::string& url)
{
    std::string error;
    if (!m_downloads.Start(url, error)) {
        ShowError(error);
        return false;
    }
    return true;
}

void Application::OnVislantoLoadRequested(const VislantoLoadEvent& event)
{
    Logger::Log(LogLevel::Info, "Vislanto: received load event — releaseId={} url={}", event.releaseId, event.fileUrl);
    DemosceneSource origin;
    origin.id = event.releaseId;
    origin.releaseName = event.releaseName;
    origin.groupName = event.groupName;
    origin.kind = event.source;
    DownloadRequest request;
    request.url = event.fileUrl;
    request.fileName = event.fileName;
    request.fileType = event.fileType;
    request.userAgent = "Vislanto/1.0";
    std::string error;
    if (!m_downloads.Start(request, origin, error)) ShowError(error);
}

void Application::AskForDownloadUrl()
{
    m_urlInput.Open("https://", [this](const std::string& url, std::string& error) {
        if (!DownloadManager::IsAllowedUrl(url)) {
            error = "Only http:// and https:// addresses can be downloaded.";
            return false;
        }
        return StartDownload(url);
    });
}

void Application::PollDownloads()
{
    for (DocumentDownloads::Outcome& outcome : m_downloads.Poll()) {
        switch (outcome.kind) {
        case DocumentDownloads::Outcome::Kind::Opened: {
            DiskDocument* added = AddDocument(std::move(outcome.document));
            if (ui::FileListView* list = added != nullptr ? FileListOf(added->id) : nullptr) {
                if (!added->catalogueMismatch.empty()) list->SetSourceNotice(added->catalogueMismatch);
                list->SetDemosceneSource(added->demosceneSource,
                                         [](const std::string& url) { ui::UrlOpener::Global().Open(url); });
            }
            // The document stays: a different dump of the title may still be what the user wanted.
            if (!outcome.message.empty()) ShowError(outcome.message);
            break;
        }
        case DocumentDownloads::Outcome::Kind::Failed: ShowError(outcome.message); break;
        case DocumentDownloads::Outcome::Kind::Cancelled: break;  // the user's own choice, logged
        }
    }
}

void Application::DrawDownloads()
{
    m_urlInput.Draw();
    if (m_downloads.Downloads().empty()) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f, viewport->WorkPos.y + 60.0f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(420.0f * m_displayScale, 0.0f), ImGuiCond_Appearing);
    if (ui::BeginRootWindow("Downloads", nullptr, ImGuiWindowFlags_NoCollapse)) {
        for (const DocumentDownloads::Active& active : m_downloads.Downloads()) {
            ImGui::PushID(static_cast<int>(active.number));
            const uint64_t received = active.task->Received();
            const uint64_t total = active.task->Total();
            const float fraction = total > 0 ? static_cast<float>(received) / static_cast<float>(total) : 0.0f;
            const double rate = active.task->BytesPerSecond();
            std::string overlay = total > 0 ? fmt::format("{} of {}", DownloadTask::FormatBytes(int64_t(received)),
                                                          DownloadTask::FormatBytes(int64_t(total)))
                                            : active.task->Status();
            if (rate > 0.0) overlay += fmt::format(", {}/s", DownloadTask::FormatBytes(int64_t(rate)));
            ImGui::TextUnformatted(active.request.fileName.c_str());
            if (active.conversion) {
                ImGui::TextDisabled("Received %s KB; converting it to a disk image...",
                                    std::to_string(received / 1024).c_str());
            } else {
                ImGui::ProgressBar(fraction, ImVec2(-80.0f * m_displayScale, 0.0f), overlay.c_str());
            }
            ImGui::SameLine();
            if (ImGui::Button("Cancel")) m_downloads.Cancel(active.number);
            ImGui::PopID();
        }
    }
    ImGui::End();
}

}  // namespace vsl::core
