#pragma once
// The composition root: owns every service, view and open document of the program, builds them in
// the order of its members and hands each one the callbacks it needs. main constructs exactly one,
// on its own stack, before the window exists, and destroys it last.
//
// Life: constructed (settings read, no window) -> Initialize (window and ImGui exist) -> RunFrame
// once per host-loop iteration -> RequestExit until the exit is confirmed -> Shutdown (while the
// OpenGL context still exists) -> destroyed.
//
// Services of subsystems that are not part of the program yet get their member in the group where
// they belong when they arrive; each stage below calls what exists.
//
// Callbacks handed out capture this object's address, so it is never copied or moved.
//
// Threading: UI thread only. Services that run threads of their own keep their shared state
// behind their own locks; the application takes no lock.

#include "app/BetweenFramesWait.h"
#include "app/DocumentIdentities.h"
#include "app/DocumentListDump.h"
#include "app/DocumentViewers.h"
#include "app/ExitQuestions.h"
#include "app/HostFolderJobs.h"
#include "app/WindowPlacement.h"
#include "app/services/TaskQueue.h"
#include "core/bootblock/BootBlockLibrary.h"
#include "core/bootblock/BrainFile.h"
#include "core/capture/AppCapture.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/CompiledProgram.h"
#include "core/debug/DebugFrameHarvest.h"
#include "core/debug/DebugSession.h"
#include "core/debug/DosBreakpoints.h"
#include "core/debug/EmulatorStateStore.h"
#include "core/debug/FrameTimeline.h"
#include "core/debug/LibraryCallTracer.h"
#include "core/debug/LockProtectionLink.h"
#include "core/debug/MemoryAnnotations.h"
#include "core/debug/MemoryLocks.h"
#include "core/debug/MemorySearcher.h"
#include "core/debug/MemorySnapshotStore.h"
#include "core/debug/RunCrashWatch.h"
#include "core/debug/ScenarioService.h"
#include "core/debug/SourceDebugContext.h"
#include "core/debug/TrainerDiscovery.h"
#include "core/debug/ZevrokMachineReader.h"
#include "core/disk/DefinitionManager.h"
#include "core/disk/DiskDocument.h"
#include "core/disk/DiskSearcher.h"
#include "core/disk/DocumentTransfer.h"
#include "core/disk/HostPathChooser.h"
#include "core/disk/content/DataTypeManager.h"
#include "core/documents/DataTypeTags.h"
#include "core/documents/DocumentDownloads.h"
#include "core/documents/DocumentService.h"
#include "core/documents/ToolDocumentSource.h"
#include "core/documents/VislSession.h"
#include "core/identify/MediaHashCache.h"
#include "core/interface/UiDockRequest.h"
#include "core/interface/UiLayoutSnapshot.h"
#include "core/launch/UaeConfigBuilder.h"
#include "core/settings/ScreenProfile.h"
#include "core/settings/ToolOutputFolders.h"
#include "core/settings/UserPreferences.h"
#include "core/settings/WorkspaceManager.h"
#include "mcp_tools/McpMachineReadCopy.h"
#include "servers/GdbServer.h"
#include "servers/http/McpServer.h"
#include "ui/disk/BlockEditorView.h"
#include "ui/disk/BlockEditorWiring.h"
#include "ui/disk/BlockMaps.h"
#include "ui/disk/DiskFindView.h"
#include "ui/disk/FileListModel.h"
#include "ui/disk/FloppyDiskView.h"
#include "ui/disk/FloppyDrivesView.h"
#include "ui/gfx/WorkspaceTransitionManager.h"
#include "ui/layout/MainAreaFollower.h"
#include "ui/layout/McpActivityView.h"
#include "ui/layout/PanelDocking.h"
#include "ui/layout/PanelManager.h"
#include "ui/layout/PanelView.h"
#include "ui/layout/UiInputInjector.h"
#include "ui/layout/UiSources.h"
#include "ui/layout/WorkspaceLayout.h"
#include "ui/layout/WorkspaceSwitcher.h"
#include "ui/menu/DiskDocumentInfo.h"
#include "ui/menu/OpenFileChooser.h"
#include "ui/shell/AboutView.h"
#include "ui/shell/ErrorBox.h"
#include "ui/shell/FileChangedDialog.h"
#include "ui/shell/FontManager.h"
#include "ui/shell/KeptDocumentsDialog.h"
#include "ui/shell/LogView.h"
#include "ui/shell/SessionWritesDialog.h"
#include "ui/shell/TextureManager.h"
#include "ui/shell/UnsavedChangesDialog.h"
#include "ui/shell/ViewRegistry.h"
#include "ui/shell/WindowState.h"
#include "zevrok/ZevrokDocumentSlot.h"
#include "zevrok/ZevrokSession.h"

#include <imgui.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct GLFWwindow;

namespace vsl {
class AmigaEmulator;
}

namespace vsl::ui {
class BootBlockView;
class BootBlockWiring;
class EmulatorView;
class DebuggerView;
class DebuggerMemoryView;
class DebuggerBreakpointsView;
class ARConsoleView;
class MemoryAnnotationsView;
class DebuggerTrainerView;
class ZevrokControlView;
class ZevrokDiskMapView;
class ZevrokMemoryView;
class ZevrokMusicView;
class ZevrokView;
class HardDriveSetup;
class OnboardingView;
class PreferencesModel;
class PreferencesView;
class UpdateView;
class ValidationView;
class FileListView;
class IdentifyView;
class TosecBrowserView;
}  // namespace vsl::ui

namespace vsl::core {

class BootBlockPreview;
class GdbTargetWiring;
class McpServer;
class McpToolHandler;
struct McpHost;
class VislantoHttpServer;
struct VislantoLoadEvent;

class Application {
    // The menu bar's wiring binds its rows to the members only the menu uses.
    friend class MenuContext;
    // The host loop's frame steps through the interface's changes between frames.
    friend class HostFrame;

public:
    Application();
    ~Application();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    Application(Application&&) = delete;
    Application& operator=(Application&&) = delete;

    // Second phase, once the window and the ImGui context exist.
    void Initialize(ImGuiIO& io, GLFWwindow* window, float displayScale);

    // The application's share of one host-loop iteration, between the main menu and rendering.
    void RunFrame();
    // Draws the windows that must come after every other window of the frame (the menu's dialogs
    // that open without input); RunFrame calls it once its own windows are drawn, before it writes
    // what the frame drew for checking. Empty: none.
    void SetLateDialogs(std::function<void()> draw) { m_drawLateDialogs = std::move(draw); }
    // The host loop's event poll or wait has returned: GDB's network thread reads the machine no
    // more until this iteration's machine work is done, so nothing the iteration does before its
    // frame (a queued input applied, a finished capture looked at) meets a read in progress.
    // The event callbacks themselves only note what happened; what changes the machine waits for
    // this turn.
    void EventsPolled();
    // The host loop's reads of the machine between frames (what the pacer asks of the run control and
    // the timeline) hold it: GDB's network thread may step a paused machine while the gate is open.
    void HoldMachineBetweenFrames() { CloseGdbReads(); }
    void HandBackMachineBetweenFrames() { OpenGdbReads(); }
    // A GDB packet waits for the UI thread, or a reverse move goes on: the loop's wait for events
    // serves it at once rather than waiting (the event that announced it may have been taken already
    // by an earlier poll).
    bool GdbWorkWaiting();
    // The machine is paused and GDB is in the middle of a conversation with it, answered on the
    // server's own thread: a frame drawn now would hold the machine from GDB's next packet.
    bool GdbStepsPausedMachine() const;
    // A continue of GDB's stopped the machine moments ago: GDB reads it and usually steps it next, so
    // the frame that stopped is not presented now (presenting works every core the host gives us, and
    // GDB's packets would wait for it); it is drawn whole once GDB is quiet.
    bool GdbJustStoppedMachine() const;

    // Asks to end the program: one question per changed document, or confirmed at once.
    void RequestExit();
    // Stops background work and releases what needs the OpenGL context. Safe to call twice.
    void Shutdown();

    bool HasUnsavedChanges() const;
    bool IsExitConfirmed() const { return m_exitConfirmed; }
    // When nobody can be asked (the window is gone): each document's unsaved changes and unsaved
    // tracker keys are written to copies in the profile's "unsaved" folder, never over the user's
    // own files. The paths written, in the order of the documents.
    std::vector<std::string> KeepUnsavedDocuments();
    // At a start: the copies an earlier ending kept that were not offered yet are named in the log and
    // offered in a box (open, discard, show the folder), and recorded as offered.
    void OfferKeptDocuments();
    ui::KeptDocumentsDialog& GetKeptDocumentsDialog() { return m_keptDocumentsDialog; }

