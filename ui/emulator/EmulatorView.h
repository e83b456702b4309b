#pragma once
// The "Amiga Emulator" window and the controller of the running machine. It owns the one
// AmigaEmulator of the main window and is the only place that advances it in real time: once per
// displayed frame Draw runs the frames real time asks for, shows the picture through the display
// filter, turns host keyboard and mouse into Amiga input while the mouse is captured, and draws the
// toolbar (drives, sound, turbo, full screen, activity strip, power LED).
//
// Run states: off (no machine) -> PowerOn/StartEmpty/LoadADF -> running <-> paused; turbo and
// frame steps on a running machine; Stop, the power LED or closing the window -> off.
//
// Floppy drives: four records DF0-DF3 that survive power cycles; a started machine receives them
// through FlushPendingDisks. The view keeps no copy of a disk: a document's disk is asked for
// through the disk-image source whenever the machine needs it, a file's disk is read from the file.
// What the machine writes to a disk goes through the disk-written hook to the document it came
// from, which is the one place the disk's bytes live.
//
// Threading: UI thread only. The run-control and drive operations need no ImGui frame, so tests
// drive them headless; the drawing needs the ImGui context and, for the picture, OpenGL.

#include "core/launch/CustomConfigurationStore.h"
#include "core/settings/UserPreferences.h"
#include "emulator/AmigaEmulator.h"
#include "ui/emulator/CaptureWindowModel.h"
#include "ui/emulator/CdDriveSummary.h"
#include "ui/emulator/EmulatorInputNotice.h"
#include "ui/emulator/HostGamepads.h"
#include "ui/emulator/PerfOverlayRows.h"
#include "ui/emulator/PictureOverlayFrame.h"
#include "ui/gfx/EmulatorFilterParams.h"
#include "ui/menu/DiskDocumentInfo.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct ImDrawList;
struct ImVec2;

struct GLFWwindow;

namespace vsl::ui {

class EmulatorFilter;

class EmulatorView {
public:
    struct DriveState {
        bool enabled = false;
        bool hasDisk = false;
        uint32_t documentId = 0;
        std::string diskName;
        std::string sourcePath;
        std::string extension = "adf";
        size_t imageSize = 0;  // the bytes of the disk as it went in (the track geometry follows from it)
        bool writeProtected = true;
        // The file the disk is read from when it is not sourcePath (a configuration's stored copy).
        std::string imagePath;
    };

    // The CD drive as the window and menu show it.
    using CdDriveStatus = ui::CdDriveStatus;

    // The Drives menu's hard-drive rows, answered by the Hard Drives setup: open its window, choose a
    // hardfile for DH0/DH1, and (while saved changes wait for a restart) apply them with a cold
    // restart. A missing answer leaves its row out.
    struct HardDriveMenu {
        std::function<void()> openWindow;
        std::function<void(int drive)> pickHardfile;
        std::function<bool()> hasPendingRestart;
        std::function<bool(std::string& error)> applyAndRestart;
    };

    // A track the machine wrote to the disk of a drive: the drive, the document the image came
    // from (0: none), the first 512-byte block of the track in the image's geometry, and the
    // track's whole sectors.
    using DiskWritten =
        std::function<void(int drive, uint32_t documentId, int firstBlock, const uint8_t* bytes, size_t length)>;

    EmulatorView();
    ~EmulatorView();
    EmulatorView(const EmulatorView&) = delete;
    EmulatorView& operator=(const EmulatorView&) = delete;

    // --- Lifetime and frame ------------------------------------------------------------------------
    // Once the OpenGL context exists: the filter, and the emulator may keep its picture texture.
    void InitGraphics();
    bool LoadCore(const std::string& path);
    bool IsCoreLoaded() const { return m_emulator->IsCoreLoaded(); }
    void UnloadCore() { m_emulator->UnloadCore(); }
    // Begin, DrawContents, End (or the full-screen window), plus the small windows of the view.
    void Draw();
    // The window's body, for a panel that shows this window as a tab.
    void DrawContents();
    void SetUserPreferences(core::UserPreferences* prefs);
    void SetMainWindow(GLFWwindow* window) { m_mainWindow = window; }
    void SetCorePath(const std::string& path) { m_corePath = path; }
    // The core library the view loads (empty: the default beside the program).
    const std::string& GetCorePath() const { return m_corePath; }
    bool* OpenFlag() { return &m_windowOpen; }
    bool* FiltersOpenFlag() { return &m_filtersOpen; }
    void SetRunWhenHidden(bool on) { m_runWhenHidden = on; }
    AmigaEmulator& GetEmulator() { return *m_emulator; }
    const AmigaEmulator& GetEmulator() const { return *m_emulator; }

