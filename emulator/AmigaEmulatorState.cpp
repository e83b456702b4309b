// Save states of the running machine, the frame-start state, the shadow of the custom registers
// after a load, and the RAM digest.

#include "app/services/Logger.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaEmulatorCore.h"
#include "emulator/AmigaEmulatorStateCore.h"
#include "emulator/SaveStateExtraction.h"
#include "platform/SharedLibrary.h"

#include <cstdlib>
#include <cstring>

namespace vsl {

using core::Logger;
using core::LogLevel;

namespace {

// The bank records' fields the digest reads (the core's memory bank layout).
constexpr size_t kBankHostBase = 64;
constexpr size_t kBankStart = 136;
constexpr size_t kBankAllocated = 140;
constexpr size_t kBankSize = 184;

template <typename Fn>
void Resolve(const platform::SharedLibrary& library, Fn& slot, const char* name)
{
    slot = library.Function<Fn>(name);
}

}  // namespace

void AmigaEmulator::ResolveStateExports()
{
    if (!m_stateFn) m_stateFn = std::make_unique<StateFunctions>();
    *m_stateFn = StateFunctions{};
    if (!m_library) return;
    const platform::SharedLibrary& lib = *m_library;
    StateFunctions& f = *m_stateFn;
    Resolve(lib, f.retro_serialize_size, "retro_serialize_size");
    Resolve(lib, f.retro_serialize, "retro_serialize");
    Resolve(lib, f.retro_unserialize, "retro_unserialize");
    Resolve(lib, f.vsl_unserialize_moved_folders, "vsl_unserialize_moved_folders");
    Resolve(lib, f.vsl_get_state_error, "vsl_get_state_error");
    Resolve(lib, f.vsl_set_state_capture, "vsl_set_state_capture");
    Resolve(lib, f.vsl_get_frame_start_state, "vsl_get_frame_start_state");
    Resolve(lib, f.vsl_peek_frame_start_state, "vsl_peek_frame_start_state");
    Resolve(lib, f.vsl_get_frame_start_changes, "vsl_get_frame_start_changes");
    Resolve(lib, f.vsl_note_memory_written, "vsl_note_memory_written");
    Resolve(lib, f.vsl_set_state_capture_check, "vsl_set_state_capture_check");
    Resolve(lib, f.vsl_get_state_capture_check, "vsl_get_state_capture_check");
    Resolve(lib, f.vsl_restore_frame_start, "vsl_restore_frame_start");
    Resolve(lib, f.vsl_keep_replay_point, "vsl_keep_replay_point");
    Resolve(lib, f.vsl_restore_replay_point, "vsl_restore_replay_point");
    Resolve(lib, f.vsl_peek_replay_point, "vsl_peek_replay_point");
    Resolve(lib, f.vsl_prepare_replay_point, "vsl_prepare_replay_point");
    // VSL_CHECK_WRITTEN_PAGES=1 checks every capture from the start, as the core itself does when it
    // sees the variable at its load.
    const char* check = std::getenv("VSL_CHECK_WRITTEN_PAGES");
    if (check != nullptr && std::strcmp(check, "1") == 0) m_stateCaptureCheck = true;
    if (f.vsl_set_state_capture_check && m_stateCaptureCheck) {
        ScopedInstance scope(this);
        f.vsl_set_state_capture_check(1);
    }
    f.custom_storage = static_cast<uint16_t*>(lib.Symbol("custom_storage"));
    Resolve(lib, f.vsl_get_sprpt_color_snaps, "vsl_get_sprpt_color_snaps");
    Resolve(lib, f.vsl_get_idle_events, "vsl_get_idle_events");
    Resolve(lib, f.vsl_get_reg_write_events, "vsl_get_reg_write_events");
    Resolve(lib, f.vsl_get_blit_data, "vsl_get_blit_data");
    Resolve(lib, f.vsl_set_blit_data_enabled, "vsl_set_blit_data_enabled");
    Resolve(lib, f.vsl_get_blit_data_enabled, "vsl_get_blit_data_enabled");
    Resolve(lib, f.vsl_set_cpu_trace_enabled, "vsl_set_cpu_trace_enabled");
    Resolve(lib, f.vsl_get_disk_dma_payload, "vsl_get_disk_dma_payload");
    Resolve(lib, f.vsl_set_debug_dma, "vsl_set_debug_dma");
    Resolve(lib, f.vsl_get_debug_dma, "vsl_get_debug_dma");
    Resolve(lib, f.vsl_get_disk_dma_events, "vsl_get_disk_dma_events");
    Resolve(lib, f.vsl_get_dma_record, "vsl_get_dma_record");
    Resolve(lib, f.vsl_get_dma_record_live, "vsl_get_dma_record_live");
    Resolve(lib, f.vsl_get_dma_users, "vsl_get_dma_users");
    Resolve(lib, f.vsl_set_event_log_running, "vsl_set_event_log_running");
    Resolve(lib, f.vsl_set_audio_trace_enabled, "vsl_set_audio_trace_enabled");
    Resolve(lib, f.vsl_get_audio_trace, "vsl_get_audio_trace");
    Resolve(lib, f.vsl_clear_audio_trace, "vsl_clear_audio_trace");
    Resolve(lib, f.vsl_get_audio_filter_state, "vsl_get_audio_filter_state");
    Resolve(lib, f.vsl_set_bitplane_mask, "vsl_set_bitplane_mask");
    Resolve(lib, f.vsl_set_sprite_mask, "vsl_set_sprite_mask");
    Resolve(lib, f.vsl_set_palette_vis, "vsl_set_palette_vis");
    Resolve(lib, f.vsl_set_bplcon1_scroll, "vsl_set_bplcon1_scroll");
    Resolve(lib, f.vsl_set_copper_block, "vsl_set_copper_block");
    Resolve(lib, f.vsl_set_bplptr_block, "vsl_set_bplptr_block");
    Resolve(lib, f.vsl_set_blitter_writes, "vsl_set_blitter_writes");
    Resolve(lib, f.vsl_set_blitter_vis_enabled, "vsl_set_blitter_vis_enabled");
    Resolve(lib, f.vsl_get_blitter_vis_spans, "vsl_get_blitter_vis_spans");
    Resolve(lib, f.vsl_get_blitter_vis_stats, "vsl_get_blitter_vis_stats");
    f.banks[0] = static_cast<const uint8_t*>(lib.Symbol("chipmem_bank"));
    f.banks[1] = static_cast<const uint8_t*>(lib.Symbol("bogomem_bank"));
    if (const auto* fast = static_cast<const uint8_t*>(lib.Symbol("fastmem_bank"))) {
        for (size_t board = 0; board < 4; ++board) f.banks[2 + board] = fast + board * kBankSize;
    }
    PushFrontendSwitches();
}

void AmigaEmulator::PushFrontendSwitches()
{
    // A new core, or one started again, begins with the user's masks, display options and CPU trace
    // switch as they were: the switches stay where the user left them across every start.
    PushDisplayMasks();
    PushDisplayOptions();
    // A new core has no map yet: the switches bring it in line again.
    m_blitterVisApplied = false;
    m_blitVisSpans.clear();
    m_blitVisSpanCount = 0;
    ApplyBlitterVis();
    if (m_stateFn && m_stateFn->vsl_set_cpu_trace_enabled) {
        ScopedInstance scope(this);
        m_stateFn->vsl_set_cpu_trace_enabled(m_cpuTraceEnabled);
    }
    m_audioTraceApplied = false;
    SyncAudioTraceEnabled();
}

std::vector<uint8_t> AmigaEmulator::SaveState() const
{
    if (!IsRunning() || !m_stateFn || !m_stateFn->retro_serialize_size || !m_stateFn->retro_serialize) return {};
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    const size_t size = m_stateFn->retro_serialize_size();
    if (size == 0) return {};
    std::vector<uint8_t> state(size, 0);
    if (!m_stateFn->retro_serialize(state.data(), size)) {
        Logger::Log(LogLevel::Error, "Emulator: SaveState: retro_serialize failed");
        return {};
    }
    return state;
}

bool AmigaEmulator::LoadState(const std::vector<uint8_t>& state, bool foldersMayHaveMoved) const
{
    return LoadStateAt(state, false, foldersMayHaveMoved);
}

bool AmigaEmulator::LoadStateInHistory(const std::vector<uint8_t>& state) const
{
    return LoadStateAt(state, true, false);
}

bool AmigaEmulator::LoadStateAt(const std::vector<uint8_t>& state, bool inHistory, bool foldersMayHaveMoved) const
{
    m_lastStateError.clear();
    if (!IsRunning() || !m_stateFn || !m_stateFn->retro_unserialize) {
        m_lastStateError = "No machine is running to load the state into.";
        return false;
    }
    if (state.empty()) {
        m_lastStateError = "The state is empty.";
        return false;
    }
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    const bool loaded = foldersMayHaveMoved && m_stateFn->vsl_unserialize_moved_folders
                            ? m_stateFn->vsl_unserialize_moved_folders(state.data(), state.size())
                            : m_stateFn->retro_unserialize(state.data(), state.size());
    if (!loaded) {
        // The size the core would save now is asked only here: a core may take a whole save to say it,
        // which a reverse step restoring frame after frame cannot afford.
        if (m_stateFn->retro_serialize_size) {
            const size_t expected = m_stateFn->retro_serialize_size();
            if (expected != state.size())
                Logger::Log(LogLevel::Warning,
                            "Emulator: LoadState: state size differs (core reports {}, snapshot is {})", expected,
                            state.size());
        }
        char text[1024] = {};
        if (m_stateFn->vsl_get_state_error && m_stateFn->vsl_get_state_error(text, sizeof text) > 0) {
            m_lastStateError.assign(text, strnlen(text, sizeof text));
        } else {
            m_lastStateError = "The core refused the state.";
        }
        return false;
    }
    RebuildCustomStorage(state);
    const_cast<AmigaEmulator*>(this)->AfterStateLoad(inHistory);
    return true;
}

void AmigaEmulator::AfterStateLoad(bool inHistory)
{
    // The machine's clock jumped: a round measured across the load would be no round of the program.
    ResetDemoPerformance();
    // The lines of time run again start afresh from the moment loaded.
    m_serialLinesAgain.Clear();
    if (!inHistory || !m_fn->vsl_get_serial_sent) {
        // A new history: a serial line the machine was part-way through belongs to the time before,
        // and what it sends from the loaded moment on is said. (Back in the history, the line
        // part-way through is the one the machine goes on with once it passes the newest moment it
        // reached.)
        m_serialLines.Clear();
        m_serialSaidThrough = m_fn->vsl_get_serial_sent ? m_fn->vsl_get_serial_sent() : 0;
    }
    m_frameCountedEarly = false;
}

bool AmigaEmulator::RestoreKeptFrameStart(uint32_t startClock)
{
    m_lastStateError.clear();
    if (!IsRunning() || !m_stateFn || !m_stateFn->vsl_restore_frame_start || !m_stateFn->vsl_peek_frame_start_state)
        return false;
    ScopedInstance scope(this);
    if (m_stateFn->vsl_restore_frame_start(startClock) == 0) return false;
    // The state is asked for before its size is read: the size is the peek's answer.
    size_t size = 0;
    uint64_t tag = 0;
    const auto* kept = static_cast<const uint8_t*>(m_stateFn->vsl_peek_frame_start_state(&size, &tag));
    RebuildCustomStorage(kept, size);
    AfterStateLoad(true);
    return true;
}

bool AmigaEmulator::HasKeptFrameStart(uint32_t startClock) const
{
    if (!IsRunning() || !m_stateFn || !m_stateFn->vsl_restore_frame_start || !m_stateFn->vsl_peek_frame_start_state)
        return false;
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    size_t size = 0;
    uint64_t tag = 0;
    return m_stateFn->vsl_peek_frame_start_state(&size, &tag) != nullptr && static_cast<uint32_t>(tag) == startClock;
}

bool AmigaEmulator::KeepReplayPoint()
{
    if (!IsRunning() || !m_stateFn || !m_stateFn->vsl_keep_replay_point || !m_stateFn->vsl_restore_replay_point ||
        !m_stateFn->vsl_peek_replay_point)
        return false;
    ScopedInstance scope(this);
    return m_stateFn->vsl_keep_replay_point() != 0;
}

bool AmigaEmulator::PrepareReplayPoint()
{
    if (!IsRunning() || !m_stateFn || !m_stateFn->vsl_prepare_replay_point) return false;
    ScopedInstance scope(this);
    return m_stateFn->vsl_prepare_replay_point() != 0;
}

bool AmigaEmulator::RestoreReplayPoint()
{
    m_lastStateError.clear();
    if (!IsRunning() || !m_stateFn || !m_stateFn->vsl_restore_replay_point || !m_stateFn->vsl_peek_replay_point)
        return false;
    ScopedInstance scope(this);
    if (m_stateFn->vsl_restore_replay_point() == 0) return false;
    size_t size = 0;
    const auto* point = static_cast<const uint8_t*>(m_stateFn->vsl_peek_replay_point(&size));
    RebuildCustomStorage(point, size);
    AfterStateLoad(true);
    return true;
}

std::vector<uint8_t> AmigaEmulator::SaveStateForRestore()
{
    if (!m_stateCaptureEnabled) m_restoreRequested = true;
    const bool haveExport = m_stateFn && m_stateFn->vsl_get_frame_start_state;
    if (IsRunning() && haveExport) {
        ScopedInstance scope(this);
        uint64_t tag = 0;
        const size_t size = m_stateFn->vsl_get_frame_start_state(nullptr, 0, &tag);
        if (size > 0) {
            std::vector<uint8_t> state(size, 0);
            if (m_stateFn->vsl_get_frame_start_state(state.data(), size, &tag) == size) {
                m_frameStartStateTag = tag;
                return state;
            }
        }
    }
    if (!m_fallbackWarned) {
        m_fallbackWarned = true;
        Logger::Log(LogLevel::Warning,
                    "Emulator: no vpos-0 save state available ({}); falling back to a mid-field serialize. Restoring "
                    "it rewinds the chipset behind the CPU, so a program that races the beam may not resume cleanly.",
                    haveExport ? "capture not armed yet" : "core predates the capture");
    }
    return SaveState();
}

bool AmigaEmulator::SaveStateForRestoreInto(std::vector<uint8_t>& out)
{
    if (m_stateCaptureEnabled && IsRunning() && m_stateFn && m_stateFn->vsl_get_frame_start_state) {
        ScopedInstance scope(this);
        uint64_t tag = 0;
        const size_t size = m_stateFn->vsl_get_frame_start_state(nullptr, 0, &tag);
        if (size > 0) {
            out.resize(size);
            if (m_stateFn->vsl_get_frame_start_state(out.data(), size, &tag) == size) {
                m_frameStartStateTag = tag;
                return true;
            }
        }
    }
    out = SaveStateForRestore();
    return !out.empty();
}

bool AmigaEmulator::PeekFrameStartState(const uint8_t*& data, size_t& size)
{
    data = nullptr;
    size = 0;
    if (!m_stateCaptureEnabled || !IsRunning() || !m_stateFn || !m_stateFn->vsl_peek_frame_start_state) return false;
    ScopedInstance scope(this);
    uint64_t tag = 0;
    data = static_cast<const uint8_t*>(m_stateFn->vsl_peek_frame_start_state(&size, &tag));
    if (data == nullptr || size == 0) {
        data = nullptr;
        size = 0;
        return false;
    }
    m_frameStartStateTag = tag;
    return true;
}

bool AmigaEmulator::PeekFrameStartChanges(FrameStartChanges& out)
{
    out = FrameStartChanges{};
    if (!m_stateCaptureEnabled || !IsRunning() || !m_stateFn || !m_stateFn->vsl_get_frame_start_changes) return false;
    ScopedInstance scope(this);
    const int listed = m_stateFn->vsl_get_frame_start_changes(&out.serial, &out.base, &out.ranges, &out.count);
    if (listed == 0 || out.ranges == nullptr) {
        out.base = 0;
        out.ranges = nullptr;
        out.count = 0;
    }
    return out.serial != 0;
}

void AmigaEmulator::NoteMemoryWritten(uint32_t address, uint32_t length) const
{
    if (!IsRunning() || !m_stateFn || !m_stateFn->vsl_note_memory_written || length == 0) return;
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    m_stateFn->vsl_note_memory_written(address, length);
}

void AmigaEmulator::SetStateCaptureCheck(bool on)
{
    m_stateCaptureCheck = on;
    if (!IsRunning() || !m_stateFn || !m_stateFn->vsl_set_state_capture_check) return;
    ScopedInstance scope(this);
    m_stateFn->vsl_set_state_capture_check(on ? 1 : 0);
}

bool AmigaEmulator::GetStateCaptureCheck(StateCaptureCheck& out) const
{
    out = StateCaptureCheck{};
    if (!IsRunning() || !m_stateFn || !m_stateFn->vsl_get_state_capture_check) return false;
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    char text[512] = {};
    out.on = m_stateFn->vsl_get_state_capture_check(&out.captures, &out.failures, text, sizeof text) != 0;
    out.first.assign(text, strnlen(text, sizeof text));
    return true;
}

size_t AmigaEmulator::GetStateSize() const
{
    if (!IsRunning() || !m_stateFn || !m_stateFn->retro_serialize_size) return 0;
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    return m_stateFn->retro_serialize_size();
}

void AmigaEmulator::SetStateCaptureEnabled(bool on)
{
    if (!m_stateFn || !m_stateFn->vsl_set_state_capture || on == m_stateCaptureEnabled) return;
    ScopedInstance scope(this);
    m_stateFn->vsl_set_state_capture(on ? 1 : 0);
    m_stateCaptureEnabled = on;
    if (!on) m_frameStartStateTag = 0;
}

bool AmigaEmulator::RebuildCustomStorage(const std::vector<uint8_t>& state) const
{
    return RebuildCustomStorage(state.data(), state.size());
}

bool AmigaEmulator::RebuildCustomStorage(const uint8_t* state, size_t size) const
{
    if (!m_stateFn || !m_stateFn->custom_storage || state == nullptr) return false;
    const std::vector<core::CustomRegisterValue> values = core::ExtractCustomRegisters(state, size);
    if (values.empty()) {
        Logger::Log(LogLevel::Warning, "Emulator: LoadState: could not read custom registers out of the snapshot — "
                                       "write-only registers will read stale until the program writes them again");
        return false;
    }
    uint16_t* storage = m_stateFn->custom_storage;
    std::memset(storage, 0, 2048);
    for (const core::CustomRegisterValue& v : values) storage[((v.offset / 2) % 256) * 4] = v.value;
    return true;
}

uint64_t AmigaEmulator::ComputeRamDigest() const
{
    uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](const uint8_t* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash ^= data[i];
            hash *= 0x100000001b3ull;
        }
    };
    auto little = [&mix](uint64_t value) {
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
        mix(bytes, 8);
    };
    if (!IsRunning() || !m_stateFn) return hash;
    for (const uint8_t* bank : m_stateFn->banks) {
        if (!bank) continue;
        const uint8_t* host = nullptr;
        uint32_t start = 0, size = 0;
        std::memcpy(&host, bank + kBankHostBase, sizeof host);
        std::memcpy(&start, bank + kBankStart, sizeof start);
        std::memcpy(&size, bank + kBankAllocated, sizeof size);
        if (!host || size == 0) continue;
        little(start);
        little(size);
        mix(host, size);
    }
    return hash;
}

}  // namespace vsl
