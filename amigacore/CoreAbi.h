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

}  // namespace vsl::builtin
