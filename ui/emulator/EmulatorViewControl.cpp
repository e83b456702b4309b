// The emulator view's run control, models and floppy drives: everything that needs no ImGui frame.

#include "app/services/Logger.h"
#include "core/launch/HostMountService.h"
#include "core/launch/MachineRoms.h"
#include "core/settings/UserPreferences.h"
#include "emulator/FloppyTrackWrite.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/emulator/FloppyImageCheck.h"
#include "ui/emulator/KickstartNotice.h"
#include "ui/gfx/EmulatorFilter.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vsl::ui {

using core::Logger;
using core::LogLevel;
namespace fs = std::filesystem;

namespace {

// A floppy image is at most a few megabytes; a bound keeps a wrong file from filling memory.
constexpr uintmax_t kMaxFloppyFileBytes = 8 * 1024 * 1024;

const EmulatorView::DriveState& EmptyDrive()
{
    static const EmulatorView::DriveState kEmpty;
    return kEmpty;
}

}  // namespace

bool EmulatorView::LoadCore(const std::string& path)
{
    return m_emulator->LoadCore(path);
}

bool EmulatorView::EnsureCore()
{
    if (m_emulator->IsCoreLoaded()) return true;
    if (m_emulator->GetSystemDirectory().empty()) {
        std::error_code ec;
        const fs::path folder = fs::canonical("./emulation", ec);
        if (ec) {
            Logger::Log(LogLevel::Error, "Emulator: Failed to resolve emulation directory: {}", ec.message());
        } else {
            m_emulator->SetSystemDirectory(folder.string());
        }
    }
    return m_emulator->LoadCore(m_corePath);
}

void EmulatorView::SetUserPreferences(core::UserPreferences* prefs)
{
    m_prefs = prefs;
    if (!prefs) return;
    m_emulator->SetVolume(prefs->prefs.emulatorVolume);
    AmigaModel model;
    if (FindAmigaModel(prefs->prefs.emulatorModel, model)) m_emulator->SetModel(model);
    std::unordered_map<std::string, std::string> variables(prefs->prefs.emulatorSettings.begin(),
                                                           prefs->prefs.emulatorSettings.end());
    if (!variables.empty()) m_emulator->SetUserVariables(variables);
    for (const auto& [name, label] : prefs->prefs.controllerTypes) SetControllerType(name, label);
    SetKeyboardJoystickEnabled(prefs->prefs.keyboardJoystick);
}

// --- Run control ---------------------------------------------------------------------------------

void EmulatorView::ApplySilence()
{
    m_emulator->SetHostMuted(m_turbo || m_muted || m_emulator->IsForceSilent());
}

void EmulatorView::SetMuted(bool muted)
{
    m_muted = muted;
    ApplySilence();
}

void EmulatorView::TogglePause()
{
    m_lastStopWasBreak = false;
    if (!m_paused) {
        m_paused = true;
        // Paused from between two frames of a batch (a cancelled tool call): no frame runs after it.
        m_emulator->EndBatch();
        ReleaseMouse();
        EndRunUntilFrame();
        EndCoreRunTargets();
        return;
    }
    if (const std::string refusal = ResumeRefusal(); !refusal.empty()) {
        Logger::Log(LogLevel::Warning, "Emulator: resume refused: {}", refusal);
        return;
    }
    if (m_onBeforeResume) {
        m_onBeforeResume();
        m_paused = !m_paused;
        if (m_paused) {
            ReleaseMouse();
            return;
        }
    } else {
        m_paused = false;
    }
    if (IsRunning()) {
        m_stepOverRunning = false;
        if (m_emulator->HasCoreExport("vsl_arm_debug")) m_emulator->ArmDebugTrace();
    }
}

void EmulatorView::ToggleTurbo()
{
    if (m_turbo) {
        if (m_paused && m_emulator->IsCoreLoaded() && IsRunning()) TogglePause();
        SetTurbo(false);
        return;
    }
    if (AnyLiveDrive()) return;
    if (m_paused && m_emulator->IsCoreLoaded() && IsRunning()) TogglePause();
    SetTurbo(true);
}

