// The Disk Identifier window on the active document, the identify command, and the TOSEC browser
// whose downloads open as documents. The identifiers
// and the catalogue are DocumentIdentities'; this file builds the window, binds it to the active
// document once a frame and hands the user's online settings to the identifiers.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "ui/identify/IdentifyView.h"
#include "ui/identify/TosecBrowserView.h"
#include "ui/menu/UrlOpener.h"

namespace vsl::core {

// Builds the two windows together and keeps a pointer to each, which is why DrawIdentifyView can
// test the first alone and then use both. The online settings are handed over here so the
// identifiers have them before the first identify command.
void Application::WireIdentifyView()
{
    m_identifyView = &m_views.Add<ui::IdentifyView>(nullptr, &m_textureManager);
    m_identifyView->onIdentify = [this] { IdentifyDisk(); };
    m_identifyView->onOpenLink = [](const std::string& url) { ui::UrlOpener::Global().Open(url); };
    m_identities.SetOnlineSettings(OnlineIdentifySettings());

    m_tosecBrowser = &m_views.Add<ui::TosecBrowserView>(nullptr, m_identities.Catalogue(), &m_textureManager);
    m_tosecBrowser->onOpenLink = [](const std::string& url) { ui::UrlOpener::Global().Open(url); };
    // The browser passes on only an address, a file name and a digest, so the file name also
    // serves as the release name, and the digest travels as the one the download is expected to
    // have.
    m_tosecBrowser->onDownload = [this](const std::string& url, const std::string& fileName, const std::string& md5) {
        DownloadRequest request;
        request.url = url;
        request.fileName = fileName;
        request.userAgent = "Vislanto/1.0";
        request.expectedMd5 = md5;
        DemosceneSource origin;
        origin.releaseName = fileName;
        origin.kind = "tosec";
        StartDownloadDocument(request, origin);
    };
    m_identifyView->onFindInTosecBrowser = [this](const std::string& md5) { m_tosecBrowser->SelectEntry(md5); };
    // Both windows get a copy of this one action. It finishes in two later steps, the chooser's
    // answer and then the load's, so each callback captures only the application and nothing
    // local. An empty error means the load succeeded.
    const auto loadCatalogue = [this] {
        GetOpenFileChooser().Choose([this](const std::string& path) {
            m_identities.LoadCatalogue(path, m_tasks, [this](const std::string& error) {
                if (!error.empty()) ShowError(error);
            });
        });
    };
    m_identifyView->onLoadCatalogue = loadCatalogue;
    m_tosecBrowser->onLoadCatalogue = loadCatalogue;
}

// Builds a fresh copy from the preferences at each call. A changed preference therefore reaches
// the identifiers only when the result is passed to SetOnlineSettings again, as IdentifyDisk does.
IdentifyOnlineSettings Application::OnlineIdentifySettings() const
{
    const UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    IdentifyOnlineSettings settings;
    settings.allowOnline = prefs.identifyOnline;
    settings.gameDatabaseUrl = prefs.gameDatabaseUrl;
    settings.developerId = prefs.gameDatabaseUser;
    settings.developerPassword = prefs.gameDatabasePassword;
    settings.productionApiUrl = prefs.demoDatabaseUrl;
    settings.productionSiteUrl = prefs.demoSiteUrl;
    return settings;
}

void Application::DrawIdentifyView()
{
    if (m_identifyView == nullptr) return;
    DiskDocument* active = m_activeDocument;
    const bool disk = active != nullptr && active->kind == DocumentKind::DiskImage && active->adf.IsMounted();
    // Zero stands for "no disk", which covers no document, a host folder and an image that is not
    // mounted.
    const uint32_t activeId = disk ? active->id : 0;
    // Tells the identities about a change once, not in each frame. Going from disk 3 to a host
    // folder gives 0, which differs from 3 and is reported; in the next frame 0 equals 0 and
    // nothing is sent.
    if (activeId != m_identifiedDocument) {
        m_identifiedDocument = activeId;
        m_identities.ActiveDocumentChanged(activeId);
    }
    DiskIdentifier* identifier = disk ? m_identities.IdentifierOf(active->id) : nullptr;
    if (disk)
        m_identifyView->SetDocument(active->path, identifier);
    else
        m_identifyView->Clear();
    // A run that has just ended may have stored answers the browser's details should show.
    const bool done = identifier != nullptr && identifier->State() == IdentifyState::Complete;
    // Acts only on the step from not done to done: over three frames that are running, complete
    // and complete, the call is made in the second alone. Without the remembered flag the browser
    // would drop its shown answer in every frame.
    if (done && !m_activeIdentifyDone) m_tosecBrowser->ForgetShownAnswer();
    m_activeIdentifyDone = done;
    m_identifyView->hasDisk = disk;
    m_identifyView->documentNotice = disk ? active->catalogueMismatch : std::string();
    m_identifyView->catalogueLoaded = m_identities.Catalogue().IsLoaded();
    m_identifyView->catalogueProblem = m_identities.CatalogueProblem();
    m_tosecBrowser->catalogueProblem = m_identifyView->catalogueProblem;
    m_identifyView->loadingCatalogue = m_identities.IsLoadingCatalogue();
    m_tosecBrowser->loadingCatalogue = m_identifyView->loadingCatalogue;
    // The target path is turned into text only while one of the windows can show it; with both
    // closed the last text stays.
    if (m_identifyView->IsOpen() || m_tosecBrowser->IsOpen()) {
        m_identifyView->catalogueTarget = m_identities.CatalogueTarget().string();
        m_tosecBrowser->catalogueTarget = m_identifyView->catalogueTarget;
    }
    m_identifyView->SetProductionSiteUrl(m_userPreferences.prefs.demoSiteUrl);
    if (m_documentDump.Enabled()) {
        // A closed window hands over an empty text, so the dump does not go on describing what it
        // last showed.
        m_documentDump.UpdateNamed("identify.txt", m_identifyView->IsOpen() ? m_identifyView->Described() : "");
        m_documentDump.UpdateNamed("tosec_browser.txt", m_tosecBrowser->IsOpen() ? m_tosecBrowser->Describe() : "");
    }
}

// Runs the full identification of the active disk and brings up the window. The check matches the
// one DrawIdentifyView makes, so a disk accepted here is also one the window will show.
void Application::IdentifyDisk()
{
    DiskDocument* active = m_activeDocument;
    if (active == nullptr || active->kind != DocumentKind::DiskImage || !active->adf.IsMounted()) {
        ShowError("No disk is currently loaded.");
        return;
    }
    // The settings are passed again because the preferences may have changed since the wiring;
    // this run should use the current ones.
    m_identities.SetOnlineSettings(OnlineIdentifySettings());
    // The source is made through a callable that holds the plain document pointer, so the document
    // must still exist whenever it is called.
    m_identities.IdentifyFully(active->id, active->path, [this, active] { return MakeIdentifySource(active); });
    if (m_identifyView != nullptr) {
        // Binding the window now means it opens on this disk without waiting for the next
        // DrawIdentifyView. The identification itself is started even when there is no window.
        m_identifyView->SetDocument(active->path, m_identities.IdentifierOf(active->id));
        m_identifyView->Open();
    }
}

}  // namespace vsl::core
