// The application's wiring of its two local servers: the HTTP API for load and run requests and
// the MCP tool server with its tool handler, and their share of every frame.

#include "app/Application.h"
#include "app/LaunchOptions.h"
#include "app/McpTokenSource.h"
#include "app/services/Logger.h"
#include "app/services/SecureRandom.h"
#include "console/ARConsoleView.h"
#include "console/ConsoleAudioHooks.h"
#include "core/debug/LogSnapshots.h"
#include "core/disk/import/PrivateTempDir.h"
#include "mcp_tools/McpFrameHistoryTools.h"
#include "mcp_tools/McpToolHandler.h"
#include "servers/http/McpServer.h"
#include "servers/http/VislantoHttpServer.h"
#include "ui/debugger/DebuggerView.h"
#include "ui/debugger/WireEmulatorHostHooks.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/layout/DockRequests.h"
#include "ui/layout/UiIntrospection.h"
#include "ui/layout/UiWindowCommands.h"
#include "ui/menu/ShortcutKeys.h"
#include "ui/shell/View.h"

#include <GLFW/glfw3.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace vsl::core {

namespace {

// The tool calls one frame runs before it leaves the rest for the next frame.
constexpr std::chrono::microseconds kMcpDrainBudget{6000};
constexpr const char* kEachFrameVariable = "VSL_TOOL_CALLS_EACH_FRAME";
constexpr const char* kAppVersion = "0.9.3";

}  // namespace

void Application::SetupServers()
{
    const LaunchOptions& options = GetLaunchOptions();
    UserPreferences::Preferences& prefs = m_userPreferences.prefs;

    // One token guards the tool server and the HTTP API's load and run requests: the one given for
    // this launch, else the saved one, else a new one kept (0600, in the settings) for later runs.
    const char* environment = std::getenv(McpTokenSource::kEnvironmentName);
    const McpTokenSource::Choice choice = McpTokenSource::Choose(options, environment, prefs.mcpToken);
    // Child programs (FFmpeg, a tracker kit's Python) never inherit the secret.
    if (environment != nullptr) ::unsetenv(McpTokenSource::kEnvironmentName);
    if (choice.from == "--mcp-token")
        Logger::Log(LogLevel::Warning, "MCP: the token given with --mcp-token can be read by every user of this "
                                       "machine in the process list; --mcp-token-file or VISLANTO_MCP_TOKEN keep it "
                                       "private");
    if (!choice.error.empty()) {
        Logger::Log(LogLevel::Error, "MCP: {}", choice.error);
        m_errorBox.ShowWhenFree("The MCP tool server is off: " + choice.error + ".");
    }
    const bool wanted = prefs.mcpEnabled || options.mcpPort.has_value() || choice.given;
    std::string token = choice.token;
    if (token.empty() && choice.error.empty()) {
        token = GenerateMcpToken();
        // A token made for a launch with its own port is that launch's only.
        if (!token.empty() && !options.mcpPort) {
            prefs.mcpToken = token;
            if (wanted) prefs.mcpEnabled = true;
            m_userPreferences.Save();
        }
    }

    const int httpPort = options.httpPort.value_or(VislantoHttpServer::kDefaultPort);
    m_httpServer = std::make_unique<VislantoHttpServer>(httpPort);
    m_httpServer->SetToken(token);
    // A load request becomes a download into a document, as File > Open URL... does.
    m_httpServer->SetLoadAvailable(true);
    m_httpServer->SetRunAvailable(true);
    // The machine a run would start on, as the interface thread last saw it.
    m_runMachineModel = int(RunMachineNow().model);
    m_runMachineCpu = int(RunMachineNow().cpu);
    m_httpServer->SetRunCheck([this](const std::string& program, std::string& error) {
        return CompiledProgram::CheckRunTarget(
            program, {AmigaModel(m_runMachineModel.load()), ProgramCpu(m_runMachineCpu.load())}, error);
    });
    // A parked load or run ends the host loop's wait: the next frame takes it up at once.
    m_httpServer->SetWakeUp([] { glfwPostEmptyEvent(); });
    // A second instance started the same way finds the port taken: the menu bar says so for the whole
    // run, and how to give this window a port of its own. Not an error box: nothing the user did failed.
    if (!m_httpServer->Start()) {
        m_serverNotice =
            fmt::format("HTTP API off: port {} is taken; start with --http-port N to use another", httpPort);
        m_serverNoticeDetail = fmt::format(
            "The local HTTP API could not listen on port {}: another program, perhaps another Vislanto, is using it. "
            "Load and run requests do not reach this window. To give it a port of its own, start it with "
            "--http-port N, N a free port.",
            httpPort);
    }

    SetupMcpServer();
    if (!wanted) return;
    if (token.empty()) {
        Logger::Log(LogLevel::Error, "MCP: server not started — no auth token available");
        return;
    }
    if (choice.given || options.mcpPort) {
        m_mcpLaunchToken = token;
        m_mcpLaunchGiven = choice.given && options.mcpPort ? choice.from + " and --mcp-port"
                           : choice.given                  ? choice.from
                                                           : std::string("--mcp-port");
    }
    m_mcpServer->Start(options.mcpPort.value_or(prefs.mcpPort), token);
}