bool EmulatorView::AnyLiveDrive() const
{
    for (unsigned drive = 0; drive < 4; ++drive) {
        if (m_emulator->IsBridgeDrive(drive)) return true;
    }
    return false;
}

void EmulatorView::SetTurbo(bool on)
{
    if (on && AnyLiveDrive()) return;
    m_turbo = on;
    m_emulator->SetSpeedFactor(on ? 10.0 : 1.0);
    ApplySilence();
}

void EmulatorView::StepFrame()
{
    if (!m_paused || !IsRunning()) return;
    m_lastStopWasBreak = false;
    if (m_onBeforeResume) m_onBeforeResume();
    m_emulator->StepOneFrame(true);
    FinishSteppedFrame();
}

void EmulatorView::EndFrame()
{
    if (!m_paused || !IsRunning()) return;
    m_lastStopWasBreak = false;
    if (m_onBeforeResume) m_onBeforeResume();
    m_emulator->RunToFrameEnd();
}

bool EmulatorView::RunUntilFrame(uint64_t frame, bool turbo)
{
    if (!IsRunning() || m_emulator->GetTotalFrames() >= frame) return false;
    m_lastStopWasBreak = false;
    m_stepOverRunning = false;
    m_runUntilTarget = frame;
    m_emulator->SetRunUntilFrame(frame);
    m_runUntilTurboOn = turbo && !m_turbo;
    if (m_runUntilTurboOn) SetTurbo(true);
    if (m_paused) TogglePause();
    return true;
}

void EmulatorView::EndRunUntilFrame()
{
    if (m_runUntilTarget == 0) return;
    m_runUntilTarget = 0;
    m_emulator->SetRunUntilFrame(0);
    if (m_runUntilTurboOn) SetTurbo(false);
    m_runUntilTurboOn = false;
}

void EmulatorView::StepInstruction()
{
    if (!m_paused || !IsRunning()) return;
    m_lastStopWasBreak = false;
    if (m_onBeforeResume) m_onBeforeResume();
    std::string output;
    m_emulator->ExecuteDebugCommand("t", output);
    m_emulator->ArmDebugTrace();
    m_emulator->RunForStep();
    // A watch that stopped the step at its instruction's access ended the step there: the core forgets
    // the rest of it, so that the next run does not stop at once for a step already over.
    AmigaEmulator::MemwatchHit hit;
    if (m_emulator->PeekCoreWatchStop(hit)) m_emulator->ExecuteDebugCommand("g", output);
}

bool EmulatorView::StepOver()
{
    if (!m_paused || !IsRunning()) return false;
    m_lastStopWasBreak = false;
    if (m_onBeforeResume) m_onBeforeResume();
    AmigaEmulator::CpuState cpu;
    char text[128] = {};
    char bytes[64] = {};
    uint32_t next = 0;
    if (m_emulator->GetCpuState(cpu) && m_emulator->Disassemble(cpu.pc, text, sizeof text, bytes, sizeof bytes, next)) {
        std::string instruction(text);
        instruction.erase(0, instruction.find_first_not_of(' '));
        if (instruction.size() > 2 && (instruction.rfind("BSR", 0) == 0 || instruction.rfind("JSR", 0) == 0)) {
            std::string output;
            m_emulator->ExecuteDebugCommand("z", output);
            m_emulator->ArmDebugTrace();
            m_paused = false;
            m_stepOverRunning = true;
            return true;
        }
    }
    // The hook ran already; a plain step runs it once more, as a separate step would.
    StepInstruction();
    return false;
}

void EmulatorView::StepEmulator()
{
    if (!m_emulator->IsCoreLoaded() || !IsRunning() || m_paused) return;
    m_emulator->Update();
    m_advancedThis = true;
    if (m_onFrameEmulated) m_onFrameEmulated();
    CaptureGifFrameIfRecording();
    HandlePostStepStop();
    // A run to a frame ends at its frame, paused, or earlier when something else stopped the machine.
    if (m_runUntilTarget != 0 && (m_paused || m_emulator->GetTotalFrames() >= m_runUntilTarget)) {
        if (!m_paused) {
            m_paused = true;
            m_stepOverRunning = false;
            m_lastStopWasBreak = false;
            ReleaseMouse();
            EndCoreRunTargets();
        }
        EndRunUntilFrame();
    }
}

