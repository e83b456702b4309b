#include "app/Application.h"

#include "app/GdbTargetWiring.h"
#include "app/ImGuiSession.h"
#include "app/LaunchOptions.h"
#include "app/MenuContext.h"
#include "app/StartupLog.h"
#include "app/WindowRegistry.h"
#include "app/services/Logger.h"
#include "core/disk/AdfHandler.h"
#include "core/settings/PrivateFeaturesFlag.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/BootBlockPreview.h"
#include "mcp_tools/McpToolHandler.h"
#include "servers/http/McpServer.h"
#include "servers/http/VislantoHttpServer.h"
#include "ui/bootblock/BootBlockView.h"
#include "ui/bootblock/BootBlockWiring.h"
#include "ui/debugger/DebuggerDisplayView.h"
#include "ui/debugger/DebuggerView.h"
#include "ui/disk/BlockDetailsWindowView.h"
#include "ui/disk/BlockMapWindowView.h"
#include "ui/disk/BlockWindowView.h"
#include "ui/disk/FileListView.h"
#include "ui/drives/HardDriveSetup.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/layout/DockRequests.h"
#include "ui/layout/FileListPlacement.h"
#include "ui/layout/FirstStartArrangement.h"
#include "ui/layout/ScreenProfileRules.h"
#include "ui/layout/TableLayoutStore.h"
#include "ui/layout/UiIntrospection.h"
#include "ui/layout/WindowFront.h"
#include "ui/layout/WindowLayoutFile.h"
#include "ui/menu/MainLayout.h"
#include "ui/menu/Toolbar.h"
#include "ui/menu/UrlOpener.h"
#include "ui/prefs/PreferencesView.h"
#include "ui/prefs/UpdateView.h"
#include "ui/shell/CentredModal.h"
#include "ui/shell/FirstWindowPlace.h"
#include "ui/shell/FontRoles.h"
#include "ui/shell/FontScaleSteps.h"
#include "ui/shell/LogoPicture.h"
#include "ui/shell/OnboardingView.h"

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace vsl::core {

namespace {

constexpr const char* kLogoPath = "assets/logo/vislanto_wide_thin.svg";
constexpr int kLogoHeight = 128;

bool OkButton()
{
    return ImGui::Button("OK", ImVec2(120.0f * ImGui::GetFontSize() / 16.0f, 0));
}

}  // namespace

Application::Application()
{
    m_documentService.AddObserver([this](const DocumentNotice& notice) { OnDocumentNotice(notice); });
    m_documentService.SetOpenWriteProtectedPreference(
        [this] { return m_userPreferences.prefs.openImagesWriteProtected; });
    m_dataTypeTags.SetOnTagged([this](uint32_t documentId) { RetagFileList(documentId); });
    m_identities.StartCatalogue();
    m_workspaceManager.Load();
    m_transitionManager = std::make_unique<ui::WorkspaceTransitionManager>();
    m_suggestedProfile = ParseScreenProfile(m_userPreferences.prefs.screenProfile).value_or(ScreenProfile::Hires);
    m_workspaceLayout.screenProfile = m_suggestedProfile;

    PrivateFeaturesFlag() = m_userPreferences.prefs.privateFeatures || GetLaunchOptions().privateFeatures;
    if (PrivateFeaturesFlag()) {
        Logger::Log(LogLevel::Info, "Startup: private features (Zevrok, drOsk engine tools) shown");
    }

    m_aboutView = std::make_unique<ui::AboutView>(&m_textureManager);
    m_aboutView->openUrl = [](const std::string& url) { ui::UrlOpener::Global().Open(url); };
    {
        // The build copies the notices beside the program, whose folder the program runs in.
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::current_path(error);
        if (!error) m_aboutView->noticesPath = (folder / ui::AboutView::kNoticesName).string();
    }
    // A page the browser could not be started for is shown by the menu at the next frame, also
    // when the loop waits for input.
    ui::UrlOpener::Global().SetOnFailure([] { glfwPostEmptyEvent(); });
    m_documentViewers.Init(&m_fontManager, &m_textureManager, m_userPreferences.prefs.fontName,
                           [this](const std::string& message) { ShowError(message); });
    RegisterViews();
    m_emulatorView = std::make_unique<ui::EmulatorView>();
    WireEmulatorDocuments();
    WireHardDrives();
    WireOnboarding();
    WirePreferences();
    WireLayout();
    WireFileOperations();
    WireDiskTools();
    WireIdentifyView();
    WireDebugger();
    WireMemoryDebugger();
    WireDebuggerLinks();
    WireConsole();
    WireFrameTimeline();
    WireScenarios();
    SetupZevrok();

    // From here on every message also goes into the log window, including those logged before the
    // application existed. No other thread runs yet, so nothing falls between the two calls.
    auto forward = [view = m_logView](LogLevel level, const std::string& text) { view->AddEntry(level, text); };
    StartupLog::DrainInto(forward);
    Logger::SetCallback(forward);
    SetupServers();
}

Application::~Application()
{
    Shutdown();
    // The roles point into the font atlas this application built; they must not outlive it (a next
    // application, or ImGui context, would draw with fonts that are gone).
    if (m_io != nullptr) ui::GlobalFontRoles() = ui::FontRoles{};
}

void Application::RegisterViews()
{
    UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    m_views.SetPanelMembership([this](const std::string& identity) { return IsPanelMember(identity); });
    m_logView = &m_views.Add<ui::LogView>(&prefs.showLog);
    // No tool server feeds it yet: the window is there and lists no calls.
    m_mcpActivityView = &m_views.Add<ui::McpActivityView>(&prefs.showMcpActivity, ui::McpActivitySource{});
    ui::View& blockWindow = m_views.Add<ui::BlockWindowView>(&prefs.showBlock, m_blockEditor);
    ui::View& blockDetails = m_views.Add<ui::BlockDetailsWindowView>(&prefs.showBlockDetails, m_blockEditor);
    m_blockEditor.BindOpenFlags(blockWindow.OpenFlag(), blockDetails.OpenFlag());
    m_blockEditor.SetBytesPerLine(prefs.blockBytesPerLine);
    m_views.Add<ui::BlockMapWindowView>(&prefs.showBlockTypeMap, "Block Type Map", "Block Type Map", "\xef\xa1\x8c",
                                        m_blockMaps.Types());
    m_views.Add<ui::BlockMapWindowView>(&prefs.showDiskBitmap, "Disk Bitmap", "Disk Bitmap", "\xef\x80\x89",
                                        m_blockMaps.Bitmap());
    m_views.Add<ui::BlockMapWindowView>(&prefs.showBlockChangeMap, "Block Change Map", "Change Map", "\xee\x84\xba",
                                        m_blockMaps.Changes());
    m_views.Add<ui::BlockMapWindowView>(&prefs.showNdosMap, "NDOS Map", "NDOS Map", "\xef\x81\x99", m_blockMaps.Ndos());
    m_diskFindView = &m_views.Add<ui::DiskFindView>(nullptr);
    WireHexEditorCallbacks();
    WireBlockMaps();
    WireDiskFind();
    WireMemoryFind();
    WireFloppyDiskView();
    WireFloppyDrivesView();
}

void Application::WireHexEditorCallbacks()
{
    m_blockEditor.SetDefinitionManager(&m_definitionManager);
    m_blockEditorHost.activeHandler = [this] { return ActiveAdfHandler(); };
    m_blockEditorHost.refreshDocumentViews = [this] { UpdateDocumentViews(m_activeDocument, false); };
    m_blockEditorHost.writeToDrives = [this](uint32_t block, const std::vector<uint8_t>& bytes, std::string& refusal) {
        return m_activeDocument == nullptr || WriteBlockToDrives(m_activeDocument->id, block, bytes, refusal);
    };
    m_blockEditorHost.blockShown = [this](uint32_t block, uint32_t fileHeader,
                                          const std::vector<uint32_t>& fileBlocks) {
        if (m_activeDocument != nullptr && FileListOf(m_activeDocument->id))
            FileListOf(m_activeDocument->id)->SetHighlightedFileHeader(fileHeader);
        m_blockMaps.ShowBlock(block, fileBlocks);
    };
    // A block written or reverted by hand may mend or break a file: its row is read again.
    m_blockEditorHost.refreshChangeMap = [this] {
        m_blockMaps.RefreshChanges();
        RefreshFileList(m_activeDocument);
    };
    m_blockEditorHost.refreshBlockMaps = [this] {
        m_blockMaps.RefreshAfterRevert();
        RefreshFileList(m_activeDocument);
    };
    m_blockEditor.SetDiskSearcher(&m_diskSearcher);
    ui::BlockEditorWiring::Wire(m_blockEditor, m_blockEditorHost);
    ui::BlockEditorWiring::ShowDocument(m_blockEditor, ActiveAdfHandler(), 0);
}

void Application::WireLayout()
{
    m_panelHooks.openFlag = [this](const std::string& identity) -> bool* {
        if (DiskDocument* document = FindDocumentByIdentity(identity)) return FileListOf(document->id)->OpenFlag();
        if (ui::IsFileListWindowName(identity)) {
            m_absentFileList = false;
            return &m_absentFileList;
        }
        const ui::WindowState* row = FindWindowRow(identity);
        return row != nullptr ? row->open : nullptr;
    };
    m_panelHooks.label = [this](const std::string& identity) -> std::string {
        if (DiskDocument* document = FindDocumentByIdentity(identity)) {
            return document->HasUnsavedChanges() ? document->DisplayName() + " *" : document->DisplayName();
        }
        const ui::WindowState* row = FindWindowRow(identity);
        if (row == nullptr) return {};
        return row->icon.empty() ? row->name : row->icon + " " + row->name;
    };
    m_panelHooks.drawContents = [this](const std::string& identity) { return DrawPanelMember(identity); };
    m_panelHooks.candidates = [this] {
        std::vector<std::string> identities;
        for (const ui::WindowState& row : GetWindowStates()) {
            if (row.isWindow && row.open != nullptr) identities.push_back(ui::ImGuiIdTail(row.imguiId.c_str()));
        }
        return identities;
    };
    m_documentsPanel.docking = &m_panelDocking;
    m_documentsPanel.hooks = &m_panelHooks;
    for (const UserPreferences::PanelDef& panel : m_userPreferences.prefs.panels) {
        if (!panel.name.empty() && panel.id != 0) m_panelManager.Restore(panel.name, panel.id);
    }

    ui::WorkspaceLayoutOps ops;
    ops.getWindowStates = [this] { return GetWindowStates(); };
    ops.getFileListDocumentIds = [this] {
        std::vector<unsigned> ids;
        for (const auto& [id, list] : m_fileLists) ids.push_back(id);
        return ids;
    };
    ops.getWindowSize = [this] {
        if (m_window != nullptr) {
            int width = 0;
            int height = 0;
            glfwGetWindowSize(m_window, &width, &height);
            return ImVec2(static_cast<float>(width), static_cast<float>(height));
        }
        return ImGui::GetCurrentContext() != nullptr ? ImGui::GetIO().DisplaySize : ImVec2(0, 0);
    };
    ops.getDisplaySectionStates = [this] {
        ui::DebuggerDisplayView* display = m_debugger ? m_debugger->Display() : nullptr;
        return display ? display->SectionStates() : std::map<std::string, bool>{};
    };
    ops.setDisplaySectionStates = [this](const std::map<std::string, bool>& states) {
        if (ui::DebuggerDisplayView* display = m_debugger ? m_debugger->Display() : nullptr)
            display->SetSectionStates(states);
    };
    ops.onLayoutApplied = [this](const std::string& name) {
        // A workspace's memberships are those of the windows it was saved with; the open documents
        // stay in the panel they were given.
        for (const auto& document : m_documentService.Documents()) {
            const ui::FileListView* list = FileListOf(document->id);
            if (list == nullptr) continue;
            const std::string identity = list->Identity();
            if (document->dockId != 0 && !m_panelDocking.IsDocked(identity))
                m_panelDocking.Join(identity, document->dockId);
        }
        m_workspaceSwitcher.OnLayoutApplied(name);
    };
    m_workspaceLayout.Init(&m_workspaceManager, &m_panelManager, &m_documentsPanel, &m_panelDocking, std::move(ops));

    ui::WorkspaceSwitcher::Ops switcher;
    switcher.transitionRunning = [this] { return m_transitionManager && m_transitionManager->IsActive(); };
    switcher.startTransition = [this](const std::string& name, std::function<void()> onSwitch) {
        if (m_transitionManager)
            m_transitionManager->StartTransition(name, std::move(onSwitch));
        else if (onSwitch)
            onSwitch();
    };
    switcher.loadWorkspace = [this](const std::string& name) { return m_workspaceLayout.Load(name); };
    m_workspaceSwitcher.SetOps(std::move(switcher));
}

void Application::InitializeLayout()
{
    m_panelDocking.InstallIniHandler();  // before the saved workspace is staged
    const UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    if (!ParseScreenProfile(prefs.screenProfile) && m_window != nullptr) {
        // Nothing is stored until the user answers the question the menu asks with this choice.
        m_suggestedProfile = ui::SuggestScreenProfile(m_window, prefs.fonts.uiScale);
        m_workspaceLayout.screenProfile = m_suggestedProfile;
    }

    // The column layouts of this profile replace the built-in ones.
    ui::TableLayoutStore& tables = ui::GlobalTableLayout();
    tables.file = ui::TableLayoutStore::FileFor(GetScreenProfile());
    tables.Load(tables.file);
    if (!tables.text.empty()) ImGui::LoadIniSettingsFromMemory(tables.text.c_str(), tables.text.size());
    m_layoutStarted = true;

    // The saved workspace takes effect when the first frame applies pending layouts.
    std::string workspace = prefs.activeWorkspace;
    if (workspace.empty() || m_workspaceManager.FindWorkspace(workspace) == nullptr) workspace = kDefaultWorkspace;
    if (m_workspaceManager.FindWorkspace(workspace) != nullptr) LoadWorkspace(workspace);
    // Windows come back where they stood at the last exit, over the workspace's arrangement. Without
    // that file (deleted, unreadable) the Amiga's window, which has no place of its own in the built-in
    // arrangement, stands beside the Documents panel as on a fresh profile instead of over it, unless
    // other windows come back open too: those open where their title bars show, which the fresh
    // profile's arrangement would cover.
    if (std::optional<std::string> last = ui::WindowLayoutFile::Read(ui::WindowLayoutFile::FileFor(GetScreenProfile())))
        m_workspaceLayout.pendingIni = std::move(*last);
    else if (m_firstStartFrames == 0 && m_emulatorView && *m_emulatorView->OpenFlag() && !OtherWindowsOpen())
        m_firstStartFrames = 2;
}

bool Application::OtherWindowsOpen() const
{
    if (m_debugger && m_debugger->IsAnyWindowOpen()) return true;
    for (const ui::WindowState& row : m_views.RowsNotIn({}))
        if (row.open != nullptr && *row.open && row.imguiId != "Amiga Emulator") return true;
    return false;
}

void Application::Initialize(ImGuiIO& io, GLFWwindow* window, float displayScale)
{
    m_window = window;
    m_io = &io;
    glfwGetWindowPos(window, &m_windowedX, &m_windowedY);
    glfwGetWindowSize(window, &m_windowedWidth, &m_windowedHeight);

    m_baseStyle = ImGui::GetStyle();
    if (displayScale > 1.0f) m_displayScale = displayScale;

    LoadFonts(io, displayScale);
    LoadLogoTexture();
    m_transitionManager->initializeOnFirstTransition = true;
    m_transitionManager->duration = m_userPreferences.prefs.transitionDuration;
    InitializeEmulator();
    ScanDiskTemplates();

    // A fresh profile's windows are the settings' defaults, which a file without their keys takes too.
    if (m_userPreferences.IsFirstStart()) m_firstStartFrames = 2;
    const UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    // Windows that come back open stand behind the Amiga's window, which opens beside the Documents
    // panel as large as its picture can be there and keeps the keys: those it covers are not lost, as
    // their menu rows bring them forward.
    m_views.RestoreOpenFlags([](const ui::View&) { return true; });
    // The emulator window opens as it was left; the machine itself starts only when asked.
    if (m_emulatorView && prefs.showEmulator) *m_emulatorView->OpenFlag() = true;

    m_pendingFocusWindow = prefs.focusedWindow;
    m_pendingFocusFrames = 2;
    InitializeLayout();
    SetupGdbServer();
    OfferKeptDocuments();
}

// ---------------------------------------------------------------------------------------------
// Frame driver

void Application::ApplyPendingInterfaceChanges()
{
    CloseGdbReads();
    // Layout texts carry the panel memberships and the main area through this handler (once per
    // ImGui context).
    m_panelDocking.InstallIniHandler();
    // A layout applied now was made (or scaled) for the main area it lands in: the follower starts
    // from that area instead of scaling the new layout a second time.
    if (!m_workspaceLayout.pendingIni.empty()) m_mainAreaFollower.Forget();
    m_workspaceLayout.ApplyPending();
    ApplyPendingDockRequests();
    m_uiInput.Apply();
}

void Application::EventsPolled()
{
    CloseGdbReads();
}

void Application::RunFrame()
{
    RunFramePumpIntegrations();
    UpdateMemorySearcherRegions();
    CloseGdbReads();
    // GDB's packets are answered before the windows are drawn: a packet that woke a paused program's
    // loop gets its answer without waiting for the frame's drawing.
    RunFrameGdb();
    RunFrameDrawWorkspace();
    RunFrameDrawSharedViews();
    // A call that came while the windows were drawn is answered before the machine's frame, one that
    // came during that frame once it has run, not after the picture is presented.
    ServeToolsInFrame();
    RunFrameFinishFrame();
    ServeToolsInFrame();
    // The machine stands as the picture about to be presented shows it; the copy is taken before the
    // gate opens, since GDB's network thread may step a paused machine from then on.
    PublishMachineReads();
    OpenGdbReads();
}

void Application::RunFrameDrawWorkspace()
{
    // A switch asked for during a transition starts once it is over.
    m_workspaceSwitcher.Update();
    PollDownloads();
    m_identities.Poll();
    RenderToolbar(m_toolbarScale);
    // The main area is final once the toolbar has taken its rows.
    m_mainAreaFollower.Follow();
    RefreshHostDirectories();
    RunFrameDrawDocuments();
    m_documentViewers.Draw();
    DrawPanels();
}

std::string Application::DescribeWindows()
{
    // Back to front, as they are drawn; the name after "###" when the title has one. A submenu is a
    // child of its menu to ImGui but stands on the screen as a popup of its own.
    std::string text;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const ImGuiWindow* window : g.Windows) {
        const bool submenu = (window->Flags & ImGuiWindowFlags_ChildMenu) != 0;
        if (!window->Active || (window->Flags & ImGuiWindowFlags_Tooltip) != 0 ||
            (!submenu && (window->Flags & ImGuiWindowFlags_ChildWindow) != 0))
            continue;
        std::string_view name = window->Name;
        if (const size_t hashes = name.find("###"); hashes != std::string_view::npos) name.remove_prefix(hashes + 3);
        const char* kind = (window->Flags & ImGuiWindowFlags_Modal) != 0   ? "modal"
                           : (window->Flags & ImGuiWindowFlags_Popup) != 0 ? "popup"
                                                                           : "";
        text += fmt::format("window\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", name, int(window->Pos.x), int(window->Pos.y),
                            int(window->Size.x), int(window->Size.y),
                            g.NavWindow != nullptr && window == g.NavWindow->RootWindow ? "focused" : "", kind);
    }
    return text;
}

