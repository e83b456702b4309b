#pragma once
// The frontend of the emulated Amiga: one object hosts one loaded copy of the core library.
//
// The static checks need no loaded core: where the core lives, whether a file there is a core this
// frontend can drive (start-up refuses to go on otherwise), and which version it reports.
//
// Threading: the static checks open their own private handle of the library and may be called from
// any thread.

#include <array>
#include <string>

namespace vsl {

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

class AmigaEmulator {
public:
    // The core beside the program, relative to the working folder (start-up makes that the
    // program's folder).
    static std::string GetDefaultCorePath();

    // Opens the library at path only to check it: true when it loads and exports every name of
    // kRequiredCoreSymbols. Otherwise false with error set to a whole sentence (error is left
    // untouched on success). Logs nothing.
    static bool VerifyCore(const std::string& path, std::string& error);

    // The text the core's vsl_get_version returns; empty when the library does not load or lacks
    // that export.
    static std::string ProbeVersion(const std::string& path);
};

}  // namespace vsl
