#pragma once
// The frontend of the emulated Amiga: one object hosts one loaded copy of the libretro core
// library. It loads and checks the core, answers the core's environment requests from the core
// variables and the machine presets, starts machines (empty or from a floppy image), runs emulated
// frames in real time, keeps the picture as an OpenGL texture, carries the sound to the host
// output, feeds keyboard, mouse and joypads, and moves floppy images in and out of the drives,
// reporting what the machine writes to them.
//
// The static checks need no loaded core and may be called from any thread. Everything else runs on
// the UI thread (the thread with the OpenGL context); the core's callbacks reach the object through
// s_instance, which every call into the core sets to this object for its duration.
//
// States: unloaded -> LoadCore -> core loaded -> StartEmpty/LoadADF -> running (frames advance only
// in Update and the step operations) -> UnloadCore -> unloaded. Owners hold it on the heap.

#include "amigacore/CoreAbi.h"
#include "amigacore/events/EventRecords.h"
#include "core/capture/AudioRecorder.h"
#include "core/capture/VideoCaptureCodec.h"
#include "core/launch/HostExecutableLauncher.h"
#include "core/launch/HostMountService.h"
#include "emulator/AmigaModel.h"
#include "emulator/DebugRecords.h"
#include "emulator/DemoPerformance.h"
#include "emulator/DisplayMasks.h"
#include "emulator/DriveBridge.h"
#include "emulator/EmulatorAudio.h"
#include "emulator/FrameCountTimes.h"
#include "emulator/FrameDigest.h"
#include "emulator/FrameInput.h"
#include "emulator/KprintfBreakpoints.h"
#include "emulator/KprintfStream.h"
#include "emulator/ParallelPortFile.h"
#include "emulator/SerialLineAssembler.h"
#include "emulator/SerialPortHost.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vsl::platform {
class SharedLibrary;
}

namespace vsl {

namespace core {
class VideoCaptureSink;
struct RomIdentity;
struct CpuExtendedState;
struct MachineConfig;
}  // namespace core

// Every name the core library must export before start-up accepts it, in the order in which
// missing names are reported.
inline constexpr std::array<const char*, 21> kRequiredCoreSymbols = {
    "retro_init",
    "retro_run",
    "retro_set_environment",
    "retro_set_video_refresh",
    "retro_set_audio_sample",
    "retro_set_audio_sample_batch",
    "retro_set_input_poll",
    "retro_set_input_state",
    "vsl_get_version",
    "vsl_get_frame_start_cycles",
    "vsl_get_bplpt_events",
    "vsl_get_sprpt_events",
    "vsl_get_blit_events",
    "vsl_get_blitter_vis_spans",
    "vsl_get_blit_data",
    "vsl_get_copper_events",
    "vsl_get_cpu_trace",
    "vsl_drain_serial_output",
    "vsl_arm_oneshot_breakpoint",
    "vsl_cancel_oneshot_breakpoint",
    "vsl_get_oneshot_breakpoint_status",
};

// The port-0 controller the emulated machine sees.
enum class ControllerType : int { Joystick = 0, Cd32Pad = 1 };

class AmigaEmulator {
public:
    using RetroKey = int32_t;
    enum class VideoResolution : int { Lores = 0, Hires = 1, Superhires = 2 };

    struct CoreOptionDeclaration {
        std::string defaultValue;
        std::vector<std::string> values;
    };

    struct PerfStats {
        float emulatorFps = 0.0f;
        float lastRunMs = 0.0f;
        // The running program's own frame rate and idle share (DemoPerformance), kept while the CPU
        // trace and the Orlimar debug support are both on.
        float demoFps = 0.0f;
        float demoIdlePercent = 0.0f;
        bool demoValid = false;
    };

    // The sound path's counters together with the pacing counters of the frame loop.
    struct AudioStats {
        EmulatorAudio::Counters audio;
        std::string backend;  // the output in use, empty when none is open
        double coreSampleRate = 0.0;
        double targetFps = 0.0;
        double pacePpm = 0.0;
        double latencyMs = 0.0;
        double meanBlockFrames = 0.0;
        uint64_t discardEvents = 0;
        uint64_t discardedFrames = 0;
        uint64_t elapsedClamp = 0;
        uint64_t accumulatorClamp = 0;
        uint64_t frameStopCap = 0;
        double gapMeanMs = 0.0;
        double gapMaxMs = 0.0;
        double updateMeanMs = 0.0;
        double updateMaxMs = 0.0;
        uint64_t updateSlow = 0;
        uint64_t runs = 0;
        uint64_t completedFrames = 0;
    };

    struct KeyPressResult {
        uint64_t pressFrame = 0;
        uint64_t releaseFrame = 0;
        bool queued = false;
    };

    // One host gamepad as the input poll reads it: 15 buttons in the usual gamepad order (A, B, X,
    // Y, left bumper, right bumper, back, start, guide, left thumb, right thumb, d-pad up, right,
    // down, left) and 6 axes (left x, left y, right x, right y, left trigger, right trigger).
    struct GamepadState {
        std::string name;
        std::array<bool, 15> buttons{};
        std::array<float, 6> axes{};
    };
    // Reads every connected host gamepad; installed by the window that owns the host input.
    using GamepadReader = std::function<std::vector<GamepadState>()>;

    // A track the emulated machine wrote: the drive, the track in image order (cylinder * 2 +
    // head) and the track's decoded bytes as the machine now sees them.
    using DiskTrackWritten = std::function<void(int drive, int track, const uint8_t* bytes, size_t length)>;

    AmigaEmulator();
    ~AmigaEmulator();
    AmigaEmulator(const AmigaEmulator&) = delete;
    AmigaEmulator& operator=(const AmigaEmulator&) = delete;

    // --- Core library ---------------------------------------------------------------------------
    // The core beside the program, relative to the working folder (start-up makes that the
    // program's folder).
    static std::string GetDefaultCorePath();
    // True when the library loads and exports every name of kRequiredCoreSymbols; otherwise false
    // with error set to a whole sentence (left untouched on success). Logs nothing.
    static bool VerifyCore(const std::string& path, std::string& error);
    // The text the core's vsl_get_version returns; empty when the library does not load or lacks it.
    static std::string ProbeVersion(const std::string& path);
    // Why the core at path cannot be the preset (its vsl_get_machine_refusal, with the preset's RTG
    // card, or else vsl_get_model_refusal), asked without loading
    // it as this emulator's core; empty when it can, or when it does not say (a core without the
    // export is taken to be every model). Answers are kept per file and model until the file changes.
    static std::string ProbeModelRefusal(const std::string& path, AmigaModel model);
    // The size of the RTG graphics card the preset fits, in MB ("puae_gfxcard_size"); 0: none.
    static int RtgBoardMegabytes(AmigaModel model);
    // The same question put to the loaded core, else to the core at path.
    std::string ModelRefusal(AmigaModel model, const std::string& path) const;
    // Why the last start did not happen because the core cannot be the machine asked for, as a
    // sentence; empty after a start that happened.
    const std::string& GetStartRefusal() const { return m_startRefusal; }
    void ForgetStartRefusal() { m_startRefusal.clear(); }

    bool LoadCore(const std::string& path);
    void UnloadCore();
    bool ReinitCore();
    bool IsCoreLoaded() const { return m_coreLoaded; }
    bool IsGameLoaded() const { return m_gameLoaded; }
    bool IsRunning() const { return m_coreLoaded && m_gameLoaded; }
    const std::string& GetCoreVersion() const { return m_coreVersion; }
    static void SetCoreLogVerbose(bool on);
    static bool IsCoreLogVerbose();
    // While sink is set, the error lines the core logs on this thread are added to it too.
    static void CollectCoreErrors(std::string* sink);
    static void CoreLog(int level, const char* format, ...);
    // Whether an OpenGL context with its functions is current on the UI thread; without it the
    // picture is tracked (size, thumbnails) but no texture is kept.
    static void SetGraphicsAvailable(bool available);

    // --- Environment and core variables -----------------------------------------------------------
    static bool EnvironmentCallback(unsigned cmd, void* data);
    std::string ResolveCoreVariable(const std::string& key) const;
    void SetUserVariable(const std::string& key, const std::string& value);
    void ClearUserVariable(const std::string& key);
    void ClearAllUserVariables();
    void SetUserVariables(const std::unordered_map<std::string, std::string>& variables);
    const std::unordered_map<std::string, std::string>& GetUserVariables() const { return m_userVariables; }
    void SetSessionVariable(const std::string& key, const std::string& value);
    // The drives' sound, 0 (silent) to 100, kept in the core's attenuation variable "puae_floppy_sound";
    // silencing keeps the last audible volume, which switching the sound on again restores.
    void SetFloppySoundVolume(int volume);
    void SetFloppySound(bool on) { SetFloppySoundVolume(on ? m_floppySoundVolume : 0); }
    int GetFloppySoundVolume() const;
    const std::map<std::string, CoreOptionDeclaration>& GetOptionDeclarations() const { return m_optionDeclarations; }
    bool VariablesChanged() const { return m_variablesChanged; }
    void SetSystemDirectory(const std::string& dir);
    const std::string& GetSystemDirectory() const { return m_systemDirectory; }
    const std::string& GetSaveDirectory() const { return m_saveDirectory; }

    // --- Machine presets ---------------------------------------------------------------------------
    void SetModel(AmigaModel model);
    bool SelectModelPreset(AmigaModel model);
    AmigaModel GetModel() const { return m_selectedModel; }
    void SetVideoResolution(VideoResolution resolution);
    VideoResolution GetVideoResolution() const;