void Application::RenderToolbar(float scale)
{
    ui::Toolbar::Draw(MenuContext::MakeToolbar(*this), scale);
}

void Application::RunFrameDrawSharedViews()
{
    // The document whose file list has the focus is the one the other windows show.
    for (const auto& document : m_documentService.Documents()) {
        if (FileListOf(document->id) && FileListOf(document->id)->IsFocused()) {
            if (document.get() != m_activeDocument) SwitchActiveDocument(document.get());
            break;
        }
    }
    DrawActiveFileListDialogs();
    m_errorBox.RaisePending();
    m_documentDump.UpdateError(m_errorBox.Draw());
    DrawVirusAlertModal();
    m_unsavedChangesDialog.Draw();
    m_keptDocumentsDialog.Draw();
    m_fileChangedDialog.Draw();
    m_sessionWritesDialog.Draw();
    m_openFileChooser.Draw();
    m_hostPathInput.Draw();
    DrawDownloads();
    if (m_aboutView) m_aboutView->Draw();
    DrawPreferences();
    if (m_onboarding) m_onboarding->Draw();
}

void Application::DumpPointer()
{
    // A walk waits for this before its next step: the frame that wrote it took the move or the
    // button, and the last field counts the frames drawn since (up to 3), so a walk can let a popup
    // the click opened take its place first. Bit 0 is the left button, 1 the right, 2 the middle.
    const ImGuiIO& io = ImGui::GetIO();
    int buttons = 0;
    for (int button = 0; button < 3; ++button)
        if (io.MouseDown[button]) buttons |= 1 << button;
    if (io.MousePos.x != m_dumpedPointerX || io.MousePos.y != m_dumpedPointerY || buttons != m_dumpedButtons) {
        m_dumpedPointerX = io.MousePos.x;
        m_dumpedPointerY = io.MousePos.y;
        m_dumpedButtons = buttons;
        m_framesSincePointer = 0;
        if (ImGui::IsMousePosValid(&io.MousePos)) {
            int left = 0;
            int top = 0;
            if (m_window != nullptr) glfwGetWindowPos(m_window, &left, &top);
            m_dumpedPointer =
                fmt::format("{}\t{}", left + int(std::floor(io.MousePos.x)), top + int(std::floor(io.MousePos.y)));
        } else {
            m_dumpedPointer = "none\tnone";
        }
    } else if (m_framesSincePointer < 3) {
        ++m_framesSincePointer;
    }
    m_documentDump.UpdateNamed("pointer.txt",
                               fmt::format("pointer\t{}\t{}\t{}\n", m_dumpedPointer, buttons, m_framesSincePointer));
    // The interface's own clock, by which it tells a double click from two clicks: it runs by the
    // frames' times, at most a tenth of a second a frame, so it falls behind the walk's whenever the
    // program waits for input or is starved, and a walk keeps two presses in one place apart by it.
    m_documentDump.UpdateNamed("clock.txt", fmt::format("clock\t{:.3f}\n", ImGui::GetTime()));
    // The same for the keyboard: the key presses and releases frames have taken so far, and the
    // frames drawn since the last of them (up to 3), so a walk knows a key was seen and answered.
    const unsigned long long keys = ImGuiSession::KeyEventsTaken();
    if (keys != m_dumpedKeys) {
        m_dumpedKeys = keys;
        m_framesSinceKeys = 0;
    } else if (m_framesSinceKeys < 3) {
        ++m_framesSinceKeys;
    }
    m_documentDump.UpdateNamed("keys.txt", fmt::format("keys\t{}\t{}\n", m_dumpedKeys, m_framesSinceKeys));
    // And the frames: those drawn since the start, the machine's frame counter and whether it runs,
    // so a walk can wait for frames drawn or emulated (a paused picture over a few frames) rather
    // than for a time.
    ++m_framesDumped;
    std::string machine = "-\toff";
    if (m_emulatorView && m_emulatorView->IsRunning()) {
        machine = fmt::format("{}\t{}", m_emulatorView->GetEmulator().GetTotalFrames(),
                              m_emulatorView->IsPaused() ? "paused" : "running");
    }
    m_documentDump.UpdateNamed("frames.txt", fmt::format("frames\t{}\t{}\n", m_framesDumped, machine));
}