    // The local HTTP API and the MCP tool server (ApplicationServers.cpp); null before the
    // constructor has set them up and after Shutdown.
    VislantoHttpServer* GetHttpServer() { return m_httpServer.get(); }
    McpServer* GetMcpServer() { return m_mcpServer.get(); }
    McpToolHandler* GetMcpToolHandler() { return m_mcpToolHandler.get(); }
    // Between two frames (the last one presented, the next not begun), UI thread: answers the tool
    // calls at the head of the queue that may run there (McpToolHandler::RunsBetweenFrames), for at
    // most `budget`, with GDB's reads held off meanwhile, and the GDB packets that wait for the UI
    // thread (a step, a reverse step's slice) as the frame's turn would answer them. The host loop's
    // wait calls it each time it wakes; the turn tells the wait whether to go on (BetweenFramesWait).
    BetweenFramesWait::Turn ServeBetweenFrames(std::chrono::microseconds budget);
    // Between two of the machine's frames inside one displayed frame's batch: answers the call at
    // the head of the queue when it reads only the machine (McpToolHandler::ReadsOnlyTheMachine).
    void ServeBetweenBatchFrames();

    // Fonts and interface scale, applied between frames (before ImGui's NewFrame). Returns true
    // when the font atlas was rebuilt, so the caller recreates the renderer's font texture.
    bool ApplyPendingFontSettings();
    void LoadFonts(ImGuiIO& io, float displayScale);

    // Windows the user can show or hide; built anew on each call.
    std::vector<ui::WindowState> GetWindowStates();

    // The Floppy Disk I/O window over real floppies (its read becomes a "[Floppy Disk]" document,
    // mounted lazily while the read runs).
    ui::FloppyDiskView* GetFloppyDiskView() { return m_floppyDiskView; }

    // Modals and small operations.
    void ShowError(const std::string& message);
    // The error box itself: a sentence raised before the first frames waits there until no other box
    // is open (ShowWhenFree); tools and tests read its sentence.
    ui::ErrorBox& GetErrorBox() { return m_errorBox; }
    void ShowVirusAlert() { m_showVirusAlert = true; }
    // The command line opened a disk or asked to run a machine: the first start's setup wizard waits for
    // a start without one.
    void HoldOnboardingForCommandLineStart() { m_onboardingHeld = true; }
    // A kept copy opened from "Unsaved Work Kept": the setup wizard waits for the next start.
    void HoldOnboardingForKeptCopy();

    // ---- Documents (ApplicationDocuments.cpp) ----
    // The open documents, without their windows: opening, saving, closing and the machine's writes.
    DocumentService& GetDocumentService() { return m_documentService; }
    // The production document beside the floppy image opened last (private features only).
    const ZevrokDocumentSlot& GetZevrokDocument() const { return m_zevrokDocument; }
    ZevrokDocumentSlot& GetZevrokDocument() { return m_zevrokDocument; }
    ZevrokSession& GetZevrokSession() { return m_zevrokSession; }
    // Hands the tracker session its tools and the active disk's document and lets it update; the frame's
    // finishing step calls it once a frame (nothing happens while private features are off).
    void UpdateZevrok();
    // The file-list window of a document; null for an unknown id.
    ui::FileListView* FileListOf(uint32_t documentId) const;

    // Opening. A person's load (LoadAdf) adds a document beside the others, or reloads one that is
    // already open; a tool's load (not interactive) replaces the active one. Failures a person
    // must see go to the error box.
    bool LoadAdf(const std::string& path);
    // A file named on the command line, opened as LoadAdf opens it; a refusal waits in the error
    // box until the window can show it.
    bool LoadStartupDocument(const std::string& path);
    // A CD image or an archive of one into the CD drive (EmulatorView::InsertCd), the emulator
    // window opened; false with the drive's sentence in error, which is logged.
    bool InsertDisc(const std::string& path, std::string& error);
    // opened: the file, opened and checked already by the caller (a tool's name), read from there.
    // failure (null: not wanted) receives the sentence of a refusal.
    bool LoadDocumentExternal(const std::string& path, bool force, bool reloadIfOpen,
                              std::shared_ptr<const platform::UniqueFd> opened = {}, std::string* failure = nullptr);
    // A hard-disk image's document (it boots from DH0, never from a floppy drive); false for any
    // other document and for an unknown id.
    bool IsHardDiskDocument(uint32_t documentId) const;
    // Makes the document the active one and boots it as the Run command does.
    void RunDocument(uint32_t documentId);
    // Empty unless the document was opened from an Amiga program (a hunk file) built for a processor the
    // selected machine lacks; then the sentence that refuses its run (AmigaEmulator::ProgramCpuRefusal).
    std::string ProgramDocumentRefusal(uint32_t documentId) const;

    // Partitions of a hard-disk image.
    void SelectDocumentPartition(DiskDocument* document, int index);

    // Finalising, switching and refreshing.
    void SwitchActiveDocument(DiskDocument* document);
    void UpdateDocumentViews(DiskDocument* document, bool keepBlock);
    // The document's file list read again from its image (names, types, damage marks).
    void RefreshFileList(DiskDocument* document);
    void SetDocumentWriteProtected(uint32_t id, bool writeProtected);

    // Documents whose restore (run inside their list's drawing) asked for fresh views get them.
    void RefreshRequestedDocuments();

    // ---- File operations and transfers (ApplicationFileOps.cpp) ----
    // The one service that copies and moves entries between documents (hooks filled at construction).
    DocumentTransfer& GetDocumentTransfer() { return m_documentTransfer; }

    // ---- New disks and formatting (ApplicationNewDisk.cpp) ----
    // The blank images in the "images" folder beside the program, read once by Initialize.
    void ScanDiskTemplates();
    // Tests point the template folder elsewhere; the default is "images".
    void SetDiskTemplateFolder(std::string folder) { m_diskTemplateFolder = std::move(folder); }
    // A new, active, unsaved document over the bytes; null when they do not mount (error logged).
    DiskDocument* CreateInMemoryDiskDocument(std::vector<uint8_t> bytes, const std::string& fileName);
    // The preview's machine runs on screen: the host loop draws every frame and redraws its picture.
    BootBlockLibrary& GetBootBlockLibrary() { return m_bootBlockLibrary; }

    // ---- Host folders (ApplicationHostFolders.cpp) ----
    // Opens a host folder as a document, or reopens in place (new read-only flag, unit and label)
    // the document that already shows it; false, logged, when the folder cannot be opened.
    bool OpenHostDirectoryDocument(const std::string& path, bool readOnly, std::optional<HostMountDevice> device,
                                   const std::string& volumeLabel);
    // The document's file list from the folder's installed listing: nodes numbered anew, the
    // user's selection kept on the same entries. Does nothing for other documents.
    void UpdateHostDirectoryDocument(DiskDocument* document);
    // Copies (copy) or moves entries, named by the numbers the source's file list shows, into a
    // folder of the destination when either document is a host folder; the number copied.
    int TransferWithHostFolder(uint32_t sourceId, const std::vector<uint32_t>& numbers, DiskDocument* destination,
                               uint32_t destinationFolder, bool copy);
    // Once a frame: asks each host folder for a new listing once a second (scanned on a worker
    // thread) and rebuilds a list only when a finished listing differs from the one it shows.
    void RefreshHostDirectories();

    // What the running machine does with a hard-disk image: asked once a frame for every open
    // hard-disk image; the program follows its emulator's effective drives (HardDriveMountsOf).
    using HardDriveUnitState = core::HardDriveUnitState;
    using HardDriveMounts = core::HardDriveMounts;
    std::function<HardDriveMounts()> hardDriveMounts;
    void UpdateHardfileDocumentRuntime(DiskDocument* document, DiskInfo& info);

    // Saving and closing; Save and Save As work on the active document.
    bool SaveAdf();
    bool SaveAdfAs();
    // Asks what to do about a save in place that found the file changed by another program.
    void CloseDocument(DiskDocument* document);
    void CloseAdf();
    void CloseAllAdf();
    // What the end of each frame does with the queued closes (tools and tests call it between frames).
    void ProcessPendingCloses();

    // ---- Sessions (ApplicationSession.cpp) and downloads (ApplicationDownloads.cpp) ----
    // The workbench as a session, and a session applied: documents, windows, hard drives, machine.
    // allowSavedWrites: the user let the session write to the folders and hardfiles it could write to
    // when saved (the Session Writes question); without it only the user's own writable mounts are.
    // askedAboutWrites: the user answered that question (no box then repeats a Keep Read-Only).
    bool RestoreVislSession(VislSession& session, bool allowSavedWrites = false, bool askedAboutWrites = false);
    // File > Save Session / Save Session As... / Open Session..., and a ".visl" opened by path (asks
    // about unsaved documents first; a session that cannot be read changes nothing).
    bool WriteSessionTo(const std::string& path);
    void SaveSession();
    // False (error box) when the file cannot be read as a session.
    // opened: the session file, opened and checked already by the caller (a tool's name), read from there.
    bool OpenSessionFromPath(const std::string& path, std::shared_ptr<const platform::UniqueFd> opened = {});
    const std::string& GetCurrentSessionPath() const { return m_currentSessionPath; }
    const std::string& GetSessionNotes() const { return m_sessionNotes; }
    // File > Open URL...: a disk image fetched into a new document; false (error box) when refused.
    bool StartDownload(const std::string& url);
    // A web page's load request from the local HTTP API: the disk image is downloaded into a
    // document that names the release and its site.
    void OnVislantoLoadRequested(const VislantoLoadEvent& event);
    // Image bytes of the TOSEC catalogue already in memory, opened at once as a document named
    // `name`; false (logged) when they hold no disk image this program can read.
    bool LoadAdfFromTosec(std::vector<uint8_t> bytes, const std::string& name);
    DocumentDownloads& GetDownloads() { return m_downloads; }
    // Once a frame: finished downloads become documents, failed ones are shown.
    void PollDownloads();