void EmulatorView::EndCoreRunTargets()
{
    // A step over or a run to an address range that the stop came before is over with the stop: the
    // core forgets its target, so that no later run stops there unasked.
    m_stepOverRunning = false;
    if (!IsRunning()) return;
    std::string output;
    m_emulator->ExecuteDebugCommand("g", output);
}

void EmulatorView::HandlePostStepStop()
{
    bool pending = m_emulator->IsDebugBreakPending();
    if (pending && m_onBreakCheck && m_onBreakCheck()) {
        if (m_emulator->HasCoreExport("vsl_arm_debug")) m_emulator->ArmDebugTrace();
        pending = false;
    }
    if (!pending) return;
    StopAtBreak();
}

void EmulatorView::StopAtBreak()
{
    m_paused = true;
    EndRunUntilFrame();
    EndCoreRunTargets();
    ReleaseMouse();
    m_lastStopWasBreak = true;
    if (m_onDebugStop) m_onDebugStop();
}

void EmulatorView::FinishSteppedFrame()
{
    for (int round = 0; round < 600; ++round) {
        if (!m_emulator->IsDebugBreakPending()) return;
        if (!m_onBreakCheck || !m_onBreakCheck()) {
            m_lastStopWasBreak = true;
            if (m_onDebugStop) m_onDebugStop();
            return;
        }
        if (m_emulator->HasCoreExport("vsl_arm_debug")) m_emulator->ArmDebugTrace();
        if (!m_emulator->IsPartialFrame()) return;
        m_emulator->RunForStep();
    }
}

void EmulatorView::Stop()
{
    CancelLaunchAwaitingUnpack("the machine's stop");
    EndRunUntilFrame();
    m_captureModel.StopGifAsMachineStops();
    m_emulator->UnloadCore();
    m_paused = false;
    ReleaseHeldKeys();
    ReleaseMouse();
}

void EmulatorView::Reset()
{
    CancelLaunchAwaitingUnpack("a reset");
    m_paused = false;
    if (!m_emulator->Reset()) FlushPendingDisks();
    if (m_onMachineStarted) m_onMachineStarted();
}

bool EmulatorView::ColdBoot()
{
    if (!IsRunning()) return false;
    CancelLaunchAwaitingUnpack("a reset");
    m_emulator->HardReset();
    if (m_onMachineStarted) m_onMachineStarted();
    return IsRunning();
}

bool EmulatorView::PowerOn()
{
    m_startFailure.clear();
    m_startedWithNothingToBoot = false;
    std::string error;
    if (StartFromSettings(error)) return true;
    if (error.empty()) error = m_emulator->GetStartRefusal();
    m_startFailure = error.empty() ? std::string("the emulator did not start; the log window says why") : error;
    return false;
}

bool EmulatorView::StartFromSettings(std::string& error)
{
    // With DH0 or DH1 saved (or a CD), the machine starts from a generated configuration, over the
    // base UAE configuration when there is one; a base configuration alone is booted as it is.
    if (m_emulator->NeedsGeneratedConfig()) {
        if (StartHostMountProfile(m_emulator->CreateLaunchProfile(m_selectedUaeConfig), error)) return true;
        Logger::Log(LogLevel::Error, "Emulator: {}", error);
        return false;
    }
    if (m_selectedUaeConfig) {
        const std::u8string path = m_selectedUaeConfig->u8string();
        return LoadUaeConfig(std::string(path.begin(), path.end()), error);
    }
    const DriveState& df0 = m_drives[0];
    if (df0.hasDisk) {
        const std::vector<uint8_t> bytes = ImageOf(df0);
        if (!bytes.empty()) return LoadADF(bytes, df0.documentId, df0.extension);
    }
    if (!StartEmpty()) return false;
    m_startedWithNothingToBoot =
        std::none_of(m_drives.begin(), m_drives.end(), [](const DriveState& d) { return d.hasDisk; });
    return true;
}