std::string Application::GenerateMcpToken()
{
    std::string token = SecureRandomHex(16);
    if (token.empty()) Logger::Log(LogLevel::Error, "MCP: OS random source unavailable; token generation failed");
    return token;
}

void Application::SetupMcpServer()
{
    McpHost host;
    host.getEmulator = [this]() -> AmigaEmulator* { return m_emulatorView ? &m_emulatorView->GetEmulator() : nullptr; };
    ui::WireEmulatorHostHooks(host, m_emulatorView.get(), &m_breakpointRegistry);
    WireMcpFrameHistoryHooks(host, &m_frameTimeline);
    // start is the Run button: the active document goes into DF0 (or boots from DH0) first.
    host.start = [this](std::string& failure) {
        RunAdf();
        if (!m_emulatorView) return false;
        if (!m_runRefusal.empty()) {
            failure = m_runRefusal;
            return false;
        }
        failure = m_emulatorView->LastStartFailure();
        return m_emulatorView->IsRunning();
    };
    host.callerGone = [this] { return m_mcpServer && m_mcpServer->SweepGoneCallers(); };
    host.diskInDf0 = [this]() -> std::string {
        if (!m_emulatorView) return {};
        const ui::EmulatorView::DriveState& df0 = m_emulatorView->GetDriveState(0);
        if (!df0.hasDisk) return {};
        return !df0.sourcePath.empty() ? df0.sourcePath : !df0.imagePath.empty() ? df0.imagePath : df0.diskName;
    };
    // Console lines from tools run in the Debugger Console and answer what it printed; their host
    // paths stay in the profile's output folders.
    host.executeConsole = [this](const std::string& line) {
        return m_console != nullptr ? m_console->RunToolCommandCapture(line, &m_toolOutputFolders)
                                    : std::string("Error: console unavailable");
    };
    host.takeConsoleError = [this] {
        return m_console != nullptr ? m_console->Interpreter().TakeFirstError() : std::string();
    };
    host.endConsoleCall = [this] {
        if (m_console != nullptr) m_console->Interpreter().EndAssembleMode();
    };
    host.armDiskBreak = [this](int32_t access, int32_t cylinder, int32_t side, int32_t sector, uint32_t low,
                               uint32_t high) {
        m_breakpointRegistry.SetDiskBreak({access, cylinder, side, sector, low, high});
        return true;
    };
    WireMcpAudioHooks(host);
    // A tool names a file of a folder open in the program or of the program's own folders; the
    // document is read from the descriptor opened and checked there.
    host.loadDocument = [this](const std::string& path, bool force, bool reload, bool wait,
                               std::function<void(const McpDocumentLoad&)> done) {
        std::string failure;
        std::optional<ToolOutputFolders::OpenedFile> file = m_toolDocuments.Open(path, failure);
        if (!file) {
            Logger::Log(LogLevel::Warning, "MCP load_document refused: {}", failure);
            done(McpDocumentLoad{false, failure, {}});
            return;
        }
        // The file is read and converted on a worker; the tool's call is answered when that is done,
        // and every other call and the window go on meanwhile.
        DocumentService::OpenOptions options = ExternalOpen(force, reload);
        options.opened = std::move(file->fd);
        options.wait = wait;
        OpenDocumentFile(file->path.string(), options, false,
                         [done](bool ok, const std::string& why, const std::string& notice) {
                             done(McpDocumentLoad{ok, why, notice});
                         });
    };
    host.listDocuments = [this] { return OpenDocumentPaths(); };
    host.runDocument = [this](int32_t index, std::string& refusal) {
        return index >= 0 && RunDocumentAt(static_cast<size_t>(index), refusal);
    };
    host.closeDocument = [this](int32_t index, bool force) {
        const auto& documents = m_documentService.Documents();
        if (index < 0 || static_cast<size_t>(index) >= documents.size()) return false;
        DiskDocument* document = documents[static_cast<size_t>(index)].get();
        if (CloseNeedOf(document->id, force) != DocumentService::CloseNeed::CloseNow) return false;
        QueueCloseDocument(document);
        return true;
    };
    host.annotations = m_memoryAnnotations.get();
    // The one named-state store of the program (made with the debugger's back-ends).
    host.stateStore = m_stateStore.get();
    host.frameHarvest = &GetDebugFrameHarvest();
    host.dosBreakpoints = &GetDosBreakpoints();
    host.libraryCallTracer = &GetLibraryCallTracer();
    host.diskDocumentAccess = [this] {
        DiskDocumentAccess access;
        access.handler = ActiveAdfHandler();
        if (access.handler == nullptr) return access;
        access.imagePath = m_activeDocument != nullptr ? m_activeDocument->path : std::string();
        if (access.handler->HasFileSystem()) access.volumeName = access.handler->GetDiskInfo().volumeName;
        return access;
    };
    host.activeDocumentPath = [this] { return m_activeDocument != nullptr ? m_activeDocument->path : std::string(); };
    host.appVersion = kAppVersion;
    FillSourceLevelHooks(host);
    FillReverseEngineeringHooks(host);
    host.getProfileSnapshot = [this](const ProfileQuery& query) {
        return m_debugger != nullptr ? m_debugger->GetProfileSnapshot(query) : ProfileSnapshot{};
    };
    host.markBreakpointsDirty = [this] { m_breakpointRegistry.MarkNeedsRefresh(); };
    host.markMemoryRegionsDirty = [this] { UpdateMemorySearcherRegions(); };
    WireMcpInterfaceHooks(host);
    WireMcpZevrokHooks(host);
    m_mcpToolHandler = std::make_unique<McpToolHandler>(std::move(host));
    if (m_mcpActivityView != nullptr) {
        m_mcpActivityView->source.entries = [this] {
            return m_mcpToolHandler ? &m_mcpToolHandler->Activity() : nullptr;
        };
        m_mcpActivityView->source.clear = [this] {
            if (m_mcpToolHandler) m_mcpToolHandler->Activity().clear();
        };
    }
    m_mcpServer = std::make_unique<McpServer>();
    // A call wakes the host loop from its event wait, which answers it there or draws the next frame
    // at once to drain it.
    m_mcpServer->SetWakeUp([this] {
        m_toolWakeUps.fetch_add(1);
        glfwPostEmptyEvent();
    });
    const char* eachFrame = std::getenv(kEachFrameVariable);
    m_toolCallsEachFrame = eachFrame != nullptr && std::string(eachFrame) == "1";
    // A frame that catches up on several of the machine's frames answers, between them, the calls
    // that read only the machine itself.
    if (m_emulatorView) m_emulatorView->GetEmulator().SetBetweenBatchFrames([this] { ServeBetweenBatchFrames(); });
    m_mcpServer->SetCatalogueProvider([handler = m_mcpToolHandler.get()] { return handler->Manifest(); });
    // get_status and read_memory are answered on the workers from the machine's copy while there is one.
    m_mcpServer->SetImmediateAnswer(
        [this, handler = m_mcpToolHandler.get()](
            const std::string& name, const nlohmann::json& args,
            std::chrono::steady_clock::time_point received) -> std::optional<nlohmann::json> {
            if (m_toolCallsEachFrame || !McpMachineReadCopy::Serves(name) || handler->IsPrivateTool(name) ||
                !handler->UnknownArgumentError(name, args).empty())
                return std::nullopt;
            std::optional<nlohmann::json> answer = m_machineReads.Answer(name, args);
            if (answer)
                handler->RecordAnsweredElsewhere(
                    name, args, *answer,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - received).count());
            return answer;
        });
    // A call whose caller is gone takes what the handler kept for it along (a wait for a frame).
    // Letting it go may pause the machine: the workers' copy of it is out of date from then on.
    m_mcpServer->SetCallAbandoned([this, handler = m_mcpToolHandler.get()](uint64_t callId) {
        WithdrawMachineReads();
        handler->ForgetCall(callId);
    });
}

