// Process entry: command line, profile folder, core check, the GLFW window with its OpenGL 3.3
// context, Dear ImGui, the application, and the host loop that runs one frame per displayed frame.

#include "app/Application.h"
#include "app/BetweenFramesWait.h"
#include "app/CommandLine.h"
#include "app/FrameCanvas.h"
#include "app/FramePacer.h"
#include "app/FrameTime.h"
#include "app/GlfwErrorLog.h"
#include "app/HostFrame.h"
#include "app/ImGuiSession.h"
#include "app/LaunchOptions.h"
#include "app/MenuContext.h"
#include "app/StartupDocuments.h"
#include "app/StartupLog.h"
#include "app/WindowPlacement.h"
#include "app/WindowPresenter.h"
#include "app/services/Logger.h"
#include "core/debug/AudioCaptureRun.h"
#include "core/debug/LogSnapshots.h"
#include "core/disk/import/PrivateTempDir.h"
#include "core/settings/ProfilePath.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaModel.h"
#include "platform/ProfileLock.h"
#include "platform/TerminationSignals.h"
#include "platform/X11ErrorHandlers.h"
#include "servers/GdbServer.h"
#include "ui/disk/FloppyDiskView.h"
#include "ui/drives/HardDriveSetup.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/gfx/TransitionCaptionView.h"
#include "ui/gfx/WorkspaceTransitionManager.h"
#include "ui/layout/UiInputInjector.h"

#include <epoxy/gl.h>
// GLFW after epoxy, so that it does not pull in the system's GL header.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <malloc.h>

namespace fs = std::filesystem;
using vsl::core::Logger;
using vsl::core::LogLevel;

namespace {

constexpr const char* kProductName = "VISLanto";
constexpr const char* kProductVersion = "0.9.3";

// The running application; null before it is constructed and after it has shut down. GLFW's
// callbacks reach it only through this pointer.
vsl::core::Application* g_app = nullptr;
// A close the application refused because of unsaved changes; the loop turns it into an exit request.
bool g_pendingWindowClose = false;
// Set when a joystick comes or goes, so the controller list is rebuilt.
bool g_controllersDirty = true;
// Set when the window system lost the window's contents (uncovered, resized): everything is drawn again.
bool g_windowNeedsRedraw = false;
vsl::core::GlfwErrorLog g_glfwErrors;

void FlushGlfwErrorRepeats()
{
    g_glfwErrors.Flush();
}

void glfw_error_callback(int code, const char* description)
{
    g_glfwErrors.Report(code, description, vsl::core::GlfwErrorLog::Clock::now());
}

void glfw_window_close_callback(GLFWwindow* window)
{
    if (g_app && g_app->HasUnsavedChanges()) {
        glfwSetWindowShouldClose(window, GLFW_FALSE);
        g_pendingWindowClose = true;
    }
}

void glfw_window_refresh_callback(GLFWwindow*)
{
    g_windowNeedsRedraw = true;
}

void glfw_joystick_callback(int, int)
{
    g_controllersDirty = true;
}

bool IsFullscreen(GLFWwindow* window)
{
    return glfwGetWindowMonitor(window) != nullptr;
}

bool IsIconified(GLFWwindow* window)
{
    return glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE;
}

void glfw_window_pos_callback(GLFWwindow* window, int x, int y)
{
    if (!g_app) return;
    if (vsl::core::WindowPlacement::IsWindowedPosition(IsFullscreen(window), IsIconified(window), x, y)) {
        g_app->SetWindowedPosition(x, y);
    }
}

void glfw_window_size_callback(GLFWwindow* window, int width, int height)
{
    if (!g_app) return;
    if (vsl::core::WindowPlacement::IsWindowedSize(IsFullscreen(window), IsIconified(window), width, height)) {
        g_app->SetWindowedSize(width, height);
    }
}

// The program's own file: the kernel's record of the running executable, which also works when
// the program was found through PATH (argv[0] is then a bare name).
fs::path ProgramPath(const char* argv0)
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) return self;
    return fs::canonical(fs::path(argv0));
}

void SetWorkingFolderToProgramFolder(const char* argv0)
{
    try {
        fs::path program = ProgramPath(argv0);
        if (fs::exists(program)) {
            fs::current_path(program.parent_path());
            Logger::Log(LogLevel::Info, "Startup: Executable path: {}", program.string());
            Logger::Log(LogLevel::Info, "Startup: Working directory set to: {}", fs::current_path().string());
        }
    } catch (const std::exception& e) {
        Logger::Log(LogLevel::Error, "Startup: Failed to set CWD to executable directory: {}", e.what());
    }
}