bool EmulatorView::StartEmpty()
{
    if (!EnsureCore()) return false;
    for (int drive = 0; drive < 4; ++drive) m_emulator->SetDriveEnabled(drive, m_drives[drive].enabled);
    m_windowOpen = true;
    m_refocusWindow = true;
    m_frontFrames = kFrontFrames;
    if (!m_emulator->StartEmpty()) return false;
    m_paused = false;
    FlushPendingDisks();
    MachineStarted();
    return true;
}

bool EmulatorView::StartHostMountProfile(const core::EmulatorLaunchProfile& profile, std::string& error)
{
    if (!EnsureCore()) {
        error = "failed to load the bundled PuAE core";
        return false;
    }
    // A compressed image is unpacked on workers; the interface goes on meanwhile and the machine that
    // runs stands still, so that what it wrote is in the image the new launch unpacks.
    if (m_emulator->BeginHardfileUnpacks(profile)) {
        if (!m_launchAwaitingUnpack) m_pausedBeforeUnpack = m_paused;
        m_launchAwaitingUnpack = profile;
        if (IsRunning()) m_paused = true;
        Logger::Log(LogLevel::Info, "Host mounts: the machine starts once its compressed hard drives are unpacked");
        return true;
    }
    CancelLaunchAwaitingUnpack("a start without compressed hard drives");
    for (int drive = 0; drive < 4; ++drive) m_emulator->SetDriveEnabled(drive, m_drives[drive].enabled);
    m_windowOpen = true;
    m_refocusWindow = true;
    if (!m_emulator->StartHostMountProfile(profile, error)) return false;
    FlushPendingDisks();
    m_paused = false;
    MachineStarted();
    return true;
}

void EmulatorView::PollLaunchAwaitingUnpack()
{
    if (!m_launchAwaitingUnpack) return;
    const core::HostMountService& mounts = m_emulator->HostMounts();
    if (mounts.UnpacksRunning()) return;
    const core::EmulatorLaunchProfile profile = std::move(*m_launchAwaitingUnpack);
    m_launchAwaitingUnpack.reset();
    if (!mounts.HasUnpacks()) {
        Logger::Log(LogLevel::Info, "Host mounts: the launch that waited for its unpacked hard drives is off");
        m_paused = m_pausedBeforeUnpack;
        return;
    }
    std::string error;
    if (StartHostMountProfile(profile, error)) return;
    Logger::Log(LogLevel::Error, "Emulator: {}", error);
    m_startFailure = error;
    m_paused = m_pausedBeforeUnpack;
}

std::string EmulatorView::ResumeRefusal() const
{
    if (!m_launchAwaitingUnpack || !IsRunning() || !m_paused) return {};
    return "the machine stays paused while the launch that replaces it waits for its compressed hard drives to be "
           "unpacked: what it wrote went back into those images already; start, reset or stop a machine to call "
           "that launch off";
}

void EmulatorView::CancelLaunchAwaitingUnpack(const char* by)
{
    if (!m_launchAwaitingUnpack) return;
    m_launchAwaitingUnpack.reset();
    m_emulator->HostMounts().StopUnpacks();
    Logger::Log(LogLevel::Info,
                "Host mounts: the launch that waited for its compressed hard drives is off: {} came first", by);
}

