#pragma once
// Records that cross the core library's boundary and are read by the frontend in place or copied
// whole. Their sizes and offsets are fixed; the static_asserts guard them.
//
// The extension exports (C linkage) as this core defines them:
//   const char* vsl_get_version(void)
//   uint32_t vsl_get_frame_start_cycles(void)            colour clock at which the current frame began
//   int  vsl_get_beampos(int* clock, int* line, int* position)   running colour clock (low 32 bits),
//                                                        line and colour clock (0-226) in the frame
//   int  vsl_get_cpu_state(uint32_t* regs16, uint32_t* pc, uint16_t* sr)   D0-D7 then A0-A7
//   uint32_t vsl_disasm_one(uint32_t address, char* text, int textCapacity, char* hex, int hexCapacity)
//                                                        returns the next address (address itself: nothing)
//   int  vsl_drain_serial_output(uint8_t* buffer, int capacity)   bytes copied
//   uint64_t vsl_get_serial_sent(void)                   bytes the serial port sent since power-on
//   uint64_t vsl_get_bus_resets(void)                    RESET instructions run since power-on
//   uint64_t vsl_get_cpu_faults(void)                    address errors and illegal instructions
//                                                        taken in user mode since power-on
//   void vsl_set_parallel_capture(int on)                a printer on the parallel port, or none
//   int  vsl_drain_parallel_output(uint8_t* buffer, int capacity)   bytes printed, copied
//   int  vsl_get_cia_state(CiaState* out)
//   int  vsl_arm_oneshot_breakpoint(uint32_t address, uint32_t budget)   non-zero when armed
//   void vsl_cancel_oneshot_breakpoint(void)
//   int  vsl_get_oneshot_breakpoint_status(uint32_t* stopAddress, uint32_t* progress)   OneShotStatus
//   The event logs (vsl_get_bplpt_events, vsl_get_copper_events, ...), save states
//   (retro_serialize, vsl_get_frame_start_state) and display masks have their own blocks at the end
//   of CoreExports.cpp, with the record layouts in amigacore/events/EventRecords.h.
//   int  vsl_identify_rom(const char* path, const char* keyFolder, char* name, int nameCapacity,
//        char* model, int modelCapacity, int32_t* releaseMajor, int32_t* releaseMinor,
//        int32_t* version, int32_t* revision, int32_t* crc32, int32_t* size, int32_t* kind,
//        int32_t* unused): -1 unreadable, 0 read but unknown (crc32 and size filled), 1 known
// Hard drives (the IDE port and the core's expansion board, present when the loaded
// configuration names drives):
//   int  vsl_get_hard_drive_activity(HardDriveActivity* out, int max)   records filled, one per
//                                                        configured drive: the IDE port's by unit,
//                                                        then the board's in configuration order
//   int  vsl_get_hard_drive_refusal(int index, char* device, int deviceCapacity, char* reason,
//        int reasonCapacity)   the index-th configured drive the core left out ("DH1") and its reason,
//                            NUL-terminated; 0 past the last
// Data exports: chipmem_bank, bogomem_bank, fastmem_bank[4], kickmem_bank, extendedkickmem_bank,
// custom_bank, cia_bank (CoreMemoryBank) and custom_storage (CustomStorageEntry[256]). The register
// banks' read hooks look without side effects; their write hooks act as a CPU write.

#include <cstddef>
#include <cstdint>