std::vector<vsl::core::WindowRect> MonitorWorkAreas()
{
    std::vector<vsl::core::WindowRect> areas;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        vsl::core::WindowRect area;
        glfwGetMonitorWorkarea(monitors[i], &area.x, &area.y, &area.width, &area.height);
        areas.push_back(area);
    }
    return areas;
}

// The main window at its saved size and place, in the state the launch asks for. Null when GLFW
// cannot make it.
GLFWwindow* CreateMainWindow(const vsl::core::UserPreferences::Preferences& prefs,
                             const vsl::core::LaunchOptions& options)
{
    const auto size = vsl::core::WindowPlacement::ChooseInitialSize(prefs.windowWidth, prefs.windowHeight,
                                                                    prefs.windowX, prefs.windowY);
    if (size.tooSmall) {
        Logger::Log(LogLevel::Warning,
                    "Startup: ignoring saved window size {}x{} (too small); falling back to 1280x720",
                    prefs.windowWidth, prefs.windowHeight);
    }

    const auto start = vsl::core::WindowPlacement::ChooseStartState(prefs.maximized, options.minimized, options.hidden);
    if (start.maximized) glfwWindowHint(GLFW_MAXIMIZED, GLFW_TRUE);
    if (!start.visible) glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);

    const std::string title = fmt::format("{} {}", kProductName, kProductVersion);
    GLFWwindow* window = glfwCreateWindow(size.width, size.height, title.c_str(), nullptr, nullptr);
    if (!window) return nullptr;

    if (size.usePosition) {
        if (vsl::core::WindowPlacement::IsOnSomeWorkArea(prefs.windowX, prefs.windowY, MonitorWorkAreas())) {
            glfwSetWindowPos(window, prefs.windowX, prefs.windowY);
        } else {
            Logger::Log(LogLevel::Warning,
                        "Startup: saved window position ({}, {}) is not on any connected monitor; "
                        "letting the OS place the window",
                        prefs.windowX, prefs.windowY);
        }
    }
    if (start.iconify) glfwIconifyWindow(window);

    return window;
}

// Carries out what the second command-line pass asked for, as far as the application can do it.
// Disk images open as documents in the order given; the last one is active.
void ApplyStartupActions(const vsl::core::StartupActions& actions, vsl::core::Application& app)
{
    const uint32_t firstDocument = vsl::core::StartupDocuments::Open(actions.diskImages, app);
    vsl::ui::EmulatorView* view = app.GetEmulatorView();
    if (view == nullptr) return;
    // The machine boots the first image named on the command line, and writes back into it: a
    // floppy image from DF0, a hard-disk image from DH0 when the machine is run.
    const bool hardDisk = app.IsHardDiskDocument(firstDocument);
    if (firstDocument != 0 && !hardDisk) app.MountDocumentToDrive(0, firstDocument);
    const vsl::core::LaunchOptions& options = vsl::core::GetLaunchOptions();
    // A model the command line names but that cannot start starts nothing: no other machine in its place.
    bool modelRefused = false;
    if (options.model.has_value()) {
        const std::string& given = *options.model;
        vsl::AmigaModel model;
        const bool known = vsl::FindAmigaModelAnyCase(given, model);
        const std::string reason = known ? view->GetModelUnavailableReason(model) : std::string();
        const std::string runnable = vsl::DescribeRunnableModels(
            [view](vsl::AmigaModel candidate) { return view->GetCoreModelRefusal(candidate).empty(); });
        modelRefused = !known || !reason.empty();
        if (known && !reason.empty()) {
            Logger::Log(LogLevel::Error, "Startup: the machine model {} is unavailable: {}", given, reason);
            app.GetErrorBox().ShowWhenFree(
                fmt::format("--model {}: this machine is unavailable: {}. {}", given, reason, runnable));
        } else if (known) {
            view->SetModel(model);
        } else {
            Logger::Log(LogLevel::Error, "Startup: unknown machine model '{}'. {}", given, runnable);
            app.GetErrorBox().ShowWhenFree(fmt::format("--model {}: there is no such machine model. {}",
                                                       given.empty() ? "\"\"" : given, runnable));
        }
    }
    // Folders named with --dh0-dir/--dh1-dir become the drives of this run's starts; nothing is saved.
    if (vsl::ui::HardDriveSetup* drives = app.GetHardDriveSetup(); drives != nullptr) {
        std::array<vsl::core::HostDirectoryMount, 2> mounts = drives->GetConfiguredHostMounts();
        if (vsl::core::CommandLine::ApplyDriveFolders(actions, mounts)) drives->SetConfiguredHostMounts(mounts, false);
    }
    if (options.silent) view->GetEmulator().SetForceSilent(true);
    if (actions.mute) view->SetMuted(true);
    if (actions.run || !actions.diskImages.empty()) app.HoldOnboardingForCommandLineStart();
    if (actions.run && modelRefused)
        Logger::Log(LogLevel::Error, "Startup: no machine is started, as the model the command line names cannot be.");
    else if (actions.run && hardDisk)
        app.RunDocument(firstDocument);
    else if (const std::string refused = actions.run ? app.ProgramDocumentRefusal(firstDocument) : std::string();
             !refused.empty()) {
        // A program for a processor the machine lacks starts nothing.
        Logger::Log(LogLevel::Error, "Emulator: run refused: {}", refused);
        app.GetErrorBox().ShowWhenFree(refused);
    } else if (actions.run && !view->PowerOn())
        Logger::Log(LogLevel::Error, "Startup: The emulator could not start.");
    if (actions.turbo) view->SetTurbo(true);
    if (!actions.audioRecordPath.empty()) {
        const vsl::core::AudioRecordResult result = vsl::core::LogSnapshots::ApplyAudioRecordRequest(
            &view->GetEmulator(),
            vsl::core::AudioCaptureRun::Request(actions.audioRecordPath, actions.audioTap, actions.recordSeconds));
        if (result.ok) {
            Logger::Log(LogLevel::Info, "Startup: {}", result.message);
        } else {
            Logger::Log(LogLevel::Error, "Startup: audio recording failed: {}", result.message);
            app.GetErrorBox().ShowWhenFree("--record-audio: the recording was not started: " + result.message + ".");
        }
    }
    if (!actions.scenarioPath.empty()) {
        app.NoteCommandLineScenario();
        vsl::core::ScenarioRequest request;
        request.verb = actions.blessScenario ? 4 : 3;
        request.path = actions.scenarioPath;
        const vsl::core::ScenarioResult result = app.ApplyScenarioRequest(request);
        if (result.ok) {
            Logger::Log(LogLevel::Info, "Startup: {}", result.message);
        } else {
            Logger::Log(LogLevel::Error, "Startup: scenario playback failed: {}", result.message);
            std::string_view why = result.message;
            if (why.starts_with("Error: ")) why.remove_prefix(7);
            app.GetErrorBox().ShowWhenFree("--play-scenario: the scenario was not replayed: " + std::string(why) + ".");
        }
    }
}