std::vector<std::filesystem::path> Application::OpenHostFolderPaths() const
{
    std::vector<std::filesystem::path> folders;
    for (const auto& document : m_documentService.Documents()) {
        if (document->kind != DocumentKind::HostDirectory || !document->hostDirectory) continue;
        if (!document->hostDirectory->CanonicalPath().empty())
            folders.push_back(document->hostDirectory->CanonicalPath());
    }
    return folders;
}

std::vector<std::filesystem::path> Application::SentDocumentFolders()
{
    std::string error;
    const std::optional<std::filesystem::path> base = PrivateTempDir::Folder(error);
    if (!base) return {};
    return {*base / "vislanto-documents"};
}

void Application::WireMcpAudioHooks(McpHost& host)
{
    // The console's own sound members, so that AUDIO and PAULA and the tools cannot disagree.
    ArHost console;
    ui::WireConsoleAudioHooks(console, m_emulatorView.get());
    host.makeAudioLogSnapshot = console.getAudioStats;
    host.buildPaulaSnapshot = console.getPaulaState;
    if (!console.recordAudio) return;
    host.applyAudioRecordRequest = [this](const AudioRecordRequest& request) {
        AmigaEmulator* running = m_emulatorView->IsRunning() ? &m_emulatorView->GetEmulator() : nullptr;
        return LogSnapshots::ApplyToolAudioRecordRequest(running, m_toolOutputFolders, request);
    };
}