bool EmulatorView::RunHardfile(const std::filesystem::path& hardfile, std::string& error)
{
    error.clear();
    if (!EnsureCore()) {
        error = "failed to load the bundled PuAE core";
        return false;
    }
    std::error_code status;
    if (hardfile.empty() || !fs::is_regular_file(hardfile, status)) {
        error = "the hardfile is not on disk: " + core::MountPathUtf8(hardfile);
        return false;
    }
    // DH0 boots the document's file, read-only, for this run only: the saved drives and the
    // preferences stay as they are, and the next ordinary start returns to them.
    core::EmulatorLaunchProfile profile = m_emulator->CreateLaunchProfile(m_selectedUaeConfig);
    core::HostDirectoryMount& dh0 = profile.mounts[0];
    dh0 = core::HostDirectoryMount{};
    dh0.backingType = core::HostMountBacking::Hardfile;
    dh0.device = core::HostMountDevice::DH0;
    dh0.enabled = true;
    dh0.hardfilePath = hardfile;
    dh0.volumeLabel = "DH0";
    dh0.readOnly = true;
    dh0.bootPriority = 0;
    dh0.source = core::HostMountSource::HardfileDocumentOverride;
    core::HostDirectoryMount& dh1 = profile.mounts[1];
    if (dh1.enabled) {
        dh1.bootPriority = -128;
        dh1.source = core::HostMountSource::HardfileDocumentOverride;
    }
    profile.transientOverride = true;
    if (!StartHostMountProfile(profile, error)) return false;
    Logger::Log(LogLevel::Info, "Emulator: booting hardfile document '{}' from DH0 (read-only, transient)",
                core::MountPathUtf8(hardfile));
    return true;
}

bool EmulatorView::RestartMachine(std::string& error)
{
    if (!IsRunning()) {
        error = "the machine is not running; the settings apply when it is powered on";
        return false;
    }
    if (!m_emulator->ReinitCore()) {
        Logger::Log(LogLevel::Warning, "Emulator: in-place power cycle failed; reloading the core");
        Stop();
    }
    if (PowerOn()) {
        m_paused = false;
        return true;
    }
    error = "the machine did not start again";
    return false;
}

// --- Models ----------------------------------------------------------------------------------------

void EmulatorView::SetModel(AmigaModel model)
{
    const bool running = m_emulator->IsCoreLoaded() && IsRunning();
    // The model chosen is what the machine becomes: a UAE configuration or custom configuration in
    // force before is forgotten, so that the power cycle below boots the model and not that file.
    m_emulator->ClearUaeConfig();
    m_selectedUaeConfig.reset();
    m_currentCustomConfiguration.clear();
    m_emulator->ForgetStartRefusal();
    const bool ok = m_emulator->SelectModelPreset(model);
    if (m_prefs) {
        m_prefs->prefs.emulatorModel = GetAmigaModelInfo(model).name;
        m_prefs->prefs.emulatorSettings.clear();
        for (const auto& [key, value] : m_emulator->GetUserVariables()) m_prefs->prefs.emulatorSettings[key] = value;
        m_prefs->Save();
    }
    m_noticeComputed = false;
    if (!running) return;
    if (!ok) {
        Logger::Log(LogLevel::Warning, "Emulator: in-place configuration power cycle failed; reloading the core");
        Stop();
    }
    if (PowerOn()) {
        m_paused = false;
    } else {
        Logger::Log(LogLevel::Error, "Emulator: failed to restart with the selected default model");
    }
}

std::string EmulatorView::GetCurrentModelId() const
{
    return GetAmigaModelInfo(m_emulator->GetModel()).name;
}

std::string EmulatorView::GetModelUnavailableReason(AmigaModel model)
{
    const auto now = std::chrono::steady_clock::now();
    const std::string folder = m_emulator->GetSystemDirectory();
    if (folder != m_unavailableFolder || now - m_unavailableTime > std::chrono::seconds(2)) {
        m_unavailable.clear();
        m_unavailableFolder = folder;
        m_unavailableTime = now;
    }
    const int key = static_cast<int>(model);
    if (auto it = m_unavailable.find(key); it != m_unavailable.end()) return it->second;
    // The core answers first: a machine it cannot be is unavailable whatever ROMs there are.
    std::string reason = m_emulator->ModelRefusal(model, m_corePath);
    if (reason.empty()) reason = core::MachineRoms::MissingRoms(GetAmigaModelInfo(model).name, folder);
    m_unavailable[key] = reason;
    return reason;
}

