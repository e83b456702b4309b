// Downloads into documents: File > "Open URL...", the TOSEC browser and the local HTTP API's load
// requests open a placeholder document at once, whose file list shows the transfer's progress with a
// Cancel button; once a frame the finished ones are mounted into their placeholder, and a failed
// one waits in its list with the reason, Retry and Close.

#include "app/Application.h"
#include "app/HostFolderActions.h"
#include "ui/disk/FileListView.h"
#include "ui/menu/UrlOpener.h"

#include "app/services/Logger.h"
#include "servers/http/VislantoHttpServer.h"

#include <fmt/format.h>

#include <string>

namespace vsl::core {

namespace fs = std::filesystem;

// Builds a request from a bare address, with the file name taken from the URL and an empty
// DemosceneSource, as nothing is known about the release. True means a placeholder document was
// opened, not that the transfer succeeded.
bool Application::StartDownload(const std::string& url)
{
    DownloadRequest request;
    request.url = url;
    request.fileName = DownloadManager::FileNameOfUrl(url);
    request.userAgent = "Vislanto/1.0";
    return StartDownloadDocument(request, DemosceneSource{});
}

// Shared by typed addresses and load events. It returns as soon as the placeholder is set up; how
// the transfer ended arrives later through PollDownloads. On false the reason has already gone to
// ShowError, so callers need not report it again.
bool Application::StartDownloadDocument(const DownloadRequest& request, const DemosceneSource& source)
{
    std::string error;
    const uint32_t id = m_downloads.StartIntoDocument(request, source, error);
    // An id of 0 stands for no document, so the lookup is skipped and the null branch below shows
    // the refusal.
    DiskDocument* document = id != 0 ? FindDocumentById(id) : nullptr;
    if (document == nullptr) {
        ShowError(error);
        return false;
    }
    FocusWindow();
    // Its close and the viewers' hooks now; the file operations once there is an image to work on.
    SetupDocumentCallbacks(document);
    if (ui::FileListView* list = FileListOf(id)) {
        list->SetFilename(request.fileName);
        list->SetDemosceneSource(source, [](const std::string& url) { ui::UrlOpener::Global().Open(url); });
        // The hook is given a document id instead of capturing the document pointer, and has its
        // own refusal string because the local error is gone by the time Retry is pressed.
        list->SetOnDownloadRetry([this](uint32_t documentId) {
            std::string refusal;
            if (!m_downloads.Retry(documentId, refusal)) ShowError(refusal);
        });
        // Fills in the banner at once, so the list need not wait for the next PollDownloads pass
        // to show the download.
        UpdateDocumentBanner(*document, *list);
        list->RequestFocus();
    }
    SwitchActiveDocument(document);
    return true;
}

// The bytes are already in memory, so there is no placeholder, banner or polling here: they are
// moved into a finished document, and a null from AddDocument is the failure case.
bool Application::LoadAdfFromTosec(std::vector<uint8_t> bytes, const std::string& name)
{
    DiskDocument* opened = AddDocument(m_downloads.OpenCatalogueBytes(std::move(bytes), name));
    if (opened == nullptr) return false;
    if (ui::FileListView* list = FileListOf(opened->id)) {
        list->SetDemosceneSource(opened->demosceneSource,
                                 [](const std::string& url) { ui::UrlOpener::Global().Open(url); });
    }
    Logger::Log(LogLevel::Info, "TOSEC: mounted '{}' as in-memory document", name);
    return true;
}

// The result of StartDownloadDocument is dropped because this handler has nobody to return it to;
// a refusal still reaches the user through ShowError.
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
    StartDownloadDocument(request, origin);
}

void Application::AskForDownloadUrl()
{
    // The scheme check puts its reason in the prompt's error string. When StartDownload returns
    // false that string stays untouched, since the reason was already shown with ShowError.
    m_urlInput.Open("https://", [this](const std::string& url, std::string& error) {
        if (!DownloadManager::IsAllowedUrl(url)) {
            error = "Only http:// and https:// addresses can be downloaded.";
            return false;
        }
        return StartDownload(url);
    });
}