    // --- Launches -------------------------------------------------------------------------------------
    bool StartEmpty();
    // Cold start of whatever was loaded last (the last floppy boot, or nothing).
    void HardReset();
    // Warm reset through the keyboard (Ctrl + both Amiga keys); a hard reset, answering false,
    // when the machine has no keyboard handler.
    bool Reset();
    bool IsCdMachine() const;
    // Boots the machine from a UAE configuration file (a plain file the core reads as its machine
    // description; the floppy and drive paths in it are read as the user's files). False when no core
    // is loaded, the file is missing, or the core refuses it. A hard reset boots it again.
    bool LoadUaeConfig(const std::string& path);
    // Forgets the configuration, so a hard reset no longer boots it.
    void ClearUaeConfig() { m_launchConfiguration.clear(); }
    bool HasUaeConfig() const { return !m_launchConfiguration.empty(); }
    // The configuration's file name without its last extension; empty without one.
    std::string GetUaeConfigName() const;
    // Whether the next start needs a generated configuration: an enabled saved drive, a CD image, or
    // a CD machine.
    bool NeedsGeneratedConfig() const;
    // The CD image the next generated launch puts into CD0 (empty: none).
    void SetCdImagePath(const std::filesystem::path& path) { m_cdImagePath = path; }
    const std::filesystem::path& GetCdImagePath() const { return m_cdImagePath; }
    // CD0 of the running machine. A core without the CD exports fits no CD drive: a machine it runs
    // never has one, inserting answers false, ejecting does nothing, the image is empty and the lamp
    // dark.
    bool HasCdSupport() const;
    // Whether the running machine was started with a CD drive (a CD model, or a launch with a disc).
    bool HasCdDrive() const { return IsRunning() && m_cdMachine; }
    bool InsertCd(const std::string& path);
    void EjectCd();
    std::string GetCdImage() const;
    bool GetCdLed() const;

    // What the core prepared for a WHDLoad launch: the installation folder (DH0 of the launch).
    struct WhdloadPayload {
        std::filesystem::path folder;
        std::filesystem::path secondPath;
    };
    // Asks the core to install WHDLoad into a folder; false with a sentence fragment in error. A core
    // without the WHDLoad export cannot: the built-in core says so, another core names the version
    // that brings it.
    bool PrepareWhdloadPayload(bool buttonWait, bool noWriteCache, int prefsMode, int theme, WhdloadPayload& payload,
                               std::string& error);
    // Why the loaded core cannot prepare WHDLoad (the sentence fragment PrepareWhdloadPayload gives);
    // empty when it can or no core is loaded yet.
    std::string WhdloadUnavailableReason() const;
    // The same asked of a core file that is not loaded; empty when it can or cannot be opened.
    static std::string ProbeWhdloadUnavailableReason(const std::string& corePath);
    // Why the loaded core has no host MIDI ("the built-in core has no host MIDI", or the version that
    // brings it); empty when it has or no core is loaded yet. The probe asks a core file that is not
    // loaded; empty when it has or cannot be opened.
    std::string MidiUnavailableReason() const;
    static std::string ProbeMidiUnavailableReason(const std::string& corePath);

    // --- Direct runs ---------------------------------------------------------------------------------
    // A bootable floppy whose startup-sequence runs the program; empty on failure. Needs no core.
    static std::vector<uint8_t> CreateBootableADF(const std::vector<uint8_t>& executable, const std::string& name);
    // Boots CreateBootableADF's disk; false when it could not be made or booted.
    bool RunExecutable(const std::vector<uint8_t>& executable, const std::string& name);
    // The same, saying why in error when it does not start: a program built for a processor the
    // selected machine lacks is refused before anything runs (ProgramCpuRefusal).
    bool RunExecutable(const std::vector<uint8_t>& executable, const std::string& name, std::string& error);
    // Empty when the selected machine's processor runs the program (its hunks, and the ELF beside
    // `program` when that is a whole path); else the sentence naming the program's processor and the
    // machine's.
    std::string ProgramCpuRefusal(const std::string& program, const std::vector<uint8_t>& hunks) const;
    // Boots a floppy whose first two blocks are the given ones (the boot-block preview).
    bool RunBootBlock(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1);
    // Runs a HUNK program on the host from its folder mounted read-only as DH1, booting a generated
    // DH0 whose startup-sequence starts it. False with a sentence fragment in error.
    bool RunHostExecutable(const std::string& path, std::string& error);
    // The checks and files of such a run, short of starting it: its launch profile, for a caller that
    // starts it on its own road; nothing, with the sentence fragment in error, when it is refused.
    std::optional<core::HostExecutableLaunchFiles> PrepareHostExecutable(const std::string& path, std::string& error);
    // The boot folder and startup-sequence of the last host run (empty before one).
    const std::filesystem::path& GetLaunchWorkspace() const { return m_launchWorkspace; }

    // --- Frames and pacing -------------------------------------------------------------------------
    void Update();
    bool RunOneRetroFrame(bool advance, bool render, bool last);
    void StepOneFrame(bool render);
    void RunForStep();
    void RunToFrameEnd();
    // Drops the break a run over time the machine already ran met (the stop it replays was told when
    // the machine first stopped there), so that no later look takes it for a new stop.
    void DropReplayedBreak();
    void RecordDiscardedEmulatedTime(double seconds, int reason);
    // Restarts the pacing clock and forgets the emulated-time debt (after the machine stood still).
    void RestartPacing();
    // Seconds until Update will have a whole emulated frame to run (0 when one is due now), or a
    // negative value when the machine does not run at a pace (no core, or stopped).
    double SecondsToNextFrame() const;
    PerfStats GetPerfStats() const;
    // Forgets the program's frame rate and idle share (a new program, or a switch they depend on).
    void ResetDemoPerformance() { m_demoPerformance.Reset(); }
    // Called for each completed frame with its start and the next frame's start.
    void UpdateDemoPerformance(uint32_t frameStart, uint32_t frameEnd);
    void SetSpeedFactor(double factor) { m_speedFactor = factor; }
    double GetSpeedFactor() const { return m_speedFactor; }
    double GetCoreFps() const { return m_coreFps; }
    uint64_t GetTotalFrames() const { return m_totalFrames; }
    // The RESET instructions the machine's CPU has run since it started (a reboot runs one; a guru or
    // a Software Failure ends in one); 0 from a core that does not count them.
    uint64_t GetBusResets() const;
    // The address errors and illegal instructions the machine's CPU has taken in user mode since it
    // started (a task's such fault ends in the guest's alert); 0 from a core that does not count them.
    uint64_t GetCpuFaults() const;
    // How often the frame counter advanced after `since` (the newest 256 advances are kept).
    int FramesCountedSince(std::chrono::steady_clock::time_point since) const
    {
        return m_frameCountTimes.CountedSince(since);
    }
    // The core's cycle counter at the start of the last completed frame (what its CPU trace covers).
    uint32_t GetLastFrameStartCycles() const { return m_prevFrameStart; }
    // Raised at every start, hard reset or load, where the frame counter goes back to 0.
    uint64_t GetFrameSession() const { return m_frameSession; }
    void SetTotalFrameCount(uint64_t frames);
    void SetRunUntilFrame(uint64_t frame) { m_runUntilFrame = frame; }
    uint64_t GetRunUntilFrame() const { return m_runUntilFrame; }
    void SetHarvestSuppressed(bool suppressed) { m_harvestSuppressed = suppressed; }
    bool IsDebugBreakPending();
    void SetOnFrameCompleted(std::function<void(uint64_t)> hook) { m_onFrameCompleted = std::move(hook); }
    // Called inside Update between two frames of one batch (a late host catching up on several
    // frames): the last frame is whole, its records and the frame-completed hook done, the next not
    // begun. Whatever it does must leave the machine as it found it.
    void SetBetweenBatchFrames(std::function<void()> hook) { m_betweenBatchFrames = std::move(hook); }
    // Test and benchmark seam: the steady clock the pacing reads, in nanoseconds.
    void SetClock(std::function<int64_t()> clock);

    // --- Sound ---------------------------------------------------------------------------------------
    void InitAudio();
    void ShutdownAudio();
    void SetVolume(int volume) { m_audio.SetVolume(volume); }
    int GetVolume() const { return m_audio.Volume(); }
    float VolumeGain() const { return m_audio.VolumeGain(); }
    void SetForceSilent(bool on);
    // The sound device (the default, falling back to the null output without one) or the null
    // output; takes effect at the next start of a machine.
    void SetAudioOutput(EmulatorAudio::Output output) { m_audio.SetOutput(output); }
    EmulatorAudio::Output GetAudioOutput() const { return m_audio.GetOutput(); }
    // Called on displayed frames in which the machine did not run.
    void EndAudioStream() { m_audio.EndPushStream(); }
    bool IsForceSilent() const { return m_forceSilent.load(); }
    // The sound device was asked for at the last start and none could be opened.
    bool HasNoSoundDevice() const { return m_audio.HasNoDevice(); }
    // The host output's silence; the view sets it to turbo or mute or the forced silence.
    void SetHostMuted(bool muted) { m_audio.hostMuted.exchange(muted); }
    bool IsHostMuted() const { return m_audio.hostMuted.load(); }
    void SetAudioChannelMask(int mask);
    AudioStats GetAudioStats(bool reset);
    static void AudioSampleCallback(int16_t left, int16_t right);
    static size_t AudioSampleBatchCallback(const int16_t* data, size_t frames);
    void WriteAudioSamples(const int16_t* data, size_t frames);