    // --- Run control -----------------------------------------------------------------------------
    bool IsRunning() const { return m_emulator->IsRunning(); }
    bool IsPaused() const { return m_paused; }
    bool IsTurbo() const { return m_turbo; }
    bool IsMuted() const { return m_muted; }
    void TogglePause();
    // Turbo is refused, silently, while any drive is backed by a live floppy drive: the drive has to
    // be served in real time to stay in step with the disk's rotation.
    void ToggleTurbo();
    void SetTurbo(bool on);
    bool AnyLiveDrive() const;
    void StepFrame();
    void EndFrame();
    // Runs the paused or running machine until its frame counter reaches `frame`, then pauses (a
    // breakpoint may stop it first); with turbo, at warp speed until then. False when no machine
    // runs or the counter is already there.
    bool RunUntilFrame(uint64_t frame, bool turbo);
    // Withdraws the stop of a run to a frame (and the warp speed it switched on); the machine runs on.
    void EndRunUntilFrame();
    // Executes one instruction of a paused machine (it stays paused).
    void StepInstruction();
    // Runs a paused machine over a subroutine call at the PC (true), else steps one instruction.
    bool StepOver();
    // Whether the machine stands at a debugger break: set by the stop at a break, cleared by a pause,
    // a reached target frame and whatever runs or steps the machine on.
    bool LastStopWasBreak() const { return m_lastStopWasBreak; }
    bool IsSteppingOver() const { return m_stepOverRunning; }
    // The texture the window last drew the machine's picture with (0 for none), and a count that moves
    // whenever that texture's pixels change: the host loop redraws the picture only then.
    unsigned GetShownTexture() const { return m_shownTexture; }
    uint64_t GetShownPictureGeneration() const { return m_emulator->GetPictureUploads() + m_filterPasses; }
    // Whether that texture is the machine's own (opaque) or a filter's result.
    bool ShownPictureIsOpaque() const { return m_shownTexture != 0 && m_shownTexture == m_emulator->GetVideoTexture(); }
    void Stop();
    void Reset();
    // Starts the running machine again from power-on with what it was last started with (its disks,
    // drives and configuration), as switching it off and on does; false when no machine runs.
    bool ColdBoot();
    bool PowerOn();
    // Why the last PowerOn did not start the machine ("" after one that did).
    const std::string& LastStartFailure() const { return m_startFailure; }
    // The last PowerOn started the machine with no disk in any drive, no hard drive and no
    // configuration: nothing for it to boot.
    bool StartedWithNothingToBoot() const { return m_startedWithNothingToBoot; }
    bool StartEmpty();
    bool RestartMachine(std::string& error);
    // (Re)starts the machine with a launch profile of hard drives (loading the core when needed);
    // false with the reason in `error`. A profile with a compressed image waits while workers unpack
    // it (the running machine paused meanwhile): true then, and the start follows in
    // PollLaunchAwaitingUnpack once they end, or fails there with the drive's reason.
    bool StartHostMountProfile(const core::EmulatorLaunchProfile& profile, std::string& error);
    // Once a frame: starts the launch that waited for its images once their workers ended; a launch
    // whose unpacking was stopped is off and the machine that ran goes on as before.
    void PollLaunchAwaitingUnpack();
    // Why the paused machine may not run on now: a launch waits for its compressed images, into which
    // what the machine wrote went back; empty when it may.
    std::string ResumeRefusal() const;
    // Boots a hard-disk image document's file from DH0, read-only, for this run only (DH1, when
    // configured, stays but does not boot); false with the reason in error.
    bool RunHardfile(const std::filesystem::path& hardfile, std::string& error);
    void SetMuted(bool muted);
    // Advances the machine as one displayed frame does while the window is hidden.
    void StepEmulator();
    bool IsMouseCaptured() const { return m_mouseCaptured; }
    void ReleaseMouse();
    // Remote displays: the hidden pointer is brought back to the window's middle (a pixel to a
    // side in turn) and its movement measured against where it last was.
    void RecentreRemoteCursor();
    void ReadRemoteMouseDelta(int16_t& dx, int16_t& dy);
    bool IsRemoteMouseSession() const { return m_remoteSession; }
    int RemoteRecentreCount() const { return m_remoteRecentres; }
    int RemoteDroppedJumpCount() const { return m_remoteDroppedJumps; }

    // --- Models ---------------------------------------------------------------------------------
    void SetModel(AmigaModel model);
    std::string GetCurrentModelId() const;
    std::string GetRomDirectory() const { return m_emulator->GetSystemDirectory(); }
    // Loads the core without starting a machine (ROM identification needs it); false when it cannot.
    bool LoadCoreForRoms() { return EnsureCore(); }
    std::string GetModelUnavailableReason(AmigaModel model);
    // Why the core cannot be the model whatever ROMs there are; empty when it can.
    std::string GetCoreModelRefusal(AmigaModel model) const { return m_emulator->ModelRefusal(model, m_corePath); }
    std::string MissingKickstartNotice();