// Outcomes are handled before the banners are refreshed, so the second loop shows the state Poll
// has just left behind. The outcomes are taken by non-const reference because a finished document
// is moved out of its outcome.
void Application::PollDownloads()
{
    for (DocumentDownloads::Outcome& outcome : m_downloads.Poll()) {
        // Null covers two cases: an outcome that carries no document id, and an id that no longer
        // finds a document.
        DiskDocument* placeholder = outcome.documentId != 0 ? FindDocumentById(outcome.documentId) : nullptr;
        switch (outcome.kind) {
        case DocumentDownloads::Outcome::Kind::Opened: {
            DiskDocument* opened = placeholder;
            if (placeholder != nullptr) {
                // Mounted in place: the same document, list and place, now with its image.
                FinalizeMountedDocument(placeholder);
                if (placeholder == m_activeDocument) {
                    // The placeholder is already the active document, so the pointer is cleared
                    // first; the switch then goes from none to this document instead of to itself,
                    // and picks it up with its new image.
                    m_activeDocument = nullptr;
                    SwitchActiveDocument(placeholder);
                }
                UpdateDocumentViews(placeholder, false);
            } else if (outcome.document) {
                // With no placeholder to fill, the outcome brings its own document, and ownership
                // passes to AddDocument.
                opened = AddDocument(std::move(outcome.document));
            }
            if (ui::FileListView* list = opened != nullptr ? FileListOf(opened->id) : nullptr) {
                if (!opened->catalogueMismatch.empty()) list->SetSourceNotice(opened->catalogueMismatch);
                list->SetDemosceneSource(opened->demosceneSource,
                                         [](const std::string& url) { ui::UrlOpener::Global().Open(url); });
                // Computed again after mounting: once the document has no placeholder entry the
                // banner comes out empty, which removes the progress display.
                UpdateDocumentBanner(*opened, *list);
            }
            // The document stays: a different dump of the title may still be what the user wanted.
            if (!outcome.message.empty()) ShowError(outcome.message);
            break;
        }
        case DocumentDownloads::Outcome::Kind::Failed:
            // A placeholder shows why in its own list, with Retry; only a download without one says it here.
            if (outcome.documentId == 0) ShowError(outcome.message);
            break;
        case DocumentDownloads::Outcome::Kind::Cancelled:
            // The user's own choice, logged; a placeholder cancelled from elsewhere closes.
            if (placeholder != nullptr) QueueCloseDocument(placeholder);
            break;
        }
    }
    // The placeholders' progress, once a frame.
    for (const auto& owned : m_documentService.Documents()) {
        if (m_downloads.PlaceholderOf(owned->id) == nullptr) continue;
        if (ui::FileListView* list = FileListOf(owned->id)) UpdateDocumentBanner(*owned, *list);
    }
}

// Works out the wanted banner from scratch on each call. An empty optional means no banner, so a
// folder that is available again or a document without a placeholder loses its old one without a
// separate clearing step.
void Application::UpdateDocumentBanner(const DiskDocument& document, ui::FileListView& list)
{
    std::optional<ui::DownloadStatus> banner;
    if (document.kind == DocumentKind::HostDirectory) {
        if (document.hostDirectory && !document.hostDirectory->IsAvailable()) {
            const HostDirectoryDocument& folder = *document.hostDirectory;
            const std::string path =
                (folder.CanonicalPath().empty() ? folder.OriginalPath() : folder.CanonicalPath()).string();
            banner.emplace();
            banner->failed = true;
            banner->canLocate = true;
            banner->failureTitle = "Directory unavailable";
            banner->errorDetail = fmt::format("The referenced directory '{}' could not be found.", path);
        }
    } else if (const DocumentDownloads::Placeholder* placeholder = m_downloads.PlaceholderOf(document.id)) {
        banner.emplace();
        banner->failed = placeholder->failed;
        // Without a task the progress fields keep their defaults, while the error and source below
        // are still filled in, so a failed placeholder can explain itself.
        if (placeholder->task) {
            const DownloadTask& task = *placeholder->task;
            banner->bytesReceived = task.Received();
            banner->bytesTotal = task.Total() > 0 ? static_cast<int64_t>(task.Total()) : -1;
            // Divided as doubles, since integer division would give 0 until the end: 300 of 1200
            // bytes gives 0.25. An unknown total of 0 gives -1 here and in bytesTotal, which also
            // avoids dividing by zero.
            banner->progress =
                task.Total() > 0
                    ? static_cast<float>(static_cast<double>(task.Received()) / static_cast<double>(task.Total()))
                    : -1.0f;
            banner->bytesPerSecond = task.BytesPerSecond();
            banner->statusText = placeholder->converting ? "Converting it to a disk image..." : task.Status();
        }
        banner->errorDetail = placeholder->error;
        banner->sourceText = placeholder->source.Label();
        banner->sourceUrl = placeholder->source.Link();
    }
    // PollDownloads comes here once a frame for each placeholder, so the list is touched only when
    // something differs.
    if (banner != list.GetDownloadStatus()) list.SetDownloadStatus(std::move(banner));
}