void Application::RunFrameFinishFrame()
{
    RunFrameScenario();
    DrawEmulator();
    RunFrameTimeline();
    UpdateZevrok();
    PollFloppy();
    DrawDiskTools();
    DrawIdentifyView();
    m_views.DrawWindows();
    DrawDebugger();
    KeepZevrokWindowsInFront();
    ProcessPendingCloses();
    ProcessDeferredRuns();
    if (m_drawLateDialogs) m_drawLateDialogs();
    m_documentDump.Update(m_documentService.Documents(), m_activeDocument,
                          [this](uint32_t id) { return FileListOf(id); });
    m_documentDump.UpdateKeyboard(ImGui::GetIO().WantTextInput);
    if (m_documentDump.Enabled()) {
        m_documentDump.UpdateNamed("windows.txt", DescribeWindows());
        m_documentDump.UpdateNamed("kept.txt", m_keptDocumentsDialog.Describe());
        m_documentDump.UpdateNamed("file_menu.txt", ui::MainLayout::DescribeFileMenu());
        m_documentDump.UpdateNamed("view_menu.txt", ui::MainLayout::DescribeViewMenu());
        for (const auto& document : m_documentService.Documents()) {
            if (const ui::TrackView* map = m_documentViewers.TrackViewOf(document->id))
                m_documentDump.UpdateNamed("TrackMap_" + std::to_string(document->id) + ".txt", map->Describe());
        }
        if (m_diskFindView != nullptr)
            m_documentDump.UpdateNamed("find.txt", m_diskFindView->IsOpen() ? m_diskFindView->Describe() : "");
        m_documentDump.UpdateNamed("block_editor.txt", m_blockEditor.Describe());
        if (m_floppyDrivesView != nullptr) {
            m_documentDump.UpdateNamed("floppy_drives.txt",
                                       m_floppyDrivesView->IsOpen() ? m_floppyDrivesView->Describe() : "");
        }
        // Last, so that a walk that sees this frame's pointer finds this frame's other files written.
        DumpPointer();
    }
    if (m_firstStartFrames > 0 && --m_firstStartFrames == 0) {
        ui::FirstStartArrangement::Apply(("###" + m_documentsPanel.WindowIdentity()).c_str(), "###Amiga Emulator");
    }
    UpdateFocusedWindowTracking();
}