namespace vsl::builtin {

// One memory bank as the frontend walks it ("chipmem_bank", "fastmem_bank" (four boards) ...).
// The hooks take no context: they reach the running machine of this library copy.
struct CoreMemoryBank {
    uint32_t (*readLong)(uint32_t address);
    uint32_t (*readWord)(uint32_t address);  // value in the low 16 bits
    uint32_t (*readByte)(uint32_t address);  // value in the low 8 bits
    void (*writeLong)(uint32_t address, uint32_t value);
    void (*writeWord)(uint32_t address, uint32_t value);  // low 16 bits are written
    void (*writeByte)(uint32_t address, uint32_t value);  // low 8 bits are written
    uint8_t* (*translate)(uint32_t address);              // guest address -> host byte, null outside
    int (*check)(uint32_t address, uint32_t length);      // non-zero when the whole range is backed
    uint8_t* hostBase;                                    // bank storage, Amiga (big-endian) byte order
    const char* label;
    const char* name;
    uint8_t reserved0[48];
    uint32_t start;
    uint32_t allocated;
    uint8_t reserved1[40];
};
static_assert(sizeof(CoreMemoryBank) == 184);
static_assert(offsetof(CoreMemoryBank, readWord) == 8);
static_assert(offsetof(CoreMemoryBank, writeWord) == 32);
static_assert(offsetof(CoreMemoryBank, writeByte) == 40);
static_assert(offsetof(CoreMemoryBank, translate) == 48);
static_assert(offsetof(CoreMemoryBank, check) == 56);
static_assert(offsetof(CoreMemoryBank, hostBase) == 64);
static_assert(offsetof(CoreMemoryBank, label) == 72);
static_assert(offsetof(CoreMemoryBank, name) == 80);
static_assert(offsetof(CoreMemoryBank, start) == 136);
static_assert(offsetof(CoreMemoryBank, allocated) == 140);

inline constexpr int kFastMemBoards = 4;

// "custom_storage": the last value written to each custom register $DFF000 + 2 * i.
struct CustomStorageEntry {
    uint16_t value;
    uint16_t reserved[3];
};
static_assert(sizeof(CustomStorageEntry) == 8);
inline constexpr int kCustomRegisterCount = 256;

// vsl_get_cia_state: CIA-A then CIA-B, sixteen bytes each in this order.
// One change of a Paula channel's output, as the audio trace hands it to the frontend.
struct AudioTraceRecord {
    int8_t sample;  // the signed sample the channel now plays
    uint8_t channel;
    uint8_t volume;   // 0..64
    uint8_t flags;    // kAudioTraceDma, kAudioTraceManual, kAudioTraceModulating, kAudioTraceBlockStart
    uint16_t period;  // colour clocks per sample
    uint16_t reserved;
    uint32_t location;  // chip RAM address of the next word the channel fetches
    uint32_t cycle;     // colour clock of the change (the clock vsl_get_frame_start_cycles counts)
};
static_assert(sizeof(AudioTraceRecord) == 16);
enum : uint8_t {
    kAudioTraceDma = 1,
    kAudioTraceManual = 2,
    kAudioTraceModulating = 4,
    kAudioTraceBlockStart = 8,
};

struct CiaRegisters {
    uint8_t pra, prb, dra, drb, talo, tahi, tblo, tbhi, todlo, todmid, todhi, sdr, icr, imask, cra, crb;
};
struct CiaState {
    CiaRegisters ciaa;
    CiaRegisters ciab;
};
static_assert(sizeof(CiaState) == 32);

// Status of a one-shot breakpoint (vsl_get_oneshot_breakpoint_status).
enum OneShotStatus : int {
    kOneShotIdle = 0,
    kOneShotArmed = 1,
    kOneShotHit = 2,
    kOneShotBudgetSpent = 3,
};

// vsl_get_hard_drive_activity: one configured hard drive and the bytes the guest moved through it.
struct HardDriveActivity {
    char device[8];           // "DH0", zero-terminated
    uint32_t flags;           // kHardDriveFolder, kHardDriveMounted
    uint32_t refusedChanges;  // changes a read-only host folder refused the guest, counted from its start
    uint64_t bytesRead;
    uint64_t bytesWritten;
};
static_assert(sizeof(HardDriveActivity) == 32);
// kHardDriveMounted: the guest has mounted the drive's volume (a folder whose handler has started).
enum : uint32_t { kHardDriveFolder = 1, kHardDriveMounted = 2 };

// --- Debugger records ---------------------------------------------------------------------------
// The debugger exports (their contracts are in the debugger block of CoreExports.cpp):
//   int  vsl_debug_command(const char* text, char* out, int capacity)   bytes of output, -1 refused
//   int  vsl_get_debug_break_pending(void) (consumes it), void vsl_arm_debug(void)
//   int  vsl_take_step_places(uint32_t* out, int max)   the places "tr" kept, three words each
//   int  vsl_get_last_memwatch(uint32_t*x5), vsl_get_last_memwatch2(uint32_t*x7)
//   void vsl_arm_exception(uint32_t low, uint32_t high), int vsl_get_exception_hit(int*)
//   void vsl_arm_beam_break(int line, int cycle), int vsl_get_beam_hit(void), void vsl_hold_chip_breaks(int)
//   void vsl_arm_fb(int), int vsl_is_fb_armed(void), uint32_t vsl_get_fb_entry(void), int vsl_get_fb_hit(void)
//   void vsl_arm_disk_break(int, int, int, int, uint32_t, uint32_t), int vsl_is_disk_break_armed(void),
//   int  vsl_get_disk_break_hit(DiskDmaRecord*)
//   int  vsl_protect_set(const ProtectRecord*, int), int vsl_protect_clear(void), int vsl_protect_count(void)
//   int  vsl_asm_one(const char*, uint32_t, uint16_t*, int), int vsl_get_cpu_ext_state(void*, int),
//   int  vsl_get_machine_config(int32_t*, int), vsl_get_debug_resources(DebugResourceRecord*, int),
//   uint32_t vsl_get_debug_resource_generation(void), void vsl_clear_debug_resources(void),
//   void vsl_set_force_boot_rom(int), int vsl_get_debug_gate_info(uint32_t*, uint32_t*, uint32_t*, uint32_t*)
//   int  vsl_get_display_geometry(int32_t* values, int count)   full width, full height, crop x, crop y,
//        visible left border, line adjustment; values filled
//   int  vsl_get_palette24(uint32_t* out, int max)   the AGA chips' 256 colour registers, 0x00RRGGBB;
//        the count written (0 on the other chips)

// The watch access that caused the last stop.
struct MemwatchHitRecord {
    uint32_t pc;
    uint32_t address;
    uint32_t value;
    uint32_t access;  // bit 0 read, bit 1 write
    uint32_t size;
    uint32_t sourceMask;  // bit 0 CPU fetch, bit 1 CPU read, bit 2 CPU write
    uint32_t reserved;
};
static_assert(sizeof(MemwatchHitRecord) == 28);

// One disk DMA transfer: DiskDmaRecord in amigacore/events/EventRecords.h.

// One write-protected range: writes are dropped, or replaced by `value` when `replace` is 1.
struct ProtectRecord {
    uint32_t start;
    uint32_t length;
    uint8_t replace;
    uint8_t width;  // 1, 2 or 4
    uint16_t zero;
    uint32_t value;
};
static_assert(sizeof(ProtectRecord) == 16);

// A memory resource a program registered with the debug gate.
struct DebugResourceRecord {
    uint32_t address;
    uint32_t size;
    char name[32];
    uint16_t type;
    uint16_t flags;
    uint16_t width;
    uint16_t height;
    uint16_t depth;
    uint16_t paletteEntries;
    uint8_t reserved[4];
};
static_assert(sizeof(DebugResourceRecord) == 56);

inline constexpr int kCpuExtStateBytes = 592;
inline constexpr int kMachineConfigValues = 10;

}  // namespace vsl::builtin