// With --exit-after-play, whether the command line's scenario replay is over (also when it never
// started); the run's exit status then says whether it went well.
bool ScenarioReplayDone(const vsl::core::StartupActions& actions, vsl::core::Application& app, int& status)
{
    if (!actions.exitAfterPlay || actions.scenarioPath.empty() || app.GetScenarios().IsReplaying() ||
        app.GetScenarios().IsWaitingForHashes())
        return false;
    const bool ok = app.GetScenarios().LastReplay().ok;
    status = ok ? 0 : 1;
    Logger::Log(LogLevel::Info, "Startup: scenario replay over ({}), exiting", ok ? "passed" : "failed");
    return true;
}

// With --exit-after-record, whether the command line's audio capture is done; the statistics are
// logged once when it is, and the run's exit status then says whether the recording was saved.
bool AudioCaptureDone(const vsl::core::StartupActions& actions, vsl::core::Application& app, int& status)
{
    if (!actions.exitAfterRecord || actions.audioRecordPath.empty()) return false;
    vsl::ui::EmulatorView* view = app.GetEmulatorView();
    if (view == nullptr) return false;
    const vsl::core::AudioLogSnapshot snapshot = vsl::core::LogSnapshots::MakeAudioLogSnapshot(&view->GetEmulator());
    if (!vsl::core::AudioCaptureRun::Complete(snapshot)) return false;
    for (const std::string& line : vsl::core::AudioCaptureRun::StatisticsLines(snapshot))
        Logger::Log(LogLevel::Info, "{}", line);
    if (const std::string failure = vsl::core::AudioCaptureRun::Failure(snapshot); !failure.empty()) {
        status = 1;
        Logger::Log(LogLevel::Error, "Startup: audio capture failed ({}), exiting", failure);
        return true;
    }
    Logger::Log(LogLevel::Info, "Startup: audio capture complete, exiting");
    return true;
}