void Application::WireMcpInterfaceHooks(McpHost& host)
{
    host.uiLayout = [this] { return GetUiLayoutSnapshot(); };
    host.setWindowOpen = [this](const std::string& window, bool open, std::string& error) {
        return ui::UiWindowCommands::SetWindowOpen(MakeUiSources(), window, open, error);
    };
    host.focusWindow = [this](const std::string& window, std::string& error) {
        return ui::UiWindowCommands::FocusWindow(MakeUiSources(), window, error);
    };
    host.dockWindow = [this](const UiDockRequest& request, std::string& error) {
        return ui::ApplyDockRequest(request, MakeUiSources(), error);
    };
    host.requestCapture = [this](const UiCaptureRequest& request, std::string& error) {
        if (m_appCapture.Request(request)) return true;
        error = "a capture is already in flight";
        return false;
    };
    host.takeCapture = [this] { return m_appCapture.Take(); };
    host.windowCaptureRect = [this](const std::string& window, UiCaptureRequest& request, std::string& error) {
        return ui::UiWindowCommands::WindowCaptureRect(MakeUiSources(), window, request, error);
    };
    host.listWorkspaces = [this] { return m_workspaceManager.Names(); };
    host.loadWorkspace = [this](const std::string& name, std::string& error) {
        return m_workspaceSwitcher.RequestSaved(m_workspaceManager, name, error);
    };
    host.saveWorkspace = [this](const std::string& name, std::string& error) { return SaveWorkspace(name, error); };
    host.screenProfileName = [this] { return std::string(ScreenProfileName(GetScreenProfile())); };
    host.setScreenProfile = [this](const std::string& name, std::string& error) {
        return SetScreenProfile(name, error);
    };
    host.workspaceHasProfileLayout = [this](const std::string& name) {
        return m_workspaceManager.HasLayout(name, GetScreenProfile());
    };
    host.uiLogSnapshot = [this](int32_t limit, const std::string& level) { return GetLogSnapshot(limit, level); };
    host.imguiIni = [] { return ui::SaveImGuiIni(); };
    host.injectInput = [this](const UiInputEvent& event, std::string& error) {
        return ui::UiWindowCommands::QueueInput(m_uiInput, event, error);
    };
    host.inputBusy = [this] { return m_uiInput.Busy(); };
    host.refusedPresses = [] {
        const ui::UiInputInjector::RefusedPresses refused = ui::UiInputInjector::Refusals();
        return std::make_pair(refused.count, refused.last);
    };
}

