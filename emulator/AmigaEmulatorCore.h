#pragma once
// Private to the emulator frontend's sources: the function slots of a loaded core and the scope
// guard that makes an object the one the core's callbacks reach.

#include "amigacore/LibretroApi.h"
#include "emulator/AmigaEmulator.h"

#include <cstddef>
#include <cstdint>

namespace vsl {

struct AmigaEmulator::CoreFunctions {
    // Entry points.
    void (*retro_init)() = nullptr;
    void (*retro_deinit)() = nullptr;
    void (*retro_get_system_av_info)(retro_system_av_info*) = nullptr;
    void (*retro_set_environment)(retro_environment_t) = nullptr;
    void (*retro_set_video_refresh)(retro_video_refresh_t) = nullptr;
    void (*retro_set_audio_sample)(retro_audio_sample_t) = nullptr;
    void (*retro_set_audio_sample_batch)(retro_audio_sample_batch_t) = nullptr;
    void (*retro_set_input_poll)(retro_input_poll_t) = nullptr;
    void (*retro_set_input_state)(retro_input_state_t) = nullptr;
    void (*retro_set_controller_port_device)(unsigned, unsigned) = nullptr;
    bool (*retro_load_game)(const retro_game_info*) = nullptr;
    void (*retro_run)() = nullptr;
    void (*retro_unload_game)() = nullptr;

    // Extension exports this frontend uses.
    const char* (*vsl_get_version)() = nullptr;
    uint32_t (*vsl_get_frame_start_cycles)() = nullptr;
    int (*vsl_get_beampos)(int*, int*, int*) = nullptr;
    int (*vsl_get_bplpt_events)(void*, int) = nullptr;
    int (*vsl_get_sprpt_events)(void*, int) = nullptr;
    int (*vsl_get_blit_events)(void*, int) = nullptr;
    int (*vsl_get_copper_events)(void*, int) = nullptr;
    int (*vsl_get_cpu_trace)(void*, int) = nullptr;
    int (*vsl_drain_serial_output)(uint8_t*, int) = nullptr;
    uint64_t (*vsl_get_serial_sent)() = nullptr;
    uint64_t (*vsl_get_bus_resets)() = nullptr;
    uint64_t (*vsl_get_cpu_faults)() = nullptr;
    void (*vsl_set_parallel_capture)(int) = nullptr;
    int (*vsl_drain_parallel_output)(uint8_t*, int) = nullptr;
    int (*vsl_get_oneshot_breakpoint_status)(uint32_t*, uint32_t*) = nullptr;
    int (*vsl_get_debug_break_pending)() = nullptr;
    void (*vsl_arm_debug)() = nullptr;
    void (*vsl_set_serial_line_stop)(int) = nullptr;
    int (*vsl_take_serial_line_stop)() = nullptr;
    void (*vsl_redraw_frame)() = nullptr;
    void (*vsl_set_picture_wanted)(int) = nullptr;
    void (*vsl_set_audio_channel_mask)(int) = nullptr;
    int (*vsl_get_audio_channel_mask)() = nullptr;
    int (*vsl_get_disk_write_events)(void*, int) = nullptr;
    void (*vsl_clear_disk_write_events)() = nullptr;
    int (*vsl_read_disk_track)(int, int, uint8_t*, int) = nullptr;
    void (*vsl_set_floppy_write_protect)(int, int) = nullptr;
    int (*vsl_get_floppy_write_protect)(int) = nullptr;
    int (*vsl_identify_rom)(const char*, const char*, char*, int, char*, int, int32_t*, int32_t*, int32_t*, int32_t*,
                            int32_t*, int32_t*, int32_t*, int32_t*) = nullptr;
    int (*vsl_get_hard_drive_activity)(void*, int) = nullptr;
    int (*vsl_get_hard_drive_refusal)(int, char*, int, char*, int) = nullptr;
    int (*vsl_cd_insert)(const char*) = nullptr;
    void (*vsl_cd_eject)() = nullptr;
    void (*vsl_cd_get_image)(char*, int) = nullptr;
    int (*vsl_get_model_refusal)(const char*, char*, int) = nullptr;
    int (*vsl_get_machine_refusal)(const char*, int, char*, int) = nullptr;
    const uint8_t* gui_data = nullptr;
    size_t gui_data_size = 0;  // as the core's symbol table gives it
};

// The core's disk-control callbacks: the extended set where the core gave one, else the basic set.
struct AmigaEmulator::DiskControl {
    retro_disk_control_callback basic{};
    bool haveBasic = false;
    retro_disk_control_ext_callback extended{};
    bool haveExtended = false;

    template <typename Fn>
    Fn Pick(Fn retro_disk_control_callback::*member) const
    {
        if (haveExtended && extended.legacy.*member) return extended.legacy.*member;
        if (haveBasic) return basic.*member;
        return nullptr;
    }
};

// Makes an object the callbacks' target for one call into the core and restores the one before on
// every exit.
class AmigaEmulator::ScopedInstance {
public:
    explicit ScopedInstance(AmigaEmulator* self) : m_saved(s_instance) { s_instance = self; }
    ~ScopedInstance() { s_instance = m_saved; }
    ScopedInstance(const ScopedInstance&) = delete;
    ScopedInstance& operator=(const ScopedInstance&) = delete;

private:
    AmigaEmulator* m_saved;
};

}  // namespace vsl