// Draws the frame ImGui::Render finished.
void RenderFrame(GLFWwindow* window)
{
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.45f, 0.55f, 0.60f, 1.00f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// The window's place and size into the settings. Without a window (its display is gone, so nothing
// can be asked of it), the last windowed place and size its callbacks reported.
void SaveWindowGeometry(GLFWwindow* window, vsl::core::Application& app)
{
    vsl::core::UserPreferences& settings = app.GetUserPreferences();
    vsl::core::UserPreferences::Preferences& prefs = settings.prefs;

    const vsl::core::WindowRect lastWindowed = app.GetWindowedRect();
    const vsl::core::WindowRect saved{prefs.windowX, prefs.windowY, prefs.windowWidth, prefs.windowHeight};
    vsl::core::WindowRect rect;
    if (window != nullptr) {
        vsl::core::WindowRect live;
        glfwGetWindowPos(window, &live.x, &live.y);
        glfwGetWindowSize(window, &live.width, &live.height);
        rect = vsl::core::WindowPlacement::RectToSave(IsFullscreen(window), IsIconified(window), live, lastWindowed,
                                                      saved);
        prefs.maximized = glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == GLFW_TRUE;
    } else {
        rect = vsl::core::WindowPlacement::RectToSave(false, true, {}, lastWindowed, saved);
    }

    prefs.windowWidth = rect.width;
    prefs.windowHeight = rect.height;
    prefs.windowX = rect.x;
    prefs.windowY = rect.y;
    settings.Save();
}

// What every end of the run keeps: the window's geometry, the layout and the settings; then the
// application shuts down (its temporary files go). `window` is null when the display is gone.
void SaveAndShutDown(GLFWwindow* window, vsl::core::Application& app)
{
    SaveWindowGeometry(window, app);
    app.StoreViewSettings();
    app.GetUserPreferences().Save();

    app.Shutdown();
    FlushGlfwErrorRepeats();
    g_app = nullptr;
}

// The X server reports a failed request: logged, and the program goes on. The connection to it
// lost: what a SIGTERM would save is saved without the display, and the run ends.
void InstallX11ErrorHandlers()
{
    vsl::platform::X11ErrorHandlers::Install(
        [](const std::string& line) { Logger::Log(LogLevel::Error, "{}", line); },
        [] {
            Logger::Log(LogLevel::Error,
                        "Startup: the connection to the X display was lost; saving the layout and settings before "
                        "ending");
            vsl::platform::TerminationSignals::StopWatching();
            if (g_app != nullptr) g_app->KeepUnsavedDocuments();
            if (g_app != nullptr) SaveAndShutDown(nullptr, *g_app);
            std::exit(1);
        });
}

// Tool calls that arrive during a wait are answered in it, as they come.
vsl::core::BetweenFramesWait::Result WaitBetweenFrames(vsl::core::Application& app, double seconds)
{
    return vsl::core::BetweenFramesWait::Run(
        {[] { return glfwGetTime(); },
         [&app](double wait) {
             if (!app.GdbWorkWaiting()) glfwWaitEventsTimeout(wait);
         },
         [&app](std::chrono::microseconds budget) { return app.ServeBetweenFrames(budget); }},
        seconds);
}

// While GDB talks to the paused machine on the server's own thread, the windows wait for it to be
// quiet (at most this long), so that no frame holds the machine between two of its packets; what
// arrives meanwhile is served as in any wait. The state GDB left is drawn once it is quiet. Says
// whether GDB was talking when it was called.
constexpr double kLongestGdbDeferSeconds = 0.25;
bool WaitWhileGdbSteps(vsl::core::Application& app, double until)
{
    const double quiet = std::chrono::duration<double>(vsl::core::GdbServer::kQuietBeforeShown).count();
    const bool talking = app.GdbStepsPausedMachine();
    while (app.GdbStepsPausedMachine() && glfwGetTime() < until) WaitBetweenFrames(app, quiet);
    return talking;
}

// Vertical sync paces the loop while the window is on screen. A hidden or iconified window's swap
// returns at once on many drivers, so there the loop waits for events up to one 60 Hz frame
// instead of spinning a core.
void PollEvents(GLFWwindow* window, vsl::core::Application& app, double secondsSinceLastFrame)
{
    const bool unseen = glfwGetWindowAttrib(window, GLFW_VISIBLE) == GLFW_FALSE || IsIconified(window);
    const double remaining = 1.0 / 60.0 - secondsSinceLastFrame;
    if (unseen && remaining > 0.0)
        WaitBetweenFrames(app, remaining);
    else
        glfwPollEvents();
}

// A second ImGui frame over the finished picture, holding only the workspace switch's caption.
void DrawTransitionCaptionFrame(const vsl::ui::WorkspaceTransitionManager& transition,
                                const vsl::ui::FontManager& fonts)
{
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    vsl::core::ImGuiSession::HoldMouse();
    ImGui::NewFrame();
    vsl::ui::DrawTransitionCaption(transition, fonts.GetFont("amiga-demo-pixel-type-8x8_48"),
                                   fonts.GetFont("amiga-demo-pixel-type-8x8_24"));
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// The finished frame in the back buffer, read for a tool's picture of the window.
void ServiceAppCapture(GLFWwindow* window, vsl::core::AppCapture& capture)
{
    if (!capture.HasPending()) return;
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    capture.Service(width, height, display.x, display.y, [](int x, int y, int w, int h, uint8_t* rgb) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
    });
}

// The machine's picture as the emulator window last drew it, so its new frames are redrawn.
vsl::core::FrameDamage::Picture ShownPicture(vsl::core::Application& app)
{
    const vsl::ui::EmulatorView* view = app.GetEmulatorView();
    if (view == nullptr) return {};
    return {view->GetShownTexture(), view->GetShownPictureGeneration(), view->ShownPictureIsOpaque()};
}

// When the run recorded audio, the loop's own rate and the machine's pacing over the whole run.
void LogLoopEndSummary(const vsl::core::StartupActions& actions, vsl::core::Application& app,
                       const vsl::core::AudioCaptureRun::LoopFigures& loop)
{
    if (actions.audioRecordPath.empty() || loop.iterations == 0) return;
    vsl::ui::EmulatorView* view = app.GetEmulatorView();
    vsl::AmigaEmulator* emulator = view != nullptr ? &view->GetEmulator() : nullptr;
    const vsl::core::AudioLogSnapshot snapshot = vsl::core::LogSnapshots::MakeAudioLogSnapshot(emulator);
    vsl::core::AudioCaptureRun::MachineFigures machine;
    if (emulator != nullptr) {
        const vsl::AmigaEmulator::AudioStats stats = emulator->GetAudioStats(false);
        machine.runs = stats.runs;
        machine.boundaries = stats.completedFrames;
        const vsl::AmigaEmulator::FrameCycleStats cycles = emulator->GetFrameCycleStats(false);
        machine.meanCck =
            cycles.frames > 0 ? static_cast<double>(cycles.sum) / static_cast<double>(cycles.frames) : 0.0;
        machine.minCck = cycles.least;
        machine.maxCck = cycles.most;
        vsl::AmigaEmulator::DisplayGeometry geometry;
        if (emulator->GetDisplayGeometry(geometry)) {
            machine.width = geometry.fullWidth;
            machine.height = geometry.fullHeight;
            machine.yAdjust = geometry.yAdjust;
        }
        vsl::core::Custom custom;
        if (emulator->GetCustomRegisters(custom)) {
            const auto at = [&custom](uint32_t offset) { return custom.regs[offset / 2]; };
            machine.registers =
                std::array<uint16_t, 7>{at(0x1DC), at(0x08E), at(0x090), at(0x092), at(0x094), at(0x100), at(0x002)};
        }
    }
    for (const std::string& line :
         vsl::core::AudioCaptureRun::LoopEndLines(loop, snapshot, emulator != nullptr ? &machine : nullptr))
        Logger::Log(LogLevel::Info, "{}", line);
}

// `windowLost` is set when the loop ended because another program destroyed the window.
void RunHostLoop(GLFWwindow* window, vsl::core::Application& app, const vsl::core::StartupActions& actions,
                 int& exitStatus, bool& windowLost)
{
    // The loop's passes that showed a picture, the time they worked and the time presenting took.
    vsl::core::AudioCaptureRun::LoopFigures figures;
    const double loopStart = glfwGetTime();
    bool exitFromMenu = false;
    bool audioDone = false;
    bool scenarioDone = false;
    double previousTime = glfwGetTime();
    vsl::core::HostFrame hostFrame(app, vsl::core::GetLaunchOptions().hidden);
    vsl::core::FramePacer pacer;
    vsl::core::FrameCanvas canvas;
    vsl::core::WindowPresenter presenter(window);
    bool stopFrameOwed = false;

    // A termination signal ends the loop as File > Exit does. Whoever sent it waits for no question
    // (a desktop ending its session, a service manager): what is unsaved is kept after the loop, as
    // for a window another program destroyed. The handler only notes the signal; it is read here.
    while (!glfwWindowShouldClose(window) && !exitFromMenu && !audioDone && !scenarioDone && !app.IsExitConfirmed() &&
           vsl::platform::TerminationSignals::Requested() == 0) {
        const double gdbDeferUntil = glfwGetTime() + kLongestGdbDeferSeconds;
        const bool gdbWasTalking = WaitWhileGdbSteps(app, gdbDeferUntil);
        // A frame put off while GDB talked is drawn now, whatever else wakes the loop.
        if (stopFrameOwed) {
            stopFrameOwed = false;
            glfwPostEmptyEvent();
        }
        // Nothing changing: sleep until an event (or the next slow refresh) instead of drawing.
        const double wait = pacer.WaitSeconds(hostFrame.Activity(glfwGetTime() - previousTime));
        if (wait > 0.0) {
            const vsl::core::BetweenFramesWait::Result waited = WaitBetweenFrames(app, wait);
            pacer.Waited(waited.asked, waited.seconds);
        } else {
            PollEvents(window, app, glfwGetTime() - previousTime);
        }
        // GDB may have begun to step the paused machine during that wait (its first packets answered
        // there, its steps then on the server's thread): the frame waits for it as above instead of
        // holding the machine between two of its packets. A frame already put off keeps its bound,
        // so one still comes every quarter of a second while GDB steps on; a wait that was quiet
        // until now (a slow refresh can outlast the bound) starts its own.
        WaitWhileGdbSteps(app, gdbWasTalking ? gdbDeferUntil : glfwGetTime() + kLongestGdbDeferSeconds);
        app.EventsPolled();
        // Destroyed by another program rather than closed through the window manager: the run ends
        // as a close does, before the frame asks for the size of a window that is no longer there.
        if (vsl::platform::X11ErrorHandlers::WindowGone()) {
            windowLost = true;
            break;
        }
        const double now = glfwGetTime();
        const double workFrom = now;
        const float dt = vsl::core::FrameTime::Clamp(now - previousTime);
        previousTime = now;
        g_glfwErrors.FlushIfQuiet(vsl::core::GlfwErrorLog::Clock::now());
        audioDone = AudioCaptureDone(actions, app, exitStatus);
        scenarioDone = ScenarioReplayDone(actions, app, exitStatus);

        hostFrame.NewFrame(dt);

        if (g_pendingWindowClose) {
            g_pendingWindowClose = false;
            app.RequestExit();
        }
        if (g_controllersDirty) {
            if (vsl::ui::EmulatorView* view = app.GetEmulatorView()) view->RefreshHostControllers();
            hostFrame.MarkControllersDirty();
            g_controllersDirty = false;
        }
        if (hostFrame.Draw()) exitFromMenu = true;

        vsl::ui::WorkspaceTransitionManager* transition = app.GetTransitionManager();
        if (transition) transition->Update(dt);

        ImGui::Render();
        // Only what changed is drawn; a frame that changed nothing is neither drawn nor presented.
        // The workspace switch draws over the whole window itself.
        const bool transitionActive = transition != nullptr && transition->IsActive();
        // The frame a continue of GDB's stopped in is shown once GDB has read and stepped the machine.
        if (!transitionActive && app.GdbJustStoppedMachine()) {
            g_windowNeedsRedraw = true;
            pacer.Presented(false);
            stopFrameOwed = true;
            continue;
        }
        // A picture asked for by a tool needs a drawn frame in the back buffer.
        // The boot block preview's picture changes under a texture name the damage rules do not follow.
        // After a change of the window's size the next frames are drawn whole, so that one is drawn
        // into the renderer's buffers of the new size.
        if (transitionActive || g_windowNeedsRedraw || hostFrame.NeedsWholeFrame() || presenter.Settling())
            canvas.Invalidate();
        g_windowNeedsRedraw = false;
        // Drawn over the back buffer by other than the canvas: shown whole.
        bool drawnOver = transitionActive;
        if (transitionActive) {
            RenderFrame(window);
            canvas.BackBufferDrawnElsewhere();
        } else if (!canvas.Present(ImGui::GetDrawData(), ShownPicture(app), 0, presenter.BackBufferAge())) {
            pacer.Presented(false);
            continue;
        }
        pacer.Presented(true);
        if (transition) {
            int fbWidth = 0;
            int fbHeight = 0;
            glfwGetFramebufferSize(window, &fbWidth, &fbHeight);
            transition->OnRenderEnd(fbWidth, fbHeight);
            if (transition->state == vsl::ui::WorkspaceTransitionManager::kBlend ||
                transition->state == vsl::ui::WorkspaceTransitionManager::kShowNew) {
                DrawTransitionCaptionFrame(*transition, hostFrame.Fonts());
                canvas.BackBufferDrawnElsewhere();
                drawnOver = true;
            }
        }
        ServiceAppCapture(window, hostFrame.Capture());
        const double presentFrom = glfwGetTime();
        presenter.Present(canvas.CopiedRects(), canvas.CopiedWhole() || drawnOver);
        ++figures.iterations;
        figures.workSeconds += presentFrom - workFrom;
        figures.swapWaitSeconds += glfwGetTime() - presentFrom;
        // Those frames come at once, even when nothing else would wake the loop.
        if (presenter.Settling()) glfwPostEmptyEvent();
    }
    figures.wallSeconds = glfwGetTime() - loopStart;
    LogLoopEndSummary(actions, app, figures);
}

// Why GLFW could not start, as the user can mend it: the program needs an X display for its
// window, even a hidden one.
std::string NoWindowSentence()
{
    const char* display = std::getenv("DISPLAY");
    const std::string why = display == nullptr || *display == '\0'
                                ? std::string("there is no X display (the DISPLAY environment variable is not set)")
                                : fmt::format("the X display '{}' cannot be opened", display);
    return "No window can be opened: " + why +
           ". Vislanto needs an X display even with --hidden: start it from a desktop session, or on a machine "
           "without a screen under a virtual display (xvfb-run -a vislanto --hidden ...), where the HTTP API, "
           "MCP and GDB servers serve as usual.";
}

// The machine names --model takes, for the usage text: those the program's core runs, and those
// it lists but cannot run (none when there is no core to ask).
struct ModelNameLists {
    std::vector<std::string> running;
    std::vector<std::string> idle;
};

ModelNameLists ModelNames(const char* argv0)
{
    std::string corePath;
    try {
        corePath = (ProgramPath(argv0).parent_path() / vsl::AmigaEmulator::GetDefaultCorePath()).string();
    } catch (const std::exception&) {
        // Without the program's folder the core is not asked: every name is listed alike.
    }
    ModelNameLists lists;
    for (const vsl::AmigaModelInfo& row : vsl::GetAllAmigaModels()) {
        const bool runs = corePath.empty() || vsl::AmigaEmulator::ProbeModelRefusal(corePath, row.model).empty();
        (runs ? lists.running : lists.idle).emplace_back(row.name);
    }
    return lists;
}

void PrintUsage(std::FILE* stream, const char* argv0)
{
    const ModelNameLists models = ModelNames(argv0);
    vsl::core::CommandLine::PrintUsage(stream, models.running, models.idle);
}

}  // namespace

