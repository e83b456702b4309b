#pragma once
// Private to the emulator frontend's sources: the core exports behind save states, the per-frame
// event logs and the display masks, each null when the loaded core lacks it.

#include "emulator/AmigaEmulator.h"

#include <cstddef>
#include <cstdint>

namespace vsl {

struct AmigaEmulator::StateFunctions {
    size_t (*retro_serialize_size)() = nullptr;
    bool (*retro_serialize)(void*, size_t) = nullptr;
    bool (*retro_unserialize)(const void*, size_t) = nullptr;
    bool (*vsl_unserialize_moved_folders)(const void*, size_t) = nullptr;
    int (*vsl_get_state_error)(char*, int) = nullptr;
    void (*vsl_set_state_capture)(int) = nullptr;
    size_t (*vsl_get_frame_start_state)(void*, size_t, uint64_t*) = nullptr;
    const void* (*vsl_peek_frame_start_state)(size_t*, uint64_t*) = nullptr;
    int (*vsl_get_frame_start_changes)(uint64_t*, uint64_t*, const uint64_t**, size_t*) = nullptr;
    void (*vsl_note_memory_written)(uint32_t, uint32_t) = nullptr;
    void (*vsl_set_state_capture_check)(int) = nullptr;
    int (*vsl_get_state_capture_check)(uint64_t*, uint64_t*, char*, int) = nullptr;
    int (*vsl_restore_frame_start)(uint32_t) = nullptr;
    int (*vsl_keep_replay_point)() = nullptr;
    int (*vsl_restore_replay_point)() = nullptr;
    const void* (*vsl_peek_replay_point)(size_t*) = nullptr;
    int (*vsl_prepare_replay_point)() = nullptr;
    uint16_t* custom_storage = nullptr;  // 256 entries of 8 bytes, the value first

    int (*vsl_get_sprpt_color_snaps)(void*, int) = nullptr;
    int (*vsl_get_idle_events)(void*, int) = nullptr;
    int (*vsl_get_reg_write_events)(void*, int) = nullptr;
    int (*vsl_get_blit_data)(uint32_t, uint32_t, void*) = nullptr;
    void (*vsl_set_blit_data_enabled)(bool) = nullptr;
    int (*vsl_get_blit_data_enabled)() = nullptr;
    void (*vsl_set_cpu_trace_enabled)(bool) = nullptr;
    int (*vsl_get_disk_dma_payload)(uint32_t, uint32_t, uint8_t*) = nullptr;
    void (*vsl_set_debug_dma)(int) = nullptr;
    int (*vsl_get_debug_dma)() = nullptr;
    int (*vsl_get_disk_dma_events)(void*, int) = nullptr;
    int (*vsl_get_dma_record)(void**, int*, int*) = nullptr;
    int (*vsl_get_dma_record_live)(void**, int*, int*) = nullptr;
    int (*vsl_get_dma_users)(const uint8_t**, int*, int*) = nullptr;
    void (*vsl_set_event_log_running)(int) = nullptr;
    void (*vsl_set_audio_trace_enabled)(bool) = nullptr;
    int (*vsl_get_audio_trace)(int, void*, int) = nullptr;
    void (*vsl_clear_audio_trace)() = nullptr;
    int (*vsl_get_audio_filter_state)() = nullptr;
    void (*vsl_set_bitplane_mask)(uint8_t) = nullptr;
    void (*vsl_set_sprite_mask)(uint8_t) = nullptr;
    void (*vsl_set_palette_vis)(bool) = nullptr;
    void (*vsl_set_bplcon1_scroll)(bool) = nullptr;
    void (*vsl_set_copper_block)(bool, int, int) = nullptr;
    void (*vsl_set_bplptr_block)(uint8_t, int, int) = nullptr;
    void (*vsl_set_blitter_writes)(bool) = nullptr;
    void (*vsl_set_blitter_vis_enabled)(int) = nullptr;
    int (*vsl_get_blitter_vis_spans)(void*, int) = nullptr;
    void (*vsl_get_blitter_vis_stats)(int*, int*, int*, int*) = nullptr;

    // Memory banks for the RAM digest: chip, slow and the four fast boards.
    const uint8_t* banks[6] = {};
};

}  // namespace vsl