void Application::RunFramePumpIntegrations()
{
    // Shift+F12 opens and closes the Debugger Console from anywhere, also while the machine's picture
    // holds the keys. As with its menu row, a console open behind other windows comes to the front
    // first: only one in front is closed.
    if (ui::ShortcutPressed(GLFW_KEY_F12, ui::kModShift)) {
        if (ui::View* console = m_views.FindByName("Debugger Console")) {
            if (console->IsOpen()) {
                if (!BringWindowForwardIfHidden("Debugger Console##debugger")) console->Close();
            } else {
                console->Focus();
            }
            Logger::Log(LogLevel::Info, "Debugger Console: {} with Shift+F12", console->IsOpen() ? "opened" : "closed");
        }
    }
    if (m_httpServer) {
        if (std::optional<VislantoLoadEvent> load = m_httpServer->PopPendingLoad()) {
            WithdrawMachineReads();
            OnVislantoLoadRequested(*load);
        }
        const CompiledProgram::RunMachine machine = RunMachineNow();
        m_runMachineModel = int(machine.model);
        m_runMachineCpu = int(machine.cpu);
        // A hunk program sent by a build script runs as the user's launch mode says.
        if (std::optional<VislantoRunRequest> run = m_httpServer->PopPendingRun()) {
            WithdrawMachineReads();
            HandleRunRequest(run->program, run->requestId, run->stopOnEntry, run->focus);
        }
    }
    if (m_mcpServer && m_mcpServer->IsRunning() && m_mcpToolHandler) {
        m_mcpServer->DrainPending(ChangingToolHandler(), kMcpDrainBudget);
        // Calls the budget left (or a tool that retries) want the next frame soon.
        if (m_mcpServer->QueuedCount() > 0) glfwPostEmptyEvent();
    }
    CompiledProgramFrame();
    // What the MCP Activity window showed in the frame before this one, for the walks.
    if (m_documentDump.Enabled() && m_mcpActivityView != nullptr)
        m_documentDump.UpdateNamed("mcp_activity.txt", m_mcpActivityView->Describe());
}

BetweenFramesWait::Turn Application::ServeBetweenFrames(std::chrono::microseconds budget)
{
    using Turn = BetweenFramesWait::Turn;
    // A GDB packet wakes the wait as a call does: a step is answered here, not at the next frame.
    const bool gdb = ServeGdbBetweenFrames();
    // A packet that set the machine running wants its frames now.
    if (gdb && m_emulatorView && m_emulatorView->IsRunning() && !m_emulatorView->IsPaused()) return Turn::NotOurs;
    const Turn tools = ServeToolsBetweenFrames(budget);
    if (!gdb) return tools;
    const bool reverseGoesOn = GdbReverseOwed();
    if (tools == Turn::More || (tools == Turn::Answered && reverseGoesOn)) return Turn::More;
    if (tools == Turn::Answered) return Turn::Answered;
    // A tool call that needs the frame comes first; else the packets were this wake's work.
    if (m_mcpServer && m_mcpServer->QueuedCount() > 0) return Turn::NotOurs;
    return reverseGoesOn ? Turn::More : Turn::Answered;
}