int main(int argc, char** argv)
{
    // Blocks of 256 KiB and more are the system's pages while they are in use and go back when
    // freed. Left to itself glibc raises this bound to the largest block freed so far (the font
    // atlas's 8 MiB of pixels, freed once its texture is made), after which the disk images, pictures
    // and states the start-up reads and lets go stay resident in the heap for the whole session.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Every line from here on reaches the log window once the application exists.
    vsl::core::StartupLog::Install();
    const char* const* args = argv;
    const char* argv0 = argc > 0 && argv[0] != nullptr ? argv[0] : "vislanto";
    if (vsl::core::CommandLine::HasHelpSwitch(argc, args)) {
        PrintUsage(stdout, argv0);
        return 0;
    }
    // An option without its value would start the default in its place (the default machine, the
    // default profile folder): nothing starts.
    if (const std::optional<std::string> bare = vsl::core::CommandLine::MissingValue(argc, args)) {
        const std::string line = fmt::format("vislanto: {} needs a value; nothing was started.\n\n", *bare);
        std::fwrite(line.data(), 1, line.size(), stderr);
        PrintUsage(stderr, argv0);
        return 2;
    }
    // A misspelt option would otherwise start another machine than the one asked for, or read its
    // value as a disk: nothing starts, and the usage says what the program takes.
    if (const std::optional<std::string> unknown = vsl::core::CommandLine::UnknownOption(argc, args)) {
        const std::string line = fmt::format("vislanto: unknown option '{}'; nothing was started.\n\n", *unknown);
        std::fwrite(line.data(), 1, line.size(), stderr);
        PrintUsage(stderr, argv0);
        return 2;
    }

    // Relative paths on the command line mean the folder we were started from; remember it before
    // the working folder moves to the program's folder.
    std::error_code cwdError;
    const fs::path launchFolder = fs::current_path(cwdError);

    vsl::core::LaunchOptions& options = vsl::core::GetLaunchOptions();
    vsl::core::CommandLine::ReadFirstPass(argc, args, options);
    vsl::core::SetProfileFolder(options.profileDir);

    if (!options.profileDir.empty()) {
        std::error_code ec;
        fs::create_directories(options.profileDir, ec);
        if (ec) {
            Logger::Log(LogLevel::Error, "Startup: cannot make the profile directory {}: {}",
                        options.profileDir.string(), ec.message());
            return 1;
        }
    }

    // A run that was killed could not remove its private temporary folder; this one does.
    if (const int removed = vsl::core::PrivateTempDir::RemoveFoldersOfEndedRuns(); removed > 0)
        Logger::Log(LogLevel::Info, "Startup: removed {} temporary folder(s) left by ended runs", removed);

    if (argc > 0 && argv[0] != nullptr) SetWorkingFolderToProgramFolder(argv[0]);

    // Two instances on one profile would both write its settings and layouts at exit, the last one
    // winning: the second one starts nothing.
    vsl::platform::ProfileLock profileLock;
    {
        const fs::path folder = options.profileDir.empty() ? fs::current_path(cwdError) : options.profileDir;
        int holder = 0;
        std::string error;
        if (!profileLock.Acquire(folder, holder, error) && !error.empty()) {
            // A folder that cannot hold the mark (read-only, say) is still used; nothing can tell a
            // second instance then.
            Logger::Log(LogLevel::Warning, "Startup: the profile folder {} cannot be marked as in use: {}",
                        folder.string(), error);
        } else if (!profileLock.IsHeld()) {
            Logger::Log(LogLevel::Error,
                        "Startup: the profile folder {} is in use by {}; nothing was started. Close that "
                        "Vislanto first, or start this one with a profile of its own (--profile DIR).",
                        folder.string(),
                        holder > 0 ? fmt::format("another Vislanto (process {})", holder)
                                   : std::string("another Vislanto"));
            return 1;
        }
    }

    const std::string corePath = vsl::AmigaEmulator::GetDefaultCorePath();
    std::error_code coreError;
    if (fs::exists(corePath, coreError)) {
        std::string error;
        if (!vsl::AmigaEmulator::VerifyCore(corePath, error)) {
            Logger::Log(LogLevel::Error, "Startup: Fatal: {}", error);
            return 1;
        }
    }

    glfwSetErrorCallback(glfw_error_callback);
    if (!glfwInit()) {
        Logger::Log(LogLevel::Error, "Startup: {}", NoWindowSentence());
        return 1;
    }
    // A desktop ending the program (or Ctrl+C) takes the road of File > Exit below, without its
    // questions: the loop ends, and the layout, settings and temporary files are dealt with as then.
    vsl::platform::TerminationSignals::Install([] { glfwPostEmptyEvent(); });
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    // Everything is drawn in 2D with blending and scissors: the window's framebuffer needs no depth
    // or stencil buffer (a software driver would hold four bytes a pixel for them), nor alpha, which
    // nothing reads from it (the interface is drawn in a picture of its own and copied in). Asked
    // without alpha, the window keeps an ordinary colour buffer: Mesa's only other buffers of eight
    // bits a colour without depth are sRGB ones, which would draw the interface's colours a shade off.
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);

    vsl::core::Application app;
    g_app = &app;

    GLFWwindow* window = CreateMainWindow(app.GetUserPreferences().prefs, options);
    if (!window) return 1;

    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    glfwSetWindowCloseCallback(window, glfw_window_close_callback);
    glfwSetJoystickCallback(glfw_joystick_callback);
    glfwSetWindowRefreshCallback(window, glfw_window_refresh_callback);
    glfwSetWindowPosCallback(window, glfw_window_pos_callback);
    glfwSetWindowSizeCallback(window, glfw_window_size_callback);
    InstallX11ErrorHandlers();
    vsl::platform::X11ErrorHandlers::WatchWindow(window);

    float scaleX = 1.0f;
    float scaleY = 1.0f;
    glfwGetWindowContentScale(window, &scaleX, &scaleY);
    Logger::Log(LogLevel::Info, "Startup: Detected DPI scale: {:.2f} (x={:.2f}, y={:.2f})", scaleX, scaleX, scaleY);
    const float displayScale = scaleX;

    // libepoxy resolves functions on first use; what can fail is a context below 3.3.
    if (epoxy_gl_version() < 33) {
        Logger::Log(LogLevel::Error, "Startup: Failed to initialize GLAD");
        return 1;
    }

    ImGuiIO& io = vsl::core::ImGuiSession::Start(window);
    app.Initialize(io, window, displayScale);

    const vsl::core::StartupActions actions = vsl::core::CommandLine::ReadSecondPass(argc, args, launchFolder);
    ApplyStartupActions(actions, app);

    Logger::Log(LogLevel::Info, "Startup: Starting main loop...");
    int exitStatus = 0;
    bool windowLost = false;
    RunHostLoop(window, app, actions, exitStatus, windowLost);
    // Nothing wakes the loop any more; the watcher thread ends before GLFW does.
    vsl::platform::TerminationSignals::StopWatching();
    const int signal = vsl::platform::TerminationSignals::Requested();
    if (signal != 0) {
        const char* name = signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP";
        Logger::Log(LogLevel::Info, "Startup: {} received; saving the layout and settings before ending", name);
    }
    if (windowLost) {
        // Nobody can be asked about the unsaved documents: they are kept in the profile instead, and
        // the window's geometry is the last its callbacks reported.
        Logger::Log(LogLevel::Warning,
                    "Startup: the window was destroyed by another program; keeping the unsaved documents and saving "
                    "the layout and settings before ending");
        app.KeepUnsavedDocuments();
    } else if (signal != 0 && !app.IsExitConfirmed() && app.HasUnsavedChanges()) {
        // Ended by a signal with changes nobody was asked about: kept in the profile as well.
        Logger::Log(LogLevel::Warning,
                    "Startup: ended by a signal with unsaved changes; keeping the unsaved documents");
        app.KeepUnsavedDocuments();
    }

    SaveAndShutDown(windowLost ? nullptr : window, app);

    vsl::core::ImGuiSession::Stop();

    glfwDestroyWindow(window);
    glfwTerminate();
    return exitStatus;
}