    // Lookups over the document list.
    DiskDocument* GetActiveDocument() const { return m_activeDocument; }
    // What the TOSEC catalogue says about each open disk image, and the catalogue loaded at start-up.
    const DocumentIdentities& GetIdentities() const { return m_identities; }
    // The identify command: the active disk's full identification, in the Disk Identifier window;
    // "No disk is currently loaded." without one.
    DocumentViewers& GetDocumentViewers() { return m_documentViewers; }

    // A hit's bytes (a whole file for a file hit) into a host file; false with a sentence.
    ui::BlockMaps& GetBlockMaps() { return m_blockMaps; }
    ui::BlockEditorView& GetBlockEditor() { return m_blockEditor; }
    DiskSearcher& GetDiskSearcher() { return m_diskSearcher; }
    const std::vector<DiskDocument*>& GetPendingClose() const { return m_pendingClose; }
    // LoadAdf without holding up the frame: a disk image is read and converted as a background
    // task and becomes a document once the result is back on the UI thread.
    void OpenImage(const std::string& path);

    UiLogSnapshot GetLogSnapshot(int count, const std::string& level) const;
    ui::LogView& GetLogView() { return *m_logView; }
    // Null after Shutdown.
    const ui::AboutView* GetAboutView() const { return m_aboutView.get(); }
    ui::UnsavedChangesDialog& GetUnsavedChangesDialog() { return m_unsavedChangesDialog; }
    ui::FileChangedDialog& GetFileChangedDialog() { return m_fileChangedDialog; }
    ui::SessionWritesDialog& GetSessionWritesDialog() { return m_sessionWritesDialog; }
    ui::OpenFileChooser& GetOpenFileChooser() { return m_openFileChooser; }

    // Background work whose results come back at the start of a frame (RunFinishedTasks).
    TaskQueue& GetTaskQueue() { return m_tasks; }
    MediaHashCache& GetMediaHashes() { return m_mediaHashes; }
    HostFolderJobs& GetHostFolderJobs() { return m_hostJobs; }
    // UI thread, at the start of each frame inside the ImGui frame: hands finished background work
    // its turn (a bounded number per frame).
    void RunFinishedTasks() { m_tasks.RunDone(); }

    // Pointer, key and text events of tools, played into the interface one at a time.
    ui::UiInputInjector& GetUiInputInjector() { return m_uiInput; }

    // Panels: the permanent Documents panel, the user's panels and which windows they hold.
    ui::PanelManager& GetPanelManager() { return m_panelManager; }
    ui::PanelDocking& GetPanelDocking() { return m_panelDocking; }

    // What tools see of the interface: every window and panel. Built anew on each call.
    UiLayoutSnapshot GetUiLayoutSnapshot();
    // Places a window as a tool asks; carried out before the next frame starts, then onDone gets
    // the outcome (false with the reason). onDone may be empty.
    using DockDone = std::function<void(bool ok, const std::string& error)>;
    void QueueDockRequest(const UiDockRequest& request, DockDone onDone);
    // The MCP activity window; it shows no calls while there is no tool server. Null after Shutdown.
    ui::McpActivityView* GetMcpActivityView() { return m_mcpActivityView; }
    // Every window of the program; a new window is added here with one line (see ViewRegistry).
    ui::ViewRegistry& GetViews() { return m_views; }

    // Stores every view's open flag into the settings (saved by the caller).
    void StoreViewSettings();

    UserPreferences& GetUserPreferences() { return m_userPreferences; }
    ui::DebuggerMemoryView* GetMemoryView() { return m_memoryView; }
    // The animated workspace switch; null after Shutdown (its GL objects need the context).
    ui::WorkspaceTransitionManager* GetTransitionManager() { return m_transitionManager.get(); }

    GLFWwindow* GetWindow() const { return m_window; }

    // The debugger's breakpoints and watchpoints (GDB's among them), and the GDB server
    // (ApplicationGdb.cpp).
    BreakpointRegistry& GetBreakpointRegistry() { return m_breakpointRegistry; }
    // The debugger's analysis back-ends the console, the tools and the windows ask
    // (ApplicationDebugBackends.cpp): the per-frame harvest (CPU trace history, disk, blit and register
    // profilers), the named states in the profile's "states" folder, the library-call tables and trace,
    // the DOS-call rules checked at every stop, and the search over the machine's memory (its regions
    // follow the machine's layout once a frame).
    DebugFrameHarvest& GetDebugFrameHarvest() { return m_debugHarvest; }
    // Input scenarios: SCEN's verbs and the command line's replay. A play or bless answers at once and
    // runs on in slices each frame; its verdict is logged, shown in the console and kept in the service.
    ScenarioResult ApplyScenarioRequest(const ScenarioRequest& request);
    ScenarioService& GetScenarios() { return *m_scenarios; }
    // Runs a scenario replay on for about the budget (the frame loop calls it with a slice).
    void PumpScenarioReplay(std::chrono::nanoseconds budget);
    // A scenario named on the command line is replayed in this run (the first-run offer stays away).
    void NoteCommandLineScenario() { m_commandLineScenario = true; }
    EmulatorStateStore& GetStateStore() { return *m_stateStore; }
    DosBreakpoints& GetDosBreakpoints() { return m_dosBreakpoints; }
    MemorySearcher& GetMemorySearcher() { return m_memorySearcher; }

    // The emulator window and its machine; null after Shutdown.
    ui::EmulatorView* GetEmulatorView() { return m_emulatorView.get(); }
    // The Debugger Console window (owned by the view registry).
    ui::ARConsoleView* GetConsole() { return m_console; }
    // DH0/DH1: the saved drives, their window's actions and the copy into the guest.
    ui::HardDriveSetup* GetHardDriveSetup() { return m_hardDriveSetup.get(); }
    // Puts an open document's image into a floppy drive (0..3) with the document's write protection;
    // the machine's writes to that drive come back into the document. An unknown id does nothing.
    // A document is in one drive at a time: one that another drive holds is refused, and that drive
    // and this one stay as they were. False with the sentence in refusal when the disk did not go in
    // (empty for an unknown document); the form without it shows that sentence in the error box.
    bool MountDocumentToDrive(int drive, uint32_t documentId, std::string& refusal);
    void MountDocumentToDrive(int drive, uint32_t documentId);
    // Live floppy drives: a slot backed by a real drive through the core's floppy bridge. Attach is
    // true when the emulator took the assignment (with no core loaded it waits for the machine).
    bool AttachLiveFloppy(const ui::FloppyDrivesView::Config& config);
    void DetachLiveFloppy(int drive);
    ui::FloppyDrivesView::Status GetLiveFloppyStatus(int drive) const;
    // The protection of a drive and of the document it holds, kept alike.
    void SetDriveWriteProtected(int drive, bool writeProtected);
    // Opens an image file as a document and puts it into a floppy drive (0..3); another drive does
    // nothing, and a failed open changes no drive. The first form asks for the file.
    void MountFileToDriveAsDocument(int drive);
    bool MountFileToDrive(int drive, const std::string& path);
    // Whether there is anything to boot: the active disk image, or DH0 or DH1 switched on.
    bool HasRunnableMedia() const;
    // A program on a disk image runs on a bootable disk of its own, which becomes a new document;
    // the document and the boot come at the end of the frame (ProcessDeferredRuns), after the list
    // that asked has been drawn.
    void RunFileOfDocument(uint32_t documentId, uint32_t headerBlock, const std::string& name);
    void ProcessDeferredRuns();

    // The main window's last rectangle while it was neither full-screen nor iconified; kept up to
    // date by main's window callbacks, used to leave full-screen and to save the geometry.
    void SetWindowedPosition(int x, int y);
    void SetWindowedSize(int width, int height);
    WindowRect GetWindowedRect() const { return {m_windowedX, m_windowedY, m_windowedWidth, m_windowedHeight}; }

    // The workspace applied at start-up when none was saved (or the saved one is gone).
    static constexpr const char* kDefaultWorkspace = "Tosec";

    // Set by main: called when the screen profile changes.
    std::function<void()> onScreenProfileChanged;

    // Ctrl + wheel rebuilds the atlas at most this often; the steps wait meanwhile.
    static constexpr std::chrono::milliseconds kWheelRebuildInterval{100};
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The time source of that throttle (tests step it by hand).
    void SetClock(Clock clock) { m_now = std::move(clock); }

    // The frame history the run controls step through.
    FrameTimeline& GetFrameTimeline() { return m_frameTimeline; }

private:
    // The named workspaces the menu's binding lists and stores.
    WorkspaceManager& GetWorkspaceManager() { return m_workspaceManager; }

