/*
 * Collects pointers into a loaded core, so the emulator's sources can call its debugger functions
 * and read its records through one object. Every slot starts out null, which is how an export the
 * core lacks shows itself, so a slot needs a null test before it is called or read. The types here
 * are the only statement of each signature: a symbol found by name carries none, and a mismatch
 * with the core shows up neither in compiling nor in loading.
 */
#pragma once
// Private to the emulator frontend's sources: the debugger's slots of a loaded core (functions and data
// records), resolved after the core's entry points, all optional.

#include "amigacore/CoreAbi.h"
#include "emulator/AmigaEmulator.h"

#include <cstdint>

namespace vsl {

// Only sources that include this header see the members; to others the nested type is declared but
// incomplete.
struct AmigaEmulator::DebugExports {
    int (*vsl_get_cpu_state)(uint32_t*, uint32_t*, uint16_t*) = nullptr;
    uint32_t (*vsl_disasm_one)(uint32_t, char*, int, char*, int) = nullptr;
    int (*vsl_asm_one)(const char*, uint32_t, uint16_t*, int) = nullptr;
    // An untyped record without a size: its layout and length rest on agreement with the core
    // alone.
    int (*vsl_get_cia_state)(void*) = nullptr;
    int (*vsl_debug_command)(const char*, char*, int) = nullptr;
    int (*vsl_take_step_places)(uint32_t*, int) = nullptr;
    int (*vsl_get_last_memwatch)(uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*) = nullptr;
    // The seven-pointer form needs a name of its own, because calling a five-pointer function
    // through this type would be undefined.
    int (*vsl_get_last_memwatch2)(uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*,
                                  uint32_t*) = nullptr;
    int (*vsl_arm_oneshot_breakpoint)(uint32_t, uint32_t) = nullptr;
    void (*vsl_cancel_oneshot_breakpoint)() = nullptr;
    int (*vsl_get_oneshot_breakpoint_status)(uint32_t*, uint32_t*) = nullptr;
    void (*vsl_arm_fb)(int) = nullptr;
    int (*vsl_is_fb_armed)() = nullptr;
    uint32_t (*vsl_get_fb_entry)() = nullptr;
    int (*vsl_get_fb_hit)() = nullptr;
    void (*vsl_arm_exception)(uint32_t, uint32_t) = nullptr;
    int (*vsl_get_exception_hit)(int*) = nullptr;
    void (*vsl_arm_beam_break)(int, int) = nullptr;
    int (*vsl_get_beam_hit)() = nullptr;
    void (*vsl_hold_chip_breaks)(int) = nullptr;
    void (*vsl_arm_disk_break)(int, int, int, int, uint32_t, uint32_t) = nullptr;
    int (*vsl_is_disk_break_armed)() = nullptr;
    int (*vsl_get_disk_break_hit)(void*) = nullptr;
    int (*vsl_protect_set)(const void*, int) = nullptr;
    int (*vsl_protect_count)() = nullptr;
    int (*vsl_protect_clear)() = nullptr;
    int (*vsl_get_cpu_ext_state)(void*, int) = nullptr;
    int (*vsl_get_machine_config)(int32_t*, int) = nullptr;
    int (*vsl_get_palette24)(uint32_t*, int) = nullptr;
    int (*vsl_get_debug_resources)(void*, int) = nullptr;
    uint32_t (*vsl_get_debug_resource_generation)() = nullptr;
    void (*vsl_clear_debug_resources)() = nullptr;
    void (*vsl_set_force_boot_rom)(int) = nullptr;
    int (*vsl_get_debug_gate_info)(uint32_t*, uint32_t*, uint32_t*, uint32_t*) = nullptr;
    int (*vsl_get_display_geometry)(int32_t*, int) = nullptr;

    // Memory-bank records, read in place (184 bytes each; the Fast RAM arrays hold four).
    const uint8_t* chipmem_bank = nullptr;
    const uint8_t* bogomem_bank = nullptr;
    // In a four-record array, record n begins at byte 184 * n: the last starts at 552 and the
    // array ends at 736. The pointer carries no length, so the reader must keep that bound.
    const uint8_t* fastmem_bank = nullptr;
    const uint8_t* z3fastmem_bank = nullptr;
    const uint8_t* z3chipmem_bank = nullptr;
    const uint8_t* kickmem_bank = nullptr;
    const uint8_t* extendedkickmem_bank = nullptr;
    const uint8_t* gfxmem_bank = nullptr;
    const uint8_t* custom_bank = nullptr;
    const uint8_t* cia_bank = nullptr;
    // Entry n begins at byte 8 * n, so entry 255 starts at 2040 and the table ends at 2048.
    const uint8_t* custom_storage = nullptr;  // 256 entries of 8 bytes
};

}  // namespace vsl