    // --- Picture -------------------------------------------------------------------------------------
    static void VideoRefreshCallback(const void* data, unsigned width, unsigned height, size_t pitch);
    int GetFrameWidth() const { return m_frameWidth; }
    int GetFrameHeight() const { return m_frameHeight; }
    float GetDisplayAspect() const { return m_displayAspect > 0.0f ? m_displayAspect : 4.0f / 3.0f; }
    unsigned GetVideoTexture() const { return m_videoTexture; }
    int GetPixelFormat() const { return m_pixelFormat; }
    uint64_t GetShownFrames() const { return m_shownFrames; }
    // Pictures sent to the texture: a picture equal to the one the texture holds is not sent again, so
    // this moves only when what the texture shows changes.
    uint64_t GetPictureUploads() const { return m_pictureUploads; }
    // Pictures the core handed over (frames whose picture was wanted, and redraws): the frames of a
    // batch no one looks at (turbo, a late host catching up) are run without one.
    uint64_t GetPicturesDelivered() const { return m_picturesDelivered; }
    void SetThumbnailCapture(bool enabled, int everyFrames);
    bool IsThumbnailCaptureEnabled() const { return m_thumbnailsEnabled; }
    int GetThumbnailInterval() const { return m_thumbnailInterval; }
    bool CopyThumbnail(std::vector<uint8_t>& pixels, int& width, int& height) const;
    uint64_t GetThumbnailSerial() const { return m_thumbnailSerial; }
    // The last completed frame's picture (composed now if its frame ran without one).
    bool CaptureFrameRGBA(std::vector<uint8_t>& rgba, int& width, int& height) const;

    // --- Recordings: video, sound taps and screenshots (AmigaEmulatorCapture.cpp) -----------------------
    // Sound is recorded at two points: the core tap (the core's 16-bit stereo as delivered) and the
    // device tap (what goes to the host output).
    enum class AudioTap : int { Core = 0, Device = 1 };
    struct VideoCaptureOptions {
        struct ComposeSource {
            const uint8_t* pixels = nullptr;  // RGBA, rows packed, top row first
            int width = 0;
            int height = 0;
            int scaleX = 1;
            int scaleY = 1;
        };
        core::VideoCaptureCodec codec = core::VideoCaptureCodec::Zmbv;
        int crf = -1;  // below 0: the codec's default
        std::string ffmpegPath;
        bool fourK = false;
        // When set, the composed picture is recorded instead of the machine's.
        std::function<bool(const ComposeSource& source, std::vector<uint8_t>& picture)> compose;
        int composeWidth = 0;
        int composeHeight = 0;
    };
    // Starts a recording of picture and core sound; false with a sentence fragment in error.
    bool StartVideoRecording(const std::string& path, const VideoCaptureOptions& options, std::string& error);
    bool StopVideoRecording();
    // Ends the running recording; the prefix (may be empty) goes before its result message.
    void EndVideoCapture(const std::string& prefix);
    // Once a displayed frame: collects recordings that finished in the background.
    void PollVideoCapture();
    bool IsVideoRecording() const;
    bool IsVideoFinishing() const;
    const core::VideoCaptureSink* LatestVideoCapture() const;
    uint64_t GetVideoFramesRecorded() const;
    uint64_t GetVideoBytesWritten() const;
    std::string GetVideoPath() const;
    const std::string& GetVideoResultMessage() const;
    // The size a recording of the current picture would have; false (all 0) without a picture.
    bool GetVideoCaptureSize(int& outWidth, int& outHeight, int& sourceWidth, int& sourceHeight, double* aspect) const;
    bool StartAudioRecording(AudioTap tap, const std::string& path, double maxSeconds, std::string& error);
    void StopAudioRecording(AudioTap tap);
    void StopAllAudioRecording();
    bool IsAudioRecording(AudioTap tap) const;
    core::AudioRecorder::Stats GetAudioRecordingStats(AudioTap tap) const;
    // Once a UI frame: writes what the taps staged.
    void DrainAudioRecorders();
    // The device tap's producer: the frames handed to the host output.
    core::AudioRecorder& DeviceTapRecorder();
    // The current picture as packed RGB rows, its rows resampled to the display aspect.
    bool CaptureScreenshotRGB(std::vector<uint8_t>& rgb, int& width, int& height, std::string& error) const;
    // The same picture at the size the core delivered it, every row as drawn (no resampling).
    bool CaptureFrameRGB(std::vector<uint8_t>& rgb, int& width, int& height, std::string& error) const;
    // Keeps a copy of every delivered picture in memory (recordings turn it on by themselves), so
    // CaptureFrameRGBA works without a graphics context.
    void SetFrameCopyEnabled(bool on);

    // --- Input ---------------------------------------------------------------------------------------
    static void InputPollCallback();
    static int16_t InputStateCallback(unsigned port, unsigned device, unsigned index, unsigned id);
    void SendKeyEvent(bool down, RetroKey key);
    void SetKeyState(RetroKey key, bool down);
    void SetMouseState(int16_t dx, int16_t dy, bool left, bool right, bool middle);
    void ClickMouseButton(int button, uint32_t frames);
    KeyPressResult PressKeyAt(int key, uint64_t frame, uint32_t frames, const std::vector<int>& modifiers);
    KeyPressResult PressKey(int key, uint32_t frames, const std::vector<int>& modifiers);
    void ClearExpiredInjectedKeys();
    bool IsInjectedKeyHeld(int key) const { return m_injectedKeys.count(key) != 0; }
    void ClearInjectedKeys();
    void ClearInjectedMouseButtons();
    void SetInjectedJoypadButton(int port, int id, bool pressed);
    void ClearInjectedJoypad(int port);
    uint16_t GetInjectedJoypadMask(int port) const;
    bool IsJoypadPortActive(int port) const;
    bool EnsureJoypadPortDevice(int port);
    void SendInput(int port, int device, int index, int id, int16_t value);
    void SetControllerType(ControllerType type);
    void SetControllerType(const std::string& name, ControllerType type);
    ControllerType GetControllerType() const { return m_controllerType; }
    void SetKeyboardJoystickEnabled(bool on);
    void SetKeyboardJoyButton(int id, bool down);
    void SetGamepadReader(GamepadReader reader) { m_gamepadReader = std::move(reader); }
    void PollGamepad();

    // --- Floppy drives -------------------------------------------------------------------------------
    bool LoadADF(const std::vector<uint8_t>& image, const std::string& extension);
    // False when the drive did not take the disk (no machine, no drive, or the core refused the
    // image, for example a truncated or oversized one); LastInsertError then says why.
    bool InsertDisk(unsigned drive, const std::vector<uint8_t>& image, const std::string& extension);
    const std::string& LastInsertError() const { return m_lastInsertError; }
    void EjectDisk(unsigned drive);
    bool ReinsertDisk(unsigned drive);
    int ReadDiskTrack(int drive, int track, uint8_t* buffer, int capacity) const;
    // Patches length bytes at offset of the double-density disk in a drive: the disk as the machine
    // holds it is read back track by track, patched and inserted again. Refused (false, the disk
    // untouched) when the drive is write-protected, when the patch leaves the 880 KiB disk or any
    // track does not read back whole, so a disk is never rebuilt around tracks of zeros. Each track
    // the patch touched then goes to the track-written hook, as a track the machine wrote does.
    bool WriteDiskBytes(int drive, unsigned offset, const uint8_t* data, unsigned length);
    void SetFloppyWriteProtect(int drive, bool protect);
    bool GetFloppyWriteProtect(int drive) const;
    // The protection the machine last reported for a drive, and how many frames it was seen writable
    // while the padlock was on.
    bool GetCoreFloppyWriteProtect(int drive) const { return drive >= 0 && drive < 4 && m_coreWriteProtect[drive]; }
    int GetFloppyWriteProtectDrift(int drive) const
    {
        return drive >= 0 && drive < 4 ? m_writeProtectRelapses[static_cast<size_t>(drive)] : 0;
    }
    void AssertFloppyWriteProtect();
    void HarvestDiskEventsAndState();
    void PollDiskState();
    void SetDriveEnabled(int drive, bool enabled);
    unsigned GetNumDriveSlots() const;
    static void LedStateCallback(int led, int state);
    std::string TempImageTag() const;
    // Called for every track the machine wrote, in every emulated frame (also frames that are not
    // shown), with the decoded bytes read back from the core.
    void SetOnDiskTrackWritten(DiskTrackWritten hook) { m_onDiskTrackWritten = std::move(hook); }
    // Write events of the last emulated frame: (drive, track) pairs.
    int GetDiskWriteEventCount() const { return m_diskWriteEventCount; }
    // The n-th of those pairs; false for an index outside them.
    bool GetDiskWriteEvent(int index, uint8_t& drive, int& track) const
    {
        if (index < 0 || index >= m_diskWriteEventCount) return false;
        drive = m_diskWriteEvents[static_cast<size_t>(index)].drive;
        track = m_diskWriteEvents[static_cast<size_t>(index)].track;
        return true;
    }
    bool IsDriveMotorOn(int drive) const { return drive >= 0 && drive < 4 && m_driveMotor[drive]; }
    bool IsDriveWriting(int drive) const { return drive >= 0 && drive < 4 && m_driveWriting[drive]; }
    bool IsDiskInserted(int drive) const { return drive >= 0 && drive < 4 && m_diskInserted[drive]; }
    int GetDriveTrack(int drive) const { return drive >= 0 && drive < 4 ? m_driveTrack[drive] : 0; }
    bool IsFloppyLedOn() const { return m_floppyLed; }
    // Whether the drive light came on since the last call (or since the content was loaded); clears it.
    bool TakeFloppyLedLatch() { return std::exchange(m_floppyLedLatched, false); }
    const std::string& GetTempImagePath() const { return m_tempImagePath; }
    const std::string& GetDriveImagePath(int drive) const;