    // The menu's workspace, screen-profile and saved-state rows (MenuContext and its binding's sources).
    // The screen profile in force (Hires until one is chosen) and switching to another: the
    // profile's own font and window settings replace the current ones, which are kept for it.
    ScreenProfile GetScreenProfile() const;
    void SetScreenProfile(ScreenProfile profile);
    // The profile by its name, "hires" or "lores" exactly; false with the reason for anything else.
    bool SetScreenProfile(const std::string& name, std::string& error);
    // Named workspaces. Save stores the live layout under name for the screen profile in force.
    // RequestWorkspace switches with the animated transition (queued while one runs); the
    // workspace becomes the active one only once its layout has been applied. LoadWorkspace stages
    // the layout at once (false when unknown or without any layout).
    void SaveWorkspace(const std::string& name);
    // As above; false with the reason for an empty name.
    bool SaveWorkspace(const std::string& name, std::string& error);
    void RequestWorkspace(const std::string& name);
    // Refused (false, a sentence in error) when another workspace already has the new name.
    bool RenameWorkspace(const std::string& oldName, const std::string& newName, std::string& error);
    const std::string& GetActiveWorkspace() const { return m_workspaceSwitcher.ActiveName(); }
    // The running machine saved as a named state kept in the profile ("state-" and the local date and
    // time), or the named one restored, for the Emulator menu and the emulator window; false with a
    // sentence in error when the machine is not running or the store refuses.
    bool SaveEmulatorStateFromMenu(std::string& name, std::string& error);
    bool LoadEmulatorStateFromMenu(const std::string& name, std::string& error);
    // The saved states' names, newest first.
    std::vector<std::string> SavedEmulatorStateNames();

    // The host loop's questions (HostFrame answers them for main).
    // The preview's machine runs on screen: the host loop draws every frame and redraws its picture.
    bool IsBootBlockPreviewShown() const;
    const ui::FontManager& GetFontManager() const { return m_fontManager; }
    // A debugger window's picture is made on another thread and waits for a frame to show it.
    bool DebuggerPictureOwed();
    // The pictures of the program's own window the tools ask for; the main loop services it.
    AppCapture& GetAppCapture() { return m_appCapture; }

    // The main menu's rows (MenuContext): tests reach them through the menu as a person does.
    // One step of the interface scale (0: back to 100 %).
    void StepUiScale(int direction);
    // The window table for the menu: windows the program does not have yet are kept, without an
    // open flag, so that their rows show disabled.
    std::vector<ui::WindowState> GetMenuWindowStates();
    // A menu row's click on an open window: brings it forward when it is hidden (true), else false.
    bool BringWindowForwardIfHidden(const std::string& identity);
    void TriggerGwInfo();
    void ShowPreferences();
    void SwitchActiveDocumentById(uint32_t id);
    void ShowBootBlockViewer();
    // The identify command: the active disk's full identification, in the Disk Identifier window;
    // "No disk is currently loaded." without one.
    void IdentifyDisk();
    // Find Next from the last hit of whichever of the block editor and the Memory window had the focus last.
    void TriggerFindNext();
    const std::vector<std::string>& GetRecentFiles() const { return m_userPreferences.prefs.recentFiles; }
    // The run command: boots the active document (a floppy image from DF0, inserted unless it is
    // there already; a hard-disk image from DH0 for this run), or the machine as set up without one.
    // A document that another drive holds is not run: the box says so (the tools' start answers it).
    void RunAdf();

    // The File and Disk menus' new-disk and format rows (MenuContext; ApplicationNewDisk.cpp).
    // The blank images ScanDiskTemplates found.
    const std::vector<std::string>& GetDiskTemplates() const { return m_diskTemplates; }
    // File > New Disk > template: an "Untitled.adf" document in memory.
    void OnNewDiskRequested(const std::string& templateName);
    // The New Disk dialog: label, boot block from the library, empty startup-sequence. A step that
    // fails makes no document; the reason goes to the error box.
    void OnNewDiskAdvanced(const std::string& templateName, const std::string& volumeName, bool installBootBlock,
                           const std::string& bootBlockName, bool createStartupSequence);
    // Disk > Format Disk Image: the active document in place.
    void OnFormatDisk(const std::string& label, bool ofs);
    bool CanFormatDisk() const;
    // Empty when formatting is possible; else the menu's short reason (a string that lives forever).
    const char* GetFormatDiskUnavailableReason() const;
    std::string GetActiveVolumeLabel() const;
    bool IsActiveVolumeOFS() const;
    // The boot-block library's names, for the New Disk dialog.
    std::vector<std::string> GetBootBlockNames() const;

    // Reached only by the menu's wiring (MenuContext), the host frame and the application's own parts.
    // The menu's font choice and the fonts it lists.
    void SetCurrentFont(const std::string& name);
    const std::vector<std::string>& GetAvailableFonts() const { return m_fontNames; }
    std::string GetCurrentFontName() const { return m_userPreferences.prefs.fontName; }
    // Brings the window a tool or the menu named forward.
    void FocusWindow();
    void ShowWriteDisk();
    // Opens the setup wizard at the first start, unless a machine already has its Kickstart or the
    // command line asked to run a machine (the wizard then waits for the next start).
    void MaybeStartOnboarding();
    // Whether a window other than the Amiga's and the Documents panel is open.
    bool OtherWindowsOpen() const;
    void ShowSetupWizard();
    void ShowUpdateCheck();
    void LoadLogoTexture();
    // ---- File-list actions (ApplicationFileList.cpp, ApplicationFileListOps.cpp) ----
    // The main menu's questions and triggers on the active document's file list; with no document
    // the triggers do nothing and the questions answer false.
    void TriggerNewFolder();
    void TriggerDelete();
    void TriggerScrub();
    void TriggerRename();
    void TriggerPermissions();
    void TriggerRestore();
    bool CanCreateNewFolder() const;
    bool CanDelete() const;
    bool CanScrub() const;
    bool CanRename() const;
    bool CanSetPermissions() const;
    bool CanRestore() const;
    // Copies (copy) or moves entries of one document into a folder of another (or the same) one.
    void TransferEntries(uint32_t sourceId, const std::vector<uint32_t>& keys, DiskDocument* destination,
                         uint32_t folder, bool copy);
    // The boot block viewer's preview: a machine of its own, started and stopped from the viewer and
    // stepped once a frame while the viewer shows it; destroyed at shutdown with its core.
    bool StartBootBlockPreview(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1);
    void StopBootBlockPreview();
    void DestroyBootBlockPreview();
    void UpdateBootBlockPreview();
    // The workbench as a session: documents, windows, hard drives, machine.
    VislSession BuildVislSession();
    // Find and Find Previous over whichever of the block editor and the Memory window had the focus last.
    void TriggerFind();
    void TriggerFindPrevious();
    void SetCoreVerboseLog(bool on);
    // What tools see of the interface: every window and panel. Built anew on each call.
    ui::UiSources MakeUiSources();
    // The debug tables in force: the compiled program's own when it has symbols.
    ActiveDebugInfo GetActiveDebugInfo() const { return m_compiledProgram.Resolve({}); }
    // The disk images in DF0-DF3 in drive order, each with the size and MD5 of the open document's
    // file of that name (0 and empty when no open document has it). Never waits for a hash: one the
    // media hash cache does not know yet is left empty (its hashing started), and the disk is named
    // in *pending.
    std::vector<ScenarioMedia> DescribeMountedMedia(std::vector<std::string>* pending = nullptr);
    // The steps the main menu, the toolbar and the keys run (ApplicationRunControl.cpp): a machine
    // that runs is paused first, so one press stops it and steps once; without a machine they do
    // nothing. A step back the frame history refuses is logged with its reason.
    void StepFrameEmulator();
    void StepFrameBackEmulator();
    void StepInstructionEmulator();
    void StepOverEmulator();
    // The Disk menu's list of open documents, the active one's name and whether there is one.
    std::vector<ui::DiskDocumentInfo> GetDiskDocumentInfos() const;
    std::string GetActiveDocumentDisplayName() const;
    bool HasFileLoaded() const { return m_activeDocument != nullptr; }
    const std::vector<std::string>& GetRecentDirectories() const { return m_userPreferences.prefs.recentDirectories; }
    // One plain paragraph for the Disk menu: the catalogue's state and the active disk's identification.
    std::string IdentificationSummary() const;
    void ShowAbout();

    // For the host loop's frame (HostFrame), between the back ends' NewFrame and ImGui::NewFrame:
    // what waits for the next frame (layouts, window placements), then the injected input, so that it
    // follows the real input.
    void ApplyPendingInterfaceChanges();

    // Reached only by the application's own parts.
    DiskDocument* FindDocumentById(uint32_t id) const;
    BootBlockPreview* GetBootBlockPreview() { return m_bootBlockPreview.get(); }
    void AskAboutChangedFile(uint32_t id, const std::string& path);
    const ui::OnboardingView* GetOnboardingView() const { return m_onboarding.get(); }
    GdbServer& GetGdbServer() { return m_gdbServer; }
    LibraryCallTracer& GetLibraryCallTracer() { return m_libraryCalls; }