// ---------------------------------------------------------------------------------------------
// Exit, shutdown

std::vector<UnsavedDocument> Application::ChangedDocuments()
{
    std::vector<UnsavedDocument> changed;
    for (const uint32_t id : UnsavedDocumentIds())
        changed.push_back({UnsavedName(id), [this, id] { return SaveUnsaved(id); }});
    return changed;
}

std::vector<uint32_t> Application::UnsavedDocumentIds() const
{
    std::vector<uint32_t> ids;
    for (const auto& document : m_documentService.Documents())
        if (document->HasUnsavedChanges() || ZevrokUnsaved(document->id)) ids.push_back(document->id);
    return ids;
}

bool Application::HasUnsavedChanges() const
{
    return !UnsavedDocumentIds().empty();
}

void Application::RequestExit()
{
    QueueExitQuestions(m_unsavedChangesDialog, ChangedDocuments(), [this] { m_exitConfirmed = true; });
}

void Application::Shutdown()
{
    if (m_shutDown) return;
    m_shutDown = true;
    // Shutdown can come from inside the event poll (the display's connection lost), while GDB's
    // network thread may be reading between two frames: the reads end before anything is torn down.
    CloseGdbReads();
    StopServers();

    // Children of background jobs (a chooser, an unpacker) end with their jobs; transfers end too.
    m_tasks.Shutdown();
    m_downloads.Shutdown();
    // Identification jobs, then the catalogue's loader.
    m_identities.Shutdown();

    // Log lines of threads still ending go to the console only, never into a destroyed window.
    Logger::SetCallback({});

    // The column layouts go to this profile's file while ImGui still holds them.
    if (m_layoutStarted && ImGui::GetCurrentContext() != nullptr) {
        ui::TableLayoutStore& tables = ui::GlobalTableLayout();
        tables.Capture();
        tables.Save(tables.file);
        std::string error;
        if (!ui::WindowLayoutFile::Save(ui::WindowLayoutFile::FileFor(GetScreenProfile()), error))
            Logger::Log(LogLevel::Warning, "Window layout: {}", error);
    }

    // The server's thread may be reading the machine; it ends before the machine does.
    m_gdbServer.Stop();
    m_gdbTarget.reset();
    m_documentViewers.Shutdown();
    m_aboutView.reset();
    m_onboarding.reset();
    m_preferencesView.reset();
    m_updateView.reset();
    m_mcpActivityView = nullptr;
    m_logView = nullptr;
    m_debugger.reset();
    // The preview's machine and its picture texture go while the OpenGL context still exists.
    DestroyBootBlockPreview();
    m_views.Clear();
    // The scenarios hold the machine the view owns.
    if (m_scenarios) m_scenarios->Abandon();
    // The machine's picture texture goes while the OpenGL context still exists.
    m_emulatorView.reset();
    // Its textures, buffers and programs go while the OpenGL context still exists.
    m_transitionManager.reset();

    m_textureManager.ReleaseAll();
    m_logoTexture = 0;
}