std::string EmulatorView::MissingKickstartNotice()
{
    const auto now = std::chrono::steady_clock::now();
    if (m_noticeComputed && now - m_noticeTime < std::chrono::seconds(2)) return m_kickstartNotice;
    m_noticeComputed = true;
    m_noticeTime = now;
    // Under a custom configuration or a UAE configuration file the machine is that file's: the
    // model's Kickstart is not what it boots.
    if (!m_currentCustomConfiguration.empty() || m_selectedUaeConfig) {
        m_kickstartNotice.clear();
        return m_kickstartNotice;
    }
    const auto& variables = m_emulator->GetUserVariables();
    std::string kick = "auto";
    if (auto it = variables.find("puae_kickstart"); it != variables.end() && !it->second.empty()) kick = it->second;
    m_kickstartNotice = KickstartNoticeText(kick, GetCurrentModelId(), m_emulator->GetSystemDirectory());
    return m_kickstartNotice;
}

// --- Floppy drives -------------------------------------------------------------------------------------

std::string EmulatorView::LiveDriveRefusal(int drive)
{
    return "DF" + std::to_string(drive) + " is a live physical drive - detach it before mounting an image";
}

void EmulatorView::DetachLiveDrive(int drive)
{
    if (drive < 0 || drive > 3) return;
    m_emulator->DetachBridgeDrive(unsigned(drive));
    Logger::Log(LogLevel::Info, "Live floppy: DF{} detached", drive);
}

std::string EmulatorView::LiveDriveTitle(int drive) const
{
    const unsigned d = unsigned(drive);
    const DriveBridge::Config& config = m_emulator->BridgeDriveConfig(d);
    const std::vector<std::string> drivers = m_emulator->GetBridgeDriverList();
    std::string driver = config.hardwareType >= 0 && size_t(config.hardwareType) < drivers.size()
                             ? drivers[size_t(config.hardwareType)]
                             : std::string();
    if (driver.empty()) driver = "drive";
    return fmt::format("DF{}: [Live{}] {} on {}", drive, m_emulator->IsBridgePending(d) ? ", pending" : "", driver,
                       config.port);
}

bool EmulatorView::RefuseImage(int drive, const std::string& name, size_t length, const std::string& extension)
{
    if (m_emulator->IsBridgeDrive(static_cast<unsigned>(drive))) {
        m_driveMessage = LiveDriveRefusal(drive);
        Logger::Log(LogLevel::Warning, "{}", m_driveMessage);
        return true;
    }
    std::string error;
    if (CheckFloppyImage(length, extension, error)) return false;
    m_driveMessage = "DF" + std::to_string(drive) + " did not take " + (name.empty() ? "the image" : "'" + name + "'") +
                     ": " + error;
    Logger::Log(LogLevel::Error, "Emulator: {}", m_driveMessage);
    return true;
}

int EmulatorView::DriveHoldingDocument(uint32_t documentId, int except) const
{
    if (documentId == 0) return -1;
    for (int drive = 0; drive < 4; ++drive) {
        const DriveState& state = m_drives[static_cast<size_t>(drive)];
        if (drive != except && state.hasDisk && state.documentId == documentId) return drive;
    }
    return -1;
}

std::string EmulatorView::HeldElsewhereRefusal(int holder)
{
    return fmt::format("Already mounted in DF{}. Eject it there first.", holder);
}

bool EmulatorView::RefuseHeldElsewhere(int drive, uint32_t documentId)
{
    const int holder = DriveHoldingDocument(documentId, drive);
    if (holder < 0) return false;
    m_driveMessage = HeldElsewhereRefusal(holder);
    Logger::Log(LogLevel::Warning, "Emulator: DF{}: {}", drive, m_driveMessage);
    return true;
}

bool EmulatorView::MountDisk(int drive, const std::vector<uint8_t>& bytes, const std::string& name, uint32_t documentId,
                             const std::string& extension, bool writeProtected)
{
    if (drive < 0 || drive > 3) return false;
    if (RefuseImage(drive, name, bytes.size(), extension)) return false;
    if (RefuseHeldElsewhere(drive, documentId)) return false;
    m_driveMessage.clear();
    DriveState& state = m_drives[static_cast<size_t>(drive)];
    state.hasDisk = true;
    state.diskName = name;
    state.documentId = documentId;
    state.extension = extension;
    state.imageSize = bytes.size();
    state.sourcePath.clear();
    state.imagePath.clear();
    state.writeProtected = writeProtected;
    m_currentCustomConfiguration.clear();
    m_emulator->SetFloppyWriteProtect(drive, writeProtected);
    if (IsRunning()) return InsertIntoMachine(drive, bytes);
    return true;
}