    // The menu's rows and questions: only the menu's wiring (MenuContext) reaches them.
    // The menu bar's warning about a local server that could not start, and its whole sentence;
    // empty when both servers started as asked.
    const std::string& ServerNotice() const { return m_serverNotice; }
    const std::string& ServerNoticeDetail() const { return m_serverNoticeDetail; }
    // The Floppy Disk I/O window's menu commands.
    void ShowReadDisk();
    void ShowFormatFloppy();
    void ShowCompareFloppy();
    void TriggerGwBandwidth();
    void TriggerGwRPM();
    ui::PreferencesView* GetPreferencesView() const { return m_preferencesView.get(); }
    void TriggerExport();
    bool CanExport() const;
    // Writes the standard boot block (the disk's own DOS type kept) onto the active floppy image; the
    // reason it cannot, or empty when it can.
    void InstallStandardBootBlock();
    std::string StandardBootBlockUnavailableReason();
    // The File menu's Mount Host Directory: the folder (asked for when the path is empty) opens
    // read-write as a document that stands for the unit DH0 (drive 0) or DH1 (drive 1).
    void MountHostDirectory(int drive, const std::string& path);
    void SaveSessionAs();
    void OpenSession();
    void AskForDownloadUrl();
    bool FindsInMemory() const { return m_findInMemory; }
    // The Memory window's Find and Find Next, whatever had the focus; the Memory window takes the
    // find target.
    void TriggerFindInMemory();
    void TriggerFindNextInMemory();
    bool* AdvancedFindOpenFlag() { return m_diskFindView != nullptr ? m_diskFindView->OpenFlag() : nullptr; }
    // Asks for an image with the desktop's chooser (or the program's own dialog) and opens it.
    void ChooseImageToOpen();
    unsigned int GetLogoTexture() const { return m_logoTexture; }
    float GetLogoAspect() const { return m_logoAspect; }
    bool DeleteWorkspace(const std::string& name);
    // The profile suggested for the window's monitor when none had been chosen (else the stored one).
    ScreenProfile GetSuggestedScreenProfile() const { return m_suggestedProfile; }
    void SetTransitionDuration(float seconds);
    // The Emulator menu's scenario rows: the ".vlscn" files of the profile's scenarios folder, newest
    // first; a recording into that folder named by the local time; a file of it played or blessed.
    // Refusals go to the error box, answers to the emulator window's notice.
    std::vector<std::string> ScenarioFileNames();
    void RecordScenarioFromMenu();
    void PlayScenarioFromMenu(const std::string& name, bool bless);
    void ApplyScenarioFromMenu(const ScenarioRequest& request);
    bool IsCommandLineScenario() const { return m_commandLineScenario; }
    // Writes the emulator's picture as a PNG into the profile's "screenshots" folder; false with a
    // sentence in error when there is no picture or the file cannot be written.
    bool SaveEmulatorScreenshot(std::string& path, std::string& error);

    // Used only by the application itself.
    ui::FileListView* ActiveFileList() const;
    void ApplyDocumentWriteProtection(DiskDocument* document);
    // Gives a mounted disk image its FileOperationService, wired to this document's views, the error
    // box and the host chooser. Called by FinalizeMountedDocument; a host folder gets none.
    void AttachFileOperations(DiskDocument* document);
    void ChooseHostDirectoryToMount(int drive);
    void FinalizeMountedDocument(DiskDocument* document);
    // The bytes a document's identifier hashes instead of its file: null while path names a regular
    // file, else the bytes it was loaded from, else its image.
    std::shared_ptr<const std::vector<uint8_t>> MakeIdentifySource(const DiskDocument* document) const;
    ui::DiskFindView* GetDiskFindView() { return m_diskFindView; }
    float GetDisplayScale() const { return m_displayScale; }
    ui::PanelView& GetDocumentsPanel() { return m_documentsPanel; }
    const std::string& GetFocusedWindowName() const { return m_focusedWindow; }
    ui::TextureManager& GetTextureManager() { return m_textureManager; }
    ui::WorkspaceLayout& GetWorkspaceLayout() { return m_workspaceLayout; }
    // The open every face forwards to: the document service decides and reads; a person hears a
    // refusal in the error box and is asked about unsaved changes, a tool gets false and, in
    // failure, the sentence saying why.
    bool OpenDocumentFile(const std::string& path, const DocumentService::OpenOptions& options, bool interactive,
                          std::string* failure = nullptr);
    // How an open ended, for a caller that does not wait: whether a document opened or showed, else
    // the sentence why not, and what of the file could not be read although it opened.
    using OpenSettled = std::function<void(bool ok, const std::string& failure, const std::string& notice)>;
    // The same open; settled hears its end exactly once on the UI thread (before this returns when
    // options.wait is set or the outcome is known at once).
    void OpenDocumentFile(const std::string& path, const DocumentService::OpenOptions& options, bool interactive,
                          OpenSettled settled);
    // A tool's open: waited for, in the place of the active document.
    DocumentService::OpenOptions ExternalOpen(bool force, bool reloadIfOpen) const;
    // Connects what an open ended in to the windows; false when nothing was opened or shown.
    bool TakeOpenOutcome(const DocumentService::OpenOutcome& outcome, const DocumentService::OpenOptions& options,
                         bool interactive, std::string* failure);
    // A document just added to the service gets its file list's wiring and becomes active.
    void WireAddedDocument(DiskDocument* added);
    bool LoadWorkspace(const std::string& name);
    // What the Floppy Disk I/O window writes to format a real disk: the template relabelled.
    std::vector<uint8_t> MakeFormatImage(const std::string& templateName, const std::string& label);
    // Asks the user for host paths through the desktop's chooser (or the program's own dialog); the
    // answer is dropped when the document with that id is closed or its service replaced meanwhile
    // (id 0: a chooser of no document, never dropped).
    HostPathChooser MakeHostPathChooser(uint32_t documentId);
    void OnFloppyDiskRead(const std::vector<uint8_t>& bytes);
    // Gives a document's file list the data types named for its files since it was filled.
    void RetagFileList(uint32_t documentId);
    void QueueCloseDocument(DiskDocument* document);
    // A template's bytes; no value (error box) when it cannot be read.
    std::optional<std::vector<uint8_t>> ReadDiskTemplate(const std::string& name);
    void RenderToolbar(float scale);
    // Every window drawn this frame with its rectangle, whether it has the focus and whether it is a
    // modal dialog or another popup, for the program tests (one "window" line each).
    std::string DescribeWindows();
    // Where this frame saw the pointer on the screen, which buttons held and how many frames were drawn
    // since either changed, for the program tests ("pointer X Y BUTTONS FRAMES", FRAMES up to 3); the
    // same of the keys (keys.txt) and the frames drawn with the machine's frame counter and state
    // ("frames DRAWN MACHINE STATE", MACHINE "-" and STATE "off" with no machine running).
    void DumpPointer();
    bool SaveDiskHit(const SearchResult& hit, const std::string& path, std::string& error);
    // A hit picked from a list of disk hits: the block window continues from it with its pattern.
    void ShowDiskHit(const SearchResult& hit, const std::vector<uint8_t>& pattern, bool caseSensitive,
                     DiskSearcher::SearchType kind);
    void UpdateFocusedWindowTracking();

    // Start-up of the layout: table layouts of the profile, the suggested profile, the user's
    // panels from the settings and the saved workspace.
    void InitializeLayout();
    // Hands the panels, the workspace layout and the switcher what they need (construction).
    void WireLayout();
    // The window-table row of a window identity (or name); null when the program has none. The
    // row stays valid until the next call.
    const ui::WindowState* FindWindowRow(const std::string& identity);
    // Adds every window of the program to the registry, one line each.
    void RegisterViews();
    // Rows of registered windows the fixed window table does not list.
    std::vector<ui::WindowState> RegisteredRowsNotInTable() const;
    // The live window rectangle into the settings before a profile switch; true when the window is
    // windowed (it is then placed again after the switch).
    bool CaptureWindowGeometry();
    void PlaceWindowAfterProfileSwitch(bool restored);
    void DrawPanels();
    // The block window's reads, writes and queries, answered from the active document.
    void WireHexEditorCallbacks();
    // The image of the active disk document; null while there is none.
    AdfHandler* ActiveAdfHandler();
    // Whether the window belongs to a panel, which then draws its body as a tab.
    bool IsPanelMember(const std::string& identity) const { return m_panelDocking.IsDocked(identity); }
    // The body of a window shown as a panel's tab; false for windows the program does not have.
    bool DrawPanelMember(const std::string& identity);
    void ApplyPendingDockRequests();

    // What every new document goes through: into the service (its file list is made by the
    // notice), given its services and callbacks unless it is a host folder, made active and shown.
    DiskDocument* AddDocument(std::unique_ptr<DiskDocument> document);
    // The notices of the document service: a file list made, refreshed or dropped.
    void OnDocumentNotice(const DocumentNotice& notice);
    // The transfer service's hooks and the boot-block library (construction).
    void WireFileOperations();
    // The emulator window: its hooks and settings (Initialize), and its frame.
    void InitializeEmulator();
    void DrawEmulator();
    // The emulator window's drive menu and the machine's disk writes reach the documents.
    void WireEmulatorDocuments();
    void WriteBackDiskTrack(uint32_t documentId, int firstBlock, const uint8_t* bytes, size_t length);
    // The views of documents the machine wrote to, at most once a second while it runs.
    void RefreshMachineWrittenViews();
    void EjectDocumentFromDrives(uint32_t documentId);
    // A file read again while its old copy is in drives goes into those drives in its place.
    void SwapReloadedIntoDrives(uint32_t oldId, uint32_t newId);
    // A block of the document changed by hand goes to every running drive holding it, as a console
    // sector write does; false with the sentence when a drive did not take it. True at once without
    // a running machine holding the document.
    bool WriteBlockToDrives(uint32_t documentId, uint32_t block, const std::vector<uint8_t>& bytes,
                            std::string& refusal);