// ---------------------------------------------------------------------------------------------
// Fonts and interface scaling

void Application::LoadFonts(ImGuiIO& io, float displayScale)
{
    m_io = &io;
    (void)displayScale;  // the application's display scale is already set from it
    RebuildFontAtlas();
}

bool Application::RebuildFontAtlas()
{
    if (!m_io) return false;
    const FontPrefs& fonts = m_userPreferences.prefs.fonts;
    m_fontManager.RebuildAtlas(*m_io, fonts.uiScale * m_displayScale, fonts);
    m_fontNames.clear();
    for (const ui::FontInfo& info : m_fontManager.GetAvailableFonts()) m_fontNames.push_back(info.name);
    ui::FontRoles& roles = ui::GlobalFontRoles();
    roles.Configure(fonts, m_fontManager);
    m_io->FontDefault = roles.fonts[0];
    m_documentViewers.Launcher().RefreshFonts();
    return true;
}

bool Application::ApplyPendingFontSettings()
{
    ui::FontRoles& roles = ui::GlobalFontRoles();
    const auto now = m_now();
    // Wheel steps rebuild the atlas; they wait (and add up) while the last rebuild is recent.
    if (ui::AnySteps(roles.pendingSteps) && now - m_lastWheelRebuild >= kWheelRebuildInterval) {
        const auto steps = roles.TakePendingSteps();
        m_userPreferences.SetFontPrefs(ui::ApplyFontSteps(m_userPreferences.prefs.fonts, steps));
        m_lastWheelRebuild = now;
    }

    const FontPrefs current = m_userPreferences.prefs.fonts;
    if (m_appliedFonts && ui::SameFontSettings(*m_appliedFonts, current)) return false;

    if (!m_appliedFonts || m_appliedFonts->uiScale != current.uiScale) {
        ImGuiStyle style = m_baseStyle;
        std::copy(std::begin(ImGui::GetStyle().Colors), std::end(ImGui::GetStyle().Colors), std::begin(style.Colors));
        style.ScaleAllSizes(current.uiScale * m_displayScale);
        ImGui::GetStyle() = style;
    }

    if (m_appliedFonts && !m_keepTableWidths) {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
            if (ImGuiTable* table = g.Tables.TryGetMapData(i)) ImGui::TableSetColumnWidthAutoAll(table);
        }
    }

    // The atlas built at start-up already matches the first settings; later changes rebuild it.
    const bool rebuild = m_appliedFonts.has_value();
    if (rebuild) RebuildFontAtlas();
    m_appliedFonts = current;
    m_keepTableWidths = false;
    return rebuild;
}