    // --- Floppy drives ------------------------------------------------------------------------------
    // False, with the reason shown in the window and logged, for an image the drive cannot take;
    // the drive then stays as it was. A document is in one drive at a time: one that another drive
    // holds is refused (two drives writing back into one document would mix two disks' writes).
    bool MountDisk(int drive, const std::vector<uint8_t>& bytes, const std::string& name, uint32_t documentId,
                   const std::string& extension, bool writeProtected);
    // Reads an image file into a drive, write-protected and owned by no document. False with a
    // sentence in error when the file cannot be read.
    bool MountFile(int drive, const std::string& path, std::string& error);
    void SetDriveWriteProtect(int drive, bool writeProtected);
    void SetDriveEnabled(int drive, bool enabled);
    const DriveState& GetDriveState(int drive) const;
    bool IsDocumentLoaded(uint32_t documentId) const;
    void FlushPendingDisks();
    void EjectDrive(int drive);
    void Eject() { EjectDrive(0); }
    bool LoadADF(const std::vector<uint8_t>& bytes, uint32_t documentId, const std::string& extension);
    // The last refused disk's sentence, shown above the picture until the user dismisses it or a
    // disk goes in; empty for none.
    const std::string& DriveMessage() const { return m_driveMessage; }
    // Why an image does not go into a drive backed by a live floppy drive.
    static std::string LiveDriveRefusal(int drive);
    // Hands a live drive back: the drive is a file-backed, empty slot again.
    void DetachLiveDrive(int drive);
    // The Drives menu's title of a live drive: "DF0: [Live] Greaseweazle on /dev/ttyACM0", with
    // ", pending" while no core has opened it yet.
    std::string LiveDriveTitle(int drive) const;
    // The drive other than `except` that holds the document, or -1 (also for document 0, no document).
    int DriveHoldingDocument(uint32_t documentId, int except) const;
    // Why a document that a drive already holds does not go into another.
    static std::string HeldElsewhereRefusal(int holder);

    // --- Direct runs and configuration files (EmulatorViewLaunches.cpp) -------------------------------
    // Boots the program from a generated floppy; false with a sentence fragment in error.
    bool RunExecutable(const std::vector<uint8_t>& executable, const std::string& name, std::string& error);
    // The same for a program taken from an open document (it becomes DF0's owner).
    bool RunExecutable(const std::vector<uint8_t>& executable, const std::string& name, uint32_t documentId);
    // Runs a HUNK program on the host from its folder (DH1); false with a sentence fragment in error.
    bool RunHostExecutable(const std::string& path, std::string& error);
    // A request to run a compiled program (the HTTP API's run): the program from its host folder, or
    // from a generated floppy when the launch mode (the "vislantoLaunchMode" setting) is
    // "bootable_adf"; in "automatic" a failed folder launch falls back to the floppy. False with
    // the sentence to show in error.
    bool RunCompiledProgram(const std::string& path, const std::string& launchMode, std::string& error);
    // Boots a UAE configuration file and keeps it as the base configuration of later power-ons.
    bool LoadUaeConfig(const std::string& path, std::string& error);
    // Forgets the base configuration and starts the machine empty; the empty start's result.
    bool ClearUaeConfig();
    const std::optional<std::filesystem::path>& SelectedUaeConfig() const { return m_selectedUaeConfig; }

    // --- Custom machine configurations (EmulatorViewLaunches.cpp) -----------------------------------
    bool SaveCustomConfiguration(const std::string& name, std::string& error);
    bool UpdateCustomConfiguration(const std::string& pathUtf8, std::string& error);
    // Reads and checks the whole configuration before anything changes; then stops the machine,
    // applies it and powers on. The user's saved settings change only after the machine started.
    bool LoadCustomConfiguration(const std::string& pathUtf8, std::string& error);
    std::vector<std::filesystem::path> GetCustomConfigurations() const;
    bool DeleteCustomConfiguration(const std::string& pathUtf8, std::string& error);
    bool RenameCustomConfiguration(const std::string& pathUtf8, const std::string& newName, std::string& error);
    std::string GetCurrentCustomConfigurationName() const { return m_currentCustomConfiguration; }
    // The folder of the configurations ("uae/configs/custom" in the working folder); tests move it.
    void SetCustomConfigurationFolder(const std::filesystem::path& folder);