    // GDB (ApplicationGdb.cpp): the registry's link to the machine, the server's target and start, its
    // turn before the machine's frame, and the read gate around the frame's machine work.
    BreakpointMachine MakeBreakpointLink();
    void SetupGdbServer();
    void RunFrameGdb();
    // Between frames: one turn of the packets waiting for the UI thread and of a reverse move owed;
    // false when there was none.
    bool ServeGdbBetweenFrames();
    // A reverse move's stop reply is still owed to GDB.
    bool GdbReverseOwed() const;
    void CloseGdbReads();
    void OpenGdbReads();

    // Frame stages, in the order RunFrame calls them.
    void RunFrameDrawWorkspace();
    // Every document's file list: the summary of the frame, its own window when it floats, the
    // close of a panel tab.
    void RunFrameDrawDocuments();
    void RunFrameDrawSharedViews();
    void RunFrameFinishFrame();

    // A file read and converted away from the UI thread, waiting for LoadAdfInternal of its path.

    // The open flag of the window row with this name, or null when the program has no such view.
    bool* WindowOpenFlag(std::string_view name);
    void DrawVirusAlertModal();
    // The documents whose changes would be lost by quitting, in list order: a disk image's own, or
    // the unsaved keys of the tracker document beside it.
    std::vector<UnsavedDocument> ChangedDocuments();
    std::vector<uint32_t> UnsavedDocumentIds() const;
    // What closing the document takes, its tracker document's unsaved keys counted as its own.
    DocumentService::CloseNeed CloseNeedOf(uint32_t id, bool force = false) const;
    // The tracker document beside this disk image has unsaved keys (private features on).
    bool ZevrokUnsaved(uint32_t id) const;
    // Keeps the tracker's open windows over the emulator's whenever that comes forward.
    void KeepZevrokWindowsInFront();
    // The question's answer Save: the image when it changed, then the tracker document when it did.
    bool SaveUnsaved(uint32_t id);
    // The name a close or exit question gives the document.
    std::string UnsavedName(uint32_t id) const;
    // Saves a document, active or not, in place (or through Save As where its source cannot be
    // written back); the active document and its views stay. False when it was not written.
    bool SaveDocument(uint32_t id);
    // Asks for a file and writes the document there, whichever document is active.
    bool SaveDocumentAs(uint32_t id);
    // A disk saved under a new name takes the production document beside its new file.
    void TakeZevrokAfterSaveAs(const std::string& before, const std::string& after);
    // The file list's actions of one document.
    void SetupDocumentCallbacks(DiskDocument* document);
    // The file list's actions of a host folder.
    void SetupHostDirectoryCallbacks(DiskDocument* document);
    std::function<void(DiskDocument&)> HostRebuild();
    // The file list's file actions of a disk image, and the drop and paste of any document.
    void SetupFileListActions(DiskDocument* document);
    void SetupCrossDocumentTransfer(DiskDocument* document);
    // True (after the error box naming the operation) when the image is write-protected.
    bool RefuseIfWriteProtected(DiskDocument& document, const char* operation);
    void MoveFilesIn(DiskDocument& document, const ui::MoveList& moves);
    void CreateDirectoryIn(DiskDocument& document, uint32_t parent, const std::string& name);
    void DeleteFilesIn(DiskDocument& document, const ui::EntryPairs& entries);
    void ScrubFilesIn(DiskDocument& document, const ui::EntryPairs& entries);
    // The active list's dialogs, after the documents whose restore asked for a refresh are refreshed.
    void DrawActiveFileListDialogs();
    // The file-list close: asks first when the image has unsaved changes.
    void RequestCloseDocument(uint32_t id);
    // The close question when the service says one is needed, else the close queued.
    void AskOrQueueClose(uint32_t id);
    // The open documents' paths in list order, and running one (0-based; out of range: nothing) from
    // DF0, as the tool server and the console do.
    std::vector<std::string> OpenDocumentPaths() const;
    // Puts the document into DF0 and starts the machine; false with the sentence when the disk was
    // refused (the machine is then not started).
    bool RunDocumentAt(size_t index, std::string& refusal);
    // The panel-tab hooks for file lists; null / false when the identity is not a file list.
    DiskDocument* FindDocumentByIdentity(const std::string& identity) const;
    bool RebuildFontAtlas();
    void WireFloppyDiskView();
    void WireFloppyDrivesView();
    void WireHardDrives();
    void WireOnboarding();
    void WirePreferences();
    void RestoreHostPorts(AmigaEmulator& emulator, ui::PreferencesModel& model);
    void DrawPreferences();
    // Once a frame: the guest's drive activity to the service, and the Hard Drives window opened
    // when a drive was enabled.
    void PollHardDrives();
    void PollFloppy();
    DiskDocument* FloppyDocument(unsigned id) const;
    ui::WriteSourceInfo FloppyWriteSource(unsigned id) const;
    DiskDocument* AddFloppyDocument(const std::function<bool(AdfHandler&)>& mount);
    DiskDocument* LazyFloppyDocument() const;
    void DetachLazyFloppy(DiskDocument* document, std::vector<uint8_t> bytes);
    void OnFloppyReadStarted(GreaseweazelReader& reader);
    void OnFloppyReadFailed();

    // Members are constructed in declaration order and destroyed in reverse; services are added in
    // their group, in the order they depend on each other:
    //   document state; settings and data services; views and debugger services; frame and
    //   interface state; servers and debugger stores; the main window.

    // Document state. The documents go last (they are declared first), after every view that
    // might still point into them; their file lists go just before them.
    DocumentService m_documentService{&m_tasks};
    ZevrokDocumentSlot m_zevrokDocument{&m_tasks};
    // The tracker's live session over the running demo, and the reader of its block.
    ZevrokMachineReader m_zevrokReader;
    ZevrokSession m_zevrokSession;
    ui::ZevrokControlView* m_zevrokControlView = nullptr;  // owned by m_views
    ui::ZevrokMemoryView* m_zevrokMemoryView = nullptr;    // owned by m_views
    ui::ZevrokMusicView* m_zevrokMusicView = nullptr;      // owned by m_views
    ui::ZevrokDiskMapView* m_zevrokDiskMapView = nullptr;  // owned by m_views
    ui::ZevrokView* m_zevrokView = nullptr;                // owned by m_views
    std::string m_zevrokLocalPython;
    std::string m_zevrokLocalTools;
    int m_zevrokBreakIn = 0;  // emulated frames left until the stop a tracker breakpoint asked for; 0 none
    std::map<uint32_t, std::unique_ptr<ui::FileListView>> m_fileLists;
    std::vector<DiskDocument*> m_pendingClose;
    DiskDocument* m_activeDocument = nullptr;
    // Documents whose views are refreshed at the next frame (a restore runs inside its list's drawing).
    std::vector<uint32_t> m_refreshViewsOf;
    // Programs of disk images waiting for their own disk and a boot (RunFileOfDocument).
    struct DeferredRun {
        std::vector<uint8_t> image;
        std::string name;
    };
    std::vector<DeferredRun> m_deferredRuns;
    std::string m_runRefusal;  // why the last run command did not run the active document
    // Open flag of panel tabs left over from file lists of an earlier run: never shown.
    bool m_absentFileList = false;
    DocumentListDump m_documentDump;
    std::function<void()> m_drawLateDialogs;
    DataTypeManager m_dataTypes;  // reads the "datatypes" folder beside the program
    // The TOSEC catalogue and each disk image's identifier (their jobs run on threads of their own).
    DocumentIdentities m_identities;

    // Copying between documents, new-disk templates and the boot blocks a new disk can get.
    DocumentTransfer m_documentTransfer;
    std::string m_diskTemplateFolder = "images";
    std::vector<std::string> m_diskTemplates;
    BootBlockLibrary m_bootBlockLibrary;