    // --- Hard drives ------------------------------------------------------------------------------
    // Starts the machine from a generated UAE configuration (its floppies and its DH0/DH1 drives); a
    // hard reset starts it from the same file again, until another launch replaces it. False when the
    // core does not take the file.
    bool StartFromConfiguration(const std::filesystem::path& configuration);
    const std::string& GetLaunchConfiguration() const { return m_launchConfiguration; }
    struct HardDriveLamp {
        std::string device;  // "DH0"
        bool folder = false;
        bool mountedByGuest = false;  // a folder whose handler the guest has started
        bool reading = false;         // the guest read through the drive since the previous poll
        bool writing = false;
        uint64_t bytesRead = 0;
        uint64_t bytesWritten = 0;
        uint32_t refusedChanges = 0;  // the guest's changes a read-only folder refused so far
    };
    // The drives of the running machine, in configuration order, with their lamps; empty when the core
    // has none (or cannot tell).
    std::vector<HardDriveLamp> PollHardDriveLamps();
    // The configured and running DH0/DH1 drives of this machine.
    core::HostMountService& HostMounts() { return m_hostMounts; }
    const core::HostMountService& HostMounts() const { return m_hostMounts; }
    // The saved drives as a launch profile for the selected model.
    core::EmulatorLaunchProfile CreateLaunchProfile(const std::optional<std::filesystem::path>& baseConfig) const;
    // Writes the profile's "launch.uae" into this object's private workspace and (re)starts the
    // machine from it. False with a sentence fragment in `error`; the service records the failure.
    bool StartHostMountProfile(const core::EmulatorLaunchProfile& profile, std::string& error);
    // Starts unpacking the profile's compressed images into the private workspace on workers; true
    // while they run (StartHostMountProfile then waits for them where it is called).
    bool BeginHardfileUnpacks(const core::EmulatorLaunchProfile& profile);
    // Once a displayed frame: hands the guest's drive activity to the service (lamps, byte counts,
    // confirmation). Answers the service's confirmation time-out.
    bool PollHostMountActivity();

    // --- ROMs -------------------------------------------------------------------------------------
    // The core's identification of a ROM file: below 0 when it cannot tell (no export, unreadable),
    // 0 when the file is not in its database, above 0 when identified.
    int IdentifyRom(const std::filesystem::path& rom, const std::filesystem::path& keyFile,
                    core::RomIdentity& identity) const;
    bool CanIdentifyRoms() const;

    // --- Debugger: machine state, memory, commands and breaks ----------------------------------------
    // Every call runs on the UI thread between frames and answers false / 0 / empty while no machine
    // runs or when the loaded core lacks the export it needs (AmigaEmulatorDebug.cpp says which).
    struct CpuState {
        std::array<uint32_t, 8> d{};
        std::array<uint32_t, 8> a{};
        uint32_t pc = 0;
        uint16_t sr = 0;
    };
    struct MemwatchHit {
        uint32_t pc = 0, address = 0, value = 0, access = 0, size = 0, sourceMask = 0, reserved = 0;
    };
    static_assert(sizeof(MemwatchHit) == 28);
    struct ProtectEntry {
        uint32_t start = 0;
        uint32_t length = 1;
        uint8_t replace = 0;
        uint8_t width = 1;
        uint16_t zero = 0;
        uint32_t value = 0;
    };
    static_assert(sizeof(ProtectEntry) == 16);
    // Guest memory is read through `host` and written only through WriteMemory, which tells the
    // core's record of written pages (the frame history builds each frame's start on it).
    struct MemoryRegion {
        const uint8_t* host = nullptr;  // null for the chip register areas of GetRegisterRegions
        uint32_t base = 0;
        uint32_t size = 0;
        std::string name;
        bool writable = false;
    };
    using DebugResource = builtin::DebugResourceRecord;
    struct DebugGateInfo {
        uint32_t address = 0, opcode = 0, bootRomActive = 0, reserved = 0;
    };
    // One disk DMA transfer: of the last frame's log, or the one a disk break stopped at.
    struct DiskDmaEvent {
        uint32_t sequence = 0, armedCycle = 0, endCycle = 0, pc = 0;
        bool byCopper = false;
        uint8_t direction = 0;  // 3 write, other values read
        uint8_t drive = 0, cylinder = 0, side = 0;
        bool turbo = false, aborted = false;
        uint32_t startPointer = 0, endPointer = 0;
        uint16_t dsklen = 0, words = 0;
        uint32_t payloadHandle = 0, payloadSize = 0;
    };

    bool GetCpuState(CpuState& state) const;
    bool Disassemble(uint32_t address, char* text, int textCapacity, char* hex, int hexCapacity, uint32_t& next) const;
    int Assemble(const std::string& line, uint32_t address, uint16_t* words, int maxWords) const;
    bool GetCustomRegisters(core::Custom& custom) const;
    bool ReadCustomRegisterWord(uint32_t offset, uint16_t& value) const;
    bool WriteCustomRegister(uint32_t address, uint16_t value) const;
    bool WriteCIARegister(uint32_t address, uint8_t value) const;
    bool ReadCIARegisterByte(bool ciaB, int reg, uint8_t& value) const;
    bool GetCIARegisters(core::CIAState& state) const;
    bool GetBeamPosition(int& line, int& cycle) const;
    std::vector<MemoryRegion> GetMemoryRegions() const;
    uint64_t GetMemoryRegionsSignature() const;
    // Copies `length` bytes to guest RAM at `address` (wrapping at 4 GiB) and tells the core's record
    // of written pages which ones changed. Every byte must lie in a RAM region (GetMemoryRegions,
    // `writable`): otherwise nothing changes and the answer is false.
    bool WriteMemory(uint32_t address, const uint8_t* data, uint64_t length) const;
    // Told after every write WriteMemory made: the frame history records the frame the machine
    // stands at again, with the write (the frame after it starts from what was written).
    void SetOnMemoryWritten(std::function<void()> hook) { m_onMemoryWritten = std::move(hook); }
    // The chip register areas of the address map (custom chips, CIAs) from the register bank exports,
    // sorted by base; empty when not running. They are not memory: `host` is null, and their bytes are
    // reached through ReadCustomRegisterWord / ReadCIARegisterByte and the write operations.
    std::vector<MemoryRegion> GetRegisterRegions() const;
    bool GetCpuExtState(core::CpuExtendedState& state) const;
    core::MachineConfig GetMachineConfig() const;
    // The AGA chips' 256 colour registers (0x00RRGGBB) as they stand: how many there are, 0 on a
    // machine whose colours are the 32 custom registers.
    int GetPalette24(std::array<uint32_t, 256>& colours) const;
    int GetDebugResources(DebugResource* out, int maximum) const;
    // The loaded core exports the debug registry.
    bool HasDebugResourceRegistry() const;
    uint32_t GetDebugResourceGeneration() const;
    void ClearDebugResources() const;
    void SetOrlimarDebugSupport(bool on);
    bool IsOrlimarDebugSupport() const { return m_orlimarSupport; }
    bool GetDebugGateInfo(DebugGateInfo& info) const;
    std::vector<std::string> GetMissingOrlimarSymbols() const;
    // Which part of the beam the picture shows: the output's full size, its crop, the visible left
    // border and a line adjustment (the core's units: see vsl_get_display_geometry). False when the
    // core does not say or no machine runs.
    struct DisplayGeometry {
        int32_t fullWidth = 0, fullHeight = 0, cropX = 0, cropY = 0, visibleLeftBorder = 0, yAdjust = 0;
    };
    bool GetDisplayGeometry(DisplayGeometry& geometry) const;