// The chooser's callback captures the id and looks the document up again, because the document may
// have been closed or changed before a folder is picked.
void Application::LocateHostFolder(uint32_t documentId)
{
    m_openFileChooser.ChooseFolder([this, documentId](const std::string& path) {
        DiskDocument* document = FindDocumentById(documentId);
        if (document == nullptr || document->kind != DocumentKind::HostDirectory || !document->hostDirectory) return;
        const std::string refusal = HostFolderActions::Locate(*document, path);
        // Locate answers with a string in which empty means success. A refusal returns before the
        // refresh, the list or the mount is touched.
        if (!refusal.empty()) {
            ShowError(refusal);
            return;
        }
        document->nextHostRefresh = {};
        const HostDirectoryDocument& folder = *document->hostDirectory;
        document->changedSinceSession = HostFolderActions::ChangedSinceSession(*document);
        if (ui::FileListView* list = FileListOf(documentId)) {
            list->SetFilename(MountPathUtf8(folder.CanonicalPath().filename()));
            list->SetCapabilities(folder.GetCapabilities());
        }
        UpdateHostDirectoryDocument(document);
        std::string error;
        // A failed remount is only logged; the document keeps its new folder.
        if (!RecoverRestoredHostMount(document, error))
            Logger::Log(LogLevel::Error, "Session restore: unable to reconnect host mount: {}", error);
        Logger::Log(LogLevel::Info, "Session restore: directory relocated to '{}'", path);
    });
}

// Tries the folder's original path again without asking the user. Unlike LocateHostFolder, a
// failure is logged and not shown in a dialog, and the document's own fields stay as they were.
void Application::RetryHostFolder(uint32_t documentId)
{
    DiskDocument* document = FindDocumentById(documentId);
    if (document == nullptr || document->kind != DocumentKind::HostDirectory || !document->hostDirectory) return;
    HostDirectoryDocument& folder = *document->hostDirectory;
    const fs::path where = folder.OriginalPath();
    const std::string shown = MountPathUtf8(where);
    std::string error;
    // An empty path stops before Locate runs, leaving error empty; that is when the log uses its
    // fallback text.
    if (where.empty() || !folder.Locate(where, error)) {
        Logger::Log(LogLevel::Warning, "Session restore: retrying directory '{}' failed: {}", shown,
                    error.empty() ? std::string("no folder was given") : error);
        return;
    }
    document->path = shown;
    document->nextHostRefresh = {};
    document->changedSinceSession = HostFolderActions::ChangedSinceSession(*document);
    if (ui::FileListView* list = FileListOf(documentId)) list->SetCapabilities(folder.GetCapabilities());
    UpdateHostDirectoryDocument(document);
    if (!RecoverRestoredHostMount(document, error))
        Logger::Log(LogLevel::Error, "Session restore: unable to reconnect host mount: {}", error);
    Logger::Log(LogLevel::Info, "Session restore: directory '{}' is available again", shown);
}

// True also covers having nothing to do: no document or folder, no emulator view, an unavailable
// folder or no assigned device. False comes only from a profile that could not be started, with
// error passed on from that call.
bool Application::RecoverRestoredHostMount(DiskDocument* document, std::string& error)
{
    // RetryHostFolder passes in the string it already gave to Locate, so old text must not survive
    // into this result.
    error.clear();
    if (document == nullptr || !document->hostDirectory || !m_emulatorView) return true;
    const HostDirectoryDocument& folder = *document->hostDirectory;
    if (!folder.IsAvailable() || !folder.Device()) return true;
    HostMountService& mounts = m_emulatorView->GetEmulator().HostMounts();
    EmulatorLaunchProfile profile;
    // Starting from a copy of the effective profile keeps its other settings and the other mount
    // slot. Without one, a default profile gets just the current model.
    if (mounts.effectiveProfile)
        profile = *mounts.effectiveProfile;
    else
        profile.modelId = m_emulatorView->GetCurrentModelId();
    const HostMountDevice device = *folder.Device();
    // DH0 maps to slot 0 and any other device to slot 1. Being a reference, slot edits the profile
    // directly: a folder on DH0 replaces mounts[0] and leaves mounts[1] as copied.
    HostDirectoryMount& slot = profile.mounts[device == HostMountDevice::DH0 ? 0 : 1];
    slot.device = device;
    slot.enabled = true;
    slot.backingType = HostMountBacking::Directory;
    slot.path = folder.CanonicalPath();
    // A folder without a volume label is mounted under its device name.
    slot.volumeLabel = folder.VolumeLabel().empty() ? std::string(HostMountDeviceName(device)) : folder.VolumeLabel();
    slot.readOnly = folder.IsReadOnly();
    slot.source = HostMountSource::RestoredSession;
    if (!m_emulatorView->StartHostMountProfile(profile, error)) return false;
    Logger::Log(LogLevel::Info, "Session restore: reconnected {} to '{}' without changing global preferences",
                HostMountDeviceName(device), MountPathUtf8(folder.CanonicalPath()));
    return true;
}

void Application::DrawDownloads()
{
    // The transfers themselves show in their documents' lists.
    m_urlInput.Draw();
}

}  // namespace vsl::core