void Application::StepUiScale(int direction)
{
    FontPrefs fonts = m_userPreferences.prefs.fonts;
    fonts.uiScale = ui::StepUiScale(fonts.uiScale, direction);
    m_userPreferences.SetFontPrefs(fonts);
}

void Application::SetTransitionDuration(float seconds)
{
    m_userPreferences.prefs.transitionDuration = seconds;
    m_userPreferences.Save();
    if (m_transitionManager) m_transitionManager->duration = seconds;
}

void Application::SetCurrentFont(const std::string& name)
{
    m_userPreferences.prefs.fontName = name;
    m_userPreferences.Save();
    m_documentViewers.Launcher().SetFontName(name);
}

// ---------------------------------------------------------------------------------------------
// Screen profiles

ScreenProfile Application::GetScreenProfile() const
{
    return m_workspaceLayout.screenProfile;
}

bool Application::SetScreenProfile(const std::string& name, std::string& error)
{
    const std::optional<ScreenProfile> profile = ParseScreenProfile(name);
    if (!profile) {
        error = "unknown screen profile: '" + name + "' (hires or lores)";
        return false;
    }
    SetScreenProfile(*profile);
    return true;
}

void Application::SetScreenProfile(ScreenProfile profile)
{
    const ScreenProfile current = GetScreenProfile();
    const bool firstTime = m_userPreferences.prefs.screenProfile.empty();
    const bool placeWindow = !firstTime && CaptureWindowGeometry();
    const std::optional<FontPrefs> fontsBefore = m_appliedFonts;

    // The panel sizes are kept per profile: the live ones go with the profile left.
    StoreDebuggerPanelSizes();
    const ui::ProfileSwitchResult result = ui::ExchangeProfileSettings(m_userPreferences, current, profile);
    if (!result.changed) return;
    ApplyDebuggerPanelSizes();
    if (placeWindow && m_window != nullptr) PlaceWindowAfterProfileSwitch(result.restored);
    m_keepTableWidths =
        result.tablesLoaded && fontsBefore && !ui::SameFontSettings(*fontsBefore, m_userPreferences.prefs.fonts);
    m_workspaceLayout.screenProfile = profile;
    m_workspaceLayout.pendingTableReload = true;
    if (profile == current) return;
    // The workspace in force comes back in this profile's layout (scaled when it has none).
    if (!GetActiveWorkspace().empty()) RequestWorkspace(GetActiveWorkspace());
    if (onScreenProfileChanged) onScreenProfileChanged();
}

bool Application::CaptureWindowGeometry()
{
    if (m_window == nullptr) return false;
    UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    if (glfwGetWindowMonitor(m_window) != nullptr) {
        prefs.windowX = m_windowedX;
        prefs.windowY = m_windowedY;
        prefs.windowWidth = m_windowedWidth;
        prefs.windowHeight = m_windowedHeight;
        return false;
    }
    glfwGetWindowPos(m_window, &prefs.windowX, &prefs.windowY);
    glfwGetWindowSize(m_window, &prefs.windowWidth, &prefs.windowHeight);
    prefs.maximized = glfwGetWindowAttrib(m_window, GLFW_MAXIMIZED) == GLFW_TRUE;
    return true;
}