    bool ExecuteDebugCommand(const std::string& command, std::string& output) const;
    // Where each step of the core's "tr" command stood (colour clocks into the frame, PC, interrupt
    // handler depth): whether the core keeps them, and the ones kept since the last call, appended
    // oldest first. A place of kFrameEndPlace clocks says the steps reached the frame's end, where the
    // machine stands with the end not run.
    static constexpr uint32_t kFrameEndPlace = 0xFFFFFFFF;
    struct StepPlace {
        uint32_t clocks = 0;
        uint32_t pc = 0;
        uint32_t depth = 0;
    };
    bool KeepsStepPlaces() const;
    bool TakeStepPlaces(std::vector<StepPlace>& places) const;
    void ArmDebugTrace() const;
    bool GetLastMemwatchHit(MemwatchHit& hit) const;
    // The watch hit that made the core's last stop, asked of the core as it stands (a run of time
    // travel's included) without taking its pending break; false when the last stop was no watch's.
    bool PeekCoreWatchStop(MemwatchHit& hit) const;
    bool ConsumeKprintfHit(core::KprintfHit& hit) const;
    bool GetLastKprintfHit(core::KprintfHit& hit) const;
    core::KprintfBreakpoints& GetKprintfBreakpoints() { return m_kprintfBreakpoints; }
    // Every KPrintF line kept whole for the console, and the log's measured share of them.
    core::KprintfStream& GetKprintfStream() { return m_kprintfStream; }
    const core::KprintfStream& GetKprintfStream() const { return m_kprintfStream; }
    // Receives every completed serial line (after it was logged and matched against the traps).
    void SetOnSerialLine(std::function<void(const std::string&)> hook) { m_onSerialLine = std::move(hook); }
    // Receives each serial line the machine sends again while it runs over time it already ran (after
    // a seek, a replay or a step back): it was said when the machine first ran there, and is neither
    // logged, nor sent to the host's port, nor matched again. For checks that a run again goes as the
    // first run went.
    void SetOnSerialLineAgain(std::function<void(const std::string&)> hook) { m_onSerialLineAgain = std::move(hook); }
    // Where the machine's serial port goes on this computer (kept across core loads); false with a
    // sentence when it cannot be opened. The bytes the machine sends reach it between frames.
    bool SetSerialPort(const core::SerialPortTarget& target, std::string& error)
    {
        return m_serialHost.Open(target, error);
    }
    const core::SerialPortTarget& GetSerialPort() const { return m_serialHost.Target(); }
    // The host MIDI devices chosen for the machine (output -2 none, -1 the system mapper; input -1
    // none), kept for a core that can play through them.
    void SetMidiDevices(int output, int input)
    {
        m_midiOut = output < -2 ? -2 : output;
        m_midiIn = input < -1 ? -1 : input;
    }
    int GetMidiOutput() const { return m_midiOut; }
    int GetMidiInput() const { return m_midiIn; }
    // Live floppy drives through the core's floppy bridge (AmigaEmulatorBridge.cpp).
    std::vector<std::string> GetBridgeDriverList() const;
    std::vector<std::string> EnumBridgeComPorts() const;
    bool AttachBridgeDrive(unsigned drive, const DriveBridge::Config& config);
    void DetachBridgeDrive(unsigned drive);
    bool IsBridgeDrive(unsigned drive) const { return m_bridge.IsLive(drive); }
    // Assigned while no core was loaded; the device opens once a core takes it.
    bool IsBridgePending(unsigned drive) const { return m_bridge.IsPending(drive); }
    const DriveBridge::Config& BridgeDriveConfig(unsigned drive) const { return m_bridge.AssignedConfig(drive); }
    bool GetBridgeStatus(unsigned drive, DriveBridge::Status& status) const;
    int ShutdownBridgeDrives();
    // Takes a waiting client or completes a connection now (every frame does so too).
    void PollHostPorts() { m_serialHost.Poll(); }
    core::HostPortsStatus GetHostPortsStatus() const;
    // The host file the machine's parallel port prints into (kept across core loads; empty: no
    // printer, the port's lines float high). False with the reason when the file cannot be opened or
    // the loaded core has no parallel port; the reason also shows in the status.
    bool SetParallelOutput(const std::string& path, std::string& error);
    const std::string& GetParallelOutput() const { return m_parallelFile.Path(); }
    const SerialPortHost& GetSerialPortHost() const { return m_serialHost; }
    // The application's request to stop the machine at the end of the current run.
    void RequestBreak() { m_breakRequested = true; }
    // From inside a batch of frames (the between-frames callback): the batch ends after the frame
    // that just ran, its picture drawn; the frames still owed are dropped. The window paused.
    void EndBatch() { m_endBatch = true; }
    bool ArmOneShotBreakpoint(uint32_t address, uint32_t budget) const;
    void CancelOneShotBreakpoint() const;
    int GetOneShotBreakpointStatus(uint32_t* stopAddress, uint32_t* progress) const;
    void ArmBreakOnBootblock(bool on) const;
    bool IsBootblockArmed() const;
    uint32_t BootblockEntry() const;
    bool ConsumeBootblockHit() const;
    void ArmExceptionBreak(uint64_t vectors) const;
    bool ConsumeExceptionHit(int& vector) const;
    void ArmBeamBreak(int line, int cycle) const;
    // While held, the beam, copper and disk breaks let the machine run on (a recorded frame run again).
    void HoldChipBreaks(bool held) const;
    // While held, what the machine sends out is taken from the core and dropped: a run over time the
    // machine already ran (a reverse step's replay, a scan preparing one) neither logs its serial
    // lines again, nor sends them to the host's port, nor matches them with text breakpoints, nor
    // writes its parallel bytes or plays or records its sound a second time.
    void HoldMachineOutput(bool held) { m_outputHeld = held; }
    bool ConsumeBeamHit() const;
    void ArmDiskBreak(int access, int cylinder, int side, int sector, uint32_t addressLow, uint32_t addressHigh) const;
    bool IsDiskBreakArmed() const;
    bool ConsumeDiskBreakHit(DiskDmaEvent& event) const;
    // Memory locks and register holds each own one list; the core enforces both together, so one
    // owner's change never drops the other's ranges.
    enum class ProtectionOwner { MemoryLocks = 0, RegisterHolds = 1 };
    bool SetProtections(const std::vector<ProtectEntry>& list,
                        ProtectionOwner owner = ProtectionOwner::MemoryLocks) const;
    bool ClearProtections() const;
    // How many ranges the core enforces now.
    int ProtectionCount() const;
    // Whether the last run ended inside a frame (a break), and the beam position of that stop.
    bool IsPartialFrame() const { return m_partialFrame; }
    // The number the frame history gives the frame the machine stands in (the frame count when it
    // began), whether or not a run that stopped inside it has counted it already.
    uint64_t RunningFrameNumber() const
    {
        return m_frameCountedEarly && m_totalFrames > 0 ? m_totalFrames - 1 : m_totalFrames;
    }
    // The beam line at which the last run stopped inside a frame (valid while IsPartialFrame).
    int PartialFrameLine() const { return m_partialFrameLine; }
    // The debugger's slots of the loaded core (opaque outside the emulator's sources).
    struct DebugExports;
    // Whether the loaded core has an export (by name); the debugger greys out what it lacks.
    bool HasCoreExport(const char* name) const;
    // --- Frame digest and frame limit (AmigaEmulatorReplay.cpp) ----------------------------------------
    // While on, each counted frame's picture and sound are folded into a digest; the last one is kept.
    void SetFrameDigestEnabled(bool on);
    bool IsFrameDigestEnabled() const { return m_frameDigestEnabled; }
    const core::FrameDigest& GetLastFrameDigest() const { return m_lastFrameDigest; }
    // Update runs no frame past this frame number (0: no limit); cleared once reached.
    void SetStopAtFrame(uint64_t frame) { m_stopAtFrame = frame; }
    uint64_t GetStopAtFrame() const { return m_stopAtFrame; }

    // --- Frame input capture and replay (AmigaEmulatorReplay.cpp) -----------------------------------
    // While capture is on, each input poll records the frame's input; while a replay runs, the polls
    // apply the replayed record instead of the host's: the first poll after it was set all of it, the
    // later ones (a frame run in steps) what it holds down, without its movement and key events again.
    // A replay leaves the last frame's record as it was, and ends with the host's input as it stood.
    void SetInputCaptureEnabled(bool on);
    bool IsInputCaptureEnabled() const { return m_inputCaptureEnabled; }
    void CaptureFrameInput();
    const core::FrameInput& GetLastFrameInput() const { return m_lastFrameInput; }
    void BeginInputReplay();
    // fromFrameStart false: the record's frame is already under way (its movement and key events were
    // taken), so only what it holds down applies.
    void SetReplayInput(const core::FrameInput& input, bool fromFrameStart = true);
    // The machine clock at the start of the running frame (which tells one frame's start from
    // another's) and the cycles from there to now: where the machine stands between two
    // instructions, the same on every replay of the frame. False without a machine that tells.
    bool GetFramePosition(uint32_t& frameStart, uint32_t& cycles) const;
    void ApplyInputState(const core::FrameInput& input);
    void EndInputReplay();
    bool IsReplayingInput() const { return m_replaying; }

    // --- Save states, event logs and display masks (AmigaEmulatorState.cpp, AmigaEmulatorEvents.cpp)
    // Records of the core's per-frame logs, each read from the core's bytes by one reader per record.
    struct BplptEvent {
        uint16_t line = 0;
        uint8_t plane = 0;
        uint32_t pointer = 0;
        uint16_t bplcon0 = 0, ddfstrt = 0, ddfstop = 0;
        int32_t cycle = 0;
    };
    struct SprptEvent {
        uint16_t line = 0;
        uint8_t sprite = 0;
        uint32_t pointer = 0;
        int32_t cycle = 0;
        std::array<uint16_t, 16> colours{};  // COLOR16-COLOR31 at the write; zero when the core gave none
    };
    struct BlitEvent {
        uint16_t line = 0, clock = 0;
        uint32_t apt = 0, bpt = 0, cpt = 0, dpt = 0;
        uint16_t bltcon0 = 0, bltcon1 = 0, height = 0, width = 0, firstMask = 0, lastMask = 0;
        int16_t amod = 0, bmod = 0, cmod = 0, dmod = 0;
        uint16_t adat = 0, bdat = 0, cdat = 0;
        bool byCopper = false;
        int32_t startCycle = 0, endCycle = 0, profile = 0;
        uint32_t firstWord = 0, wordCount = 0;
    };
    struct BlitWord {
        uint32_t address = 0;
        uint16_t value = 0;
    };
    struct IdleEvent {
        int32_t cycle = 0;
        uint16_t line = 0, clock = 0;
        bool start = false;
    };
    struct CopperExecEvent {
        uint16_t line = 0, clock = 0;
        uint32_t address = 0;
        uint16_t first = 0, second = 0;
        uint8_t list = 0;
        int32_t cycle = 0;
    };
    struct RegWriteEvent {
        uint16_t line = 0, clock = 0, offset = 0, value = 0;
        uint32_t pc = 0;
        bool byCopper = false;
        int32_t cycle = 0;
    };
    struct CpuTraceEntry {
        uint16_t line = 0, clock = 0;
        uint32_t pc = 0;
        std::array<uint8_t, 10> bytes{};
        uint8_t length = 0;
        std::array<uint32_t, 8> d{}, a{};
        uint16_t sr = 0;
        int32_t cycle = 0;
    };
    using DisplayMasks = core::DisplayMasks;