BetweenFramesWait::Turn Application::ServeToolsBetweenFrames(std::chrono::microseconds budget)
{
    using Turn = BetweenFramesWait::Turn;
    if (m_toolCallsEachFrame || !m_mcpServer || !m_mcpServer->IsRunning() || !m_mcpToolHandler) return Turn::NotOurs;
    const uint64_t wakeUps = m_toolWakeUps.load();
    const bool calledSince = wakeUps != m_toolWakeUpsSeen;
    m_toolWakeUpsSeen = wakeUps;
    const auto runsHere = [this](const std::string& name) { return m_mcpToolHandler->RunsBetweenFrames(name); };
    if (!m_mcpServer->ArrivedWaiting(runsHere)) {
        // The wake-up of a call this wait answered already, with nothing else queued, changes nothing.
        return calledSince && m_mcpServer->QueuedCount() == 0 ? Turn::Answered : Turn::NotOurs;
    }
    // The machine stands between two frames, as for the frame's drain; GDB's network thread reads
    // it only when the tools are done.
    CloseGdbReads();
    m_mcpServer->DrainArrived(
        [this](const std::string& name, const nlohmann::json& args, std::chrono::steady_clock::time_point received,
               uint64_t callId) { return m_mcpToolHandler->Handle(name, args, received, callId); },
        runsHere, budget);
    OpenGdbReads();
    if (m_mcpServer->ArrivedWaiting(runsHere)) return Turn::More;
    // A call that needs the frame (or a retry) is next: the frame comes at once.
    return m_mcpServer->QueuedCount() == 0 ? Turn::Answered : Turn::NotOurs;
}

void Application::ServeToolsInFrame()
{
    if (m_toolCallsEachFrame || !m_mcpServer || !m_mcpServer->IsRunning() || !m_mcpToolHandler) return;
    const auto runsHere = [this](const std::string& name) { return m_mcpToolHandler->RunsBetweenFrames(name); };
    if (!m_mcpServer->ArrivedWaiting(runsHere)) return;
    m_mcpServer->DrainArrived(ChangingToolHandler(), runsHere, kInFrameToolBudget);
}

void Application::ServeBetweenBatchFrames()
{
    if (m_toolCallsEachFrame || !m_mcpServer || !m_mcpServer->IsRunning() || !m_mcpToolHandler) return;
    // Inside the machine's frame: GDB's reads are held off already (the frame's work closed the gate).
    // One call between two frames, so that a flood never slows a batch that catches up on time.
    const auto runsHere = [this](const std::string& name) { return m_mcpToolHandler->ReadsOnlyTheMachine(name); };
    if (!m_mcpServer->ArrivedWaiting(runsHere)) return;
    m_mcpServer->DrainArrived(ChangingToolHandler(), runsHere, std::chrono::microseconds(0));
}

McpServer::CallHandler Application::ChangingToolHandler()
{
    return [this](const std::string& name, const nlohmann::json& args, std::chrono::steady_clock::time_point received,
                  uint64_t callId) {
        WithdrawMachineReads();
        return m_mcpToolHandler->Handle(name, args, received, callId);
    };
}

void Application::PublishMachineReads()
{
    // Nothing to copy for: no call came for a while, the old answering is asked for, or no machine runs.
    const bool machine = m_emulatorView && m_emulatorView->IsRunning() && m_mcpToolHandler;
    if (!machine || m_toolCallsEachFrame || !m_machineReads.Wanted() || GdbReverseOwed()) {
        m_machineReads.Skip();
        return;
    }
    AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    m_machineReads.Publish(m_mcpToolHandler->Status(&emulator), emulator.GetMemoryRegions());
}

void Application::StopServers()
{
    if (m_httpServer) m_httpServer->Stop();
    if (m_mcpServer) m_mcpServer->Stop();
    if (m_mcpActivityView != nullptr) m_mcpActivityView->source = {};
}

}  // namespace vsl::core