bool EmulatorView::InsertIntoMachine(int drive, const std::vector<uint8_t>& bytes)
{
    const DriveState& state = m_drives[static_cast<size_t>(drive)];
    if (m_emulator->InsertDisk(static_cast<unsigned>(drive), bytes, state.extension)) {
        BootMediaArrived();
        return true;
    }
    // The machine refused what passed the checks above: its reason goes where the checks' would.
    m_driveMessage = "DF" + std::to_string(drive) + " did not take " +
                     (state.diskName.empty() ? "the image" : "'" + state.diskName + "'") + ": " +
                     m_emulator->LastInsertError();
    EjectDrive(drive);
    return false;
}

void EmulatorView::BootMediaArrived()
{
    m_startedWithNothingToBoot = false;
    if (m_noticeMessage == kNoBootMediaNotice) m_noticeMessage.clear();
}

void EmulatorView::MachineStarted()
{
    // The user's start wins over a launch still waiting for its images.
    CancelLaunchAwaitingUnpack("another start");
    BootMediaArrived();
    if (m_noticeOfMachine) {
        m_noticeMessage.clear();
        m_noticeOfMachine = false;
    }
    if (m_onMachineStarted) m_onMachineStarted();
}

bool EmulatorView::MountFile(int drive, const std::string& path, std::string& error)
{
    if (drive < 0 || drive > 3) {
        error = "There is no drive DF" + std::to_string(drive) + ".";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Could not open '" + path + "'.";
        return false;
    }
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxFloppyFileBytes) {
        error = "'" + path + "' is not a floppy image (it is too large or cannot be measured).";
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!MountDisk(drive, bytes, fs::path(path).filename().string(), 0, "adf", true)) {
        error = m_driveMessage;
        return false;
    }
    m_drives[static_cast<size_t>(drive)].sourcePath = path;
    return true;
}

void EmulatorView::SetDriveWriteProtect(int drive, bool writeProtected)
{
    if (drive < 0 || drive > 3) return;
    DriveState& state = m_drives[static_cast<size_t>(drive)];
    const bool changed = state.writeProtected != writeProtected;
    state.writeProtected = writeProtected;
    m_emulator->SetFloppyWriteProtect(drive, writeProtected);
    if (changed && state.hasDisk && IsRunning()) m_emulator->ReinsertDisk(static_cast<unsigned>(drive));
}

void EmulatorView::SetDriveEnabled(int drive, bool enabled)
{
    if (drive < 0 || drive > 3) return;
    m_currentCustomConfiguration.clear();
    m_drives[static_cast<size_t>(drive)].enabled = enabled;
}

const EmulatorView::DriveState& EmulatorView::GetDriveState(int drive) const
{
    if (drive < 0 || drive > 3) return EmptyDrive();
    return m_drives[static_cast<size_t>(drive)];
}

bool EmulatorView::IsDocumentLoaded(uint32_t documentId) const
{
    if (documentId == 0) return false;
    for (const DriveState& drive : m_drives) {
        if (drive.hasDisk && drive.documentId == documentId) return true;
    }
    return false;
}