    std::vector<uint8_t> SaveState() const;
    // foldersMayHaveMoved: the state may come from another run, whose host folders stood elsewhere
    // (a scenario's seed); a folder drive is then the same drive wherever the folder is now.
    bool LoadState(const std::vector<uint8_t>& state, bool foldersMayHaveMoved = false) const;
    // The same for a moment of the history the machine already ran (a seek, a recorded frame run again):
    // what it sends out running on from there was sent when it first ran, and is said again only past
    // the newest moment it reached.
    bool LoadStateInHistory(const std::vector<uint8_t>& state) const;
    // Why the core refused the last state it was given (its own sentence), or why no core took it;
    // empty after a load that succeeded.
    const std::string& GetLastStateError() const { return m_lastStateError; }
    std::vector<uint8_t> SaveStateForRestore();
    bool SaveStateForRestoreInto(std::vector<uint8_t>& out);
    // The state SaveStateForRestoreInto would copy, where the core keeps it: valid until the machine
    // runs again or the capture changes. False (nothing to read) without the frame-start capture.
    bool PeekFrameStartState(const uint8_t*& data, size_t& size);
    // The number of that state and, when the core built it on the one before, the ranges (offset,
    // length pairs, valid as the state is) outside which it equals the state numbered `base`; base 0
    // and no ranges when it was taken whole. False when the core numbers no states.
    struct FrameStartChanges {
        uint64_t serial = 0;
        uint64_t base = 0;
        const uint64_t* ranges = nullptr;
        size_t count = 0;
    };
    bool PeekFrameStartChanges(FrameStartChanges& out);
    // Puts the machine back at the start of the running frame from the state the core keeps of it, when
    // that frame began at `startClock` (GetFramePosition's start): of RAM and disks only what was written
    // since is copied. False (nothing changed) when the core keeps no such state; LoadState then.
    bool RestoreKeptFrameStart(uint32_t startClock);
    // Whether RestoreKeptFrameStart can restore that frame's start.
    bool HasKeptFrameStart(uint32_t startClock) const;
    // The replay point: a state of this moment the core keeps (one at a time), and the way back to it,
    // each copying only the RAM written since the point was last kept or restored. False when the core
    // has none (nothing changed).
    bool KeepReplayPoint();
    bool RestoreReplayPoint();
    // While no replay point is kept, takes the machine's state whole as the base the first point is
    // built on, so that keeping it copies only what was written since (one whole save, once; from then
    // on a frame-start state's size of resident memory). It is no point: RestoreReplayPoint still
    // answers false. False when the core keeps no frame-start state.
    bool PrepareReplayPoint();
    // The core's check of its frame-start captures (each compared with a whole state).
    void SetStateCaptureCheck(bool on);
    struct StateCaptureCheck {
        bool on = false;
        uint64_t captures = 0, failures = 0;
        std::string first;  // the sentence on the first difference
    };
    bool GetStateCaptureCheck(StateCaptureCheck& out) const;
    size_t GetStateSize() const;
    void SetStateCaptureEnabled(bool on);
    bool IsStateCaptureEnabled() const { return m_stateCaptureEnabled; }
    // A restorable state was asked for while capture was off.
    bool WasRestoreRequested() const { return m_restoreRequested; }
    bool RebuildCustomStorage(const std::vector<uint8_t>& state) const;
    bool RebuildCustomStorage(const uint8_t* state, size_t size) const;
    uint64_t ComputeRamDigest() const;

    // The logs of the last completed frame: n = min(count, maximum) records copied (none when out is
    // null), 0 when maximum <= 0.
    int GetBplptEvents(BplptEvent* out, int maximum) const;
    // How many times those logs were read from the core (each frame's at most once, and only when a
    // getter asked for them).
    uint64_t GetEventLogHarvests() const { return m_eventLogHarvests; }
    int GetSprptEvents(SprptEvent* out, int maximum) const;
    int GetBlitEvents(BlitEvent* out, int maximum) const;
    int GetIdleEvents(IdleEvent* out, int maximum) const;
    int GetCopperExecEvents(CopperExecEvent* out, int maximum) const;
    int GetRegWriteEvents(RegWriteEvent* out, int maximum) const;
    int GetCpuTrace(CpuTraceEntry* out, int maximum) const;
    int GetBlitData(uint32_t first, uint32_t count, BlitWord* out) const;
    int GetDiskDmaPayload(uint32_t handle, uint32_t size, uint8_t* out) const;
    void SetBlitDataCaptureEnabled(bool on);
    bool IsBlitDataCaptureEnabled() const;
    void SetCpuTraceEnabled(bool on);
    bool IsCpuTraceEnabled() const { return m_cpuTraceEnabled; }
    void SetDebugDma(int mode);
    int GetDebugDma() const;
    // A running capture that needs the bus-slot record switches it on when it is off; the end of the
    // capture switches off only what it switched on (a record a window had on stays on).
    void ArmDebugDmaForCapture();

    int GetDiskDmaEvents(DiskDmaEvent* out, int maximum) const;
    // The bus slot grid of the last completed frame (Live: the frame in progress), read in place;
    // false with null rows and zero counts when the core has none.
    bool GetDmaRecord(const uint8_t** rows, int& slotsPerLine, int& lines) const;
    bool GetDmaRecordLive(const uint8_t** rows, int& slotsPerLine, int& lines) const;
    // One bus slot of that grid as typed values. Flag bits a core may set: 4 the Copper runs again after
    // a WAIT, 7 the Copper was refused the bus, 12-14 data-fetch events, 19 a long line, 20/21 blanking
    // span start/end, 22-23 display-window events, 25/26 sync span start/end. The built-in core records
    // the channel, the address and an event flag (bit 0); it has no register offset or channel detail.
    struct DmaSlotRecord {
        uint16_t registerOffset = 0xFFFF;  // $FFFF: none
        uint32_t address = 0;
        uint32_t flags = 0;
        uint16_t channel = 0;  // 0 idle, 1 refresh, 2 CPU, 3 Copper, 4 audio, 5 blitter, 6 bitplane, 7 sprite,
                               // 8 disk, 9 conflict
        uint16_t detail = 0;
    };
    // The grid of GetDmaRecord (or GetDmaRecordLive) read into `out`, row by row; false with `out`
    // empty and both counts 0 when the core keeps none.
    bool GetDmaSlots(std::vector<DmaSlotRecord>& out, int& slotsPerLine, int& lines, bool live = false) const;
    // Only the channel of each slot of that grid (255 for a channel above it): what the per-frame
    // harvest needs, read without copying the rest of every slot.
    bool GetDmaSlotChannels(std::vector<uint8_t>& out, int& slotsPerLine, int& lines) const;
    // At a stop inside a frame, that frame's records from its start to the stop, beside the last
    // whole frame's that the getters above answer (the picture is of that one). False, with `out`
    // empty, when the machine stands at a frame's end or the core keeps no records of the frame in
    // progress.
    struct RunningFrameLogs {
        std::vector<BlitEvent> blits;
        std::vector<BlitWord> blitWords;  // what the blits wrote, from word 0 (while the capture is on)
        std::vector<CopperExecEvent> copper;
        std::vector<IdleEvent> idle;
        std::vector<CpuTraceEntry> cpuTrace;  // while the CPU trace is on
        std::vector<uint8_t> slotChannels;    // as GetDmaSlotChannels, while the bus slot record is on
        int slotsPerLine = 0, slotLines = 0;
    };
    bool GetRunningFrameLogs(RunningFrameLogs& out) const;

    // The Paula trace: 16-byte records per channel from the last frame.
    struct AudioFilterState {
        int32_t ledFilterOn = 0;
        int32_t filterModel = 0;
    };
    void SetAudioTraceEnabled(bool on);
    void SetAudioTraceForCapture(bool on);
    void ClearAudioTrace();
    const uint8_t* GetAudioTrace(int channel, int& count) const;
    void HarvestAudioTrace(bool filterByCycle, uint32_t fromCycle, uint32_t toCycle);
    uint8_t GetAudioChannelMask() const;
    AudioFilterState GetAudioFilterState() const;

    // The last 300 frames' retro_run milliseconds and frame rates, as pairs; count and write index.
    const float* GetPerfHistory(int& count, int& head) const;
    // Colour clocks of the completed frames since the statistics were reset: count, sum, least, most.
    struct FrameCycleStats {
        uint64_t frames = 0, sum = 0;
        uint32_t least = 0, most = 0;
    };
    FrameCycleStats GetFrameCycleStats(bool reset);