    // --- CD drive and WHDLoad (EmulatorViewLaunches.cpp) ----------------------------------------------
    // Chooses a disc: an image the drive reads, or a .chd or a .zip/.7z of one, converted or unpacked
    // into the disc cache on a worker thread. Refused with a sentence, nothing changed, when the file
    // is no disc of its kind. A core without a CD drive keeps the choice (GetCdStatus says so).
    bool InsertCd(const std::filesystem::path& choice, std::string& error);
    // Why a disc cannot go into the machine when the loaded core has no CD drive.
    static constexpr const char* kNoCdDrive = "the built-in core has no CD drive in this build, so the disc cannot "
                                              "go into the machine";
    void EjectCd();
    // Chooses the disc saved from an earlier run again (at start-up) without extracting anything: a
    // plain image, or an archive whose extraction is still in the cache; otherwise the drive stays
    // empty and the log says why.
    void RestoreCdImage(const std::string& pathUtf8);
    // Once a frame: completes a finished unpacking.
    void PollCdExtraction();
    // Waits for a running unpacking and completes it (tests, shutdown).
    void FinishCdExtraction();
    CdDriveStatus GetCdStatus() const;
    // "Restart with Disc": a cold start with the saved hard drives (through the Drives menu's apply when
    // it is set) so that a machine that started without a CD drive gets one with the chosen disc.
    // Refused, with nothing changed, when no disc waits for that or the core fits no CD drive.
    bool RestartWithDisc(std::string& error);
    bool* CdDriveWindowOpenFlag() { return &m_cdDriveWindowOpen; }
    static std::filesystem::path CdCacheDirectory();
    void SetCdCacheDirectory(const std::filesystem::path& folder) { m_cdCacheOverride = folder; }
    // Boots a WHDLoad game (archive, folder, .slave or .info); false with the reason in error.
    bool LaunchWhdload(const std::filesystem::path& choice, std::string& error);
    // Why the core in use cannot launch WHDLoad archives (a sentence fragment); empty when it can.
    // Until the core is loaded its file is asked, once per core path.
    const std::string& WhdloadUnavailableReason();
    // Why the core in use has no host MIDI; empty when it has. Until the core is loaded its file is
    // asked, once per core path, so a stopped machine answers as a running one does.
    const std::string& MidiUnavailableReason();
    // The WHDLoad launch settings, kept in the preferences (their defaults without them); a change is
    // saved, an unchanged value saves nothing. They apply from the next launch.
    using WhdloadSettings = core::UserPreferences::Preferences::WhdloadPrefs;
    WhdloadSettings GetWhdloadSettings() const;
    // Where WHDLoad games keep their saved games (the WHDSaves volume), beside the program.
    static std::filesystem::path WhdloadSavesDirectory() { return std::filesystem::current_path() / "whdsaves"; }
    void SetWhdloadSettings(const WhdloadSettings& settings);
    const std::string& LaunchMessage() const { return m_launchMessage; }
    // A line the window shows above the picture until the user dismisses it (where a screenshot or a
    // saved state went); `failed` draws it in the failure colour (a replay that diverged).
    void ShowNotice(std::string text, bool failed = false)
    {
        m_noticeMessage = std::move(text);
        m_noticeFailed = failed;
        m_noticeOfMachine = false;
    }
    // A notice about what the running machine did (a write its read-only drive refused): it goes
    // when the next machine starts, as it says nothing of that one.
    void ShowMachineNotice(std::string text, bool failed = false)
    {
        ShowNotice(std::move(text), failed);
        m_noticeOfMachine = true;
    }
    const std::string& NoticeMessage() const { return m_noticeMessage; }
    // What the window says when Run started the machine with no disk in any drive and nothing else to
    // boot from.
    static constexpr const char* kNoBootMediaNotice =
        "No disk is open, so the machine started with empty drives and its Kickstart (AROS, unless a Kickstart of "
        "your own is in the ROM folder) waits for a bootable disk. Open a disk image (File > Open Disk Image...) and "
        "press Run, or insert one with the Drives button.";
    bool NoticeFailed() const { return m_noticeFailed; }