std::vector<uint8_t> EmulatorView::ImageOf(const DriveState& state) const
{
    if (!state.hasDisk) return {};
    if (state.documentId != 0) return m_diskImageSource ? m_diskImageSource(state.documentId) : std::vector<uint8_t>();
    const std::string& file = state.imagePath.empty() ? state.sourcePath : state.imagePath;
    if (file.empty()) return {};
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (!in || ec || size > kMaxFloppyFileBytes) return {};
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void EmulatorView::FlushPendingDisks()
{
    if (!IsRunning()) return;
    for (int drive = 0; drive < 4; ++drive) {
        const DriveState& state = m_drives[static_cast<size_t>(drive)];
        const std::vector<uint8_t> bytes = ImageOf(state);
        if (bytes.empty()) continue;
        m_emulator->SetFloppyWriteProtect(drive, state.writeProtected);
        InsertIntoMachine(drive, bytes);
    }
}

void EmulatorView::EjectDrive(int drive)
{
    if (drive < 0 || drive > 3) return;
    if (IsRunning()) m_emulator->EjectDisk(static_cast<unsigned>(drive));
    DriveState& state = m_drives[static_cast<size_t>(drive)];
    m_currentCustomConfiguration.clear();
    state.hasDisk = false;
    state.diskName.clear();
    state.sourcePath.clear();
    state.imagePath.clear();
    state.imageSize = 0;
    state.documentId = 0;
    state.writeProtected = true;
    m_emulator->SetFloppyWriteProtect(drive, true);
}

bool EmulatorView::LoadADF(const std::vector<uint8_t>& bytes, uint32_t documentId, const std::string& extension)
{
    // The window opens either way: it shows the machine, or why the disk was refused.
    m_windowOpen = true;
    if (RefuseImage(0, m_drives[0].diskName, bytes.size(), extension)) return false;
    if (RefuseHeldElsewhere(0, documentId)) return false;
    if (!EnsureCore()) return false;
    for (int drive = 0; drive < 4; ++drive) m_emulator->SetDriveEnabled(drive, m_drives[drive].enabled);
    m_refocusWindow = true;
    m_frontFrames = kFrontFrames;
    m_emulator->SetFloppyWriteProtect(0, m_drives[0].writeProtected);
    if (!m_emulator->LoadADF(bytes, extension)) return false;
    DriveState& df0 = m_drives[0];
    df0.hasDisk = true;
    df0.documentId = documentId;
    df0.extension = extension;
    df0.imageSize = bytes.size();
    m_paused = false;
    // DF0 is already in the machine; the other drives get their disks.
    for (int drive = 1; drive < 4; ++drive) {
        const DriveState& state = m_drives[static_cast<size_t>(drive)];
        const std::vector<uint8_t> image = ImageOf(state);
        if (image.empty()) continue;
        m_emulator->SetFloppyWriteProtect(drive, state.writeProtected);
        InsertIntoMachine(drive, image);
    }
    MachineStarted();
    return true;
}

void EmulatorView::OnTrackWritten(int drive, int track, const uint8_t* bytes, size_t length)
{
    if (drive < 0 || drive > 3) return;
    DriveState& state = m_drives[static_cast<size_t>(drive)];
    if (!state.hasDisk || state.writeProtected) return;
    std::string error;
    const size_t whole = FloppyTrackWrite::Fits(state.imageSize, track, length, error);
    if (!error.empty()) {
        Logger::Log(LogLevel::Warning, "Emulator: DF{}: {}", drive, error);
        return;
    }
    const int sectors = FloppyTrackWrite::SectorsPerTrack(state.imageSize);
    if (m_onDiskWritten && whole > 0 && bytes != nullptr) {
        m_onDiskWritten(drive, state.documentId, FloppyTrackWrite::FirstBlock(track, sectors), bytes, whole);
    }
}

// --- Host game controllers -----------------------------------------------------------------------

void EmulatorView::SetControllerType(const std::string& controllerName, const std::string& typeLabel)
{
    const ControllerType type = typeLabel == "CD32 Controller" ? ControllerType::Cd32Pad : ControllerType::Joystick;
    m_controllerTypes[controllerName] = type;
    m_emulator->SetControllerType(controllerName, type);
}

void EmulatorView::SetKeyboardJoystickEnabled(bool on)
{
    m_keyboardJoystick = on;
    m_emulator->SetKeyboardJoystickEnabled(on);
}

ControllerType EmulatorView::ControllerTypeOf(const std::string& controllerName) const
{
    const auto it = m_controllerTypes.find(controllerName);
    return it == m_controllerTypes.end() ? ControllerType::Joystick : it->second;
}

}  // namespace vsl::ui