    void SetDisplayMasks(const DisplayMasks& masks);
    void SetBitplaneMask(uint8_t mask);
    void SetSpriteMask(uint8_t mask);
    void SetPlayfieldMask(uint8_t mask);
    const DisplayMasks& GetDisplayMasks() const { return m_displayMasks; }
    void PushDisplayMasks();
    void RequestRedraw();
    // Display options of the renderer: the palette view, BPLCON1 fine scroll, the copper and
    // bitplane-pointer blocks and the blitter's destination writes. Kept here and sent to every core
    // loaded; the three switches are sent only when they change, the blocks always.
    using CopperBlock = core::CopperBlock;
    using BplPtrBlock = core::BplPtrBlock;
    void SetPaletteVisEnabled(bool on);
    void SetBplcon1ScrollEnabled(bool on);
    void SetBlitterWritesEnabled(bool on);
    void SetCopperBlock(const CopperBlock& block);
    void SetBplPtrBlock(const BplPtrBlock& block);
    void PushDisplayOptions();
    bool IsPaletteVisEnabled() const { return m_paletteVis; }
    bool IsBplcon1ScrollEnabled() const { return m_bplcon1Scroll; }
    bool IsBlitterWritesEnabled() const { return m_blitterWrites; }
    const CopperBlock& GetCopperBlock() const { return m_copperBlock; }
    const BplPtrBlock& GetBplPtrBlock() const { return m_bplPtrBlock; }
    // Whether the loaded core has each option (the windows grey out what it lacks).
    bool HasPaletteVis() const;
    bool HasBplcon1Scroll() const;
    bool HasDisplayBlocks() const;
    bool HasBlitterWrites() const;
    // Which blit wrote each shown pixel: on while the user's switch or a capture's is raised. The spans
    // of the last harvested frame: first and last picture column, picture row, the blit's number in
    // that frame's blitter log (0: none).
    struct BlitVisSpan {
        uint16_t x0 = 0, y = 0, x1 = 0, reserved = 0;
        int32_t blitId = 0;
    };
    static_assert(sizeof(BlitVisSpan) == 12);
    struct BlitVisStats {
        bool enabled = false;
        std::array<int, 3> counters{};  // as the core gives them (spans, tagged words, blits)
    };
    void SetBlitterVisEnabled(bool on);
    void SetBlitterVisForCapture(bool on);
    void ApplyBlitterVis();
    void ClearBlitterVisMap();
    bool HasBlitterVis() const;
    bool IsBlitterVisApplied() const { return m_blitterVisApplied; }
    bool IsBlitterVisUser() const { return m_blitterVisUser; }
    int GetBlitVisSpans(BlitVisSpan* out, int max) const;
    BlitVisStats GetBlitVisStats() const;

    // The object every core callback reaches; null while no call into a core runs.
    static AmigaEmulator* s_instance;

    // Serial output of the emulated machine (KPrintF): reads what the core has and logs each line
    // that ends as "KPrintF: <line>" at debug level; a call that finds nothing ends a pending line.
    void DrainSerialOutput();
    void DrainParallelOutput();
    // retro_run, going on past the serial line stops no text trap matched.
    void RunCoreWithLineStops();
    void FlushSerialLogLine() { m_serialLines.Flush(); }

private:
    // WriteMemory changed guest RAM behind the machine's back: the core's record of written pages,
    // which the frame-start capture builds on, hears of it (and takes the next frame's start again).
    // Length 0xFFFFFFFF: somewhere, not known where.
    void NoteMemoryWritten(uint32_t address, uint32_t length) const;
    // Decodes the core's 52-byte disk DMA record.
    static DiskDmaEvent DecodeDiskDmaRecord(const uint8_t* record);
    struct CoreFunctions;
    class ScopedInstance;
    struct DiskControl;
    struct StateFunctions;

    // Save states, event logs and display masks: the exports they use, resolved after a core loads,
    // and the last frame's logs taken from the core after each completed frame.
    void ResolveStateExports();
    // What a loaded state leaves behind in the frontend: the rounds and serial lines of the time before.
    void AfterStateLoad(bool inHistory = false);
    bool LoadStateAt(const std::vector<uint8_t>& state, bool inHistory, bool foldersMayHaveMoved) const;
    // Hands the core the switches the frontend keeps (display masks and options, blitter map, CPU and
    // audio traces): after a core is loaded and after it was started again in place.
    void PushFrontendSwitches();
    void HarvestFrameLogs();
    // The frame's bitplane- and sprite-pointer, blit, idle, Copper and register-write logs, read from
    // the core. They are read when first asked for (the core keeps the last completed frame's until
    // the next one completes), so a frame nobody reads them of costs no copy; a composed recording
    // reads them from every frame as it ends.
    void HarvestEventLogs();
    // Reads them now when a completed frame's logs are still waiting in the core.
    void TakePendingEventLogs() const;
    // The core holds logs of a completed frame the getters have not read yet.
    mutable bool m_eventLogsPending = false;
    uint64_t m_eventLogHarvests = 0;
    // The CPU trace of the frame just completed, part of the frame's logs: taken from every frame
    // while the trace is on, also from the frames a drawn frame runs without looking at them (turbo,
    // catching up), so that the trace history and what it feeds miss none.
    void HarvestCpuTrace();
    // The disk transfers of the frame just completed: taken from every frame, shown or not, since the
    // disk log keeps them all.
    void HarvestDiskDmaEvents();
    std::unique_ptr<StateFunctions> m_stateFn;
    struct CaptureState;
    std::unique_ptr<CaptureState> m_capture;
    void CopyFrameForCapture(const void* data, unsigned width, unsigned height, size_t pitch);
    void WriteCapturedFrame();
    bool m_stateCaptureEnabled = false;
    bool m_restoreRequested = false;
    bool m_fallbackWarned = false;
    uint64_t m_frameStartStateTag = 0;
    bool m_stateCaptureCheck = false;
    mutable std::string m_lastStateError;
    bool m_cpuTraceEnabled = false;
    bool m_blitDataRemembered = false;
    DisplayMasks m_displayMasks;
    bool m_paletteVis = false;
    bool m_bplcon1Scroll = true;
    bool m_blitterWrites = true;
    CopperBlock m_copperBlock;
    BplPtrBlock m_bplPtrBlock;
    bool m_blitterVisUser = false;
    bool m_blitterVisCapture = false;
    bool m_debugDmaForCapture = false;  // the record was switched on by ArmDebugDmaForCapture
    bool m_blitterVisApplied = false;
    std::vector<BlitVisSpan> m_blitVisSpans;
    int m_blitVisSpanCount = 0;
    void HarvestBlitVisSpans();
    mutable std::array<std::vector<ProtectEntry>, 2> m_protectionLists;
    std::vector<BplptEvent> m_bplptEvents;
    std::vector<SprptEvent> m_sprptEvents;
    std::vector<BlitEvent> m_blitEvents;
    std::vector<IdleEvent> m_idleEvents;
    std::vector<CopperExecEvent> m_copperEvents;
    std::vector<RegWriteEvent> m_regWriteEvents;
    std::vector<CpuTraceEntry> m_cpuTrace;
    std::vector<uint8_t> m_logBytes;  // the core's records of one log, read into the vectors above
    std::vector<DiskDmaEvent> m_diskDmaEvents;
    bool m_frameDigestEnabled = false;
    core::FrameDigest m_frameDigest;
    core::FrameDigest m_lastFrameDigest{0, 0, 0};
    uint64_t m_stopAtFrame = 0;
    bool m_inputCaptureEnabled = false;
    bool m_replaying = false;
    bool m_replayPending = false;
    core::FrameInput m_lastFrameInput;
    core::FrameInput m_replayInput;
    std::vector<core::KeyEvent> m_frameKeyEvents;
    // The host's input as it stood when a replay began, put back as it was when the replay ends.
    struct HostInput {
        int16_t mouseDeltaX = 0, mouseDeltaY = 0;
        bool mouseLeft = false, mouseRight = false, mouseMiddle = false;
        bool injectedMouseLeft = false, injectedMouseRight = false;
        std::unordered_set<int32_t> heldKeys;
        std::unordered_map<int32_t, uint64_t> injectedKeys;
        std::array<bool, 16> liveJoypad{};
        std::array<std::array<bool, 16>, 2> injectedJoypad{};
        std::vector<core::KeyEvent> frameKeyEvents;
    };
    HostInput m_inputBeforeReplay;
    // The input poll's part in capture and replay: true when a replay supplied the frame's input.
    bool PollReplayedInput();
    void SyncAudioTraceEnabled();
    bool m_audioTraceUser = false;
    bool m_audioTraceForCapture = false;
    bool m_audioTraceApplied = false;
    std::array<std::vector<uint8_t>, 4> m_audioTraceBuffers;
    std::array<int, 4> m_audioTraceCounts{};
    std::array<float, 600> m_perfHistory{};
    int m_perfHistoryHead = 0;
    int m_perfHistoryCount = 0;
    FrameCycleStats m_frameCycles;
    DemoPerformance m_demoPerformance;
    std::vector<DemoPerformance::IdleMark> m_demoIdleMarks;  // scratch, kept for its size

    void ResolveEntryPoints();
    void ResolveDebugExports();
    // Ends a serial line: logs it and matches it against the KPrintF traps.
    void OnSerialLine(const std::string& line);
    void InstallCallbacks();
    void RegisterPort0(bool log);
    bool ContentStart(const char* path, bool resetFloppyLed);
    void ResetPerContentRecords();
    bool WriteImageFile(const std::filesystem::path& path, const std::vector<uint8_t>& image, bool reportFailures);
    void RemoveTempDiskImage(std::string& path);
    std::filesystem::path TempFolder(std::string& error) const;
    void DeliverKey(bool down, int key);
    void TakeThumbnail(const void* data, unsigned width, unsigned height, size_t pitch);
    void UploadTexture(const void* data, unsigned width, unsigned height, size_t pitch);
    // True when the texture holds exactly this picture already; otherwise keeps a copy of it for the
    // next comparison (the caller uploads it).
    bool TextureHolds(const void* data, unsigned width, unsigned height, size_t pitch);
    void DeleteTexture();
    int64_t NowNs() const;

