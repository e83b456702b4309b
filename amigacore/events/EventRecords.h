#pragma once
// The records of the per-frame event logs as the frontend copies them: fixed sizes, little-endian
// fields, reserved bytes zero. Every record carries the core's running colour-clock counter (the low
// 32 bits, the clock vsl_get_frame_start_cycles and vsl_get_beampos count) in its cycle field, and
// the beam position inside the frame as line and colour clock (0-226) where it has one.

#include <cstddef>
#include <cstdint>

namespace vsl::builtin {

struct BplptRecord {
    uint16_t line;
    uint8_t plane;  // 0-5, 0-7 on the AGA chips
    uint8_t reserved0;
    uint32_t pointer;  // the pointer after the write
    uint16_t bplcon0;
    uint16_t ddfstrt;
    uint16_t ddfstop;
    uint16_t reserved1;
    int32_t cycle;
};
static_assert(sizeof(BplptRecord) == 20 && offsetof(BplptRecord, cycle) == 16);

// A sprite pointer write; its colour snapshot (COLOR16-COLOR31) is a separate record in step.
struct SprptRecord {
    uint16_t line;
    uint8_t sprite;
    uint8_t reserved;
    uint32_t pointer;
    int32_t cycle;
};
static_assert(sizeof(SprptRecord) == 12);
struct SpriteColours {
    uint16_t colour[16];
};
static_assert(sizeof(SpriteColours) == 32);

struct BlitRecord {
    uint16_t line;
    uint16_t clock;
    uint32_t apt, bpt, cpt, dpt;
    uint16_t bltcon0;
    uint16_t bltcon1;
    uint16_t reserved0;
    uint16_t height;
    uint16_t width;
    uint16_t firstMask;
    uint16_t lastMask;
    int16_t amod, bmod, cmod, dmod;
    uint16_t adat, bdat, cdat;
    uint8_t byCopper;
    uint8_t reserved1[3];
    int32_t startCycle;
    int32_t endCycle;
    int32_t profile;  // the blit's number in the frame's log, from 1 (the blit profiler's blit number)
    uint32_t firstWord;
    uint32_t wordCount;
};
static_assert(sizeof(BlitRecord) == 72 && offsetof(BlitRecord, byCopper) == 48 &&
              offsetof(BlitRecord, startCycle) == 52 && offsetof(BlitRecord, firstWord) == 64);

struct BlitWordRecord {
    uint32_t address;
    uint16_t value;
    uint16_t reserved;
};
static_assert(sizeof(BlitWordRecord) == 8);

struct IdleRecord {
    int32_t cycle;
    uint16_t line;
    uint16_t clock;
    uint8_t start;  // non-zero: the program starts waiting; zero: it goes on
    uint8_t reserved[3];
};
static_assert(sizeof(IdleRecord) == 12);

struct CopperRecord {
    uint16_t line;
    uint16_t clock;
    uint32_t address;
    uint16_t first;
    uint16_t second;
    uint8_t list;  // 1 COP1, 2 COP2
    uint8_t reserved[3];
    int32_t cycle;
};
static_assert(sizeof(CopperRecord) == 20);

struct RegWriteRecord {
    uint16_t line;
    uint16_t clock;
    uint16_t offset;
    uint16_t value;
    uint32_t pc;
    uint8_t byCopper;
    uint8_t reserved[3];
    int32_t cycle;
};
static_assert(sizeof(RegWriteRecord) == 20);

struct CpuTraceRecord {
    uint16_t line;
    uint16_t clock;
    uint32_t pc;
    uint8_t bytes[10];
    uint8_t length;
    uint8_t reserved;
    uint32_t d[8];
    uint32_t a[8];
    uint32_t sr;
    int32_t cycle;
};
static_assert(sizeof(CpuTraceRecord) == 92 && offsetof(CpuTraceRecord, d) == 20 && offsetof(CpuTraceRecord, sr) == 84);

// One bus slot of the frame's grid (228 slots a line): the user at offset 46, an event flag at 32.
struct DmaSlotRecord {
    uint16_t line;
    uint16_t slot;
    uint32_t address;  // the address the slot's user reached, 0 when unknown
    uint16_t value;
    uint8_t reserved0[18];
    uint32_t cycle;
    uint32_t event;  // non-zero when an event of the logs happened in this slot
    uint8_t reserved1[10];
    uint16_t user;
    uint8_t reserved2[32];
};
static_assert(sizeof(DmaSlotRecord) == 80 && offsetof(DmaSlotRecord, event) == 32 &&
              offsetof(DmaSlotRecord, user) == 46);
enum DmaSlotUser : uint16_t {
    kSlotFree = 0,
    kSlotRefresh = 1,
    kSlotCpu = 2,
    kSlotCopper = 3,
    kSlotAudio = 4,
    kSlotBlitter = 5,
    kSlotBitplane = 6,
    kSlotSprite = 7,
    kSlotDisk = 8,
    kSlotConflict = 9,
};

struct DiskDmaRecord {
    uint32_t sequence;
    uint32_t armedCycle;
    uint32_t endCycle;  // when the last word moved, on the armed cycle's clock
    uint32_t pc;
    uint8_t byCopper;
    uint8_t direction;  // 3 write, 1 read
    uint8_t drive;
    uint8_t cylinder;
    uint8_t side;
    uint8_t turbo;    // non-zero: the transfer took no disk time
    uint8_t aborted;  // non-zero: DSKLEN was rewritten before the last word
    uint8_t reserved1;
    uint32_t startPointer;
    uint32_t endPointer;
    uint16_t dsklen;
    uint16_t words;
    uint8_t reserved2[8];
    uint32_t payloadHandle;
    uint32_t payloadSize;
};
static_assert(sizeof(DiskDmaRecord) == 52 && offsetof(DiskDmaRecord, startPointer) == 24 &&
              offsetof(DiskDmaRecord, payloadHandle) == 44);

}  // namespace vsl::builtin