void Application::PlaceWindowAfterProfileSwitch(bool restored)
{
    const UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    ui::ScreenRect current;
    glfwGetWindowPos(m_window, &current.x, &current.y);
    glfwGetWindowSize(m_window, &current.width, &current.height);
    std::vector<ui::ScreenRect> areas;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; monitors != nullptr && i < count; ++i) {
        ui::ScreenRect area;
        glfwGetMonitorWorkarea(monitors[i], &area.x, &area.y, &area.width, &area.height);
        areas.push_back(area);
    }
    const int holding = ui::MonitorHolding(current, areas);
    const ui::ScreenRect workArea = holding >= 0 ? areas[static_cast<size_t>(holding)] : ui::ScreenRect{};
    const ui::ScreenRect saved{prefs.windowX, prefs.windowY, prefs.windowWidth, prefs.windowHeight};
    const bool maximized = glfwGetWindowAttrib(m_window, GLFW_MAXIMIZED) == GLFW_TRUE;
    const ui::ProfileWindowPlan plan =
        ui::PlanWindowAfterProfileSwitch(restored, saved, prefs.maximized, maximized, current, workArea, areas);
    if (plan.unmaximize) glfwRestoreWindow(m_window);
    if (plan.setRect) {
        glfwSetWindowSize(m_window, plan.rect.width, plan.rect.height);
        glfwSetWindowPos(m_window, plan.rect.x, plan.rect.y);
    }
    if (plan.maximize) glfwMaximizeWindow(m_window);
}

// ---------------------------------------------------------------------------------------------
// Window registry and focus

bool* Application::WindowOpenFlag(std::string_view name)
{
    if (name == "Amiga Emulator" && m_emulatorView) return m_emulatorView->OpenFlag();
    if (name == "Display Filters" && m_emulatorView) return m_emulatorView->FiltersOpenFlag();
    if (name == "GIF & Video Capture" && m_emulatorView) return m_emulatorView->CaptureOpenFlag();
    if (name == "Perf Overlay") return &m_userPreferences.prefs.showPerfOverlay;
    if (name == "Perf Graph") return &m_userPreferences.prefs.showPerfGraph;
    if (name == "Boot Block Viewer" && m_bootBlockView) return m_bootBlockView->OpenFlag();
    return m_views.OpenFlag(name);
}

std::vector<ui::WindowState> Application::RegisteredRowsNotInTable() const
{
    return m_views.RowsNotIn([](std::string_view name) { return WindowRegistry::Lists(name); });
}

std::vector<ui::WindowState> Application::GetWindowStates()
{
    return WindowRegistry::Build([this](std::string_view name) { return WindowOpenFlag(name); }, PrivateFeaturesFlag(),
                                 RegisteredRowsNotInTable());
}

std::vector<ui::WindowState> Application::GetMenuWindowStates()
{
    return WindowRegistry::Build([this](std::string_view name) { return WindowOpenFlag(name); }, PrivateFeaturesFlag(),
                                 RegisteredRowsNotInTable(), WindowRegistry::Missing::Keep);
}

void Application::UpdateFocusedWindowTracking()
{
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context) return;

    if (!m_pendingFocusWindow.empty()) {
        if (m_pendingFocusFrames > 0) {
            --m_pendingFocusFrames;
        } else {
            if (ImGuiWindow* window = ImGui::FindWindowByName(m_pendingFocusWindow.c_str())) ImGui::FocusWindow(window);
            m_pendingFocusWindow.clear();
        }
    }

    ImGuiWindow* window = context->NavWindow;
    while (window && (window->Flags & ImGuiWindowFlags_ChildWindow) && window->ParentWindow)
        window = window->ParentWindow;
    if (!window || (window->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip))) return;
    const std::string_view name = window->Name;
    if (name == "##MainMenuBar" || name.rfind("WindowOverViewport", 0) == 0) return;
    m_focusedWindow = name;
}

void Application::FocusWindow()
{
    if (!m_window) return;
    if (glfwGetWindowAttrib(m_window, GLFW_ICONIFIED) == GLFW_TRUE) glfwRestoreWindow(m_window);
    glfwFocusWindow(m_window);
}

// ---------------------------------------------------------------------------------------------
// Modals and small operations

void Application::ShowError(const std::string& message)
{
    m_errorBox.Show(message);
}