    std::unique_ptr<platform::SharedLibrary> m_library;
    // The core file this object holds (device and inode), counted among the files live objects hold:
    // a second object on the same file gets a copy of the library of its own, since a libretro core's
    // entry points reach one machine per copy.
    std::optional<std::pair<uint64_t, uint64_t>> m_heldCoreFile;
    std::unique_ptr<CoreFunctions> m_fn;
    SerialLineAssembler m_serialLines;
    SerialLineAssembler m_serialLinesAgain;  // the lines of time run again
    SerialPortHost m_serialHost;
    ParallelPortFile m_parallelFile;
    DriveBridge m_bridge;
    DriveBridge::Exports BridgeExports() const;
    int m_midiOut = -2;
    int m_midiIn = -1;
    std::unique_ptr<DiskControl> m_disk;
    std::unique_ptr<DebugExports> m_dbg;
    core::KprintfBreakpoints m_kprintfBreakpoints;
    core::KprintfStream m_kprintfStream;
    mutable bool m_kprintfBreak = false;
    bool m_serialLineStopApplied = false;  // what the core was last told (vsl_set_serial_line_stop)
    uint64_t m_kprintfHitCount = 0;
    mutable bool m_breakRequested = false;
    bool m_endBatch = false;
    mutable bool m_memwatchValid = false;
    mutable MemwatchHit m_memwatchHit;
    core::KprintfHit m_kprintfHit;
    bool m_kprintfHitExists = false;
    mutable bool m_kprintfHitUnconsumed = false;
    mutable std::vector<MemoryRegion> m_regionCache;
    // The writable host address of each cached region, in the same order (WriteMemory's alone).
    mutable std::vector<uint8_t*> m_regionWriteHosts;
    mutable uint64_t m_regionSignature = 0;
    mutable bool m_regionCacheValid = false;
    bool m_orlimarSupport = false;
    std::function<void(const std::string&)> m_onSerialLine;
    std::function<void(const std::string&)> m_onSerialLineAgain;
    bool m_serialRunInsideFrame = false;
    bool m_outputHeld = false;
    // The serial port's count of bytes sent (vsl_get_serial_sent) up to which the output was said.
    uint64_t m_serialSaidThrough = 0;
    bool m_coreLoaded = false;
    std::string m_startRefusal;
    // The loaded core's answer for a value of "puae_model".
    std::string LoadedCoreModelRefusal(const std::string& coreModel, int rtgMegabytes) const;
    bool m_gameLoaded = false;
    std::string m_coreVersion;
    int m_instanceId = 0;

    // Environment.
    std::string m_systemDirectory;
    std::string m_saveDirectory;
    bool m_saveDirectoryOwned = false;
    std::unordered_map<std::string, std::string> m_userVariables;
    std::unordered_map<std::string, std::string> m_sessionVariables;
    std::unordered_map<std::string, std::string> m_coreDefaults;
    std::map<std::string, CoreOptionDeclaration> m_optionDeclarations;
    bool m_variablesChanged = false;
    int m_floppySoundVolume = 20;
    std::string m_variableAnswer;
    int m_pixelFormat = 3;
    void (*m_keyboardCallback)(bool, unsigned, uint32_t, uint16_t) = nullptr;
    unsigned m_cd32DeviceId = 0;

    // Presets.
    AmigaModel m_selectedModel = AmigaModel::A500;
    VideoResolution m_videoResolution = VideoResolution::Lores;

    // Pacing and frames.
    std::function<int64_t()> m_clock;
    double m_coreFps = 50.0;
    double m_speedFactor = 1.0;
    int64_t m_lastUpdateTime = 0;
    double m_emulatedDebt = 0.0;
    double m_rateFactor = 1.0;
    uint64_t m_runUntilFrame = 0;
    mutable bool m_debugBreakSeen = false;
    uint64_t m_totalFrames = 0;
    FrameCountTimes m_frameCountTimes;
    uint64_t m_retroRunCalls = 0;
    uint32_t m_frameStart = 0;
    uint32_t m_prevFrameStart = 0;
    bool m_partialFrame = false;
    // The frame in progress was counted when a run that advances stopped inside it.
    bool m_frameCountedEarly = false;
    int m_partialFrameLine = 0;
    bool m_harvestSuppressed = false;
    float m_lastRunMs = 0.0f;
    float m_emulatorFps = 0.0f;
    int64_t m_fpsWindowStart = 0;
    uint32_t m_fpsWindowFrames = 0;
    std::function<void(uint64_t)> m_onFrameCompleted;
    std::function<void()> m_onMemoryWritten;
    std::function<void()> m_betweenBatchFrames;
    std::atomic<uint32_t> m_updateMaxMicros{0};
    std::atomic<uint64_t> m_updateTotalMicros{0};
    std::atomic<uint64_t> m_updateCalls{0};
    std::atomic<uint64_t> m_updateSlow{0};
    std::atomic<uint64_t> m_runCalls{0};
    std::atomic<uint64_t> m_completedFrames{0};
    std::atomic<uint64_t> m_discardEvents{0};
    std::atomic<uint64_t> m_discardedFrames{0};
    std::array<std::atomic<uint64_t>, 3> m_discardReasons{};

    // Sound.
    EmulatorAudio m_audio;
    double m_coreSampleRate = 44100.0;
    std::atomic<bool> m_forceSilent{false};

    // Picture.
    int m_frameWidth = 320;
    int m_frameHeight = 256;
    bool m_renderFrame = true;
    // The last completed frame ran without its picture (a frame of a batch no one looks at); the
    // core composes it when a picture is asked for (CaptureFrameRGBA).
    bool m_pictureBehind = false;
    uint64_t m_picturesDelivered = 0;
    unsigned m_videoTexture = 0;
    int m_textureWidth = 0;
    int m_textureHeight = 0;
    int m_textureFormat = 0;
    int m_textureType = 0;
    float m_displayAspect = 4.0f / 3.0f;
    uint64_t m_shownFrames = 0;
    uint64_t m_pictureUploads = 0;
    std::vector<uint8_t> m_texturePixels;  // what the texture holds, rows packed
    int m_texturePixelFormat = -1;
    bool m_thumbnailsEnabled = false;
    int m_thumbnailInterval = 10;
    int m_thumbnailCountdown = 0;
    uint64_t m_thumbnailSerial = 0;
    int m_thumbnailWidth = 0;
    int m_thumbnailHeight = 0;
    std::vector<uint8_t> m_thumbnailPixels;

    // Input.
    int16_t m_mouseDeltaX = 0;
    int16_t m_mouseDeltaY = 0;
    bool m_hostMouseLeft = false;
    bool m_hostMouseRight = false;
    bool m_hostMouseMiddle = false;
    bool m_injectedMouseLeft = false;
    bool m_injectedMouseRight = false;
    uint64_t m_injectedLeftUntil = 0;
    uint64_t m_injectedRightUntil = 0;
    std::unordered_set<int32_t> m_heldKeys;
    std::unordered_map<int32_t, uint64_t> m_injectedKeys;
    struct ScheduledKey {
        int key;
        uint64_t pressFrame;
        uint32_t frames;
    };
    std::vector<ScheduledKey> m_scheduledKeys;
    std::array<bool, 16> m_liveJoypad{};
    std::array<std::array<bool, 16>, 2> m_injectedJoypad{};
    std::array<bool, 2> m_joypadPortRegistered{};
    std::map<std::string, ControllerType> m_controllerTypesByName;
    ControllerType m_controllerType = ControllerType::Joystick;
    bool m_keyboardJoystickEnabled = false;
    std::array<bool, 16> m_keyboardJoyButtons{};
    GamepadReader m_gamepadReader;

    // Floppy drives.
    std::array<bool, 4> m_driveWriteProtect{true, true, true, true};
    std::array<int, 4> m_writeProtectRelapses{};
    bool m_writeProtectWarned = false;
    std::array<bool, 4> m_driveEnabled{true, true, false, false};
    std::string m_tempImagePath;
    std::string m_launchConfiguration;  // the UAE configuration the machine last started from
    std::vector<HardDriveLamp> m_hardDriveLamps;
    core::HostMountService m_hostMounts;
    std::filesystem::path m_cdImagePath;
    bool m_cdMachine = false;                 // decided when the machine started
    std::filesystem::path m_launchWorkspace;  // private (0700) folder of the generated configurations
    std::array<std::string, 4> m_driveImagePath;
    std::array<bool, 4> m_driveMotor{};
    std::array<bool, 4> m_driveWriting{};
    std::array<bool, 4> m_diskInserted{};
    bool m_driveStatusRefused = false;  // the core's drive status block was too small (logged once)
    std::string m_lastInsertError;
    std::array<bool, 4> m_coreWriteProtect{};
    std::array<int, 4> m_driveTrack{};
    bool m_floppyLed = false;
    bool m_floppyLedLatched = false;
    struct DiskWriteEvent {
        uint8_t drive;
        uint8_t reserved[3];
        int32_t track;
    };
    static_assert(sizeof(DiskWriteEvent) == 8);
    std::array<DiskWriteEvent, 64> m_diskWriteEvents{};
    int m_diskWriteEventCount = 0;
    std::vector<uint8_t> m_trackBuffer;
    DiskTrackWritten m_onDiskTrackWritten;
    uint64_t m_frameSession = 0;
};

}  // namespace vsl