    // --- Window controls ---------------------------------------------------------------------------
    void SetFullscreen(bool on);
    bool IsFullscreen() const { return m_fullscreen; }
    EmulatorFilterParams& FilterParams() { return m_filter; }
    // The shown picture, resampled to the display aspect, as PNG bytes; false before the first picture.
    bool CaptureScreenshotPNG(std::vector<uint8_t>& png) const;
    // The "GIF & Video Capture" window (EmulatorViewCapture.cpp).
    bool* CaptureOpenFlag() { return &m_captureWindowOpen; }
    // The speed panel over the picture, and its graph; the application copies its settings here.
    void SetPerfOverlay(bool overlay, bool graph)
    {
        m_perfOverlay = overlay;
        m_perfGraph = graph;
    }
    // Where the overlay reads the demo engine's profile (null: none read, e.g. private features off).
    void SetPerfProfileSource(std::function<const core::DroskProfileStats*()> source)
    {
        m_perfProfileSource = std::move(source);
    }
    // The rows the speed panel drew last (empty before it was first drawn).
    const std::vector<PerfOverlayRow>& LastPerfOverlayRows() const { return m_perfOverlayRows; }
    CaptureWindowModel& CaptureModel() { return m_captureModel; }
    // Another part of the program that can compose the recorded picture (the tracker's 4K film):
    // the size choice's label, whether it can now, and the call that turns a recording's options into
    // a composed one (empty: done; else why not). Without one the capture window offers no such size.
    struct ComposedRecording {
        std::string label;
        std::function<bool()> available;
        // While chosen: why it cannot record now (empty when it can); the capture section shows it.
        std::function<std::string()> unavailableReason;
        std::function<std::string(AmigaEmulator::VideoCaptureOptions& options)> install;
        // Draws the composer's own choices under the size (enabled while the composed size is chosen);
        // answers what it drew as DescribeCapture lines. Unset: no choices.
        std::function<std::string(bool enabled)> drawOptions;
    };
    void SetComposedRecording(ComposedRecording recording) { m_composedRecording = std::move(recording); }
    // Puts the picture, resampled to the display aspect, on the clipboard; false with the reason.
    bool CopyScreenshotToClipboard(std::string& error);

    // --- Host game controllers (port 0) ------------------------------------------------------------
    // Re-lists the host's controllers; the program calls it when GLFW reports one plugged in or out.
    void RefreshHostControllers() { m_gamepads.Refresh(); }
    const std::vector<HostGamepads::Controller>& HostControllers() const { return m_gamepads.Connected(); }
    // The Amiga controller a host controller stands for, by its name: "CD32 Controller" or a joystick.
    void SetControllerType(const std::string& controllerName, const std::string& typeLabel);
    ControllerType ControllerTypeOf(const std::string& controllerName) const;
    // The keyboard joystick: while it is on, the arrow keys, A and S move port 0's joystick and never
    // reach the Amiga's keyboard.
    void SetKeyboardJoystickEnabled(bool on);
    bool IsKeyboardJoystickEnabled() const { return m_keyboardJoystick; }

    // --- Hooks (empty ones are not called) ------------------------------------------------------
    void SetOnMachineStarted(std::function<void()> hook) { m_onMachineStarted = std::move(hook); }
    void SetOnDebugStop(std::function<void()> hook) { m_onDebugStop = std::move(hook); }
    // Asked when a break is pending: true means it is not a real stop and the machine goes on.
    void SetOnBreakCheck(std::function<bool()> hook) { m_onBreakCheck = std::move(hook); }
    void SetOnBeforeResume(std::function<void()> hook) { m_onBeforeResume = std::move(hook); }
    // After every emulated frame (several a drawn frame in turbo), before a stop is handled.
    void SetOnFrameEmulated(std::function<void()> hook) { m_onFrameEmulated = std::move(hook); }
    void SetOnFullscreenChanged(std::function<void(bool)> hook) { m_onFullscreenChanged = std::move(hook); }
    void SetOnListDocuments(std::function<std::vector<DiskDocumentInfo>()> hook)
    {
        m_onListDocuments = std::move(hook);
    }
    void SetOnMountDocument(std::function<void(int, uint32_t)> hook) { m_onMountDocument = std::move(hook); }
    // Saved states from the window's Drives menu: the names to load (newest first), a save and a load.
    struct StateHooks {
        std::function<std::vector<std::string>()> names;
        std::function<void()> save;
        std::function<void(const std::string& name)> load;
    };
    void SetStateHooks(StateHooks hooks) { m_stateHooks = std::move(hooks); }
    void SetOnWriteProtectChanged(std::function<void(int, bool)> hook) { m_onWriteProtectChanged = std::move(hook); }
    void SetOnFindRoms(std::function<void()> hook) { m_onFindRoms = std::move(hook); }
    void SetOnDiskWritten(DiskWritten hook) { m_onDiskWritten = std::move(hook); }
    // Asks the user for a file to open and hands its path to the callback ("Locate FFmpeg...").
    using OpenFileRequest = std::function<void(std::function<void(const std::string& path)>)>;
    void SetOnChooseOpenFile(OpenFileRequest hook) { m_onChooseOpenFile = std::move(hook); }
    // Asks the user where a recording goes, starting at `current`, and hands the path to the
    // callback (the capture window's "Browse..."); unset: no Browse button.
    using SaveFileRequest =
        std::function<void(const std::string& current, std::function<void(const std::string& path)>)>;
    void SetOnChooseSaveFile(SaveFileRequest hook) { m_onChooseSaveFile = std::move(hook); }
    // The bytes of a document's disk as they are now, for the machine to take in; empty when the
    // document is gone. Unset: a document's disk goes in only when mounted on a running machine.
    using DiskImageSource = std::function<std::vector<uint8_t>(uint32_t documentId)>;
    void SetDiskImageSource(DiskImageSource source) { m_diskImageSource = std::move(source); }
    void SetHardDriveMenu(HardDriveMenu menu) { m_hardDriveMenu = std::move(menu); }