void Application::DrawVirusAlertModal()
{
    if (!ui::BeginCentredModal("Virus Detected!", m_showVirusAlert)) return;
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 80, 80, 255));
    ImGui::TextUnformatted("WARNING: Bootblock virus detected!");
    ImGui::PopStyleColor();
    ImGui::Separator();
    if (const DiskDocument* infected = FindDocumentById(m_virusAlertDocument)) {
        const BootBlockInfo& info = infected->bootBlock;
        ImGui::Text("Disk: %s", infected->path.c_str());
        ImGui::Text("Name: %s", info.name.c_str());
        ImGui::Text("Class: %s", info.className.c_str());
        if (!info.notes.empty()) {
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
            ImGui::TextWrapped("%s", info.notes.c_str());
            ImGui::PopTextWrapPos();
        }
    }
    ImGui::Separator();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
    ImGui::TextWrapped(
        "This disk contains a bootblock virus. The disk has been loaded but you should exercise caution.");
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    if (OkButton()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void Application::ChooseImageToOpen()
{
    m_openFileChooser.Choose([this](const std::string& path) { OpenImage(path); });
}

void Application::ShowAbout()
{
    if (!m_aboutView) return;
    m_aboutView->coreVersion = AmigaEmulator::ProbeVersion(AmigaEmulator::GetDefaultCorePath());
    m_aboutView->Open();
}

void Application::LoadLogoTexture()
{
    std::error_code ec;
    if (!std::filesystem::exists(kLogoPath, ec)) {
        Logger::Log(LogLevel::Error, "Logo SVG not found: {}", kLogoPath);
        return;
    }
    std::vector<unsigned char> pixels;
    int width = 0;
    std::string error;
    if (!ui::LogoPicture::Load(kLogoPath, kLogoHeight, pixels, width, error)) {
        Logger::Log(LogLevel::Error, "Logo: {}", error);
        return;
    }
    m_logoAspect = static_cast<float>(width) / static_cast<float>(kLogoHeight);
    m_logoTexture = m_textureManager.CreateTexture(pixels.data(), width, kLogoHeight);
    if (m_logoTexture == 0)
        Logger::Log(LogLevel::Error, "Failed to create GL texture for logo");
    else
        Logger::Log(LogLevel::Info, "Logo texture loaded ({}x{})", width, kLogoHeight);
}

void Application::SetCoreVerboseLog(bool on)
{
    m_userPreferences.prefs.coreVerboseLog = on;
    m_userPreferences.Save();
    Logger::Log(LogLevel::Info, "Core log output {}", on ? "enabled" : "disabled");
}

UiLogSnapshot Application::GetLogSnapshot(int count, const std::string& level) const
{
    return m_logView ? m_logView->Snapshot(count, level) : UiLogSnapshot{};
}

void Application::StoreViewSettings()
{
    UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    m_views.StoreOpenFlags();
    StoreDebuggerPanelSizes();
    if (m_emulatorView) prefs.showEmulator = *m_emulatorView->OpenFlag();
    prefs.blockBytesPerLine = m_blockEditor.GetBytesPerLine();
    prefs.panels.clear();
    for (const auto& panel : m_panelManager.Panels()) prefs.panels.push_back({panel->name, panel->id});
    prefs.activeWorkspace = GetActiveWorkspace();
}

void Application::SetWindowedPosition(int x, int y)
{
    m_windowedX = x;
    m_windowedY = y;
}

void Application::SetWindowedSize(int width, int height)
{
    m_windowedWidth = width;
    m_windowedHeight = height;
}

// ---------------------------------------------------------------------------------------------
// Panels, workspaces and what tools see of the interface

bool Application::BringWindowForwardIfHidden(const std::string& identity)
{
    return ui::WindowFront::BringForwardIfHidden(MakeUiSources(), identity);
}

const ui::WindowState* Application::FindWindowRow(const std::string& identity)
{
    m_windowRows = GetWindowStates();
    for (const ui::WindowState& row : m_windowRows) {
        if (ui::ImGuiIdTail(row.imguiId.c_str()) == identity || row.name == identity) return &row;
    }
    return nullptr;
}

bool Application::DrawPanelMember(const std::string& identity)
{
    if (DiskDocument* document = FindDocumentByIdentity(identity)) {
        FileListOf(document->id)->DrawContents();
        return true;
    }
    if (identity == "Amiga Emulator" && m_emulatorView) {
        m_emulatorView->DrawContents();
        return true;
    }
    return m_views.DrawContentsOf(identity);
}

void Application::DrawPanels()
{
    if (!m_documentsPlaceChosen) {
        // A layout that knows the Documents panel places it; otherwise it takes the left part of
        // the main area from the first frame it is drawn in.
        m_documentsPlaceChosen = true;
        const std::string key = "###" + m_documentsPanel.WindowIdentity();
        const bool known = ImGui::FindWindowByName(key.c_str()) != nullptr ||
                           ImGui::FindWindowSettings(ImHashStr(key.c_str())) != nullptr;
        if (!known) {
            const ImVec4 area = ui::PanelDocking::MainArea();
            m_documentsPanel.PlaceOnNextDraw(ImVec2(area.x, area.y), ImVec2(std::max(300.0f, area.z * 0.3f), area.w));
        }
    }
    m_documentsPanel.Draw();
    // Windows opening for the first time open beside the file lists, not over them.
    const std::string documents = "###" + m_documentsPanel.WindowIdentity();
    if (const ImGuiWindow* panel = ImGui::FindWindowByName(documents.c_str()); panel != nullptr && panel->Active)
        ui::FirstWindowPlace::KeepClear(
            {panel->Pos, ImVec2(panel->Pos.x + panel->Size.x, panel->Pos.y + panel->Size.y)});
    else
        ui::FirstWindowPlace::KeepClear({});
    m_panelManager.DrawPanels();
    m_panelManager.DrawModals();
}

void Application::SaveWorkspace(const std::string& name)
{
    if (name.empty()) return;
    m_workspaceLayout.Save(name);
    // The live layout is now that workspace's.
    m_workspaceSwitcher.OnLayoutApplied(name);
}

bool Application::SaveWorkspace(const std::string& name, std::string& error)
{
    if (name.empty()) {
        error = "workspace name must not be empty";
        return false;
    }
    SaveWorkspace(name);
    return true;
}

void Application::RequestWorkspace(const std::string& name)
{
    m_workspaceSwitcher.Request(name);
}

bool Application::LoadWorkspace(const std::string& name)
{
    return m_workspaceLayout.Load(name);
}

bool Application::DeleteWorkspace(const std::string& name)
{
    return m_workspaceSwitcher.Delete(m_workspaceManager, name);
}

bool Application::RenameWorkspace(const std::string& oldName, const std::string& newName, std::string& error)
{
    return m_workspaceSwitcher.Rename(m_workspaceManager, oldName, newName, error);
}

ui::UiSources Application::MakeUiSources()
{
    return ui::MakeUiSources(GetWindowStates(), &m_panelManager, &m_documentsPanel, &m_panelDocking,
                             m_workspaceLayout.IsSettling());
}

UiLayoutSnapshot Application::GetUiLayoutSnapshot()
{
    return ui::BuildLayoutSnapshot(MakeUiSources());
}

void Application::QueueDockRequest(const UiDockRequest& request, DockDone onDone)
{
    m_pendingDocks.push_back({request, std::move(onDone)});
}

void Application::ApplyPendingDockRequests()
{
    while (!m_pendingDocks.empty()) {
        PendingDock pending = std::move(m_pendingDocks.front());
        m_pendingDocks.pop_front();
        std::string error;
        const bool ok = ui::ApplyDockRequest(pending.request, MakeUiSources(), error);
        if (!ok) Logger::Log(LogLevel::Warning, "Layout: cannot place '{}': {}", pending.request.window, error);
        if (pending.onDone) pending.onDone(ok, error);
    }
}

}  // namespace vsl::core
