// Core loading, the environment callback, core variables and machine presets.

#include "emulator/AmigaEmulator.h"

#include "app/services/Logger.h"
#include "core/disk/import/PrivateTempDir.h"
#include "emulator/AmigaEmulatorCaptureState.h"
#include "emulator/AmigaEmulatorCore.h"
#include "emulator/AmigaEmulatorDebugExports.h"
#include "emulator/AmigaEmulatorStateCore.h"
#include "emulator/EmulatorOptionDefaults.h"
#include "platform/SharedLibrary.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>

namespace vsl {

using core::Logger;
using core::LogLevel;
namespace fs = std::filesystem;

AmigaEmulator* AmigaEmulator::s_instance = nullptr;

namespace {

int g_nextInstanceId = 0;

// How many live objects hold each core file, by device and inode.
std::mutex g_heldCoresMutex;
std::map<std::pair<uint64_t, uint64_t>, int> g_heldCores;
std::atomic<bool> g_coreVerboseLog{false};
thread_local std::string* t_coreErrors = nullptr;

bool IsMachineDerivedVariable(const std::string& key)
{
    static const std::unordered_set<std::string> kKeys = {
        "puae_model",   "puae_chip_memory",  "puae_slow_memory",     "puae_fast_memory",
        "puae_joyport", "puae_joyport_type", "puae_cd32pad_options", "puae_retropad_options",
    };
    return kKeys.count(key) != 0;
}

// The memory sizes the user chooses (the option table's keys, in steps of the key's unit) become the
// core's sizes in KiB; "auto" or anything else leaves the model's size.
std::optional<std::string> MemoryKilobytes(const std::string& key, const std::string& choice)
{
    if (choice.empty() || choice == "auto") return std::nullopt;
    const int unitKb = key == "puae_chip_memory" ? 512 : key == "puae_slow_memory" ? 256 : 1024;
    int steps = 0;
    for (const char c : choice) {
        if (c < '0' || c > '9' || steps > 1000) return std::nullopt;
        steps = steps * 10 + (c - '0');
    }
    return std::to_string(steps * unitKb);
}

template <typename Fn>
void Resolve(const platform::SharedLibrary& library, Fn& slot, const char* name)
{
    slot = library.Function<Fn>(name);
}

}  // namespace

AmigaEmulator::AmigaEmulator()
    : m_fn(std::make_unique<CoreFunctions>()), m_disk(std::make_unique<DiskControl>()),
      m_dbg(std::make_unique<DebugExports>()), m_instanceId(g_nextInstanceId++)
{
    m_capture = std::make_unique<CaptureState>();
    m_audio.SetTap(&m_capture->deviceTap);
    for (auto& reason : m_discardReasons) reason = 0;
    m_serialLines.lineEnded = [this](const std::string& line) { OnSerialLine(line); };
    m_serialLinesAgain.lineEnded = [this](const std::string& line) {
        if (m_onSerialLineAgain) m_onSerialLineAgain(line);
    };
    m_clock = [] {
        return static_cast<int64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    m_fpsWindowStart = NowNs();
    s_instance = this;
}

AmigaEmulator::~AmigaEmulator()
{
    ShutdownAudio();
    StopAllAudioRecording();
    UnloadCore();
    // The machine has ended: what it wrote to a compressed hard-disk image goes back into it.
    std::string packError;
    m_hostMounts.WritePackedImagesBack(packError);
    if (m_saveDirectoryOwned && !m_saveDirectory.empty()) {
        std::error_code error;
        const fs::path dir(m_saveDirectory);
        if (dir.filename().string().rfind("vsl_puae_session_", 0) == 0) {
            fs::remove_all(dir, error);
            if (error) {
                Logger::Log(LogLevel::Warning, "Emulator: could not remove session save directory '{}': {}",
                            m_saveDirectory, error.message());
            }
        } else {
            Logger::Log(LogLevel::Warning, "Emulator: refusing to remove unexpected save directory '{}'",
                        m_saveDirectory);
        }
    }
    if (s_instance == this) s_instance = nullptr;
}

std::string AmigaEmulator::GetDefaultCorePath()
{
    return "./emulation/puae_libretro.so";
}

bool AmigaEmulator::VerifyCore(const std::string& path, std::string& error)
{
    platform::SharedLibrary library;
    std::string loaderError;
    if (!library.Open(path, loaderError)) {
        error = "Could not open emulator core '" + path + "'";
        return false;
    }
    std::string missing;
    for (const char* name : kRequiredCoreSymbols) {
        if (library.HasSymbol(name)) continue;
        if (!missing.empty()) missing += ", ";
        missing += name;
    }
    library.Close();
    if (!missing.empty()) {
        error = "Emulator core '" + path + "' is not the required patched PuAE fork (missing symbols: " + missing +
                "). Rebuild the core with scripts/build_puae.";
        return false;
    }
    return true;
}

namespace {

using ModelRefusalFn = int (*)(const char*, char*, int);
using MachineRefusalFn = int (*)(const char*, int, char*, int);

// The core's answer for the model with an RTG card of rtgMegabytes; a core that cannot be asked
// about the card is asked about the model alone.
std::string AskModelRefusal(ModelRefusalFn askModel, MachineRefusalFn askMachine, const std::string& coreModel,
                            int rtgMegabytes)
{
    std::array<char, 512> text{};
    int length = 0;
    if (askMachine != nullptr) {
        length = askMachine(coreModel.c_str(), rtgMegabytes, text.data(), int(text.size()));
    } else if (askModel != nullptr) {
        length = askModel(coreModel.c_str(), text.data(), int(text.size()));
    }
    if (length <= 0) return {};
    text.back() = '\0';
    // The core names the models by its own names: the user reads those of the lists.
    return WithListedModelNames(text.data());
}

}  // namespace

int AmigaEmulator::RtgBoardMegabytes(AmigaModel model)
{
    return model == AmigaModel::A4040RTG ? 8 : 0;
}

std::string AmigaEmulator::ProbeModelRefusal(const std::string& path, AmigaModel model)
{
    // Menus ask every frame: the library is opened once per file version, not per question.
    struct Entry {
        int64_t modified = 0;
        uint64_t size = 0;
        std::unordered_map<int, std::string> refusals;  // by preset
    };
    static std::mutex mutex;
    static std::unordered_map<std::string, Entry> known;
    struct stat file {};
    if (path.empty() || ::stat(path.c_str(), &file) != 0) return {};
    const int64_t modified = int64_t(file.st_mtim.tv_sec) * 1000000000 + file.st_mtim.tv_nsec;
    std::lock_guard lock(mutex);
    Entry& entry = known[path];
    if (entry.modified != modified || entry.size != uint64_t(file.st_size)) {
        entry = Entry{modified, uint64_t(file.st_size), {}};
        platform::SharedLibrary library;
        std::string loaderError;
        if (library.Open(path, loaderError)) {
            const auto askModel = library.Function<ModelRefusalFn>("vsl_get_model_refusal");
            const auto askMachine = library.Function<MachineRefusalFn>("vsl_get_machine_refusal");
            for (const AmigaModelInfo& info : GetAllAmigaModels()) {
                entry.refusals[static_cast<int>(info.model)] =
                    AskModelRefusal(askModel, askMachine, info.coreModel, RtgBoardMegabytes(info.model));
            }
        }
    }
    const auto it = entry.refusals.find(static_cast<int>(model));
    return it != entry.refusals.end() ? it->second : std::string();
}

std::string AmigaEmulator::ModelRefusal(AmigaModel model, const std::string& path) const
{
    if (!m_coreLoaded) return ProbeModelRefusal(path, model);
    return LoadedCoreModelRefusal(GetAmigaModelInfo(model).coreModel, RtgBoardMegabytes(model));
}

std::string AmigaEmulator::LoadedCoreModelRefusal(const std::string& coreModel, int rtgMegabytes) const
{
    if (!m_coreLoaded || (coreModel.empty() && rtgMegabytes <= 0)) return {};
    return AskModelRefusal(m_fn->vsl_get_model_refusal, m_fn->vsl_get_machine_refusal, coreModel, rtgMegabytes);
}

std::string AmigaEmulator::ProbeVersion(const std::string& path)
{
    platform::SharedLibrary library;
    std::string loaderError;
    if (!library.Open(path, loaderError)) return {};
    auto getVersion = library.Function<const char* (*)()>("vsl_get_version");
    if (!getVersion) return {};
    const char* text = getVersion();
    return text ? std::string(text) : std::string();
}

void AmigaEmulator::SetCoreLogVerbose(bool on)
{
    g_coreVerboseLog = on;
}

bool AmigaEmulator::IsCoreLogVerbose()
{
    return g_coreVerboseLog.load();
}

void AmigaEmulator::CoreLog(int level, const char* format, ...)
{
    if (format == nullptr) return;
    if (level <= 1 && !g_coreVerboseLog.load()) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    size_t length = std::strlen(buffer);
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) buffer[--length] = '\0';
    if (length == 0) return;
    const LogLevel mapped = level == 2 ? LogLevel::Warning : level == 3 ? LogLevel::Error : LogLevel::Info;
    Logger::Log(mapped, "PuAE: {}", buffer);
    if (level == 3 && t_coreErrors != nullptr)
        *t_coreErrors += (t_coreErrors->empty() ? "" : " ") + std::string(buffer);
}

void AmigaEmulator::CollectCoreErrors(std::string* sink)
{
    t_coreErrors = sink;
}

void AmigaEmulator::ResolveEntryPoints()
{
    const platform::SharedLibrary& lib = *m_library;
    CoreFunctions& f = *m_fn;
    Resolve(lib, f.retro_init, "retro_init");
    Resolve(lib, f.retro_deinit, "retro_deinit");
    Resolve(lib, f.retro_get_system_av_info, "retro_get_system_av_info");
    Resolve(lib, f.retro_set_environment, "retro_set_environment");
    Resolve(lib, f.retro_set_video_refresh, "retro_set_video_refresh");
    Resolve(lib, f.retro_set_audio_sample, "retro_set_audio_sample");
    Resolve(lib, f.retro_set_audio_sample_batch, "retro_set_audio_sample_batch");
    Resolve(lib, f.retro_set_input_poll, "retro_set_input_poll");
    Resolve(lib, f.retro_set_input_state, "retro_set_input_state");
    Resolve(lib, f.retro_set_controller_port_device, "retro_set_controller_port_device");
    Resolve(lib, f.retro_load_game, "retro_load_game");
    Resolve(lib, f.retro_run, "retro_run");
    Resolve(lib, f.retro_unload_game, "retro_unload_game");
}

void AmigaEmulator::InstallCallbacks()
{
    CoreFunctions& f = *m_fn;
    f.retro_set_environment(&AmigaEmulator::EnvironmentCallback);
    f.retro_set_video_refresh(&AmigaEmulator::VideoRefreshCallback);
    f.retro_set_audio_sample(&AmigaEmulator::AudioSampleCallback);
    f.retro_set_audio_sample_batch(&AmigaEmulator::AudioSampleBatchCallback);
    f.retro_set_input_poll(&AmigaEmulator::InputPollCallback);
    f.retro_set_input_state(&AmigaEmulator::InputStateCallback);
}

void AmigaEmulator::RegisterPort0(bool log)
{
    if (!m_fn->retro_set_controller_port_device) return;
    unsigned device = 1;
    if (m_controllerType == ControllerType::Cd32Pad) device = m_cd32DeviceId != 0 ? m_cd32DeviceId : 0x101;
    if (log) {
        // What the machine has in its port: the CD32 pad's id only matters when that pad is chosen.
        if (m_controllerType == ControllerType::Cd32Pad) {
            Logger::Log(LogLevel::Info, "Emulator: LoadCore: controller port 0 holds a CD32 pad (device {})", device);
        } else {
            Logger::Log(LogLevel::Info, "Emulator: LoadCore: controller port 0 holds a joystick (device {})", device);
        }
    }
    m_fn->retro_set_controller_port_device(0, device);
    m_joypadPortRegistered = {true, false};
}

bool AmigaEmulator::LoadCore(const std::string& path)
{
    ScopedInstance scope(this);
    if (m_library) UnloadCore();

    auto library = std::make_unique<platform::SharedLibrary>();
    std::string loaderError;
    struct stat file {};
    std::optional<std::pair<uint64_t, uint64_t>> key;
    if (::stat(path.c_str(), &file) == 0) key = std::make_pair(uint64_t(file.st_dev), uint64_t(file.st_ino));
    {
        std::lock_guard<std::mutex> lock(g_heldCoresMutex);
        const bool shared = key && g_heldCores[*key] > 0;
        const bool opened = shared ? library->OpenSeparate(path, loaderError) : library->Open(path, loaderError);
        if (!opened) {
            if (shared)
                Logger::Log(LogLevel::Error, "Emulator: a second copy of the core could not be loaded: {}",
                            loaderError);
            return false;
        }
        if (key) ++g_heldCores[*key];
    }
    m_heldCoreFile = key;
    m_library = std::move(library);
    *m_fn = CoreFunctions{};
    m_serialLines.Clear();
    m_serialLinesAgain.Clear();
    m_serialSaidThrough = 0;
    ResolveEntryPoints();
    // A core loaded afresh starts with its line stops off, whatever the core before was told.
    m_serialLineStopApplied = false;
    if (m_fn->vsl_set_serial_line_stop) m_fn->vsl_set_serial_line_stop(0);

    const CoreFunctions& f = *m_fn;
    if (!f.retro_init || !f.retro_run || !f.retro_set_environment || !f.retro_set_video_refresh ||
        !f.retro_set_audio_sample || !f.retro_set_audio_sample_batch || !f.retro_set_input_poll ||
        !f.retro_set_input_state) {
        Logger::Log(LogLevel::Error, "Emulator: Failed to load required symbols from core.");
        UnloadCore();
        return false;
    }

    *m_disk = DiskControl{};
    InstallCallbacks();
    f.retro_init();
    RegisterPort0(true);
    m_variablesChanged = true;

    CoreFunctions& slots = *m_fn;
    const platform::SharedLibrary& lib = *m_library;
    Resolve(lib, slots.vsl_get_version, "vsl_get_version");
    Resolve(lib, slots.vsl_get_frame_start_cycles, "vsl_get_frame_start_cycles");
    Resolve(lib, slots.vsl_get_beampos, "vsl_get_beampos");
    Resolve(lib, slots.vsl_get_bplpt_events, "vsl_get_bplpt_events");
    Resolve(lib, slots.vsl_get_sprpt_events, "vsl_get_sprpt_events");
    Resolve(lib, slots.vsl_get_blit_events, "vsl_get_blit_events");
    Resolve(lib, slots.vsl_get_copper_events, "vsl_get_copper_events");
    Resolve(lib, slots.vsl_get_cpu_trace, "vsl_get_cpu_trace");
    Resolve(lib, slots.vsl_drain_serial_output, "vsl_drain_serial_output");
    Resolve(lib, slots.vsl_get_serial_sent, "vsl_get_serial_sent");
    Resolve(lib, slots.vsl_get_bus_resets, "vsl_get_bus_resets");
    Resolve(lib, slots.vsl_get_cpu_faults, "vsl_get_cpu_faults");
    Resolve(lib, slots.vsl_set_parallel_capture, "vsl_set_parallel_capture");
    Resolve(lib, slots.vsl_drain_parallel_output, "vsl_drain_parallel_output");
    Resolve(lib, slots.vsl_get_oneshot_breakpoint_status, "vsl_get_oneshot_breakpoint_status");
    Resolve(lib, slots.vsl_get_debug_break_pending, "vsl_get_debug_break_pending");
    Resolve(lib, slots.vsl_arm_debug, "vsl_arm_debug");
    Resolve(lib, slots.vsl_set_serial_line_stop, "vsl_set_serial_line_stop");
    Resolve(lib, slots.vsl_take_serial_line_stop, "vsl_take_serial_line_stop");
    Resolve(lib, slots.vsl_redraw_frame, "vsl_redraw_frame");
    Resolve(lib, slots.vsl_set_picture_wanted, "vsl_set_picture_wanted");
    Resolve(lib, slots.vsl_set_audio_channel_mask, "vsl_set_audio_channel_mask");
    Resolve(lib, slots.vsl_get_audio_channel_mask, "vsl_get_audio_channel_mask");
    Resolve(lib, slots.vsl_get_disk_write_events, "vsl_get_disk_write_events");
    Resolve(lib, slots.vsl_clear_disk_write_events, "vsl_clear_disk_write_events");
    Resolve(lib, slots.vsl_read_disk_track, "vsl_read_disk_track");
    Resolve(lib, slots.vsl_set_floppy_write_protect, "vsl_set_floppy_write_protect");
    Resolve(lib, slots.vsl_get_floppy_write_protect, "vsl_get_floppy_write_protect");
    Resolve(lib, slots.vsl_identify_rom, "vsl_identify_rom");
    Resolve(lib, slots.vsl_get_hard_drive_activity, "vsl_get_hard_drive_activity");
    Resolve(lib, slots.vsl_get_hard_drive_refusal, "vsl_get_hard_drive_refusal");
    Resolve(lib, slots.vsl_cd_insert, "vsl_cd_insert");
    Resolve(lib, slots.vsl_cd_eject, "vsl_cd_eject");
    Resolve(lib, slots.vsl_cd_get_image, "vsl_cd_get_image");
    Resolve(lib, slots.vsl_get_model_refusal, "vsl_get_model_refusal");
    Resolve(lib, slots.vsl_get_machine_refusal, "vsl_get_machine_refusal");
    slots.gui_data = static_cast<const uint8_t*>(lib.Symbol("gui_data"));
    ResolveDebugExports();
    slots.gui_data_size = lib.SymbolSize("gui_data");

    if (!slots.vsl_get_version || !slots.vsl_get_frame_start_cycles || !slots.vsl_get_bplpt_events ||
        !slots.vsl_get_sprpt_events || !slots.vsl_get_blit_events || !slots.vsl_get_copper_events ||
        !slots.vsl_get_cpu_trace || !slots.vsl_drain_serial_output) {
        Logger::Log(LogLevel::Error,
                    "Emulator: core '{}' is not the required patched PuAE fork (missing vsl_* symbols).", path);
        UnloadCore();
        return false;
    }
    const char* version = slots.vsl_get_version();
    m_coreVersion = version ? version : "";
    Logger::Log(LogLevel::Info, "Emulator: PuAE VSL version: {}", m_coreVersion);
    m_coreLoaded = true;
    ResolveStateExports();
    m_writeProtectWarned = false;
    m_bridge.ApplyPending(BridgeExports());
    return true;
}

void AmigaEmulator::UnloadCore()
{
    ScopedInstance scope(this);
    ClearInjectedMouseButtons();
    EndVideoCapture("");
    if (m_coreLoaded) {
        ShutdownBridgeDrives();
        m_bridge.Forget();
        if (m_fn->vsl_drain_serial_output) {
            uint8_t buffer[4096];
            for (int i = 0; i < 64 && m_fn->vsl_drain_serial_output(buffer, sizeof buffer) > 0; ++i) {}
        }
        if (m_gameLoaded && m_fn->retro_unload_game) m_fn->retro_unload_game();
        if (m_fn->retro_deinit) m_fn->retro_deinit();
        m_coreLoaded = false;
        m_gameLoaded = false;
        m_diskWriteEventCount = 0;
        m_frameStart = 0;
        m_prevFrameStart = 0;
        m_partialFrame = false;
        DeleteTexture();
    }
    ResetDemoPerformance();
    m_gameLoaded = false;
    if (m_hostMounts.effectiveProfile) m_hostMounts.ClearEffective();
    *m_fn = CoreFunctions{};
    *m_disk = DiskControl{};
    *m_dbg = DebugExports{};
    m_regionCacheValid = false;
    if (m_stateFn) *m_stateFn = StateFunctions{};
    m_stateCaptureEnabled = false;
    m_frameStartStateTag = 0;
    m_keyboardCallback = nullptr;
    if (m_library) m_library->Close();
    m_library.reset();
    if (m_heldCoreFile) {
        std::lock_guard<std::mutex> lock(g_heldCoresMutex);
        if (--g_heldCores[*m_heldCoreFile] <= 0) g_heldCores.erase(*m_heldCoreFile);
        m_heldCoreFile.reset();
    }
    m_writeProtectRelapses = {};
    m_writeProtectWarned = false;
    RemoveTempDiskImage(m_tempImagePath);
    for (auto& path : m_driveImagePath) RemoveTempDiskImage(path);
}

bool AmigaEmulator::ReinitCore()
{
    if (!m_coreLoaded || !m_library || !m_fn->retro_init || !m_fn->retro_deinit) return false;
    ScopedInstance scope(this);
    ShutdownBridgeDrives();
    if (m_gameLoaded && m_fn->retro_unload_game) m_fn->retro_unload_game();
    m_gameLoaded = false;
    m_fn->retro_deinit();
    *m_disk = DiskControl{};
    InstallCallbacks();
    m_fn->retro_init();
    RegisterPort0(false);
    m_bridge.ApplyPending(BridgeExports());
    m_variablesChanged = true;
    // The core started again forgot every switch it was given.
    PushFrontendSwitches();
    return true;
}

// --- Environment -------------------------------------------------------------------------------

bool AmigaEmulator::EnvironmentCallback(unsigned cmd, void* data)
{
    AmigaEmulator* self = s_instance;
    if (self == nullptr) return false;
    namespace retro = builtin::retro;
    switch (cmd & 0xFFFF) {
    case retro::kEnvGetCanDupe:
        if (data) *static_cast<bool*>(data) = true;
        return true;
    case 6:
    case 8:
    case 60: return true;
    case retro::kEnvGetSystemDirectory:
        if (data) *static_cast<const char**>(data) = self->m_systemDirectory.c_str();
        return true;
    case retro::kEnvSetPixelFormat: {
        if (!data) return false;
        const unsigned format = *static_cast<const unsigned*>(data);
        if (format > 2) return false;
        self->m_pixelFormat = static_cast<int>(format);
        return true;
    }
    case retro::kEnvSetKeyboardCallback:
        if (data) self->m_keyboardCallback = static_cast<const retro_keyboard_callback*>(data)->callback;
        return true;
    case retro::kEnvSetDiskControlInterface:
        if (data) {
            self->m_disk->basic = *static_cast<const retro_disk_control_callback*>(data);
            self->m_disk->haveBasic = true;
        }
        return true;
    case retro::kEnvGetVariable: {
        auto* variable = static_cast<retro_variable*>(data);
        if (!variable || !variable->key) return false;
        self->m_variableAnswer = self->ResolveCoreVariable(variable->key);
        if (self->m_variableAnswer.empty()) return false;
        variable->value = self->m_variableAnswer.c_str();
        return true;
    }
    case retro::kEnvSetVariables: {
        const auto* variables = static_cast<const retro_variable*>(data);
        // A core declares a bounded number of options; the bound keeps a missing terminator harmless.
        for (int i = 0; variables && i < 4096 && variables[i].key && variables[i].value; ++i) {
            const std::string key = variables[i].key;
            const std::string value = variables[i].value;
            const size_t semicolon = value.find(';');
            if (value.empty() || semicolon == std::string::npos) continue;
            std::string rest = value.substr(semicolon + 1);
            const size_t first = rest.find_first_not_of(' ');
            if (first != std::string::npos) rest = rest.substr(first);
            CoreOptionDeclaration declaration;
            size_t start = 0;
            while (true) {
                const size_t bar = rest.find('|', start);
                declaration.values.push_back(
                    rest.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
                if (bar == std::string::npos) break;
                start = bar + 1;
            }
            declaration.defaultValue = declaration.values.front();
            if (!IsMachineDerivedVariable(key) && core::ProgramOptionDefault(key).empty()) {
                self->m_coreDefaults[key] = declaration.defaultValue;
            }
            self->m_optionDeclarations[key] = std::move(declaration);
        }
        self->m_variablesChanged = true;
        return true;
    }
    case retro::kEnvGetVariableUpdate:
        if (data) {
            *static_cast<bool*>(data) = self->m_variablesChanged;
            self->m_variablesChanged = false;
        }
        return true;
    case retro::kEnvGetLogInterface:
        if (data) {
            static_cast<retro_log_callback*>(data)->log = reinterpret_cast<retro_log_printf_t>(&AmigaEmulator::CoreLog);
        }
        return true;
    case retro::kEnvGetSaveDirectory:
        if (data) *static_cast<const char**>(data) = self->m_saveDirectory.c_str();
        return true;
    case retro::kEnvSetControllerInfo: {
        const auto* info = static_cast<const retro_controller_info*>(data);
        if (info && info->types) {
            // A core describes a handful of device types per port; the bound guards a bad count.
            for (unsigned i = 0; i < info->num_types && i < 64; ++i) {
                const char* desc = info->types[i].desc;
                if (desc && std::strstr(desc, "CD32")) {
                    self->m_cd32DeviceId = info->types[i].id;
                    break;
                }
            }
            // Only a machine with the CD32 pad in its port has a use for the id.
            if (self->m_controllerType == ControllerType::Cd32Pad) {
                Logger::Log(LogLevel::Info, "Emulator: Controller info: CD32 device ID={}", self->m_cd32DeviceId);
            }
        }
        return true;
    }
    case retro::kEnvGetLedInterface & 0xFFFF:
        if (data) static_cast<retro_led_interface*>(data)->set_led_state = &AmigaEmulator::LedStateCallback;
        return true;
    case retro::kEnvGetCoreOptionsVersion:
        if (data) *static_cast<unsigned*>(data) = 0;
        return true;
    case retro::kEnvGetDiskControlInterfaceVersion:
        if (data) *static_cast<unsigned*>(data) = 1;
        return true;
    case retro::kEnvSetDiskControlExtInterface:
        if (data) {
            self->m_disk->extended = *static_cast<const retro_disk_control_ext_callback*>(data);
            self->m_disk->haveExtended = true;
        }
        return true;
    default: return false;
    }
}

std::string AmigaEmulator::ResolveCoreVariable(const std::string& key) const
{
    if (auto it = m_sessionVariables.find(key); it != m_sessionVariables.end()) return it->second;
    if (auto it = m_userVariables.find(key); it != m_userVariables.end()) return it->second;
    if (IsMachineDerivedVariable(key)) {
        const AmigaModelInfo& row = GetAmigaModelInfo(m_selectedModel);
        static const std::unordered_map<std::string, std::string> kChosenSize = {
            {"puae_chip_memory", "puae_chipmem_size"},
            {"puae_slow_memory", "puae_bogomem_size"},
            {"puae_fast_memory", "puae_fastmem_size"},
        };
        if (const auto size = kChosenSize.find(key); size != kChosenSize.end()) {
            const std::string choice = ResolveCoreVariable(size->second);
            if (std::optional<std::string> kilobytes = MemoryKilobytes(key, choice)) return *kilobytes;
        }
        if (key == "puae_model") return row.coreModel;
        if (key == "puae_chip_memory") return row.chipKb;
        if (key == "puae_slow_memory") return row.slowKb;
        if (key == "puae_fast_memory") return row.fastKb;
        if (key == "puae_joyport" || key == "puae_joyport_type") {
            return m_controllerType == ControllerType::Cd32Pad ? "cd32pad" : "joystick";
        }
        return "disabled";
    }
    const std::string_view own = core::ProgramOptionDefault(key);
    if (!own.empty()) return std::string(own);
    if (auto it = m_coreDefaults.find(key); it != m_coreDefaults.end()) return it->second;
    return {};
}

void AmigaEmulator::SetUserVariable(const std::string& key, const std::string& value)
{
    m_userVariables[key] = value;
    m_variablesChanged = true;
}

void AmigaEmulator::SetFloppySoundVolume(int volume)
{
    const int audible = std::clamp(volume, 0, 100);
    if (volume > 0) m_floppySoundVolume = audible;
    m_userVariables["puae_floppy_sound"] = std::to_string(100 - audible);
    m_userVariables.try_emplace("puae_floppy_sound_type", "internal");
    m_variablesChanged = true;
}

int AmigaEmulator::GetFloppySoundVolume() const
{
    const std::string value = ResolveCoreVariable("puae_floppy_sound");
    if (value.empty()) return m_floppySoundVolume;
    long attenuation = 0;
    try {
        attenuation = std::stol(value);
    } catch (const std::exception&) {
        return m_floppySoundVolume;
    }
    if (attenuation > 100) return 0;
    return int(std::min<long>(100 - attenuation, 100));
}

void AmigaEmulator::ClearUserVariable(const std::string& key)
{
    m_userVariables.erase(key);
    m_variablesChanged = true;
}

void AmigaEmulator::ClearAllUserVariables()
{
    m_userVariables.clear();
    m_variablesChanged = true;
}

void AmigaEmulator::SetUserVariables(const std::unordered_map<std::string, std::string>& variables)
{
    if (&variables != &m_userVariables) m_userVariables = variables;
    m_variablesChanged = true;
}

void AmigaEmulator::SetSessionVariable(const std::string& key, const std::string& value)
{
    if (value.empty()) {
        m_sessionVariables.erase(key);
    } else {
        m_sessionVariables[key] = value;
    }
    m_variablesChanged = true;
}

void AmigaEmulator::SetSystemDirectory(const std::string& dir)
{
    m_systemDirectory = dir;
    if (m_saveDirectoryOwned && !m_saveDirectory.empty()) return;
    // The core's save folder lives in the process's private temporary folder, one per object, so
    // two frontends never share one and no other user can place files into it.
    std::string error;
    const std::optional<fs::path> base = core::PrivateTempDir::Folder(error);
    if (base) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const long long stamp = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
        for (int attempt = 0; attempt < 4; ++attempt) {
            const fs::path candidate = *base / ("vsl_puae_session_" + std::to_string(stamp) + "_" +
                                                std::to_string(m_instanceId) + "_" + std::to_string(attempt));
            std::error_code ec;
            if (fs::create_directory(candidate, ec)) {
                m_saveDirectory = candidate.string();
                m_saveDirectoryOwned = true;
                return;
            }
            if (ec) break;
        }
    }
    m_saveDirectory = dir;
    Logger::Log(LogLevel::Warning, "Emulator: could not create an isolated PuAE save directory; using '{}'", dir);
}

// --- Machine presets ---------------------------------------------------------------------------------

void AmigaEmulator::SetModel(AmigaModel model)
{
    m_selectedModel = model;
    m_variablesChanged = true;
}

bool AmigaEmulator::SelectModelPreset(AmigaModel model)
{
    m_selectedModel = model;
    for (const char* key : {"puae_model", "puae_chip_memory", "puae_slow_memory", "puae_fast_memory"}) {
        m_userVariables.erase(key);
    }
    m_userVariables["puae_cpu_model"] = "auto";
    m_userVariables["puae_fpu_model"] = "auto";
    for (const char* key : {"puae_chipset", "puae_chipset_compatible", "puae_agnus_model", "puae_agnus_size",
                            "puae_denise_model", "puae_mmu_model"}) {
        m_userVariables[key] = "auto";
    }
    struct Row {
        const char* kickstart;
        const char* chip;
        const char* bogo;
        const char* fast;
    };
    Row row{"kick34005.A500", "1", "2", "0"};
    switch (model) {
    case AmigaModel::A500OG: row = {"kick34005.A500", "1", "0", "0"}; break;
    case AmigaModel::A500:
    case AmigaModel::A2000OG: row = {"kick34005.A500", "1", "2", "0"}; break;
    case AmigaModel::A500Plus:
    case AmigaModel::A2000: row = {"kick37175.A500", "2", "0", "0"}; break;
    case AmigaModel::A600: row = {"kick37350.A600", "4", "0", "8"}; break;
    case AmigaModel::A1200OG: row = {"kick40068.A1200", "4", "0", "0"}; break;
    case AmigaModel::A1200: row = {"kick40068.A1200", "4", "0", "8"}; break;
    case AmigaModel::A4030:
    case AmigaModel::A4040:
    case AmigaModel::A4040RTG: row = {"kick40068.A4000", "4", "0", "8"}; break;
    case AmigaModel::CDTV: row = {"kick34005.A500", "2", "0", "0"}; break;
    case AmigaModel::CD32: row = {"kick40060.CD32", "4", "0", "0"}; break;
    case AmigaModel::CD32FR: row = {"kick40060.CD32", "4", "0", "8"}; break;
    }
    m_userVariables["puae_kickstart"] = row.kickstart;
    m_userVariables["puae_chipmem_size"] = row.chip;
    m_userVariables["puae_bogomem_size"] = row.bogo;
    m_userVariables["puae_fastmem_size"] = row.fast;
    m_userVariables["puae_z3mem_size"] = "auto";
    m_userVariables["puae_gfxcard_size"] = std::to_string(RtgBoardMegabytes(model));
    m_userVariables["puae_gfxcard_type"] = "ZorroIII";
    m_variablesChanged = true;
    if (m_coreLoaded) return ReinitCore();
    return true;
}

void AmigaEmulator::SetVideoResolution(VideoResolution resolution)
{
    m_videoResolution = resolution;
    m_userVariables["puae_video_resolution"] = resolution == VideoResolution::Hires        ? "hires"
                                               : resolution == VideoResolution::Superhires ? "superhires"
                                                                                           : "lores";
    m_userVariables["puae_video_vresolution"] = resolution == VideoResolution::Lores ? "single" : "double";
    m_variablesChanged = true;
}

AmigaEmulator::VideoResolution AmigaEmulator::GetVideoResolution() const
{
    const std::string value = ResolveCoreVariable("puae_video_resolution");
    if (value == "lores") return VideoResolution::Lores;
    if (value == "hires") return VideoResolution::Hires;
    if (value == "superhires") return VideoResolution::Superhires;
    return m_videoResolution;
}

int64_t AmigaEmulator::NowNs() const
{
    return m_clock();
}

void AmigaEmulator::SetClock(std::function<int64_t()> clock)
{
    if (clock) m_clock = std::move(clock);
}

}  // namespace vsl