    // --- Overlays over the picture ---------------------------------------------------------------------
    // Adds a painter drawn over the picture every frame the picture is shown, after those added before;
    // answers the number that removes it again (its owner goes away before the view).
    int AddPictureOverlay(PictureOverlayPainter painter)
    {
        m_overlays.emplace_back(++m_lastOverlayId, std::move(painter));
        return m_lastOverlayId;
    }
    void RemovePictureOverlay(int id)
    {
        std::erase_if(m_overlays, [id](const auto& overlay) { return overlay.first == id; });
    }
    // How the shown picture maps onto the beam (what the painters get); invalid before a picture.
    const core::RasterFrameMap& GetRasterFrameMap() const { return m_rasterMap; }
    // The size of the DMA record the raster is built from (colour clocks a line, lines); the map
    // covers at least that much of the beam.
    void SetRasterRecordSize(int clocks, int lines)
    {
        m_recordClocks = clocks;
        m_recordLines = lines;
    }
    // Pixel pick: the next left click on the picture takes the pixel under the pointer and calls the
    // callback with (true, red << 24 | green << 16 | blue << 8 | 0xFF); Esc or a right click on the
    // picture cancels with (false, 0). A pick still pending is cancelled first; an empty callback
    // only cancels. The click that takes a pixel never captures the mouse.
    void BeginPixelPick(std::function<void(bool picked, uint32_t rgba)> callback);
    bool IsPixelPickPending() const { return static_cast<bool>(m_pixelPick); }
    // The last pick that ended: where in the frame, and on the beam when the picture's beam map is known.
    struct PixelPickResult {
        bool taken = false;
        int x = 0, y = 0;  // frame pixel
        uint32_t rgba = 0;
        bool beamKnown = false;
        int line = 0, clock = 0;
    };
    const PixelPickResult& LastPixelPick() const { return m_lastPick; }
    // What the picture area showed last: "picture MINX MINY MAXX MAXY FRAMEW FRAMEH", one "perfrow TEXT"
    // per row of the speed panel, "pick pending|idle", "captured 0|1" (the machine has the mouse) and, after
    // a pick, "picked X Y RRGGBB LINE CLOCK".
    std::string DescribePicture() const;
    // What the capture window drew last, while it is open: "capturegifpath X Y STATE PATH" and
    // "capturepath X Y STATE PATH" (the GIF's and the video's path fields, STATE "active" while one
    // takes the keyboard, else "idle"), "capturegif X Y LABEL" (Capture or Stop), "capturecodec
    // LABEL", "capturesize X Y LABEL" (the video size's choice), "capturesizeitem LABEL X Y" per
    // choice while its list is open, "captureffmpeg TEXT" (what the FFmpeg probe found),
    // "capturerecord X Y LABEL" (Record or Stop), "capturerecording FRAMES" while it records,
    // "capturestatus TEXT" for the message of a recording that did not start, and the
    // composed recording's own lines. Centres in the program window's coordinates.
    const std::string& DescribeCapture() const { return m_captureDescribed; }
    // The magnifier (the toolbar's button): hovering the picture enlarges the pixels under the mouse.
    bool IsMagnifierOn() const { return m_magnifier; }
    void SetMagnifier(bool on) { m_magnifier = on; }
    // The picture's last screen rectangle (min x, min y, max x, max y).
    std::array<float, 4> PictureRect() const
    {
        return {m_pictureMin[0], m_pictureMin[1], m_pictureMax[0], m_pictureMax[1]};
    }

private:
    // PowerOn's start: false with the reason in error when the start itself said one.
    bool StartFromSettings(std::string& error);
    void OnTrackWritten(int drive, int track, const uint8_t* bytes, size_t length);
    void HandlePostStepStop();
    void FinishSteppedFrame();
    void StopAtBreak();
    // Ends a step over and a run to an address range the core may still hold (the machine stopped).
    void EndCoreRunTargets();
    void RenderEmulatorImage();
    void HandleInput();
    void ReleaseHeldKeys();
    void DrawToolbar();
    void DrawDriveMenu();
    void DrawDiskActivity();
    void DrawPowerLed();
    void DrawVolumeSlider(float anchorMinX, float anchorMinY, float anchorMaxX, float anchorMaxY);
    void DrawFiltersWindow();
    void DrawGifCaptureWindow();
    // Puts the open capture window back over the Amiga window after that one took the front by
    // itself (its machine started or took a disk), without taking the keys from the machine.
    void KeepCaptureWindowOver();
    void DrawVideoCaptureSection();
    // One line of DescribeCapture for the item just drawn: its centre and label.
    void NoteCaptureItem(const char* kind, const std::string& label, bool labelLast);
    void CaptureGifFrameIfRecording();
    void DrawPerfOverlay(ImDrawList* list, ImVec2 pictureMin, ImVec2 pictureMax);
    void DrawFullscreenOverlay();
    void DrawFullscreenExitButton();
    void MountFromFileDialog(int drive);
    void SaveVolumeSetting();
    void ApplySilence();
    bool EnsureCore();
    // The same, with the sentence the launches give when the core does not load.
    bool EnsureCore(std::string& error);
    bool RefuseImage(int drive, const std::string& name, size_t length, const std::string& extension);
    // True, with the sentence in the drive message and the log, when another drive holds the document.
    bool RefuseHeldElsewhere(int drive, uint32_t documentId);
    void DrawPictureNotices(float minX, float minY, float maxX, float maxY);