    // Background work; stopped first in Shutdown, so no job outlives what it uses.
    TaskQueue m_tasks;
    MediaHashCache m_mediaHashes{&m_tasks};
    // The data types of the disk images' files, named on the task queue's workers.
    DataTypeTags m_dataTypeTags{&m_tasks, m_dataTypes};
    // Downloads running on the task queue, and the session file and notes carried between sessions.
    DocumentDownloads m_downloads{m_documentService, m_tasks};
    // Copies into host folders, run on the task queue; which folders they hold meanwhile.
    HostFolderJobs m_hostJobs{&m_tasks};
    ui::NameInputDialog m_urlInput{{"Open URL", "Address (http:// or https://):", "##url", "Download"}, 560.0f, 2047};
    void DrawDownloads();
    // A download that opens as a placeholder document at once; false (error box) when refused.
    bool StartDownloadDocument(const DownloadRequest& request, const DemosceneSource& source);
    // The banner a document's list shows: its download's progress or failure, or its missing folder.
    void UpdateDocumentBanner(const DiskDocument& document, ui::FileListView& list);

public:
    // "Locate...": the user picks where a missing host folder went, and the document shows it.
    void LocateHostFolder(uint32_t documentId);
    // The volume summary of a host folder's file list (the document has its folder), with the line
    // saying its contents changed since its session was saved when they did.
    DiskInfo HostFolderInfo(const DiskDocument& document) const;
    // "Retry": a missing host folder is looked for again where it was first given.
    void RetryHostFolder(uint32_t documentId);
    // A host folder found again that stands for DH0 or DH1: the machine starts again with the folder
    // on its drive, leaving the user's saved drives as they are. True when there was nothing to do
    // or the start succeeded; false with the start's reason in error.
    bool RecoverRestoredHostMount(DiskDocument* document, std::string& error);

private:
    std::string m_currentSessionPath;
    std::string m_sessionNotes;

    // Settings and data services.
    // Reads the settings file; a saved drive that cannot be mounted (its folder gone) is turned off
    // with a sentence the Hard Drives window shows, so that the machine still starts.
    UserPreferences m_userPreferences{&UaeConfigBuilder::ValidateMounts};
    WorkspaceManager m_workspaceManager;
    std::unique_ptr<ui::WorkspaceTransitionManager> m_transitionManager;
    // The interface's layout: which window belongs to which panel, the bridge between stored
    // workspaces and the live windows, and the switch between workspaces.
    ui::PanelDocking m_panelDocking;
    ui::WorkspaceLayout m_workspaceLayout;
    ui::WorkspaceSwitcher m_workspaceSwitcher;
    ScreenProfile m_suggestedProfile = ScreenProfile::Hires;
    ui::FontManager m_fontManager;
    // Interface scaling: the style before any scaling, the window's content scale, the font
    // settings the interface shows now, and whether a profile switch asked to keep table widths.
    ImGuiStyle m_baseStyle;
    float m_displayScale = 1.0f;
    std::optional<FontPrefs> m_appliedFonts;
    bool m_keepTableWidths = false;
    std::chrono::steady_clock::time_point m_lastWheelRebuild{};
    float m_toolbarScale = 1.0f;  // toolbar and file lists; nothing changes it
    Clock m_now = [] { return std::chrono::steady_clock::now(); };
    ui::TextureManager m_textureManager;
    // Viewers of the documents' files, the DMS and track tabs of their file lists, and the sound.
    DocumentViewers m_documentViewers;

    // Views.
    std::unique_ptr<ui::AboutView> m_aboutView;
    std::unique_ptr<ui::OnboardingView> m_onboarding;
    bool m_onboardingHeld = false;
    bool m_onboardingDecided = false;  // MaybeStartOnboarding has run
    std::unique_ptr<ui::PreferencesView> m_preferencesView;
    std::unique_ptr<ui::UpdateView> m_updateView;
    // The one block window, not tied to a document, and the block definitions it reads; its two
    // windows (registered below) draw it.
    DefinitionManager m_definitionManager;
    ui::BlockEditorView m_blockEditor;
    ui::BlockEditorHost m_blockEditorHost;
    // The four block maps, and the searcher over the active document (it reads through
    // ActiveAdfHandler, so it never outlives a closed document's image).
    ui::BlockMaps m_blockMaps;
    ui::BlockMapsHost m_blockMapsHost;
    DiskSearcher m_diskSearcher;
    // The find window's disk hits; owned by m_views.
    ui::DiskFindView* m_diskFindView = nullptr;
    // The Disk menu's tools on the active document: the validator (owned by m_views), the boot block
    // viewer, the boot-block database and the wiring between them.
    void WireDiskTools();
    // The debugger's windows and their wire to the emulator view's stops (ApplicationDebugger.cpp).
    void WireDebugger();
    // Hands the debugger's address links the stores and windows built after it.
    void WireDebuggerLinks();
    void DrawDebugger();
    // The memory debugger: annotations, locks and the Memory window (ApplicationMemoryDebugger.cpp).
    void WireMemoryDebugger();
    void MemoryDebuggerFrame();
    // The analysis back-ends: built once, fed once a frame, told of each new run of the machine.
    void WireDebugBackends();
    // Copies the renderer's display options from the emulator into the preferences and saves them.
    void StoreDisplayOptions();
    // The Sprites and Memory Map windows' panel sizes, from the preferences into the windows (a size
    // of 0 or less keeps the window's) and back.
    void ApplyDebuggerPanelSizes();
    void StoreDebuggerPanelSizes();
    void DebugBackendsFrame();
    void DebugBackendsMachineStarted();
    // A stop at a DOS-call rule's entry: true when the call's argument did not match and the machine is
    // to run on; a counted call is reported on the console.
    bool ConsumeDosBreak();
    void WireConsole();
    void WireFrameTimeline();
    // The Frame Scrubber's transport: its callbacks forward to the frame timeline, and its state is
    // read from the timeline once a frame while the window is open.
    void WireScrubberTransport();
    void UpdateScrubberTransport();
    void SetupZevrok();
    void ZevrokFrame(uint64_t frame);
    // After a session's machine state is loaded: the timeline takes the session's stored frames.
    void RestoreFrameHistory(const VislSession& session);
    // The timeline's settings and playback, once a frame while a machine runs.
    void RunFrameTimeline();
    void WireScenarios();
    // A file or state name: `prefix`, the local date and time (20260103-045900), then `suffix`.
    static std::string LocalTimeName(const char* prefix, const char* suffix = "");
    // The slice of a running scenario replay, and its progress line once it has taken half a second.
    void RunFrameScenario();
    void DrawDiskTools();
    ui::ValidationView* m_validationView = nullptr;
    std::unique_ptr<ui::BootBlockView> m_bootBlockView;
    std::unique_ptr<BootBlockPreview> m_bootBlockPreview;
    BrainFile m_brainFile;
    std::unique_ptr<ui::BootBlockWiring> m_bootBlockWiring;
    uint32_t m_diskToolsDocument = 0;  // the document the tools were last given
    uint32_t m_validatedDocument = 0;  // the document the validator's findings are of
    // The problem line of each image's file list, made again when its rows change.
    void UpdateDiskNotices();
    // Per document: the list's rows and the image's content they were made of.
    std::unordered_map<uint32_t, std::pair<uint64_t, uint64_t>> m_noticeGenerations;
    void WireBlockMaps();
    void WireDiskFind();
    // The searcher and the maps follow the active document.
    void ShowActiveDocumentInMaps();
    // Advanced Find over the machine's memory: the searcher's regions follow the memory layout of the
    // running machine, checked once a frame (ApplicationMemoryFind.cpp).
    void WireMemoryFind();
    void UpdateMemorySearcherRegions();
    MemorySearcher m_memorySearcher;
    // Where Find, Find Next and Find Previous go: the Memory window when it had the focus after the
    // block editor (ApplicationFind.cpp).
    bool m_findInMemory = false;
    // After a save: the change map of the active document shows no changes.
    void RefreshChangeMapOf(DiskDocument* document);
    ui::ViewRegistry m_views;
    ui::LogView* m_logView = nullptr;  // owned by m_views, as is the next
    ui::McpActivityView* m_mcpActivityView = nullptr;
    ui::FloppyDiskView* m_floppyDiskView = nullptr;      // owned by m_views
    ui::FloppyDrivesView* m_floppyDrivesView = nullptr;  // owned by m_views
    // The "[Floppy Disk]" document mounted over the running read, and that read's reader.
    uint32_t m_lazyFloppyDocumentId = 0;
    GreaseweazelReader* m_lazyFloppyReader = nullptr;
    std::unique_ptr<ui::EmulatorView> m_emulatorView;
    std::unique_ptr<ui::DebuggerView> m_debugger;
    std::unique_ptr<MemoryAnnotations> m_memoryAnnotations;
    // The assistant's memory snapshots, kept for the whole run (never written to disk).
    MemorySnapshotStore m_memorySnapshots;
    std::unique_ptr<MemoryLocks> m_memoryLocks;
    std::unique_ptr<LockProtectionLink> m_lockLink;
    // Offers the trainer made for each disk once it has been identified.
    TrainerDiscovery m_trainerDiscovery;
    ui::DebuggerMemoryView* m_memoryView = nullptr;  // owned by m_views, as is the next
    ui::DebuggerBreakpointsView* m_breakpointsView = nullptr;
    ui::MemoryAnnotationsView* m_annotationsView = nullptr;  // owned by m_views, as is the next
    ui::DebuggerTrainerView* m_trainerView = nullptr;
    ui::ARConsoleView* m_console = nullptr;  // owned by m_views
    std::unique_ptr<ui::HardDriveSetup> m_hardDriveSetup;
    // The servers (ApplicationServers.cpp): built and started by the constructor, drained once a
    // frame by RunFramePumpIntegrations, stopped first by Shutdown.
    void SetupServers();
    void SetupMcpServer();
    // The canonical paths of the host folders open as documents now.
    std::vector<std::filesystem::path> OpenHostFolderPaths() const;
    // The private folder load_document_bytes writes the documents it is sent to.
    static std::vector<std::filesystem::path> SentDocumentFolders();
    // 32 lower-case hex digits from the OS random source; empty (logged) when it fails.
    static std::string GenerateMcpToken();
    // The tool host's members for the program's own interface.
    void WireMcpInterfaceHooks(McpHost& host);
    // The tracker's tools and the demo engine's profile; only while private features are on.
    void WireMcpZevrokHooks(McpHost& host);
    void WireMcpAudioHooks(McpHost& host);
    void RunFramePumpIntegrations();
    void StopServers();
    BetweenFramesWait::Turn ServeToolsBetweenFrames(std::chrono::microseconds budget);
    // Inside the frame, where the machine stands between two of its frames (the windows drawn before
    // its frame, its frame run after): the calls that arrived meanwhile and may run between frames,
    // for at most kInFrameToolBudget; GDB's reads are held off already.
    void ServeToolsInFrame();
    static constexpr std::chrono::microseconds kInFrameToolBudget{500};
    std::unique_ptr<VislantoHttpServer> m_httpServer;
    std::unique_ptr<McpToolHandler> m_mcpToolHandler;
    std::unique_ptr<McpServer> m_mcpServer;
    // The token and what gave it when this launch's tool server was given a token or a port of its
    // own; `m_mcpLaunchGiven` is empty when the server takes the settings' token and port.
    std::string m_mcpLaunchToken;
    std::string m_mcpLaunchGiven;
    // What the server's workers answer get_status and read_memory from, while it is the machine as it
    // stands; published once the frame's machine work is done, withdrawn before anything may change it.
    McpMachineReadCopy m_machineReads;
    void PublishMachineReads();
    void WithdrawMachineReads() { m_machineReads.Withdraw(); }
    // The tool handler for the frame's drains, which may change the machine: the copy goes first.
    McpServer::CallHandler ChangingToolHandler();
    // Wake-ups the tool server's workers posted, and how many of them ServeBetweenFrames has seen:
    // a wake-up of a call answered before it came is no reason to end the wait.
    std::atomic<uint64_t> m_toolWakeUps{0};
    // RunMachineNow as of the last frame, for the HTTP thread's check of a run request.
    std::atomic<int> m_runMachineModel{0};
    std::atomic<int> m_runMachineCpu{0};
    uint64_t m_toolWakeUpsSeen = 0;
    // Tool calls are answered only by the frames' drains, as in earlier versions (the environment
    // variable VSL_TOOL_CALLS_EACH_FRAME), to compare the two.
    bool m_toolCallsEachFrame = false;
    // Views of documents the machine writes to are refreshed at most this often while it runs; the
    // documents written since the last refresh.
    std::chrono::steady_clock::time_point m_lastWriteBackRefresh{};
    std::set<uint32_t> m_machineWrittenDocuments;
    // Documents the machine has written to since they were opened: their problem line also says what
    // the machine's file system left in them.
    std::set<uint32_t> m_guestWrittenDocuments;
    // Panels reach their member windows through these hooks; the Documents panel is permanent.
    ui::PanelMemberHooks m_panelHooks;
    ui::PanelManager m_panelManager{&m_panelDocking, &m_panelHooks};
    ui::PanelView m_documentsPanel = ui::PanelView::MakeDocumentsPanel();
    ui::MainAreaFollower m_mainAreaFollower;
    std::vector<std::string> m_fontNames;