    std::unique_ptr<AmigaEmulator> m_emulator;
    HostGamepads m_gamepads;
    std::map<std::string, ControllerType> m_controllerTypes;
    GLFWwindow* m_mainWindow = nullptr;
    std::string m_corePath;
    // What the core cannot do, asked of the loaded core, or of its file once per core path.
    struct CoreLack {
        std::string probedPath;
        std::string reason;
    };
    const std::string& CoreLackReason(CoreLack& lack, std::string (AmigaEmulator::*loaded)() const,
                                      std::string (*probe)(const std::string& corePath));
    CoreLack m_whdloadLack;
    CoreLack m_midiLack;
    core::UserPreferences* m_prefs = nullptr;

    bool m_advancedPrevious = false;
    bool m_advancedThis = false;
    bool m_windowOpen = false;
    bool m_refocusWindow = false;
    bool m_paused = false;
    // A launch waiting for its compressed images, and whether the machine was paused before it.
    std::optional<core::EmulatorLaunchProfile> m_launchAwaitingUnpack;
    // A start, reset or stop the user made while a launch waited for its unpacking: that launch is off,
    // its workers stopped and what they wrote removed.
    void CancelLaunchAwaitingUnpack(const char* by);
    bool m_pausedBeforeUnpack = false;
    bool m_stepOverRunning = false;
    bool m_lastStopWasBreak = false;
    bool m_muted = false;
    bool m_volumePopupOpen = false;
    bool m_turbo = false;
    uint64_t m_runUntilTarget = 0;   // 0: no run to a frame
    bool m_runUntilTurboOn = false;  // the run switched turbo on and switches it off when it ends
    bool m_runWhenHidden = true;
    bool m_secondToolbarRow = false;
    bool m_magnifier = false;
    bool m_keyboardJoystick = false;

    EmulatorFilterParams m_filter;
    bool m_filtersOpen = false;
    bool m_captureWindowOpen = false;
    OpenFileRequest m_onChooseOpenFile;
    SaveFileRequest m_onChooseSaveFile;
    bool m_perfOverlay = false;
    bool m_perfGraph = false;
    std::function<const core::DroskProfileStats*()> m_perfProfileSource;
    std::vector<PerfOverlayRow> m_perfOverlayRows;
    CaptureWindowModel m_captureModel;
    ComposedRecording m_composedRecording;
    bool m_videoComposed = false;
    std::string m_captureDescribed;
    std::vector<uint8_t> m_capturePicture;
    std::unique_ptr<EmulatorFilter> m_filterRenderer;

    bool m_mouseCaptured = false;
    // The picture's last screen rectangle: a click outside it while captured is the interface's.
    unsigned m_shownTexture = 0;
    uint64_t m_filterPasses = 0;
    float m_pictureMin[2] = {0.0f, 0.0f};
    float m_pictureMax[2] = {0.0f, 0.0f};
    // The pointer was put back in the window's middle: the next frame's movement is that jump.
    bool m_dropNextMotion = false;
    // Over a remote display the platform gives no unbounded relative motion and a warp of the
    // pointer arrives late, so a jump the size of a recentring is told from a movement by its size.
    bool m_remoteSession = false;
    double m_remoteLastX = 0.0;
    double m_remoteLastY = 0.0;
    int m_remoteWobble = 0;
    int m_remoteRecentres = 0;
    int m_remoteDroppedJumps = 0;
    EmulatorInputNotice m_inputNotice;
    // Frames left in which a started machine's window is brought in front again (windows that
    // open in the same frames would otherwise cover it); a click of the user's ends them.
    static constexpr int kFrontFrames = 30;
    int m_frontFrames = 0;
    std::string m_driveMessage;
    bool m_ignoreLeftUntilReleased = false;
    std::array<bool, 512> m_heldKeys{};
    bool m_anyKeyHeld = false;