    // Frame and interface state.
    ui::UiInputInjector m_uiInput;
    AppCapture m_appCapture;
    // The profile's output folders an assistant's tools (and the console lines they run) write in.
    ToolOutputFolders m_toolOutputFolders;
    // Where a tool's load_document may read a document from: the folders open in the program and the
    // program's own folders.
    ToolDocumentSource m_toolDocuments{m_toolOutputFolders, [this] { return OpenHostFolderPaths(); },
                                       [] { return SentDocumentFolders(); }};
    struct PendingDock {
        UiDockRequest request;
        DockDone onDone;
    };
    std::deque<PendingDock> m_pendingDocks;
    bool m_layoutStarted = false;               // the table layouts belong to this run's profile file
    bool m_documentsPlaceChosen = false;        // the first frame decided where the Documents panel starts
    std::vector<ui::WindowState> m_windowRows;  // FindWindowRow's last answer
    std::string m_pendingFocusWindow;
    int m_pendingFocusFrames = 0;
    // Frames until a fresh profile's documents and emulator are placed side by side (the main area
    // is known from the second frame on); 0 when there is nothing to place.
    int m_firstStartFrames = 0;
    std::string m_focusedWindow;
    unsigned int m_logoTexture = 0;
    float m_logoAspect = 1.0f;
    ui::ErrorBox m_errorBox;
    std::string m_serverNotice;
    std::string m_serverNoticeDetail;
    bool m_showVirusAlert = false;
    uint32_t m_virusAlertDocument = 0;  // the document whose boot block raised the alert
    ui::UnsavedChangesDialog m_unsavedChangesDialog;
    ui::KeptDocumentsDialog m_keptDocumentsDialog;
    ui::FileChangedDialog m_fileChangedDialog;
    ui::SessionWritesDialog m_sessionWritesDialog;
    ui::OpenFileChooser m_openFileChooser{&m_tasks};
    // The path line offered when no desktop chooser can be started for a file operation.
    ui::NameInputDialog m_hostPathInput{{"Choose Path", "Path on this computer:", "##hostpath", "OK"}, 480.0f, 1023};
    bool m_exitConfirmed = false;  // the host loop ends once this is set
    bool m_shutDown = false;

    // Servers and debugger stores.
    BreakpointRegistry m_breakpointRegistry{MakeBreakpointLink()};
    std::unique_ptr<GdbTargetWiring> m_gdbTarget;
    GdbServer m_gdbServer;
    DebugFrameHarvest m_debugHarvest;
    FrameTimeline m_frameTimeline;
    std::unique_ptr<ScenarioService> m_scenarios;
    bool m_commandLineScenario = false;
    // The scenarios folder's files as the menu last listed them, and when (listed at most once a second).
    std::vector<std::string> m_scenarioFiles;
    std::chrono::steady_clock::time_point m_scenarioFilesListed{};
    std::unique_ptr<EmulatorStateStore> m_stateStore;
    LibraryCallTracer m_libraryCalls;
    DosBreakpoints m_dosBreakpoints;

    // The compile-and-run target and its stop-on-entry (ApplicationCompiledProgram.cpp): wired with
    // the debugger, fed by the HTTP API's run requests, serviced once a frame.
    void WireCompiledProgram();
    void HandleRunRequest(const std::string& program, uint64_t requestId, bool stopOnEntry, bool focus);
    // The selected machine and its processor, which a run request is checked against.
    CompiledProgram::RunMachine RunMachineNow() const;
    // Once a frame: a run whose program took the machine down is reported, and not run again.
    void WatchRunCrash();
    void CompiledProgramFrame();
    // The debug information of the ELF beside a hunk file or disk image the user opened.
    void LoadOpenedDebugInfo(const std::string& path, const DiskDocument& document);
    // The line coverage answer every face gives (the assistant's tool, COV, GDB's monitor).
    nlohmann::json LineCoverageAnswer(const std::string& path, uint32_t line, uint64_t frame);
    void FillSourceLevelHooks(McpHost& host);
    void FillReverseEngineeringHooks(McpHost& host);
    CompiledProgram m_compiledProgram;
    // The program of the last run request, watched for taking the machine down.
    RunCrashWatch m_runCrashWatch;
    bool m_runCrashFromFloppy = false;  // that run booted a generated floppy in DF0
    DebugSession m_debugSession;
    uint64_t m_symbolsShownFor = 0;  // the program's generation whose symbols the profile has
    // This frame's debug information and address translation, which the source views read.
    SourceDebugContext m_sourceContext;

    // The main window and its last windowed rectangle.
    GLFWwindow* m_window = nullptr;
    ImGuiIO* m_io = nullptr;
    int m_windowedX = 0;
    int m_windowedY = 0;
    int m_windowedWidth = 0;
    int m_windowedHeight = 0;
    // The pointer and buttons last written by DumpPointer, and the frames drawn since they changed.
    float m_dumpedPointerX = -1.0f;
    float m_dumpedPointerY = -1.0f;
    int m_dumpedButtons = -1;
    std::string m_dumpedPointer;
    int m_framesSincePointer = 0;
    unsigned long long m_dumpedKeys = 0;
    int m_framesSinceKeys = 0;
    unsigned long long m_framesDumped = 0;  // frames drawn, as DumpPointer last wrote them

    // The Disk Identifier window on the active document (ApplicationIdentify.cpp); owned by m_views.
    void WireIdentifyView();
    void DrawIdentifyView();
    IdentifyOnlineSettings OnlineIdentifySettings() const;
    ui::IdentifyView* m_identifyView = nullptr;
    uint32_t m_identifiedDocument = 0;               // the document the window was last bound to
    ui::TosecBrowserView* m_tosecBrowser = nullptr;  // owned by m_views
    bool m_activeIdentifyDone = false;               // the active document's identification had ended at the last frame
};

}  // namespace vsl::core