    std::array<DriveState, 4> m_drives;

    std::optional<std::filesystem::path> m_selectedUaeConfig;
    std::string m_currentCustomConfiguration;
    std::filesystem::path m_customConfigurationFolder = "uae/configs/custom";
    struct CdExtractionJob;
    std::unique_ptr<CdExtractionJob> m_cdExtraction;
    std::filesystem::path m_cdSourcePath;
    std::string m_cdMessage;
    std::filesystem::path m_cdCacheOverride;
    std::string m_launchMessage;
    std::string m_startFailure;
    bool m_startedWithNothingToBoot = false;
    std::string m_noticeMessage;
    bool m_noticeFailed = false;
    bool m_noticeOfMachine = false;  // the notice is the running machine's (ShowMachineNotice)
    // Where the notice line was drawn last (screen min x, y, max x, y); zero when none is.
    float m_noticeRect[4] = {};
    bool m_cdDriveWindowOpen = false;
    HardDriveMenu m_hardDriveMenu;
    void ApplyCdImage(const std::filesystem::path& source, const std::filesystem::path& image);
    void DrawCdDriveMenu();
    void DrawCdDriveWindow();
    void DrawCdActivity();
    void DrawHardDriveRows();
    // The desktop's open-file chooser; empty when the user cancels.
    static std::string PickOpenFile();
    // Chooses a disc from the window or the menu; a refusal is kept in the CD message and logged.
    void ChooseCd(const std::string& pathUtf8);
    core::MachineSetup CurrentSetup() const;
    void DrawLaunchMenus();
    void DrawStateMenus();
    void DrawWhdloadSettingsMenu();

    std::string m_kickstartNotice;
    std::chrono::steady_clock::time_point m_noticeTime{};
    bool m_noticeComputed = false;
    std::string m_hiddenNotice;
    std::unordered_map<int, std::string> m_unavailable;
    std::string m_unavailableFolder;
    std::chrono::steady_clock::time_point m_unavailableTime{};

    bool m_fullscreen = false;
    bool m_focusNextFrame = false;
    float m_exitHoverTime = 0.0f;
    float m_exitAwayTime = 0.0f;
    float m_exitOffset = -60.0f;
    bool m_exitRevealed = false;

    // Puts a drive's disk into the running machine; a refusal empties the drive and says why in the
    // drive message.
    bool InsertIntoMachine(int drive, const std::vector<uint8_t>& bytes);
    // A start that boots something, or a disk going into the running machine, ends the wait the
    // no-disk notice tells of; the notice goes with it (a start with nothing to boot shows it again).
    void BootMediaArrived();
    // Every start but a reset: the no-disk notice is dropped, then the start hook runs.
    void MachineStarted();
    std::function<void()> m_onMachineStarted;
    std::function<void()> m_onDebugStop;
    std::function<bool()> m_onBreakCheck;
    std::function<void()> m_onBeforeResume;
    std::function<void()> m_onFrameEmulated;
    std::function<void(bool)> m_onFullscreenChanged;
    std::function<std::vector<DiskDocumentInfo>()> m_onListDocuments;
    StateHooks m_stateHooks;
    std::function<void(int, uint32_t)> m_onMountDocument;
    std::function<void(int, bool)> m_onWriteProtectChanged;
    std::function<void()> m_onFindRoms;
    DiskWritten m_onDiskWritten;
    DiskImageSource m_diskImageSource;
    std::vector<std::pair<int, PictureOverlayPainter>> m_overlays;
    int m_lastOverlayId = 0;
    core::RasterFrameMap m_rasterMap;
    std::function<void(bool, uint32_t)> m_pixelPick;
    std::vector<uint8_t> m_pickPixels;
    int m_pixelPickFrame = -2;  // the ImGui frame in which the last pick ended
    PixelPickResult m_lastPick;
    void DrawPixelPick(ImVec2 pictureMin, ImVec2 pictureMax, bool hovered);
    void EndPixelPick(bool taken, uint32_t rgba);
    int m_recordClocks = 228, m_recordLines = 313;
    // An overlay took the mouse over the picture in the last frame: a click there is not a capture.
    bool m_overlayTakesMouse = false;
    void DrawPictureOverlays(ImVec2 min, ImVec2 max);
    // The bytes of a drive's disk: from its document, or read again from its file.
    std::vector<uint8_t> ImageOf(const DriveState& state) const;
};

}  // namespace vsl::ui
